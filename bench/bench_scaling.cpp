// SPDX-License-Identifier: MIT
// How the cost of one operation grows with the number of objects it touches, recording on. Each
// case runs once per size; its phases are counters in milliseconds, their sum is the time.
//
// A size whose run the growth so far projects beyond the time budget is skipped and says so:
// a quadratic case at a million objects would take hours.

#include "BenchModel.h"

#include <QtCore/QFile>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class CPhases
{
public:
    explicit CPhases(benchmark::State &state)
        : m_state(state)
        , m_last(now())
    { }

    void restart() { m_last = now(); }
    // Ends the phase that began at the last call.
    void end(const char *name)
    {
        const double time = now();
        m_state.counters[name] = (time - m_last) * 1e3;
        m_total += time - m_last;
        m_last = time;
    }
    double total() const { return m_total; }

private:
    benchmark::State &m_state;
    double m_last;
    double m_total = 0;
};

// Skips this size when the two sizes below it (ten and a hundred times smaller) project a run
// longer than the budget, or when the size below was itself skipped.
bool overBudget(benchmark::State &state, const char *function)
{
    const long n = long(state.range(0));
    auto key = [&](long size) { return std::string(function) + "/" + std::to_string(size); };
    const Result *previous = findResult(key(n / 10));
    const Result *before = findResult(key(n / 100));
    if (previous && previous->skipped) {
        state.SkipWithError("skipped: the smaller size was skipped or failed");
        return true;
    }
    if (!previous || !before || before->seconds <= 0)
        return false;
    const double growth = previous->seconds / before->seconds;
    const double projected = previous->seconds * growth;
    if (projected <= timeBudget())
        return false;
    const std::string message = "skipped: x" + std::to_string(int(std::lround(growth)))
        + " growth from n/100 to n/10 projects " + std::to_string(long(std::lround(projected)))
        + " s (DOCMODEL_BENCH_BUDGET=" + std::to_string(long(timeBudget())) + " s)";
    state.SkipWithError(message.c_str());
    return true;
}

CTestDocument *newDocument()
{
    auto *document = new CTestDocument(QStringLiteral("bench.dm"));
    document->newDocument();
    return document;
}

IModelObject *addNode(IModelObject *parent, const QString &name)
{
    auto *node = CNodeA::withStoredName(name);
    node->insertInto(parent, nullptr);
    return node;
}

// A new container under parent with n children named after their index.
IModelObject *addContainer(IModelObject *parent, int n)
{
    IModelObject *container = addNode(parent, QStringLiteral("container"));
    for (int i = 0; i < n; ++i)
        addNode(container, nodeName(i));
    return container;
}

// n children of a new container under parent, each referring to target.
IModelObject *addReferrers(IModelObject *parent, IModelObject *target, int n)
{
    IModelObject *container = addNode(parent, QStringLiteral("referrers"));
    for (int i = 0; i < n; ++i)
        addNode(container, nodeName(i))->addReference(target, nullptr);
    return container;
}

// Renames object back and forth, each rename undone and redone, as the counters rename_<unit>,
// undo_<unit> and redo_<unit> per iteration (unit: seconds times scale). Whether every redo gave
// the new name back.
bool timeRenames(benchmark::State &state, IModelObject *object, CModelOperationStack *stack,
                 const char *unit, double scale)
{
    const QString names[2] = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
    if (object->name() != names[0])
        object->setName(names[0]);
    double rename = 0, undo = 0, redo = 0;
    int next = 1;
    bool ok = true;
    for (auto _ : state) {
        const double t0 = now();
        object->setName(names[next]);
        const double t1 = now();
        stack->undo();
        const double t2 = now();
        stack->redo();
        const double t3 = now();
        rename += t1 - t0;
        undo += t2 - t1;
        redo += t3 - t2;
        state.SetIterationTime(t3 - t0);
        ok = ok && object->name() == names[next];
        next ^= 1;
    }
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters[std::string("rename_") + unit]
        = benchmark::Counter(rename * scale, perIteration);
    state.counters[std::string("undo_") + unit] = benchmark::Counter(undo * scale, perIteration);
    state.counters[std::string("redo_") + unit] = benchmark::Counter(redo * scale, perIteration);
    return ok;
}

