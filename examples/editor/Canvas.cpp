// SPDX-License-Identifier: MIT
#include "Canvas.h"

#include "Drawing.h"

#include <docmodel/ModelItemModel.h>

#include <QtCore/QItemSelectionModel>
#include <QtCore/QSet>
#include <QtGui/QBrush>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSimpleTextItem>

#include <cmath>

namespace {

// Visits the object itself before its children, depth first. The child count is read again on each
// round, so the function passed in must not add or remove children.
template<typename Function>
void forEachInSubtree(IModelObject *object, const Function &function)
{
    function(object);
    for (int i = 0; i < object->childSize(); ++i)
        forEachInSubtree(object->child(i), function);
}

QPoint fieldsOf(const CShape *shape)
{
    return QPoint(shape->x(), shape->y());
}

} // namespace

// A shape's box: moving it on the scene drags its connectors along; the place is written to the
// shape only when the drag ends (CCanvas::commitMoves()).
class CCanvas::CShapeItem : public QGraphicsRectItem
{
public:
    // The label is a child item: it is placed in the box's own coordinates, moves along with the
    // box and is deleted with it.
    CShapeItem(CCanvas *canvas, CShape *shape)
        : m_canvas(canvas)
        , m_shape(shape)
        , m_label(new QGraphicsSimpleTextItem(this))
    {
        // Without ItemSendsGeometryChanges the scene would not report moves to itemChange(), and
        // connectors would stay behind during a drag.
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    }

    CShape *modelShape() const { return m_shape; }

    // Takes everything from the shape's fields, so a place that was dragged but not yet written is
    // overwritten by the stored one.
    void refresh()
    {
        const QRectF box = boxOf(m_shape);
        // The rectangle starts at 0, 0 and the place goes into pos(), which is what commitMoves()
        // later compares with the fields.
        setRect(QRectF(QPointF(0, 0), box.size()));
        setPos(box.topLeft());
        const QColor color = QColor::fromRgb(m_shape->color());
        setBrush(color);
        m_label->setText(m_shape->name());
        // Keeps the name readable on its fill: pure yellow has a grey value of 215 and gets black
        // text, pure blue has 39 and gets white.
        m_label->setBrush(qGray(color.rgb()) > 128 ? Qt::black : Qt::white);
        const QRectF text = m_label->boundingRect();
        // A box 60 wide with a text 40 wide gives an offset of 10. A wider text gives a negative
        // offset and sticks out equally on both sides.
        m_label->setPos((box.width() - text.width()) / 2, (box.height() - text.height()) / 2);
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        // Reported after the new position is in force, so the lines are drawn to where the box now
        // stands.
        if (change == ItemPositionHasChanged)
            m_canvas->placeConnectors(m_shape);
        return QGraphicsRectItem::itemChange(change, value);
    }

private:
    CCanvas *m_canvas;
    CShape *m_shape;
    QGraphicsSimpleTextItem *m_label;
};

CCanvas::CCanvas(QWidget *parent)
    : QGraphicsView(parent)
{
    auto *scene = new QGraphicsScene(this);
    // A fixed rectangle, as a scene without one grows with its items.
    scene->setSceneRect(0, 0, 600, 460);
    scene->setBackgroundBrush(QColor(0xfa, 0xfa, 0xf6));
    setScene(scene);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
    setDragMode(QGraphicsView::RubberBandDrag);
    connect(scene, &QGraphicsScene::selectionChanged, this, &CCanvas::sceneSelectionChanged);
}

CCanvas::~CCanvas()
{
    // Stops observing and deletes the items while the hashes still exist. The scene is a child
    // object and goes later, with the base class.
    setDocument(nullptr);
}

// Detaches from the old drawing completely before attaching to the new one, so the same drawing
// may be passed again and is then simply rebuilt.
void CCanvas::setDocument(CDrawing *document)
{
    // The pointer is a QPointer, so a drawing that is already destroyed reads as null here and is
    // not touched. Its items are still cleared below.
    if (m_document) {
        m_document->removeObserver(this);
        // Otherwise the old drawing, when closing later, would detach the canvas from the new one.
        disconnect(m_closing);
    }
    clear();
    m_document = document;
    if (!document)
        return;
    document->addObserver(this);
    // The canvas lets go before the tree goes.
    m_closing = connect(document, &CDocumentBase::closing, this, [this] { setDocument(nullptr); });
    afterReset();
}

// Until this is called both pointers are null, boxes start unselected and selecting on the scene
// reaches no tree.
void CCanvas::setTreeSelection(CModelItemModel *model, QItemSelectionModel *selection)
{
    m_treeModel = model;
    m_treeSelection = selection;
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &CCanvas::treeSelectionChanged);
}

QGraphicsRectItem *CCanvas::itemOf(const CShape *shape) const
{
    // Null for a shape that has no box.
    return m_items.value(shape);
}

QVector<QGraphicsLineItem *> CCanvas::connectorsOf(const CShape *shape) const
{
    QVector<QGraphicsLineItem *> lines;
    for (const Connector &connector : m_connectors.value(shape))
        lines.append(connector.line);
    return lines;
}

