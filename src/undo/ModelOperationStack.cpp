// SPDX-License-Identifier: MIT
// The undo stack. Over 400 lines as one unit on purpose: the entries, the clean state, the limits,
// merging and the signals are one piece of bookkeeping that every call updates together; split
// apart, each part would reach into the fields of all the others.

#include <docmodel/ModelOperationStack.h>

#include <docmodel/CompositeUndo.h>
#include <docmodel/DocumentBase.h>
#include <docmodel/EditScope.h>
#include <docmodel/ModelOperation.h>

#include "undo/DocumentState.h"
#include "undo/HeardSignals.h"
#include "undo/ModelOperationPool.h"
#include "undo/ModelOperationPrivate.h"
#include "undo/ModelOperationStackPrivate.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QStack>

#include <chrono>

namespace {

// The signals that have had a receiver: those of each value, and those of every edit, which are
// not emitted before: an emission that nobody can hear costs a tenth of an edit.
enum Watched : quint16 {
    WATCH_INDEX = 1,
    WATCH_CAN_UNDO = 2,
    WATCH_CAN_REDO = 4,
    WATCH_UNDO_TEXT = 8,
    WATCH_REDO_TEXT = 16,
    WATCH_CHANGED = 32,
    WATCH_STARTED = 64,
    WATCH_FINISHED = 128,
    WATCH_ENTRIES = 256,
    WATCH_COUNT = 512,
    WATCH_VALUES = 31 | WATCH_COUNT,
};

// The text of the top entry of entries as undoText() or redoText() shows it once no operation is
// pending.
template<typename Entries>
const QString &topText(const Entries &entries, bool enabled)
{
    static const QString none;
    return enabled && !entries.isEmpty() ? entries.top().operation->text() : none;
}

// One of the stack's own calls, as the document counts them: modifiedChanged() and a close()
// that came meanwhile wait for the end of the outermost one, when nothing of the call is left to
// run. Made first in each call, so that it ends last.
class CStackCall
{
public:
    explicit CStackCall(const CModelOperationStack *stack)
        : m_stack(CModelOperationStack::Private::get(stack))
        , m_d(DocModel::CDocumentState::get(m_stack->m_document))
    {
        ++m_d->depth;
    }
    ~CStackCall()
    {
        if (m_d->depth == 1 && !m_stack->m_pending) {
            // A slot may change the document again while it hears the change.
            while (m_d->modifiedDue)
                m_d->announce();
        }
        if (--m_d->depth == 0 && m_d->closeRequested && !m_stack->m_pending)
            m_d->q->close(); // deletes the stack: nothing of it is touched afterwards
    }

private:
    Q_DISABLE_COPY(CStackCall)

    const CModelOperationStack::Private *m_stack;
    DocModel::CDocumentState *m_d;
};

} // namespace

// The checks of the edit path: without limits or receivers of the value signals, nothing more.
void CModelOperationStack::Private::reportChanges()
{
    if (DocModel::heard(m_heard, WATCH_VALUES))
        reportValues();
}

CModelOperationStack::CModelOperationStack(CDocumentBase *document)
    : m_private(new Private(this, document))
{
    setObjectName(QStringLiteral("ModelOperationStack"));
}

CModelOperationStack::~CModelOperationStack()
{
    Private *const d = m_private.get();
    // Operations still pending end as unbound ones and never reach this stack again.
    for (CModelOperation *operation = d->m_pending; operation;) {
        CModelOperation::Private *const o = CModelOperation::Private::get(operation);
        o->m_stack = nullptr;
        operation = o->m_pending;
    }
    d->deleteAll(d->m_undoStack);
    d->deleteAll(d->m_redoStack);
}

CDocumentBase *CModelOperationStack::document() const
{
    return m_private->m_document;
}

bool CModelOperationStack::isClean() const
{
    return m_private->isClean();
}

bool CModelOperationStack::isEnabled() const
{
    return m_private->m_enabled;
}

bool CModelOperationStack::recordsMoves() const
{
    return m_private->m_recordsMoves;
}

void CModelOperationStack::setRecordsMoves(bool on)
{
    m_private->m_recordsMoves = on;
}