// Switches recording on, then times edit, the undo of its entry and the redo as the phases
// op_ms, undo_ms and redo_ms. Each check runs after its phase, off the clock; the case reports
// error unless all three hold.
template<typename Edit, typename AfterEdit, typename AfterUndo, typename AfterRedo>
void timeEditUndoRedo(benchmark::State &state, CTestDocument *document, const Edit &edit,
                      const AfterEdit &afterEdit, const AfterUndo &afterUndo,
                      const AfterRedo &afterRedo, const char *error)
{
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    CPhases phases(state);
    edit();
    phases.end("op_ms");
    const bool edited = afterEdit();
    phases.restart();
    stack->undo();
    phases.end("undo_ms");
    const bool undone = afterUndo();
    phases.restart();
    stack->redo();
    phases.end("redo_ms");
    state.SetIterationTime(phases.total());
    if (!edited || !undone || !afterRedo())
        state.SkipWithError(error);
}

// n children under one container, all inserted in one operation.
void BM_ScaleInsert(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleInsert"))
        return;
    const int n = int(state.range(0));
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        IModelObject *container = addNode(document, QStringLiteral("container"));
        QVector<IModelObject *> nodes;
        nodes.reserve(n);
        for (int i = 0; i < n; ++i)
            nodes.append(CNodeA::withStoredName(nodeName(i)));
        timeEditUndoRedo(
            state, document,
            [&] {
                COperation operation(container);
                for (IModelObject *node : std::as_const(nodes))
                    node->insertInto(container, nullptr);
            },
            [&] { return container->childSize() == n; },
            [&] { return container->childSize() == 0; },
            [&] {
                return container->childSize() == n
                    && container->child(n - 1)->name() == nodeName(n - 1);
            },
            "insert, undo and redo did not restore the children");
        document->close();
    }
}

void BM_ScaleRemoveAll(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleRemoveAll"))
        return;
    const int n = int(state.range(0));
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        IModelObject *container = addContainer(document, n);
        timeEditUndoRedo(
            state, document, [&] { container->removeAll(); },
            [&] { return container->childSize() == 0; },
            [&] {
                return container->childSize() == n && container->child(0)->name() == nodeName(0)
                    && container->child(n - 1)->name() == nodeName(n - 1);
            },
            [&] { return container->childSize() == 0; },
            "removeAll, undo and redo did not restore the children");
        document->close();
    }
}

// What the edit of a referrers case takes away: the object the siblings refer to, or the
// siblings.
enum class Taken { Target, Referrers };

// n siblings of one container all refer to one object; the edit destroys that object or
// removes the siblings, and its undo and redo must restore the references.
void timeReferrers(benchmark::State &state, const char *function, Taken taken)
{
    if (overBudget(state, function))
        return;
    const int n = int(state.range(0));
    const bool destroyTarget = taken == Taken::Target;
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        IModelObject *target = addNode(
            document, destroyTarget ? QStringLiteral("target") : QStringLiteral("shared"));
        IModelObject *container = addReferrers(document, target, n);
        const auto unreferenced = [&](int i) { return container->child(i)->referenceSize() == 0; };
        const auto removed
            = [&] { return container->childSize() == 0 && !target->referrers().hasNext(); };
        timeEditUndoRedo(
            state, document,
            [&] {
                if (destroyTarget)
                    target->destroy();
                else
                    container->removeAll();
            },
            [&] {
                return destroyTarget
                    ? document->childSize() == 1 && unreferenced(0) && unreferenced(n - 1)
                    : removed();
            },
            [&] {
                // The undo of destroy() brings the target back as a new object.
                IModelObject *referred = destroyTarget ? document->child(0) : target;
                const bool back
                    = destroyTarget ? document->childSize() == 2 : container->childSize() == n;
                return back && container->child(0)->reference(0) == referred
                    && container->child(n - 1)->reference(0) == referred;
            },
            [&] {
                return destroyTarget ? document->childSize() == 1 && unreferenced(n - 1)
                                     : removed();
            },
            destroyTarget ? "destroy, undo and redo did not restore the references"
                          : "removeAll, undo and redo did not restore the references");
        document->close();
    }
}

void BM_ScaleDestroyReferenced(benchmark::State &state)
{
    timeReferrers(state, "BM_ScaleDestroyReferenced", Taken::Target);
}

void BM_ScaleRemoveAllShared(benchmark::State &state)
{
    timeReferrers(state, "BM_ScaleRemoveAllShared", Taken::Referrers);
}