QRectF CCanvas::boxOf(const CShape *shape)
{
    // The width field is scaled: width 1 gives a box 60 wide, width 11 one of 100. The height is
    // the same for every shape.
    return QRectF(shape->x(), shape->y(), 56 + 4 * shape->width(), 36);
}

void CCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first so that the items have finished handling the release when their
    // positions are read. A click or a rubber band moves no box, and commitMoves() then writes
    // nothing.
    QGraphicsView::mouseReleaseEvent(event);
    commitMoves();
}

void CCanvas::afterInsert(IModelObject *parent, int first, int last)
{
    for (int row = first; row <= last; ++row)
        addSubtree(parent->child(row));
    // Connectors only once every box of the inserted rows stands, and those from outside that
    // lead into them (an undone deletion brings its references back with it).
    QSet<CShape *> sources;
    for (int row = first; row <= last; ++row) {
        forEachInSubtree(parent->child(row), [&](IModelObject *object) {
            if (auto *shape = qobject_cast<CShape *>(object))
                sources.insert(shape);
            for (QListIterator<IModelObject *> it = object->referrers(); it.hasNext();) {
                if (auto *referrer = qobject_cast<CShape *>(it.next()))
                    sources.insert(referrer);
            }
        });
    }
    // The set holds a shape once even if it is both inserted and a referrer. Sources without a box
    // get no lines.
    for (CShape *source : qAsConst(sources))
        rebuildConnectors(source);
}

void CCanvas::beforeRemove(IModelObject *parent, int first, int last)
{
    // The rows are still in the tree at this point, so their objects can be reached through the
    // parent.
    for (int row = first; row <= last; ++row)
        removeSubtree(parent->child(row));
}

void CCanvas::objectChanged(IModelObject *object, ChangeKind kind)
{
    auto *shape = qobject_cast<CShape *>(object);
    if (!shape || !m_items.contains(shape))
        return;
    switch (kind) {
    case CHANGE_NAME:
    case CHANGE_COLOR:
    case CHANGE_DISPLAY:
        m_items.value(shape)->refresh();
        break;
    case CHANGE_GEOMETRY:
        // The item's move places its connectors.
        m_items.value(shape)->refresh();
        // Needed when only the width changed: the position stays the same, so no move is reported,
        // yet the centre shifts. From width 1 to 11 it goes from 30 to 50 right of the left edge.
        placeConnectors(shape);
        break;
    case CHANGE_REFERENCES:
        rebuildConnectors(shape);
        break;
    default:
        break;
    }
}

void CCanvas::beforeReset()
{
    clear();
}

void CCanvas::afterReset()
{
    if (!m_document)
        return;
    for (int i = 0; i < m_document->childSize(); ++i)
        addSubtree(m_document->child(i));
    // A second pass, as a reference may lead to a shape whose box is made later in the first one.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        rebuildConnectors(it.value()->modelShape());
}

void CCanvas::clear()
{
    // Deleting a selected box makes the scene report a selection change. The flag keeps that from
    // clearing the tree's selection.
    m_syncing = true;
    for (const QVector<Connector> &connectors : qAsConst(m_connectors)) {
        for (const Connector &connector : connectors)
            delete connector.line;
    }
    m_connectors.clear();
    qDeleteAll(m_items);
    m_items.clear();
    m_syncing = false;
}

void CCanvas::addSubtree(IModelObject *object)
{
    forEachInSubtree(object, [this](IModelObject *each) {
        auto *shape = qobject_cast<CShape *>(each);
        if (!shape || m_items.contains(shape))
            return;
        auto *item = new CShapeItem(this, shape);
        m_items.insert(shape, item);
        // Adding a selected item also reports a selection change, which must not go back to the
        // tree while other boxes are still to come.
        m_syncing = true;
        item->refresh();
        if (m_treeSelection && m_treeModel)
            item->setSelected(m_treeSelection->isSelected(m_treeModel->indexOf(shape)));
        scene()->addItem(item);
        m_syncing = false;
    });
}

void CCanvas::removeSubtree(IModelObject *object)
{
    m_syncing = true;
    // The whole subtree is collected first, so that referrers inside it can be told from those
    // outside. The inner ones lose their lines with their own entries.
    QSet<CShape *> removed;
    forEachInSubtree(object, [&](IModelObject *each) {
        if (auto *shape = qobject_cast<CShape *>(each))
            removed.insert(shape);
    });
    for (CShape *shape : qAsConst(removed)) {
        for (const Connector &connector : m_connectors.take(shape))
            delete connector.line;
        delete m_items.take(shape);
        // References from outside into the subtree are mostly gone by now; any that are left
        // lose their lines here.
        for (QListIterator<IModelObject *> it = shape->referrers(); it.hasNext();) {
            auto *referrer = qobject_cast<CShape *>(it.next());
            // The check for an entry comes before operator[], which would insert an empty one.
            if (!referrer || removed.contains(referrer) || !m_connectors.contains(referrer))
                continue;
            QVector<Connector> &connectors = m_connectors[referrer];
            // Backwards, because takeAt() shifts later entries down: with three entries, removing
            // index 1 moves the last one to 1, and it has been looked at already.
            for (int i = int(connectors.size()) - 1; i >= 0; --i) {
                if (connectors.at(i).target == shape)
                    delete connectors.takeAt(i).line;
            }
        }
    }
    m_syncing = false;
}

