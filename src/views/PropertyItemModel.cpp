// SPDX-License-Identifier: MIT
#include <docmodel/PropertyItemModel.h>

#include <docmodel/IModelObject.h>

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointF>
#include <QtCore/QVector>
#include <QtGui/QColor>

#include <functional>

namespace {

// Rows that are no Q_PROPERTY of the object.
enum { NameRow = -1, ColorRow = -2 };

// The signals of IModelObject after which a value may differ: everything but the messages and
// the deletion, which the model hears apart.
const char *const changeSignals[] = {
    "onStateChanged()",      "onDisplayChanged()",    "onPropertyChanged()", "onGeometryChanged()",
    "onParameterChanged()",  "onChildOrderChanged()", "onChildInserted()",   "onChildRemoved()",
    "onReferenceInserted()", "onReferenceRemoved()"};

} // namespace

// Receives the change signals of any signature, which only a slot of a meta-object can.
class CPropertyRefresher : public QObject
{
    Q_OBJECT

public:
    explicit CPropertyRefresher(std::function<void()> refresh)
        : m_refresh(std::move(refresh))
    { }

public Q_SLOTS:
    // The slot takes no argument, so a signal with any parameter list can be connected to it; the
    // arguments are dropped and refresh() reads the values anew.
    void refresh() { m_refresh(); }

private:
    std::function<void()> m_refresh;
};

// Row i of the model is rows[i], and values[i] is the value last announced for it. The two vectors
// grow and are cleared together, since refresh() uses one index for both.
struct CPropertyItemModel::Private
{
    struct Row
    {
        QByteArray name;
        // Index in the object's meta-object, or NameRow or ColorRow.
        int property;
    };

    explicit Private(CPropertyItemModel *model)
        : q(model)
        , refresher([this] { refresh(); })
    { }

    // Quietly, unlike checkIndex(): views ask with invalid indexes.
    bool holds(const QModelIndex &index) const
    {
        // isValid() has ruled out negative rows and columns, so the upper bounds are enough here.
        return index.isValid() && index.model() == q && index.row() < rows.size()
            && index.column() <= ValueColumn;
    }

    QMetaProperty metaProperty(const Row &row) const
    {
        return object->metaObject()->property(row.property);
    }

    // Needs a non-null object, which the callers check first.
    QVariant read(const Row &row) const
    {
        // The two marker rows must be handled before metaProperty(), because their negative
        // numbers are no index into the meta-object.
        switch (row.property) {
        case NameRow:
            return object->name();
        case ColorRow:
            return QColor::fromRgba(object->color());
        default:
            break;
        }
        const QMetaProperty property = metaProperty(row);
        const QVariant value = property.read(object);
        // Compared and edited as numbers, whatever type the enumeration registered.
        return property.isEnumType() ? QVariant(value.toInt()) : value;
    }

    // Appends to rows, values and connections without clearing them, so the earlier object must
    // have been detached. It emits nothing itself: setObject() wraps it in a model reset. A null
    // object leaves the model without rows.
    void attach(IModelObject *newObject)
    {
        object = newObject;
        if (!object)
            return;
        rows.append({QByteArrayLiteral("name"), NameRow});
        rows.append({QByteArrayLiteral("color"), ColorRow});
        const QMetaObject *metaObject = object->metaObject();
        // Qt numbers inherited properties first, so starting at the count of IModelObject skips
        // its own and those of QObject. With 4 of them, the first property a subclass adds has
        // index 4.
        for (int i = IModelObject::staticMetaObject.propertyCount();
             i < metaObject->propertyCount(); ++i) {
            const QMetaProperty property = metaObject->property(i);
            const QByteArray name(property.name());
            // A subclass may declare its own "name" or "color"; a second row of that name would be
            // out of reach of rowOf(), which returns the first match.
            if (!property.isReadable() || name == "name" || name == "color")
                continue;
            rows.append({name, i});
            // If the notify signal is also among changeSignals, refresh() runs twice for one
            // emission; the second run finds the values equal and emits nothing.
            if (property.hasNotifySignal())
                connections.append(
                    QObject::connect(object, property.notifySignal(), &refresher, refreshSlot()));
        }
        for (const char *signature : changeSignals) {
            const int index = IModelObject::staticMetaObject.indexOfSignal(signature);
            // The lookup by text happens at run time, so a signature that no longer matches
            // IModelObject shows up here as -1 in builds with assertions.
            Q_ASSERT_X(index != -1, "CPropertyItemModel", signature);
            connections.append(QObject::connect(
                object, IModelObject::staticMetaObject.method(index), &refresher, refreshSlot()));
        }
        // onDestroyed() comes while the object is whole; destroyed() also after a plain delete or
        // the end of its document.
        connections.append(
            QObject::connect(object, &IModelObject::onDestroyed, q, [this] { objectDeleted(); }));
        connections.append(
            QObject::connect(object, &QObject::destroyed, q, [this] { objectDeleted(); }));
        // Read in the order of rows, and as the baseline for refresh(): without it the first
        // signal would have nothing to compare with.
        values.reserve(rows.size());
        for (const Row &row : qAsConst(rows))
            values.append(read(row));
    }

