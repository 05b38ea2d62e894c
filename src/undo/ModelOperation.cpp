#include <docmodel/ModelOperation.h>

#include <docmodel/CompositeUndo.h>
#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperationStack.h>

#include "undo/DocumentState.h"
#include "undo/ModelOperationPool.h"

CModelOperation::CModelOperation(IModelObject *object, const QString &text)
    : CModelOperation()
{
    begin(object->document(), text);
}

CModelOperation::CModelOperation()
    : m_document(nullptr)
    , m_stack(nullptr)
    , m_pending(nullptr)
    , m_mode(MODE_RECORD)
{
    setObjectName(QStringLiteral("ModelOperation"));
}

CModelOperation::~CModelOperation()
{
    end();
}

void CModelOperation::begin(CDocumentBase *document, const QString &text)
{
    m_text = text;
    m_document = document;
    if (m_document) {
        m_stack = m_document->operationStack();
        m_stack->beginOperation(this);
    }
}

void CModelOperation::end()
{
    if (m_stack) {
        m_stack->endOperation(this);
    } else {
        Q_ASSERT(m_localStack.size() == 0);
        while (!m_localStack.isEmpty())
            delete m_localStack.pop();
    }
    // Unbound and empty again, as after the constructor, for the next use of a pooled one.
    m_stack = nullptr;
    m_document = nullptr;
    m_pending = nullptr;
    m_text = QString();
}

bool CModelOperation::stackEnabled() const
{
    return m_stack && m_stack->isEnabled();
}

bool CModelOperation::textShown() const
{
    return m_stack && CModelOperationPool::textShown(m_stack, this);
}

void CModelOperation::push(CUndoOperation *record)
{
    Q_ASSERT(stackEnabled());
    DocModel::CDocumentState *const d
        = m_document ? DocModel::CDocumentState::get(m_document) : nullptr;
    if (d)
        d->changedSinceClean = true;
    keep(record);
    if (d && d->history)
        d->history->recordPushed(record);
}

void CModelOperation::keep(CUndoOperation *record)
{
    if (m_mode == MODE_ROLLBACK) {
        delete record;
        return;
    }
    m_localStack.push(record);
    if (m_text.isEmpty())
        m_text = record->text();
}

void CModelOperation::rollback()
{
    Q_ASSERT(m_document);
    if (m_document && !m_localStack.isEmpty())
        DocModel::CDocumentState::get(m_document)->changedSinceClean = true;
    m_mode = MODE_ROLLBACK;
    while (!m_localStack.isEmpty()) {
        CUndoOperation *record = m_localStack.pop();
        record->apply(m_document);
        delete record;
    }
    m_mode = MODE_RECORD;
}

void CModelOperation::appendPending(CModelOperation *operation)
{
    CModelOperation *last = this;
    while (last->m_pending)
        last = last->m_pending;
    last->m_pending = operation;
}

void CModelOperation::finishPending(CModelOperation *operation)
{
    CModelOperation *predecessor = this;
    for (;;) {
        Q_ASSERT(predecessor->m_pending);
        if (!predecessor->m_pending || predecessor->m_pending == operation)
            break;
        predecessor = predecessor->m_pending;
    }
    predecessor->m_pending = nullptr;
    predecessor->merge(operation);
}

void CModelOperation::merge(CModelOperation *operation)
{
    if (operation->m_localStack.isEmpty())
        return;
    // The records of a nested operation move, as they are or in a composite: no new change.
    if (operation->m_localStack.size() == 1) {
        keep(operation->m_localStack.pop());
        return;
    }
    CUndoOperation *composite = new CCompositeUndo(operation->m_localStack, operation->text());
    // The composite owns the records now; drop the shared reference without deleting them.
    operation->m_localStack = QStack<CUndoOperation *>();
    keep(composite);
}
