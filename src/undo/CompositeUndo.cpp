// SPDX-License-Identifier: MIT
#include <docmodel/CompositeUndo.h>

#include "undo/RecordPrefetch.h"
#include "undo/RecordSize.h"

#include <QtCore/QVarLengthArray>

#include <typeinfo>

CCompositeUndo::CCompositeUndo(const QStack<CUndoOperation *> &records, const QString &text)
    : CUndoOperation(text)
    , m_records(records)
{ }

CCompositeUndo::CCompositeUndo(CUndoOperation *record, QString text)
    : CUndoOperation(std::move(text))
    , m_single(record)
{ }

CCompositeUndo::~CCompositeUndo()
{
    while (size() > 0)
        delete take();
}

CUndoOperation *CCompositeUndo::take()
{
    if (CUndoOperation *record = m_single) {
        m_single = nullptr;
        return record;
    }
    return m_records.pop();
}

void CCompositeUndo::apply(CDocumentBase *document)
{
    // The entry of a deletion nests composites as deep as the deleted tree, so nested ones are
    // opened in place instead of by recursion; the order stays last recorded first.
    QVarLengthArray<CCompositeUndo *, 16> open;
    open.append(this);
    while (!open.isEmpty()) {
        CCompositeUndo *composite = open.last();
        if (composite->size() == 0) {
            open.removeLast();
            if (composite != this)
                delete composite;
            continue;
        }
        CUndoOperation *record = composite->take();
        DocModel::prefetchRecordsAhead(composite->m_records);
        // The address of the class's one type_info, as in byteSize(): a composite it missed would
        // still apply right, by recursion.
        if (&typeid(*record) == &typeid(CCompositeUndo)) {
            open.append(static_cast<CCompositeUndo *>(record));
            continue;
        }
        record->apply(document);
        delete record;
    }
}

qint64 CCompositeUndo::byteSize() const
{
    // As deep as apply() goes, and without recursion for the same reason; the usual entry holds no
    // composite and needs no list of them.
    qint64 size = 0;
    QVarLengthArray<const CCompositeUndo *, 16> open;
    const CCompositeUndo *composite = this;
    for (;;) {
        size += DocModel::heapBlock(sizeof(CCompositeUndo)) + DocModel::heapSize(composite->text())
            + DocModel::heapSize(composite->m_records);
        // A single record is counted as a listed one; the null list has no block.
        if (const CUndoOperation *single = composite->m_single) {
            if (&typeid(*single) == &typeid(CCompositeUndo))
                open.append(static_cast<const CCompositeUndo *>(single));
            else
                size += single->byteSize();
        }
        for (const CUndoOperation *record : composite->m_records) {
            // The address of the class's one type_info: cheaper than comparing type names, and a
            // composite it misses is still counted right, by recursion.
            if (&typeid(*record) == &typeid(CCompositeUndo))
                open.append(static_cast<const CCompositeUndo *>(record));
            else
                size += record->byteSize();
        }
        if (open.isEmpty())
            return size;
        composite = open.last();
        open.removeLast();
    }
}

bool CCompositeUndo::mergeWith(const CUndoOperation *newer)
{
    if (size() != 1)
        return false;
    if (typeid(*newer) == typeid(CCompositeUndo)) {
        const auto *composite = static_cast<const CCompositeUndo *>(newer);
        if (composite->size() != 1)
            return false;
        newer = composite->top();
    }
    return top()->mergeWith(newer);
}
