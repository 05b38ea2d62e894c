// What the edits of the tree and the operation stack need of their document: its observers,
// what isModified() is made of, and the calls that keep both up to date. Declared here, below
// the model and the document, so that those layers reach it without including the document's
// private part; CDocumentBase::Private derives from it and defines the calls. Nothing here is
// virtual: an edit passes through it several times.
#pragma once

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObserver.h>

#include <QtCore/QVector>

namespace DocModel {

struct CDocumentState
{
    explicit CDocumentState(CDocumentBase *document)
        : q(document)
    { }

    // The state of document, which must not be null.
    static CDocumentState *get(const CDocumentBase *document);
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
        // An observer may detach itself or another one while it is told.
        const QVector<IModelObserver *> current = observers;
        for (IModelObserver *observer : current) {
            if (observers.contains(observer))
                call(observer);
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
    void hostChange();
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
    QVector<IModelObserver *> observers;
    int resetting = 0;
    bool unrecorded = false;
    bool modifiedDue = false;
    // The stack's calls in progress, nested; close() waits while there are any.
    int depth = 0;
    bool closeRequested = false;
    // setClean() came inside an operation that had recorded something: the file holds the state
    // that operation ends in, unless the document changes again before it ends.
    bool cleanInOperation = false;
    // A record was made, an operation rolled back or the host announced a change in an
    // operation since the last setClean().
    bool changedSinceClean = false;
    // Debug builds: an observer's call is running.
    bool observerRunning = false;
};

} // namespace DocModel
