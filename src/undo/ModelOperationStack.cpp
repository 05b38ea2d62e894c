// The undo stack. Over 400 lines as one unit on purpose: the entries, the clean state, the limits,
// merging and the signals are one piece of bookkeeping that every call updates together; split
// apart, each part would reach into the fields of all the others.

#include <docmodel/ModelOperationStack.h>

#include <docmodel/CompositeUndo.h>
#include <docmodel/DocumentBase.h>
#include <docmodel/EditScope.h>
#include <docmodel/ModelOperation.h>

#include "undo/DocumentState.h"
#include "undo/ModelOperationPool.h"

#include <QtCore/QMetaMethod>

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
    WATCH_VALUES = 31,
    WATCH_CHANGED = 32,
    WATCH_STARTED = 64,
    WATCH_FINISHED = 128,
    WATCH_ENTRIES = 256,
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
        : m_stack(stack)
        , m_d(DocModel::CDocumentState::get(stack->document()))
    {
        ++m_d->depth;
    }
    ~CStackCall()
    {
        if (m_d->depth == 1 && !m_stack->hasPendingOperation()) {
            // A slot may change the document again while it hears the change.
            while (m_d->modifiedDue)
                m_d->announce();
        }
        if (--m_d->depth == 0 && m_d->closeRequested && !m_stack->hasPendingOperation())
            m_d->q->close(); // deletes the stack: nothing of it is touched afterwards
    }

private:
    Q_DISABLE_COPY(CStackCall)

    const CModelOperationStack *m_stack;
    DocModel::CDocumentState *m_d;
};

} // namespace

// The checks of the edit path: without limits or receivers of the value signals, nothing more.
inline void CModelOperationStack::reportChanges()
{
    if (m_watched & WATCH_VALUES)
        reportValues();
}

CModelOperationStack::CModelOperationStack(CDocumentBase *document)
    : m_document(document)
    , m_cleanValid(true)
    , m_cleanOffset(0)
    , m_pending(nullptr)
    , m_enabled(true)
    , m_state(STACK_WAIT)
    , m_recordsMoves(false)
    , m_undoLimit(0)
    , m_mergeInterval(0)
    , m_memoryLimit(0)
    , m_memoryUsage(0)
    , m_counting(false)
    , m_topTime(-1)
    , m_shownIndex(0)
    , m_shownCanUndo(false)
    , m_shownCanRedo(false)
    , m_watched(0)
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
    return canUndo() ? m_undoStack.top().operation->text() : QString();
}

QString CModelOperationStack::redoText() const
{
    return canRedo() ? m_redoStack.top().operation->text() : QString();
}

QString CModelOperationStack::text(int index) const
{
    const CUndoOperation *record = entry(index);
    return record ? record->text() : QString();
}

const CUndoOperation *CModelOperationStack::entry(int index) const
{
    const int undoSize = int(m_undoStack.size());
    if (index < 0 || index >= count())
        return nullptr;
    if (index < undoSize)
        return m_undoStack.at(index).operation;
    return m_redoStack.at(m_redoStack.size() - 1 - (index - undoSize)).operation;
}

void CModelOperationStack::beginOperation(CModelOperation *operation)
{
    if (!m_pending) {
        m_pending = operation;
        DocModel::CDocumentState::get(m_document)->operationStarted();
        if (m_watched & WATCH_STARTED)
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
    const CStackCall call(this);
    m_pending = nullptr;
    const bool filed = !operation->isEmpty();
    DocModel::CDocumentState *const d = DocModel::CDocumentState::get(m_document);
    bool merged = false;
    if (filed) {
        if (m_mergeInterval == 0 || !(merged = mergeIntoTop(operation))) {
            push(new CCompositeUndo(operation->m_localStack, operation->text()));
            // The entry shares the vector now and owns the records.
            operation->m_localStack = QStack<CUndoOperation *>();
        } else if (m_watched & WATCH_ENTRIES) {
            Q_EMIT entryChanged(index() - 1);
        }
        if (m_watched & WATCH_CHANGED)
            Q_EMIT changed();
    } else if (m_state != STACK_WAIT || d->cleanInOperation) {
        settleUnfiled();
    }
    d->cleanInOperation = false;
    if (d->history)
        d->history->operationFinished(filed, merged);
    d->operationFinished(filed);
    if (m_watched & WATCH_FINISHED)
        Q_EMIT operationFinished();
    reportChanges();
}

void CModelOperationStack::settleUnfiled()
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
        Q_EMIT cleanChanged(isClean());
}

