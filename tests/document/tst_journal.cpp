#include "ClassFactory.h"
#include "TestHosts.h"

#include "document/DocumentBasePrivate.h"
#include "document/Journal.h"

#include <docmodel/docmodel.h>

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// A host field made undoable through the library's helper, saved by CExtraNode.
class CWidthNode : public CExtraNode
{
    Q_OBJECT

public:
    void setWidth(qint32 width)
    {
        if (width == extra)
            return;
        CValueEdit<CWidthNode, qint32, &CWidthNode::setWidth> edit(this, extra,
                                                                   QT_TR_NOOP("Width \"%1\""));
        extra = width;
        notifyGeometryChanged();
    }
};

CClassFactory<CWidthNode> widthFactory;

QByteArray bytesOf(CDocumentBase *document, const QString &path)
{
    if (!document->saveCopy(path))
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList historyOf(const CModelOperationStack *stack)
{
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts.append(stack->text(i));
    texts.append(QString::number(stack->index()));
    return texts;
}

IModelObject *pick(IModelObject *root, QRandomGenerator &random)
{
    IModelObject *object = root;
    while (object->childSize() > 0 && random.bounded(3) != 0)
        object = object->child(int(random.bounded(object->childSize())));
    return object;
}

// One finished operation of a seeded edit run: library edits, a host field, recorded moves and
// sorts, undo, redo and setIndex, a save at step saveAt.
void editStep(CDocumentBase *document, QRandomGenerator &random, int step, int saveAt,
              const QString &savePath)
{
    CModelOperationStack *stack = document->operationStack();
    if (step == saveAt) {
        document->save(savePath, nullptr);
        return;
    }
    IModelObject *object = pick(document, random);
    switch (random.bounded(11)) {
    case 0:
    case 1: {
        auto *node = new CWidthNode;
        node->setName(QStringLiteral("n%1").arg(step));
        node->insertInto(object, object->childSize() > 0 ? object->child(0) : nullptr);
        break;
    }
    case 2:
        if (object != document)
            object->destroy();
        break;
    case 3:
        object->setName(QStringLiteral("r%1").arg(random.bounded(100)));
        break;
    case 4:
        object->setColor(qRgb(int(random.bounded(256)), 10, 20));
        break;
    case 5:
        if (auto *node = dynamic_cast<CWidthNode *>(object))
            node->setWidth(int(random.bounded(1000)));
        break;
    case 6: {
        IModelObject *parent = pick(document, random);
        if (object != document)
            object->moveTo(parent, nullptr);
        break;
    }
    case 7:
        object->sortChildren();
        break;
    case 8: {
        COperation group(document, QStringLiteral("Group %1").arg(step));
        object->addReference(pick(document, random), nullptr);
        if (auto *node = dynamic_cast<CWidthNode *>(pick(document, random)))
            node->setWidth(step);
        break;
    }
    case 9:
        if (stack->canUndo())
            stack->undo();
        break;
    default:
        if (random.bounded(2) && stack->canRedo())
            stack->redo();
        else
            stack->setIndex(int(random.bounded(stack->count() + 1)));
        break;
    }
}

CTestDocument *newDocument()
{
    auto *document = new CTestDocument;
    document->newDocument();
    document->operationStack()->setEnabled(true);
    document->operationStack()->setRecordsMoves(true);
    return document;
}

struct Reference
{
    QByteArray bytes;
    QStringList history;
    qint64 journalSize;
};

} // namespace

class tst_Journal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }
    void recoversEveryPrefix_data();
    void recoversEveryPrefix();
    void refusesChangedBase();
    void flippedBytes();
    void lockAndLife();
    void syncIntervalKept_data();
    void syncIntervalKept();
};

