// SPDX-License-Identifier: MIT
// One edit with undo and redo: a rename four levels below the root, recorded, undone and redone,
// once through the document model and once through QUndoStack with a command that does the same
// to a plain QObject tree; and the same for a host's own int field (CValueEdit) and its peer
// command.

#include "BenchModel.h"

#include <QUndoStack>
#include <QtGui/QStandardItemModel>

#include <functional>
#include <memory>

namespace {

const int kFanOut = 10;
const int kDepth = 4;

// The same tree on all sides: kFanOut children per object, kDepth levels; the edited leaf is the
// last child at every level, so a location in it is as long as the tree allows.
void buildModelTree(IModelObject *parent, int level)
{
    for (int i = 0; i < kFanOut; ++i) {
        auto *node = CNodeA::withStoredName(nodeName(i));
        node->insertInto(parent, nullptr);
        if (level + 1 < kDepth)
            buildModelTree(node, level + 1);
    }
}

IModelObject *modelLeaf(IModelObject *root)
{
    IModelObject *object = root;
    for (int level = 0; level < kDepth; ++level)
        object = object->child(object->childSize() - 1);
    return object;
}

class CPeerNode : public QObject
{
    Q_OBJECT

public:
    explicit CPeerNode(const QString &name, QObject *parent = nullptr)
        : QObject(parent)
        , m_name(name)
    { }

    const QString &name() const { return m_name; }
    void setName(const QString &name)
    {
        m_name = name;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QString m_name;
};

class CRenameCommand : public QUndoCommand
{
public:
    CRenameCommand(CPeerNode *node, const QString &name)
        : m_node(node)
        , m_name(name)
    {
        setText(CPeerNode::tr("Rename \"%1\"").arg(node->name()));
    }

    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap()
    {
        const QString old = m_node->name();
        m_node->setName(m_name);
        m_name = old;
    }

    CPeerNode *m_node;
    QString m_name;
};

void buildPeerTree(CPeerNode *parent, int level)
{
    for (int i = 0; i < kFanOut; ++i) {
        auto *node = new CPeerNode(nodeName(i), parent);
        if (level + 1 < kDepth)
            buildPeerTree(node, level + 1);
    }
}

CPeerNode *peerLeaf(CPeerNode *root)
{
    QObject *object = root;
    for (int level = 0; level < kDepth; ++level)
        object = object->children().last();
    return static_cast<CPeerNode *>(object);
}

const QString kNames[2] = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
const qint32 kWidths[2] = {3, 5};

// A host's field made undoable the way the README shows.
class CFieldNode : public IModelObject
{
    Q_OBJECT

public:
    qint32 width() const { return m_width; }
    void setWidth(qint32 width)
    {
        if (width == m_width)
            return;
        CValueEdit<CFieldNode, qint32, &CFieldNode::setWidth> edit(this, m_width,
                                                                   QT_TR_NOOP("Width \"%1\""));
        m_width = width;
        notifyGeometryChanged();
    }

private:
    qint32 m_width = kWidths[0];
};

class CWidthCommand : public QUndoCommand
{
public:
    CWidthCommand(qint32 *field, qint32 width)
        : m_field(field)
        , m_width(width)
    {
        setText(CPeerNode::tr("Width \"%1\"").arg(QStringLiteral("Leaf")));
    }

