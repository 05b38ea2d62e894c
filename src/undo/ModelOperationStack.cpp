#include <docmodel/ModelOperationStack.h>

#include <docmodel/CompositeUndo.h>
#include <docmodel/DocumentBase.h>
#include <docmodel/ModelOperation.h>

#include "DocumentBasePrivate.h"
#include "ModelOperationPool.h"

CModelOperationStack::CModelOperationStack(CDocumentBase *document)
    : m_document(document)
    , m_cleanValid(true)
    , m_cleanOffset(0)
    , m_pending(nullptr)
    , m_enabled(true)
    , m_state(STACK_WAIT)
{
    setObjectName(QStringLiteral("ModelOperationStack"));
}

CModelOperationStack::~CModelOperationStack()
{
    // Operations still pending end as unbound ones and never reach this stack again.
    for (CModelOperation *operation = m_pending; operation; operation = operation->m_pending)
        operation->m_stack = nullptr;
    deleteAll(m_undoStack);
    deleteAll(m_redoStack);
}

QString CModelOperationStack::undoText() const
{
    return canUndo() ? m_undoStack.top()->text() : QString();
}

QString CModelOperationStack::redoText() const
{
    return canRedo() ? m_redoStack.top()->text() : QString();
}

void CModelOperationStack::beginOperation(CModelOperation *operation)
{
    if (!m_pending) {
        m_pending = operation;
        CDocumentBase::Private::get(m_document)->operationStarted();
        Q_EMIT operationStarted();
    } else {
        m_pending->appendPending(operation);
    }
}

void CModelOperationStack::endOperation(CModelOperation *operation)
{
    Q_ASSERT(m_pending);
    if (operation != m_pending) {
        m_pending->finishPending(operation);
        return;
    }
    m_pending = nullptr;
    const bool filed = !operation->isEmpty();
    if (filed) {
        push(new CCompositeUndo(operation->m_localStack, operation->text()));
        // The entry shares the vector now and owns the records.
        operation->m_localStack = QStack<CUndoOperation *>();
        Q_EMIT changed();
    }
    CDocumentBase::Private::get(m_document)->operationFinished(filed);
    Q_EMIT operationFinished();
}

void CModelOperationStack::push(CUndoOperation *entry)
{
    const bool wasClean = isClean();
    switch (m_state) {
    case STACK_WAIT:
        // The clean state among the redo entries goes with them.
        if (m_cleanValid && m_cleanOffset > 0)
            m_cleanValid = false;
        deleteAll(m_redoStack);
        if (m_cleanValid)
            --m_cleanOffset;
        m_undoStack.push(entry);
        break;
    case STACK_UNDO:
        if (m_cleanValid)
            ++m_cleanOffset;
        m_redoStack.push(entry);
        break;
    case STACK_REDO:
        if (m_cleanValid)
            --m_cleanOffset;
        m_undoStack.push(entry);
        break;
    }
    if (isClean() != wasClean)
        Q_EMIT cleanChanged(isClean());
}

void CModelOperationStack::apply(QStack<CUndoOperation *> &from, State state)
{
    m_state = state;
    CUndoOperation *entry = from.pop();
    {
        CPooledOperation operation(m_document, entry->text());
        entry->apply(m_document);
        delete entry;
    }
    m_state = STACK_WAIT;
    Q_EMIT changed();
}

void CModelOperationStack::undo()
{
    Q_ASSERT(canUndo());
    if (!canUndo())
        return;
    apply(m_undoStack, STACK_UNDO);
}

void CModelOperationStack::redo()
{
    Q_ASSERT(canRedo());
    if (!canRedo())
        return;
    apply(m_redoStack, STACK_REDO);
}

void CModelOperationStack::setClean()
{
    if (isClean())
        return;
    m_cleanValid = true;
    m_cleanOffset = 0;
    Q_EMIT cleanChanged(true);
}

void CModelOperationStack::setEnabled(bool on)
{
    Q_ASSERT(m_state == STACK_WAIT);
    if (on == m_enabled)
        return;
    m_enabled = on;
    Q_EMIT changed();
}

void CModelOperationStack::clear()
{
    deleteAll(m_undoStack);
    deleteAll(m_redoStack);
    Q_EMIT changed();
    setClean();
}

void CModelOperationStack::deleteAll(QStack<CUndoOperation *> &entries)
{
    while (!entries.isEmpty())
        delete entries.pop();
}
