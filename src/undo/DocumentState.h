// SPDX-License-Identifier: MIT
// What the edits of the tree and the operation stack need of their document: its observers,
// what isModified() is made of, and the calls that keep both up to date. Declared here, below
// the model and the document, so that those layers reach it without including the document's
// private part; CDocumentBase::Private derives from it and defines the calls. Nothing here is
// virtual: an edit passes through it several times.
#pragma once

#include "undo/ModelOperationStackPrivate.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObserver.h>

#include <QtCore/QVector>

class CUndoOperation;

namespace DocModel {

// What a document's journal (the document layer) hears of the stack and its operations, set
// while the document keeps one: one test of a null pointer per call when it does not.
class IHistoryJournal
{
public:
    virtual void recordPushed(CUndoOperation *record) = 0;
    virtual void operationFinished(bool filed, bool merged) = 0;
    virtual void beginApply() = 0;
    virtual void endApply(bool undo) = 0;
    virtual void beginIndex() = 0;
    virtual void endIndex(int index) = 0;
    virtual void cleared() = 0;
    virtual void cleaned() = 0;

protected:
    ~IHistoryJournal() = default;
};

struct CDocumentState
{
    explicit CDocumentState(CDocumentBase *document)
        : q(document)
    { }

    // The state of document, which must not be null.
    static CDocumentState *get(const CDocumentBase *document) { return document->m_state; }
    // The state of document when it has observers to tell now, else null (also for a null
    // document).
    static CDocumentState *observersOf(const CDocumentBase *document)
    {
        CDocumentState *d = document ? get(document) : nullptr;
        return d && d->observed() ? d : nullptr;
    }

    // Whether a change now has anybody to tell: no observer costs one test.
    bool observed() const { return !observers.isEmpty() && resetting == 0; }

    template<typename Call>
    void tell(const Call &call)
    {
        // An observer that edits the document puts a change inside the one it hears; only a
        // reset, which ends everything the observers follow, may begin there.
        Q_ASSERT(!observerRunning || resetting > 0);
#ifndef QT_NO_DEBUG
        const bool outer = !observerRunning;
        observerRunning = true;
#endif
        if (observers.size() == 1) {
            // The usual one observer (a view's model): nobody is told before it, so it is still
            // attached at its turn, and the list needs no copy (an atomic count each way).
            call(observers.at(0));
        } else {
            // An observer may detach itself or another one while it is told.
            const QVector<IModelObserver *> current = observers;
            for (IModelObserver *observer : current) {
                if (observers.contains(observer))
                    call(observer);
            }
        }
#ifndef QT_NO_DEBUG
        if (outer)
            observerRunning = false;
#endif
    }

    void changed(IModelObject *object, IModelObserver::ChangeKind kind)
    {
        if (observed())
            tell([&](IModelObserver *o) { o->objectChanged(object, kind); });
    }

    // A change that no entry of the stack holds: the document differs from its file until it is
    // saved or opened again.
    void unrecordedChange();
    // A change announced by the host (notifyStateChanged() and its siblings): inside an
    // operation that records, it belongs to the entry the operation makes, if it makes one.
    void hostChange()
    {
        const CModelOperationStack::Private *stack
            = CModelOperationStack::Private::get(operationStack);
        if (stack->m_enabled && stack->m_pending) {
            hostChangeInOperation = true;
            changedSinceClean = true;
        } else {
            unrecordedChange();
        }
    }
    // Called by the stack as the outermost operation begins and ends, just before it emits
    // operationStarted() or operationFinished(); each re-emits that as onBeginOperation() or
    // onEndOperation(). filed: whether it became an entry (or, applying one, made the entry of
    // the other direction).
    void operationStarted();
    void operationFinished(bool filed);
    // Announces isModified() when it differs from what was last announced.
    void announce();
    void tellUnrecorded();

    CDocumentBase *const q;
    // Owned; deleted in the document's destructor, once the tree is gone.
    CModelOperationStack *operationStack = nullptr;
    QVector<IModelObserver *> observers;
    int resetting = 0;
    bool unrecorded = false;
    bool modifiedDue = false;
    // The stack's calls in progress, nested; close() waits while there are any.
    int depth = 0;
    // The host's announcements in progress (CAnnouncement); close() waits for them too.
    int announcing = 0;
    bool closeRequested = false;
    // close() has begun: a close() from its closing() or from the tree's destruction is that one.
    bool closeStarted = false;
    // setClean() came inside an operation that had recorded something: the file holds the state
    // that operation ends in, unless the document changes again before it ends.
    bool cleanInOperation = false;
    // A record was made, an operation rolled back or the host announced a change in an
    // operation since the last setClean().
    bool changedSinceClean = false;
    // The host announced a change inside the pending operation (hostChange()).
    bool hostChangeInOperation = false;
    // Debug builds: an observer's call is running.
    bool observerRunning = false;
    // The document's journal while it keeps one.
    IHistoryJournal *history = nullptr;
};

// A host's notify...() call outside the stack's calls: a slot or hook that closes the document
// meanwhile would leave the rest of the announcement to run over a deleted tree, so the close
// waits for the end of the outermost one. Left out of the announcements that the library's own
// edits make inside their operations, which wait already.
class CAnnouncement
{
public:
    explicit CAnnouncement(const IModelObject *object)
    {
        if (const CDocumentBase *document = object->document()) {
            m_d = CDocumentState::get(document);
            ++m_d->announcing;
        }
    }
    ~CAnnouncement()
    {
        if (m_d && --m_d->announcing == 0 && m_d->closeRequested)
            m_d->q->close();
    }

private:
    Q_DISABLE_COPY(CAnnouncement)

    CDocumentState *m_d = nullptr;
};

} // namespace DocModel
