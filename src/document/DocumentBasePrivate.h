// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_DOCUMENTBASEPRIVATE_H
#define DOCMODEL_DOCUMENTBASEPRIVATE_H

#include "undo/DocumentState.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/DroppedReference.h>
#include <docmodel/IModelObserver.h>

#include <QtCore/QVector>

#include <atomic>

class CJournal;

// What a document keeps beside its members: what the tree and the stack reach through
// CDocumentState, and what only the document and the views use.
struct CDocumentBase::Private : DocModel::CDocumentState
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
        : CDocumentState(document)
    { }

    static Private *get(const CDocumentBase *document) { return document->m_private.get(); }

    // The calls of CDocumentState, which forwards to these.
    void unrecordedChange();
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

    bool open = false;
    QString documentText;
    QString filePath;
    const quint64 serial = nextSerial();
    bool saving = false;
    bool modified = false;
    QVector<IUnrecordedListener *> unrecordedListeners;
    // The clipboard's: the document's identity in copied data, unique across programs, made at
    // the first copy; and what the last paste dropped.
    QByteArray identity;
    QList<CDroppedReference> droppedReferences;
    // Set while the document keeps a journal (document/Journal.h); history is the same object.
    CJournal *journal = nullptr;
    int journalSyncInterval = 1000;
    QString journalError;
    void setJournal(CJournal *unit);
};

#endif // DOCMODEL_DOCUMENTBASEPRIVATE_H