bool CModelOperationStack::mergeIntoTop(CModelOperation *operation)
{
    // Never into an entry that an undo could bring back (the redo side), never into one whose
    // state is the clean one (isClean() would then name a state that no longer exists).
    if (m_topTime < 0 || m_state != STACK_WAIT || operation->m_localStack.size() != 1
        || !m_redoStack.isEmpty() || isClean())
        return false;
    const qint64 time = now();
    if (time - m_topTime > qint64(m_mergeInterval) * 1000000)
        return false;
    // The entry is a composite that the stack made: it merges as its one record does.
    Entry &top = m_undoStack.top();
    if (!top.operation->mergeWith(operation->m_localStack.top()))
        return false;
    delete operation->m_localStack.pop();
    if (m_counting) {
        const qint64 bytes = top.operation->byteSize();
        m_memoryUsage += bytes - top.bytes;
        top.bytes = bytes;
    }
    m_topTime = time;
    applyLimits();
    return true;
}

void CModelOperationStack::push(CUndoOperation *entry)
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
        if (m_watched & WATCH_ENTRIES) {
            const int redone = int(m_redoStack.size());
            deleteAll(m_redoStack);
            if (redone > 0)
                Q_EMIT entriesRemoved(index(), index() + redone - 1);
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
        if (m_watched & WATCH_ENTRIES)
            Q_EMIT entriesInserted(index() - 1, index() - 1);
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
        Q_EMIT cleanChanged(isClean());
}

void CModelOperationStack::applyLimits()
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
    if (dropped > 0 && (m_watched & WATCH_ENTRIES))
        Q_EMIT entriesRemoved(0, dropped - 1);
}

void CModelOperationStack::dropOldest()
{
    // The state before the oldest entry goes with it.
    if (m_cleanValid && m_undoStack.size() + m_cleanOffset == 0)
        m_cleanValid = false;
    const Entry oldest = m_undoStack.first();
    m_undoStack.removeFirst();
    m_memoryUsage -= oldest.bytes;
    delete oldest.operation;
}

void CModelOperationStack::apply(QStack<Entry> &from, State state)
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
    const bool announce = m_watched & WATCH_ENTRIES;
    const CUndoOperation *otherTop = announce && !to.isEmpty() ? to.top().operation : nullptr;
    const QString text = announce ? entry->text() : QString();
    DocModel::IHistoryJournal *const journal = DocModel::CDocumentState::get(m_document)->history;
    if (journal)
        journal->beginApply();
    {
        CEditScope operation(m_document, entry->text());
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
            Q_EMIT entriesRemoved(index(), index());
        else if (to.top().operation->text() != text)
            Q_EMIT entryChanged(at);
    }
    if (m_watched & WATCH_CHANGED)
        Q_EMIT changed();
}

void CModelOperationStack::undo()
{
    const CStackCall call(this);
    Q_ASSERT(canUndo());
    if (!canUndo())
        return;
    apply(m_undoStack, STACK_UNDO);
    reportChanges();
}

void CModelOperationStack::redo()
{
    const CStackCall call(this);
    Q_ASSERT(canRedo());
    if (!canRedo())
        return;
    apply(m_redoStack, STACK_REDO);
    reportChanges();
}

