// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_EDITOR_EDITORWINDOW_H
#define DOCMODEL_EDITOR_EDITORWINDOW_H

#include <QtCore/QMetaObject>
#include <QtCore/QVector>
#include <QtGui/QColor>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>

class CCanvas;
class CDrawing;
class CModelItemModel;
class CPropertyItemModel;
class CUndoHistoryModel;
class IModelObject;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QTableView;
class QToolBar;
class QTreeView;

// The main window of the editor: the object tree of one drawing in a tree view, its shapes on a
// canvas beside it, its undo history in a list, the current object's properties below that, and
// the actions of the menus and the tool bar. The window owns its drawing and closes it when it is
// replaced or the window goes.
//
// Everything that asks the user (file and colour dialogs, the question before changes are
// dropped, error messages) goes through a virtual member, so that a test drives the window
// without a dialog.
class CEditorWindow : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(CEditorWindow)

public:
    enum Action {
        ACTION_NEW,
        ACTION_OPEN,
        ACTION_SAVE,
        ACTION_SAVE_AS,
        ACTION_UNDO,
        ACTION_REDO,
        ACTION_ADD_LAYER,
        ACTION_ADD_SHAPE,
        ACTION_RENAME,
        ACTION_RECOLOUR,
        ACTION_ADD_REFERENCE,
        ACTION_DELETE,
        ACTION_CUT,
        ACTION_COPY,
        ACTION_PASTE,
        ACTION_DUPLICATE,
        ACTION_COUNT
    };

    explicit CEditorWindow(QWidget *parent = nullptr);
    ~CEditorWindow() override;

    CDrawing *document() const { return m_document; }
    QAction *action(Action which) const { return m_actions[which]; }
    QTreeView *treeView() const { return m_treeView; }
    QListView *historyView() const { return m_historyView; }
    CModelItemModel *treeModel() const { return m_treeModel; }
    CUndoHistoryModel *historyModel() const { return m_historyModel; }
    CCanvas *canvas() const { return m_canvas; }
    CPropertyItemModel *propertyModel() const { return m_propertyModel; }
    QTableView *propertyView() const { return m_propertyView; }

    // The object of the tree's current row, or null.
    IModelObject *currentObject() const;
    void setCurrentObject(IModelObject *object);

    // Replace the drawing by the file's; false (and the drawing kept) when it cannot be read.
    bool openFile(const QString &path);
    bool saveFile(const QString &path);
    // Recovery.cpp: the drawing of a journal a crashed editor left, if the user takes it.
    bool recoverJournal(const QString &journal);
    // Offers the journals in EditorRecovery::journalDirectory(); the number taken (0 or 1).
    int offerRecovery();

public Q_SLOTS:
    void newDrawing();
    void open();
    bool save();
    bool saveAs();
    void addLayer();
    void addShape();
    void renameCurrent();
    void recolourSelected();
    void addReference();
    void deleteSelected();
    // The clipboard (EditorClipboard.cpp): the system clipboard, shared by every window.
    void cutSelected();
    void copySelected();
    void paste();
    void duplicateSelected();

protected:
    // A file to open or to save to, or an empty string when the user cancels.
    virtual QString chooseOpenPath();
    virtual QString chooseSavePath();
    // A new colour, or an invalid one when the user cancels.
    virtual QColor chooseColor(const QColor &current);
    // Save, Discard or Cancel, asked before the changes of a modified drawing are dropped.
    virtual QMessageBox::StandardButton askToSave();
    virtual void showError(const QString &text);
    // Yes to recover the drawing named name, Discard to drop its journal.
    virtual QMessageBox::StandardButton askToRecover(const QString &name);

    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void createWidgets();
    // EditorClipboard.cpp: Cut, Copy, Paste and Duplicate, in the Edit menu and the tool bar.
    void createClipboardActions(QMenu *edit, QToolBar *tools);
    void updateClipboardActions();
    // Selects objects (not empty), the first one the current one.
    void selectObjects(const QList<IModelObject *> &objects);
    // Tells in the status bar which pasted object lost which reference, or that none did.
    void reportDroppedReferences(const QList<IModelObject *> &pasted);
    // PropertiesDock.cpp: the current object's class, properties and references.
    void createPropertiesDock();
    // Takes document (open, or just read) as the window's drawing and closes the one before.
    void setDocument(CDrawing *document);
    // Whether the current changes may go: saved, dropped, or none at all.
    bool maySwitch();
    QList<IModelObject *> selectedObjects() const;
    void expandInserted(const QModelIndex &parent, int first, int last);
    void updateTitle();
    void updateActions();
    void updateProperties();

    CDrawing *m_document = nullptr;
    QVector<QMetaObject::Connection> m_documentConnections;
    QAction *m_actions[ACTION_COUNT] = {};
    QTreeView *m_treeView = nullptr;
    QListView *m_historyView = nullptr;
    CModelItemModel *m_treeModel = nullptr;
    CUndoHistoryModel *m_historyModel = nullptr;
    CCanvas *m_canvas = nullptr;
    QLabel *m_classLabel = nullptr;
    CPropertyItemModel *m_propertyModel = nullptr;
    QTableView *m_propertyView = nullptr;
    QLabel *m_referencesLabel = nullptr;
    QLabel *m_referrersLabel = nullptr;
    int m_nextNumber = 1;
};

#endif // DOCMODEL_EDITOR_EDITORWINDOW_H
