// SPDX-License-Identifier: MIT
// The recorded edits of structure: inserting into a parent, destroying objects with their
// subtree, and adding or removing references, each pushing the record that undoes it.

#include <docmodel/IModelObject.h>

#include "model/IModelObjectPrivate.h"
#include "undo/CreateUndo.h"
#include "undo/DestroyUndo.h"
#include "undo/DocumentState.h"
#include "undo/ModelOperationPool.h"
#include "undo/Prefetch.h"
#include "undo/ReferenceUndo.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>

#include <QtCore/QVarLengthArray>

using DocModel::EditScope;
using DocModel::editText;
using DocModel::treeRoot;

namespace {

// Longest reference list searched to learn whether a back-link is the only one of its referrer.
const int kUniqueCheckLimit = 16;

// After object's reference list changed, and with it the referrers of reference.
void referencesChanged(const EditScope &operation, IModelObject *object, IModelObject *reference)
{
    operation.saved();
    if (DocModel::CDocumentState *observers = operation.observers()) {
        // Both ends of the link hear of it: the object whose reference list changed and the one
        // whose referrers changed with it.
        observers->changed(object, IModelObserver::CHANGE_REFERENCES);
        observers->changed(reference, IModelObserver::CHANGE_REFERRERS);
    }
}

} // namespace

// Recorded edits

