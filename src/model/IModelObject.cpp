// SPDX-License-Identifier: MIT
// The object itself: construction, its attributes (name, icon, colour) as recorded edits, the
// extension points, and the queries on its tree and references.

#include <docmodel/IModelObject.h>

#include "model/IModelObjectPrivate.h"
#include "model/TrackedLocationData.h"
#include "undo/AttributeUndo.h"
#include "undo/DocumentState.h"

#include <docmodel/DocumentBase.h>

#include <QtCore/QMutex>

#include <unordered_map>

using DocModel::EditScope;
using DocModel::editText;

namespace {

const QRgb kDefaultColor = 0xff7a7a7a;

// The icons that were set, keyed by their object: few objects have one, and a member would cost
// every object its bytes. An entry stays until its object dies, so the reference icon() gives
// follows later replacements as a member would. Objects of several threads share it.
struct IconStore
{
    QMutex mutex;
    std::unordered_map<const IModelObject *, QImage> icons;
};

IconStore &iconStore()
{
    // Never destroyed: objects may die during the program's exit.
    static IconStore *const store = new IconStore;
    return *store;
}

const QImage &nullIcon()
{
    static const QImage icon;
    return icon;
}

} // namespace

IModelObject::IModelObject()
    : m_color(kDefaultColor)
    , m_backRemovals(0)
    , m_hasIcon(0)
{ }

IModelObject::IModelObject(const QImage &icon)
    : IModelObject()
{
    if (!icon.isNull())
        storeIcon(icon);
}

IModelObject::IModelObject(const QString &name, const QImage &icon)
    : IModelObject(icon)
{
    m_name = name;
    // The object name goes through 8-bit text: Latin-1, ending at the first zero character.
    setObjectName(QString::fromLatin1(name.toLatin1().constData()));
}

IModelObject::~IModelObject()
{
    if (m_hasIcon) {
        IconStore &store = iconStore();
        const QMutexLocker locker(&store.mutex);
        store.icons.erase(this);
    }
    // The records that follow this object find nothing from now on.
    if (m_bookkeeping.tracking)
        m_bookkeeping.tracking->object = nullptr;
}

void IModelObject::storeIcon(const QImage &icon)
{
    IconStore &store = iconStore();
    const QMutexLocker locker(&store.mutex);
    store.icons[this] = icon;
    m_hasIcon = 1;
}

void IModelObject::connectNotify(const QMetaMethod &signal)
{
    // An emission without receiver costs a call into Qt's signal machinery for each level of a
    // change: skipped until something listens. A document's signals around each operation count
    // apart, as its receivers mostly want the others; QObject's, the document's other signals and
    // a derived class's own turn nothing on (a receiver of destroyed() or closing() hears no
    // change).
    const bool own = signal.enclosingMetaObject() == &IModelObject::staticMetaObject;
    DocModel::hear(
        m_heard, signal,
        {{QMetaMethod::fromSignal(&CDocumentBase::onBeginOperation), DocModel::kOperationSignals},
         {QMetaMethod::fromSignal(&CDocumentBase::onEndOperation), DocModel::kOperationSignals}},
        own ? DocModel::kObjectSignals : quint8(0));
    QObject::connectNotify(signal);
}

// Attributes

void IModelObject::appendChild(QObject *child)
{
    dynamic_cast<IModelObject *>(child)->moveTo(this, nullptr);
}

void IModelObject::destroyChild(QObject *child)
{
    dynamic_cast<IModelObject *>(child)->destroy();
}

void IModelObject::setName(const QString &name)
{
    if (name == m_name)
        return;
    EditScope operation(this);
    if (operation.stackEnabled())
        operation.push(new CTextUndo(
            this, m_name,
            operation.textShown() ? editText(QT_TR_NOOP("Rename \"%1\""), m_name) : QString()));
    m_name = name;
    operation.saved();
    if (DocModel::CDocumentState *observers = operation.observers())
        observers->changed(this, IModelObserver::CHANGE_NAME);
    announceDisplayChanged();
}

QString IModelObject::name() const
{
    return m_name;
}

