// SPDX-License-Identifier: MIT
#include "JournalEdits.h"

#include "document/Checksum.h"
#include "document/DocumentBasePrivate.h"
#include "document/Journal.h"

#include <docmodel/docmodel.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The state after the first steps of a seeded run, and that state with everything undone.
struct Finished
{
    QByteArray bytes;
    QStringList history;
    QByteArray undone;
};

Finished finishedAfter(quint32 seed, int finished, int steps, const QString &dir)
{
    const QString scratch = QDir(dir).filePath(QStringLiteral("scratch"));
    CTestDocument *document = newJournalDocument();
    QRandomGenerator random(seed);
    for (int step = 0; step < finished; ++step)
        journalEditStep(document, random, step, steps / 2,
                        QDir(dir).filePath(QStringLiteral("doc.test")));
    Finished result {documentBytes(document, scratch), historyOf(document->operationStack()),
                     QByteArray()};
    document->operationStack()->setIndex(0);
    result.undone = documentBytes(document, scratch);
    document->close();
    return result;
}

// Recovers the journal a killed child left in dir and compares it with the reference run after
// the steps that the child's last line says had finished.
void checkKilled(const QByteArray &said, const QString &dir, int steps, const QString &scratch,
                 const std::function<const Finished &(int)> &reference, int *inside)
{
    // The last line said fixes what finished, up to the step it was inside.
    const QList<QByteArray> lines = said.trimmed().split('\n');
    const QList<QByteArray> last = lines.last().split(' ');
    QCOMPARE(last.size(), 2);
    const int step = last.at(1).toInt();
    QVector<int> candidates;
    if (last.at(0) == "begin") {
        candidates = {step, step + 1};
        ++*inside;
    } else {
        candidates = {last.at(0) == "end" ? step + 1 : steps};
    }

    auto *recovered = new CTestDocument;
    recovered->operationStack()->setEnabled(true);
    const QString journal = QDir(dir).filePath(QStringLiteral("doc.journal"));
    QVERIFY2(recovered->recover(journal, nullptr), qPrintable(recovered->journalError()));
    QVERIFY(recovered->isModified());
    const QByteArray bytes = documentBytes(recovered, scratch);
    const QStringList history = historyOf(recovered->operationStack());
    int matched = -1;
    for (int finished : qAsConst(candidates)) {
        if (reference(finished).bytes == bytes && reference(finished).history == history)
            matched = finished;
    }
    QVERIFY2(matched >= 0,
             qPrintable(QStringLiteral("%1 after \"%2\": %3 against %4")
                            .arg(dir)
                            .arg(QString::fromLatin1(lines.last()))
                            .arg(history.join(QLatin1Char('|')))
                            .arg(reference(candidates.last()).history.join(QLatin1Char('|')))));
    recovered->operationStack()->setIndex(0);
    QCOMPARE(documentBytes(recovered, scratch), reference(matched).undone);
    recovered->close();
    QVERIFY(!QFile::exists(journal));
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
    void checksum_data();
    void checksum();
    void checksumPathsAgree();
    void recoversEveryPrefix_data();
    void recoversEveryPrefix();
    void refusesChangedBase();
    void flippedBytes();
    void namesComeBack_data();
    void namesComeBack();
    void lockAndLife();
    void survivesKill_data();
    void survivesKill();
    void syncIntervalKept_data();
    void syncIntervalKept();
};

void tst_Journal::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("expected");
    // The check values of CRC-32C (iSCSI, RFC 3720).
    QTest::newRow("empty") << QByteArray() << 0u << 0u;
    QTest::newRow("123456789") << QByteArray("123456789") << 0u << 0xe3069283u;
    QTest::newRow("32 zeros") << QByteArray(32, '\0') << 0u << 0x8a9136aau;
    QTest::newRow("32 x ff") << QByteArray(32, '\xff') << 0u << 0x62a8ab43u;
    // Continuing from the CRC of "1234" gives the CRC of the whole.
    QTest::newRow("continued") << QByteArray("56789") << 0xf63af4eeu << 0xe3069283u;
}

void tst_Journal::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, start);
    QFETCH(quint32, expected);
    QCOMPARE(DocModel::crc32c(start, bytes.constData(), bytes.size()), expected);
    QCOMPARE(DocModel::crc32cPortable(start, bytes.constData(), bytes.size()), expected);
}

