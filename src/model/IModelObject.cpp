#include <docmodel/IModelObject.h>

#include "AttributeUndo.h"
#include "CreateUndo.h"
#include "DestroyUndo.h"
#include "DocumentBasePrivate.h"
#include "ModelOperationPool.h"
#include "MoveUndo.h"
#include "Prefetch.h"
#include "QtChildOrder.h"
#include "ReadLimits.h"
#include "ReferenceUndo.h"
#include "SortUndo.h"
#include "StableSort.h"
#include "TrackedLocationData.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObjectFactory.h>
#include <docmodel/IModelStream.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelLocation.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>
#include <docmodel/StreamVersion.h>

#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

// The bookkeeping fills the gaps that the members' alignment leaves (see the header).
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
static_assert(sizeof(void *) != 8 || sizeof(IModelObject) == 160, "IModelObject grew");
#endif

namespace {

const QRgb kDefaultColor = 0xff7a7a7a;

// References read from a file and fetched from memory together.
const int kReferenceBatch = 16;

// Longest reference list searched to learn whether a back-link is the only one of its referrer.
const int kUniqueCheckLimit = 16;

// How deep read() is nested on this thread; files nested deeper than the stack can take are
// refused instead of exhausting it.
thread_local int t_readDepth = 0;

// tr(source).arg(name): the undo text of an edit, source holding "%1" once. While no translation
// replaces the source text, the same text is made without the parse of the template that arg()
// runs on every edit.
QString editText(const char *source, const QString &name)
{
    const QString translated = IModelObject::tr(source);
    if (translated != QLatin1String(source))
        return translated.arg(name);
    // The source is Latin-1 and equals translated: "%1" stands at the same index in both.
    const qsizetype at = qsizetype(std::strstr(source, "%1") - source);
    const qsizetype after = translated.size() - at - 2;
    QString text(translated.size() - 2 + name.size(), Qt::Uninitialized);
    QChar *out = std::copy_n(translated.constData(), at, text.data());
    out = std::copy_n(name.constData(), name.size(), out);
    std::copy_n(translated.constData() + at + 2, after, out);
    return text;
}

// The operation of one edit or group. A nested operation on a stack that records nothing
// collects nothing and announces nothing, and neither does one outside any document, so none is
// made for them: opening a file or closing a document runs hundreds of thousands of edits.
class EditScope
{
public:
    explicit EditScope(IModelObject *object)
        : m_document(object->document())
    {
        if (needed(m_document))
            m_operation.begin(m_document, QString());
    }

    static bool needed(const CDocumentBase *document)
    {
        if (!document)
            return false;
        const CModelOperationStack *stack = document->operationStack();
        return stack->isEnabled() || !stack->hasPendingOperation();
    }

    bool stackEnabled() const { return m_operation && m_operation->stackEnabled(); }
    // Whether a record pushed now needs its text (only once stackEnabled()).
    bool textShown() const { return m_operation.textShown(); }
    void push(CUndoOperation *record) { m_operation->push(record); }

    CDocumentBase *document() const { return m_document; }
    // Whether moves and sorts are recorded edits now.
    bool recordsMoves() const
    {
        return stackEnabled()
            && (DocModel::movesRecordedAnyway() || m_document->operationStack()->recordsMoves());
    }
    // After a change that save() writes: when nothing recorded it, the document differs from its
    // file from now on.
    void saved() const
    {
        if (!stackEnabled())
            notRecorded();
    }
    // After a change that save() writes and no record holds, whatever the stack does.
    void notRecorded() const
    {
        if (m_document)
            CDocumentBase::Private::get(m_document)->unrecordedChange();
    }
    // The document's observers, when there are any to tell now.
    CDocumentBase::Private *observers() const
    {
        return CDocumentBase::Private::observersOf(m_document);
    }

private:
    Q_DISABLE_COPY(EditScope)

