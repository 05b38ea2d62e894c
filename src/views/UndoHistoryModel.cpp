#include <docmodel/UndoHistoryModel.h>

#include <docmodel/ModelOperationStack.h>
#include <docmodel/ModelOperationStackGroup.h>

#include <QtCore/QItemSelectionModel>
#include <QtCore/QStringList>

// The model shows a copy of the entries' texts, taken at the stack's last signal, so that it
// stays consistent with the rows it has announced while the stack is in the middle of a call.
// Each signal of the stack brings the copy up to date with the fitting row signals: the stack
// only drops entries at its oldest end (limits), drops its redo side and appends one (an edit),
// or loses the one entry it undoes or redoes when that entry changes nothing. Entries are told
// apart by their texts and by where the current state moved.
struct CUndoHistoryModel::Private
{
    explicit Private(CUndoHistoryModel *model)
        : q(model)
        , emptyLabel(CUndoHistoryModel::tr("<empty>"))
        , selection(new QItemSelectionModel(model, model))
    { }

    // Row r is the state after entry r - 1; row 0 the state before every entry.
    void removeRows(int first, int last)
    {
        const Changing guard(this);
        q->beginRemoveRows(QModelIndex(), first, last);
        texts.erase(texts.begin() + (first - 1), texts.begin() + last);
        if (cleanRow >= first && cleanRow <= last)
            cleanRow = -1;
        else if (cleanRow > last)
            cleanRow -= last - first + 1;
        q->endRemoveRows();
    }

    void insertRow(int row, const QString &text)
    {
        const Changing guard(this);
        q->beginInsertRows(QModelIndex(), row, row);
        texts.insert(row - 1, text);
        if (cleanRow >= row)
            ++cleanRow;
        q->endInsertRows();
    }

    bool sameText(int entry, int oldEntry) const
    {
        return stack->text(entry) == texts.at(oldEntry);
    }

    // Brings the texts up to date with the stack; false when no change the stack makes explains
    // the difference.
    bool followEntries()
    {
        const int oldCount = texts.size();
        const int oldIndex = syncedIndex;
        const int count = stack->count();
        const int index = stack->index();
        syncedIndex = index;
        if (count == 0) {
            if (oldCount > 0)
                removeRows(1, oldCount);
            return true;
        }
        // The oldest dropped, nothing else: an undo, a redo, a merge, a limit.
        const int dropped = oldCount - count;
        if (dropped >= 0 && sameText(0, dropped) && sameText(count - 1, oldCount - 1)) {
            if (dropped > 0)
                removeRows(1, dropped);
            return true;
        }
        // An edit: the redo side goes, the new entry comes, a limit may drop the oldest.
        const int pushDropped = oldIndex + 1 - index;
        if (count == index && pushDropped >= 0 && pushDropped <= oldIndex
            && (index < 2 || (sameText(0, pushDropped) && sameText(index - 2, oldIndex - 1)))) {
            if (oldCount > oldIndex)
                removeRows(oldIndex + 1, oldCount);
            insertRow(oldIndex + 1, stack->text(count - 1));
            if (pushDropped > 0)
                removeRows(1, pushDropped);
            return true;
        }
        // The entry being undone (or redone) changed nothing and is gone.
        if (count == oldCount - 1 && (index == oldIndex - 1 || index == oldIndex)) {
            const int lost = index == oldIndex ? oldIndex : oldIndex - 1;
            if ((lost == 0 || sameText(lost - 1, lost - 1))
                && (lost == count || sameText(lost, lost + 1))) {
                removeRows(lost + 1, lost + 1);
                return true;
            }
        }
        return false;
    }

    void load()
    {
        texts.clear();
        syncedIndex = 0;
        cleanRow = -1;
        if (!stack)
            return;
        const int count = stack->count();
        texts.reserve(count);
        for (int i = 0; i < count; ++i)
            texts.append(stack->text(i));
        syncedIndex = stack->index();
        const int clean = stack->cleanIndex();
        cleanRow = clean <= count ? clean : -1;
    }

