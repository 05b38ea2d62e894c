// SPDX-License-Identifier: MIT
// The item model over the object tree. Over 400 lines as one unit on purpose: the indexes, the
// observer that turns edits into row signals, renaming and drag and drop all work on one private
// state (the document, the pending changes, the drag's serial), which a split would expose.

#include <docmodel/ModelItemModel.h>

#include "document/DocumentBasePrivate.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelLocation.h>
#include <docmodel/ModelOperationStack.h>
#include <docmodel/Operation.h>
#include <docmodel/QtDataStream.h>
#include <docmodel/StreamVersion.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QMimeData>
#include <QtCore/QScopedPointer>
#include <QtCore/QSet>
#include <QtCore/QVector>
#include <QtGui/QColor>

#include <algorithm>

namespace {

const char kLocationsFormat[] = "application/x-docmodel-locations";

// The roles each kind of change touches; shared, so that announcing one allocates nothing. A
// rename's are made at start-up: a rename reads no guard of their first use.
const QVector<int> s_nameRoles {Qt::DisplayRole, Qt::EditRole};

const QVector<int> &nameRoles()
{
    return s_nameRoles;
}

const QVector<int> &colorRoles(bool decorated)
{
    static const QVector<int> withDecoration {Qt::DecorationRole, CModelItemModel::ColorRole};
    static const QVector<int> colorOnly {CModelItemModel::ColorRole};
    return decorated ? withDecoration : colorOnly;
}

const QVector<int> &iconRoles()
{
    static const QVector<int> roles {Qt::DecorationRole};
    return roles;
}

const QVector<int> &referenceRoles()
{
    static const QVector<int> roles {CModelItemModel::ReferenceCountRole};
    return roles;
}

const QVector<int> &referrerRoles()
{
    static const QVector<int> roles {CModelItemModel::ReferrerCountRole};
    return roles;
}

// What a host derives its display from is unknown: every role may change.
const QVector<int> &allRoles()
{
    static const QVector<int> roles;
    return roles;
}

int referrerCount(const IModelObject *object)
{
    int count = 0;
    for (QListIterator<IModelObject *> it = object->referrers(); it.hasNext(); it.next())
        ++count;
    return count;
}

// The path from the document down, for putting dragged objects in tree order.
QVector<int> pathOf(const IModelObject *object)
{
    QVector<int> path;
    for (; object->parentObject(); object = object->parentObject())
        path.append(object->indexInParent());
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

struct CModelItemModel::Private
{
    explicit Private(CModelItemModel *model)
        : q(model)
    {
        live().append(this);
    }
    ~Private() { live().removeOne(this); }

    // The models of this program: a move into another document deletes the originals through
    // the model they were dragged from.
    static QVector<Private *> &live()
    {
        static QVector<Private *> models;
        return models;
    }

    // The dragged objects of data, wherever in this program they were dragged from.
    static QList<IModelObject *> draggedAnywhere(const QMimeData *data)
    {
        for (const Private *model : qAsConst(live())) {
            const QList<IModelObject *> objects = model->draggedObjects(data);
            if (!objects.isEmpty())
                return objects;
        }
        return QList<IModelObject *>();
    }

    // The index of an object of the document, trusted to be one: what the observer calls name.
    // An index carries the parent of its object (null for the shown document's own row), as a
    // QStandardItemModel index carries its parent item: parent() then reads the parent, which
    // siblings share, instead of each child, and siblings hash apart by row in Qt's table of
    // persistent indexes.
    QModelIndex indexFor(IModelObject *object) const
    {
        if (object == document)
            return showDocument ? q->createIndex(0, 0, nullptr) : QModelIndex();
        return q->createIndex(object->indexInParent(), 0, object->parentObject());
    }

    void forgetParent() { lastParent = nullptr; }

    // The model connects to none of the document's own signals: a document with a receiver
    // emits its tree's change signals on every edit, heard or not. What it needs to know of the
    // document's end it reads from the document's state and learns from its stack, which the
    // document deletes last.
    void attach(CDocumentBase *newDocument)
    {
        forgetParent();
        document = newDocument;
        closedBefore = false;
        if (!document)
            return;
        closedBefore = CDocumentBase::Private::get(document)->closeStarted;
        document->addObserver(q);
        destroyedConnection = QObject::connect(document->operationStack(), &QObject::destroyed, q,
                                               [this] { documentDestroyed(); });
    }

    // Whether close() began while the model followed the document: its reset then ends inside
    // the document's destructor.
    bool closing() const
    {
        return document && !closedBefore && CDocumentBase::Private::get(document)->closeStarted;
    }

    void detach()
    {
        if (document)
            document->removeObserver(q);
        forget();
    }

    // Without touching the document, which may be half destroyed.
    void forget()
    {
        forgetParent();
        QObject::disconnect(destroyedConnection);
        document = nullptr;
        closedBefore = false;
    }

    // A document deleted without the reset of close(), or one whose reset is still open.
    void documentDestroyed()
    {
        if (resetting) {
            forget();
            resetting = false;
            q->endResetModel();
            return;
        }
        forget();
        q->beginResetModel();
        q->endResetModel();
    }

    // Reads the head of dragged locations: whether they name this model's document in this
    // program.
    bool readDragSource(CQtDataStream &stream) const
    {
        quint64 source = 0;
        qint64 process = 0;
        stream >> source >> process;
        return !stream.isFailed() && source == CDocumentBase::Private::get(document)->serial
            && process == QCoreApplication::applicationPid();
    }

    // Whether data was dragged from this model's document in this program.
    bool draggedFromHere(const QMimeData *data) const
    {
        if (!document || !data || !data->hasFormat(QLatin1String(kLocationsFormat)))
            return false;
        QByteArray bytes = data->data(QLatin1String(kLocationsFormat));
        QDataStream in(&bytes, QIODevice::ReadOnly);
        CQtDataStream stream(&in);
        return readDragSource(stream);
    }

    // The dragged objects still found in the document, in tree order, without the document
    // and without those below another dragged one (they move with it).
    QList<IModelObject *> draggedObjects(const QMimeData *data) const
    {
        QList<IModelObject *> objects;
        if (!document || !data || !data->hasFormat(QLatin1String(kLocationsFormat)))
            return objects;
        QByteArray bytes = data->data(QLatin1String(kLocationsFormat));
        QDataStream in(&bytes, QIODevice::ReadOnly);
        CQtDataStream stream(&in);
        if (!readDragSource(stream))
            return objects;
        qint32 count = 0;
        stream >> count;
        if (stream.isFailed() || count < 0)
            return objects;
        QSet<IModelObject *> found;
        for (qint32 i = 0; i < count; ++i) {
            CModelLocation location;
            location.read(&stream, CStreamVersion());
            if (stream.isFailed())
                return QList<IModelObject *>();
            IModelObject *object = location.resolve(document);
            if (object && object != document && !found.contains(object)) {
                found.insert(object);
                objects.append(object);
            }
        }
        QList<IModelObject *> tops;
        for (IModelObject *object : qAsConst(objects)) {
            bool below = false;
            for (IModelObject *up = object->parentObject(); up && !below; up = up->parentObject())
                below = found.contains(up);
            if (!below)
                tops.append(object);
        }
        QVector<QVector<int>> paths;
        paths.reserve(tops.size());
        for (IModelObject *object : qAsConst(tops))
            paths.append(pathOf(object));
        QVector<int> order(tops.size());
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return paths[a] < paths[b]; });
        QList<IModelObject *> sorted;
        sorted.reserve(tops.size());
        for (int i : qAsConst(order))
            sorted.append(tops.at(i));
        return sorted;
    }

