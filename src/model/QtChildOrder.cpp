// SPDX-License-Identifier: MIT
#include "model/QtChildOrder.h"

#include "undo/Prefetch.h"

#include <docmodel/IModelObject.h>

namespace DocModel {

namespace {

// Removals from the back of Qt's child list in a row before the list is turned around.
const int kBackRemovalsBeforeReversal = 4;

} // namespace

void arrangeQtChildren(QObject *parent, const QList<IModelObject *> &order,
                       void (*fetchParts)(const IModelObject *))
{
    // Taking every model child out from the front and putting it back in the wanted order costs
    // one step per child.
    const QObjectList current = parent->children();
    int models = 0;
    for (QObject *object : current) {
        if (qobject_cast<IModelObject *>(object))
            ++models;
    }
    if (models != order.size())
        return;
    for (QObject *object : current) {
        if (IModelObject *model = qobject_cast<IModelObject *>(object))
            model->setParent(nullptr);
    }
    for (int i = 0; i < order.size(); ++i) {
        if (fetchParts)
            prefetchAhead(order, i, fetchParts);
        else
            prefetchAhead(order, i);
        order.at(i)->setParent(parent);
    }
}

quint8 detachFromQtParent(QObject *child, QObject *parent, quint8 backRemovals)
{
    const QObjectList &siblings = parent->children();
    if (siblings.size() >= kArrangeMinimum && siblings.last() == child) {
        if (++backRemovals >= kBackRemovalsBeforeReversal) {
            backRemovals = 0;
            QList<IModelObject *> order;
            order.reserve(siblings.size());
            for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
                if (IModelObject *object = qobject_cast<IModelObject *>(*it))
                    order.append(object);
            }
            arrangeQtChildren(parent, order);
        }
    } else {
        backRemovals = 0;
    }
    child->setParent(nullptr);
    return backRemovals;
}

} // namespace DocModel