    // Without touching the object, which may be half destroyed.
    void detach()
    {
        // The stored handles are enough to disconnect, so the object pointer is not followed.
        for (const QMetaObject::Connection &connection : qAsConst(connections))
            QObject::disconnect(connection);
        connections.clear();
        object = nullptr;
        rows.clear();
        values.clear();
    }

    // Both deletion signals lead here. Whichever comes first sets object to null, and a later call
    // returns at once.
    void objectDeleted()
    {
        if (!object)
            return;
        // beginRemoveRows() needs a last row no smaller than the first; no rows would give the
        // range 0 to -1.
        if (rows.isEmpty()) {
            detach();
            return;
        }
        // No value is read while the rows go.
        for (const QMetaObject::Connection &connection : qAsConst(connections))
            QObject::disconnect(connection);
        connections.clear();
        // Cleared before the removal is announced, so a view that asks during beginRemoveRows()
        // still finds the old row count but gets an empty QVariant from data().
        object = nullptr;
        q->beginRemoveRows(QModelIndex(), 0, int(rows.size()) - 1);
        rows.clear();
        values.clear();
        q->endRemoveRows();
    }

    // One dataChanged() for each row whose value differs from the one last announced.
    void refresh()
    {
        if (!object)
            return;
        // The size is read again on each pass, so the loop ends if a slot of dataChanged()
        // detaches the object and empties the rows.
        for (int i = 0; i < rows.size(); ++i) {
            const QVariant value = read(rows.at(i));
            if (value == values.at(i))
                continue;
            // Stored before the signal, so that a refresh() started from a slot of dataChanged()
            // does not announce the same value again.
            values[i] = value;
            const QModelIndex index = q->index(i, ValueColumn);
            Q_EMIT q->dataChanged(index, index);
        }
    }

    static QMetaMethod refreshSlot()
    {
        const QMetaObject &metaObject = CPropertyRefresher::staticMetaObject;
        return metaObject.method(metaObject.indexOfSlot("refresh()"));
    }

    CPropertyItemModel *q;
    CPropertyRefresher refresher;
    IModelObject *object = nullptr;
    QVector<Row> rows;
    QVector<QVariant> values;
    QVector<QMetaObject::Connection> connections;
};

CPropertyItemModel::CPropertyItemModel(IModelObject *object, QObject *parent)
    : QAbstractTableModel(parent)
    , m_private(new Private(this))
{
    // No reset is needed, as no view can know the model yet.
    m_private->attach(object);
}

CPropertyItemModel::~CPropertyItemModel()
{
    // The deletion lambdas hang on the model as their context, which QObject gives up only in its
    // own destructor. Disconnecting here keeps them from running on a deleted Private.
    m_private->detach();
    delete m_private;
}

IModelObject *CPropertyItemModel::object() const
{
    return m_private->object;
}

// Giving the same object again is no shortcut: its rows are rebuilt and its values read anew.
void CPropertyItemModel::setObject(IModelObject *object)
{
    beginResetModel();
    m_private->detach();
    m_private->attach(object);
    endResetModel();
}

QByteArray CPropertyItemModel::propertyName(int row) const
{
    if (row < 0 || row >= m_private->rows.size())
        return QByteArray();
    return m_private->rows.at(row).name;
}