void tst_Journal::recoversEveryPrefix_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Each whole operation of a journal comes back, and nothing of a cut one: cut at every byte, the
// journal recovers the state, the history and the file bytes after the last operation it holds.
void tst_Journal::recoversEveryPrefix()
{
    QFETCH(quint32, seed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    const QString saved = dir.filePath(QStringLiteral("doc.test"));
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    const int steps = 50;

    CTestDocument *document = newDocument();
    QVERIFY2(document->setJournalPath(journal), qPrintable(document->journalError()));
    const QByteArray base = bytesOf(document, scratch);
    QVector<Reference> states;
    states.append({base, historyOf(document->operationStack()), QFileInfo(journal).size()});
    QRandomGenerator random(seed);
    for (int step = 0; step < steps; ++step) {
        const qint64 before = QFileInfo(journal).size();
        editStep(document, random, step, steps / 2, saved);
        states.append({bytesOf(document, scratch), historyOf(document->operationStack()),
                       QFileInfo(journal).size()});
        if (step == steps / 2) {
            // The save writes the journal anew: the state it started from first, then the same
            // events, then the save's own (its length, checksum, kind and path).
            const qint64 shift
                = states.last().journalSize - before - (8 + 1 + 4 + 2 * saved.size());
            for (int i = 0; i + 1 < states.size(); ++i)
                states[i].journalSize += shift;
        }
    }
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // The live document holds the lock: a copy of its journal is what a crash leaves.
    const QString copy = dir.filePath(QStringLiteral("copy.journal"));
    int checked = 0;
    QByteArray undoneAll;
    for (int cut = int(whole.size()); cut >= 0; cut -= (cut > whole.size() - 150 ? 1 : 13)) {
        {
            QFile out(copy);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(whole.left(cut));
        }
        int expected = -1;
        for (int i = 0; i < states.size(); ++i) {
            if (states.at(i).journalSize <= cut)
                expected = i;
        }
        auto *recovered = new CTestDocument;
        recovered->operationStack()->setEnabled(true);
        const bool ok = recovered->recover(copy, nullptr);
        if (expected < 0 || states.at(0).journalSize > cut) {
            QVERIFY(!ok);
            CTestDocument::dispose(recovered);
            continue;
        }
        QVERIFY2(ok,
                 qPrintable(QStringLiteral("cut %1: %2").arg(cut).arg(recovered->journalError())));
        QVERIFY2(bytesOf(recovered, scratch) == states.at(expected).bytes,
                 qPrintable(QStringLiteral("cut %1 of %2, after step %3\n%4\n%5")
                                .arg(cut)
                                .arg(whole.size())
                                .arg(expected)
                                .arg(QString::fromLatin1(bytesOf(recovered, scratch).toHex()))
                                .arg(QString::fromLatin1(states.at(expected).bytes.toHex()))));
        QCOMPARE(historyOf(recovered->operationStack()), states.at(expected).history);
        QVERIFY(recovered->isModified());
        // The recovered history undoes and redoes as the one it was made from.
        recovered->setJournalPath(QString());
        CModelOperationStack *stack = recovered->operationStack();
        const int index = stack->index();
        stack->setIndex(0);
        QCOMPARE(stack->index(), 0);
        if (cut == whole.size())
            undoneAll = bytesOf(recovered, scratch);
        stack->setIndex(index);
        QCOMPARE(bytesOf(recovered, scratch), states.at(expected).bytes);
        CTestDocument::dispose(recovered);
        ++checked;
    }
    QVERIFY(checked > 0);
    // Undoing everything gives what the original gives.
    document->operationStack()->setIndex(0);
    QCOMPARE(undoneAll, bytesOf(document, scratch));
    document->close();
    QVERIFY(!QFile::exists(journal));
}

void tst_Journal::refusesChangedBase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.test"));
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    CTestDocument *document = newDocument();
    QVERIFY(document->save(path, nullptr));
    QVERIFY(document->setJournalPath(journal));
    (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
    QFile::copy(journal, journal + QStringLiteral(".copy"));
    document->close();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("x");
    }
    auto *recovered = new CTestDocument;
    QVERIFY(!recovered->recover(journal + QStringLiteral(".copy"), nullptr));
    QVERIFY(recovered->journalError().contains(path));
    QVERIFY(!recovered->isOpen());
    CTestDocument::dispose(recovered);
}

