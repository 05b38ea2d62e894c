// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELOPERATION_H
#define DOCMODEL_MODELOPERATION_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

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
///
/// A record has one owner at a time: the operation it was pushed into, then the enclosing
/// operation, then the stack's entry. The outermost operation's beginning and end are what the
/// document announces as onBeginOperation() and onEndOperation(), whether or not the stack
/// records.
class DOCMODEL_EXPORT CModelOperation : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CModelOperation)

public:
    /// What push() does with a record: MODE_RECORD keeps it; MODE_ROLLBACK, only while
    /// rollback() runs, deletes it at once.
    enum Mode { MODE_RECORD = 0, MODE_ROLLBACK = 1 };

    /// An empty text is replaced by the text of the first pushed record that has one.
    CModelOperation(IModelObject *object, const QString &text);
    /// Ends the operation: its records go to the enclosing operation or, from the outermost one,
    /// to the stack as one entry (none when it holds no record).
    ~CModelOperation() override;

    /// Whether push() may be called: bound to a stack that records.
    bool stackEnabled() const;
    /// Takes ownership of record. Requires stackEnabled().
    void push(CUndoOperation *record);
    /// The text that the entry of this operation bears: the one it began with, or else the first
    /// non-empty text of a record pushed into it.
    const QString &text() const;
    /// Whether the text of a record pushed now can ever show. It cannot once the outermost
    /// operation has a text of its own, which the entry then bears (undo and redo run their edits
    /// so): an edit can skip building a translated text it would throw away.
    bool textShown() const;
    /// Whether it holds no record; an empty outermost operation files no entry.
    bool isEmpty() const;

    /// Undoes what the operation collected so far and discards the records it produces.
    void rollback();

    /// The stack this operation is bound to, or null for an unbound one.
    CModelOperationStack *stack() const;

    /// What the operation keeps behind its members: its text, its records, its stack and its
    /// place in the chain of pending operations; opaque. A pooled operation keeps it across uses.
    struct Private;

protected:
    /// For operations that are begun and ended more than once: a QObject with its object name
    /// costs more than the edit it scopes, so the library's own edits reuse theirs. A default
    /// constructed operation is unbound until begin(); end() leaves it unbound and empty again.
    CModelOperation();
    /// document may be null: the operation is unbound then.
    void begin(CDocumentBase *document, QString text);
    /// Ends the operation as the destructor does, and leaves it unbound and empty.
    void end();

private:
    const std::unique_ptr<Private> m_private;
};

#endif // DOCMODEL_MODELOPERATION_H
