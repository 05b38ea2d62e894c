// SPDX-License-Identifier: MIT
// The clipboard members of CDocumentBase: copied objects as data that any document of the same
// format, in this program or another, can paste. Over 400 lines as one unit on purpose: the data
// is written and read here side by side, so that the two halves of its format cannot drift apart.

#include <docmodel/DocumentBase.h>

#include "document/DocumentBasePrivate.h"
#include "persistence/ReadLimits.h"

#include <docmodel/DroppedReference.h>
#include <docmodel/IModelObjectFactory.h>
#include <docmodel/IModelStream.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelLocation.h>
#include <docmodel/Operation.h>
#include <docmodel/QtDataStream.h>
#include <docmodel/StreamVersion.h>

#include <QtCore/QDataStream>
#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QVector>
#include <QtCore/QtEndian>

#include <algorithm>

namespace {

const char kMimeType[] = "application/x-docmodel";
// The layout of the data around the records; a reader takes any patch of its major.minor.
const CStreamVersion kLayout(0, 0, 1);
const CStreamVersion kReferencesLayout(0, 0, 1);
constexpr qint32 kInsideCopy = 0;
constexpr qint32 kOutside = 1;
constexpr int kIdentitySize = 16;

QVector<int> pathOf(const IModelObject *object)
{
    QVector<int> path;
    for (; object->parentObject(); object = object->parentObject())
        path.prepend(object->indexInParent());
    return path;
}

// The objects of document among objects that no other of them holds, once each, in tree order.
QList<IModelObject *> topMost(const CDocumentBase *document, const QList<IModelObject *> &objects)
{
    QSet<IModelObject *> chosen;
    for (IModelObject *object : objects) {
        if (object && object != document && object->document() == document)
            chosen.insert(object);
    }
    QVector<QPair<QVector<int>, IModelObject *>> tops;
    for (IModelObject *object : qAsConst(chosen)) {
        bool below = false;
        for (IModelObject *up = object->parentObject(); up && !below; up = up->parentObject())
            below = chosen.contains(up);
        if (!below)
            tops.append(qMakePair(pathOf(object), object));
    }
    std::sort(tops.begin(), tops.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<IModelObject *> result;
    result.reserve(tops.size());
    for (const auto &top : qAsConst(tops))
        result.append(top.second);
    return result;
}

// Every object of the subtrees of tops, in the pre-order the record passes use.
template<typename Object>
QVector<Object *> preOrder(const QList<Object *> &tops)
{
    QVector<Object *> objects;
    QVector<Object *> pending;
    for (auto it = tops.crbegin(); it != tops.crend(); ++it)
        pending.append(*it);
    while (!pending.isEmpty()) {
        Object *object = pending.takeLast();
        objects.append(object);
        for (int i = object->childSize() - 1; i >= 0; --i)
            pending.append(object->child(i));
    }
    return objects;
}

// Writes the location of an outside object leaf first, as CModelLocation does; with cut set, as
// it is once the objects of cut have left their parents.
void writeLocation(IModelStream *stream, const IModelObject *object,
                   const QHash<const IModelObject *, QVector<int>> *cut)
{
    if (!cut) {
        CModelLocation::write(stream, object);
        return;
    }
    QVector<int> indices;
    for (const IModelObject *up = object; up->parentObject(); up = up->parentObject()) {
        int index = up->indexInParent();
        const QVector<int> gone = cut->value(up->parentObject());
        index -= int(std::lower_bound(gone.cbegin(), gone.cend(), index) - gone.cbegin());
        indices.append(index);
    }
    *stream << qint32(indices.size());
    for (int index : qAsConst(indices))
        *stream << qint32(index);
}

QByteArray identityOf(CDocumentBase::Private *d)
{
    if (d->identity.isEmpty()) {
        quint32 words[kIdentitySize / 4];
        QRandomGenerator::system()->generate(std::begin(words), std::end(words));
        d->identity = QByteArray(reinterpret_cast<const char *>(words), kIdentitySize);
    }
    return d->identity;
}

QByteArray writeCopy(CDocumentBase *document, const QList<IModelObject *> &tops, bool cutting)
{
    QHash<const IModelObject *, QVector<int>> gone;
    if (cutting) {
        for (const IModelObject *top : tops)
            gone[top->parentObject()].append(top->indexInParent());
        for (QVector<int> &indices : gone)
            std::sort(indices.begin(), indices.end());
    }
    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::WriteOnly);
    CQtDataStream stream(&data);
    kLayout.write(&stream);
    stream << document->formatName();
    document->fileVersion().write(&stream);
    // As words: the stream keeps a QByteArray as text, which ends at the first zero byte.
    const QByteArray identity = identityOf(CDocumentBase::Private::get(document));
    for (int i = 0; i < kIdentitySize; i += 4)
        stream << qFromUnaligned<quint32>(identity.constData() + i);
    stream << qint32(tops.size());
    IProgressBase progress;
    for (IModelObject *top : tops) {
        stream << QString::fromLatin1(top->metaObject()->className());
        top->write(&stream, &progress, true);
    }

    const QVector<IModelObject *> objects = preOrder(tops);
    QHash<const IModelObject *, qint32> position;
    position.reserve(objects.size());
    for (int i = 0; i < objects.size(); ++i)
        position.insert(objects.at(i), qint32(i));
    for (IModelObject *object : objects) {
        kReferencesLayout.write(&stream);
        stream << qint32(object->referenceSize());
        for (int i = 0; i < object->referenceSize(); ++i) {
            const IModelObject *target = object->reference(i);
            const auto found = position.constFind(target);
            if (found != position.cend()) {
                stream << kInsideCopy << found.value();
                continue;
            }
            stream << kOutside;
            writeLocation(&stream, target, cutting ? &gone : nullptr);
            stream << QString::fromLatin1(target->metaObject()->className()) << target->name();
        }
    }
    return bytes;
}

// Pasted data read into objects that stand in no document yet. Nothing of it touches the target
// until every byte has been read and found sound.
class CPastedCopy
{
public:
    struct Outside
    {
        CModelLocation location;
        QString className;
        QString name;
    };
    // A reference of a pasted object: a position in objects, or -1 - i for outside[i].
    using Reference = qint32;