// The instruction's path and the table's give the same at every length and alignment, so that
// a journal written on one machine is read on another.
void tst_Journal::checksumPathsAgree()
{
    QRandomGenerator random(11);
    QByteArray bytes(256, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    for (int offset = 0; offset < 8; ++offset) {
        for (int size = 0; offset + size <= bytes.size(); ++size) {
            const quint32 start = random.generate();
            QCOMPARE(DocModel::crc32c(start, bytes.constData() + offset, size),
                     DocModel::crc32cPortable(start, bytes.constData() + offset, size));
        }
    }
}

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

    CTestDocument *document = newJournalDocument();
    QVERIFY2(document->setJournalPath(journal), qPrintable(document->journalError()));
    const QByteArray base = documentBytes(document, scratch);
    QVector<Reference> states;
    states.append({base, historyOf(document->operationStack()), journalWritten(journal).size()});
    QRandomGenerator random(seed);
    for (int step = 0; step < steps; ++step) {
        const qint64 before = journalWritten(journal).size();
        journalEditStep(document, random, step, steps / 2, saved);
        states.append({documentBytes(document, scratch), historyOf(document->operationStack()),
                       journalWritten(journal).size()});
        if (step == steps / 2) {
            // The save writes the journal anew: the state it started from first, then the same
            // events, then the save's own (its length, checksum, kind and path).
            const qint64 shift
                = states.last().journalSize - before - (8 + 1 + 4 + 2 * saved.size());
            for (int i = 0; i + 1 < states.size(); ++i)
                states[i].journalSize += shift;
        }
    }
    const QByteArray whole = journalWritten(journal);
    QVERIFY(!whole.isEmpty());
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
        QVERIFY2(documentBytes(recovered, scratch) == states.at(expected).bytes,
                 qPrintable(QStringLiteral("cut %1 of %2, after step %3\n%4\n%5")
                                .arg(cut)
                                .arg(whole.size())
                                .arg(expected)
                                .arg(QString::fromLatin1(documentBytes(recovered, scratch).toHex()))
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
            undoneAll = documentBytes(recovered, scratch);
        stack->setIndex(index);
        QCOMPARE(documentBytes(recovered, scratch), states.at(expected).bytes);
        CTestDocument::dispose(recovered);
        ++checked;
    }
    QVERIFY(checked > 0);
    // Undoing everything gives what the original gives.
    document->operationStack()->setIndex(0);
    QCOMPARE(undoneAll, documentBytes(document, scratch));
    document->close();
    QVERIFY(!QFile::exists(journal));
}

void tst_Journal::refusesChangedBase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.test"));
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    CTestDocument *document = newJournalDocument();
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
    CTestDocument *document = newJournalDocument();
    QVERIFY(document->setJournalPath(journal));
    QRandomGenerator random(7);
    QVector<QByteArray> states {documentBytes(document, scratch)};
    for (int step = 0; step < 30; ++step) {
        journalEditStep(document, random, step, -1, QString());
        states.append(documentBytes(document, scratch));
    }
    const QByteArray whole = journalWritten(journal);
    QVERIFY(!whole.isEmpty());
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
            QVERIFY2(states.contains(documentBytes(recovered, scratch)),
                     qPrintable(QString::number(at)));
        CTestDocument::dispose(recovered);
    }
    document->close();
}

void tst_Journal::namesComeBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ASCII") << QStringLiteral("Wheel 2");
    QTest::newRow("Latin-1") << QStringLiteral("Gr\u00fc\u00dfe");
    QTest::newRow("CJK") << QStringLiteral("\u8eca\u8f2a");
    QTest::newRow("surrogate pair") << QStringLiteral("a\U0001F600b");
    QTest::newRow("ASCII after non-ASCII") << QStringLiteral("\u00e9tait ici");
    QTest::newRow("empty") << QString(0, QChar());
    QTest::newRow("null") << QString();
}

