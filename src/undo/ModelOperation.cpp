// SPDX-License-Identifier: MIT
#include <docmodel/ModelOperation.h>

#include <docmodel/CompositeUndo.h>
#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperationStack.h>

#include "undo/DocumentState.h"
#include "undo/ModelOperationPool.h"
#include "undo/ModelOperationPrivate.h"
#include "undo/ModelOperationStackPrivate.h"

CModelOperation::CModelOperation(IModelObject *object, const QString &text)
    : CModelOperation()
{
    begin(object->document(), text);
}

CModelOperation::CModelOperation()
    : m_private(new Private)
{
    setObjectName(QStringLiteral("ModelOperation"));
}

// Ends the operation if end() was not called before; after such a call m_stack is null and nothing
// is left to hand over.
CModelOperation::~CModelOperation()
{
    end();
}

void CModelOperation::begin(CDocumentBase *document, QString text)
{
    Private *const d = m_private.get();
    d->m_text = std::move(text);
    d->m_document = document;
    // A null document leaves m_stack null: no stack hears of the operation, and end() goes to
    // discard().
    if (document) {
        d->m_stack = DocModel::CDocumentState::get(document)->operationStack;
        d->m_stack->beginOperation(this);
    }
}

void CModelOperation::end()
{
    Private *const d = m_private.get();
    if (d->m_stack)
        d->m_stack->endOperation(this);
    else
        d->discard();
    // Unbound and empty again, as after the constructor, for the next use of a pooled one.
    d->m_stack = nullptr;
    d->m_document = nullptr;
    d->m_pending = nullptr;
    d->m_text = QString();
}

void CModelOperation::Private::discard()
{
    Q_ASSERT(m_localStack.size() == 0);
    while (!m_localStack.isEmpty())
        delete m_localStack.pop();
}

const QString &CModelOperation::text() const
{
    return m_private->m_text;
}

bool CModelOperation::isEmpty() const
{
    return m_private->m_localStack.isEmpty();
}

CModelOperationStack *CModelOperation::stack() const
{
    return m_private->m_stack;
}

bool CModelOperation::stackEnabled() const
{
    return m_private->m_stack && CModelOperationStack::Private::get(m_private->m_stack)->m_enabled;
}

bool CModelOperation::textShown() const
{
    return m_private->m_stack && CModelOperationPool::textShown(m_private->m_stack, this);
}

void CModelOperation::push(CUndoOperation *record)
{
    Q_ASSERT(stackEnabled());
    DocModel::CDocumentState *const d
        = m_private->m_document ? DocModel::CDocumentState::get(m_private->m_document) : nullptr;
    if (d)
        d->changedSinceClean = true;
    m_private->keep(record);
    if (d && d->history)
        d->history->recordPushed(record);
}

void CModelOperation::Private::keep(CUndoOperation *record)
{
    // Applying a record during rollback() can make edits that record their own inverses. Kept,
    // they would refill the list that the rollback is emptying, and each would bring back what was
    // just undone.
    if (m_mode == MODE_ROLLBACK) {
        delete record;
        return;
    }
    m_localStack.push(record);
    // An operation begun without a text takes that of the first kept record that has one.
    if (m_text.isEmpty())
        m_text = record->text();
}

void CModelOperation::rollback()
{
    m_private->rollback();
}

void CModelOperation::Private::rollback()
{
    Q_ASSERT(m_document);
    if (m_document && !m_localStack.isEmpty())
        DocModel::CDocumentState::get(m_document)->changedSinceClean = true;
    m_mode = MODE_ROLLBACK;
    // Last recorded first, so that each record meets the state its edit left behind.
    while (!m_localStack.isEmpty()) {
        CUndoOperation *record = m_localStack.pop();
        record->apply(m_document);
        delete record;
    }
    m_mode = MODE_RECORD;
}

// m_pending links the open operations from this one inwards: with A linked to B, appending C walks
// to B and sets its link, giving A, B, C.
void CModelOperation::Private::appendPending(CModelOperation *operation)
{
    Private *last = this;
    while (last->m_pending)
        last = get(last->m_pending);
    last->m_pending = operation;
}

// Cuts the operation off at its predecessor, which takes over its records: in the chain A, B, C,
// ending C stops at B, clears B's link and merges C into B.
void CModelOperation::Private::finishPending(CModelOperation *operation)
{
    Private *predecessor = this;
    for (;;) {
        Q_ASSERT(predecessor->m_pending);
        if (!predecessor->m_pending || predecessor->m_pending == operation)
            break;
        predecessor = get(predecessor->m_pending);
    }
    predecessor->m_pending = nullptr;
    predecessor->merge(operation);
}

// An empty nested operation leaves no trace, a single record moves over bare, and three records
// become one composite, so a nested operation adds at most one record here.
void CModelOperation::Private::merge(CModelOperation *operation)
{
    Private *const nested = get(operation);
    if (nested->m_localStack.isEmpty())
        return;
    // The records of a nested operation move, as they are or in a composite: no new change.
    if (nested->m_localStack.size() == 1) {
        keep(nested->m_localStack.pop());
        return;
    }
    CUndoOperation *composite = new CCompositeUndo(nested->m_localStack, nested->m_text);
    // The composite owns the records now; drop the shared reference without deleting them.
    nested->m_localStack = QStack<CUndoOperation *>();
    // While this operation rolls back, keep() deletes the composite, and its destructor deletes
    // the records with it.
    keep(composite);
}