    CPastedCopy() = default;
    ~CPastedCopy() { qDeleteAll(tops); }

    bool read(CDocumentBase *document, const QMimeData *data);
    QList<IModelObject *> take()
    {
        const QList<IModelObject *> taken = tops;
        tops.clear();
        return taken;
    }

    QByteArray source;
    QList<IModelObject *> tops;
    QVector<IModelObject *> objects;
    // The index in tops of each object's subtree.
    QVector<int> topOf;
    // objects[i]'s references are references[firstReference[i] .. firstReference[i + 1]).
    QVector<int> firstReference;
    QVector<Reference> references;
    QVector<Outside> outside;
    int depth = 0;

private:
    Q_DISABLE_COPY(CPastedCopy)

    bool readRecords(IModelStream *stream, const CStreamVersion &version);
    bool readReferences(IModelStream *stream, const CStreamVersion &version);
};

bool CPastedCopy::read(CDocumentBase *document, const QMimeData *data)
{
    if (!data || !data->hasFormat(QLatin1String(kMimeType)))
        return false;
    const QByteArray bytes = data->data(QLatin1String(kMimeType));
    QDataStream in(bytes);
    CQtDataStream stream(&in);
    CStreamVersion layout;
    layout.read(&stream);
    QString format;
    stream >> format;
    CStreamVersion version;
    version.read(&stream);
    for (int i = 0; i < kIdentitySize; i += 4) {
        quint32 word = 0;
        stream >> word;
        source.append(reinterpret_cast<const char *>(&word), sizeof word);
    }
    qint32 count = 0;
    if (stream.isFailed() || CStreamVersion(layout.majorVersion(), layout.minorVersion()) > kLayout
        || format != document->formatName() || version > document->fileVersion()
        || !DocModel::readCount(&stream, count) || count == 0)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        if (!readRecords(&stream, version))
            return false;
    }
    objects = preOrder(tops);
    topOf.reserve(objects.size());
    for (int t = 0; t < tops.size(); ++t) {
        const int size = tops.at(t)->objectCount(true);
        for (int i = 0; i < size; ++i)
            topOf.append(t);
    }
    return readReferences(&stream, version) && in.atEnd();
}

