#ifndef DOCMODEL_MODELOPERATIONSTACK_H
#define DOCMODEL_MODELOPERATIONSTACK_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QObject>
#include <QtCore/QStack>
#include <QtCore/QString>

class CDocumentBase;
class CModelOperation;
class CUndoOperation;

// The undo and redo entries of one document, each the records of one outermost operation, and
// the state at which the document was last saved or opened (the clean state). A document owns
// one and creates it disabled: recording starts when the host calls setEnabled(true).
//
//     document->operationStack()->setEnabled(true);
//     object->setName(QStringLiteral("B"));         // one entry, "Rename \"A\""
//     document->operationStack()->undo();           // back to "A", one redo entry
class DOCMODEL_EXPORT CModelOperationStack : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CModelOperationStack)

public:
    enum State { STACK_WAIT = 0, STACK_UNDO = 1, STACK_REDO = 2 };

    explicit CModelOperationStack(CDocumentBase *document);
    ~CModelOperationStack() override;

    // The document whose entries these are.
    CDocumentBase *document() const { return m_document; }
    bool isClean() const { return m_cleanValid && m_cleanOffset == 0; }
    bool isEnabled() const { return m_enabled; }
    // Whether moveTo(), appendChild(), sortChildren() and reorderChildren() inside the document
    // are recorded edits ("Move %1", "Sort %1"); off by default.
    bool recordsMoves() const { return m_recordsMoves; }
    void setRecordsMoves(bool on) { m_recordsMoves = on; }
    // Whether an operation has begun and not yet ended.
    bool hasPendingOperation() const { return m_pending; }
    // The outermost operation that has begun and not yet ended, or null.
    const CModelOperation *pendingOperation() const { return m_pending; }
    bool canUndo() const { return m_enabled && !m_pending && !m_undoStack.isEmpty(); }
    bool canRedo() const { return m_enabled && !m_pending && !m_redoStack.isEmpty(); }
    // Empty while the entry cannot be undone (or redone).
    QString undoText() const;
    QString redoText() const;

    // Called by CModelOperation as operations begin and end.
    void beginOperation(CModelOperation *operation);
    void endOperation(CModelOperation *operation);

Q_SIGNALS:
    void cleanChanged(bool clean);
    void changed();
    void operationStarted();
    void operationFinished();

public Q_SLOTS:
    void undo();
    void redo();
    void setClean();
    void setEnabled(bool on);
    void clear();

private:
    void push(CUndoOperation *entry);
    void apply(QStack<CUndoOperation *> &from, State state);
    static void deleteAll(QStack<CUndoOperation *> &entries);

    CDocumentBase *m_document;
    QStack<CUndoOperation *> m_undoStack;
    QStack<CUndoOperation *> m_redoStack;
    bool m_cleanValid;
    qint32 m_cleanOffset;
    CModelOperation *m_pending;
    bool m_enabled;
    bool m_recordsMoves = false;
    State m_state;
};

#endif // DOCMODEL_MODELOPERATIONSTACK_H
