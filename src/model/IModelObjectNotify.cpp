// SPDX-License-Identifier: MIT
// How changes travel: the hooks that pass a change up the tree and to referrers, each level
// emitting its signal, and the notify functions a host calls to start one.

#include <docmodel/IModelObject.h>

#include "model/IModelObjectPrivate.h"
#include "undo/DocumentState.h"

#include <docmodel/DocumentBase.h>

#include <optional>

using DocModel::EditScope;

namespace {

// A change that the host announces through notifyStateChanged() and its siblings.
void hostChanged(IModelObject *object, IModelObserver::ChangeKind kind)
{
    // An object outside a document has no document state to tell, but the notify function that
    // called still goes on to its hooks and referrers.
    CDocumentBase *document = object->document();
    if (!document)
        return;
    DocModel::CDocumentState *d = DocModel::CDocumentState::get(document);
    d->hostChange();
    d->changed(object, kind);
}

// The object whose referenceInserted() is forwarding to its parent with its scope open.
thread_local const IModelObject *t_forwardingChild = nullptr;

} // namespace

// Hooks

void IModelObject::afterCreate()
{ }

void IModelObject::beforeDestroy()
{ }

// The parent is called before this level emits, so signals come from the top down: for an item in
// a group in a document, the document emits first, then the group, then the item. source stays the
// object where the change began.
void IModelObject::stateChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->stateChanged(source);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onStateChanged();
}

// Empty here, so by default a change stops at the direct referrers: neither their parents nor
// their own referrers hear of it.
void IModelObject::referenceStateChanged(IModelObject *)
{ }

void IModelObject::displayChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->displayChanged(source);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onDisplayChanged();
}

void IModelObject::referenceDisplayChanged(IModelObject *)
{ }

void IModelObject::propertyChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->propertyChanged(source);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onPropertyChanged();
}

void IModelObject::referencePropertyChanged(IModelObject *)
{ }

void IModelObject::geometryChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->geometryChanged(source);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onGeometryChanged();
}

void IModelObject::referenceGeometryChanged(IModelObject *)
{ }

void IModelObject::parameterChanged(IModelObject *source)
{
    if (IModelObject *parent = parentObject())
        parent->parameterChanged(source);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onParameterChanged();
}

void IModelObject::referenceParameterChanged(IModelObject *)
{ }

void IModelObject::childInserted(IModelObject *source, IModelObject *child)
{
    if (IModelObject *parent = parentObject())
        parent->childInserted(source, child);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onChildInserted();
}

void IModelObject::referenceChildInserted(IModelObject *, IModelObject *)
{ }

// In a move this runs before moveTo() unlinks child, so a hook or slot can still find it among the
// children of source.
void IModelObject::childRemoved(IModelObject *source, IModelObject *child)
{
    if (IModelObject *parent = parentObject())
        parent->childRemoved(source, child);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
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
    // For a reference added to an item in a group in a document, t_forwardingChild is null at the
    // item, which opens the scope. The group then finds the item there and the document finds the
    // group, so neither opens another. A call that a slot makes for an unrelated object fails the
    // parent test and gets its own scope.
    std::optional<EditScope> operation;
    if (!scoped)
        operation.emplace(this);
    if (IModelObject *parent = parentObject()) {
        const IModelObject *const forwarding = t_forwardingChild;
        t_forwardingChild = this;
        parent->referenceInserted(source, reference);
        // Puts back the earlier value, not null: at the group this is the item, whose scope is
        // still open while the group emits.
        t_forwardingChild = forwarding;
    }
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onReferenceInserted();
}

void IModelObject::referenceRemoved(IModelObject *source, IModelObject *reference)
{
    if (IModelObject *parent = parentObject())
        parent->referenceRemoved(source, reference);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onReferenceRemoved();
}

// Only the hooks get source; onError() carries the text alone, the same at each level.
void IModelObject::error(IModelObject *source, const QString &description)
{
    if (IModelObject *parent = parentObject())
        parent->error(source, description);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onError(description);
}

void IModelObject::warning(IModelObject *source, const QString &description)
{
    if (IModelObject *parent = parentObject())
        parent->warning(source, description);
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onWarning(description);
}

// Notifiers. The referrer walks run over the live list, by index.

void IModelObject::notifyStateChanged()
{
    const DocModel::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_STATE);
    stateChanged(this);
    // The size is read on each turn, so a referrer that a hook appends meanwhile is told too,
    // where an iterator could dangle once the list grows. An object listed twice is told twice.
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceStateChanged(this);
}

void IModelObject::notifyDisplayChanged()
{
    const DocModel::CAnnouncement announcement(this);
    // Calls changed() directly, without the hostChange() that hostChanged() makes first for the
    // other kinds.
    if (CDocumentBase *document = this->document())
        DocModel::CDocumentState::get(document)->changed(this, IModelObserver::CHANGE_DISPLAY);
    announceDisplayChanged();
}

// Leaves the document out for announceReadState(), which has already reported a new name or color
// under its own kind and needs only the hooks and referrers, with no CHANGE_DISPLAY on top.
void IModelObject::announceDisplayChanged()
{
    displayChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceDisplayChanged(this);
}

void IModelObject::notifyPropertyChanged()
{
    const DocModel::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_PROPERTY);
    propertyChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referencePropertyChanged(this);
}

void IModelObject::notifyGeometryChanged()
{
    const DocModel::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_GEOMETRY);
    geometryChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceGeometryChanged(this);
}

void IModelObject::notifyParameterChanged()
{
    const DocModel::CAnnouncement announcement(this);
    hostChanged(this, IModelObserver::CHANGE_PARAMETER);
    parameterChanged(this);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceParameterChanged(this);
}

// Tells no observers: in a move, moveTo() has done so by now, and the child is already linked in
// its new place.
void IModelObject::notifyChildInserted(IModelObject *child)
{
    childInserted(this, child);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceChildInserted(this, child);
}

// moveTo() reads the child's index only after this returns, since a hook run here may have shifted
// the siblings.
void IModelObject::notifyChildRemoved(IModelObject *child)
{
    childRemoved(this, child);
    for (int i = 0; i < m_referrers.size(); ++i)
        m_referrers.at(i)->referenceChildRemoved(this, child);
}

// Climbs from the holder of the reference; there is no referrer walk, so objects that refer to the
// holder are not told.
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
    // An error is a message, not a change: the hooks up the tree run, but neither hostChanged()
    // nor the referrers are called.
    const DocModel::CAnnouncement announcement(this);
    error(this, description);
}

void IModelObject::notifyWarning(const QString &description)
{
    const DocModel::CAnnouncement announcement(this);
    warning(this, description);
}
