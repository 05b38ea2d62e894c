#include <docmodel/UndoOperation.h>

#include "undo/RecordSize.h"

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

qint64 CUndoOperation::heapBlock(std::size_t bytes)
{
    return DocModel::heapBlock(bytes);
}

qint64 CUndoOperation::heapSize(const QString &text)
{
    return DocModel::heapSize(text);
}

qint64 CUndoOperation::heapSize(const QByteArray &bytes)
{
    return DocModel::heapSize(bytes);
}
