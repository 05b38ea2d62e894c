// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELITEMMODEL_H
#define DOCMODEL_MODELITEMMODEL_H

#include <docmodel/IModelObserver.h>
#include <docmodel/docmodel_export.h>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QPointer>

#include <memory>

class CDocumentBase;
class IModelObject;

/// A QAbstractItemModel over one document's object tree, for QTreeView, QListView and QML views.
/// Rows are the children of each object in model order; one column, the name. It keeps no copy of
/// the tree: each index carries its object's parent, and it follows the document as an observer,
/// with exactly the signals of each change (a rename is one dataChanged(), a sort a layout change
/// of that parent, open(), newDocument() and close() a reset).
///
///     CModelItemModel model(document);
///     treeView->setModel(&model);
///
/// The model does not own the document. A document that is closed or deleted leaves the model
/// empty.
class DOCMODEL_EXPORT CModelItemModel : public QAbstractItemModel, private IModelObserver
{
    Q_OBJECT
    Q_DISABLE_COPY(CModelItemModel)

public:
    /// The roles beyond Qt's, all in roleNames() for QML ("object", "className", "color",
    /// "referenceCount", "referrerCount").
    enum Roles {
        /// The object, as QObject *.
        ObjectRole = Qt::UserRole + 1,
        /// Its metaObject()->className(), as a QString.
        ClassNameRole,
        /// The colour as a QColor.
        ColorRole,
        /// referenceSize().
        ReferenceCountRole,
        /// The number of referrers.
        ReferrerCountRole
    };

    /// A model of document (null for none, an empty model), which it does not own.
    explicit CModelItemModel(CDocumentBase *document = nullptr, QObject *parent = nullptr);
    ~CModelItemModel() override;

    /// The document followed; null for none, and after it was closed or deleted.
    CDocumentBase *document() const;
    /// Follows another document (null for none), as one reset.
    void setDocument(CDocumentBase *document);

    /// Whether the document itself is the single top row; false by default. Changing it is one
    /// reset.
    ///@{
    bool showDocument() const;
    void setShowDocument(bool show);
    ///@}

    /// The index of object (invalid for null, an object of another document, or the document
    /// while it is not shown); the object at an index (null for an invalid one).
    ///@{
    QModelIndex indexOf(IModelObject *object) const;
    IModelObject *objectAt(const QModelIndex &index) const;
    ///@}

    /// The tree, one column: the children of each object in model order, from the object's own
    /// place in its parent (IModelObject::indexInParent()), in constant time.
    ///@{
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    ///@}
    /// Qt::DisplayRole and Qt::EditRole the name, Qt::DecorationRole the icon (the colour as a
    /// QColor while the icon is null), Qt::ToolTipRole the class name, and the Roles above.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    /// The roles of roleDataSpan for index, as data() gives them, finding the object once.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
#endif
    /// Qt::EditRole renames through setName(), which records when the stack records.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    /// Every object is selectable, editable and takes drops; all but the document can be
    /// dragged. The invisible root takes drops while the document is not shown.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// "Name" over the one column.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    /// Qt's role names and those of Roles.
    QHash<int, QByteArray> roleNames() const override;

    /// Drag and drop: the MIME data holds the locations of the dragged objects and, as
    /// CDocumentBase::copy() makes it, the objects themselves. A move inside the document goes
    /// through moveTo() (recorded when the stack records moves), as one operation. A copy, and a
    /// move from another document, is a CDocumentBase::paste() here; a move from another document
    /// of this program then destroys the originals there, as one operation of that document. The
    /// model has no removeRows(): a view that removes the dragged rows after a move changes
    /// nothing. A drop into a dragged object or below it, a drop beside the shown document, a
    /// drop on an object whose IModelObject::acceptsChild() refuses a dragged object and data
    /// that canPaste() refuses there are refused: canDropMimeData() is false, so the view shows
    /// the drop refused, and dropMimeData() changes nothing.
    ///@{
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    ///@}

private:
    bool dropCopy(const QMimeData *data, Qt::DropAction action, int row, IModelObject *target);

    // IModelObserver
    void beforeInsert(IModelObject *parent, int first, int last) override;
    void afterInsert(IModelObject *parent, int first, int last) override;
    void beforeRemove(IModelObject *parent, int first, int last) override;
    void afterRemove(IModelObject *parent, int first, int last) override;
    void beforeMove(IModelObject *sourceParent, int sourceRow, IModelObject *destinationParent,
                    int destinationRow) override;
    void afterMove(IModelObject *sourceParent, int sourceRow, IModelObject *destinationParent,
                   int destinationRow) override;
    void beforeReorder(IModelObject *parent) override;
    void afterReorder(IModelObject *parent) override;
    void objectChanged(IModelObject *object, ChangeKind kind) override;
    void beforeReset() override;
    void afterReset() override;

    static QVariant roleData(const IModelObject *object, int role);

    struct Private;
    const std::unique_ptr<Private> m_private;
};

#endif // DOCMODEL_MODELITEMMODEL_H
