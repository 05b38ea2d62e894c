// SPDX-License-Identifier: MIT
#include "undo/ReferenceUndo.h"

#include "undo/RecordSize.h"

#include <docmodel/IModelObject.h>

CReferenceUndo::CReferenceUndo(Kind kind, IModelObject *object, IModelObject *reference, int index,
                               const QString &text)
    : CLocalUndo(object, text)
    , m_position(index)
    , m_restore(kind == REFERENCE_RESTORE)
    , m_referenceLocation(reference)
{ }

void CReferenceUndo::apply(CDocumentBase *document)
{
    IModelObject *object = target(document);
    IModelObject *reference = m_referenceLocation.resolve(document);
    if (!object || !reference)
        return;
    if (m_restore) {
        object->insertReference(qMin<int>(m_position, object->referenceSize()), reference);
        return;
    }
    // Edits made while nothing recorded may have moved the reference: its first occurrence
    // goes then.
    int index = m_position;
    if (index < 0 || index >= object->referenceSize() || object->reference(index) != reference)
        index = object->referenceIndex(reference);
    if (index != -1)
        object->removeReference(index);
}

qint64 CReferenceUndo::byteSize() const
{
    // The tracked locations are shared with the other records of their objects.
    return DocModel::heapBlock(sizeof(CReferenceUndo)) + DocModel::heapSize(text());
}