bool CModelOperationStack::hasPendingOperation() const
{
    return m_private->m_pending;
}

const CModelOperation *CModelOperationStack::pendingOperation() const
{
    return m_private->m_pending;
}

bool CModelOperationStack::canUndo() const
{
    return m_private->canUndo();
}

bool CModelOperationStack::canRedo() const
{
    return m_private->canRedo();
}

int CModelOperationStack::count() const
{
    return int(m_private->m_undoStack.size() + m_private->m_redoStack.size());
}

int CModelOperationStack::index() const
{
    return m_private->index();
}

int CModelOperationStack::cleanIndex() const
{
    return m_private->m_cleanValid ? m_private->index() + m_private->m_cleanOffset : -1;
}

int CModelOperationStack::undoLimit() const
{
    return m_private->m_undoLimit;
}

qint64 CModelOperationStack::memoryLimit() const
{
    return m_private->m_memoryLimit;
}

int CModelOperationStack::mergeInterval() const
{
    return m_private->m_mergeInterval;
}

QString CModelOperationStack::undoText() const
{
    Private *const d = m_private.get();
    return canUndo() ? d->m_undoStack.top().operation->text() : QString();
}

QString CModelOperationStack::redoText() const
{
    Private *const d = m_private.get();
    return canRedo() ? d->m_redoStack.top().operation->text() : QString();
}

QString CModelOperationStack::text(int index) const
{
    const CUndoOperation *record = entry(index);
    return record ? record->text() : QString();
}

const CUndoOperation *CModelOperationStack::entry(int index) const
{
    const Private *const d = m_private.get();
    const int undoSize = int(d->m_undoStack.size());
    if (index < 0 || index >= count())
        return nullptr;
    if (index < undoSize)
        return d->m_undoStack.at(index).operation;
    return d->m_redoStack.at(d->m_redoStack.size() - 1 - (index - undoSize)).operation;
}

void CModelOperationStack::beginOperation(CModelOperation *operation)
{
    Private *const d = m_private.get();
    if (!d->m_pending) {
        d->m_pending = operation;
        DocModel::CDocumentState::get(d->m_document)->operationStarted();
        if (DocModel::heard(d->m_heard, WATCH_STARTED))
            Q_EMIT operationStarted();
    } else {
        CModelOperation::Private::get(d->m_pending)->appendPending(operation);
    }
}

void CModelOperationStack::endOperation(CModelOperation *operation)
{
    m_private->endOperation(operation);
}

void CModelOperationStack::Private::endOperation(CModelOperation *operation)
{
    Q_ASSERT(m_pending);
    if (operation != m_pending) {
        CModelOperation::Private::get(m_pending)->finishPending(operation);
        return;
    }
    const CStackCall call(q);
    m_pending = nullptr;
    CModelOperation::Private *const o = CModelOperation::Private::get(operation);
    const bool filed = !o->m_localStack.isEmpty();
    DocModel::CDocumentState *const d = DocModel::CDocumentState::get(m_document);
    bool merged = false;
    if (filed) {
        if (m_mergeInterval == 0 || !(merged = mergeIntoTop(operation))) {
            if (o->m_localStack.size() == 1) {
                // The operation keeps its list's block for its next use.
                push(new CCompositeUndo(o->m_localStack.pop(), std::move(o->m_text)));
            } else {
                push(new CCompositeUndo(o->m_localStack, o->m_text));
                // The entry shares the vector now and owns the records.
                o->m_localStack = QStack<CUndoOperation *>();
            }
        } else if (DocModel::heard(m_heard, WATCH_ENTRIES)) {
            Q_EMIT q->entryChanged(index() - 1);
        }
        if (DocModel::heard(m_heard, WATCH_CHANGED))
            Q_EMIT q->changed();
    } else if (m_state != STACK_WAIT || d->cleanInOperation) {
        settleUnfiled();
    }
    d->cleanInOperation = false;
    if (d->history)
        d->history->operationFinished(filed, merged);
    d->operationFinished(filed);
    if (DocModel::heard(m_heard, WATCH_FINISHED))
        Q_EMIT q->operationFinished();
    reportChanges();
}

