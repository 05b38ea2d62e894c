// SPDX-License-Identifier: MIT
// The item model over the undo history. Over 400 lines as one unit on purpose: the rows, the clean
// row and the translation of the stack's signals into row signals share one private state, and
// each signal's handler depends on how the others left it.

#include <docmodel/UndoHistoryModel.h>

#include <docmodel/ModelOperationStack.h>
#include <docmodel/ModelOperationStackGroup.h>

#include "document/DocumentBasePrivate.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QStringList>

#include <algorithm>

// The model shows a copy of the entries' texts, kept in step by the stack's announcements of
// the entries that came, went or changed, so that the rows it has announced stay consistent while
// the stack is in the middle of a call. Its current row, selection and clean row are read from
// the stack and the document whenever they may have changed, never from a signal's argument,
// which a slot that ran before may have made stale.
struct CUndoHistoryModel::Private final : CDocumentBase::Private::IUnrecordedListener
{
    explicit Private(CUndoHistoryModel *model)
        : q(model)
        , emptyLabel(CUndoHistoryModel::tr("<empty>"))
        , unnamedLabel(CUndoHistoryModel::tr("(unnamed edit)"))
        , selection(new QItemSelectionModel(model, model))
    { }

    // Row r is the state after entry r - 1; row 0 the state before every entry.
    void entriesInserted(int first, int last)
    {
        if (first < 0 || last < first || first > texts.size())
            return;
        {
            const Changing guard(this);
            q->beginInsertRows(QModelIndex(), first + 1, last + 1);
            for (int i = first; i <= last; ++i)
                texts.insert(i, stack->text(i));
            if (cleanRow > first)
                cleanRow += last - first + 1;
            q->endInsertRows();
        }
        settle();
    }

    void entriesRemoved(int first, int last)
    {
        if (first < 0 || last < first || last >= texts.size())
            return;
        {
            const Changing guard(this);
            q->beginRemoveRows(QModelIndex(), first + 1, last + 1);
            texts.erase(texts.begin() + first, texts.begin() + last + 1);
            if (cleanRow > first && cleanRow <= last + 1)
                cleanRow = -1;
            else if (cleanRow > last + 1)
                cleanRow -= last - first + 1;
            q->endRemoveRows();
        }
        settle();
    }

    void entryChanged(int entry)
    {
        if (entry < 0 || entry >= texts.size())
            return;
        texts[entry] = stack->text(entry);
        const QModelIndex row = q->index(entry + 1, 0);
        Q_EMIT q->dataChanged(row, row, {Qt::DisplayRole});
        settle();
    }

    void load()
    {
        texts.clear();
        cleanRow = -1;
        if (!stack)
            return;
        const int count = stack->count();
        texts.reserve(count);
        for (int i = 0; i < count; ++i)
            texts.append(stack->text(i));
        const int clean = currentCleanRow();
        cleanRow = clean <= count ? clean : -1;
    }

    // The row whose state is the document's file: reaching it makes the document unmodified.
    // None once a change no entry holds is made. A clean index outside the rows is a stack in the
    // middle of a call (clear() before it makes its state the clean one): the row stays until the
    // stack names one again.
    int currentCleanRow() const
    {
        if (!stack || !document || CDocumentBase::Private::get(document)->unrecorded)
            return -1;
        const int clean = stack->cleanIndex();
        return clean >= -1 && clean <= texts.size() ? clean : cleanRow;
    }

    void updateCleanRow()
    {
        const int clean = currentCleanRow();
        if (clean == cleanRow)
            return;
        const int old = cleanRow;
        cleanRow = clean;
        changedCleanRow(old);
        changedCleanRow(clean);
    }

    void unrecordedChanged() override { updateCleanRow(); }

    // After any signal of the stack: what the rows show besides their texts.
    void settle()
    {
        if (!stack)
            return;
        updateCleanRow();
        select();
    }

    void changedCleanRow(int row)
    {
        if (row < 0 || row > texts.size())
            return;
        const QModelIndex index = q->index(row, 0);
        Q_EMIT q->dataChanged(index, index, {Qt::DecorationRole, CUndoHistoryModel::CleanRole});
    }

