#include "DestroyUndo.h"

#include "RecordSize.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/IModelObjectFactory.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/StreamVersion.h>

namespace {

// Deleted siblings are mostly of one class: their records share one copy of its name.
QByteArray className(const QMetaObject *metaObject)
{
    thread_local const QMetaObject *lastClass = nullptr;
    thread_local QByteArray lastName;
    if (metaObject != lastClass || lastName != metaObject->className()) {
        lastName = QByteArray(metaObject->className());
        lastClass = metaObject;
    }
    return lastName;
}

} // namespace

CDestroyUndo::CDestroyUndo(IModelObject *parent, IModelObject *object, const QString &text)
    : CBufferUndo(parent, text)
    , m_index(object->indexInParent())
    , m_className(className(object->metaObject()))
    , m_object(CTrackedLocation::find(object))
{
    Q_ASSERT(m_index != -1);
    IProgressBase progress;
    object->write(writeStream(), &progress, true);
    // The record lives as long as its undo entry, and a deletion of many objects keeps one
    // each: only the data stays.
    finishWriting();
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
    // Before insertInto(): the record it makes follows the same entry.
    m_object.bind(object);
    object->insertInto(parent, before);
    IProgressBase progress;
    object->read(stream, document->fileVersion(), &progress);
}

qint64 CDestroyUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CDestroyUndo)) + DocModel::heapSize(text())
        + bufferByteSize();
}
