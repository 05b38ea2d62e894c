// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELOPERATIONPOOL_H
#define DOCMODEL_MODELOPERATIONPOOL_H

#include "undo/DocumentState.h"
#include "undo/ModelOperationPrivate.h"
#include "undo/ModelOperationStackPrivate.h"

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
    static CModelOperation *begin(CDocumentBase *document, QString text);
    // Ends the operation as its destructor would.
    static void end(CModelOperation *operation);
    // Whether an edit in document needs an operation. A nested operation on a stack that records
    // nothing collects nothing and announces nothing, and neither does one outside any document:
    // opening a file or closing a document runs hundreds of thousands of edits.
    static bool needed(const CDocumentBase *document)
    {
        if (!document)
            return false;
        const CModelOperationStack::Private *stack = CModelOperationStack::Private::get(
            DocModel::CDocumentState::get(document)->operationStack);
        return stack->m_enabled || !stack->m_pending;
    }

    // Whether the text of a record pushed now into operation, pending on stack, or into an
    // operation about to begin there (operation null), can ever be shown. It cannot once the
    // outermost operation has a text: that text is the entry's, and the texts of the records
    // inside never surface. Undo and redo run their edits so, and an edit costs no translated
    // text it would throw away.
    static bool textShown(const CModelOperationStack *stack, const CModelOperation *operation)
    {
        const CModelOperation *outermost = CModelOperationStack::Private::get(stack)->m_pending;
        return !outermost || outermost == operation
            || CModelOperation::Private::get(outermost)->m_text.isEmpty();
    }
};

#endif // DOCMODEL_MODELOPERATIONPOOL_H
