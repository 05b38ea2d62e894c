// SPDX-License-Identifier: MIT
// A real QTreeView over CModelItemModel against the same view over a QStandardItemModel holding
// the same tree and answering the same roles: what a user does in an editor's expanded tree, the
// two sides interleaved round by round in one process so that both see the same machine.

#include "BenchModel.h"

#include <docmodel/ModelItemModel.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QColor>
#include <QtGui/QMouseEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kShapes = 1000;
const int kRounds = 15;
// The role the peer restores its shuffled order by.
const int kShuffleRole = Qt::UserRole + 100;

// What differs between the two sides; the view's part is the same code for both.
struct Side
{
    QAbstractItemModel *model = nullptr;
    std::function<void(int round)> rename;
    std::function<void()> insert;
    std::function<void()> uninsert;
    std::function<void()> sort;
    std::function<void()> unsort;
};

// The cases in the order a round runs them; sort_call is the sort alone, sort its settling too;
// rename_call is the part of rename before the view repaints the row.
const char *const kCases[]
    = {"setModel_expandAll", "click_top", "click_middle", "click_bottom", "selectAll",
       "scrollToBottom",     "rename",    "rename_call",  "insert",       "sort",
       "sort_call"};
const int kCaseCount = int(sizeof(kCases) / sizeof(kCases[0]));

void settle()
{
    QCoreApplication::processEvents();
}

double timed(const std::function<void()> &step)
{
    const double start = now();
    step();
    settle();
    return now() - start;
}

