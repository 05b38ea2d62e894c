// SPDX-License-Identifier: MIT
#include <docmodel/ModelOperationStackGroup.h>

#include <docmodel/ModelOperationStack.h>

#include <utility>

// The stacks in the order they were added, the active one and the connections that forward its
// signals.
struct CModelOperationStackGroup::Private
{
    QList<CModelOperationStack *> m_stacks;
    CModelOperationStack *m_active = nullptr;
    QList<QMetaObject::Connection> m_forwarding;
};

CModelOperationStackGroup::CModelOperationStackGroup(QObject *parent)
    : QObject(parent)
    , m_private(new Private)
{ }

QList<CModelOperationStack *> CModelOperationStackGroup::stacks() const
{
    return m_private->m_stacks;
}

CModelOperationStack *CModelOperationStackGroup::activeStack() const
{
    return m_private->m_active;
}

CModelOperationStackGroup::~CModelOperationStackGroup() = default;

void CModelOperationStackGroup::addStack(CModelOperationStack *stack)
{
    if (!stack || m_private->m_stacks.contains(stack))
        return;
    m_private->m_stacks.append(stack);
    connect(stack, &QObject::destroyed, this, &CModelOperationStackGroup::onStackDestroyed);
}

void CModelOperationStackGroup::removeStack(CModelOperationStack *stack)
{
    if (!m_private->m_stacks.removeOne(stack))
        return;
    disconnect(stack, &QObject::destroyed, this, &CModelOperationStackGroup::onStackDestroyed);
    if (stack == m_private->m_active)
        setActiveStack(nullptr);
}

bool CModelOperationStackGroup::canUndo() const
{
    return m_private->m_active && m_private->m_active->canUndo();
}

bool CModelOperationStackGroup::canRedo() const
{
    return m_private->m_active && m_private->m_active->canRedo();
}

QString CModelOperationStackGroup::undoText() const
{
    return m_private->m_active ? m_private->m_active->undoText() : QString();
}

QString CModelOperationStackGroup::redoText() const
{
    return m_private->m_active ? m_private->m_active->redoText() : QString();
}

bool CModelOperationStackGroup::isClean() const
{
    return m_private->m_active && m_private->m_active->isClean();
}

int CModelOperationStackGroup::index() const
{
    return m_private->m_active ? m_private->m_active->index() : 0;
}

int CModelOperationStackGroup::count() const
{
    return m_private->m_active ? m_private->m_active->count() : 0;
}

void CModelOperationStackGroup::setActiveStack(CModelOperationStack *stack)
{
    Q_ASSERT(!stack || m_private->m_stacks.contains(stack));
    if (stack == m_private->m_active || (stack && !m_private->m_stacks.contains(stack)))
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_private->m_forwarding))
        disconnect(connection);
    activate(stack);
}

void CModelOperationStackGroup::activate(CModelOperationStack *stack)
{
    m_private->m_active = stack;
    m_private->m_forwarding.clear();
    if (stack) {
        // Each forwards the active stack's value as it is when the signal reaches the group: a
        // slot that ran before may have moved the stack again.
        using Stack = CModelOperationStack;
        m_private->m_forwarding = {
            connect(stack, &Stack::indexChanged, this, [this] { Q_EMIT indexChanged(index()); }),
            connect(stack, &Stack::cleanChanged, this, [this] { Q_EMIT cleanChanged(isClean()); }),
            connect(stack, &Stack::canUndoChanged, this,
                    [this] { Q_EMIT canUndoChanged(canUndo()); }),
            connect(stack, &Stack::canRedoChanged, this,
                    [this] { Q_EMIT canRedoChanged(canRedo()); }),
            connect(stack, &Stack::undoTextChanged, this,
                    [this] { Q_EMIT undoTextChanged(undoText()); }),
            connect(stack, &Stack::redoTextChanged, this,
                    [this] { Q_EMIT redoTextChanged(redoText()); }),
            connect(stack, &Stack::countChanged, this, [this] { Q_EMIT countChanged(count()); }),
        };
    }
    Q_EMIT activeStackChanged(stack);
    // The values of the stack active now: a slot of activeStackChanged() may have made another
    // one active, which has reported its values already and reports them again here.
    Q_EMIT indexChanged(index());
    Q_EMIT cleanChanged(isClean());
    Q_EMIT canUndoChanged(canUndo());
    Q_EMIT canRedoChanged(canRedo());
    Q_EMIT undoTextChanged(undoText());
    Q_EMIT redoTextChanged(redoText());
    Q_EMIT countChanged(count());
}

void CModelOperationStackGroup::undo()
{
    if (canUndo())
        m_private->m_active->undo();
}

void CModelOperationStackGroup::redo()
{
    if (canRedo())
        m_private->m_active->redo();
}

void CModelOperationStackGroup::onStackDestroyed(QObject *stack)
{
    // Only its QObject part is left: compare addresses, call nothing on it. Its connections go
    // with it.
    for (int i = 0; i < m_private->m_stacks.size(); ++i) {
        QObject *member = m_private->m_stacks.at(i);
        if (member != stack)
            continue;
        const bool wasActive = m_private->m_stacks.at(i) == m_private->m_active;
        m_private->m_stacks.removeAt(i);
        if (wasActive)
            activate(nullptr);
        return;
    }
}
