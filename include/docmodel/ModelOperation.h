#ifndef DOCMODEL_MODELOPERATION_H
#define DOCMODEL_MODELOPERATION_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QObject>
#include <QtCore/QStack>
#include <QtCore/QString>

class CDocumentBase;
class CModelOperationStack;
class CUndoOperation;
class IModelObject;

/// The scope of one change, made on the call stack. It binds to the undo stack of the object's
/// document, collects the records pushed into it and, when it ends, hands them to the enclosing
/// operation or, as the outermost one, to the stack as one entry. Operations end in the reverse
/// order of their beginning. An object that is in no document gives an unbound operation, which
/// records nothing.
///
///     CModelOperation operation(object, QString());
///     if (operation.stackEnabled())
///         operation.push(new CMyUndo(...));   // the operation owns it now
class DOCMODEL_EXPORT CModelOperation : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CModelOperation)

public:
    enum Mode { MODE_RECORD = 0, MODE_ROLLBACK = 1 };

    /// An empty text is replaced by the text of the first pushed record that has one.
    CModelOperation(IModelObject *object, const QString &text);
    ~CModelOperation() override;

    /// Whether push() may be called: bound to a stack that records.
    bool stackEnabled() const;
    /// Takes ownership of record.
    void push(CUndoOperation *record);
    const QString &text() const { return m_text; }
    /// Whether the text of a record pushed now can ever show. It cannot once the outermost
    /// operation has a text of its own, which the entry then bears (undo and redo run their edits
    /// so): an edit can skip building a translated text it would throw away.
    bool textShown() const;
    bool isEmpty() const { return m_localStack.isEmpty(); }

    /// Undoes what the operation collected so far and discards the records it produces.
    void rollback();

    /// The chain of pending operations, kept with the stack.
    void appendPending(CModelOperation *operation);
    void finishPending(CModelOperation *operation);
    void merge(CModelOperation *operation);

    /// The stack this operation is bound to, or null for an unbound one.
    CModelOperationStack *stack() const { return m_stack; }

protected:
    /// For operations that are begun and ended more than once: a QObject with its object name
    /// costs more than the edit it scopes, so the library's own edits reuse theirs. A default
    /// constructed operation is unbound until begin(); end() leaves it unbound and empty again.
    CModelOperation();
    /// document may be null: the operation is unbound then.
    void begin(CDocumentBase *document, const QString &text);
    void end();

private:
    friend class CModelOperationStack;

    QString m_text;
    CDocumentBase *m_document;
    CModelOperationStack *m_stack;
    CModelOperation *m_pending;
    QStack<CUndoOperation *> m_localStack;
    Mode m_mode;
};

#endif // DOCMODEL_MODELOPERATION_H
