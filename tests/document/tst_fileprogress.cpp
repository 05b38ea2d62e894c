// SPDX-License-Identifier: MIT
#include "TreeHelpers.h"
#include "fixtures.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelOperationStack.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVector>
#include <QtTest/QtTest>

namespace {

// 30 groups of 1,000 named leaves, each leaf referring to its twin in the next group: a file of
// about 1.5 MB, with a references section that is a fair part of it.
const int kGroups = 30;
// Together with the group count this gives 30,000 leaves and 30 groups. The references number
// 29,000, as the leaves of the last group have no next group to refer to.
const int kLeaves = 1000;

void fillLarge(CDocumentBase *document)
{
    // Holds the leaves of the group before, so that leaf i there can refer to leaf i here. It is
    // empty during the first group, which is why the loop tests it before calling at(i).
    QVector<IModelObject *> previous;
    for (int g = 0; g < kGroups; ++g) {
        auto *group = new CNodeB;
        group->insertInto(document, nullptr);
        group->setName(QStringLiteral("Group %1").arg(g));
        QVector<IModelObject *> leaves;
        for (int i = 0; i < kLeaves; ++i) {
            auto *leaf = new CNodeA(QStringLiteral("Leaf %1.%2").arg(g).arg(i));
            leaf->insertInto(group, nullptr);
            if (!previous.isEmpty())
                previous.at(i)->addReference(leaf, nullptr);
            leaves.append(leaf);
        }
        previous = leaves;
    }
}

// Logs every report and cancels once cancelAt percent are reached (never when negative).
class CLoggingProgress : public IProgressBase
{
public:
    // One object serves one run: reports, steps and the cancelled state pile up and are not reset.
    explicit CLoggingProgress(int cancelAt = -1)
        : m_cancelAt(cancelAt)
    { }

    void step(int count) override { steps += count; }
    void progressed(qint64 done, qint64 total) override
    {
        reports.append({done, total});
        // Compares by multiplying in 64 bits, which avoids rounding a percentage. With a total of
        // 30,031 and a limit of 10, the product to reach is 300,310, so 3,003 is still too low and
        // 3,004 cancels. A limit of 0 cancels at the first report.
        if (m_cancelAt >= 0 && done * 100 >= m_cancelAt * total)
            canceled = true;
    }
    bool wasCanceled() const override { return canceled; }

    // Empty when the reports rise from 0 to a fixed total without falling back.
    QString fault(bool complete) const
    {
        // Returns the first breach as text for the failure message. The empty case comes first
        // because first() and last() need an element. With complete set, the last report must
        // reach the total; without it, the last report must fall short, which shows that a
        // cancelled run did stop early.
        if (reports.isEmpty())
            return QStringLiteral("no reports");
        if (reports.first().done != 0)
            return QStringLiteral("starts at %1").arg(reports.first().done);
        for (int i = 0; i < reports.size(); ++i) {
            const Report &report = reports.at(i);
            if (report.total != reports.first().total || report.done > report.total)
                return QStringLiteral("report %1: %2 of %3")
                    .arg(i)
                    .arg(report.done)
                    .arg(report.total);
            if (i > 0 && report.done < reports.at(i - 1).done)
                return QStringLiteral("report %1 falls back to %2").arg(i).arg(report.done);
        }
        const bool ended = reports.last().done == reports.last().total;
        if (ended != complete)
            return QStringLiteral("ends at %1 of %2")
                .arg(reports.last().done)
                .arg(reports.last().total);
        return QString();
    }
    int distinctPercentages() const
    {
        // Counts whole percentages, rounded down, so 0 to 100 gives 101 at best. The total must
        // not be zero; percentageRises() has compared it with the file size or the object count
        // before calling this.
        QSet<qint64> seen;
        for (const Report &report : reports)
            seen.insert(report.done * 100 / report.total);
        return seen.size();
    }

    struct Report
    {
        qint64 done;
        qint64 total;
    };
    QVector<Report> reports;
    int steps = 0;
    bool canceled = false;

private:
    int m_cancelAt;
};

// An unreadable file and an empty one both give an empty array, so a caller that compares contents
// has to check first that there are some.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_FileProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void percentageRises_data();
    void percentageRises();
    void cancelledOpen_data();
    void cancelledOpen();
    void cancelledSave_data();
    void cancelledSave();

private:
    // These members are filled once by initTestCase() and then read by the tests. The directory
    // and what is left in it go when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;
    QString m_expected;
    int m_objects = 0;
};

// Builds and saves the large file once for the tests that open it. A failure here makes Qt Test
// skip the test functions, so they can rely on the path and the expected tree.
void tst_FileProgress::initTestCase()
{
    testFactory();
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    m_path = m_dir.filePath(QStringLiteral("large.tdoc"));
    auto *document = new CTestDocument;
    QVERIFY(document->newDocument());
    fillLarge(document);
    m_objects = document->objectCount(true);
    QVERIFY(document->save(m_path, nullptr));
    // Described after the save, because save() renames the document after its file and a reopened
    // document has to match this text.
    m_expected = describeTree(document);
    document->close();
}

void tst_FileProgress::cleanupTestCase()
{
    QFile::remove(m_path);
}

