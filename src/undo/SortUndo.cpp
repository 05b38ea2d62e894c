// SPDX-License-Identifier: MIT
#include "undo/SortUndo.h"

#include "undo/RecordSize.h"

#include "undo/MoveUndo.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

CSortUndo::CSortUndo(IModelObject *parent, const QVector<int> &order, const QString &text)
    : CLocalUndo(parent, text)
    , m_order(order)
{ }

void CSortUndo::apply(CDocumentBase *document)
{
    IModelObject *parent = target(document);
    // Children that came or went without a record leave no order to go back to.
    if (!parent || parent->childSize() != m_order.size())
        return;
    // The child now at i goes back to m_order[i].
    QVector<int> back(m_order.size());
    for (int i = 0; i < m_order.size(); ++i)
        back[m_order.at(i)] = i;
    DocModel::CRecordMovesAnyway anyway;
    parent->reorderChildren(back);
}

qint64 CSortUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CSortUndo)) + DocModel::heapSize(text())
        + DocModel::heapSize(m_order);
}