void CModelOperationStack::setIndex(int index)
{
    const CStackCall call(this);
    // A slot wired to a view: where the stack cannot go, it stays, as a slot between the steps
    // (disabling the stack, say) stops it. It takes the steps between here and the target as they
    // are at the call: a limit drops the oldest entries on the way, which moves the index and the
    // count, not the state that was asked for.
    if (m_state != STACK_WAIT)
        return;
    DocModel::IHistoryJournal *const journal = DocModel::CDocumentState::get(m_document)->history;
    if (journal)
        journal->beginIndex();
    for (int steps = qBound(0, index, count()) - this->index(); steps != 0;) {
        if (steps < 0) {
            if (!canUndo())
                break;
            apply(m_undoStack, STACK_UNDO);
            ++steps;
        } else {
            if (!canRedo())
                break;
            apply(m_redoStack, STACK_REDO);
            --steps;
        }
    }
    if (journal)
        journal->endIndex(this->index());
    reportChanges();
}

void CModelOperationStack::setClean()
{
    const CStackCall call(this);
    if (m_pending && m_state == STACK_WAIT) {
        // The state of the file is one inside the pending operation.
        bool recorded = false;
        for (const CModelOperation *operation = m_pending; operation && !recorded;
             operation = operation->m_pending)
            recorded = !operation->isEmpty();
        DocModel::CDocumentState *const d = DocModel::CDocumentState::get(m_document);
        d->cleanInOperation = recorded;
        d->changedSinceClean = false;
    }
    if (!isClean()) {
        m_cleanValid = true;
        m_cleanOffset = 0;
        Q_EMIT cleanChanged(true);
    }
    if (DocModel::IHistoryJournal *journal = DocModel::CDocumentState::get(m_document)->history)
        journal->cleaned();
    reportChanges();
}

void CModelOperationStack::setEnabled(bool on)
{
    const CStackCall call(this);
    Q_ASSERT(m_state == STACK_WAIT);
    if (on == m_enabled)
        return;
    m_enabled = on;
    Q_EMIT changed();
    reportChanges();
}

void CModelOperationStack::clear()
{
    const CStackCall call(this);
    // The changes since the file stay, and no undo or redo can take them back any more.
    if (m_document->isModified()) {
        DocModel::CDocumentState *const d = DocModel::CDocumentState::get(m_document);
        if (!d->unrecorded) {
            d->unrecorded = true;
            d->tellUnrecorded();
        }
    }
    if (DocModel::IHistoryJournal *journal = DocModel::CDocumentState::get(m_document)->history)
        journal->cleared();
    const int entries = count();
    deleteAll(m_undoStack);
    deleteAll(m_redoStack);
    m_topTime = -1;
    if (entries > 0 && (m_watched & WATCH_ENTRIES))
        Q_EMIT entriesRemoved(0, entries - 1);
    Q_EMIT changed();
    // The current state becomes the clean one as in setClean(), but it is no file's state: a
    // pending operation still lands as an edit.
    if (!isClean()) {
        m_cleanValid = true;
        m_cleanOffset = 0;
        Q_EMIT cleanChanged(true);
    }
    reportChanges();
}

void CModelOperationStack::setUndoLimit(int limit)
{
    const CStackCall call(this);
    Q_ASSERT(limit >= 0);
    m_undoLimit = qMax(limit, 0);
    applyLimits();
    reportChanges();
}

qint64 CModelOperationStack::memoryUsage() const
{
    if (!m_counting)
        startCounting();
    return m_memoryUsage;
}

void CModelOperationStack::startCounting() const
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
    const CStackCall call(this);
    Q_ASSERT(bytes >= 0);
    if (!m_counting)
        startCounting();
    m_memoryLimit = qMax(bytes, qint64(0));
    applyLimits();
    reportChanges();
}