// A name and an entry's text (the name, or the rename's own when it is empty) come back as they
// were: the same characters, and an empty name stays apart from a null one, which save() writes
// differently.
void tst_Journal::namesComeBack()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    CTestDocument *document = newJournalDocument();
    QVERIFY(document->setJournalPath(journal));
    auto *node = new CNodeA(QStringLiteral("before"));
    node->insertInto(document, nullptr);
    {
        COperation operation(document, name);
        node->setName(name);
    }
    // Unrecorded too, outside any operation.
    document->operationStack()->setEnabled(false);
    auto *other = new CNodeA(QStringLiteral("other"));
    other->insertInto(document, nullptr);
    other->setName(name);
    document->operationStack()->setEnabled(true);
    const QByteArray bytes = documentBytes(document, scratch);
    const QStringList history = historyOf(document->operationStack());
    const QString copy = dir.filePath(QStringLiteral("copy.journal"));
    QVERIFY(QFile::copy(journal, copy));
    document->close();

    auto *recovered = new CTestDocument;
    recovered->operationStack()->setEnabled(true);
    QVERIFY2(recovered->recover(copy, nullptr), qPrintable(recovered->journalError()));
    QCOMPARE(recovered->child(0)->name(), name);
    QCOMPARE(recovered->child(0)->name().isNull(), name.isNull());
    QCOMPARE(recovered->child(1)->name().isNull(), name.isNull());
    QCOMPARE(historyOf(recovered->operationStack()), history);
    QCOMPARE(documentBytes(recovered, scratch), bytes);
    recovered->close();
}

void tst_Journal::lockAndLife()
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("doc.journal"));
    CTestDocument *first = newJournalDocument();
    CTestDocument *second = newJournalDocument();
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
    const qint64 size = journalWritten(journal).size();
    QVERIFY(first->saveCopy(dir.filePath(QStringLiteral("copy.test"))));
    QCOMPARE(first->name(), QStringLiteral("x"));
    QVERIFY(first->isModified());
    QCOMPARE(journalWritten(journal).size(), size);
    first->close();
    QVERIFY(!QFile::exists(journal));
    second->close();
}

void tst_Journal::survivesKill_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {11u, 12u, 13u, 14u, 15u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// A process killed with SIGKILL anywhere in its run leaves a journal that recovers what it had
// finished: the same bytes, the same history, and undoing it all gives what the run's own undo
// gives. The child says when each step begins and ends; a kill inside a step may or may not keep
// that step, never a part of it.
void tst_Journal::survivesKill()
{
    QFETCH(quint32, seed);
    const int steps = 40;
    const int kills = 42;
    const int pause = 150; // microseconds between the child's steps
    QTemporaryDir referenceDir;
    QVERIFY(referenceDir.isValid());
    const QString scratch = referenceDir.filePath(QStringLiteral("scratch"));
    QHash<int, Finished> references;
    const std::function<const Finished &(int)> reference = [&](int finished) -> const Finished & {
        if (!references.contains(finished))
            references.insert(finished, finishedAfter(seed, finished, steps, referenceDir.path()));
        return references[finished];
    };
    QRandomGenerator random(seed);
    int inside = 0;
    // Children start a batch at a time (their start-up is most of the cost) and run one by one.
    const int batch = 6;
    for (int first = 0; first < kills; first += batch) {
        std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        std::vector<std::unique_ptr<QProcess>> children;
        for (int kill = first; kill < qMin(kills, first + batch); ++kill) {
            dirs.emplace_back(new QTemporaryDir);
            QVERIFY(dirs.back()->isValid());
            children.emplace_back(new QProcess);
            children.back()->start(QStringLiteral(JOURNAL_CHILD),
                                   {dirs.back()->path(), QString::number(seed),
                                    QString::number(steps), QString::number(pause)});
        }
        for (size_t i = 0; i < children.size(); ++i) {
            QProcess &child = *children.at(i);
            QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
            const int target = int(random.bounded(steps + 1));
            const QByteArray marker
                = target < steps ? "begin " + QByteArray::number(target) + '\n' : "done";
            QByteArray said;
            const auto waitFor = [&](const QByteArray &what) {
                while (!said.contains(what) && child.state() == QProcess::Running) {
                    if (!child.waitForReadyRead(5000))
                        break;
                    said += child.readAllStandardOutput();
                }
                return said.contains(what);
            };
            QVERIFY2(waitFor("ready"), said.constData());
            child.write("g");
            QVERIFY2(waitFor(marker), said.constData());
            QThread::usleep(random.bounded(2 * pause));
            child.kill();
            QVERIFY(child.waitForFinished(5000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            said += child.readAllStandardOutput();
            checkKilled(said, dirs.at(i)->path(), steps, scratch, reference, &inside);
            if (QTest::currentTestFailed())
                return;
        }
    }
    // Some kills landed inside a step, and some between them.
    qDebug("%d of %d kills inside a step", inside, kills);
    QVERIFY(inside > 0);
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
    CTestDocument *document = newJournalDocument();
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
