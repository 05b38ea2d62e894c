// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <random>

namespace {

// Writes "~name" into a shared log as its destructor runs.
class CLoggedNode : public IModelObject
{
    Q_OBJECT

public:
    CLoggedNode(const QString &name, QStringList *log)
        : IModelObject(name, QImage())
        , m_log(log)
    { }
    ~CLoggedNode() override { m_log->append(QLatin1Char('~') + name()); }

private:
    QStringList *m_log;
};

enum class Heard { Nothing, OnDestroyed, Destroyed, Grandchild, PlainChild };

} // namespace

Q_DECLARE_METATYPE(Heard)

class tst_DocumentClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }
    void sortedChildren_data();
    void sortedChildren();
};

void tst_DocumentClose::sortedChildren_data()
{
    QTest::addColumn<Heard>("heard");
    QTest::addColumn<bool>("ordered");
    QTest::newRow("nothing heard") << Heard::Nothing << false;
    QTest::newRow("onDestroyed() of a child") << Heard::OnDestroyed << true;
    QTest::newRow("destroyed() of a child") << Heard::Destroyed << true;
    QTest::newRow("onDestroyed() of a grandchild") << Heard::Grandchild << true;
    QTest::newRow("a plain QObject below a child") << Heard::PlainChild << true;
}

// close() of a document whose children were sorted, enough of them for Qt's child list to be
// put in order: every object goes once, and while anything could hear the order, the children
// and their subtrees go in sorted order, each signal just before or after its own object.
void tst_DocumentClose::sortedChildren()
{
    QFETCH(Heard, heard);
    QFETCH(bool, ordered);
    const int n = 40;
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
    QStringList shuffled = names;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));

    QStringList log;
    auto *document = new CTestDocument;
    QVERIFY(document->newDocument());
    QVector<IModelObject *> children;
    for (const QString &name : qAsConst(shuffled)) {
        auto *child = new CLoggedNode(name, &log);
        child->insertInto(document, nullptr);
        children << child;
    }
    // Under the child that sorts in the middle: a grandchild, and the names it sorts between.
    IModelObject *middle = children.at(shuffled.indexOf(names.at(n / 2)));
    auto *grandchild = new CLoggedNode(QStringLiteral("g"), &log);
    grandchild->insertInto(middle, nullptr);
    QStringList expected = names;
    expected.insert(n / 2, QStringLiteral("g"));
    IModelObject *watched = children.at(shuffled.indexOf(names.at(3)));
    switch (heard) {
    case Heard::Nothing:
        break;
    case Heard::OnDestroyed:
        QObject::connect(watched, &IModelObject::onDestroyed, this,
                         [&log, watched] { log << QLatin1Char('!') + watched->name(); });
        break;
    case Heard::Destroyed:
        QObject::connect(watched, &QObject::destroyed, this,
                         [&log] { log << QStringLiteral("destroyed"); });
        break;
    case Heard::Grandchild:
        QObject::connect(grandchild, &IModelObject::onDestroyed, this,
                         [&log] { log << QStringLiteral("!g"); });
        break;
    case Heard::PlainChild:
        new QObject(middle);
        break;
    }
    document->sortChildren();
    QCOMPARE(document->child(0)->name(), names.first());
    document->close();

    QStringList gone;
    for (const QString &entry : qAsConst(log)) {
        if (entry.startsWith(QLatin1Char('~')))
            gone << entry.mid(1);
    }
    QCOMPARE(gone.size(), n + 1);
    if (!ordered) {
        std::sort(gone.begin(), gone.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(gone, expected);
        return;
    }
    QCOMPARE(gone, expected);
    // The signal beside its object: onDestroyed() just before its destructor, destroyed() just
    // after the derived class's.
    const QString deleted
        = heard == Heard::Grandchild ? QStringLiteral("~g") : QStringLiteral("~c03");
    const int at = int(log.indexOf(deleted));
    QVERIFY(at != -1);
    if (heard == Heard::OnDestroyed || heard == Heard::Grandchild)
        QCOMPARE(log.value(at - 1), QLatin1Char('!') + deleted.mid(1));
    else if (heard == Heard::Destroyed)
        QCOMPARE(log.value(at + 1), QStringLiteral("destroyed"));
}

QTEST_MAIN(tst_DocumentClose)
#include "tst_documentclose.moc"