// A file of n objects with ten references each, opened into a new document.
void BM_ScaleOpenReferences(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleOpenReferences"))
        return;
    const int n = int(state.range(0));
    const QString path = benchFilePath(QStringLiteral("references.dm"));
    const PlainDocument plain = plainReferencingDocument(n, QStringLiteral("references.dm"));
    if (!writePlainDocument(path, plain)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state) {
        auto *document = new CTestDocument(QStringLiteral("Untitled"));
        document->operationStack()->setEnabled(true);
        CPhases phases(state);
        const bool opened = document->open(path, nullptr);
        phases.end("open_ms");
        state.SetIterationTime(phases.total());
        const qint32 *firstTarget = plain.refData.constData() + plain.records.at(1).refFirst + 1;
        if (!opened || document->childSize() != n || document->child(0)->referenceSize() != 10
            || document->child(0)->reference(0) != document->child(*firstTarget)
            || document->child(n - 1)->referenceSize() != 10) {
            state.SkipWithError("open did not rebuild the references");
        }
        CTestDocument::dispose(document);
    }
    QFile::remove(path);
}

// The floor under BM_ScaleOpenReferences, for telling the memory's share of its growth: n
// blocks the size of an opened object (160 bytes, and the 128 of its QObject part made with it)
// get ten back-links each from random referrers, with the prefetches open() makes (the slots,
// then the targets, then their lists, ten at a time) and no other work.
void prefetchFloor(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

void BM_ScaleReferenceFloor(benchmark::State &state)
{
    struct Block
    {
        char head[64];
        std::vector<Block *> referrers;
        char tail[160 - 64 - sizeof(std::vector<Block *>)];
    };
    const int n = int(state.range(0));
    const int perObject = 10;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Block>> blocks;
        std::vector<std::unique_ptr<char[]>> parts;
        blocks.reserve(std::size_t(n));
        parts.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            blocks.push_back(std::make_unique<Block>());
            parts.push_back(std::make_unique<char[]>(128));
        }
        std::mt19937 random(1);
        std::vector<int> targets(std::size_t(n) * perObject);
        for (int &target : targets)
            target = int(random() % unsigned(n));
        CPhases phases(state);
        for (int i = 0; i < n; ++i) {
            const int *batch = targets.data() + std::size_t(i) * perObject;
            Block *found[perObject];
            for (int j = 0; j < perObject; ++j)
                prefetchFloor(&blocks[std::size_t(batch[j])]);
            for (int j = 0; j < perObject; ++j) {
                found[j] = blocks[std::size_t(batch[j])].get();
                prefetchFloor(&found[j]->referrers);
            }
            for (int j = 0; j < perObject; ++j) {
                if (!found[j]->referrers.empty()) {
                    prefetchFloor(found[j]->referrers.data());
                    prefetchFloor(found[j]->referrers.data() + found[j]->referrers.size());
                }
            }
            for (int j = 0; j < perObject; ++j)
                found[j]->referrers.push_back(blocks[std::size_t(i)].get());
        }
        phases.end("link_ms");
        state.SetIterationTime(phases.total());
    }
}

// n children with shuffled names are closed, sorted first or in the order they were inserted:
// sorted, they are destroyed in an order other than their addresses'.
void timeClose(benchmark::State &state, const char *name, bool sortFirst)
{
    if (overBudget(state, name))
        return;
    const int n = int(state.range(0));
    const QVector<QString> names = shuffledNames(n);
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        for (const QString &each : names)
            addNode(document, each);
        document->operationStack()->setEnabled(true);

        CPhases phases(state);
        bool sorted = true;
        if (sortFirst) {
            document->sortChildren();
            phases.end("sort_ms");
            sorted = document->childSize() == n;
            for (int i = 1; sorted && i < n; ++i)
                sorted = document->child(i - 1)->name() < document->child(i)->name();
            phases.restart();
        }
        document->close();
        phases.end("close_ms");
        state.SetIterationTime(phases.total());
        if (!sorted)
            state.SkipWithError("the children are not sorted");
    }
}

void BM_ScaleSortClose(benchmark::State &state)
{
    timeClose(state, "BM_ScaleSortClose", true);
}

