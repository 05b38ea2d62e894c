// SPDX-License-Identifier: MIT
// The tree: moves between parents, sorting and reordering children, and the raw links to the
// parent and the referrers that the recorded edits and the undo records build on.

#include <docmodel/IModelObject.h>

#include "model/IModelObjectPrivate.h"
#include "model/QtChildOrder.h"
#include "model/StableSort.h"
#include "undo/DocumentState.h"
#include "undo/MoveUndo.h"
#include "undo/Prefetch.h"
#include "undo/SortUndo.h"

#include <docmodel/DocumentBase.h>

#include <QtCore/QStringView>

#include <algorithm>
#include <vector>

using DocModel::EditScope;
using DocModel::editText;
using DocModel::treeRoot;

namespace {

// The end of a reordering of parent's children: its record when order (where each child stood)
// is given, the observers, the signal.
void finishReorder(IModelObject *parent, const EditScope &operation, const QVector<int> &order,
                   DocModel::CDocumentState *observers, bool changed)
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

// Whether object sorts by the default order: lessThan() and name() as IModelObject has them. Then
// a comparison may read the names in place instead of the copies name() returns, whose counts
// are atomic operations on memory that, among many children, the cache no longer holds. Only
// GCC tells which function a virtual call reaches; elsewhere every comparison calls lessThan().
bool sortsByOwnName(const IModelObject *object)
{
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    using Function = void (*)();
    return Function(object->*(&IModelObject::lessThan)) == Function(&IModelObject::lessThan)
        && Function(object->*(&IModelObject::name)) == Function(&IModelObject::name);
#pragma GCC diagnostic pop
#else
    Q_UNUSED(object);
    return false;
#endif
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

} // namespace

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
    DocModel::CDocumentState *const oldObservers
        = DocModel::CDocumentState::observersOf(oldDocument);
    DocModel::CDocumentState *const newObservers
        = DocModel::CDocumentState::observersOf(newDocument);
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
            DocModel::CDocumentState::get(oldDocument)->unrecordedChange();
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
    DocModel::CDocumentState *const observers = operation.observers();
    if (observers)
        observers->tell([&](IModelObserver *o) { o->beforeReorder(this); });
    QVector<int> order;
    bool changed = false;
    if (m_children.size() > 1) {
        std::vector<IModelObject *> sorted(m_children.cbegin(), m_children.cend());
        if (std::all_of(sorted.cbegin(), sorted.cend(), sortsByOwnName)) {
            // What lessThan() compares, without the copies, read in one pass in the children's
            // order and kept beside each object: the sort then reads no object.
            struct Key
            {
                QStringView name;
                IModelObject *object;
            };
            std::vector<Key> keys;
            keys.reserve(sorted.size());
            for (IModelObject *child : sorted)
                keys.push_back({QStringView(child->m_name), child});
            std::vector<const Key *> order(keys.size());
            std::vector<const Key *> buffer(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                order[i] = &keys[i];
            DocModel::mergeSort(
                order.data(), order.data() + order.size(), buffer.data(),
                [](const Key *a, const Key *b) { return a->name.compare(b->name) < 0; },
                [](const Key *key, int stage) {
                    if (stage == 0)
                        DocModel::prefetchLine(key);
                    else
                        DocModel::prefetchLine(key->name.data());
                });
            for (std::size_t i = 0; i < order.size(); ++i)
                sorted[i] = order[i]->object;
        } else {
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
        }
        changed = !std::equal(sorted.cbegin(), sorted.cend(), m_children.cbegin());
        if (changed && operation.recordsMoves()) {
            // Where each child stood, for the way back; the slots still hold the old places.
            order.reserve(int(sorted.size()));
            for (const IModelObject *child : sorted)
                order.append(child->indexInParent());
        }
        std::copy(sorted.cbegin(), sorted.cend(), m_children.begin());
    }
    renumberChildSlots();
    finishReorder(this, operation, order, observers, changed);
}

void IModelObject::reorderChildren(const QVector<int> &order)
{
    Q_ASSERT(order.size() == childSize());
    if (order.size() != childSize())
        return;
    EditScope operation(this);
    DocModel::CDocumentState *const observers = operation.observers();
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
    renumberChildSlots();
    const bool changed = m_children != old;
    finishReorder(this, operation, changed && operation.recordsMoves() ? order : QVector<int>(),
                  observers, changed);
}

void IModelObject::renumberChildSlots()
{
    for (int i = 0; i < m_children.size(); ++i) {
        // In a new order the children lie far apart: each slot is asked for ahead.
        if (i + DocModel::kPrefetchAhead < m_children.size())
            DocModel::prefetchForWrite(&m_children.at(i + DocModel::kPrefetchAhead)->m_bookkeeping);
        m_children.at(i)->m_bookkeeping.slot = quint32(i) + m_bookkeeping.origin;
    }
}

bool IModelObject::lessThan(const IModelObject *other) const
{
    return name().compare(other->name()) < 0;
}

bool IModelObject::acceptsChild(const IModelObject *) const
{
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
            ++parent->m_bookkeeping.origin;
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
        --parent->m_bookkeeping.origin;
    parent->m_children.insert(position, this);
    m_bookkeeping.slot = quint32(position) + parent->m_bookkeeping.origin;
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

void IModelObject::prefetchParts(const IModelObject *object)
{
    DocModel::prefetchBlock(object->d_ptr.data(), 2 * 64);
    // The header with the count that deleting the name drops.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    DocModel::prefetchLine(const_cast<QString &>(object->m_name).data_ptr().d_ptr());
#else
    DocModel::prefetchLine(const_cast<QString &>(object->m_name).data_ptr());
#endif
}

void IModelObject::prepareRemovalOfAll(bool lastFirst)
{
    // Puts Qt's child list in the order the children are about to be removed, so that each
    // removal finds its child at the front.
    if (childSize() < DocModel::kArrangeMinimum)
        return;
    if (!lastFirst) {
        // A closing document, once its destruction has begun, lets go of its tree itself and
        // puts the lists in order only when the order can be heard (CDocumentBase::close()).
        const CDocumentBase *const document = this->document();
        if (document && document->m_destroying
            && DocModel::CDocumentState::get(document)->closeStarted)
            return;
        DocModel::arrangeQtChildren(this, m_children, prefetchParts);
        return;
    }
    QList<IModelObject *> order;
    order.reserve(m_children.size());
    for (auto it = m_children.crbegin(); it != m_children.crend(); ++it)
        order.append(*it);
    DocModel::arrangeQtChildren(this, order, prefetchParts);
}