    CDocumentBase *m_document;
    CPooledOperation m_operation;
};

// A change that the host announces through notifyStateChanged() and its siblings.
void hostChanged(IModelObject *object, IModelObserver::ChangeKind kind)
{
    CDocumentBase *document = object->document();
    if (!document)
        return;
    CDocumentBase::Private *d = CDocumentBase::Private::get(document);
    d->hostChange();
    d->changed(object, kind);
}

// The end of a reordering of parent's children: its record when order (where each child stood)
// is given, the observers, the signal.
void finishReorder(IModelObject *parent, const EditScope &operation, const QVector<int> &order,
                   CDocumentBase::Private *observers, bool changed)
{
    if (!order.isEmpty()) {
        const QString text = operation.textShown()
            ? editText(QT_TRANSLATE_NOOP("IModelObject", "Sort %1"), parent->name())
            : QString();
        const_cast<EditScope &>(operation).push(new CSortUndo(parent, order, text));
    } else if (changed) {
        operation.notRecorded();
    }
    if (observers)
        observers->tell([&](IModelObserver *o) { o->afterReorder(parent); });
    Q_EMIT parent->onChildOrderChanged();
}

// After object's reference list changed, and with it the referrers of reference.
void referencesChanged(const EditScope &operation, IModelObject *object, IModelObject *reference)
{
    operation.saved();
    if (CDocumentBase::Private *observers = operation.observers()) {
        observers->changed(object, IModelObserver::CHANGE_REFERENCES);
        observers->changed(reference, IModelObserver::CHANGE_REFERRERS);
    }
}

// The top of the tree that object stands in: its document, or the top of a detached subtree.
const QObject *treeRoot(const QObject *object)
{
    while (const QObject *parent = object->parent())
        object = parent;
    return object;
}

// Whether moveTo(parent, before) would leave object where it stands in parent.
bool standsBefore(const IModelObject *object, const IModelObject *parent,
                  const IModelObject *before)
{
    const int index = object->indexInParent();
    if (!before)
        return index == parent->childSize() - 1;
    // Before itself, or before an object that is not a child of parent, means the front.
    const int at = before == object ? -1 : parent->childIndex(const_cast<IModelObject *>(before));
    return at == -1 ? index == 0 : at == index + 1;
}

// The object whose referenceInserted() is forwarding to its parent with its scope open.
thread_local const IModelObject *t_forwardingChild = nullptr;

class ReadDepthGuard
{
public:
    ReadDepthGuard() { ++t_readDepth; }
    ~ReadDepthGuard() { --t_readDepth; }
    bool tooDeep() const { return t_readDepth > DocModel::kMaxReadNesting; }

private:
    Q_DISABLE_COPY(ReadDepthGuard)
};

} // namespace

IModelObject::IModelObject()
    : m_color(kDefaultColor)
    , m_created(false)
    , m_destroying(false)
{ }

IModelObject::IModelObject(const QImage &icon)
    : m_color(kDefaultColor)
    , m_icon(icon)
    , m_created(false)
    , m_destroying(false)
{ }

IModelObject::IModelObject(const QString &name, const QImage &icon)
    : m_color(kDefaultColor)
    , m_name(name)
    , m_icon(icon)
    , m_created(false)
    , m_destroying(false)
{
    // The object name goes through 8-bit text: Latin-1, ending at the first zero character.
    setObjectName(QString::fromLatin1(name.toLatin1().constData()));
}

IModelObject::~IModelObject()
{
    // The records that follow this object find nothing from now on.
    if (m_tracking)
        m_tracking->object = nullptr;
}

void IModelObject::connectNotify(const QMetaMethod &signal)
{
    // An emission without receiver costs a call into Qt's signal machinery for each level of a
    // change: skipped until something listens.
    m_listened = true;
    QObject::connectNotify(signal);
}

// Hooks

void IModelObject::afterCreate()
{ }

void IModelObject::beforeDestroy()
{ }

void IModelObject::stateChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->stateChanged(source);
    if (m_listened)
        Q_EMIT onStateChanged();
}

void IModelObject::referenceStateChanged(IModelObject *)
{ }

void IModelObject::displayChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->displayChanged(source);
    if (m_listened)
        Q_EMIT onDisplayChanged();
}

void IModelObject::referenceDisplayChanged(IModelObject *)
{ }

void IModelObject::propertyChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->propertyChanged(source);
    if (m_listened)
        Q_EMIT onPropertyChanged();
}

void IModelObject::referencePropertyChanged(IModelObject *)
{ }

void IModelObject::geometryChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->geometryChanged(source);
    if (m_listened)
        Q_EMIT onGeometryChanged();
}