void tst_FileProgress::percentageRises_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

void tst_FileProgress::percentageRises()
{
    QFETCH(bool, saving);
    auto *document = new CTestDocument;
    // A failing QVERIFY returns from the function at once, so the document is disposed of by a
    // guard and not by a last line that might not be reached.
    const auto dispose = qScopeGuard([document] { CTestDocument::dispose(document); });
    CLoggingProgress progress;
    const auto reported = [&progress] { return !progress.reports.isEmpty(); };
    if (saving) {
        QVERIFY(document->newDocument());
        fillLarge(document);
        QVERIFY(document->save(m_dir.filePath(QStringLiteral("saved.tdoc")), &progress));
        QVERIFY(reported());
        // The scale depends on the direction: saving counts objects plus one more unit, while
        // opening counts the bytes of the file.
        QCOMPARE(progress.reports.first().total, qint64(m_objects) + 1);
    } else {
        QVERIFY(document->open(m_path, &progress));
        QVERIFY(reported());
        QCOMPARE(progress.reports.first().total, QFileInfo(m_path).size());
        QCOMPARE(describeTree(document), m_expected);
    }
    const QString fault = progress.fault(true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Fine enough for a bar, and every record still stepped once.
    QVERIFY2(progress.distinctPercentages() >= 50,
             qPrintable(QString::number(progress.distinctPercentages())));
    QCOMPARE(progress.steps, m_objects);
}

void tst_FileProgress::cancelledOpen_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("before the start") << 0;
    QTest::newRow("10 %") << 10;
    QTest::newRow("50 %") << 50;
    QTest::newRow("90 %") << 90;
}

void tst_FileProgress::cancelledOpen()
{
    QFETCH(int, cancelAt);
    auto *document = new CTestDocument(QStringLiteral("Before"));
    const auto dispose = qScopeGuard([document] { CTestDocument::dispose(document); });
    // Recording is switched on beforehand so that a cancelled open() that left it off, or left
    // entries behind, shows in the checks below.
    document->operationStack()->setEnabled(true);
    const QString before = describeTree(document);

    CLoggingProgress progress(cancelAt);
    QVERIFY(!document->open(m_path, &progress));
    QVERIFY(progress.canceled);
    // Passing false demands that the last report stays below the total: a cancel that was noticed
    // after the work was done would fail here.
    const QString fault = progress.fault(false);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // It stopped where it was asked to, before the end (fault() above); at 90 % the records are
    // all read and the references are not.
    QVERIFY(progress.reports.last().done * 100 >= cancelAt * progress.reports.last().total);
    QCOMPARE(document->isOpen(), false);
    QCOMPARE(document->name(), QStringLiteral("Before"));
    QCOMPARE(document->filePath(), QString());
    QCOMPARE(document->documentText(), QString());
    QCOMPARE(document->operationStack()->isEnabled(), true);
    QCOMPARE(document->operationStack()->count(), 0);
    QCOMPARE(describeTree(document), before);
    QCOMPARE(treeFault(document), QString());

    // Nothing stays behind that a second open() would meet.
    QVERIFY(document->open(m_path, nullptr));
    QCOMPARE(describeTree(document), m_expected);
}

void tst_FileProgress::cancelledSave_data()
{
    cancelledOpen_data();
}

void tst_FileProgress::cancelledSave()
{
    QFETCH(int, cancelAt);
    // A directory of its own, so that the listing compared below holds just the files of this test
    // and a leftover temporary file stands out.
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("old.tdoc"));
    auto *document = new CTestDocument;
    const auto dispose = qScopeGuard([document] { CTestDocument::dispose(document); });
    QVERIFY(document->newDocument());
    auto *old = new CNodeA(QStringLiteral("Old"));
    old->insertInto(document, nullptr);
    // Puts a small file at the path first, so the cancelled save has something to overwrite and
    // its bytes can be compared afterwards.
    QVERIFY(document->save(path, nullptr));
    const QByteArray oldBytes = contents(path);
    QVERIFY(!oldBytes.isEmpty());

    // Recording starts after the small save, so filling the document moves the stack off its clean
    // state. A cancelled save must leave it there and must not mark the document as saved.
    document->operationStack()->setEnabled(true);
    fillLarge(document);
    const QString name = document->name();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    CLoggingProgress progress(cancelAt);
    QVERIFY(!document->save(path, &progress));
    QVERIFY(progress.canceled);
    const QString fault = progress.fault(false);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(progress.reports.last().done * 100 >= cancelAt * progress.reports.last().total);
    QCOMPARE(contents(path), oldBytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(document->name(), name);
    QCOMPARE(document->operationStack()->isClean(), false);
    QCOMPARE(document->isModified(), true);
    QCOMPARE(document->operationStack()->isEnabled(), true);

    // The same document saved again without a cancel: the first attempt must not have left
    // anything that blocks the next one, and now the old bytes are replaced.
    QVERIFY(document->save(path, nullptr));
    QVERIFY(contents(path) != oldBytes);
    QCOMPARE(document->operationStack()->isClean(), true);
}

QTEST_GUILESS_MAIN(tst_FileProgress)

#include "tst_fileprogress.moc"
