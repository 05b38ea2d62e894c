// SPDX-License-Identifier: MIT
#include "EditorWindow.h"

#include "Canvas.h"
#include "Drawing.h"
#include "Recovery.h"

#include <docmodel/ModelItemModel.h>
#include <docmodel/UndoHistoryModel.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
// QtGui's in Qt 6, QtWidgets' in Qt 5.
#include <QAction>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

#include <iterator>

namespace {

// The colours new objects get, in turn, so that the tree shows which is which.
const QRgb objectColors[]
    = {qRgb(0xd0, 0x45, 0x3a), qRgb(0x3a, 0x7b, 0xd0), qRgb(0x4c, 0xa6, 0x4c),
       qRgb(0xe0, 0x9a, 0x2b), qRgb(0x8e, 0x5c, 0xc2), qRgb(0x2b, 0xa8, 0xa8)};

} // namespace

// The order matters. Actions come before widgets because the selection signals wired in
// createWidgets() end in updateActions(), which dereferences m_actions. setDocument() comes last
// because it needs the actions, both models and the canvas.
CEditorWindow::CEditorWindow(QWidget *parent)
    : QMainWindow(parent)
{
    CDrawingFactory::registerOnce();
    createActions();
    createWidgets();

    // The window starts with an empty drawing rather than none: maySwitch(), save() and
    // updateTitle() use m_document without a null check.
    auto *document = new CDrawing;
    document->newDocument();
    setDocument(document);
    resize(1180, 680);
}

CEditorWindow::~CEditorWindow()
{
    // Cut first, so that nothing the drawing or its stack emits while closing reaches the actions
    // or slots of a window that is going away.
    for (const QMetaObject::Connection &connection : qAsConst(m_documentConnections))
        disconnect(connection);
    // The canvas and the two models are children of the window and are deleted only in the base
    // class destructors, after this body. They must let go of the drawing before it closes, or
    // they would still point at it.
    m_canvas->setDocument(nullptr);
    m_treeModel->setDocument(nullptr);
    m_historyModel->setStack(nullptr);
    m_document->close();
}

