// SPDX-License-Identifier: MIT
// Writing and reading objects, their subtrees and their references. References are read in
// batches and their targets fetched from memory ahead, since opening a file reads many.

#include <docmodel/IModelObject.h>

#include "model/IModelObjectPrivate.h"
#include "model/QtChildOrder.h"
#include "persistence/ClassNameCache.h"
#include "persistence/LocationPath.h"
#include "persistence/ReadLimits.h"
#include "undo/DocumentState.h"
#include "undo/Prefetch.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObjectFactory.h>
#include <docmodel/IModelStream.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelLocation.h>
#include <docmodel/ModelOperationStack.h>
#include <docmodel/StreamVersion.h>

#include <QtCore/QVarLengthArray>

#include <algorithm>

namespace {

// References read from a file and fetched from memory together.
const int kReferenceBatch = 16;

// How deep read() is nested on this thread; files nested deeper than the stack can take are
// refused instead of exhausting it.
thread_local int t_readDepth = 0;

class ReadDepthGuard
{
public:
    ReadDepthGuard() { ++t_readDepth; }
    ~ReadDepthGuard() { --t_readDepth; }
    bool tooDeep() const { return t_readDepth > DocModel::kMaxReadNesting; }

private:
    Q_DISABLE_COPY(ReadDepthGuard)
};

// The locations of one batch of references, in one array instead of an allocation each.
class LocationBatch
{
public:
    // Reads the next location; false, with nothing kept, once the stream failed.
    bool read(IModelStream *stream, qint32 slot)
    {
        m_indices.resize(start(slot));
        if (!DocModel::readLocationPath(stream, m_indices))
            return false;
        m_ends[slot] = qint32(m_indices.size());
        return true;
    }
    // The index at the top of the location in slot, among the document's children; -1 for an
    // empty one.
    qint32 top(qint32 slot) const
    {
        return m_ends[slot] > start(slot) ? m_indices.at(m_ends[slot] - 1) : -1;
    }
    IModelObject *resolve(CDocumentBase *document, qint32 slot) const
    {
        return DocModel::resolveLocationPath(document, m_indices.constData() + start(slot),
                                             m_ends[slot] - start(slot));
    }

private:
    qint32 start(qint32 slot) const { return slot == 0 ? 0 : m_ends[slot - 1]; }

    QVarLengthArray<qint32, 4 * kReferenceBatch> m_indices;
    qint32 m_ends[kReferenceBatch];
};

} // namespace

// Serialization

void IModelObject::write(IModelStream *stream, IProgressBase *progress, bool recursive)
{
    writeRecordHeader(stream, recursive);
    if (recursive) {
        for (IModelObject *child : qAsConst(m_children)) {
            writeClassName(stream, child);
            child->write(stream, progress, true);
        }
    }
    progress->step(1);
}

void IModelObject::writeRecordHeader(IModelStream *stream, bool recursive)
{
    CStreamVersion(0, 0, 2).write(stream);
    *stream << m_name;
    *stream << qint32(qRed(m_color)) << qint32(qGreen(m_color)) << qint32(qBlue(m_color))
            << qint32(qAlpha(m_color));
    *stream << qint32(recursive ? 1 : 0);
    if (recursive)
        *stream << qint32(childSize());
}

void IModelObject::writeClassName(IModelStream *stream, const IModelObject *object)
{
    *stream << DocModel::className(object->metaObject()).text;
}

namespace {

// What readRecordHeader() found besides a child count.
const qint32 kRecordFailed = -2;
const qint32 kNoChildSection = -1;

} // namespace

void IModelObject::read(IModelStream *stream, const CStreamVersion &version,
                        IProgressBase *progress)
{
    const ReadDepthGuard depth;
    if (depth.tooDeep()) {
        stream->setFailed();
        return;
    }
    const qint32 count = readRecordHeader(stream);
    if (count == kRecordFailed)
        return;
    if (count != kNoChildSection) {
        // The count is not trusted: the loop ends as soon as the data does.
        for (qint32 i = 0; i < count; ++i) {
            IModelObject *object = childForRecord(stream, i);
            if (!object)
                return;
            object->read(stream, version, progress);
            if (stream->isFailed())
                return;
        }
        removeSurplusChildren(count);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // The list grew one child at a time; a read tree mostly stays as it is.
        m_children.squeeze();
#endif
    }
    progress->step(1);
}

qint32 IModelObject::readRecordHeader(IModelStream *stream)
{
    CStreamVersion recordVersion;
    recordVersion.read(stream);
    QString name;
    qint32 red = 0, green = 0, blue = 0, alpha = 0;
    *stream >> name >> red >> green >> blue >> alpha;
    if (stream->isFailed())
        return kRecordFailed;

    const QString oldName = m_name;
    const QRgb oldColor = m_color;
    m_name = name;
    m_color = (QRgb(alpha) << 24) | ((QRgb(red) & 0xff) << 16) | ((QRgb(green) & 0xff) << 8)
        | (QRgb(blue) & 0xff);
    announceReadState(oldName, oldColor);

    if (recordVersion < CStreamVersion(0, 0, 2))
        return kNoChildSection;
    qint32 recursive = 0;
    *stream >> recursive;
    if (stream->isFailed())
        return kRecordFailed;
    if (recursive == 0)
        return kNoChildSection;
    qint32 count = 0;
    return DocModel::readCount(stream, count) ? count : kRecordFailed;
}

void IModelObject::announceReadState(const QString &oldName, QRgb oldColor)
{
    if (m_name == oldName && m_color == oldColor)
        return;
    // Read back by undo, the values belong to the record that re-creates the object.
    if (CDocumentBase *document = this->document()) {
        DocModel::CDocumentState *d = DocModel::CDocumentState::get(document);
        if (!document->operationStack()->isEnabled())
            d->unrecordedChange();
        if (m_name != oldName)
            d->changed(this, IModelObserver::CHANGE_NAME);
        if (m_color != oldColor)
            d->changed(this, IModelObserver::CHANGE_COLOR);
    }
    announceDisplayChanged();
}

