#ifndef DOCMODEL_MODELOPERATIONPOOL_H
#define DOCMODEL_MODELOPERATIONPOOL_H

#include <QtCore/QString>

class CDocumentBase;
class CModelOperation;
class CModelOperationStack;
class IModelObject;

// Operations for the library's own edits and for undo and redo. An edit that is undone and
// redone runs five operations; making each a new QObject with its object name cost more than
// everything else the edit does, so ended operations are kept per thread and begun again.
// They behave exactly as operations made on the call stack.
class CModelOperationPool
{
public:
    // Begins an operation in document, an unbound one when document is null.
    static CModelOperation *begin(CDocumentBase *document, const QString &text);
    // Ends the operation as its destructor would.
    static void end(CModelOperation *operation);

    // Whether the text of a record pushed now into operation, or into an operation about to begin
    // on stack, can ever be shown. It cannot once the outermost operation has a text: that text
    // is the entry's, and the texts of the records inside never surface. Undo and redo run their
    // edits so, and an edit costs no translated text it would throw away.
    static bool textShown(const CModelOperation *operation);
    static bool textShown(const CModelOperationStack *stack);
};

// One pooled operation for the lifetime of a scope, or none.
class CPooledOperation
{
public:
    CPooledOperation() = default;
    CPooledOperation(CDocumentBase *document, const QString &text)
        : m_operation(CModelOperationPool::begin(document, text))
    { }
    ~CPooledOperation()
    {
        if (m_operation)
            CModelOperationPool::end(m_operation);
    }

    void begin(CDocumentBase *document, const QString &text)
    {
        m_operation = CModelOperationPool::begin(document, text);
    }
    CModelOperation *get() const { return m_operation; }
    bool textShown() const { return CModelOperationPool::textShown(m_operation); }
    CModelOperation *operator->() const { return m_operation; }
    explicit operator bool() const { return m_operation != nullptr; }

private:
    Q_DISABLE_COPY(CPooledOperation)

    CModelOperation *m_operation = nullptr;
};

#endif // DOCMODEL_MODELOPERATIONPOOL_H
