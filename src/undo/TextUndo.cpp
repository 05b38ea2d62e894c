/*
 * Undoes a rename by setting the object's former name again, and lets successive renames of one
 * object share a single record.
 */
#include "TextUndo.h"

#include "RecordSize.h"

#include <docmodel/IModelObject.h>

CTextUndo::CTextUndo(IModelObject *object, const QString &oldText, const QString &text)
    : CLocalUndo(object, text)
    , m_oldText(oldText)
    , m_object(object)
{ }

void CTextUndo::apply(CDocumentBase *document)
{
    if (IModelObject *object = target(document))
        object->setName(m_oldText);
}

qint64 CTextUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CTextUndo)) + DocModel::heapSize(text())
        + DocModel::heapSize(m_oldText);
}

bool CTextUndo::mergeWith(const CUndoOperation *newer)
{
    const auto *rename = dynamic_cast<const CTextUndo *>(newer);
    // After A to B and B to C, this record still holds A, so nothing is taken over from newer.
    return rename && rename->m_object == m_object;
}