void CModelOperationStack::Private::settleUnfiled()
{
    const bool wasClean = isClean();
    DocModel::CDocumentState *const d = DocModel::CDocumentState::get(m_document);
    if (m_state == STACK_WAIT) {
        // A save inside an operation that then rolled back: its state is gone.
        if (d->changedSinceClean)
            m_cleanValid = false;
    } else if (m_cleanValid) {
        // The entry undone or redone made nothing and is gone: the states before and after it
        // were one, and the clean state keeps its place among the entries that stay.
        if (m_state == STACK_UNDO && m_cleanOffset < 0)
            ++m_cleanOffset;
        else if (m_state == STACK_REDO && m_cleanOffset > 0)
            --m_cleanOffset;
    }
    if (isClean() != wasClean)
        Q_EMIT q->cleanChanged(isClean());
}

bool CModelOperationStack::Private::mergeIntoTop(CModelOperation *operation)
{
    // Never into an entry that an undo could bring back (the redo side), never into one whose
    // state is the clean one (isClean() would then name a state that no longer exists).
    QStack<CUndoOperation *> &records = CModelOperation::Private::get(operation)->m_localStack;
    if (m_topTime < 0 || m_state != STACK_WAIT || records.size() != 1 || !m_redoStack.isEmpty()
        || isClean())
        return false;
    const qint64 time = now();
    if (time - m_topTime > qint64(m_mergeInterval) * 1000000)
        return false;
    // The entry is a composite that the stack made: it merges as its one record does.
    Entry &top = m_undoStack.top();
    if (!top.operation->mergeWith(records.top()))
        return false;
    delete records.pop();
    if (m_counting) {
        const qint64 bytes = top.operation->byteSize();
        m_memoryUsage += bytes - top.bytes;
        top.bytes = bytes;
    }
    m_topTime = time;
    applyLimits();
    return true;
}

void CModelOperationStack::Private::push(CUndoOperation *entry)
{
    const bool wasClean = isClean();
    // A host that never asks for the memory usage pays nothing for it on the edit path.
    const Entry landed = {entry, m_counting ? entry->byteSize() : 0};
    m_memoryUsage += landed.bytes;
    switch (m_state) {
    case STACK_WAIT:
        // The clean state among the redo entries goes with them.
        if (m_cleanValid && m_cleanOffset > 0)
            m_cleanValid = false;
        if (DocModel::heard(m_heard, WATCH_ENTRIES)) {
            const int redone = int(m_redoStack.size());
            deleteAll(m_redoStack);
            if (redone > 0)
                Q_EMIT q->entriesRemoved(index(), index() + redone - 1);
        } else {
            deleteAll(m_redoStack);
        }
        if (m_cleanValid)
            --m_cleanOffset;
        if (DocModel::CDocumentState *const d = DocModel::CDocumentState::get(m_document);
            d->cleanInOperation) {
            // Saved inside this operation after some of its records: the file holds the state
            // the entry ends in, unless something changed after the save.
            m_cleanValid = !d->changedSinceClean;
            m_cleanOffset = 0;
        }
        m_undoStack.push(landed);
        m_topTime = m_mergeInterval > 0 ? now() : -1;
        if (DocModel::heard(m_heard, WATCH_ENTRIES))
            Q_EMIT q->entriesInserted(index() - 1, index() - 1);
        break;
    case STACK_UNDO:
        if (m_cleanValid)
            ++m_cleanOffset;
        m_redoStack.push(landed);
        break;
    case STACK_REDO:
        if (m_cleanValid)
            --m_cleanOffset;
        m_undoStack.push(landed);
        m_topTime = m_mergeInterval > 0 ? now() : -1;
        break;
    }
    applyLimits();
    if (isClean() != wasClean)
        Q_EMIT q->cleanChanged(isClean());
}