// Damage anywhere is refused or cut at the operation it hits; never a crash.
void tst_Journal::flippedBytes()
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    CTestDocument *document = newDocument();
    QVERIFY(document->setJournalPath(journal));
    QRandomGenerator random(7);
    QVector<QByteArray> states {bytesOf(document, scratch)};
    for (int step = 0; step < 30; ++step) {
        editStep(document, random, step, -1, QString());
        states.append(bytesOf(document, scratch));
    }
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const QString copy = dir.filePath(QStringLiteral("copy.journal"));
    for (int at = 0; at < whole.size(); at += 3) {
        QByteArray damaged = whole;
        damaged[at] = char(damaged.at(at) ^ (1 << (at % 8)));
        {
            QFile out(copy);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(damaged);
        }
        auto *recovered = new CTestDocument;
        recovered->operationStack()->setEnabled(true);
        if (recovered->recover(copy, nullptr))
            QVERIFY2(states.contains(bytesOf(recovered, scratch)), qPrintable(QString::number(at)));
        CTestDocument::dispose(recovered);
    }
    document->close();
}

void tst_Journal::lockAndLife()
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    CTestDocument *first = newDocument();
    CTestDocument *second = newDocument();
    QVERIFY(first->setJournalPath(journal));
    QCOMPARE(first->journalPath(), journal);
    QVERIFY(!second->setJournalPath(journal));
    QVERIFY(!second->journalError().isEmpty());
    // A journal in use is not offered.
    QVERIFY(CDocumentBase::journalsIn(dir.path()).isEmpty());
    auto *recovered = new CTestDocument;
    QVERIFY(!recovered->recover(journal, nullptr));
    CTestDocument::dispose(recovered);
    first->setName(QStringLiteral("x"));
    QVERIFY(QFile::copy(journal, dir.filePath(QStringLiteral("left.journal"))));
    QCOMPARE(CDocumentBase::journalsIn(dir.path()),
             QStringList {dir.filePath(QStringLiteral("left.journal"))});
    // Save a Copy leaves the name, the clean state and the journal alone.
    const qint64 size = QFileInfo(journal).size();
    QVERIFY(first->saveCopy(dir.filePath(QStringLiteral("copy.test"))));
    QCOMPARE(first->name(), QStringLiteral("x"));
    QVERIFY(first->isModified());
    QCOMPARE(QFileInfo(journal).size(), size);
    first->close();
    QVERIFY(!QFile::exists(journal));
    second->close();
}

void tst_Journal::syncIntervalKept_data()
{
    QTest::addColumn<bool>("setFirst");
    QTest::addColumn<QString>("life");
    for (const bool setFirst : {true, false}) {
        const char *when = setFirst ? "set before the journal" : "set on the journal";
        for (const char *life : {"start", "save", "save with history", "recover"})
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(when), QLatin1String(life))))
                << setFirst << QString::fromLatin1(life);
    }
}

// The journal a save or a recovery starts syncs at the document's interval, not the default.
void tst_Journal::syncIntervalKept()
{
    QFETCH(bool, setFirst);
    QFETCH(QString, life);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    const int interval = 37;
    CTestDocument *document = newDocument();
    const auto journalOf
        = [](CDocumentBase *of) { return CDocumentBase::Private::get(of)->journal; };
    if (setFirst)
        document->setJournalSyncInterval(interval);
    QVERIFY(document->setJournalPath(journal));
    if (!setFirst)
        document->setJournalSyncInterval(interval);
    if (life == QLatin1String("save with history"))
        (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
    if (life.startsWith(QLatin1String("save")))
        QVERIFY(document->save(dir.filePath(QStringLiteral("doc.test")), nullptr));
    if (life == QLatin1String("recover")) {
        (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
        const QString copy = dir.filePath(QStringLiteral("left.journal"));
        QVERIFY(QFile::copy(journal, copy));
        auto *recovered = new CTestDocument;
        recovered->setJournalSyncInterval(interval);
        QVERIFY2(recovered->recover(copy, nullptr), qPrintable(recovered->journalError()));
        QCOMPARE(journalOf(recovered)->syncInterval(), interval);
        CTestDocument::dispose(recovered);
    }
    QVERIFY(journalOf(document));
    QCOMPARE(journalOf(document)->syncInterval(), interval);
    QCOMPARE(document->journalSyncInterval(), interval);
    document->close();
}

QTEST_GUILESS_MAIN(tst_Journal)

#include "tst_journal.moc"
