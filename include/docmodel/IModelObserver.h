// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_IMODELOBSERVER_H
#define DOCMODEL_IMODELOBSERVER_H

#include <docmodel/docmodel_export.h>

class IModelObject;

/// Hears every change of a document's tree and data, with the arguments a view needs to follow it
/// without keeping a copy of the tree: which rows of which parent appear, go or move, which
/// object changed in what. Attach one with CDocumentBase::addObserver(); the document does not own
/// it. Every member does nothing by default.
///
/// The before...() and after...() calls of one change come in pairs with no other call of the
/// same observer between them, so a QAbstractItemModel can wrap each pair into begin...Rows() and
/// end...Rows(). The library's hooks and signals of a change run outside the pair. Undo and redo
/// are heard like the changes they make. Opening, starting and closing a document are one reset
/// each: nothing else is heard between beforeReset() and afterReset().
///
/// A removed row takes its subtree with it, as in Qt's item models: destroy() is heard as one
/// beforeRemove() and afterRemove() for the top-most object of the removed subtree, removeAll()
/// as one range per parent, and undoing a deletion as one insertion of the whole subtree. Nothing
/// is heard for the objects below; an observer that keeps something per object walks the
/// subtree in beforeRemove() (the objects are still alive and in place) or in afterInsert().
///
/// Where the library's hooks and signals fall: those of a removal (childRemoved(),
/// onChildRemoved()) come before beforeRemove() or beforeMove(), those of an insertion and a
/// reorder after afterInsert(), afterMove() or afterReorder(); objectChanged() comes before the
/// change's hooks and signals. Observers are told in the order they were added.
///
/// Observers must not edit the document: no edit, undo or redo from inside a call of an
/// observer, nor from anything those calls reach synchronously (the slots of the signals a
/// QAbstractItemModel emits in them, for one). Such an edit would come in the middle of the
/// change being heard, where the views that follow the tree cannot take it; debug builds stop it
/// with the assertion "!observerRunning || resetting > 0". Adding and removing observers is no
/// edit.
///
///     class CTreeModel : public QAbstractItemModel, public IModelObserver {
///         void beforeInsert(IModelObject *parent, int first, int last) override
///         { beginInsertRows(indexOf(parent), first, last); }
///         void afterInsert(IModelObject *, int, int) override { endInsertRows(); }
///         ...
///     };
///     document->addObserver(&model);   // and removeObserver(&model) before model goes
class DOCMODEL_EXPORT IModelObserver
{
public:
    /// What objectChanged() reports as changed.
    enum ChangeKind {
        CHANGE_NAME = 0,
        CHANGE_COLOR = 1,
        CHANGE_ICON = 2,
        /// The object's own reference list changed.
        CHANGE_REFERENCES = 3,
        /// Another object added or removed a reference to it.
        CHANGE_REFERRERS = 4,
        /// The host's notifyStateChanged() and its three siblings.
        CHANGE_STATE = 5,
        CHANGE_PROPERTY = 6,
        CHANGE_GEOMETRY = 7,
        CHANGE_PARAMETER = 8,
        /// The host's notifyDisplayChanged(): what the object shows (name, colour, icon or
        /// anything the host derives them from) may have changed.
        CHANGE_DISPLAY = 9
    };

    virtual ~IModelObserver();

    /// Children first..last of parent are about to appear (the tree is as it was) / have appeared
    /// (the tree is as it is now).
    ///@{
    virtual void beforeInsert(IModelObject *parent, int first, int last);
    virtual void afterInsert(IModelObject *parent, int first, int last);
    ///@}
    /// Children first..last of parent are about to go (still alive and in place) / are gone.
    ///@{
    virtual void beforeRemove(IModelObject *parent, int first, int last);
    virtual void afterRemove(IModelObject *parent, int first, int last);
    ///@}
    /// Child sourceRow of sourceParent moves to destinationParent, in front of the child that is
    /// at destinationRow before the move (childSize() to append): the rows as
    /// QAbstractItemModel::beginMoveRows() counts them. The same arguments in both calls.
    ///@{
    virtual void beforeMove(IModelObject *sourceParent, int sourceRow,
                            IModelObject *destinationParent, int destinationRow);
    virtual void afterMove(IModelObject *sourceParent, int sourceRow,
                           IModelObject *destinationParent, int destinationRow);
    ///@}
    /// The children of parent are put in another order (a sort); none comes or goes.
    ///@{
    virtual void beforeReorder(IModelObject *parent);
    virtual void afterReorder(IModelObject *parent);
    ///@}
    /// After a change of object's data, before the hooks and signals that announce it.
    virtual void objectChanged(IModelObject *object, ChangeKind kind);
    /// Around open(), newDocument() and close(): everything may change.
    ///@{
    virtual void beforeReset();
    virtual void afterReset();
    ///@}

protected:
    /// For derived classes; a copy is attached to no document.
    ///@{
    IModelObserver() = default;
    IModelObserver(const IModelObserver &) = default;
    IModelObserver &operator=(const IModelObserver &) = default;
    ///@}
};

#endif // DOCMODEL_IMODELOBSERVER_H
