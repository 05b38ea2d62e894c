#include <docmodel/UndoOperation.h>

CUndoOperation::CUndoOperation(const QString &text)
    : m_text(text)
{ }

CUndoOperation::~CUndoOperation() = default;