void IModelObject::referenceGeometryChanged(IModelObject *)
{ }

void IModelObject::parameterChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->parameterChanged(source);
    if (m_listened)
        Q_EMIT onParameterChanged();
}

void IModelObject::referenceParameterChanged(IModelObject *)
{ }

void IModelObject::childInserted(IModelObject *source, IModelObject *child)
{
    if (IModelObject *parent = parentObject())
        parent->childInserted(source, child);
    if (m_listened)
        Q_EMIT onChildInserted();
}

void IModelObject::referenceChildInserted(IModelObject *, IModelObject *)
{ }

void IModelObject::childRemoved(IModelObject *source, IModelObject *child)
{
    if (IModelObject *parent = parentObject())
        parent->childRemoved(source, child);
    if (m_listened)
        Q_EMIT onChildRemoved();
}

void IModelObject::referenceChildRemoved(IModelObject *, IModelObject *)
{ }

void IModelObject::referenceInserted(IModelObject *source, IModelObject *reference)
{
    // Records made by code reacting to the new reference land in the same undo entry. The
    // scope that the level below opened and still holds open serves this level too: a nested
    // one would only wrap the same records once more.
    const bool scoped = t_forwardingChild && t_forwardingChild->QObject::parent() == this;
    std::optional<EditScope> operation;
    if (!scoped)
        operation.emplace(this);
    if (IModelObject *parent = parentObject()) {
        const IModelObject *const forwarding = t_forwardingChild;
        t_forwardingChild = this;
        parent->referenceInserted(source, reference);
        t_forwardingChild = forwarding;
    }
    if (m_listened)
        Q_EMIT onReferenceInserted();
}

void IModelObject::referenceRemoved(IModelObject *source, IModelObject *reference)
{
    if (IModelObject *parent = parentObject())
        parent->referenceRemoved(source, reference);
    if (m_listened)
        Q_EMIT onReferenceRemoved();
}

void IModelObject::error(IModelObject *source, const QString &description)
{
    if (IModelObject *parent = parentObject())
        parent->error(source, description);
    if (m_listened)
        Q_EMIT onError(description);
}

void IModelObject::warning(IModelObject *source, const QString &description)
{
    if (IModelObject *parent = parentObject())
        parent->warning(source, description);
    if (m_listened)
        Q_EMIT onWarning(description);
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
    if (CDocumentBase::Private *observers = operation.observers())
        observers->changed(this, IModelObserver::CHANGE_NAME);
    announceDisplayChanged();
}

QString IModelObject::name() const
{
    return m_name;
}

const QImage &IModelObject::icon() const
{
    return m_icon;
}

void IModelObject::setIcon(const QImage &icon)
{
    EditScope operation(this);
    m_icon = icon;
    if (CDocumentBase::Private *observers = operation.observers())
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
    if (CDocumentBase::Private *observers = operation.observers())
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
    const quint32 hint = m_slot - parent->m_origin;
    if (hint < quint32(siblings.size()) && siblings.at(hint) == this)
        return int(hint);
    const int index = int(siblings.indexOf(const_cast<IModelObject *>(this)));
    if (index != -1)
        m_slot = quint32(index) + parent->m_origin;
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

// Notifiers. The referrer walks run over the live list, by index.

void IModelObject::notifyStateChanged()
{
    const CDocumentBase::Private::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_STATE);
    stateChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceStateChanged(this);
}

void IModelObject::notifyDisplayChanged()
{
    const CDocumentBase::Private::CAnnouncement announcement(this);
    if (CDocumentBase *document = this->document())
        CDocumentBase::Private::get(document)->changed(this, IModelObserver::CHANGE_DISPLAY);
    announceDisplayChanged();
}

void IModelObject::announceDisplayChanged()
{
    displayChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceDisplayChanged(this);
}

void IModelObject::notifyPropertyChanged()
{
    const CDocumentBase::Private::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_PROPERTY);
    propertyChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referencePropertyChanged(this);
}

void IModelObject::notifyGeometryChanged()
{
    const CDocumentBase::Private::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_GEOMETRY);
    geometryChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceGeometryChanged(this);
}

