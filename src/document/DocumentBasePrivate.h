#ifndef DOCMODEL_DOCUMENTBASEPRIVATE_H
#define DOCMODEL_DOCUMENTBASEPRIVATE_H

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObserver.h>

#include <QtCore/QVector>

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

    static Private *get(const CDocumentBase *document) { return document->m_private; }
    // The private part of document when it has observers to tell now, else null (also for a
    // null document).
    static Private *observersOf(const CDocumentBase *document)
    {
        Private *d = document ? document->m_private : nullptr;
        return d && d->observed() ? d : nullptr;
    }

    // Whether a change now has anybody to tell: no observer costs one test.
    bool observed() const { return !observers.isEmpty() && resetting == 0; }

    template<typename Call>
    void tell(const Call &call)
    {
        // An observer may detach itself or another one while it is told.
        const QVector<IModelObserver *> current = observers;
        for (IModelObserver *observer : current) {
            if (observers.contains(observer))
                call(observer);
        }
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
    // Compares isModified() with what was last announced.
    void update();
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

    CDocumentBase *const q;
    QVector<IModelObserver *> observers;
    int resetting = 0;
    bool saving = false;
    bool unrecorded = false;
    bool hostChangeInOperation = false;
    bool modified = false;
    QVector<IUnrecordedListener *> unrecordedListeners;
};

#endif // DOCMODEL_DOCUMENTBASEPRIVATE_H
