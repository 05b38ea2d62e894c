// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_COMPOSITEUNDO_H
#define DOCMODEL_COMPOSITEUNDO_H

#include <docmodel/UndoOperation.h>

#include <QtCore/QStack>

/// Several records as one step. Takes ownership of every record in the stack it is given (the
/// giver drops its stack without deleting them); applies them last recorded first, deleting each
/// right after it was applied. Every entry of the undo stack is one.
class DOCMODEL_EXPORT CCompositeUndo : public CUndoOperation
{
public:
    /// Takes ownership of records, which may be empty.
    CCompositeUndo(const QStack<CUndoOperation *> &records, const QString &text);
    /// Takes ownership of record, the one record of an entry, which then needs no list.
    CCompositeUndo(CUndoOperation *record, QString text);
    /// Deletes the records it still holds.
    ~CCompositeUndo() override;

    /// Applies and deletes the records, the last recorded first; nested composites are opened in
    /// place, so a deep deletion costs no deep recursion.
    void apply(CDocumentBase *document) override;
    /// The composite, its list and every record in it.
    qint64 byteSize() const override;
    /// A composite of exactly one record merges as that record does; newer may itself be a
    /// composite of exactly one record, which then stands for its record.
    bool mergeWith(const CUndoOperation *newer) override;

    /// How many records it holds (until apply() takes them).
    int size() const { return m_single ? 1 : int(m_records.size()); }

private:
    // The last recorded record, taken out of the holder.
    CUndoOperation *take();
    CUndoOperation *top() const { return m_single ? m_single : m_records.top(); }

    // Most entries hold one record: it stands here, and the list stays null.
    CUndoOperation *m_single = nullptr;
    QStack<CUndoOperation *> m_records;
};

#endif // DOCMODEL_COMPOSITEUNDO_H
