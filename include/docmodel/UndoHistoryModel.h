// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_UNDOHISTORYMODEL_H
#define DOCMODEL_UNDOHISTORYMODEL_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QAbstractListModel>
#include <QtGui/QIcon>

#include <memory>

class CModelOperationStack;
class CModelOperationStackGroup;
class QItemSelectionModel;

/// A list model of an undo stack's history, for a QListView beside the editor: row 0 is the state
/// before every entry, row i the state after entry i. It follows a stack, or the active stack of
/// a CModelOperationStackGroup, with the row signals of the entries the stack announces as they
/// come, go or change (CModelOperationStack::entriesInserted() and its siblings; a reset only when
/// it follows another stack). Clicking a row in a view that uses selectionModel() jumps there
/// through setIndex().
///
///     CUndoHistoryModel history(document->operationStack());
///     listView->setModel(&history);
///     listView->setSelectionModel(history.selectionModel());
///
/// It owns its selection model and owns neither the stack nor the group. The current row, the
/// selection and the clean row are those of the stack as it is when a signal arrives, also when a
/// slot that ran before has moved it again. An entry with an empty text (a top-level
/// addReference(), say) shows unnamedLabel(); a host that wants a name of its own groups the edit:
///
///     COperation link(object, tr("Link"));
///     object->addReference(target, nullptr);     // one entry, "Link"
class DOCMODEL_EXPORT CUndoHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY(CUndoHistoryModel)
    /// currentIndex(), notified by currentIndexChanged(); writing it calls setCurrentIndex().
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)

public:
    /// The role beyond Qt's, "clean" in roleNames().
    enum Roles {
        /// True on the row whose state is the document's file: reaching it leaves the document
        /// unmodified (isModified() false). No row is clean once the document differs from its
        /// file in a way no undo or redo takes back (clear() of an edited document, a change
        /// that no entry holds).
        CleanRole = Qt::UserRole + 1
    };

    /// A model of stack's history (null for none: row 0 alone).
    explicit CUndoHistoryModel(CModelOperationStack *stack = nullptr, QObject *parent = nullptr);
    /// A model that follows the active stack of group.
    explicit CUndoHistoryModel(CModelOperationStackGroup *group, QObject *parent = nullptr);
    ~CUndoHistoryModel() override;

    /// The stack followed now, or null. A stack that is destroyed (its document closed) leaves
    /// the model with row 0 alone.
    CModelOperationStack *stack() const;
    /// Follows stack (null for none) and no group, as one reset.
    void setStack(CModelOperationStack *stack);
    /// The group followed, or null.
    CModelOperationStackGroup *group() const;
    /// Follows the active stack of group (null for none) from now on.
    void setGroup(CModelOperationStackGroup *group);

    /// The text of row 0; "<empty>" by default.
    ///@{
    QString emptyLabel() const;
    void setEmptyLabel(const QString &label);
    ///@}
    /// The text of a row whose entry has an empty text; "(unnamed edit)", translated, by default.
    /// The stack's texts stay as they are.
    ///@{
    QString unnamedLabel() const;
    void setUnnamedLabel(const QString &label);
    ///@}
    /// The Qt::DecorationRole of the clean row (see CleanRole); none by default.
    ///@{
    QIcon cleanIcon() const;
    void setCleanIcon(const QIcon &icon);
    ///@}

    /// The stack's index(): the row of the current state; 0 without a stack.
    int currentIndex() const;
    /// Always selects the current row; a view that changes its current row navigates there.
    QItemSelectionModel *selectionModel() const;

    /// One row more than the stack has entries.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    /// Qt::DisplayRole the entry's text (emptyLabel() on row 0, unnamedLabel() for an empty
    /// text), Qt::DecorationRole cleanIcon() on the clean row, CleanRole whether the row is the
    /// clean one.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /// Qt's role names and "clean".
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    /// Undoes or redoes until the current row is row (through setIndex()); nothing while the
    /// stack is disabled or an operation is pending.
    void setCurrentIndex(int row);

Q_SIGNALS:
    /// Once for each change of the stack's index(), when the stack reports it; index is the
    /// stack's index() at that moment.
    void currentIndexChanged(int index);

private:
    struct Private;
    const std::unique_ptr<Private> m_private;
};

#endif // DOCMODEL_UNDOHISTORYMODEL_H
