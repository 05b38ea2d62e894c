/*
 * Puts an object's earlier colour back on undo; the object is resolved anew at each apply, while
 * merging compares only the stored address.
 */
#include "ColorUndo.h"

#include "RecordSize.h"

#include <docmodel/IModelObject.h>

CColorUndo::CColorUndo(IModelObject *object, const QRgb &color, const QString &text)
    : CLocalUndo(object, text)
    , m_oldColor(color)
    , m_object(object)
{ }

void CColorUndo::apply(CDocumentBase *document)
{
    if (IModelObject *object = target(document))
        object->setColor(m_oldColor);
}

qint64 CColorUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CColorUndo)) + DocModel::heapSize(text());
}

bool CColorUndo::mergeWith(const CUndoOperation *newer)
{
    // The cast gives null for a record of another class, which refuses the merge.
    const auto *recolour = dynamic_cast<const CColorUndo *>(newer);
    return recolour && recolour->m_object == m_object;
}
