// SPDX-License-Identifier: MIT
// Deleting a layer of a large document shown in an expanded tree view, and undoing that, against
// a QStandardItemModel of the same tree in the same view.

#include "BenchModel.h"

#include <docmodel/ModelItemModel.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QTreeView>

#include <functional>
#include <memory>

namespace {

// Times how an expanded tree view copes when one layer of 1,000 shapes leaves a tree of 200,000
// shapes and comes back. Both benchmarks build their tree untimed, show it through expandedView()
// and pass each removal and return to timed(), which counts the view's work too. Each iteration
// puts the layer back at row 100, so the next one starts from the same tree. A check after each
// pair of steps turns a wrong result into an error.
const int kLayers = 200;
const int kShapes = 1000;
// The layer that goes, in the middle.
const int kLayer = kLayers / 2;

// An expanded view, laid out, as an editor's tree is.
std::unique_ptr<QTreeView> expandedView(QAbstractItemModel *model)
{
    auto view = std::make_unique<QTreeView>();
    view->setUniformRowHeights(true);
    view->resize(400, 600);
    view->setModel(model);
    view->expandAll();
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// Times one step and what the view does with it before the next.
double timed(const std::function<void()> &step)
{
    const double start = now();
    step();
    QCoreApplication::processEvents();
    return now() - start;
}

void BM_ViewDeleteLayer_docmodel(benchmark::State &state)
{
    auto *document = new CTestDocument(QStringLiteral("bench.dm"));
    document->newDocument();
    for (int l = 0; l < kLayers; ++l) {
        auto *layer = CNodeA::withStoredName(QStringLiteral("layer %1").arg(l));
        layer->insertInto(document, nullptr);
        for (int s = 0; s < kShapes; ++s)
            CNodeA::withStoredName(nodeName(s))->insertInto(layer, nullptr);
    }
    CModelOperationStack *stack = document->operationStack();
    // Recording has to be on before the first destroy(), or stack->undo() would have no entry to
    // bring the layer back with.
    stack->setEnabled(true);
    {
        // The inner scope ends the view first, then the model it shows, and both before the
        // document is closed.
        CModelItemModel model(document);
        std::unique_ptr<QTreeView> view = expandedView(&model);
        for (auto _ : state) {
            const double removal = timed([&] { document->child(kLayer)->destroy(); });
            const bool removed = model.rowCount() == kLayers - 1;
            const double undo = timed([&] { stack->undo(); });
            const QModelIndex layer = model.index(kLayer, 0);
            // The layer after the deleted one moves from row 101 to 100 and back again, and must
            // still be expanded afterwards.
            if (!removed || model.rowCount(layer) != kShapes
                || model.index(kShapes - 1, 0, layer).data().toString() != nodeName(kShapes - 1)
                || !view->isExpanded(model.index(kLayer + 1, 0)))
                state.SkipWithError("the model does not follow the deletion and its undo");
            // Untimed, and without net effect on the tree; clear() then keeps the history from
            // growing from one iteration to the next.
            stack->redo();
            stack->undo();
            stack->clear();
            // Each iteration overwrites the counters, so they show the last one, while the
            // iteration times add up over all five.
            state.counters["delete_ms"] = removal * 1e3;
            state.counters["undo_ms"] = undo * 1e3;
            state.SetIterationTime(removal + undo);
        }
    }
    stack->setEnabled(false);
    document->close();
}

void BM_ViewDeleteLayer_QStandardItemModel(benchmark::State &state)
{
    QStandardItemModel model;
    for (int l = 0; l < kLayers; ++l) {
        auto *layer = new QStandardItem(QStringLiteral("layer %1").arg(l));
        for (int s = 0; s < kShapes; ++s)
            layer->appendRow(new QStandardItem(nodeName(s)));
        model.appendRow(layer);
    }
    std::unique_ptr<QTreeView> view = expandedView(&model);
    for (auto _ : state) {
        QList<QStandardItem *> row;
        // takeRow() hands the items over without deleting them, so the same objects go back in
        // below and no item is destroyed or created in the timed steps.
        const double removal = timed([&] { row = model.takeRow(kLayer); });
        const bool removed = model.rowCount() == kLayers - 1;
        const double undo = timed([&] { model.insertRow(kLayer, row); });
        if (!removed || model.rowCount(model.index(kLayer, 0)) != kShapes)
            state.SkipWithError("the peer does not follow the removal and its return");
        state.counters["delete_ms"] = removal * 1e3;
        state.counters["undo_ms"] = undo * 1e3;
        state.SetIterationTime(removal + undo);
    }
}

} // namespace

// Manual time leaves the checks and the extra redo out of the result. The "min" statistic is the
// one main.cpp prefers when it picks a figure from the three repetitions.
BENCHMARK(BM_ViewDeleteLayer_docmodel)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_ViewDeleteLayer_QStandardItemModel)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ComputeStatistics("min", fastest);