// With an object attached, "name" gives 0 and "color" 1; an unknown name gives -1.
int CPropertyItemModel::rowOf(const QByteArray &propertyName) const
{
    for (int i = 0; i < m_private->rows.size(); ++i) {
        if (m_private->rows.at(i).name == propertyName)
            return i;
    }
    return -1;
}

int CPropertyItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_private->rows.size());
}

int CPropertyItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CPropertyItemModel::data(const QModelIndex &index, int role) const
{
    if (!m_private->holds(index) || !m_private->object)
        return QVariant();
    const Private::Row &row = m_private->rows.at(index.row());
    if (index.column() == NameColumn)
        return role == Qt::DisplayRole ? QVariant(QString::fromLatin1(row.name)) : QVariant();

    // Read from the object at the time of the call, not from values, so a view may see a value
    // that refresh() has yet to announce.
    const QVariant value = m_private->read(row);
    switch (role) {
    case Qt::EditRole:
        return value;
    case Qt::DecorationRole:
        return row.property == ColorRow ? value : QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    if (row.property == ColorRow) {
        const QColor color = value.value<QColor>();
        // An opaque 0xff102030 shows as #102030, while 0x80102030 keeps its alpha and shows as
        // #80102030.
        return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    }
    if (row.property == NameRow)
        return value;
    const QMetaProperty property = m_private->metaProperty(row);
    if (property.isEnumType()) {
        const QMetaEnum enumerator = property.enumerator();
        // Flags come out as their keys joined by "|". For a number without a key valueToKey()
        // returns null, which becomes an empty text here.
        return QString::fromLatin1(enumerator.isFlag()
                                       ? enumerator.valueToKeys(value.toInt())
                                       : QByteArray(enumerator.valueToKey(value.toInt())));
    }
    if (value.userType() == QMetaType::QPointF) {
        const QPointF point = value.toPointF();
        // The point (1.5, 2) shows as "1.5, 2".
        return QStringLiteral("%1, %2").arg(point.x()).arg(point.y());
    }
    return value;
}

bool CPropertyItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_private->object || !m_private->holds(index)
        || index.column() != ValueColumn)
        return false;
    IModelObject *object = m_private->object;
    const Private::Row &row = m_private->rows.at(index.row());
    switch (row.property) {
    case NameRow:
        if (!value.canConvert<QString>())
            return false;
        object->setName(value.toString());
        break;
    case ColorRow: {
        // A text such as "#102030" converts as well, so what DisplayRole shows can be written
        // back. A value that is no colour gives an invalid QColor and is refused.
        const QColor color = value.value<QColor>();
        if (!color.isValid())
            return false;
        object->setColor(color.rgba());
        break;
    }
    default: {
        const QMetaProperty property = m_private->metaProperty(row);
        if (!property.isWritable())
            return false;
        QVariant written = value;
        // A text is taken as a key, or for flags as keys joined by "|", and an unknown key is
        // refused before the object is touched. Numbers skip this and go to write() as they are.
        if (property.isEnumType() && value.userType() == QMetaType::QString) {
            const QMetaEnum enumerator = property.enumerator();
            const QByteArray key = value.toString().toLatin1();
            bool ok = false;
            const int number = enumerator.isFlag() ? enumerator.keysToValue(key.constData(), &ok)
                                                   : enumerator.keyToValue(key.constData(), &ok);
            if (!ok)
                return false;
            written = number;
        }
        if (!property.write(object, written))
            return false;
        break;
    }
    }
    // For a setter that announces nothing.
    m_private->refresh();
    // True means that the value was handed to the setter. A setter that keeps its old value still
    // gives true, with no dataChanged() from refresh().
    return true;
}

Qt::ItemFlags CPropertyItemModel::flags(const QModelIndex &index) const
{
    if (!m_private->holds(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == ValueColumn && m_private->object) {
        const Private::Row &row = m_private->rows.at(index.row());
        // The test for the negative markers comes first: name and color are editable through their
        // setters, and metaProperty() must not see their numbers.
        if (row.property < 0 || m_private->metaProperty(row).isWritable())
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QVariant CPropertyItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Property");
    case ValueColumn:
        return tr("Value");
    default:
        return QVariant();
    }
}

#include "PropertyItemModel.moc"