void CModelOperationStack::Private::applyLimits()
{
    const int before = int(m_undoStack.size());
    if (m_undoLimit > 0) {
        while (m_undoStack.size() > m_undoLimit)
            dropOldest();
    }
    if (m_memoryLimit > 0) {
        while (m_memoryUsage > m_memoryLimit && m_undoStack.size() > 1)
            dropOldest();
    }
    const int dropped = before - int(m_undoStack.size());
    if (dropped > 0 && DocModel::heard(m_heard, WATCH_ENTRIES))
        Q_EMIT q->entriesRemoved(0, dropped - 1);
}

void CModelOperationStack::Private::dropOldest()
{
    // The state before the oldest entry goes with it.
    if (m_cleanValid && m_undoStack.size() + m_cleanOffset == 0)
        m_cleanValid = false;
    const Entry oldest = m_undoStack.first();
    m_undoStack.removeFirst();
    m_memoryUsage -= oldest.bytes;
    delete oldest.operation;
}

void CModelOperationStack::Private::apply(QStack<Entry> &from, CModelOperationStack::State state)
{
    m_state = state;
    const Entry popped = from.pop();
    CUndoOperation *entry = popped.operation;
    m_memoryUsage -= popped.bytes;
    if (state == STACK_UNDO)
        m_topTime = -1;
    // The entry of the other side is a new one: while the applied entry is in flight, a limit's
    // drops at the oldest end are all that is announced.
    QStack<Entry> &to = state == STACK_UNDO ? m_redoStack : m_undoStack;
    const bool announce = DocModel::heard(m_heard, WATCH_ENTRIES);
    const CUndoOperation *otherTop = announce && !to.isEmpty() ? to.top().operation : nullptr;
    const QString text = announce ? entry->text() : QString();
    DocModel::IHistoryJournal *const journal = DocModel::CDocumentState::get(m_document)->history;
    if (journal)
        journal->beginApply();
    {
        // The entry goes right after it was applied; its text is the new entry's.
        CEditScope operation(m_document, std::move(entry->m_text));
        entry->apply(m_document);
        delete entry;
    }
    m_state = STACK_WAIT;
    if (journal)
        journal->endApply(state == STACK_UNDO);
    if (announce) {
        // The top of the other side was alive while a new entry was made: a landed entry is
        // another object at any address.
        const int at = state == STACK_UNDO ? index() : index() - 1;
        if (to.isEmpty() || to.top().operation == otherTop)
            Q_EMIT q->entriesRemoved(index(), index());
        else if (to.top().operation->text() != text)
            Q_EMIT q->entryChanged(at);
    }
    if (DocModel::heard(m_heard, WATCH_CHANGED))
        Q_EMIT q->changed();
}

void CModelOperationStack::undo()
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    Q_ASSERT(canUndo());
    if (!canUndo())
        return;
    d->apply(d->m_undoStack, STACK_UNDO);
    d->reportChanges();
}

void CModelOperationStack::redo()
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    Q_ASSERT(canRedo());
    if (!canRedo())
        return;
    d->apply(d->m_redoStack, STACK_REDO);
    d->reportChanges();
}

void CModelOperationStack::setIndex(int index)
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    // A slot wired to a view: where the stack cannot go, it stays, as a slot between the steps
    // (disabling the stack, say) stops it. It takes the steps between here and the target as they
    // are at the call: a limit drops the oldest entries on the way, which moves the index and the
    // count, not the state that was asked for.
    if (d->m_state != STACK_WAIT)
        return;
    DocModel::IHistoryJournal *const journal
        = DocModel::CDocumentState::get(d->m_document)->history;
    if (journal)
        journal->beginIndex();
    for (int steps = qBound(0, index, count()) - this->index(); steps != 0;) {
        if (steps < 0) {
            if (!canUndo())
                break;
            d->apply(d->m_undoStack, STACK_UNDO);
            ++steps;
        } else {
            if (!canRedo())
                break;
            d->apply(d->m_redoStack, STACK_REDO);
            --steps;
        }
    }
    if (journal)
        journal->endIndex(this->index());
    d->reportChanges();
}