// Fills m_actions from ACTION_NEW to ACTION_DELETE, then places the actions in menus and tool bar.
// Undo and Redo are created here without a target, since their stack changes with each drawing.
void CEditorWindow::createActions()
{
    QStyle *style = this->style();
    // Creates the action as a child of the window, files it under its enum value and returns it,
    // so that a caller can connect it in the same expression.
    const auto make = [this](Action which, const QString &text, const QIcon &icon,
                             const QKeySequence &shortcut) {
        auto *action = new QAction(icon, text, this);
        action->setShortcut(shortcut);
        m_actions[which] = action;
        return action;
    };
    // Draws an icon in code: a pile of three sheets when layers is set, otherwise a circle in the
    // first colour partly covered by a square in the second.
    const auto paint = [](QRgb first, QRgb second, bool layers) {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
        if (layers) {
            // Counts down so that the front sheet is painted last and covers the others. Sheet 2
            // lies at (10, 16) and is lightened to 140 percent; sheet 0 lies at (4, 4) and keeps
            // its colour, as lighter(100) changes nothing.
            for (int i = 2; i >= 0; --i) {
                painter.setBrush(QColor(i == 0 ? first : second).lighter(100 + 20 * i));
                painter.drawRoundedRect(QRectF(4 + 3 * i, 4 + 6 * i, 18, 14), 3, 3);
            }
        } else {
            painter.setBrush(QColor(first));
            painter.drawEllipse(QRectF(3, 3, 18, 18));
            painter.setBrush(QColor(second));
            painter.drawRect(QRectF(12, 12, 17, 17));
        }
        return QIcon(pixmap);
    };

    connect(
        make(ACTION_NEW, tr("&New"), style->standardIcon(QStyle::SP_FileIcon), QKeySequence::New),
        &QAction::triggered, this, &CEditorWindow::newDrawing);
    connect(make(ACTION_OPEN, tr("&Open..."), style->standardIcon(QStyle::SP_DialogOpenButton),
                 QKeySequence::Open),
            &QAction::triggered, this, &CEditorWindow::open);
    connect(make(ACTION_SAVE, tr("&Save"), style->standardIcon(QStyle::SP_DialogSaveButton),
                 QKeySequence::Save),
            &QAction::triggered, this, &CEditorWindow::save);
    connect(make(ACTION_SAVE_AS, tr("Save &As..."), QIcon(), QKeySequence::SaveAs),
            &QAction::triggered, this, &CEditorWindow::saveAs);

    // Their texts, states and targets follow the stack of the drawing (setDocument()).
    make(ACTION_UNDO, tr("&Undo"), style->standardIcon(QStyle::SP_ArrowBack), QKeySequence::Undo)
        ->setIconText(tr("Undo"));
    // The icon text is set explicitly because Qt otherwise derives it from the action's text. The
    // tool bar button then keeps its short word while setDocument() puts the name of the operation
    // into the menu text.
    make(ACTION_REDO, tr("&Redo"), style->standardIcon(QStyle::SP_ArrowForward), QKeySequence::Redo)
        ->setIconText(tr("Redo"));

    connect(make(ACTION_ADD_LAYER, tr("Add &Layer"), paint(objectColors[1], objectColors[4], true),
                 QKeySequence(Qt::CTRL | Qt::Key_L)),
            &QAction::triggered, this, &CEditorWindow::addLayer);
    connect(make(ACTION_ADD_SHAPE, tr("Add S&hape"), paint(objectColors[1], objectColors[0], false),
                 QKeySequence(Qt::CTRL | Qt::Key_K)),
            &QAction::triggered, this, &CEditorWindow::addShape);
    connect(make(ACTION_RENAME, tr("Re&name"), QIcon(), QKeySequence(Qt::Key_F2)),
            &QAction::triggered, this, &CEditorWindow::renameCurrent);
    connect(make(ACTION_RECOLOUR, tr("Re&colour..."),
                 paint(objectColors[2], objectColors[3], false),
                 QKeySequence(Qt::CTRL | Qt::Key_R)),
            &QAction::triggered, this, &CEditorWindow::recolourSelected);
    QAction *reference = make(ACTION_ADD_REFERENCE, tr("Add &Reference"),
                              style->standardIcon(QStyle::SP_FileLinkIcon),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    reference->setToolTip(tr("The current object refers to the other selected objects"));
    connect(reference, &QAction::triggered, this, &CEditorWindow::addReference);
    connect(make(ACTION_DELETE, tr("&Delete"), style->standardIcon(QStyle::SP_TrashIcon),
                 QKeySequence::Delete),
            &QAction::triggered, this, &CEditorWindow::deleteSelected);

    // The names are matched by position, so they must stay in the order of the enum up to
    // ACTION_DELETE. An action added before that value needs its name at the same place here, or
    // the later names shift by one.
    static const char *const names[ACTION_DELETE + 1]
        = {"newAction",    "openAction",     "saveAction",         "saveAsAction",
           "undoAction",   "redoAction",     "addLayerAction",     "addShapeAction",
           "renameAction", "recolourAction", "addReferenceAction", "deleteAction"};
    // Dereferences each entry up to ACTION_DELETE, so all of them must have been made above. The
    // clipboard actions have higher values and are not covered.
    for (int i = 0; i <= ACTION_DELETE; ++i)
        m_actions[i]->setObjectName(QLatin1String(names[i]));

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addActions({m_actions[ACTION_NEW], m_actions[ACTION_OPEN], m_actions[ACTION_SAVE],
                      m_actions[ACTION_SAVE_AS]});
    file->addSeparator();
    auto *quit = new QAction(tr("&Quit"), this);
    quit->setShortcut(QKeySequence::Quit);
    // Quit closes the window instead of ending the application, so it passes through closeEvent()
    // and its question about unsaved changes.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addAction(quit);
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->addActions({m_actions[ACTION_UNDO], m_actions[ACTION_REDO]});
    QMenu *object = menuBar()->addMenu(tr("&Object"));
    object->addActions({m_actions[ACTION_ADD_LAYER], m_actions[ACTION_ADD_SHAPE],
                        m_actions[ACTION_RENAME], m_actions[ACTION_RECOLOUR],
                        m_actions[ACTION_ADD_REFERENCE]});
    object->addSeparator();
    object->addAction(m_actions[ACTION_DELETE]);

    QToolBar *tools = addToolBar(tr("Tools"));
    tools->setObjectName(QStringLiteral("toolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tools->setMovable(false);
    tools->addActions({m_actions[ACTION_NEW], m_actions[ACTION_OPEN], m_actions[ACTION_SAVE]});
    tools->addSeparator();
    tools->addActions({m_actions[ACTION_UNDO], m_actions[ACTION_REDO]});
    tools->addSeparator();
    // Called at this point because the position in the tool bar follows the order of the calls:
    // after Undo and Redo, before the object actions. updateActions() later dereferences the cut,
    // copy and duplicate entries, which this function does not fill itself.
    createClipboardActions(edit, tools);
    tools->addSeparator();
    tools->addActions({m_actions[ACTION_ADD_LAYER], m_actions[ACTION_ADD_SHAPE],
                       m_actions[ACTION_RECOLOUR], m_actions[ACTION_ADD_REFERENCE],
                       m_actions[ACTION_DELETE]});
}

// Builds the views around models that have no drawing yet; setDocument() supplies it. The
// connections made here belong to the window's own models and views, so they outlast a change of
// drawing, unlike those in m_documentConnections.
void CEditorWindow::createWidgets()
{
    // [guide:tree-view]
    m_treeModel = new CModelItemModel(nullptr, this);
    m_treeView = new QTreeView;
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_treeView->setModel(m_treeModel);
    m_treeView->header()->hide();
    m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_treeView->setEditTriggers(QAbstractItemView::DoubleClicked
                                | QAbstractItemView::EditKeyPressed);
    // The model moves the dropped objects itself, as recorded moves, and refuses objects of
    // another document; the view only delivers the drop.
    m_treeView->setDragDropMode(QAbstractItemView::DragDrop);
    // Without a default action Qt prefers a copy for a plain drag when the model offers one.
    m_treeView->setDefaultDropAction(Qt::MoveAction);
    m_treeView->setDropIndicatorShown(true);
    // [guide:end]
    m_treeView->setIconSize(QSize(14, 14));
    m_canvas = new CCanvas;
    m_canvas->setObjectName(QStringLiteral("canvas"));
    // Has to follow setModel(), which gives the view a new selection model. The same holds for the
    // two selectionModel() connections below.
    m_canvas->setTreeSelection(m_treeModel, m_treeView->selectionModel());
    auto *splitter = new QSplitter;
    splitter->addWidget(m_treeView);
    splitter->addWidget(m_canvas);
    // Extra width goes to the canvas when the window grows; the tree keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 440});
    setCentralWidget(splitter);

    connect(m_treeModel, &QAbstractItemModel::rowsInserted, this, &CEditorWindow::expandInserted);
    // A move is signalled apart from an insertion, so the new parent is opened here too; otherwise
    // a dropped object could vanish into a collapsed row.
    connect(m_treeModel, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int, int, const QModelIndex &destination, int row) {
                expandInserted(destination, row, row);
            });
    // A reset, such as the one for a new drawing, makes the view forget which rows were open.
    connect(m_treeModel, &QAbstractItemModel::modelReset, m_treeView, &QTreeView::expandAll);
    // The references pane shows the names of other objects, so a change to any row can make it
    // stale, not just one to the current row.
    connect(m_treeModel, &QAbstractItemModel::dataChanged, this, &CEditorWindow::updateProperties);
    // Selection and current row are separate in Qt and can change independently, for instance with
    // Ctrl held down. Delete depends on the first and Rename on the second, so both signals are
    // needed.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CEditorWindow::updateActions);
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CEditorWindow::updateActions);

    // [guide:history-view]
    m_historyModel = new CUndoHistoryModel(static_cast<CModelOperationStack *>(nullptr), this);
    m_historyModel->setCleanIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_historyView = new QListView;
    m_historyView->setObjectName(QStringLiteral("historyView"));
    m_historyView->setModel(m_historyModel);
    // Its selection model always selects the current state; clicking a row goes there.
    m_historyView->setSelectionModel(m_historyModel->selectionModel());
    // [guide:end]
    m_historyView->setIconSize(QSize(14, 14));
    auto *historyDock = new QDockWidget(tr("History"), this);
    historyDock->setObjectName(QStringLiteral("historyDock"));
    historyDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    historyDock->setWidget(m_historyView);
    addDockWidget(Qt::RightDockWidgetArea, historyDock);

    // Added to the same dock area after the history, which places it underneath.
    createPropertiesDock();
    resizeDocks({historyDock}, {320}, Qt::Horizontal);

    // The first call creates the bar. Doing it now keeps the layout from jumping when the first
    // message appears.
    statusBar();
}

// Moves the window from one drawing to another: cut the old connections, point models and canvas
// at the new drawing, connect its stack, bring the actions up to date, and only then close the old
// one. At construction there is no old one.
void CEditorWindow::setDocument(CDrawing *document)
{
    CDrawing *previous = m_document;
    // The Undo and Redo actions outlive the drawing. If the old connections stayed, one click
    // would also reach the previous stack.
    for (const QMetaObject::Connection &connection : qAsConst(m_documentConnections))
        disconnect(connection);
    m_documentConnections.clear();

    m_document = document;
    CModelOperationStack *stack = document->operationStack();
    // Each drawing brings its own stack, so these settings are made again for each one, before the
    // user can edit it. Drops in the tree count on moves being recorded.
    stack->setEnabled(true);
    stack->setRecordsMoves(true);
    m_treeModel->setDocument(document);
    m_canvas->setDocument(document);
    m_historyModel->setStack(stack);
    // Numbering continues from the number of objects, not from the names in use, so a new name may
    // repeat a number that is already there.
    m_nextNumber = document->objectCount(true);

    // [guide:undo-actions]
    QAction *undo = m_actions[ACTION_UNDO];
    QAction *redo = m_actions[ACTION_REDO];
    // With an operation named "Create Layer 1" the menu reads "Undo Create Layer 1"; with no text
    // it falls back to the plain word.
    const auto undoText = [undo](const QString &text) {
        undo->setText(text.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(text));
    };
    const auto redoText = [redo](const QString &text) {
        redo->setText(text.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(text));
    };
    // Kept in a list so that the next setDocument() or the destructor can undo exactly these. A
    // new connection to the drawing or its stack belongs here too.
    m_documentConnections = {
        connect(undo, &QAction::triggered, stack, &CModelOperationStack::undo),
        connect(redo, &QAction::triggered, stack, &CModelOperationStack::redo),
        connect(stack, &CModelOperationStack::canUndoChanged, undo, &QAction::setEnabled),
        connect(stack, &CModelOperationStack::canRedoChanged, redo, &QAction::setEnabled),
        connect(stack, &CModelOperationStack::undoTextChanged, undo, undoText),
        connect(stack, &CModelOperationStack::redoTextChanged, redo, redoText),
        connect(stack, &CModelOperationStack::indexChanged, this, &CEditorWindow::updateProperties),
        connect(document, &CDocumentBase::modifiedChanged, this, &QWidget::setWindowModified),
    };
    // The signals report only later changes, so the present state is copied once by hand. A
    // drawing just opened would otherwise show the state of the one before.
    undo->setEnabled(stack->canUndo());
    redo->setEnabled(stack->canRedo());
    undoText(stack->undoText());
    redoText(stack->redoText());
    // [guide:end]
    // Whether the clipboard's data can go in depends on the drawing's format and version.
    updateClipboardActions();
    setWindowModified(document->isModified());
    updateTitle();
    updateActions();
    EditorRecovery::keepJournal(document);

    // Last, when tree, canvas and history already show the new drawing and no longer use this one.
    if (previous)
        previous->close();
}

// Choosing Save is not enough: the answer is that of save(), so a cancelled file dialog or a
// failed write also stops the caller and keeps the changes. Any answer other than Save or Discard
// counts as Cancel.
bool CEditorWindow::maySwitch()
{
    if (!m_document->isModified())
        return true;
    switch (askToSave()) {
    case QMessageBox::Save:
        return save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void CEditorWindow::newDrawing()
{
    if (!maySwitch())
        return;
    auto *document = new CDrawing;
    document->newDocument();
    setDocument(document);
}

// The question about changes comes before the file dialog. Discard drops nothing by itself, so
// cancelling the file dialog afterwards still leaves the modified drawing in place.
void CEditorWindow::open()
{
    if (!maySwitch())
        return;
    const QString path = chooseOpenPath();
    if (!path.isEmpty())
        openFile(path);
}

// [guide:files]
bool CEditorWindow::openFile(const QString &path)
{
    // The file is read into a separate drawing, so a failure does not touch the one in the window.
    auto *document = new CDrawing;
    IProgressBase progress;
    if (!document->open(path, &progress)) {
        // A failed open() leaves the document closed and empty.
        delete document;
        showError(tr("%1 is no drawing that can be read.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // From here the previous drawing is gone. This method does not ask about its changes; open()
    // does so beforehand, and any other caller must see to it as well.
    setDocument(document);
    return true;
}

bool CEditorWindow::save()
{
    // A drawing without a path has no file yet, so the user has to choose one.
    if (m_document->filePath().isEmpty())
        return saveAs();
    return saveFile(m_document->filePath());
}

bool CEditorWindow::saveAs()
{
    const QString path = chooseSavePath();
    // Cancelling yields an empty path and so false, which maySwitch() takes as "not saved".
    return !path.isEmpty() && saveFile(path);
}

bool CEditorWindow::saveFile(const QString &path)
{
    IProgressBase progress;
    if (!m_document->save(path, &progress)) {
        showError(tr("The drawing could not be saved to %1.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    EditorRecovery::keepJournal(m_document);
    // After saveAs() the file name in the title may be a different one.
    updateTitle();
    statusBar()->showMessage(tr("Saved %1").arg(QDir::toNativeSeparators(path)), 3000);
    return true;
}
// [guide:end]

IModelObject *CEditorWindow::currentObject() const
{
    return m_treeModel->objectAt(m_treeView->currentIndex());
}

void CEditorWindow::setCurrentObject(IModelObject *object)
{
    // Setting the current index also selects the row, so the selection signals fire and
    // updateActions() follows. The object must already be in the tree to have an index.
    m_treeView->setCurrentIndex(m_treeModel->indexOf(object));
}

// Returns one entry for each selected row and never a null. The order is that of the selection,
// not necessarily that of the tree, and the plain pointers do not survive a deletion; see
// deleteSelected().
QList<IModelObject *> CEditorWindow::selectedObjects() const
{
    QList<IModelObject *> objects;
    const QModelIndexList rows = m_treeView->selectionModel()->selectedRows();
    for (const QModelIndex &index : rows) {
        if (IModelObject *object = m_treeModel->objectAt(index))
            objects.append(object);
    }
    return objects;
}

// [guide:add-layer]
void CEditorWindow::addLayer()
{
    auto *layer = new CLayer;
    // Named and coloured while detached, so that the one entry is "Create Layer n".
    layer->setName(tr("Layer %1").arg(m_nextNumber));
    // The remainder keeps the index within the six colours: numbers 1 and 7 both give entry 1.
    layer->setColor(objectColors[m_nextNumber % std::size(objectColors)]);
    ++m_nextNumber;
    layer->insertInto(m_document, nullptr);
    // Only after the insertion, as a detached layer has no row to select.
    setCurrentObject(layer);
}
// [guide:end]

void CEditorWindow::addShape()
{
    // The shape goes under the current object, or directly under the drawing when there is none.
    // It then becomes current itself, so the next Add Shape takes it as the parent.
    IModelObject *parent = currentObject();
    auto *shape = new CShape;
    shape->setName(tr("Shape %1").arg(m_nextNumber));
    shape->setColor(objectColors[m_nextNumber % std::size(objectColors)]);
    // Side by side on the canvas, in rows of four.
    shape->setX(24 + 130 * ((m_nextNumber - 1) % 4));
    // Five rows, then from the top again. Number 6 lands in column 1, row 1, at (154, 114); number
    // 21 is back at (24, 24), where number 1 was.
    shape->setY(24 + 90 * ((m_nextNumber - 1) / 4 % 5));
    ++m_nextNumber;
    shape->insertInto(parent ? parent : m_document, nullptr);
    setCurrentObject(shape);
}

void CEditorWindow::renameCurrent()
{
    // Opens the tree's in-place editor, so the new name reaches the object through the model like
    // one typed after a double click.
    if (m_treeView->currentIndex().isValid())
        m_treeView->edit(m_treeView->currentIndex());
}

// [guide:group-edit]
void CEditorWindow::recolourSelected()
{
    const QList<IModelObject *> objects = selectedObjects();
    if (objects.isEmpty())
        return;
    IModelObject *current = currentObject();
    // The dialog starts from the current object's colour. That object need not be selected, and
    // there may be none, in which case the first selected one serves.
    const QColor color
        = chooseColor(QColor::fromRgba(current ? current->color() : objects.first()->color()));
    // Leaves before the group is opened, so a cancelled dialog adds nothing to the history.
    if (!color.isValid())
        return;
    // The group lasts until the end of the scope and gathers all the colour changes into one undo
    // step. The count replaces %n in the text.
    COperation group(m_document,
                     objects.size() == 1 ? QString()
                                         : tr("Color %n objects", nullptr, int(objects.size())));
    for (IModelObject *object : objects)
        object->setColor(color.rgba());
}
// [guide:end]

void CEditorWindow::addReference()
{
    IModelObject *current = currentObject();
    const QList<IModelObject *> objects = selectedObjects();
    // The current object is the one that refers to the others, so it must be part of the
    // selection. With A, B and C selected and C current, C gets references to A and B.
    if (!current || !objects.contains(current))
        return;
    // Reference records carry no text of their own.
    COperation group(m_document, tr("Add Reference"));
    for (IModelObject *object : objects) {
        if (object != current)
            current->addReference(object, nullptr);
    }
}

void CEditorWindow::deleteSelected()
{
    // Deleting a parent deletes its selected descendants with it.
    QList<QPointer<IModelObject>> objects;
    // Collected before the first deletion, because the selection shrinks as rows disappear.
    for (IModelObject *object : selectedObjects())
        objects.append(object);
    if (objects.isEmpty())
        return;
    // Counts the selected objects only: a layer selected without its three shapes is one object,
    // though they go with it.
    COperation group(m_document,
                     objects.size() == 1 ? QString()
                                         : tr("Delete %n objects", nullptr, int(objects.size())));
    // If a layer and a shape in it are both selected and the layer goes first, the QPointer to the
    // shape has become null and is skipped. A plain pointer would dangle here.
    for (const QPointer<IModelObject> &object : qAsConst(objects)) {
        if (object)
            object->destroy();
    }
}

// Opens the parent so that the new rows can be seen; top-level rows have an invalid parent and
// need no such step. Both first and last are included, as in Qt's rowsInserted().
void CEditorWindow::expandInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        m_treeView->expand(parent);
    // Recursive because an inserted object may arrive with children already under it.
    for (int row = first; row <= last; ++row)
        m_treeView->expandRecursively(m_treeModel->index(row, 0, parent));
}

void CEditorWindow::updateTitle()
{
    const QString path = m_document->filePath();
    // Qt shows the [*] as an asterisk while the window is marked modified and hides it otherwise;
    // setWindowModified() needs this placeholder.
    setWindowTitle(tr("%1[*] - docmodel editor")
                       .arg(path.isEmpty() ? m_document->name() : QFileInfo(path).fileName()));
}

// Runs whenever the selection or the current row changes. Paste is absent because it depends on
// the clipboard, not on the selection, and Undo and Redo follow the stack.
void CEditorWindow::updateActions()
{
    const QList<IModelObject *> objects = selectedObjects();
    IModelObject *current = currentObject();
    m_actions[ACTION_RENAME]->setEnabled(current != nullptr);
    m_actions[ACTION_RECOLOUR]->setEnabled(!objects.isEmpty());
    m_actions[ACTION_DELETE]->setEnabled(!objects.isEmpty());
    // Needs no null check: selectedObjects() holds no nulls, so contains() is false when there is
    // no current object.
    m_actions[ACTION_ADD_REFERENCE]->setEnabled(objects.size() >= 2 && objects.contains(current));
    for (Action which : {ACTION_CUT, ACTION_COPY, ACTION_DUPLICATE})
        m_actions[which]->setEnabled(!objects.isEmpty());
    // This is how the properties dock follows the tree, as the selection signals are connected to
    // this method alone.
    updateProperties();
}

QString CEditorWindow::chooseOpenPath()
{
    return QFileDialog::getOpenFileName(this, tr("Open Drawing"), QString(),
                                        tr("Drawings (*.drawing);;All files (*)"));
}

QString CEditorWindow::chooseSavePath()
{
    QString path = QFileDialog::getSaveFileName(this, tr("Save Drawing"), m_document->filePath(),
                                                tr("Drawings (*.drawing);;All files (*)"));
    // Only a name without any suffix is completed: "plan" becomes "plan.drawing", while "plan.v2"
    // stays as typed. An empty path must stay empty, since it means that the user cancelled.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".drawing");
    return path;
}

QColor CEditorWindow::chooseColor(const QColor &current)
{
    return QColorDialog::getColor(current, this, tr("Colour"));
}

QMessageBox::StandardButton CEditorWindow::askToSave()
{
    return QMessageBox::question(
        this, tr("docmodel editor"), tr("The drawing has been modified. Save the changes?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
}

void CEditorWindow::showError(const QString &text)
{
    QMessageBox::warning(this, tr("docmodel editor"), text);
}

// Ignoring the event keeps the window open, which is what Cancel or a failed save leads to.
void CEditorWindow::closeEvent(QCloseEvent *event)
{
    if (maySwitch())
        event->accept();
    else
        event->ignore();
}
