// SPDX-License-Identifier: MIT
// The journal's costs: the edit-undo-redo cycle with and without a journal, one journaled rename
// in a small and in a large document (it must not grow with the document), and recovering a long
// journal on a large document.

#include "BenchModel.h"
#include "ByteHelpers.h"

#include <QtCore/QFile>

#include <cstdio>

namespace {

// Journal timings are taken by three benchmark cases and then judged by a printed summary. The two
// rename cases share journaledRename(), whose flags choose the journal and the undo and redo
// steps, while the recovery case builds its own history and times only recover(). Each case checks
// its end state and reports a mismatch through SkipWithError(), so a wrong result never passes as
// a timing. journalSummary() looks the results up by case name, so it has to run after the cases.
const QString kNames[2] = {QStringLiteral("Alpha"), QStringLiteral("Beta")};

// QFile::remove() just returns false for a missing file, so this serves both before a run and
// after it.
void removeJournalFiles(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
}

// A rename of the last leaf of a grouped document, undone and redone when cycle is set; with a
// journal when journal is set.
void journaledRename(benchmark::State &state, int groups, int leaves, bool journal, bool cycle)
{
    CTestDocument *document = liveGroupedDocument(groups, leaves, QStringLiteral("bench.dm"));
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    const QString path = benchFilePath(QStringLiteral("rename.journal"));
    removeJournalFiles(path);
    if (journal && !document->setJournalPath(path)) {
        state.SkipWithError("the journal cannot be written");
        CTestDocument::dispose(document);
        return;
    }
    IModelObject *leaf = document->child(groups - 1)->child(leaves - 1);
    int next = 0;
    for (auto _ : state) {
        leaf->setName(kNames[next]);
        if (cycle) {
            stack->undo();
            stack->redo();
        }
        // Switching between the two names makes every iteration a real change of name.
        next ^= 1;
    }
    // next already points at the name to come, so next ^ 1 is the one set last: after three
    // iterations next is 1 and the leaf must be called Alpha. A missing journal file also has size
    // 0 and fails here.
    if (leaf->name() != kNames[next ^ 1] || (journal && QFile(path).size() == 0))
        state.SkipWithError("the renames did not land");
    state.counters["objects"] = document->objectCount(true);
    document->close();
    removeJournalFiles(path);
}

// The cycle of the edit benchmark's size class: 10 groups of 1,000.
void BM_JournalCycle(benchmark::State &state)
{
    journaledRename(state, 10, 1000, state.range(0) != 0, true);
}

// One journaled rename in a document of about n objects.
void BM_JournalRename(benchmark::State &state)
{
    const int n = int(state.range(0));
    // Each group counts as an object beside its leaves, hence the - 1: 1,000 gives 10 groups of 99
    // leaves, 10 * (99 + 1), and 1,000,000 gives 1,000 groups of 999.
    const int groups = n >= 1000000 ? 1000 : 10;
    journaledRename(state, groups, n / groups - 1, true, false);
}

// Recovering 10,000 journaled renames, undos and redos on a saved document of 100,000 objects.
void BM_JournalRecover(benchmark::State &state)
{
    const int operations = 10000;
    const QString file = benchFilePath(QStringLiteral("recover.dm"));
    const QString journal = benchFilePath(QStringLiteral("recover.journal"));
    const QString left = benchFilePath(QStringLiteral("left.journal"));
    removeJournalFiles(journal);
    removeJournalFiles(left);
    CTestDocument *document = liveGroupedDocument(100, 999, QStringLiteral("recover.dm"));
    const int objects = document->objectCount(true);
    document->operationStack()->setEnabled(true);
    // The save comes first, so the journal starts from a document already on disk. That file stays
    // until the loop is over, as recover() is handed only the journal's path.
    if (!document->save(file, nullptr) || !document->setJournalPath(journal)) {
        state.SkipWithError("the document or its journal cannot be written");
        CTestDocument::dispose(document);
        return;
    }
    CModelOperationStack *stack = document->operationStack();
    for (int i = 0; i < operations; ++i) {
        // Every tenth step is an undo, which makes 9,000 renames and 1,000 undos. The last step,
        // 9,999, is an undo too, so the index ends below the count and recovery must restore a
        // position that is not the top.
        IModelObject *group = document->child(i % 100);
        if (i % 10 == 9)
            stack->undo();
        else
            group->child((i * 7) % 999)->setName(QStringLiteral("r%1").arg(i));
    }
    const QByteArray expected = snapshot(document);
    const QStringList texts = {stack->text(0), stack->text(stack->count() - 1)};
    const int index = stack->index();
    // Both copies are taken before close(), with the journal as the edits left it: one is
    // recovered from, the other stays untouched to renew it.
    QFile::copy(journal, left);
    QFile::copy(journal, journal + QStringLiteral(".kept"));
    document->close();

    bool same = true;
    for (auto _ : state) {
        auto *recovered = new CTestDocument;
        recovered->operationStack()->setEnabled(true);
        const double start = now();
        const bool ok = recovered->recover(left, nullptr);
        state.SetIterationTime(now() - start);
        // Once false, same stays false, and the short circuit then spares the costly snapshots.
        // The comparison lies outside the measured time.
        same = same && ok && snapshot(recovered) == expected
            && recovered->operationStack()->index() == index
            && recovered->operationStack()->text(0) == texts.at(0);
        // A recovered document keeps writing its journal at the same path: put the copy back.
        CTestDocument::dispose(recovered);
        // QFile::copy() does not overwrite an existing file, so the used journal has to go first.
        QFile::remove(left);
        QFile::copy(journal + QStringLiteral(".kept"), left);
    }
    if (!same)
        state.SkipWithError("the recovered document differs");
    state.counters["objects"] = objects;
    state.counters["operations"] = operations;
    QFile::remove(file);
    removeJournalFiles(left);
    QFile::remove(journal + QStringLiteral(".kept"));
}

} // namespace

BENCHMARK(BM_JournalCycle)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JournalRename)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JournalRecover)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);

// The journal's lines of the summary.
void journalSummary()
{
    std::printf("\nJournal\n");
    // These strings must match the registered names and arguments; otherwise findResult() finds
    // nothing and the line is left out.
    const Result *off = findResult("BM_JournalCycle/0");
    const Result *on = findResult("BM_JournalCycle/1");
    if (off && on && !off->skipped && !on->skipped)
        std::printf("%-34s with %9.3f us   without %9.3f us   ratio %6.2f   target <= 1.5  %s\n",
                    "edit-undo-redo cycle", on->seconds * 1e6, off->seconds * 1e6,
                    on->seconds / off->seconds,
                    on->seconds / off->seconds <= 1.5 ? "met" : "MISSED");
    const Result *small = findResult("BM_JournalRename/1000");
    const Result *large = findResult("BM_JournalRename/1000000");
    if (small && large && !small->skipped && !large->skipped)
        std::printf("%-34s 1e3 %9.3f us   1e6 %9.3f us   ratio %6.2f   target <= 1.5  %s\n",
                    "journaled rename", small->seconds * 1e6, large->seconds * 1e6,
                    large->seconds / small->seconds,
                    large->seconds / small->seconds <= 1.5 ? "met" : "MISSED");
    const Result *recover = findResult("BM_JournalRecover");
    if (recover && !recover->skipped)
        std::printf("%-34s %9.1f ms   target < 1000 ms  %s\n", "recover 10,000 ops, 1e5 objects",
                    recover->seconds * 1e3, recover->seconds < 1 ? "met" : "MISSED");
    else
        std::printf("%-34s not measured\n", "recover 10,000 ops, 1e5 objects");
}
