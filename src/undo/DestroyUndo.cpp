// SPDX-License-Identifier: MIT
#include "undo/DestroyUndo.h"

#include "persistence/ClassNameCache.h"
#include "undo/Prefetch.h"
#include "undo/RecordSize.h"
#include "undo/RecordStreams.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/IModelObjectFactory.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/StreamVersion.h>

namespace {

// Calls visit(object, n) for object and every object below it, n counting in preorder from 0.
template<typename Visit>
void preorder(IModelObject *object, qint32 &n, const Visit &visit)
{
    visit(object, n++);
    for (int i = 0; i < object->childSize(); ++i)
        preorder(object->child(i), n, visit);
}

} // namespace

CDestroyUndo::CDestroyUndo(IModelObject *parent, IModelObject *object, const QString &text)
    : CBufferUndo(parent, text)
    , m_index(object->indexInParent())
    , m_className(DocModel::className(object->metaObject()).latin1)
    , m_object(CTrackedLocation::find(object))
{
    Q_ASSERT(m_index != -1);
    qint32 n = 0;
    preorder(object, n, [this](IModelObject *descendant, qint32 at) {
        if (at == 0)
            return;
        CTrackedLocation location = CTrackedLocation::find(descendant);
        if (!location.isNull())
            m_descendants.append(qMakePair(at, location));
    });
    IProgressBase progress;
    // The record lives as long as its undo entry, and a deletion of many objects keeps one
    // each: only the data stays.
    DocModel::CLentWriteStream lent;
    if (lent.stream()) {
        object->write(lent.stream(), &progress, true);
        appendData(lent.bytes());
        return;
    }
    object->write(writeStream(), &progress, true);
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
    const QString freshName = object->name();
    const QRgb freshColor = object->color();
    IProgressBase progress;
    object->read(stream, document->fileVersion(), &progress);
    if (!m_descendants.isEmpty()) {
        qint32 n = 0;
        int next = 0;
        preorder(object, n, [this, &next](IModelObject *descendant, qint32 at) {
            if (next < m_descendants.size() && m_descendants.at(next).first == at)
                m_descendants[next++].second.bind(descendant);
        });
    }
    IModelObject *before = m_index < parent->childSize() ? parent->child(m_index) : nullptr;
    // Before insertInto(): the record it makes follows the same entry.
    m_object.bind(object);
    object->insertInto(parent, before);
    // Read where nobody heard it: the object's own state is announced as read() does.
    object->announceReadState(freshName, freshColor);
}

void CDestroyUndo::prefetch(int stage) const
{
    prefetchBuffer(stage);
    if (stage == 1)
        DocModel::prefetchEntry(m_object);
}

qint64 CDestroyUndo::byteSize() const
{
    const qint64 descendants = m_descendants.isEmpty() ? 0 : DocModel::heapSize(m_descendants);
    return DocModel::heapBlock(sizeof(CDestroyUndo)) + DocModel::heapSize(text()) + bufferByteSize()
        + descendants;
}