    // After any signal of the stack.
    void sync()
    {
        if (!stack)
            return;
        if (!followEntries()) {
            const Changing guard(this);
            q->beginResetModel();
            load();
            q->endResetModel();
        }
        // Outside the entries the clean state cannot be reached: in the middle of clear(), which
        // ends clean, for a moment; for good once an entry that changed nothing was lost.
        int clean = stack->cleanIndex();
        if (clean < -1 || clean > texts.size()) {
            if (texts.isEmpty())
                return;
            clean = -1;
        }
        if (clean != cleanRow) {
            const int old = cleanRow;
            cleanRow = clean;
            changedCleanRow(old);
            changedCleanRow(clean);
        }
    }

    void changedCleanRow(int row)
    {
        if (row < 0 || row > texts.size())
            return;
        const QModelIndex index = q->index(row, 0);
        Q_EMIT q->dataChanged(index, index, {Qt::DecorationRole, CUndoHistoryModel::CleanRole});
    }

    void setShownIndex(int index)
    {
        if (index == shownIndex)
            return;
        shownIndex = index;
        Q_EMIT q->currentIndexChanged(index);
    }

    // The selection holds the current row and nothing else.
    void select()
    {
        const QModelIndex current = q->index(qBound(0, shownIndex, int(texts.size())), 0);
        if (selection->currentIndex() == current && selection->isSelected(current)
            && selection->selectedIndexes().size() == 1)
            return;
        selecting = true;
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        selecting = false;
    }

    void follow(CModelOperationStack *newStack)
    {
        if (newStack == stack)
            return;
        Changing guard(this);
        q->beginResetModel();
        for (const QMetaObject::Connection &connection : qAsConst(stackConnections))
            QObject::disconnect(connection);
        stackConnections.clear();
        stack = newStack;
        if (stack) {
            using S = CModelOperationStack;
            stackConnections << QObject::connect(stack, &S::changed, q, [this] {
                sync();
                select();
            }) << QObject::connect(stack, &S::cleanChanged, q, [this] {
                sync();
                select();
            }) << QObject::connect(stack, &S::indexChanged, q, [this](int index) {
                sync();
                setShownIndex(index);
                select();
            }) << QObject::connect(stack, &QObject::destroyed, q, [this] { stackDestroyed(); });
        }
        load();
        q->endResetModel();
        guard.end();
        setShownIndex(syncedIndex);
        select();
    }

    // From inside the stack's destructor: it must not be asked anything.
    void stackDestroyed()
    {
        for (const QMetaObject::Connection &connection : qAsConst(stackConnections))
            QObject::disconnect(connection);
        stackConnections.clear();
        Changing guard(this);
        q->beginResetModel();
        stack = nullptr;
        load();
        q->endResetModel();
        guard.end();
        setShownIndex(0);
        select();
    }

    void watchGroup(CModelOperationStackGroup *newGroup)
    {
        QObject::disconnect(groupConnection);
        QObject::disconnect(groupDestroyedConnection);
        group = newGroup;
        if (!group)
            return;
        groupConnection
            = QObject::connect(group, &CModelOperationStackGroup::activeStackChanged, q,
                               [this](CModelOperationStack *active) { follow(active); });
        groupDestroyedConnection = QObject::connect(group, &QObject::destroyed, q, [this] {
            QObject::disconnect(groupConnection);
            group = nullptr;
        });
    }

    void connectSelection()
    {
        // A view that moves its current row asks for that state; the selection model's own
        // adjustments to rows that come and go are not such a request.
        QObject::connect(selection, &QItemSelectionModel::currentRowChanged, q,
                         [this](const QModelIndex &current) {
                             if (selecting || changing || !current.isValid())
                                 return;
                             q->setCurrentIndex(current.row());
                         });
        // Anything else a view does to the selection is undone, but a change of the current row
        // selects that row first and asks only then.
        QObject::connect(selection, &QItemSelectionModel::selectionChanged, q, [this] {
            if (!selecting && !changing && selection->currentIndex().row() == shownIndex)
                select();
        });
    }

    // Marks the model's own changes of its rows while it makes them.
    class Changing
    {
    public:
        explicit Changing(Private *d)
            : m_d(d)
            , m_was(d->changing)
        {
            m_d->changing = true;
        }
        ~Changing() { end(); }
        void end() { m_d->changing = m_was; }