void CModelOperationStack::setMergeInterval(int milliseconds)
{
    const CStackCall call(this);
    Q_ASSERT(milliseconds >= 0);
    m_mergeInterval = qMax(milliseconds, 0);
    reportChanges();
}

void CModelOperationStack::reportValues()
{
    // What holds while an operation is pending, or between the steps of an undo or redo, is not
    // a value of its own: the end of the outermost call compares.
    if (m_pending || m_state != STACK_WAIT)
        return;
    if (m_watched & WATCH_INDEX) {
        const int index = this->index();
        if (index != m_shownIndex) {
            m_shownIndex = index;
            Q_EMIT indexChanged(index);
        }
    }
    if (m_watched & WATCH_CAN_UNDO) {
        const bool undoable = canUndo();
        if (undoable != m_shownCanUndo) {
            m_shownCanUndo = undoable;
            Q_EMIT canUndoChanged(undoable);
        }
    }
    if (m_watched & WATCH_CAN_REDO) {
        const bool redoable = canRedo();
        if (redoable != m_shownCanRedo) {
            m_shownCanRedo = redoable;
            Q_EMIT canRedoChanged(redoable);
        }
    }
    if (m_watched & WATCH_UNDO_TEXT) {
        const QString &text = topText(m_undoStack, m_enabled);
        if (text != m_shownUndoText) {
            m_shownUndoText = text;
            Q_EMIT undoTextChanged(m_shownUndoText);
        }
    }
    if (m_watched & WATCH_REDO_TEXT) {
        const QString &text = topText(m_redoStack, m_enabled);
        if (text != m_shownRedoText) {
            m_shownRedoText = text;
            Q_EMIT redoTextChanged(m_shownRedoText);
        }
    }
}

void CModelOperationStack::connectNotify(const QMetaMethod &signal)
{
    // A value is compared from the first receiver of its signal on, starting from its value at
    // that moment (as it is once no operation is pending); until then nobody sees it change.
    const bool enabled = m_enabled;
    if (signal == QMetaMethod::fromSignal(&CModelOperationStack::indexChanged)) {
        if (!(m_watched & WATCH_INDEX))
            m_shownIndex = index();
        m_watched |= WATCH_INDEX;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::canUndoChanged)) {
        if (!(m_watched & WATCH_CAN_UNDO))
            m_shownCanUndo = enabled && !m_undoStack.isEmpty();
        m_watched |= WATCH_CAN_UNDO;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::canRedoChanged)) {
        if (!(m_watched & WATCH_CAN_REDO))
            m_shownCanRedo = enabled && !m_redoStack.isEmpty();
        m_watched |= WATCH_CAN_REDO;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::undoTextChanged)) {
        if (!(m_watched & WATCH_UNDO_TEXT))
            m_shownUndoText = topText(m_undoStack, enabled);
        m_watched |= WATCH_UNDO_TEXT;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::redoTextChanged)) {
        if (!(m_watched & WATCH_REDO_TEXT))
            m_shownRedoText = topText(m_redoStack, enabled);
        m_watched |= WATCH_REDO_TEXT;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::changed)) {
        m_watched |= WATCH_CHANGED;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::operationStarted)) {
        m_watched |= WATCH_STARTED;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::operationFinished)) {
        m_watched |= WATCH_FINISHED;
    } else if (signal == QMetaMethod::fromSignal(&CModelOperationStack::entriesInserted)
               || signal == QMetaMethod::fromSignal(&CModelOperationStack::entriesRemoved)
               || signal == QMetaMethod::fromSignal(&CModelOperationStack::entryChanged)) {
        m_watched |= WATCH_ENTRIES;
    }
    QObject::connectNotify(signal);
}

void CModelOperationStack::deleteAll(QStack<Entry> &entries)
{
    while (!entries.isEmpty()) {
        const Entry entry = entries.pop();
        m_memoryUsage -= entry.bytes;
        delete entry.operation;
    }
}

qint64 CModelOperationStack::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
