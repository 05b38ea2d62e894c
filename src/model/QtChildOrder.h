// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_QTCHILDORDER_H
#define DOCMODEL_QTCHILDORDER_H

#include <QtCore/QList>
#include <QtCore/QtGlobal>

class IModelObject;
class QObject;

// QObject keeps a list of children of its own, beside the model's, and finds a child in it by a
// search from the front. Removing many children in an order that is not the list's (newest
// first, as undoing a series of insertions does; in sorted order, as a deletion after a sort
// does) would cost the whole list per removal. These put Qt's list in the order the removals
// are about to come in, at one step per child.
namespace DocModel {

// Below this many children, rearranging Qt's child list costs more than it saves.
const int kArrangeMinimum = 32;

// Puts parent's model children into its Qt child list in the given order, after its other
// children. order holds every model child of parent; otherwise nothing changes. fetchParts asks
// for what each object points to, a few objects before it is put back (see prefetchAhead()).
void arrangeQtChildren(QObject *parent, const QList<IModelObject *> &order,
                       void (*fetchParts)(const IModelObject *) = nullptr);

// Takes child out of parent's Qt child list. After a few removals in a row from the back
// (counted in backRemovals, which the parent keeps), the list is turned around first. Returns
// the new count.
quint8 detachFromQtParent(QObject *child, QObject *parent, quint8 backRemovals);

} // namespace DocModel

#endif // DOCMODEL_QTCHILDORDER_H