void click(QTreeView *view, const QModelIndex &index)
{
    const QPointF at = view->visualRect(index).center();
    const QPointF global = view->viewport()->mapToGlobal(at.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QCoreApplication::sendEvent(view->viewport(), &release);
}

// One round of one side, each case's seconds in times.
void round(const Side &side, int layers, int number, std::vector<double> &times)
{
    QAbstractItemModel *model = side.model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(600, 800);
    view.show();
    settle();
    int c = 0;
    times[c++] = timed([&] {
        view.setModel(model);
        view.expandAll();
    });
    const QModelIndex top = model->index(0, 0, model->index(0, 0));
    const QModelIndex middle = model->index(kShapes / 2, 0, model->index(layers / 2, 0));
    const QModelIndex last = model->index(layers - 1, 0);
    const QModelIndex bottom = model->index(model->rowCount(last) - 1, 0, last);
    for (const QModelIndex &index : {top, middle, bottom}) {
        view.scrollTo(index, QAbstractItemView::PositionAtCenter);
        settle();
        times[c++] = timed([&] { click(&view, index); });
    }
    times[c++] = timed([&] { view.selectAll(); });
    // The edits below run with nothing selected: a layout change of a whole selection makes
    // the selection model keep a persistent index per selected row, whatever the model.
    view.clearSelection();
    settle();
    view.scrollToTop();
    settle();
    times[c++] = timed([&] { view.scrollToBottom(); });
    {
        const double start = now();
        side.rename(number);
        const double called = now();
        settle();
        times[c++] = now() - start;
        times[c++] = called - start;
    }
    times[c++] = timed([&] { side.insert(); });
    side.uninsert();
    settle();
    times[c++] = timed([&] { side.sort(); });
    side.unsort();
    settle();
    const double start = now();
    side.sort();
    times[c++] = now() - start;
    settle();
    side.unsort();
    settle();
    if (view.model() != model || !view.isExpanded(last) || model->rowCount(last) != kShapes)
        times[0] = -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The document of layers layers of kShapes shapes with shuffled names, recording on, and in peer
// the same tree answering the same roles (the view asks for name, colour and class name), each
// shape with its first row in kShuffleRole.
CTestDocument *buildTrees(int layers, QStandardItemModel &peer)
{
    const QVector<QString> names = shuffledNames(kShapes);
    auto *document = new CTestDocument(QStringLiteral("bench.dm"));
    document->newDocument();
    for (int l = 0; l < layers; ++l) {
        auto *layer = CNodeA::withStoredName(QStringLiteral("layer %1").arg(l));
        layer->insertInto(document, nullptr);
        for (int s = 0; s < kShapes; ++s)
            CNodeA::withStoredName(names.at(s))->insertInto(layer, nullptr);
    }
    document->operationStack()->setEnabled(true);

    const IModelObject *lastLayer = document->child(layers - 1);
    const QColor color = QColor::fromRgba(lastLayer->color());
    const QString className = QString::fromLatin1(lastLayer->metaObject()->className());
    for (int l = 0; l < layers; ++l) {
        auto *layer = new QStandardItem(QStringLiteral("layer %1").arg(l));
        layer->setData(color, Qt::DecorationRole);
        layer->setToolTip(className);
        for (int s = 0; s < kShapes; ++s) {
            auto *shape = new QStandardItem(names.at(s));
            shape->setData(color, Qt::DecorationRole);
            shape->setToolTip(className);
            shape->setData(s, kShuffleRole);
            layer->appendRow(shape);
        }
        peer.appendRow(layer);
    }
    return document;
}

void BM_TreeView(benchmark::State &state)
{
    const int layers = int(state.range(0));
    QStandardItemModel peer;
    CTestDocument *const document = buildTrees(layers, peer);
    CModelOperationStack *stack = document->operationStack();
    IModelObject *lastLayer = document->child(layers - 1);
    // What the peer's insertion gives its new row, as the library's tree has it.
    const QColor color = QColor::fromRgba(lastLayer->color());
    const QString className = QString::fromLatin1(lastLayer->metaObject()->className());
    QStandardItem *peerLast = peer.item(layers - 1);

    CModelItemModel model(document);
    Side library;
    library.model = &model;
    library.rename = [&](int number) {
        lastLayer->child(lastLayer->childSize() - 1)
            ->setName(QStringLiteral("renamed %1").arg(number));
    };
    library.insert = [&] {
        CNodeA::withStoredName(QStringLiteral("inserted"))
            ->insertInto(lastLayer, lastLayer->child(lastLayer->childSize() - 1));
    };
    library.uninsert = [&] { stack->undo(); };
    library.sort = [&] { lastLayer->sortChildren(); };
    library.unsort = [&] {
        stack->undo();
        stack->clear();
    };
    Side standard;
    standard.model = &peer;
    standard.rename = [&](int number) {
        peerLast->child(peerLast->rowCount() - 1)
            ->setText(QStringLiteral("renamed %1").arg(number));
    };
    standard.insert = [&] {
        auto *shape = new QStandardItem(QStringLiteral("inserted"));
        shape->setData(color, Qt::DecorationRole);
        shape->setToolTip(className);
        peerLast->insertRow(peerLast->rowCount() - 1, shape);
    };
    standard.uninsert = [&] { peerLast->removeRow(peerLast->rowCount() - 2); };
    standard.sort = [&] { peerLast->sortChildren(0); };
    standard.unsort = [&] {
        peer.setSortRole(kShuffleRole);
        peerLast->sortChildren(0);
        peer.setSortRole(Qt::DisplayRole);
    };

    std::vector<std::vector<double>> libraryTimes(kCaseCount), peerTimes(kCaseCount);
    for (auto _ : state) {
        std::vector<double> times(kCaseCount);
        bool failed = false;
        for (int r = 0; r < kRounds; ++r) {
            // Each side goes first in every other round.
            for (int s = 0; s < 2; ++s) {
                const bool isLibrary = (r + s) % 2 == 0;
                round(isLibrary ? library : standard, layers, r, times);
                failed = failed || times[0] < 0;
                for (int c = 0; c < kCaseCount; ++c)
                    (isLibrary ? libraryTimes : peerTimes)[c].push_back(times[c]);
            }
        }
        if (failed)
            state.SkipWithError("a tree view does not show the whole tree expanded");
    }
    for (int c = 0; c < kCaseCount; ++c) {
        const std::string name = kCases[c];
        state.counters[name + "_ms"] = median(libraryTimes[c]) * 1e3;
        state.counters[name + "_peer_ms"] = median(peerTimes[c]) * 1e3;
        state.counters[name + "_min_ms"] = fastest(libraryTimes[c]) * 1e3;
        state.counters[name + "_peer_min_ms"] = fastest(peerTimes[c]) * 1e3;
    }
    stack->setEnabled(false);
    document->close();
}

} // namespace

BENCHMARK(BM_TreeView)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

// Where a cold rename spends its time: the rename alone, under an expanded view scrolled to its
// row, after what a round of BM_TreeView does before it (a selection of the whole tree and the
// scrolls), many times per side, the sides taking turns. The calls are functions of their own so
// that callgrind can collect them alone (--toggle-collect='*RenameCall*').
Q_NEVER_INLINE void libraryRenameCall(IModelObject *object, int number)
{
    object->setName(QStringLiteral("renamed %1").arg(number));
}

Q_NEVER_INLINE void peerRenameCall(QStandardItem *item, int number)
{
    item->setText(QStringLiteral("renamed %1").arg(number));
}

void BM_RenameUnderView(benchmark::State &state)
{
    const int layers = int(state.range(0));
    const int samples = int(state.range(1));
    QStandardItemModel peer;
    CTestDocument *const document = buildTrees(layers, peer);
    CModelOperationStack *stack = document->operationStack();
    IModelObject *lastLayer = document->child(layers - 1);
    QStandardItem *peerLast = peer.item(layers - 1);
    CModelItemModel model(document);

    std::vector<double> libraryTimes, peerTimes;
    for (auto _ : state) {
        QTreeView libraryView, peerView;
        for (QTreeView *view : {&libraryView, &peerView}) {
            view->setUniformRowHeights(true);
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->resize(600, 800);
            view->setModel(view == &libraryView ? static_cast<QAbstractItemModel *>(&model)
                                                : &peer);
            view->expandAll();
            view->show();
            view->scrollToBottom();
        }
        settle();
        for (int i = 0; i < 2 * samples; ++i) {
            const bool isLibrary = i % 2 == 0;
            QTreeView &view = isLibrary ? libraryView : peerView;
            view.selectAll();
            settle();
            view.clearSelection();
            settle();
            view.scrollToTop();
            settle();
            view.scrollToBottom();
            settle();
            const double start = now();
            if (isLibrary)
                libraryRenameCall(lastLayer->child(lastLayer->childSize() - 1), i);
            else
                peerRenameCall(peerLast->child(peerLast->rowCount() - 1), i);
            (isLibrary ? libraryTimes : peerTimes).push_back(now() - start);
            settle();
            if (isLibrary)
                stack->clear();
        }
    }
    state.counters["call_us"] = median(libraryTimes) * 1e6;
    state.counters["call_peer_us"] = median(peerTimes) * 1e6;
    state.counters["call_min_us"] = fastest(libraryTimes) * 1e6;
    state.counters["call_peer_min_us"] = fastest(peerTimes) * 1e6;
    stack->setEnabled(false);
    document->close();
}

} // namespace

BENCHMARK(BM_RenameUnderView)
    ->Args({20, 100})
    ->Args({200, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