    // The object a drop on parent goes into, or null where nothing may be dropped.
    IModelObject *dropTarget(const QModelIndex &parent) const
    {
        if (!document)
            return nullptr;
        if (!parent.isValid())
            return showDocument ? nullptr : document;
        return q->objectAt(parent);
    }

    static bool canMoveInto(const QList<IModelObject *> &objects, IModelObject *target)
    {
        if (objects.isEmpty())
            return false;
        // Nothing goes into itself or below itself.
        QSet<IModelObject *> line;
        for (IModelObject *up = target; up; up = up->parentObject())
            line.insert(up);
        for (IModelObject *object : objects) {
            if (line.contains(object) || !target->acceptsChild(object))
                return false;
        }
        return true;
    }

    // Whether objects, in their order, already stand in target right in front of before (at the
    // end when before is null).
    static bool standBefore(const QList<IModelObject *> &objects, IModelObject *target,
                            IModelObject *before)
    {
        const int end = before ? target->childIndex(before) : target->childSize();
        const int first = end - int(objects.size());
        if (end == -1 || first < 0)
            return false;
        for (int i = 0; i < objects.size(); ++i) {
            if (target->child(first + i) != objects.at(i))
                return false;
        }
        return true;
    }

    CModelItemModel *const q;
    CDocumentBase *document = nullptr;
    QMetaObject::Connection destroyedConnection;
    bool showDocument = false;
    // close() had begun when the model took the document.
    bool closedBefore = false;
    bool resetting = false;
    // The move between beforeMove() and afterMove() leaves every object where it is.
    bool moveRefused = false;
    // The children of the parent being reordered, in their order before it.
    QVector<IModelObject *> reordered;
    // The index parent() gave last and the object it is of. Views ask for the parent of one
    // sibling after another; the answer holds until the tree's shape changes, which every
    // observer call and reset forgets it for.
    IModelObject *lastParent = nullptr;
    QModelIndex lastParentIndex;
};

