// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_SORTUNDO_H
#define DOCMODEL_SORTUNDO_H

#include "undo/LocalUndo.h"

#include <QtCore/QVector>

class IModelObject;

// Undoes a reordering of an object's children: puts each child back where it stood.
class CSortUndo final : public CLocalUndo
{
public:
    // order[i]: the index before the reordering of the child now at index i.
    CSortUndo(IModelObject *parent, const QVector<int> &order, const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;

private:
    QVector<int> m_order;
};

#endif // DOCMODEL_SORTUNDO_H
