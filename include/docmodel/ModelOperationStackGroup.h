// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELOPERATIONSTACKGROUP_H
#define DOCMODEL_MODELOPERATIONSTACKGROUP_H

#include <docmodel/ModelOperationStack.h>
#include <docmodel/docmodel_export.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class QAction;

/// The undo stacks of the documents an editor has open, one of them active: the editor's Undo and
/// Redo actions work on the active one through the group and follow it through its signals. The
/// group owns no stack; a stack that is destroyed (its document closed) leaves the group by
/// itself, and if it was active the group has none.
///
///     using Group = CModelOperationStackGroup;
///     group.addStack(drawing->operationStack());
///     group.setActiveStack(drawing->operationStack());   // when its window gets the focus
///     connect(&group, &Group::canUndoChanged, undoAction, &QAction::setEnabled);
///     connect(undoAction, &QAction::triggered, &group, &Group::undo);
///
/// The values are properties too, for QML; createUndoAction() and createRedoAction() (Qt 6) make
/// ready actions.
class DOCMODEL_EXPORT CModelOperationStackGroup : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CModelOperationStackGroup)
    /// activeStack(), notified by activeStackChanged(); writing it calls setActiveStack().
    Q_PROPERTY(CModelOperationStack *activeStack READ activeStack WRITE setActiveStack NOTIFY
                   activeStackChanged)
    /// canUndo(), notified by canUndoChanged().
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    /// canRedo(), notified by canRedoChanged().
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    /// undoText(), notified by undoTextChanged().
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoTextChanged)
    /// redoText(), notified by redoTextChanged().
    Q_PROPERTY(QString redoText READ redoText NOTIFY redoTextChanged)
    /// index(), notified by indexChanged().
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    /// count(), notified by countChanged().
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// isClean(), notified by cleanChanged().
    Q_PROPERTY(bool clean READ isClean NOTIFY cleanChanged)

public:
    /// An empty group, owned by parent (or by the caller without one).
    explicit CModelOperationStackGroup(QObject *parent = nullptr);
    ~CModelOperationStackGroup() override;

    /// Adds stack, which does not become active; nothing when it is in the group already.
    void addStack(CModelOperationStack *stack);
    /// Takes stack out; if it was active, the group has no active stack afterwards.
    void removeStack(CModelOperationStack *stack);
    /// In the order of addStack().
    QList<CModelOperationStack *> stacks() const;
    /// The stack the group's queries and slots work on, or null.
    CModelOperationStack *activeStack() const;

    /// Those of the active stack; false, empty and 0 without one.
    ///@{
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    bool isClean() const;
    int index() const;
    int count() const;
    ///@}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0) || defined(DOCMODEL_DOXYGEN)
    /// As CModelOperationStack::createUndoAction() (createRedoAction()), on the active stack: the
    /// action follows the group's signals, so it shows the stack active at each moment and is
    /// disabled while none is. Qt 6 only, for the same reason.
    ///@{
    QAction *createUndoAction(QObject *parent, const QString &prefix = QString());
    QAction *createRedoAction(QObject *parent, const QString &prefix = QString());
    ///@}
#endif

Q_SIGNALS:
    /// When another stack (or none) becomes active, activeStackChanged() comes first, then each
    /// signal below once with the value of the new stack, in the order declared. In between, each
    /// comes when the active stack emits its own. Each argument is the group's value when the
    /// signal is emitted: after a slot that moves the stack or makes another one active, the last
    /// of each signal gives the value as it is.
    ///@{
    void activeStackChanged(CModelOperationStack *stack);
    void indexChanged(int index);
    void cleanChanged(bool clean);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void undoTextChanged(const QString &text);
    void redoTextChanged(const QString &text);
    ///@}
    /// As the others, after them: count() has changed.
    void countChanged(int count);

public Q_SLOTS:
    /// stack must be in the group, or null for none.
    void setActiveStack(CModelOperationStack *stack);
    /// Undo or redo on the active stack when it can; nothing otherwise.
    ///@{
    void undo();
    void redo();
    ///@}

private Q_SLOTS:
    void onStackDestroyed(QObject *stack);

private:
    void activate(CModelOperationStack *stack);

    struct Private;
    const std::unique_ptr<Private> m_private;
};

#endif // DOCMODEL_MODELOPERATIONSTACKGROUP_H