    // The stack's index() as it is now; a slot of currentIndexChanged() that moves the stack
    // again is followed by another one.
    void updateShownIndex()
    {
        const int index = stack ? stack->index() : 0;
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

    void listen(bool on)
    {
        if (!document)
            return;
        QVector<IUnrecordedListener *> &listeners
            = CDocumentBase::Private::get(document)->unrecordedListeners;
        listeners.removeAll(this);
        if (on)
            listeners.append(this);
    }

    void disconnectStack()
    {
        for (const QMetaObject::Connection &connection : qAsConst(stackConnections))
            QObject::disconnect(connection);
        stackConnections.clear();
        listen(false);
        document = nullptr;
    }

    void follow(CModelOperationStack *newStack)
    {
        if (newStack == stack)
            return;
        Changing guard(this);
        q->beginResetModel();
        disconnectStack();
        stack = newStack;
        if (stack) {
            using S = CModelOperationStack;
            document = stack->document();
            listen(true);
            stackConnections << QObject::connect(
                stack, &S::entriesInserted, q, [this](int first, int last) {
                    entriesInserted(first, last);
                }) << QObject::connect(stack, &S::entriesRemoved, q, [this](int first, int last) {
                entriesRemoved(first, last);
            }) << QObject::connect(stack, &S::entryChanged, q, [this](int entry) {
                entryChanged(entry);
            }) << QObject::connect(stack, &S::changed, q, [this] {
                settle();
            }) << QObject::connect(stack, &S::cleanChanged, q, [this] {
                settle();
            }) << QObject::connect(stack, &S::indexChanged, q, [this] {
                updateCleanRow();
                updateShownIndex();
                select();
            }) << QObject::connect(stack, &QObject::destroyed, q, [this] { stackDestroyed(); });
        }
        load();
        q->endResetModel();
        guard.end();
        updateShownIndex();
        select();
    }

    // From inside the stack's destructor: it must not be asked anything. Its document is still
    // there, in its own destructor.
    void stackDestroyed()
    {
        disconnectStack();
        Changing guard(this);
        q->beginResetModel();
        stack = nullptr;
        load();
        q->endResetModel();
        guard.end();
        updateShownIndex();
        select();
    }

    void watchGroup(CModelOperationStackGroup *newGroup)
    {
        QObject::disconnect(groupConnection);
        QObject::disconnect(groupDestroyedConnection);
        group = newGroup;
        if (!group)
            return;
        // The group's active stack when this runs: a slot before this one may have made another
        // one active since the signal began.
        groupConnection
            = QObject::connect(group, &CModelOperationStackGroup::activeStackChanged, q, [this] {
                  if (group)
                      follow(group->activeStack());
              });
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
    // The document of the stack, kept for the end of the stack, which must not be asked.
    CDocumentBase *document = nullptr;
    // The entries' texts as last announced, oldest first.
    QStringList texts;
    // currentIndex(), as last announced.
    int shownIndex = 0;
    // The clean row as last announced, -1 for none.
    int cleanRow = -1;
    QString emptyLabel;
    QString unnamedLabel;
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
    m_private->disconnectStack();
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

QString CUndoHistoryModel::unnamedLabel() const
{
    return m_private->unnamedLabel;
}

void CUndoHistoryModel::setUnnamedLabel(const QString &label)
{
    if (label == m_private->unnamedLabel)
        return;
    m_private->unnamedLabel = label;
    const QStringList &texts = m_private->texts;
    const auto isEmpty = [](const QString &text) { return text.isEmpty(); };
    const auto first = std::find_if(texts.begin(), texts.end(), isEmpty);
    if (first == texts.end())
        return;
    const auto last = std::find_if(texts.rbegin(), texts.rend(), isEmpty);
    Q_EMIT dataChanged(index(int(first - texts.begin()) + 1, 0), index(int(texts.rend() - last), 0),
                       {Qt::DisplayRole});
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
    case Qt::DisplayRole: {
        if (row == 0)
            return m_private->emptyLabel;
        const QString &text = m_private->texts.at(row - 1);
        return text.isEmpty() ? m_private->unnamedLabel : text;
    }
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
