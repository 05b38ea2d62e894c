// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELOPERATIONPRIVATE_H
#define DOCMODEL_MODELOPERATIONPRIVATE_H

#include <docmodel/ModelOperation.h>

#include <QtCore/QStack>

// An operation's state, shared with the stack, which links the chain of pending operations
// through it, takes the records of the outermost one and detaches the pending ones when it goes.
struct CModelOperation::Private
{
    static Private *get(const CModelOperation *operation) { return operation->m_private.get(); }

    // An unbound operation holds no record; any it does hold are deleted.
    void discard();
    void rollback();
    // push() without counting as a change of the document: for records that only change hands.
    void keep(CUndoOperation *record);

    // Called by the stack on its outermost pending operation as nested ones begin and end:
    // appendPending() links operation at the end of the chain, finishPending() unlinks it and
    // merges it into the operation before it, and merge() takes over the records of a finished
    // nested operation, one record as it is and several as one composite record.
    void appendPending(CModelOperation *operation);
    void finishPending(CModelOperation *operation);
    void merge(CModelOperation *operation);

    QString m_text;
    CDocumentBase *m_document = nullptr;
    CModelOperationStack *m_stack = nullptr;
    CModelOperation *m_pending = nullptr;
    QStack<CUndoOperation *> m_localStack;
    Mode m_mode = MODE_RECORD;
};

#endif // DOCMODEL_MODELOPERATIONPRIVATE_H
