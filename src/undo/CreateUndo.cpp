// SPDX-License-Identifier: MIT
#include "undo/CreateUndo.h"

#include "undo/RecordSize.h"

#include <docmodel/IModelObject.h>

CCreateUndo::CCreateUndo(IModelObject *object, const QString &text)
    : CLocalUndo(object, text)
{ }

void CCreateUndo::apply(CDocumentBase *document)
{
    // An object that is gone or has left the document resolves to null, and the undo then changes
    // nothing.
    if (IModelObject *object = target(document))
        object->destroy();
}

qint64 CCreateUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CCreateUndo)) + DocModel::heapSize(text());
}