    void redo() override { std::swap(*m_field, m_width); }
    void undo() override { std::swap(*m_field, m_width); }

private:
    qint32 *m_field;
    qint32 m_width;
};

// The cycle on an object at the leaf level of a document's tree: the leaf itself, or with a
// host field the CFieldNode beside it. observe(document) runs before it and returns the check of
// what the observer heard (given the number of cycles), or null for none.
template<typename Observe>
void editUndoRedo(benchmark::State &state, bool hostField, const Observe &observe)
{
    auto *document = new CTestDocument(QStringLiteral("bench.dm"));
    document->newDocument();
    buildModelTree(document, 0);
    IModelObject *leaf = modelLeaf(document);
    leaf->setName(kNames[0]);
    auto *field = new CFieldNode;
    field->insertInto(leaf->parentObject(), nullptr);
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    const auto heard = observe(document);

    int next = 1;
    for (auto _ : state) {
        if (hostField)
            field->setWidth(kWidths[next]);
        else
            leaf->setName(kNames[next]);
        stack->undo();
        stack->redo();
        next ^= 1;
    }

    // Every cycle must have left one undo entry and the value of its edit.
    const bool edited
        = hostField ? field->width() == kWidths[next ^ 1] : leaf->name() == kNames[next ^ 1];
    if (!edited || !stack->canUndo() || stack->canRedo())
        state.SkipWithError("the edits did not undo and redo");
    else if (heard && !heard(int(state.iterations())))
        state.SkipWithError("the model did not hear each rename once");
    document->close();
}

void BM_EditUndoRedo_docmodel(benchmark::State &state)
{
    editUndoRedo(state, false, [](CTestDocument *) { return std::function<bool(int)>(); });
}

// The rename cycle's twin for a host field: what a CValueEdit setter costs beside setName().
void BM_EditUndoRedo_hostField(benchmark::State &state)
{
    editUndoRedo(state, true, [](CTestDocument *) { return std::function<bool(int)>(); });
}

// The same cycle with an item model following the document, as an editor's tree view does.
void BM_EditUndoRedo_itemModel(benchmark::State &state)
{
    std::unique_ptr<CModelItemModel> model;
    auto changes = std::make_shared<int>(0);
    editUndoRedo(state, false, [&](CTestDocument *document) {
        model = std::make_unique<CModelItemModel>(document);
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged, model.get(),
                         [changes] { ++*changes; });
        // One dataChanged() for each of the three renames of a cycle.
        return std::function<bool(int)>([changes](int cycles) { return *changes == 3 * cycles; });
    });
}

void BM_EditUndoRedo_QUndoStack(benchmark::State &state)
{
    auto *root = new CPeerNode(QStringLiteral("bench.dm"));
    buildPeerTree(root, 0);
    CPeerNode *leaf = peerLeaf(root);
    leaf->setName(kNames[0]);
    QUndoStack stack;

    int next = 1;
    for (auto _ : state) {
        stack.push(new CRenameCommand(leaf, kNames[next]));
        stack.undo();
        stack.redo();
        next ^= 1;
    }

    if (leaf->name() != kNames[next ^ 1] || stack.count() != int(state.iterations())
        || stack.canRedo())
        state.SkipWithError("the commands did not undo and redo");
    stack.clear();
    delete root;
}

// The item model's peer: a QStandardItemModel of the same tree, the leaf renamed by commands that
// call setText(), as a host without the library would keep its tree and its history.
class CItemRenameCommand : public QUndoCommand
{
public:
    CItemRenameCommand(QStandardItem *item, const QString &name)
        : m_item(item)
        , m_name(name)
    {
        setText(CPeerNode::tr("Rename \"%1\"").arg(item->text()));
    }

    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap()
    {
        const QString old = m_item->text();
        m_item->setText(m_name);
        m_name = old;
    }

    QStandardItem *m_item;
    QString m_name;
};

void buildItemTree(QStandardItem *parent, int level)
{
    for (int i = 0; i < kFanOut; ++i) {
        auto *item = new QStandardItem(nodeName(i));
        parent->appendRow(item);
        if (level + 1 < kDepth)
            buildItemTree(item, level + 1);
    }
}

void BM_EditUndoRedo_QStandardItemModel(benchmark::State &state)
{
    QStandardItemModel model;
    buildItemTree(model.invisibleRootItem(), 0);
    QStandardItem *leaf = model.invisibleRootItem();
    for (int level = 0; level < kDepth; ++level)
        leaf = leaf->child(leaf->rowCount() - 1);
    leaf->setText(kNames[0]);
    // The sibling the library's tree has beside its leaf.
    leaf->parent()->appendRow(new QStandardItem(QStringLiteral("Field")));
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [&changes] { ++changes; });
    QUndoStack stack;

    int next = 1;
    for (auto _ : state) {
        stack.push(new CItemRenameCommand(leaf, kNames[next]));
        stack.undo();
        stack.redo();
        next ^= 1;
    }

    const int cycles = int(state.iterations());
    if (leaf->text() != kNames[next ^ 1] || stack.count() != cycles || stack.canRedo())
        state.SkipWithError("the commands did not undo and redo");
    else if (changes != 3 * cycles)
        state.SkipWithError("the model did not tell each rename once");
    stack.clear();
}

void BM_EditUndoRedo_QUndoStackInt(benchmark::State &state)
{
    qint32 field = kWidths[0];
    QUndoStack stack;

    int next = 1;
    for (auto _ : state) {
        stack.push(new CWidthCommand(&field, kWidths[next]));
        stack.undo();
        stack.redo();
        next ^= 1;
    }

    if (field != kWidths[next ^ 1] || stack.count() != int(state.iterations()) || stack.canRedo())
        state.SkipWithError("the commands did not undo and redo");
}

} // namespace

BENCHMARK(BM_EditUndoRedo_docmodel)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditUndoRedo_hostField)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditUndoRedo_itemModel)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditUndoRedo_QUndoStack)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditUndoRedo_QStandardItemModel)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditUndoRedo_QUndoStackInt)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);

#include "bench_edit.moc"
