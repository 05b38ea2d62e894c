// SPDX-License-Identifier: MIT
// Copy and paste of 10,000 objects holding 50,000 references, beside a save() and open() of the
// same objects as a file: the clipboard moves the same records, so it should cost about as much.

#include "BenchModel.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>

namespace {

const int kGroups = 100;
const int kLeaves = 99; // 100 groups of 99 leaves and themselves: 10,000 objects
const int kReferencesEach = 5;

// The objects under the document, each referring to five others of them, so that most
// references run between the hundred top-level groups and each needs its own undo record.
CTestDocument *clipboardDocument()
{
    static CTestDocument *document = nullptr;
    if (document)
        return document;
    document = new CTestDocument(QStringLiteral("clipboard.dm"));
    document->newDocument();
    QVector<IModelObject *> objects;
    for (int g = 0; g < kGroups; ++g) {
        auto *group = new CNodeA(nodeName(g));
        group->insertInto(document, nullptr);
        objects.append(group);
        for (int l = 0; l < kLeaves; ++l) {
            auto *leaf = new CNodeA(nodeName(l));
            leaf->insertInto(group, nullptr);
            objects.append(leaf);
        }
    }
    quint32 seed = 1;
    for (IModelObject *object : qAsConst(objects)) {
        for (int r = 0; r < kReferencesEach; ++r) {
            seed = seed * 1103515245u + 12345u;
            object->addReference(objects.at(int((seed >> 8) % quint32(objects.size()))), nullptr);
        }
    }
    return document;
}

QList<IModelObject *> topLevel(CDocumentBase *document)
{
    QList<IModelObject *> tops;
    for (int i = 0; i < document->childSize(); ++i)
        tops.append(document->child(i));
    return tops;
}

// copy(), then paste() into an empty document that records, as one undo entry.
void BM_Clipboard_copyPaste(benchmark::State &state)
{
    CTestDocument *source = clipboardDocument();
    const QList<IModelObject *> tops = topLevel(source);
    for (auto _ : state) {
        state.PauseTiming();
        auto *target = new CTestDocument(QStringLiteral("target"));
        target->newDocument();
        target->operationStack()->setEnabled(true);
        state.ResumeTiming();

        QMimeData *data = source->copy(tops);
        const QList<IModelObject *> pasted = target->paste(data, target, nullptr);
        benchmark::DoNotOptimize(pasted.size());

        state.PauseTiming();
        if (pasted.size() != kGroups || target->operationStack()->count() != 1)
            state.SkipWithError("the paste did not land as one entry");
        delete data;
        target->close();
        state.ResumeTiming();
    }
    state.counters["objects"] = kGroups * (kLeaves + 1);
    state.counters["references"] = kGroups * (kLeaves + 1) * kReferencesEach;
}

// save() of the same document and open() of the file into a new one.
void BM_Clipboard_saveOpen(benchmark::State &state)
{
    CTestDocument *source = clipboardDocument();
    const QString path = benchFilePath(QStringLiteral("clipboard.dm"));
    for (auto _ : state) {
        if (!source->save(path, nullptr)) {
            state.SkipWithError("save failed");
            break;
        }
        auto *target = new CTestDocument(QStringLiteral("target"));
        const bool opened = target->open(path, nullptr);
        benchmark::DoNotOptimize(opened);

        state.PauseTiming();
        if (!opened || target->childSize() != kGroups)
            state.SkipWithError("open failed");
        if (opened)
            target->close();
        else
            CTestDocument::dispose(target);
        state.ResumeTiming();
    }
    QFile::remove(path);
}

void fiveTimes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);
}

} // namespace

BENCHMARK(BM_Clipboard_copyPaste)->Apply(fiveTimes);
BENCHMARK(BM_Clipboard_saveOpen)->Apply(fiveTimes);
