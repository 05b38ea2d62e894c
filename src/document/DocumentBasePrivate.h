#ifndef DOCMODEL_DOCUMENTBASEPRIVATE_H
#define DOCMODEL_DOCUMENTBASEPRIVATE_H

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObserver.h>

#include <QtCore/QVector>

#include <atomic>

// What a document keeps beside the Parts' members: its observers and what isModified() is made
// of. The edits of the object tree report here through the functions below.
struct CDocumentBase::Private
{
    // Told each time unrecorded changes: a history model marks its clean row by it, and
    // modifiedChanged() stays silent when the stack had left its clean state already.
    class IUnrecordedListener
    {
    public:
        virtual void unrecordedChanged() = 0;

    protected:
        ~IUnrecordedListener() = default;
    };

    explicit Private(CDocumentBase *document)
        : q(document)
    { }

    static Private *get(const CDocumentBase *document) { return document->m_private.get(); }
    // The private part of document when it has observers to tell now, else null (also for a
    // null document).
    static Private *observersOf(const CDocumentBase *document)
    {
        Private *d = document ? document->m_private.get() : nullptr;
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
    // Compares isModified() with what was last announced, at rest: inside one of the document's
    // own calls (an operation pending, a call of the stack) the comparison waits for the end of
    // the outermost one, which announce()s.
    void update();
    void announce();
    // The document is its file again.
    void reset();
    void tellUnrecorded();

    void beginReset();
    void endReset();

    // One reset for a scope, however it ends.
    class CResetScope
    {
    public:
        explicit CResetScope(Private *d)
            : m_d(d)
        {
            m_d->beginReset();
        }
        ~CResetScope() { m_d->endReset(); }

    private:
        Q_DISABLE_COPY(CResetScope)

        Private *m_d;
    };

    // Names the document in data that may outlive it (a drag): no other document of the process
    // ever has it, whereas a new document may take a deleted one's address.
    static quint64 nextSerial()
    {
        static std::atomic<quint64> last {0};
        return ++last;
    }

    CDocumentBase *const q;
    // Owned; deleted first thing after the tree, in the document's destructor.
    CModelOperationStack *operationStack = nullptr;
    bool open = false;
    QString documentText;
    QString filePath;
    const quint64 serial = nextSerial();
    QVector<IModelObserver *> observers;
    int resetting = 0;
    bool saving = false;
    bool unrecorded = false;
    bool hostChangeInOperation = false;
    bool modified = false;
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
    QVector<IUnrecordedListener *> unrecordedListeners;
};

#endif // DOCMODEL_DOCUMENTBASEPRIVATE_H
