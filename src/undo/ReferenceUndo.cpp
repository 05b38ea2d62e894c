#include "ReferenceUndo.h"

#include "RecordSize.h"

#include <docmodel/IModelObject.h>

CReferenceUndo::CReferenceUndo(IModelObject *object, IModelObject *reference, int index,
                               const QString &text)
    : CLocalUndo(object, text)
    , m_position(index)
    , m_restore(true)
    , m_referenceLocation(reference)
{ }

CReferenceUndo::CReferenceUndo(IModelObject *object, IModelObject *reference, const QString &text)
    : CLocalUndo(object, text)
    , m_position(-1)
    , m_restore(false)
    , m_referenceLocation(reference)
{ }

void CReferenceUndo::apply(CDocumentBase *document)
{
    IModelObject *object = target(document);
    IModelObject *reference = m_referenceLocation.resolve(document);
    if (!object || !reference)
        return;
    if (m_restore) {
        IModelObject *before
            = m_position < object->referenceSize() ? object->reference(m_position) : nullptr;
        object->addReference(reference, before);
    } else {
        const int index = object->referenceIndex(reference);
        if (index != -1)
            object->removeReference(index);
    }
}

qint64 CReferenceUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CReferenceUndo)) + DocModel::heapSize(text())
        + DocModel::heapSize(m_referenceLocation);
}