void IModelObject::notifyParameterChanged()
{
    const CDocumentBase::Private::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_PARAMETER);
    parameterChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceParameterChanged(this);
}

void IModelObject::notifyChildInserted(IModelObject *child)
{
    childInserted(this, child);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceChildInserted(this, child);
}

void IModelObject::notifyChildRemoved(IModelObject *child)
{
    childRemoved(this, child);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceChildRemoved(this, child);
}

void IModelObject::notifyReferenceInserted(IModelObject *reference)
{
    referenceInserted(this, reference);
}

void IModelObject::notifyReferenceRemoved(IModelObject *reference)
{
    referenceRemoved(this, reference);
}

void IModelObject::notifyError(const QString &description)
{
    const CDocumentBase::Private::CAnnouncement announcement(this);
    error(this, description);
}

void IModelObject::notifyWarning(const QString &description)
{
    const CDocumentBase::Private::CAnnouncement announcement(this);
    warning(this, description);
}

// Reparenting and ordering

void IModelObject::moveTo(IModelObject *parent, IModelObject *before)
{
    IModelObject *oldParent = dynamic_cast<IModelObject *>(QObject::parent());
    if (!parent && !oldParent)
        return;
    // Under itself the subtree would become a loop that no walk up or down ends.
    if (parent && (parent == this || hasDescendant(parent)))
        return;
    const QObject *const oldRoot = oldParent ? treeRoot(oldParent) : nullptr;
    EditScope operation(parent ? parent : oldParent);
    if (oldRoot && (!parent || treeRoot(parent) != oldRoot))
        dropReferencesAcross();
    CDocumentBase *const oldDocument
        = qobject_cast<CDocumentBase *>(const_cast<QObject *>(oldRoot));
    CDocumentBase *const newDocument = parent ? operation.document() : nullptr;
    // A move inside one document is recorded when the stack records moves; one that takes the
    // object out of its document or brings it in is not. A move to where the object stands is
    // still announced, but changes nothing that undo or the file could tell.
    const bool inside = oldDocument && oldDocument == newDocument;
    const bool inPlace = parent && parent == oldParent && standsBefore(this, parent, before);
    const bool recorded = inside && !inPlace && operation.recordsMoves();
    int oldIndex = -1;
    if (oldParent) {
        oldParent->notifyChildRemoved(this);
        oldIndex = indexInParent();
    }
    CDocumentBase::Private *const oldObservers = CDocumentBase::Private::observersOf(oldDocument);
    CDocumentBase::Private *const newObservers = CDocumentBase::Private::observersOf(newDocument);
    int destinationRow = -1;
    if (parent) {
        destinationRow = before ? parent->childIndex(before) : parent->childSize();
        // Before itself, the object finds itself gone and goes to the front.
        if (destinationRow == -1 || before == this)
            destinationRow = 0;
    }
    if (inside && oldObservers) {
        oldObservers->tell(
            [&](IModelObserver *o) { o->beforeMove(oldParent, oldIndex, parent, destinationRow); });
    } else if (oldObservers) {
        oldObservers->tell(
            [&](IModelObserver *o) { o->beforeRemove(oldParent, oldIndex, oldIndex); });
    }
    if (oldParent)
        unlinkFromParent(oldParent);
    if (!inside && oldObservers)
        oldObservers->tell(
            [&](IModelObserver *o) { o->afterRemove(oldParent, oldIndex, oldIndex); });
    if (parent) {
        if (!inside && newObservers) {
            newObservers->tell([&](IModelObserver *o) {
                o->beforeInsert(parent, destinationRow, destinationRow);
            });
        }
        linkToParent(parent, before);
        if (inside && oldObservers) {
            oldObservers->tell([&](IModelObserver *o) {
                o->afterMove(oldParent, oldIndex, parent, destinationRow);
            });
        } else if (newObservers) {
            const int row = indexInParent();
            newObservers->tell([&](IModelObserver *o) { o->afterInsert(parent, row, row); });
        }
    }
    if (recorded) {
        operation.push(new CMoveUndo(this, oldParent, oldIndex,
                                     operation.textShown() ? editText(QT_TR_NOOP("Move %1"), name())
                                                           : QString()));
    } else if (!inPlace) {
        if (oldDocument && oldDocument != newDocument)
            CDocumentBase::Private::get(oldDocument)->unrecordedChange();
        if (newDocument)
            operation.notRecorded();
    }
    if (parent)
        parent->notifyChildInserted(this);
}