CModelItemModel::CModelItemModel(CDocumentBase *document, QObject *parent)
    : QAbstractItemModel(parent)
    , m_private(new Private(this))
{
    m_private->attach(document);
}

CModelItemModel::~CModelItemModel()
{
    m_private->detach();
}

CDocumentBase *CModelItemModel::document() const
{
    return m_private->document;
}

void CModelItemModel::setDocument(CDocumentBase *document)
{
    if (document == m_private->document)
        return;
    beginResetModel();
    m_private->detach();
    m_private->attach(document);
    endResetModel();
}

bool CModelItemModel::showDocument() const
{
    return m_private->showDocument;
}

void CModelItemModel::setShowDocument(bool show)
{
    if (show == m_private->showDocument)
        return;
    beginResetModel();
    m_private->showDocument = show;
    m_private->forgetParent();
    endResetModel();
}

QModelIndex CModelItemModel::indexOf(IModelObject *object) const
{
    if (!object || !m_private->document || object->document() != m_private->document)
        return QModelIndex();
    return m_private->indexFor(object);
}

IModelObject *CModelItemModel::objectAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    IModelObject *parent = static_cast<IModelObject *>(index.internalPointer());
    if (!parent)
        return m_private->document;
    return index.row() < parent->childSize() ? parent->child(index.row()) : nullptr;
}

QModelIndex CModelItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0 || parent.column() > 0)
        return QModelIndex();
    if (!parent.isValid()) {
        if (!m_private->document)
            return QModelIndex();
        if (m_private->showDocument)
            return row == 0 ? createIndex(0, 0, nullptr) : QModelIndex();
        return row < m_private->document->childSize()
            ? createIndex(row, 0, static_cast<IModelObject *>(m_private->document))
            : QModelIndex();
    }
    IModelObject *object = objectAt(parent);
    return object && row < object->childSize() ? createIndex(row, 0, object) : QModelIndex();
}

QModelIndex CModelItemModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.model() != this)
        return QModelIndex();
    IModelObject *parent = static_cast<IModelObject *>(child.internalPointer());
    if (!parent)
        return QModelIndex();
    if (parent != m_private->lastParent) {
        m_private->lastParentIndex = m_private->indexFor(parent);
        m_private->lastParent = parent;
    }
    return m_private->lastParentIndex;
}

int CModelItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid()) {
        if (!m_private->document)
            return 0;
        return m_private->showDocument ? 1 : m_private->document->childSize();
    }
    IModelObject *object = objectAt(parent);
    return object ? object->childSize() : 0;
}

int CModelItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : 1;
}

bool CModelItemModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant CModelItemModel::data(const QModelIndex &index, int role) const
{
    const IModelObject *object = objectAt(index);
    if (!object || index.column() != 0)
        return QVariant();
    return roleData(object, role);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
void CModelItemModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    // A delegate asks for several roles of one row at once: the object is found once.
    const IModelObject *object = index.column() == 0 ? objectAt(index) : nullptr;
    for (QModelRoleData &data : roleDataSpan)
        data.setData(object ? roleData(object, data.role()) : QVariant());
}
#endif

QVariant CModelItemModel::roleData(const IModelObject *object, int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return object->name();
    case Qt::DecorationRole:
        if (!object->icon().isNull())
            return object->icon();
        return QColor::fromRgba(object->color());
    case Qt::ToolTipRole:
    case ClassNameRole:
        return QString::fromLatin1(object->metaObject()->className());
    case ObjectRole:
        return QVariant::fromValue(static_cast<QObject *>(const_cast<IModelObject *>(object)));
    case ColorRole:
        return QColor::fromRgba(object->color());
    case ReferenceCountRole:
        return object->referenceSize();
    case ReferrerCountRole:
        return referrerCount(object);
    default:
        return QVariant();
    }
}

bool CModelItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    IModelObject *object = objectAt(index);
    if (!object || role != Qt::EditRole || index.column() != 0)
        return false;
    // The document announces the change: dataChanged() comes from there.
    object->setName(value.toString());
    return true;
}