IModelObject *IModelObject::childForRecord(IModelStream *stream, qint32 index)
{
    QString className;
    *stream >> className;
    if (stream->isFailed())
        return nullptr;
    IModelObject *existing = index < childSize() ? child(index) : nullptr;
    if (existing && QLatin1String(existing->metaObject()->className()) == className)
        return existing;
    IModelObject *object = IModelObjectFactory::create(className.toLatin1().constData());
    if (!object) {
        stream->setFailed();
        return nullptr;
    }
    object->insertInto(this, existing);
    return object;
}

void IModelObject::removeSurplusChildren(qint32 count)
{
    if (childSize() - count >= DocModel::kArrangeMinimum)
        prepareRemovalOfAll(true);
    while (childSize() > count)
        m_children.last()->destroy();
}

void IModelObject::addFoundReference(CDocumentBase *document, IModelObject *target,
                                     IModelObject *before)
{
    // What addReference() does. The target was found from the document, so only this object's
    // tree is asked for: walking up from the target would wait on memory once per reference.
    if (DocModel::treeRoot(this) != document)
        return;
    QList<IModelObject *> &referrers = target->m_referrers;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // A full list moves to a block twice its size, a fresh one: Qt's own growth reallocates,
    // which looks at the memory after the old block, far from anything read lately, where a
    // block of a size freed a moment ago is at hand.
    if (!referrers.isEmpty() && referrers.size() == referrers.capacity())
        referrers.reserve(2 * referrers.size() + 1);
#else
    // Most objects are referred to once, and a list of Qt 5 takes what is reserved; the first
    // block of a Qt 6 list is as large either way.
    if (referrers.isEmpty())
        referrers.reserve(1);
#endif
    const int position = before ? referenceIndex(before) : referenceSize();
    linkReference(position == -1 ? 0 : position, target);
}

int IModelObject::objectCount(bool recursive) const
{
    int count = 1;
    if (recursive) {
        for (const IModelObject *child : qAsConst(m_children))
            count += child->objectCount(true);
    }
    return count;
}

void IModelObject::writeReferences(IModelStream *stream)
{
    writeOwnReferences(stream);
    for (IModelObject *child : qAsConst(m_children))
        child->writeReferences(stream);
}

void IModelObject::writeOwnReferences(IModelStream *stream)
{
    CStreamVersion(0, 0, 1).write(stream);
    *stream << qint32(referenceSize());
    for (const IModelObject *reference : qAsConst(m_references))
        CModelLocation::write(stream, reference);
}

void IModelObject::readReferences(IModelStream *stream, const CStreamVersion &version)
{
    if (!readOwnReferences(stream, version))
        return;
    for (int i = 0; i < childSize(); ++i) {
        m_children.at(i)->readReferences(stream, version);
        if (stream->isFailed())
            return;
    }
}

bool IModelObject::readOwnReferences(IModelStream *stream, const CStreamVersion &version)
{
    // Locations read the same in every version so far.
    Q_UNUSED(version);
    CStreamVersion sectionVersion;
    sectionVersion.read(stream);
    qint32 count = 0;
    if (!DocModel::readCount(stream, count))
        return false;
    CDocumentBase *document = this->document();
    // Opened objects keep what they read: the list takes exactly that, up to a bound, since the
    // count is not trusted.
    if (m_references.isEmpty())
        m_references.reserve(std::min(count, kReferenceBatch));
    // The locations are read a batch ahead, which only moves through the stream, so that the
    // targets, far apart in a large document, are fetched from memory together instead of one
    // wait per reference. Each is resolved again where it is added: the hooks of the references
    // before it may have changed the tree.
    LocationBatch batch;
    for (qint32 first = 0; first < count; first += kReferenceBatch) {
        const qint32 size = std::min<qint32>(kReferenceBatch, count - first);
        qint32 read = 0;
        while (read < size && batch.read(stream, read)) {
            // Resolving starts in the document's list of children, which is large where the
            // targets are many: its entry is asked for while the next locations are read.
            const qint32 top = document ? batch.top(read) : -1;
            if (top >= 0 && top < document->childSize())
                DocModel::prefetchLine(&document->m_children.at(top));
            ++read;
        }
        if (document) {
            // Nothing has run since the locations were read: every object found is alive. The
            // back-link goes at the end of the target's list, which may move it as it grows.
            IModelObject *targets[kReferenceBatch];
            for (qint32 j = 0; j < read; ++j) {
                targets[j] = batch.resolve(document, j);
                if (targets[j])
                    DocModel::prefetchLine(&targets[j]->m_referrers);
            }
            for (qint32 j = 0; j < read; ++j) {
                if (targets[j] && !targets[j]->m_referrers.isEmpty()) {
                    const QList<IModelObject *> &referrers = targets[j]->m_referrers;
                    DocModel::prefetchLine(&referrers.constFirst());
                    DocModel::prefetchLine(&referrers.constLast() + 1);
                }
            }
        }
        for (qint32 j = 0; j < read; ++j) {
            IModelObject *target = document ? batch.resolve(document, j) : nullptr;
            if (!target) {
                stream->setFailed();
                return false;
            }
            const qint32 i = first + j;
            IModelObject *current = i < referenceSize() ? reference(i) : nullptr;
            if (target != current)
                addFoundReference(document, target, current);
        }
        if (read < size)
            return false;
    }
    while (referenceSize() > count)
        removeReference(referenceSize() - 1);
    return true;
}