bool CPastedCopy::readRecords(IModelStream *stream, const CStreamVersion &version)
{
    QString className;
    *stream >> className;
    if (stream->isFailed())
        return false;
    IModelObject *top = IModelObjectFactory::create(className.toLatin1().constData());
    if (!top)
        return false;
    tops.append(top);
    // A detached object records nothing: the paste's entry holds the insertions alone.
    IProgressBase progress;
    top->read(stream, version, &progress);
    if (stream->isFailed())
        return false;
    // Depth, without recursion: a hostile copy may be as deep as read() allows.
    struct Frame
    {
        const IModelObject *object;
        int next;
    };
    QVector<Frame> path;
    path.append({top, 0});
    while (!path.isEmpty()) {
        Frame &frame = path.last();
        if (frame.next == frame.object->childSize()) {
            path.removeLast();
            continue;
        }
        const IModelObject *child = frame.object->child(frame.next++);
        path.append({child, 0});
        depth = std::max(depth, int(path.size()) - 1);
    }
    return true;
}

bool CPastedCopy::readReferences(IModelStream *stream, const CStreamVersion &version)
{
    firstReference.reserve(objects.size() + 1);
    for (int i = 0; i < objects.size(); ++i) {
        firstReference.append(references.size());
        CStreamVersion layout;
        layout.read(stream);
        qint32 count = 0;
        if (CStreamVersion(layout.majorVersion(), layout.minorVersion()) > kReferencesLayout
            || !DocModel::readCount(stream, count))
            return false;
        // Grows with the references actually present, never with the count alone.
        for (qint32 r = 0; r < count; ++r) {
            qint32 kind = -1;
            *stream >> kind;
            if (kind == kInsideCopy) {
                qint32 target = -1;
                *stream >> target;
                if (stream->isFailed() || target < 0 || target >= objects.size())
                    return false;
                references.append(target);
            } else if (kind == kOutside) {
                Outside reference;
                reference.location.read(stream, version);
                *stream >> reference.className >> reference.name;
                if (stream->isFailed())
                    return false;
                references.append(-1 - qint32(outside.size()));
                outside.append(reference);
            } else
                return false;
        }
    }
    firstReference.append(references.size());
    return !stream->isFailed();
}

int depthOf(const IModelObject *object)
{
    int depth = 0;
    for (; object->parentObject(); object = object->parentObject())
        ++depth;
    return depth;
}

// Whether the copy may go into parent: not deeper than a file may hold, and each top-most
// object taken by the parent.
bool fitsInto(const CPastedCopy *copy, const IModelObject *parent)
{
    if (depthOf(parent) + 1 + copy->depth > DocModel::kMaxTreeDepth)
        return false;
    for (const IModelObject *top : copy->tops) {
        if (!parent->acceptsChild(top))
            return false;
    }
    return true;
}

QString objectsText(const char *one, const char *several, const QList<IModelObject *> &objects)
{
    return objects.size() == 1 ? CDocumentBase::tr(one).arg(objects.first()->name())
                               : CDocumentBase::tr(several, nullptr, int(objects.size()));
}

// Inserts the copy's subtrees, the t-th where place(t) says, and links their references, inside
// the caller's operation. Outside objects are found before anything moves: the insertions shift
// the locations that name them.
template<typename Place>
void insertPasted(CDocumentBase *document, CPastedCopy *copy, const Place &place)
{
    CDocumentBase::Private *const d = CDocumentBase::Private::get(document);
    const bool home = copy->source == identityOf(d);
    QVector<IModelObject *> found(copy->outside.size(), nullptr);
    for (int i = 0; home && i < found.size(); ++i) {
        const CPastedCopy::Outside &outside = copy->outside.at(i);
        IModelObject *object = outside.location.resolve(document);
        if (object && QLatin1String(object->metaObject()->className()) == outside.className
            && (object == document || object->name() == outside.name))
            found[i] = object;
    }

    const QVector<IModelObject *> &objects = copy->objects;
    // References inside one subtree are linked while it stands alone: undoing its insertion
    // takes them along, so they need no records of their own.
    for (int i = 0; i < objects.size(); ++i) {
        for (int r = copy->firstReference.at(i); r < copy->firstReference.at(i + 1); ++r) {
            const qint32 target = copy->references.at(r);
            if (target >= 0 && copy->topOf.at(target) == copy->topOf.at(i))
                objects.at(i)->addReference(objects.at(target), nullptr);
        }
    }
    const QList<IModelObject *> tops = copy->take();
    for (int t = 0; t < tops.size(); ++t) {
        const QPair<IModelObject *, IModelObject *> where = place(t);
        tops.at(t)->insertInto(where.first, where.second);
    }
    for (int i = 0; i < objects.size(); ++i) {
        IModelObject *object = objects.at(i);
        const int first = copy->firstReference.at(i);
        int index = 0;
        for (int r = first; r < copy->firstReference.at(i + 1); ++r) {
            const qint32 target = copy->references.at(r);
            if (target >= 0) {
                if (copy->topOf.at(target) != copy->topOf.at(i))
                    object->insertReference(index, objects.at(target));
                ++index;
            } else if (IModelObject *kept = found.at(-1 - target)) {
                object->insertReference(index++, kept);
            } else {
                const CPastedCopy::Outside &outside = copy->outside.at(-1 - target);
                d->droppedReferences.append({object, r - first, outside.className, outside.name});
            }
        }
    }
}

} // namespace