void IModelObject::dropReferencesAcross()
{
    // References stay inside one tree, so that every one of them has a location in the file of
    // that tree's document. Nothing records the drops: the move that takes the subtree away is
    // not recorded either.
    const auto inSubtree = [this](const IModelObject *object) {
        return object == this || hasDescendant(const_cast<IModelObject *>(object));
    };
    // Each crossing reference once per occurrence, as (holder, target). A change of tree is rare
    // and the subtree may be deep: an explicit walk, no recursion.
    QVector<QPair<IModelObject *, IModelObject *>> crossing;
    QVector<IModelObject *> pending {this};
    while (!pending.isEmpty()) {
        IModelObject *object = pending.takeLast();
        for (IModelObject *referrer : qAsConst(object->m_referrers)) {
            if (!inSubtree(referrer))
                crossing.append(qMakePair(referrer, object));
        }
        for (IModelObject *reference : qAsConst(object->m_references)) {
            if (!inSubtree(reference))
                crossing.append(qMakePair(object, reference));
        }
        for (int i = object->childSize() - 1; i >= 0; --i)
            pending.append(object->m_children.at(i));
    }
    if (crossing.isEmpty())
        return;
    EditScope operation(this);
    for (const auto &link : qAsConst(crossing)) {
        const int index = link.first->referenceIndex(link.second);
        if (index != -1)
            link.first->takeReference(index, false);
    }
}

void IModelObject::sortChildren()
{
    EditScope operation(this);
    CDocumentBase::Private *const observers = operation.observers();
    if (observers)
        observers->tell([&](IModelObserver *o) { o->beforeReorder(this); });
    QVector<int> order;
    bool changed = false;
    if (m_children.size() > 1) {
        std::vector<IModelObject *> sorted(m_children.cbegin(), m_children.cend());
        std::vector<IModelObject *> buffer(sorted.size());
        // What the default order reads: the object and its name, then the name's characters.
        const auto fetch = [](const IModelObject *object, int stage) {
            if (stage == 0) {
                DocModel::prefetchLine(object);
                DocModel::prefetchLine(&object->m_name);
            } else {
                DocModel::prefetchLine(object->m_name.constData());
            }
        };
        DocModel::mergeSort(
            sorted.data(), sorted.data() + sorted.size(), buffer.data(),
            [](const IModelObject *a, const IModelObject *b) { return a->lessThan(b); }, fetch);
        changed = !std::equal(sorted.cbegin(), sorted.cend(), m_children.cbegin());
        if (changed && operation.recordsMoves()) {
            // Where each child stood, for the way back; the slots still hold the old places.
            order.reserve(int(sorted.size()));
            for (const IModelObject *child : sorted)
                order.append(child->indexInParent());
        }
        std::copy(sorted.cbegin(), sorted.cend(), m_children.begin());
    }
    for (int i = 0; i < m_children.size(); ++i)
        m_children.at(i)->m_slot = quint32(i) + m_origin;
    finishReorder(this, operation, order, observers, changed);
}

void IModelObject::reorderChildren(const QVector<int> &order)
{
    Q_ASSERT(order.size() == childSize());
    if (order.size() != childSize())
        return;
    EditScope operation(this);
    CDocumentBase::Private *const observers = operation.observers();
    if (observers)
        observers->tell([&](IModelObserver *o) { o->beforeReorder(this); });
    const QList<IModelObject *> old = m_children;
    QVector<bool> taken(old.size(), false);
    for (int i = 0; i < order.size(); ++i) {
        const int from = order.at(i);
        Q_ASSERT(from >= 0 && from < old.size() && !taken.at(from));
        if (from < 0 || from >= old.size() || taken.at(from)) {
            // Not a permutation: nothing moves.
            m_children = old;
            break;
        }
        taken[from] = true;
        m_children[i] = old.at(from);
    }
    for (int i = 0; i < m_children.size(); ++i)
        m_children.at(i)->m_slot = quint32(i) + m_origin;
    const bool changed = m_children != old;
    finishReorder(this, operation, changed && operation.recordsMoves() ? order : QVector<int>(),
                  observers, changed);
}