const QImage &IModelObject::icon() const
{
    if (!m_hasIcon)
        return nullIcon();
    IconStore &store = iconStore();
    const QMutexLocker locker(&store.mutex);
    return store.icons.find(this)->second;
}

void IModelObject::setIcon(const QImage &icon)
{
    EditScope operation(this);
    // A null icon in place of none needs no entry: icon() gives a null one either way.
    if (m_hasIcon || !icon.isNull())
        storeIcon(icon);
    if (DocModel::CDocumentState *observers = operation.observers())
        observers->changed(this, IModelObserver::CHANGE_ICON);
    announceDisplayChanged();
}

void IModelObject::setColor(QRgb color)
{
    if (color == m_color)
        return;
    EditScope operation(this);
    if (operation.stackEnabled())
        operation.push(new CColorUndo(
            this, m_color,
            operation.textShown() ? editText(QT_TR_NOOP("Color \"%1\""), m_name) : QString()));
    m_color = color;
    operation.saved();
    if (DocModel::CDocumentState *observers = operation.observers())
        observers->changed(this, IModelObserver::CHANGE_COLOR);
    announceDisplayChanged();
}

// Extension points

int IModelObject::extensionValue()
{
    return 0;
}

int IModelObject::extensionValueFor(int)
{
    return 0;
}

bool IModelObject::extensionFlag()
{
    return true;
}

bool IModelObject::extensionCheck()
{
    return true;
}

QString IModelObject::invalidReason()
{
    return QStringLiteral("Reason for invalid is unknown");
}

bool IModelObject::extensionOption()
{
    return false;
}

void IModelObject::extensionAction(int)
{ }

bool IModelObject::extensionTest(int)
{
    return false;
}

// Queries

CDocumentBase *IModelObject::document()
{
    QObject *root = this;
    while (QObject *parent = root->parent())
        root = parent;
    return qobject_cast<CDocumentBase *>(root);
}

const CDocumentBase *IModelObject::document() const
{
    return const_cast<IModelObject *>(this)->document();
}

int IModelObject::indexInParent() const
{
    const IModelObject *parent = parentObject();
    if (!parent)
        return -1;
    const QList<IModelObject *> &siblings = parent->m_children;
    const quint32 hint = m_bookkeeping.slot - parent->m_bookkeeping.origin;
    if (hint < quint32(siblings.size()) && siblings.at(hint) == this)
        return int(hint);
    const int index = int(siblings.indexOf(const_cast<IModelObject *>(this)));
    if (index != -1)
        m_bookkeeping.slot = quint32(index) + parent->m_bookkeeping.origin;
    return index;
}

IModelObject *IModelObject::child(int index)
{
    return m_children.at(index);
}

const IModelObject *IModelObject::child(int index) const
{
    return m_children.at(index);
}

int IModelObject::childIndex(IModelObject *child) const
{
    // A child stands once in the list of its QObject parent and in no other.
    if (!child || child->QObject::parent() != this)
        return -1;
    return child->indexInParent();
}

IModelObject *IModelObject::findChild(const QString &name)
{
    for (IModelObject *child : qAsConst(m_children)) {
        if (child->name() == name)
            return child;
    }
    return nullptr;
}

const IModelObject *IModelObject::findChild(const QString &name) const
{
    return const_cast<IModelObject *>(this)->findChild(name);
}

bool IModelObject::hasDescendant(IModelObject *object) const
{
    // Every child has its parent as QObject parent, so walking up from the object finds the
    // same answer as searching the subtree, in time proportional to the depth.
    for (QObject *ancestor = object ? object->parent() : nullptr; ancestor;
         ancestor = ancestor->parent()) {
        if (ancestor == this)
            return true;
    }
    return false;
}

IModelObject *IModelObject::reference(int index)
{
    return m_references.at(index);
}

const IModelObject *IModelObject::reference(int index) const
{
    return m_references.at(index);
}

int IModelObject::referenceIndex(IModelObject *reference) const
{
    return int(m_references.indexOf(reference));
}

QListIterator<IModelObject *> IModelObject::referrers() const
{
    return QListIterator<IModelObject *>(m_referrers);
}
