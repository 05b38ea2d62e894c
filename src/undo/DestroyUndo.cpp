#include "DestroyUndo.h"

#include "DocumentBase.h"
#include "IModelObject.h"
#include "IModelObjectFactory.h"
#include "IProgressBase.h"
#include "StreamVersion.h"

CDestroyUndo::CDestroyUndo(IModelObject *parent, IModelObject *object, const QString &text)
    : CBufferUndo(parent, text)
    , m_index(object->indexInParent())
    , m_className(object->metaObject()->className())
{
    Q_ASSERT(m_index != -1);
    IProgressBase progress;
    object->write(writeStream(), &progress, true);
}

CDestroyUndo::~CDestroyUndo() = default;

void CDestroyUndo::applyBuffer(IModelStream *stream, CDocumentBase *document)
{
    IModelObject *parent = target(document);
    if (!parent)
        return;
    IModelObject *object = IModelObjectFactory::create(m_className.constData());
    Q_ASSERT(object);
    if (!object)
        return;
    IModelObject *before = m_index < parent->childSize() ? parent->child(m_index) : nullptr;
    object->insertInto(parent, before);
    IProgressBase progress;
    object->read(stream, document->fileVersion(), &progress);
}