bool IModelObject::lessThan(const IModelObject *other) const
{
    return name().compare(other->name()) < 0;
}

// Recorded edits

void IModelObject::insertInto(IModelObject *parent, IModelObject *before)
{
    m_created = true;
    if (!parent) {
        afterCreate();
        return;
    }
    EditScope operation(parent);
    CDocumentBase::Private *const observers = operation.observers();
    if (observers) {
        int row = before ? parent->childIndex(before) : parent->childSize();
        if (row == -1)
            row = 0;
        observers->tell([&](IModelObserver *o) { o->beforeInsert(parent, row, row); });
    }
    linkToParent(parent, before);
    if (observers) {
        const int row = indexInParent();
        observers->tell([&](IModelObserver *o) { o->afterInsert(parent, row, row); });
    }
    if (operation.stackEnabled())
        operation.push(new CCreateUndo(
            this, operation.textShown() ? editText(QT_TR_NOOP("Create %1"), name()) : QString()));
    else
        operation.saved();
    afterCreate();
    parent->notifyChildInserted(this);
}

void IModelObject::destroy()
{
    if (m_destroying)
        return;
    CModelOperation *operation = beginDestroy();
    prepareDestroy();
    finishDestroy(operation);
    delete this;
}

CModelOperation *IModelObject::beginDestroy()
{
    CDocumentBase *const document = this->document();
    if (!EditScope::needed(document))
        return nullptr;
    const bool shown = CModelOperationPool::textShown(document->operationStack());
    return CModelOperationPool::begin(
        document, shown ? editText(QT_TR_NOOP("Delete %1"), name()) : QString());
}

void IModelObject::prepareDestroy()
{
    // Deletion nests once per tree level; the frame kept across the recursion holds no more
    // than a counter.
    m_destroying = true;
    dropReferrers();
    for (int i = 0; i < childSize(); ++i) {
        DocModel::prefetchAhead(m_children, i);
        if (!m_children.at(i)->m_destroying)
            m_children.at(i)->prepareDestroy();
    }
    dropReferences();
}

void IModelObject::dropReferrers()
{
    beforeDestroy();
    while (!m_referrers.isEmpty()) {
        IModelObject *referrer = m_referrers.first();
        referrer->removeReference(referrer->referenceIndex(this));
    }
    prepareRemovalOfAll(false);
}

void IModelObject::dropReferences()
{
    while (!m_references.isEmpty())
        removeReference(0);
    if (IModelObject *parent = parentObject())
        parent->notifyChildRemoved(this);
}

void IModelObject::recordDestroy(CModelOperation *operation, IModelObject *parent)
{
    if (!operation || !operation->stackEnabled())
        return;
    // Mostly the scope's text again: the two then share one string.
    QString text;
    if (CModelOperationPool::textShown(operation)) {
        text = editText(QT_TR_NOOP("Delete %1"), name());
        if (text == operation->text())
            text = operation->text();
    }
    operation->push(new CDestroyUndo(parent, this, text));
}

void IModelObject::finishDestroy(CModelOperation *operation)
{
    if (IModelObject *parent = parentObject()) {
        // One record and one removal for the whole subtree, which leaves while it still stands.
        recordDestroy(operation, parent);
        CDocumentBase *const document
            = operation && operation->stack() ? operation->stack()->document() : this->document();
        CDocumentBase::Private *const observers = CDocumentBase::Private::observersOf(document);
        const int row = observers ? indexInParent() : -1;
        if (observers)
            observers->tell([&](IModelObserver *o) { o->beforeRemove(parent, row, row); });
        unlinkFromParent(parent);
        if (observers)
            observers->tell([&](IModelObserver *o) { o->afterRemove(parent, row, row); });
        if (document && !(operation && operation->stackEnabled()))
            CDocumentBase::Private::get(document)->unrecordedChange();
    }
    releaseDescendants();
    if (m_listened)
        Q_EMIT onDestroyed();
    if (operation)
        CModelOperationPool::end(operation);
}

void IModelObject::releaseDescendants()
{
    while (!m_children.isEmpty()) {
        DocModel::prefetchAhead(m_children, 0);
        IModelObject *child = m_children.first();
        child->releaseDescendants();
        child->unlinkFromParent(this);
        if (child->m_listened)
            Q_EMIT child->onDestroyed();
        delete child;
    }
}