Qt::ItemFlags CModelItemModel::flags(const QModelIndex &index) const
{
    IModelObject *object = objectAt(index);
    if (!object)
        return m_private->document && !m_private->showDocument ? Qt::ItemIsDropEnabled
                                                               : Qt::NoItemFlags;
    Qt::ItemFlags flags
        = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
    if (object != m_private->document)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QVariant CModelItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Name");
    return QAbstractItemModel::headerData(section, orientation, role);
}

QHash<int, QByteArray> CModelItemModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(ObjectRole, QByteArrayLiteral("object"));
    names.insert(ClassNameRole, QByteArrayLiteral("className"));
    names.insert(ColorRole, QByteArrayLiteral("color"));
    names.insert(ReferenceCountRole, QByteArrayLiteral("referenceCount"));
    names.insert(ReferrerCountRole, QByteArrayLiteral("referrerCount"));
    return names;
}

Qt::DropActions CModelItemModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions CModelItemModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

QStringList CModelItemModel::mimeTypes() const
{
    return QStringList {QLatin1String(kLocationsFormat), CDocumentBase::mimeType()};
}

QMimeData *CModelItemModel::mimeData(const QModelIndexList &indexes) const
{
    QList<IModelObject *> objects;
    for (const QModelIndex &index : indexes) {
        IModelObject *object = objectAt(index);
        if (object && object != m_private->document && !objects.contains(object))
            objects.append(object);
    }
    if (objects.isEmpty())
        return nullptr;
    // Which document, in which process: locations mean nothing anywhere else.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        CQtDataStream stream(&out);
        stream << CDocumentBase::Private::get(m_private->document)->serial
               << qint64(QCoreApplication::applicationPid()) << qint32(objects.size());
        for (const IModelObject *object : qAsConst(objects))
            CModelLocation::write(&stream, object);
    }
    auto *data = new QMimeData;
    data->setData(QLatin1String(kLocationsFormat), bytes);
    // The objects themselves, for a copy and for a move into another document or program.
    const QScopedPointer<QMimeData> copy(m_private->document->copy(objects));
    if (copy)
        data->setData(CDocumentBase::mimeType(), copy->data(CDocumentBase::mimeType()));
    return data;
}

bool CModelItemModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int column,
                                      const QModelIndex &parent) const
{
    if ((action != Qt::MoveAction && action != Qt::CopyAction) || column > 0)
        return false;
    IModelObject *target = m_private->dropTarget(parent);
    if (!target)
        return false;
    if (action == Qt::MoveAction && m_private->draggedFromHere(data))
        return Private::canMoveInto(m_private->draggedObjects(data), target);
    return m_private->document->canPaste(data, target);
}

bool CModelItemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                   int column, const QModelIndex &parent)
{
    if ((action != Qt::MoveAction && action != Qt::CopyAction) || column > 0)
        return false;
    IModelObject *target = m_private->dropTarget(parent);
    if (!target)
        return false;
    if (action == Qt::CopyAction || !m_private->draggedFromHere(data))
        return dropCopy(data, action, row, target);
    const QList<IModelObject *> objects = m_private->draggedObjects(data);
    if (!Private::canMoveInto(objects, target))
        return false;
    // The place is the first sibling from row on that stays where it is.
    IModelObject *before = nullptr;
    if (row >= 0) {
        for (int i = row; i < target->childSize() && !before; ++i) {
            if (!objects.contains(target->child(i)))
                before = target->child(i);
        }
    }
    // A drop of rows where they already stand, such as a row just below itself, is no edit.
    if (Private::standBefore(objects, target, before))
        return true;
    {
        COperation operation(m_private->document,
                             objects.size() > 1 ? tr("Move %1 objects").arg(objects.size())
                                                : QString());
        for (IModelObject *object : objects)
            object->moveTo(target, before);
    }
    // A view that asks to remove the dragged rows afterwards finds no removeRows() here: the
    // move is complete.
    return true;
}

bool CModelItemModel::dropCopy(const QMimeData *data, Qt::DropAction action, int row,
                               IModelObject *target)
{
    IModelObject *before = row >= 0 && row < target->childSize() ? target->child(row) : nullptr;
    // A move from another document of this program takes the originals away there, as one entry
    // of that document; from another program the originals stay with it.
    const QList<IModelObject *> originals
        = action == Qt::MoveAction ? Private::draggedAnywhere(data) : QList<IModelObject *>();
    if (m_private->document->paste(data, target, before).isEmpty())
        return false;
    if (!originals.isEmpty()) {
        CDocumentBase *source = originals.first()->document();
        COperation operation(
            source, originals.size() > 1 ? tr("Move %1 objects").arg(originals.size()) : QString());
        for (IModelObject *original : originals)
            original->destroy();
    }
    return true;
}

