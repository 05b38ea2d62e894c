#include <docmodel/UndoOperation.h>

#include "RecordSize.h"

CUndoOperation::CUndoOperation(const QString &text)
    : m_text(text)
{ }

CUndoOperation::~CUndoOperation() = default;

qint64 CUndoOperation::byteSize() const
{
    return DocModel::heapBlock(sizeof(CUndoOperation)) + DocModel::heapSize(m_text);
}

bool CUndoOperation::mergeWith(const CUndoOperation *)
{
    return false;
}