void IModelObject::removeAll()
{
    EditScope operation(this);
    prepareRemovalOfAll(true);
    // Every child is made ready to go, last first, with its record; then they leave together.
    QVarLengthArray<IModelObject *, 16> gone;
    for (int i = childSize() - 1; i >= 0; --i) {
        if (i >= childSize() || m_children.at(i)->m_destroying)
            continue;
        IModelObject *child = m_children.at(i);
        child->prepareDestroy();
        if (operation.stackEnabled()) {
            const QString text = operation.textShown()
                ? editText(QT_TR_NOOP("Delete %1"), child->name())
                : QString();
            operation.push(new CDestroyUndo(this, child, text));
        }
        gone.append(child);
    }
    CDocumentBase::Private *const observers = operation.observers();
    // The hooks may have moved children: then each goes as a row of its own.
    bool whole = gone.size() == childSize();
    for (int i = 0; whole && i < gone.size(); ++i)
        whole = m_children.at(childSize() - 1 - i) == gone.at(i);
    if (whole && !gone.isEmpty()) {
        const int last = childSize() - 1;
        if (observers)
            observers->tell([&](IModelObserver *o) { o->beforeRemove(this, 0, last); });
        for (IModelObject *child : gone)
            child->unlinkFromParent(this);
        if (observers)
            observers->tell([&](IModelObserver *o) { o->afterRemove(this, 0, last); });
    } else {
        for (IModelObject *child : gone) {
            const int row = child->indexInParent();
            if (row == -1)
                continue;
            if (observers)
                observers->tell([&](IModelObserver *o) { o->beforeRemove(this, row, row); });
            child->unlinkFromParent(this);
            if (observers)
                observers->tell([&](IModelObserver *o) { o->afterRemove(this, row, row); });
        }
    }
    if (!gone.isEmpty())
        operation.saved();
    for (IModelObject *child : gone) {
        child->releaseDescendants();
        if (child->m_listened)
            Q_EMIT child->onDestroyed();
        delete child;
    }
    while (!m_references.isEmpty())
        removeReference(0);
}

int IModelObject::addReference(IModelObject *reference, IModelObject *before)
{
    if (!reference || treeRoot(reference) != treeRoot(this))
        return -1;
    const int position = before ? referenceIndex(before) : referenceSize();
    linkReference(position == -1 ? 0 : position, reference);
    return position;
}

void IModelObject::insertReference(int index, IModelObject *reference)
{
    Q_ASSERT(index >= 0 && index <= referenceSize());
    if (index < 0 || index > referenceSize() || !reference || treeRoot(reference) != treeRoot(this))
        return;
    linkReference(index, reference);
}

void IModelObject::linkReference(int index, IModelObject *reference)
{
    EditScope operation(this);
    if (operation.stackEnabled())
        operation.push(new CReferenceUndo(CReferenceUndo::REFERENCE_REMOVE, this, reference, index,
                                          QString()));
    m_references.insert(index, reference);
    reference->m_referrers.append(this);
    referencesChanged(operation, this, reference);
    referenceInserted(this, reference);
}

void IModelObject::removeReference(int index)
{
    takeReference(index, true);
}

void IModelObject::takeReference(int index, bool record)
{
    EditScope operation(this);
    IModelObject *reference = m_references.takeAt(index);
    if (record && operation.stackEnabled())
        operation.push(new CReferenceUndo(CReferenceUndo::REFERENCE_RESTORE, this, reference, index,
                                          QString()));
    else if (!record)
        operation.notRecorded();
    const bool unique
        = m_references.size() <= kUniqueCheckLimit && !m_references.contains(reference);
    reference->removeReferrer(this, unique);
    referencesChanged(operation, this, reference);
    referenceRemoved(this, reference);
}