void CModelOperationStack::setClean()
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    if (d->m_pending && d->m_state == STACK_WAIT) {
        // The state of the file is one inside the pending operation.
        bool recorded = false;
        for (const CModelOperation *operation = d->m_pending; operation && !recorded;
             operation = CModelOperation::Private::get(operation)->m_pending)
            recorded = !operation->isEmpty();
        DocModel::CDocumentState *const document = DocModel::CDocumentState::get(d->m_document);
        document->cleanInOperation = recorded;
        document->changedSinceClean = false;
    }
    if (!isClean()) {
        d->m_cleanValid = true;
        d->m_cleanOffset = 0;
        Q_EMIT cleanChanged(true);
    }
    if (DocModel::IHistoryJournal *journal = DocModel::CDocumentState::get(d->m_document)->history)
        journal->cleaned();
    d->reportChanges();
}

void CModelOperationStack::setEnabled(bool on)
{
    const CStackCall call(this);
    m_private->setEnabled(on);
}

void CModelOperationStack::Private::setEnabled(bool on)
{
    Q_ASSERT(m_state == STACK_WAIT);
    if (on == m_enabled)
        return;
    m_enabled = on;
    Q_EMIT q->changed();
    reportChanges();
}

void CModelOperationStack::clear()
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    // The changes since the file stay, and no undo or redo can take them back any more.
    if (d->m_document->isModified()) {
        DocModel::CDocumentState *const document = DocModel::CDocumentState::get(d->m_document);
        if (!document->unrecorded) {
            document->unrecorded = true;
            document->tellUnrecorded();
        }
    }
    if (DocModel::IHistoryJournal *journal = DocModel::CDocumentState::get(d->m_document)->history)
        journal->cleared();
    const int entries = count();
    d->deleteAll(d->m_undoStack);
    d->deleteAll(d->m_redoStack);
    d->m_topTime = -1;
    if (entries > 0 && DocModel::heard(d->m_heard, WATCH_ENTRIES))
        Q_EMIT entriesRemoved(0, entries - 1);
    Q_EMIT changed();
    // The current state becomes the clean one as in setClean(), but it is no file's state: a
    // pending operation still lands as an edit.
    if (!isClean()) {
        d->m_cleanValid = true;
        d->m_cleanOffset = 0;
        Q_EMIT cleanChanged(true);
    }
    d->reportChanges();
}

void CModelOperationStack::setUndoLimit(int limit)
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    Q_ASSERT(limit >= 0);
    d->m_undoLimit = qMax(limit, 0);
    d->applyLimits();
    d->reportChanges();
}

qint64 CModelOperationStack::memoryUsage() const
{
    Private *const d = m_private.get();
    if (!d->m_counting)
        d->startCounting();
    return d->m_memoryUsage;
}

void CModelOperationStack::Private::startCounting() const
{
    // The entries that landed uncounted are counted once, in place: their sizes are kept with
    // them and are what leaves the sum when they go.
    for (const QStack<Entry> *entries : {&m_undoStack, &m_redoStack}) {
        for (const Entry &entry : *entries) {
            entry.bytes = entry.operation->byteSize();
            m_memoryUsage += entry.bytes;
        }
    }
    m_counting = true;
}

void CModelOperationStack::setMemoryLimit(qint64 bytes)
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    Q_ASSERT(bytes >= 0);
    if (!d->m_counting)
        d->startCounting();
    d->m_memoryLimit = qMax(bytes, qint64(0));
    d->applyLimits();
    d->reportChanges();
}

void CModelOperationStack::setMergeInterval(int milliseconds)
{
    Private *const d = m_private.get();
    const CStackCall call(this);
    Q_ASSERT(milliseconds >= 0);
    d->m_mergeInterval = qMax(milliseconds, 0);
    d->reportChanges();
}