QString CDocumentBase::mimeType()
{
    return QLatin1String(kMimeType);
}

QMimeData *CDocumentBase::copy(const QList<IModelObject *> &objects) const
{
    const QList<IModelObject *> tops = topMost(this, objects);
    if (tops.isEmpty())
        return nullptr;
    // formatName(), fileVersion() and write() are not const, but a copy changes nothing.
    auto *data = new QMimeData;
    data->setData(mimeType(), writeCopy(const_cast<CDocumentBase *>(this), tops, false));
    return data;
}

bool CDocumentBase::canPaste(const QMimeData *data) const
{
    CPastedCopy copy;
    return copy.read(const_cast<CDocumentBase *>(this), data);
}

bool CDocumentBase::canPaste(const QMimeData *data, const IModelObject *parent) const
{
    if (!parent || parent->document() != this)
        return false;
    CPastedCopy copy;
    return copy.read(const_cast<CDocumentBase *>(this), data) && fitsInto(&copy, parent);
}

QList<IModelObject *> CDocumentBase::paste(const QMimeData *data, IModelObject *parent,
                                           IModelObject *before)
{
    m_private->droppedReferences.clear();
    if (!parent || parent->document() != this)
        return QList<IModelObject *>();
    CPastedCopy copy;
    if (!copy.read(this, data) || !fitsInto(&copy, parent))
        return QList<IModelObject *>();
    const QList<IModelObject *> pasted = copy.tops;
    COperation operation(
        this, objectsText(QT_TR_NOOP("Paste %1"), QT_TR_NOOP("Paste %n objects"), pasted));
    insertPasted(this, &copy, [parent, before](int) { return qMakePair(parent, before); });
    return pasted;
}

QMimeData *CDocumentBase::cut(const QList<IModelObject *> &objects)
{
    const QList<IModelObject *> tops = topMost(this, objects);
    if (tops.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(mimeType(), writeCopy(this, tops, true));
    COperation operation(this,
                         objectsText(QT_TR_NOOP("Cut %1"), QT_TR_NOOP("Cut %n objects"), tops));
    for (IModelObject *top : tops)
        top->destroy();
    return data;
}

QList<IModelObject *> CDocumentBase::duplicate(const QList<IModelObject *> &objects)
{
    m_private->droppedReferences.clear();
    const QList<IModelObject *> originals = topMost(this, objects);
    if (originals.isEmpty())
        return QList<IModelObject *>();
    QMimeData data;
    data.setData(mimeType(), writeCopy(this, originals, false));
    CPastedCopy copy;
    if (!copy.read(this, &data))
        return QList<IModelObject *>();
    const QList<IModelObject *> copies = copy.tops;
    COperation operation(
        this,
        objectsText(QT_TR_NOOP("Duplicate %1"), QT_TR_NOOP("Duplicate %n objects"), originals));
    insertPasted(this, &copy, [&originals](int i) {
        // Earlier copies stand before this original already: its next sibling is taken now.
        IModelObject *original = originals.at(i);
        IModelObject *parent = original->parentObject();
        const int next = original->indexInParent() + 1;
        return qMakePair(parent, next < parent->childSize() ? parent->child(next) : nullptr);
    });
    return copies;
}

QList<CDroppedReference> CDocumentBase::droppedReferences() const
{
    return m_private->droppedReferences;
}