    private:
        Private *m_d;
        bool m_was;
    };

    CUndoHistoryModel *const q;
    CModelOperationStack *stack = nullptr;
    CModelOperationStackGroup *group = nullptr;
    QList<QMetaObject::Connection> stackConnections;
    QMetaObject::Connection groupConnection;
    QMetaObject::Connection groupDestroyedConnection;
    // The entries' texts as last announced, oldest first.
    QStringList texts;
    // The stack's index() when the texts were last brought up to date.
    int syncedIndex = 0;
    // currentIndex(), as last announced.
    int shownIndex = 0;
    // The clean row as last announced, -1 for none.
    int cleanRow = -1;
    QString emptyLabel;
    QIcon cleanIcon;
    QItemSelectionModel *const selection;
    // The model itself moves the selection, or changes its rows.
    bool selecting = false;
    bool changing = false;
};

CUndoHistoryModel::CUndoHistoryModel(CModelOperationStack *stack, QObject *parent)
    : QAbstractListModel(parent)
    , m_private(new Private(this))
{
    m_private->connectSelection();
    m_private->follow(stack);
}

CUndoHistoryModel::CUndoHistoryModel(CModelOperationStackGroup *group, QObject *parent)
    : QAbstractListModel(parent)
    , m_private(new Private(this))
{
    m_private->connectSelection();
    setGroup(group);
}

CUndoHistoryModel::~CUndoHistoryModel()
{
    // The selection model outlives this destructor a little, as a child.
    QObject::disconnect(m_private->selection, nullptr, this, nullptr);
    QObject::disconnect(m_private->groupConnection);
    QObject::disconnect(m_private->groupDestroyedConnection);
    for (const QMetaObject::Connection &connection : qAsConst(m_private->stackConnections))
        QObject::disconnect(connection);
    delete m_private;
}

CModelOperationStack *CUndoHistoryModel::stack() const
{
    return m_private->stack;
}

void CUndoHistoryModel::setStack(CModelOperationStack *stack)
{
    m_private->watchGroup(nullptr);
    m_private->follow(stack);
}

CModelOperationStackGroup *CUndoHistoryModel::group() const
{
    return m_private->group;
}

void CUndoHistoryModel::setGroup(CModelOperationStackGroup *group)
{
    m_private->watchGroup(group);
    m_private->follow(group ? group->activeStack() : nullptr);
}

QString CUndoHistoryModel::emptyLabel() const
{
    return m_private->emptyLabel;
}

void CUndoHistoryModel::setEmptyLabel(const QString &label)
{
    if (label == m_private->emptyLabel)
        return;
    m_private->emptyLabel = label;
    const QModelIndex top = index(0, 0);
    Q_EMIT dataChanged(top, top, {Qt::DisplayRole});
}

QIcon CUndoHistoryModel::cleanIcon() const
{
    return m_private->cleanIcon;
}

void CUndoHistoryModel::setCleanIcon(const QIcon &icon)
{
    m_private->cleanIcon = icon;
    if (m_private->cleanRow >= 0) {
        const QModelIndex clean = index(m_private->cleanRow, 0);
        Q_EMIT dataChanged(clean, clean, {Qt::DecorationRole});
    }
}

int CUndoHistoryModel::currentIndex() const
{
    return m_private->shownIndex;
}

QItemSelectionModel *CUndoHistoryModel::selectionModel() const
{
    return m_private->selection;
}

int CUndoHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_private->texts.size()) + 1;
}

QVariant CUndoHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return row == 0 ? m_private->emptyLabel : m_private->texts.at(row - 1);
    case Qt::DecorationRole:
        if (row == m_private->cleanRow && !m_private->cleanIcon.isNull())
            return m_private->cleanIcon;
        return QVariant();
    case CleanRole:
        return row == m_private->cleanRow;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CUndoHistoryModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(CleanRole, QByteArrayLiteral("clean"));
    return names;
}

void CUndoHistoryModel::setCurrentIndex(int row)
{
    // The stack goes nowhere while it is disabled or an operation is pending.
    CModelOperationStack *stack = m_private->stack;
    if (stack && stack->isEnabled() && !stack->hasPendingOperation())
        stack->setIndex(row);
    m_private->select();
}
