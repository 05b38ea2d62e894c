#ifndef DOCMODEL_SORTUNDO_H
#define DOCMODEL_SORTUNDO_H

#include <docmodel/TrackedLocation.h>
#include <docmodel/UndoOperation.h>

#include <QtCore/QVector>

class IModelObject;

// Undoes a reordering of an object's children: puts each child back where it stood.
class CSortUndo final : public CUndoOperation
{
public:
    // order[i]: the index before the reordering of the child now at index i.
    CSortUndo(IModelObject *parent, const QVector<int> &order, const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;

private:
    CTrackedLocation m_parent;
    QVector<int> m_order;
};

#endif // DOCMODEL_SORTUNDO_H