// Old lines go first in any case, so a source without a box ends up with none. References to
// objects that are not shapes, or to shapes without a box, get no line.
void CCanvas::rebuildConnectors(CShape *source)
{
    for (const Connector &connector : m_connectors.take(source))
        delete connector.line;
    if (!m_items.contains(source))
        return;
    QVector<Connector> connectors;
    for (int i = 0; i < source->referenceSize(); ++i) {
        auto *target = qobject_cast<CShape *>(source->reference(i));
        if (!target || !m_items.contains(target))
            continue;
        auto *line = new QGraphicsLineItem;
        line->setPen(QPen(QColor(0x40, 0x40, 0x40), 2, Qt::SolidLine, Qt::RoundCap));
        // Under the boxes, so that a line runs from edge to edge.
        line->setZValue(-1);
        scene()->addItem(line);
        connectors.append({target, line});
        placeLine(connectors.last(), source);
    }
    // A source without lines has no entry; lookups with value() then give an empty list.
    if (!connectors.isEmpty())
        m_connectors.insert(source, connectors);
}

void CCanvas::placeConnectors(CShape *shape)
{
    for (const Connector &connector : m_connectors.value(shape))
        placeLine(connector, shape);
    // Lines that end at this shape are stored under their sources, so they are found through the
    // referrers.
    for (QListIterator<IModelObject *> it = shape->referrers(); it.hasNext();) {
        auto *referrer = qobject_cast<CShape *>(it.next());
        if (!referrer)
            continue;
        const auto found = m_connectors.constFind(referrer);
        if (found == m_connectors.cend())
            continue;
        for (const Connector &connector : *found) {
            if (connector.target == shape)
                placeLine(connector, referrer);
        }
    }
}

void CCanvas::placeLine(const Connector &connector, CShape *source)
{
    const QGraphicsRectItem *from = m_items.value(source);
    const QGraphicsRectItem *to = m_items.value(connector.target);
    // Centres are used, so the outline's width does not matter: a box of width 1 at 0, 0 has its
    // line end at 30, 18.
    if (from && to)
        connector.line->setLine(
            QLineF(from->sceneBoundingRect().center(), to->sceneBoundingRect().center()));
}

void CCanvas::commitMoves()
{
    if (!m_document)
        return;
    // Places are gathered before any is written. Setting x can bring refresh() about, which puts
    // the box back to its stored y, and the dragged y would be lost if it were read only then.
    QVector<QPair<CShape *, QPoint>> moves;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        // Rounds to the nearest whole number, halves away from zero: 12.6 becomes 13 and -0.5
        // becomes -1.
        const QPoint place(int(std::lround(it.value()->pos().x())),
                           int(std::lround(it.value()->pos().y())));
        if (place != fieldsOf(it.value()->modelShape()))
            moves.append({it.value()->modelShape(), place});
    }
    // Leaves before the operation is opened, so a release without a move adds no undo entry.
    if (moves.isEmpty())
        return;
    // One entry for the drag, named after the shape when it is one.
    COperation group(m_document,
                     moves.size() == 1 ? QString()
                                       : tr("Position %n shapes", nullptr, int(moves.size())));
    for (const auto &move : qAsConst(moves)) {
        move.first->setX(move.second.x());
        move.first->setY(move.second.y());
    }
}

void CCanvas::sceneSelectionChanged()
{
    if (m_syncing || !m_treeSelection || !m_treeModel)
        return;
    QItemSelection selection;
    QModelIndex current;
    const QList<QGraphicsItem *> items = scene()->selectedItems();
    for (QGraphicsItem *item : items) {
        // The cast holds because only boxes are made selectable; labels and connector lines are
        // not.
        const QModelIndex index
            = m_treeModel->indexOf(static_cast<CShapeItem *>(item)->modelShape());
        selection.select(index, index);
        if (!current.isValid())
            current = index;
    }
    m_syncing = true;
    // Replaces the tree's selection, so rows of layers are deselected too, and an empty scene
    // selection clears it.
    m_treeSelection->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row only; the rows just selected stay as they are.
    if (current.isValid())
        m_treeSelection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

void CCanvas::treeSelectionChanged()
{
    if (m_syncing)
        return;
    // Each setSelected() may report a change at once. Without the flag the first one would write a
    // half updated selection back to the tree.
    m_syncing = true;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        it.value()->setSelected(
            m_treeSelection->isSelected(m_treeModel->indexOf(it.value()->modelShape())));
    m_syncing = false;
}
