// SPDX-License-Identifier: MIT
// What the undo entry of a removeAll() over n objects takes on the heap, against the bytes the
// records of the same objects take in a saved file; the difference per object is what keeping a
// deletion undoable costs beyond the data it restores.

#include "BenchModel.h"
#include "FileHelpers.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// The file the library writes for the document, or empty when the save failed.
QByteArray savedBytes(CTestDocument *document, const QString &path)
{
    IProgressBase progress;
    return document->save(path, &progress) ? fileBytes(path) : QByteArray();
}

// n children of one container under the document, each with a name and one reference; the
// references form a ring (the last child refers to the first), so every child holds exactly one,
// as in the saved file of BM_Save_docmodel.
IModelObject *referencingContainer(CTestDocument *document, int n)
{
    auto *container = CNodeA::withStoredName(QStringLiteral("container"));
    container->insertInto(document, nullptr);
    for (int i = 0; i < n; ++i)
        CNodeA::withStoredName(nodeName(i))->insertInto(container, nullptr);
    for (int i = 0; i < n; ++i)
        container->child(i)->addReference(container->child((i + 1) % n), nullptr);
    return container;
}

void BM_UndoEntryMemory(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString path = benchFilePath(QStringLiteral("undo_entry.dm"));
    // removeAll() destroys the last child first; its deletion names the entry.
    const QString entryText = IModelObject::tr("Delete %1").arg(nodeName(n - 1));
    for (auto _ : state) {
        // Named after its file, so every save writes the same document record.
        auto *document = new CTestDocument(QFileInfo(path).fileName());
        document->newDocument();
        IModelObject *container = referencingContainer(document, n);
        CModelOperationStack *stack = document->operationStack();
        stack->setEnabled(true);
        const QByteArray full = savedBytes(document, path);

        // A first pass proves the entry: undoing it gives back a tree that saves to the same
        // bytes. Its redo entry is cleared away before the measured pass.
        container->removeAll();
        const bool removedOnce = container->childSize() == 0 && stack->undoText() == entryText;
        stack->undo();
        const bool restored = !full.isEmpty() && savedBytes(document, path) == full;
        stack->clear();

        // The measured pass, over the objects undo re-created (they save to the same bytes).
        // Clearing the stack frees the entry and nothing else, so the heap it gives back is the
        // entry's.
        const MemoryProbe before = probeMemory();
        const double start = now();
        container->removeAll();
        state.SetIterationTime(now() - start);
        const MemoryProbe withEntry = probeMemory();
        const bool removed = container->childSize() == 0 && stack->undoText() == entryText;
        stack->clear();
        const MemoryProbe cleared = probeMemory();
        const QByteArray empty = savedBytes(document, path);

        const double entry = (withEntry.heapBytes - cleared.heapBytes) / n;
        const double file = double(full.size() - empty.size()) / n;
        state.counters["entry_B_per_object"] = entry;
        state.counters["file_B_per_object"] = file;
        state.counters["overhead_B_per_object"] = entry - file;
        // What the removed objects gave back to the heap: the rise across removeAll() is the
        // entry less this.
        state.counters["objects_B_per_object"]
            = entry - (withEntry.heapBytes - before.heapBytes) / n;
        if (!removedOnce || !restored)
            state.SkipWithError("undo of removeAll did not give back the tree that was saved");
        else if (!removed || empty.isEmpty())
            state.SkipWithError("the measured removeAll left no entry, or the save failed");
        document->close();
    }
    QFile::remove(path);
}

// What the stack counts for that entry (CUndoOperation::byteSize(), which its memory limit adds
// up) beside the heap that deleting the entry gives back: the counters byteSize_B and freed_B, and
// their ratio. An error when they are more than 25 % apart.
void BM_UndoEntryByteSize(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto *document = new CTestDocument;
        document->newDocument();
        IModelObject *container = referencingContainer(document, n);
        CModelOperationStack *stack = document->operationStack();
        stack->setEnabled(true);
        // Counting starts with the first question, on an empty stack here.
        const bool empty = stack->memoryUsage() == 0;

        const double start = now();
        container->removeAll();
        state.SetIterationTime(now() - start);
        const double counted = double(stack->memoryUsage());
        const bool one = stack->count() == 1;
        const MemoryProbe withEntry = probeMemory();
        stack->clear();
        const MemoryProbe cleared = probeMemory();
        const double freed = withEntry.heapBytes - cleared.heapBytes;

        state.counters["byteSize_B"] = counted;
        state.counters["freed_B"] = freed;
        state.counters["byteSize_B_per_object"] = counted / n;
        state.counters["freed_B_per_object"] = freed / n;
        state.counters["ratio"] = counted / freed;
        if (!empty || !one || stack->memoryUsage() != 0)
            state.SkipWithError("the stack did not count one entry from an empty start");
        else if (counted < 0.75 * freed || counted > 1.25 * freed)
            state.SkipWithError("byteSize() is more than 25 % away from the heap the entry frees");
        document->close();
    }
}

} // namespace

BENCHMARK(BM_UndoEntryByteSize)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Arg(100000);

BENCHMARK(BM_UndoEntryMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Arg(10000)
    ->Arg(100000);