// The control: the cost of closing apart from the cost of the order.
void BM_ScaleClose(benchmark::State &state)
{
    timeClose(state, "BM_ScaleClose", false);
}

// A rename at the bottom of a chain of range(1) levels, in a document of range(0) objects; each
// iteration renames, undoes and redoes.
void BM_ScaleChainRename(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int depth = int(state.range(1));
    CTestDocument *document = newDocument();
    IModelObject *filler = addNode(document, QStringLiteral("filler"));
    for (int i = 0; i < n - depth - 1; ++i)
        addNode(filler, nodeName(i));
    IModelObject *leaf = document;
    for (int level = 0; level < depth; ++level)
        leaf = addNode(leaf, nodeName(level));
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    const bool ok = timeRenames(state, leaf, stack, "ms", 1e3);
    state.counters["objects"] = document->objectCount(true);
    if (!ok)
        state.SkipWithError("the rename did not undo and redo");
    document->close();
}

// A history of n entries, one rename each of one object, recording on.
IModelObject *renameHistory(CTestDocument *document, int n)
{
    IModelObject *object = addNode(document, QStringLiteral("renamed"));
    document->operationStack()->setEnabled(true);
    for (int i = 0; i < n; ++i)
        object->setName(nodeName(i));
    return object;
}

// setIndex() from the top of a history of n entries to 0 (phase down_ms), then back to the top
// (up_ms): n undos, then n redos.
void BM_ScaleSetIndex(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleSetIndex"))
        return;
    const int n = int(state.range(0));
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        IModelObject *object = renameHistory(document, n);
        CModelOperationStack *stack = document->operationStack();
        CPhases phases(state);
        stack->setIndex(0);
        phases.end("down_ms");
        const bool down = stack->index() == 0 && stack->count() == n
            && object->name() == QStringLiteral("renamed");
        phases.restart();
        stack->setIndex(n);
        phases.end("up_ms");
        state.SetIterationTime(phases.total());
        if (!down || stack->index() != n || object->name() != nodeName(n - 1))
            state.SkipWithError("setIndex did not walk the history");
        document->close();
    }
}

// 10,000 edits onto a stack of n entries held at its memory limit: each one drops the oldest
// entry, and none counts the history again (phase push_ms, the same work at every size).
void BM_ScaleLimitPush(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleLimitPush"))
        return;
    const int n = int(state.range(0));
    const int pushes = 10000;
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        IModelObject *object = renameHistory(document, n);
        CModelOperationStack *stack = document->operationStack();
        stack->setMemoryLimit(stack->memoryUsage());
        const qint64 limit = stack->memoryLimit();
        CPhases phases(state);
        for (int i = 0; i < pushes; ++i)
            object->setName(nodeName(n + i));
        phases.end("push_ms");
        state.SetIterationTime(phases.total());
        // The rename records differ only by the length of a name: the stack keeps about n.
        if (qAbs(stack->count() - n) > n / 10 || stack->memoryUsage() > limit
            || object->name() != nodeName(n + pushes - 1))
            state.SkipWithError("the stack did not keep to its memory limit");
        document->close();
    }
}

// sortChildren() of n children with shuffled names, each renamed once with recording on: a
// history of n entries whose records hold every child. The same sort with an empty stack is
// BM_ScaleSortClose. The undo of the last entry afterwards must find its child where the sort
// put it.
void BM_ScaleSortHistory(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleSortHistory"))
        return;
    const int n = int(state.range(0));
    const QVector<QString> names = shuffledNames(n);
    const QString unnamed = QStringLiteral("-");
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        for (int i = 0; i < n; ++i)
            addNode(document, unnamed);
        CModelOperationStack *stack = document->operationStack();
        stack->setEnabled(true);
        for (int i = 0; i < n; ++i)
            document->child(i)->setName(names.at(i));
        IModelObject *last = document->child(n - 1);

        CPhases phases(state);
        document->sortChildren();
        phases.end("sort_ms");
        state.SetIterationTime(phases.total());
        bool sorted = document->childSize() == n && stack->count() == n;
        for (int i = 1; sorted && i < n; ++i)
            sorted = document->child(i - 1)->name() < document->child(i)->name();
        // The rename undone is the one of the child that stood last, wherever it stands now.
        stack->undo();
        IModelObject *atOldPlace = document->child(n - 1);
        if (!sorted || last->name() != unnamed
            || (atOldPlace != last && atOldPlace->name() == unnamed))
            state.SkipWithError("the sort or the undo after it went wrong");
        document->close();
    }
}