void IModelObject::insertInto(IModelObject *parent, IModelObject *before)
{
    // Without a parent only afterCreate() runs: no scope is opened, nothing is recorded and no
    // observer is told.
    m_created = true;
    if (!parent) {
        afterCreate();
        return;
    }
    EditScope operation(parent);
    DocModel::CDocumentState *const observers = operation.observers();
    if (observers) {
        // The row is announced before linking: with three children and no before it is 3, and a
        // before that is not a child of parent gives 0. After linking it is read again from the
        // actual position.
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
    // Both hooks run while the scope is still open, after the object is linked and its record
    // pushed.
    afterCreate();
    parent->notifyChildInserted(this);
}

// Needs an object allocated with new. The references of the whole subtree go first, while it still
// hangs in the tree; then the object leaves its parent, its descendants are deleted and the
// operation ends, before the object itself is deleted. The flag that prepareDestroy() sets makes a
// second call from a hook return at once.
void IModelObject::destroy()
{
    if (m_destroying)
        return;
    CModelOperation *operation = beginDestroy();
    prepareDestroy();
    finishDestroy(operation);
    delete this;
}

// Null means that no operation is needed; recordDestroy() and finishDestroy() accept that. A
// returned operation stays open until finishDestroy() ends it.
CModelOperation *IModelObject::beginDestroy()
{
    CDocumentBase *const document = this->document();
    if (!CModelOperationPool::needed(document))
        return nullptr;
    const CModelOperationStack *stack = document->operationStack();
    const bool shown = stack->isEnabled() && CModelOperationPool::textShown(stack, nullptr);
    return CModelOperationPool::begin(
        document, shown ? editText(QT_TR_NOOP("Delete %1"), name()) : QString());
}

// For A with a child B the order is: A's beforeDestroy() and referrers, then all of B up to the
// notice to its parent A, then A's own references and the notice to A's parent. The child count is
// read again on each pass, as hooks may change the list.
void IModelObject::prepareDestroy()
{
    // Deletion nests once per tree level; the frame kept across the recursion holds no more
    // than a counter.
    m_destroying = true;
    dropReferrers();
    for (int i = 0; i < childSize(); ++i) {
        DocModel::prefetchAhead(m_children, i, prefetchParts);
        if (!m_children.at(i)->m_destroying)
            m_children.at(i)->prepareDestroy();
    }
    dropReferences();
}

void IModelObject::dropReferrers()
{
    beforeDestroy();
    // An object that refers to this one twice stands twice in m_referrers. With references X, Y, X
    // the first pass removes index 0 and the next removes index 1, each with a record of its own
    // when recording is on.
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
    // The parent is notified while this object is still in its child list; unlinking follows
    // later, in finishDestroy() or removeAll().
    if (IModelObject *parent = parentObject())
        parent->notifyChildRemoved(this);
}

// Runs after prepareDestroy(), so the records of the dropped references come before this one.
// Undone in reverse, the object is back before its references are restored.
void IModelObject::recordDestroy(CModelOperation *operation, IModelObject *parent)
{
    if (!operation || !operation->stackEnabled())
        return;
    // Mostly the scope's text again: the two then share one string.
    QString text;
    if (operation->textShown()) {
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
        // The document must be found before unlinking, since document() climbs the parents. The
        // row is taken early for the same reason, and afterRemove() reports that old row.
        CDocumentBase *const document
            = operation && operation->stack() ? operation->stack()->document() : this->document();
        DocModel::CDocumentState *const observers = DocModel::CDocumentState::observersOf(document);
        const int row = observers ? indexInParent() : -1;
        if (observers)
            observers->tell([&](IModelObserver *o) { o->beforeRemove(parent, row, row); });
        unlinkFromParent(parent);
        if (observers)
            observers->tell([&](IModelObserver *o) { o->afterRemove(parent, row, row); });
        // Without a record the history does not cover this removal, so the document's state is
        // told.
        if (document && !(operation && operation->stackEnabled()))
            DocModel::CDocumentState::get(document)->unrecordedChange();
    }
    releaseDescendants();
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onDestroyed();
    if (operation)
        CModelOperationPool::end(operation);
}

// Deletes from the bottom up: a child loses its own descendants, is unlinked, then emits
// onDestroyed() and dies. Observers hear no rows and nothing is recorded here, as the removal of
// the subtree's top covers both.
void IModelObject::releaseDescendants()
{
    while (!m_children.isEmpty()) {
        DocModel::prefetchAhead(m_children, 0, prefetchParts);
        IModelObject *child = m_children.first();
        child->releaseDescendants();
        child->unlinkFromParent(this);
        if (DocModel::heard(child->m_heard, DocModel::kObjectSignals))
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
        // prepareDestroy() runs hooks that may shrink the list below i, and a child already being
        // destroyed is left to the call that started it.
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
    DocModel::CDocumentState *const observers = operation.observers();
    // The hooks may have moved children: then each goes as a row of its own.
    bool whole = gone.size() == childSize();
    // gone runs backwards: children a, b, c give c, b, a, so entry 0 must be the child at index 2.
    // A skipped, added or moved child breaks the match.
    for (int i = 0; whole && i < gone.size(); ++i)
        whole = m_children.at(childSize() - 1 - i) == gone.at(i);
    if (whole && !gone.isEmpty()) {
        const int last = childSize() - 1;
        if (observers)
            observers->tell([&](IModelObserver *o) { o->beforeRemove(this, 0, last); });
        // Going last first, each child leaves from the end of the list.
        for (int i = 0; i < gone.size(); ++i) {
            DocModel::prefetchAhead(gone, i, prefetchParts);
            gone.at(i)->unlinkFromParent(this);
        }
        if (observers)
            observers->tell([&](IModelObserver *o) { o->afterRemove(this, 0, last); });
    } else {
        for (IModelObject *child : gone) {
            // Read for each child just before it goes, because earlier removals shift the rows.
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
    // Deletion waits until all removals have been announced, so the children still exist during
    // afterRemove().
    for (int i = 0; i < gone.size(); ++i) {
        DocModel::prefetchAhead(gone, i, prefetchParts);
        IModelObject *child = gone.at(i);
        child->releaseDescendants();
        if (DocModel::heard(child->m_heard, DocModel::kObjectSignals))
            Q_EMIT child->onDestroyed();
        delete child;
    }
    while (!m_references.isEmpty())
        removeReference(0);
}

int IModelObject::addReference(IModelObject *reference, IModelObject *before)
{
    // Both objects must share one tree root, so a reference never links two separate trees.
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

// The record holds the opposite step, a removal at index. The same reference may be added
// repeatedly; each time adds one entry to both lists, which must stay in step.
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
    // Checked after the take: from A, B, A taking index 0 leaves an A, so the back-link is not
    // unique. With more than 16 references left the search is skipped and the answer is false,
    // meaning not known to be unique.
    const bool unique
        = m_references.size() <= kUniqueCheckLimit && !m_references.contains(reference);
    reference->removeReferrer(this, unique);
    referencesChanged(operation, this, reference);
    referenceRemoved(this, reference);
}

// The reference must be in the list, as takeAt() needs a valid index; of several mentions the
// first goes.
void IModelObject::removeReference(IModelObject *reference)
{
    removeReference(referenceIndex(reference));
}
