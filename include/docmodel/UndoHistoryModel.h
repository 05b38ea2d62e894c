#ifndef DOCMODEL_UNDOHISTORYMODEL_H
#define DOCMODEL_UNDOHISTORYMODEL_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QAbstractListModel>
#include <QtGui/QIcon>

class CModelOperationStack;
class CModelOperationStackGroup;
class QItemSelectionModel;

/// A list model of an undo stack's history, for a QListView beside the editor: row 0 is the state
/// before every entry, row i the state after entry i. It follows a stack, or the active stack of
/// a CModelOperationStackGroup, with row signals for pushes, undo, redo, limits and merges (a
/// reset only when it follows another stack). Clicking a row in a view that uses
/// selectionModel() jumps there through setIndex().
///
///     CUndoHistoryModel history(document->operationStack());
///     listView->setModel(&history);
///     listView->setSelectionModel(history.selectionModel());
///
/// It owns its selection model and owns neither the stack nor the group. The stack does not say
/// which entry came or went, only the texts and the current index: an edit that replaces a redo
/// entry of the same text shows as a redo.
class DOCMODEL_EXPORT CUndoHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY(CUndoHistoryModel)

public:
    enum Roles {
        /// True on the row of the clean state.
        CleanRole = Qt::UserRole + 1
    };

    explicit CUndoHistoryModel(CModelOperationStack *stack = nullptr, QObject *parent = nullptr);
    explicit CUndoHistoryModel(CModelOperationStackGroup *group, QObject *parent = nullptr);
    ~CUndoHistoryModel() override;

    /// The stack followed now, or null. A stack that is destroyed (its document closed) leaves
    /// the model with row 0 alone.
    CModelOperationStack *stack() const;
    /// Follows stack (null for none) and no group, as one reset.
    void setStack(CModelOperationStack *stack);
    CModelOperationStackGroup *group() const;
    /// Follows the active stack of group (null for none) from now on.
    void setGroup(CModelOperationStackGroup *group);

    /// The text of row 0; "<empty>" by default.
    QString emptyLabel() const;
    void setEmptyLabel(const QString &label);
    /// The Qt::DecorationRole of the clean row; none by default.
    QIcon cleanIcon() const;
    void setCleanIcon(const QIcon &icon);

    /// The stack's index(): the row of the current state; 0 without a stack.
    int currentIndex() const;
    /// Always selects the current row; a view that changes its current row navigates there.
    QItemSelectionModel *selectionModel() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    /// Undoes or redoes until the current row is row (through setIndex()); nothing while the
    /// stack is disabled or an operation is pending.
    void setCurrentIndex(int row);

Q_SIGNALS:
    /// Once for each change of the stack's index(), when the stack reports it.
    void currentIndexChanged(int index);

private:
    struct Private;
    Private *m_private;
};

#endif // DOCMODEL_UNDOHISTORYMODEL_H