void IModelObject::removeReference(IModelObject *reference)
{
    removeReference(referenceIndex(reference));
}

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
    // Siblings are mostly of one class: the name is converted once per run of them.
    thread_local const QMetaObject *lastClass = nullptr;
    thread_local QString lastName;
    const QMetaObject *metaObject = object->metaObject();
    if (metaObject != lastClass) {
        lastName = QString::fromLatin1(metaObject->className());
        lastClass = metaObject;
    }
    *stream << lastName;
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
        CDocumentBase::Private *d = CDocumentBase::Private::get(document);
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
    CStreamVersion sectionVersion;
    sectionVersion.read(stream);
    qint32 count = 0;
    if (!DocModel::readCount(stream, count))
        return false;
    CDocumentBase *document = this->document();
    // The locations are read a batch ahead, which only moves through the stream, so that the
    // targets, far apart in a large document, are fetched from memory together instead of one
    // wait per reference. Each is resolved again where it is added: the hooks of the references
    // before it may have changed the tree.
    for (qint32 first = 0; first < count; first += kReferenceBatch) {
        const qint32 size = std::min<qint32>(kReferenceBatch, count - first);
        QVarLengthArray<CModelLocation, kReferenceBatch> batch(size);
        qint32 read = 0;
        while (read < size) {
            batch[read].read(stream, version);
            if (stream->isFailed())
                break;
            ++read;
        }
        if (document) {
            // Nothing has run since the locations were read: every object found is alive.
            IModelObject *targets[kReferenceBatch];
            for (qint32 j = 0; j < read; ++j) {
                targets[j] = batch[j].resolve(document);
                if (targets[j])
                    DocModel::prefetchLine(&targets[j]->m_referrers);
            }
            for (qint32 j = 0; j < read; ++j) {
                if (targets[j] && !targets[j]->m_referrers.isEmpty())
                    DocModel::prefetchLine(&targets[j]->m_referrers.constFirst());
            }
        }
        for (qint32 j = 0; j < read; ++j) {
            IModelObject *target = document ? batch[j].resolve(document) : nullptr;
            if (!target) {
                stream->setFailed();
                return false;
            }
            const qint32 i = first + j;
            IModelObject *current = i < referenceSize() ? reference(i) : nullptr;
            if (target != current)
                addReference(target, current);
        }
        if (read < size)
            return false;
    }
    while (referenceSize() > count)
        removeReference(referenceSize() - 1);
    return true;
}

// Tree links

IModelObject *IModelObject::parentObject() const
{
    return static_cast<IModelObject *>(QObject::parent());
}

void IModelObject::unlinkFromParent(IModelObject *parent)
{
    const int index = indexInParent();
    if (index != -1) {
        parent->m_children.removeAt(index);
        if (index == 0)
            ++parent->m_origin;
    }
    parent->m_backRemovals = DocModel::detachFromQtParent(this, parent, parent->m_backRemovals);
}

void IModelObject::linkToParent(IModelObject *parent, IModelObject *before)
{
    setParent(parent);
    int position = before ? parent->childIndex(before) : parent->childSize();
    if (position == -1)
        position = 0;
    if (position == 0 && !parent->m_children.isEmpty())
        --parent->m_origin;
    parent->m_children.insert(position, this);
    m_slot = quint32(position) + parent->m_origin;
    parent->m_backRemovals = 0;
}

void IModelObject::removeReferrer(IModelObject *referrer, bool unique)
{
    // The first occurrence is wanted. When it is the only one, searching from both ends finds
    // it at once for the usual orders of removal: oldest first and newest first.
    QList<IModelObject *> &list = m_referrers;
    if (unique) {
        for (qsizetype front = 0, back = list.size() - 1; front <= back; ++front, --back) {
            if (list.at(front) == referrer) {
                list.removeAt(front);
                return;
            }
            if (list.at(back) == referrer) {
                list.removeAt(back);
                return;
            }
        }
        return;
    }
    list.removeOne(referrer);
}

void IModelObject::prepareRemovalOfAll(bool lastFirst)
{
    // Puts Qt's child list in the order the children are about to be removed, so that each
    // removal finds its child at the front.
    if (childSize() < DocModel::kArrangeMinimum)
        return;
    if (!lastFirst) {
        DocModel::arrangeQtChildren(this, m_children);
        return;
    }
    QList<IModelObject *> order;
    order.reserve(m_children.size());
    for (auto it = m_children.crbegin(); it != m_children.crend(); ++it)
        order.append(*it);
    DocModel::arrangeQtChildren(this, order);
}