// The cases below run with an item model following the document, as an editor's tree view does;
// each checks that the model shows what the tree holds.

// removeAll() of n children, undo and redo: n removals, then n insertions, then n removals.
void BM_ScaleModelRemoveAll(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleModelRemoveAll"))
        return;
    const int n = int(state.range(0));
    for (auto _ : state) {
        CTestDocument *document = newDocument();
        IModelObject *container = addContainer(document, n);
        CModelItemModel model(document);
        const QModelIndex index = model.indexOf(container);
        timeEditUndoRedo(
            state, document, [&] { container->removeAll(); },
            [&] { return model.rowCount(index) == 0; },
            [&] {
                return model.rowCount(index) == n
                    && model.index(n - 1, 0, index).data().toString() == nodeName(n - 1);
            },
            [&] { return model.rowCount(index) == 0; },
            "the model does not follow removeAll, undo and redo");
        document->close();
    }
}

// open() of a file of 100 groups of n / 100 objects, each with one reference.
void BM_ScaleModelOpen(benchmark::State &state)
{
    if (overBudget(state, "BM_ScaleModelOpen"))
        return;
    const int n = int(state.range(0));
    const int groups = 100;
    const int leaves = n / groups;
    const QString path = benchFilePath(QStringLiteral("grouped.dm"));
    if (!writePlainDocument(path,
                            plainGroupedDocument(groups, leaves, QStringLiteral("grouped.dm")))) {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state) {
        auto *document = new CTestDocument(QStringLiteral("Untitled"));
        CModelItemModel model(document);
        CPhases phases(state);
        const bool opened = document->open(path, nullptr);
        phases.end("open_ms");
        state.SetIterationTime(phases.total());
        const QModelIndex last = model.index(groups - 1, 0);
        if (!opened || model.rowCount() != groups || model.rowCount(last) != leaves
            || model.index(leaves - 1, 0, last).data().toString()
                != nodeName(groups * leaves - 1)) {
            state.SkipWithError("the model does not show the opened document");
        }
        if (opened) {
            document->close();
        } else {
            document->removeAll();
            delete document;
        }
    }
    QFile::remove(path);
}

// A rename of one of n children, its undo and its redo, each heard as one dataChanged(); the
// counters are per iteration.
void BM_ScaleModelRename(benchmark::State &state)
{
    const int n = int(state.range(0));
    CTestDocument *document = newDocument();
    IModelObject *container = addContainer(document, n);
    IModelObject *object = container->child(n / 2);
    CModelItemModel model(document);
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [&] { ++changes; });
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    object->setName(QStringLiteral("Alpha"));
    changes = 0;
    const bool ok = timeRenames(state, object, stack, "us", 1e6);
    if (!ok || changes != 3 * int(state.iterations())
        || model.indexOf(object).data().toString() != object->name())
        state.SkipWithError("the model did not hear each rename once");
    document->close();
}

} // namespace

#define SCALE(function)                                                                            \
    BENCHMARK(function)                                                                            \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseManualTime()                                                                          \
        ->Iterations(1)                                                                            \
        ->ComputeStatistics("min", fastest)                                                        \
        ->Arg(10000)                                                                               \
        ->Arg(100000)                                                                              \
        ->Arg(1000000)

SCALE(BM_ScaleInsert);
SCALE(BM_ScaleRemoveAll);
SCALE(BM_ScaleDestroyReferenced);
SCALE(BM_ScaleRemoveAllShared);
SCALE(BM_ScaleOpenReferences);
SCALE(BM_ScaleReferenceFloor);
SCALE(BM_ScaleSortClose);
SCALE(BM_ScaleClose);
SCALE(BM_ScaleSetIndex);
SCALE(BM_ScaleLimitPush);
SCALE(BM_ScaleSortHistory);
SCALE(BM_ScaleModelRemoveAll);
SCALE(BM_ScaleModelOpen);

BENCHMARK(BM_ScaleModelRename)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(2000)
    ->ComputeStatistics("min", fastest)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000);

BENCHMARK(BM_ScaleChainRename)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->ComputeStatistics("min", fastest)
    ->Args({100000, 1000})
    ->Args({100000, 10000})
    ->Args({1000000, 10000});
