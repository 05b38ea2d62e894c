// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_EDITOR_CANVAS_H
#define DOCMODEL_EDITOR_CANVAS_H

#include <docmodel/IModelObserver.h>

#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QVector>
#include <QtWidgets/QGraphicsView>

class CDrawing;
class CModelItemModel;
class CShape;
class IModelObject;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QItemSelection;
class QItemSelectionModel;

// The drawing's shapes on a scene: each one a box at its x and y, as wide as its width says, in its
// colour and with its name, and a connector line from each shape to every shape it refers to.
//
// It follows the drawing as one of its observers, item by item: an edit, an undo or a redo
// changes the items of the objects it touched and nothing else, and it never asks the drawing
// whether something changed. Dragging shapes moves them on the scene only; the release writes
// the new places, as one undo entry for the whole drag. The selection is the tree's: the canvas
// selects the rows of the shapes selected on it, and shows the shapes of the selected rows
// selected.
class CCanvas : public QGraphicsView, private IModelObserver
{
    Q_OBJECT
    Q_DISABLE_COPY(CCanvas)

public:
    explicit CCanvas(QWidget *parent = nullptr);
    ~CCanvas() override;

    // Follows another drawing (null for none); the canvas does not own it.
    void setDocument(CDrawing *document);
    // The tree whose selection the canvas shares; neither is owned.
    void setTreeSelection(CModelItemModel *model, QItemSelectionModel *selection);

    // The box of shape, the connectors it draws (one per reference to a shape, in reference
    // order), and where its box stands on the scene by its fields.
    QGraphicsRectItem *itemOf(const CShape *shape) const;
    QVector<QGraphicsLineItem *> connectorsOf(const CShape *shape) const;
    static QRectF boxOf(const CShape *shape);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class CShapeItem;
    struct Connector
    {
        CShape *target;
        QGraphicsLineItem *line;
    };

    // IModelObserver
    void afterInsert(IModelObject *parent, int first, int last) override;
    void beforeRemove(IModelObject *parent, int first, int last) override;
    void objectChanged(IModelObject *object, ChangeKind kind) override;
    void beforeReset() override;
    void afterReset() override;

    void clear();
    void addSubtree(IModelObject *object);
    void removeSubtree(IModelObject *object);
    void updateShape(CShape *shape);
    // Connectors of source made again from its references.
    void rebuildConnectors(CShape *source);
    // The ends of every connector at shape, from where the boxes stand on the scene.
    void placeConnectors(CShape *shape);
    void placeLine(const Connector &connector, CShape *source);
    // Writes the places of the boxes the user dragged.
    void commitMoves();
    void sceneSelectionChanged();
    void treeSelectionChanged();

    QPointer<CDrawing> m_document;
    QMetaObject::Connection m_closing;
    CModelItemModel *m_treeModel = nullptr;
    QItemSelectionModel *m_treeSelection = nullptr;
    QHash<const CShape *, CShapeItem *> m_items;
    QHash<const CShape *, QVector<Connector>> m_connectors;
    // Set while the canvas itself moves boxes or selects, so that it does not hear itself.
    bool m_syncing = false;
};

#endif // DOCMODEL_EDITOR_CANVAS_H