void CModelItemModel::beforeInsert(IModelObject *parent, int first, int last)
{
    m_private->forgetParent();
    beginInsertRows(m_private->indexFor(parent), first, last);
}

void CModelItemModel::afterInsert(IModelObject *, int, int)
{
    m_private->forgetParent();
    endInsertRows();
}

void CModelItemModel::beforeRemove(IModelObject *parent, int first, int last)
{
    m_private->forgetParent();
    beginRemoveRows(m_private->indexFor(parent), first, last);
}

void CModelItemModel::afterRemove(IModelObject *, int, int)
{
    m_private->forgetParent();
    endRemoveRows();
}

void CModelItemModel::beforeMove(IModelObject *sourceParent, int sourceRow,
                                 IModelObject *destinationParent, int destinationRow)
{
    m_private->forgetParent();
    // Qt refuses only a move that leaves the child where it is.
    m_private->moveRefused = !beginMoveRows(m_private->indexFor(sourceParent), sourceRow, sourceRow,
                                            m_private->indexFor(destinationParent), destinationRow);
    Q_ASSERT(!m_private->moveRefused
             || (sourceParent == destinationParent
                 && (destinationRow == sourceRow || destinationRow == sourceRow + 1)));
}

void CModelItemModel::afterMove(IModelObject *, int, IModelObject *, int)
{
    m_private->forgetParent();
    if (!m_private->moveRefused)
        endMoveRows();
    m_private->moveRefused = false;
}

void CModelItemModel::beforeReorder(IModelObject *parent)
{
    m_private->forgetParent();
    QVector<IModelObject *> &reordered = m_private->reordered;
    reordered.resize(parent->childSize());
    for (int i = 0; i < reordered.size(); ++i)
        reordered[i] = parent->child(i);
    Q_EMIT layoutAboutToBeChanged({QPersistentModelIndex(m_private->indexFor(parent))},
                                  QAbstractItemModel::VerticalSortHint);
}

void CModelItemModel::afterReorder(IModelObject *parent)
{
    m_private->forgetParent();
    // Only the indexes of parent's children change, from each child's old row to its new one:
    // the cost follows parent's children, not the document. The indexes below them carry
    // the children, which stay what they were.
    const QVector<IModelObject *> &reordered = m_private->reordered;
    QModelIndexList from;
    QModelIndexList to;
    for (int row = 0; row < reordered.size(); ++row) {
        const int moved = reordered.at(row)->indexInParent();
        if (moved != row) {
            from.append(createIndex(row, 0, parent));
            to.append(createIndex(moved, 0, parent));
        }
    }
    m_private->reordered.clear();
    if (!from.isEmpty())
        changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({QPersistentModelIndex(m_private->indexFor(parent))},
                         QAbstractItemModel::VerticalSortHint);
}

void CModelItemModel::objectChanged(IModelObject *object, ChangeKind kind)
{
    const QVector<int> *roles = nullptr;
    // Only a reference may lead out of the tree, to an object that was moved away; every other
    // change is announced by the document of the object itself, and the walk up to it would cost
    // each rename the depth of the tree.
    bool mayBeOutside = false;
    // A rename, the usual change, is told apart before the switch: its table is one more line
    // that a rename coming cold would wait for.
    if (kind == CHANGE_NAME) {
        roles = &nameRoles();
    } else {
        switch (kind) {
        case CHANGE_COLOR:
            roles = &colorRoles(object->icon().isNull());
            break;
        case CHANGE_ICON:
            roles = &iconRoles();
            break;
        case CHANGE_REFERENCES:
            roles = &referenceRoles();
            mayBeOutside = true;
            break;
        case CHANGE_REFERRERS:
            roles = &referrerRoles();
            mayBeOutside = true;
            break;
        case CHANGE_DISPLAY:
            roles = &allRoles();
            break;
        default:
            // The host's own kinds change nothing the model shows.
            return;
        }
    }
    if (mayBeOutside && object->document() != m_private->document)
        return;
    Q_ASSERT(object->document() == m_private->document);
    const QModelIndex index = m_private->indexFor(object);
    if (index.isValid())
        Q_EMIT dataChanged(index, index, *roles);
}

void CModelItemModel::beforeReset()
{
    m_private->forgetParent();
    if (m_private->resetting)
        return;
    m_private->resetting = true;
    beginResetModel();
}

void CModelItemModel::afterReset()
{
    m_private->forgetParent();
    if (!m_private->resetting)
        return;
    // After close() the document is being deleted: its tree is gone, and so is it.
    if (m_private->closing())
        m_private->detach();
    m_private->resetting = false;
    endResetModel();
}