void CModelOperationStack::Private::reportValues()
{
    // What holds while an operation is pending, or between the steps of an undo or redo, is not
    // a value of its own: the end of the outermost call compares.
    if (m_pending || m_state != STACK_WAIT)
        return;
    if (DocModel::heard(m_heard, WATCH_INDEX)) {
        const int index = this->index();
        if (index != m_shownIndex) {
            m_shownIndex = index;
            Q_EMIT q->indexChanged(index);
        }
    }
    if (DocModel::heard(m_heard, WATCH_CAN_UNDO)) {
        const bool undoable = canUndo();
        if (undoable != m_shownCanUndo) {
            m_shownCanUndo = undoable;
            Q_EMIT q->canUndoChanged(undoable);
        }
    }
    if (DocModel::heard(m_heard, WATCH_CAN_REDO)) {
        const bool redoable = canRedo();
        if (redoable != m_shownCanRedo) {
            m_shownCanRedo = redoable;
            Q_EMIT q->canRedoChanged(redoable);
        }
    }
    if (DocModel::heard(m_heard, WATCH_UNDO_TEXT)) {
        const QString &text = topText(m_undoStack, m_enabled);
        if (text != m_shownUndoText) {
            m_shownUndoText = text;
            Q_EMIT q->undoTextChanged(m_shownUndoText);
        }
    }
    if (DocModel::heard(m_heard, WATCH_REDO_TEXT)) {
        const QString &text = topText(m_redoStack, m_enabled);
        if (text != m_shownRedoText) {
            m_shownRedoText = text;
            Q_EMIT q->redoTextChanged(m_shownRedoText);
        }
    }
    if (DocModel::heard(m_heard, WATCH_COUNT)) {
        const int count = q->count();
        if (count != m_shownCount) {
            m_shownCount = count;
            Q_EMIT q->countChanged(count);
        }
    }
}

void CModelOperationStack::connectNotify(const QMetaMethod &signal)
{
    Private *const d = m_private.get();
    using Stack = CModelOperationStack;
    const quint16 fresh
        = DocModel::hear(d->m_heard, signal,
                         {{QMetaMethod::fromSignal(&Stack::indexChanged), WATCH_INDEX},
                          {QMetaMethod::fromSignal(&Stack::canUndoChanged), WATCH_CAN_UNDO},
                          {QMetaMethod::fromSignal(&Stack::canRedoChanged), WATCH_CAN_REDO},
                          {QMetaMethod::fromSignal(&Stack::undoTextChanged), WATCH_UNDO_TEXT},
                          {QMetaMethod::fromSignal(&Stack::redoTextChanged), WATCH_REDO_TEXT},
                          {QMetaMethod::fromSignal(&Stack::countChanged), WATCH_COUNT},
                          {QMetaMethod::fromSignal(&Stack::changed), WATCH_CHANGED},
                          {QMetaMethod::fromSignal(&Stack::operationStarted), WATCH_STARTED},
                          {QMetaMethod::fromSignal(&Stack::operationFinished), WATCH_FINISHED},
                          {QMetaMethod::fromSignal(&Stack::entriesInserted), WATCH_ENTRIES},
                          {QMetaMethod::fromSignal(&Stack::entriesRemoved), WATCH_ENTRIES},
                          {QMetaMethod::fromSignal(&Stack::entryChanged), WATCH_ENTRIES}},
                         quint16(0));
    // A value is compared from the first receiver of its signal on, starting from its value at
    // that moment (as it is once no operation is pending); until then nobody sees it change.
    const bool enabled = d->m_enabled;
    if (fresh & WATCH_INDEX)
        d->m_shownIndex = index();
    if (fresh & WATCH_CAN_UNDO)
        d->m_shownCanUndo = enabled && !d->m_undoStack.isEmpty();
    if (fresh & WATCH_CAN_REDO)
        d->m_shownCanRedo = enabled && !d->m_redoStack.isEmpty();
    if (fresh & WATCH_UNDO_TEXT)
        d->m_shownUndoText = topText(d->m_undoStack, enabled);
    if (fresh & WATCH_REDO_TEXT)
        d->m_shownRedoText = topText(d->m_redoStack, enabled);
    if (fresh & WATCH_COUNT)
        d->m_shownCount = count();
    QObject::connectNotify(signal);
}

void CModelOperationStack::Private::deleteAll(QStack<Entry> &entries)
{
    while (!entries.isEmpty()) {
        const Entry entry = entries.pop();
        m_memoryUsage -= entry.bytes;
        delete entry.operation;
    }
}

qint64 CModelOperationStack::Private::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
