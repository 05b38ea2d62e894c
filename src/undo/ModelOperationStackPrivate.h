// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELOPERATIONSTACKPRIVATE_H
#define DOCMODEL_MODELOPERATIONSTACKPRIVATE_H

#include <docmodel/ModelOperationStack.h>
#include <docmodel/UndoOperation.h>

#include <QtCore/QStack>
#include <QtCore/QString>

// The stack's state: its entries, the clean state, the head of the chain of pending operations,
// its limits and the values its signals last reported. The stack's unit keeps it; the operations
// and the edit scopes read whether it records and what is pending without a call.
struct CModelOperationStack::Private
{
    // An entry with its byteSize() when it landed (0 while the stack counts nothing), which is
    // what leaves memoryUsage() with it.
    struct Entry
    {
        CUndoOperation *operation;
        mutable qint64 bytes;
    };

    Private(CModelOperationStack *stack, CDocumentBase *document)
        : q(stack)
        , m_document(document)
    { }

    static Private *get(const CModelOperationStack *stack) { return stack->m_private.get(); }

    bool isClean() const { return m_cleanValid && m_cleanOffset == 0; }
    bool canUndo() const { return m_enabled && !m_pending && !m_undoStack.isEmpty(); }
    bool canRedo() const { return m_enabled && !m_pending && !m_redoStack.isEmpty(); }
    int index() const { return int(m_undoStack.size()); }

    void endOperation(CModelOperation *operation);
    void setEnabled(bool on);
    void push(CUndoOperation *entry);
    bool mergeIntoTop(CModelOperation *operation);
    void settleUnfiled();
    void apply(QStack<Entry> &from, State state);
    void applyLimits();
    void dropOldest();
    void deleteAll(QStack<Entry> &entries);
    void startCounting() const;
    void reportChanges();
    void reportValues();
    static qint64 now();

    CModelOperationStack *const q;
    CDocumentBase *const m_document;
    QStack<Entry> m_undoStack;
    QStack<Entry> m_redoStack;
    bool m_cleanValid = true;
    qint32 m_cleanOffset = 0;
    CModelOperation *m_pending = nullptr;
    bool m_enabled = true;
    State m_state = STACK_WAIT;

    bool m_recordsMoves = false;
    int m_undoLimit = 0;
    int m_mergeInterval = 0;
    qint64 m_memoryLimit = 0;
    // Mutable, as the entries' bytes, for the first memoryUsage(), which starts the counting.
    mutable qint64 m_memoryUsage = 0;
    mutable bool m_counting = false;
    // When the top undo entry landed or last merged (now()), or -1 when it may not merge.
    qint64 m_topTime = -1;

    // The values last reported by the signals of each value. Each is compared only from the first
    // receiver of its signal on (m_heard): a stack nobody watches compares and builds nothing.
    int m_shownIndex = 0;
    int m_shownCount = 0;
    bool m_shownCanUndo = false;
    bool m_shownCanRedo = false;
    quint16 m_heard = 0;
    QString m_shownUndoText;
    QString m_shownRedoText;
};

#endif // DOCMODEL_MODELOPERATIONSTACKPRIVATE_H
