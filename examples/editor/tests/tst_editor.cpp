// SPDX-License-Identifier: MIT
// The editor window driven as a user drives it, offscreen: actions, the tree's editor, drag and
// drop with the mouse, clicks into the history, the system clipboard, files, and what the window
// draws.

#include "Canvas.h"
#include "Checked.h"
#include "Drawing.h"
#include "EditorWindow.h"
#include "Recovery.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/ModelItemModel.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>
#include <docmodel/PropertyItemModel.h>
#include <docmodel/UndoHistoryModel.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>
// QtGui's in Qt 6, QtWidgets' in Qt 5.
#include <QAction>

namespace {

// Answers in place of the dialogs, and counts the questions.
class CTestWindow : public CEditorWindow
{
public:
    QString openPath;
    QString savePath;
    QColor color;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    int questions = 0;
    QMessageBox::StandardButton recoverAnswer = QMessageBox::Discard;
    QStringList recoverQuestions;
    QStringList errors;

protected:
    QString chooseOpenPath() override { return openPath; }
    QString chooseSavePath() override { return savePath; }
    QColor chooseColor(const QColor &) override { return color; }
    QMessageBox::StandardButton askToSave() override
    {
        ++questions;
        return answer;
    }
    void showError(const QString &text) override { errors.append(text); }
    QMessageBox::StandardButton askToRecover(const QString &name) override
    {
        recoverQuestions.append(name);
        return recoverAnswer;
    }
};

// Points the journals of the editors made from now on at a recovery test's directory, and back at
// the test case's own at restore() or at the latest when the guard goes: a check that fails on
// the way leaves the tests after it their own directory.
class CJournalDirectory
{
public:
    CJournalDirectory(const QString &journals, const QString &own)
        : m_own(own)
    {
        EditorRecovery::setJournalDirectory(journals);
    }
    ~CJournalDirectory() { restore(); }
    void restore()
    {
        if (m_own.isEmpty())
            return;
        EditorRecovery::setJournalDirectory(m_own);
        m_own.clear();
    }

private:
    Q_DISABLE_COPY(CJournalDirectory)
    QString m_own;
};

// The tree as text: "name #rrggbb [wN] [->target,...]" per object, children in parentheses.
QString describe(const IModelObject *object)
{
    QStringList parts;
    for (int i = 0; i < object->childSize(); ++i) {
        const IModelObject *child = object->child(i);
        QString text = child->name() + QStringLiteral(" #")
            + QString::number(child->color() & 0xffffff, 16).rightJustified(6, QLatin1Char('0'));
        if (auto shape = qobject_cast<const CShape *>(child))
            text += QStringLiteral(" w%1").arg(shape->width());
        QStringList targets;
        for (int r = 0; r < child->referenceSize(); ++r)
            targets.append(child->reference(r)->name());
        if (!targets.isEmpty())
            text += QStringLiteral(" ->") + targets.join(QLatin1Char(','));
        if (child->childSize() > 0)
            text += QStringLiteral(" (") + describe(child) + QLatin1Char(')');
        parts.append(text);
    }
    return parts.join(QStringLiteral(", "));
}

void preOrder(IModelObject *object, int depth, QStringList *rows, QList<IModelObject *> *objects)
{
    for (int i = 0; i < object->childSize(); ++i) {
        IModelObject *child = object->child(i);
        rows->append(QString(depth * 2, QLatin1Char(' ')) + child->name());
        objects->append(child);
        preOrder(child, depth + 1, rows, objects);
    }
}

QModelIndex indexOf(CEditorWindow &window, IModelObject *object)
{
    return window.treeModel()->indexOf(object);
}

// A layer added with the action at the end of the drawing.
IModelObject *addLayer(CEditorWindow &window)
{
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    return window.currentObject();
}

// A shape added with the action into layer, which becomes the current object first.
CShape *addShape(CEditorWindow &window, IModelObject *layer)
{
    window.setCurrentObject(layer);
    window.action(CEditorWindow::ACTION_ADD_SHAPE)->trigger();
    return qobject_cast<CShape *>(window.currentObject());
}

// Layer 1 (Shape 2, Shape 3), Layer 4 (Shape 5), made with the actions.
struct CTwoLayers
{
    IModelObject *layer1;
    CShape *shape2;
    CShape *shape3;
    IModelObject *layer4;
    CShape *shape5;
};

CTwoLayers addTwoLayers(CEditorWindow &window)
{
    CTwoLayers made {};
    made.layer1 = addLayer(window);
    made.shape2 = addShape(window, made.layer1);
    made.shape3 = addShape(window, made.layer1);
    made.layer4 = addLayer(window);
    made.shape5 = addShape(window, made.layer4);
    return made;
}

// What a platform drag delivers to the view under the cursor until the button is released there;
// whether the view took the drop.
bool deliverDrop(QAbstractItemView *view, const QMimeData *data, const QPoint &point)
{
    QWidget *viewport = view->viewport();
    QDragEnterEvent enter(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted() || move.dropAction() != Qt::MoveAction)
        return false;
    QDropEvent drop(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

QLineEdit *openEditor(QAbstractItemView *view)
{
    const QList<QLineEdit *> editors = view->viewport()->findChildren<QLineEdit *>();
    for (QLineEdit *editor : editors) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// What a drop that the tree refuses carries.
enum class RefusedDrop { PlainText, LayerOntoItsOwnShape };

// What another program, or the window itself, put on the clipboard.
enum class ClipboardContent { Nothing, PlainText, DamagedObjects, ForeignObjects, CopiedObjects };

} // namespace

Q_DECLARE_METATYPE(RefusedDrop)
Q_DECLARE_METATYPE(ClipboardContent)

class tst_Editor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void session();
    void refusedDrops_data();
    void refusedDrops();
    void dropFromAnotherWindow();
    void replacingModifiedDrawing_data();
    void replacingModifiedDrawing();
    void unreadableFile();
    void deleteSelection();
    void propertiesDock();
    void canvas();
    void pasteEnabled_data();
    void pasteEnabled();
    void copyAndPaste_data();
    void copyAndPaste();
    void cutAndPaste();
    void duplicate();
    void recoverAfterKill();
    void discardAfterKill();
    void nothingToRecover_data();
    void nothingToRecover();
    void historyKeptAcrossSaveAs();

private:
    // Runs an editor in a child process that edits as mode says (runJournalChild()), says what
    // its drawing, history and journal are, and is killed with SIGKILL; what it said, in lines.
    QStringList runKilledEditor(const QString &journals,
                                const QString &mode = QStringLiteral("edits"));
    // The recovered document has the tree, the index and the entries that the killed editor said
    // its drawing had.
    void checkRecovered(CDrawing *document, const QStringList &said);
    // Every row the tree view shows, top to bottom, is the document's object at that place in
    // pre-order, with its name, inside the viewport.
    void checkTree(CEditorWindow &window);
    // The undo and redo actions show the stack's next entries and can be used exactly when the
    // stack can.
    void checkActions(CEditorWindow &window, const QString &undoText, const QString &redoText);
    // A grab of the window, saved as name.png in the test's directory: each row of the tree
    // must show text and, unless selected, a swatch of its object's colour.
    QImage grabAndCheck(CEditorWindow &window, const QString &name);
    void show(CEditorWindow &window);
    void drag(CEditorWindow &window, IModelObject *object, IModelObject *target, bool above);
    void clickHistoryRow(CEditorWindow &window, int row);
    void rename(CEditorWindow &window, IModelObject *object, const QString &name);
    // Where a point of the canvas's scene lies on the window.
    static QPoint onWindow(CEditorWindow &window, const QPointF &scenePoint);
    // A grab of the window, saved as name.png: each of shapes drawn in its colour where its
    // fields put it, and the background at the vacated scene points.
    void checkCanvas(CEditorWindow &window, const QString &name, const QList<CShape *> &shapes,
                     const QList<QPoint> &vacated);
    // Layer 1 (Shape 2 ->Shape 3, Shape 3 ->Shape 5), Layer 4 (Shape 5), made with the actions.
    void buildLinkedLayers(CEditorWindow &window);
    // The key of a standard action typed into the tree of the active window.
    void press(CEditorWindow &window, const QKeySequence &keys);

    // Where the journals of the test's own windows go.
    QString ownJournals() const { return m_dir.filePath(QStringLiteral("journals")); }

    QTemporaryDir m_dir;
};

void tst_Editor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Every window keeps a journal; the test's stay in its own directory.
    EditorRecovery::setJournalDirectory(ownJournals());
}

void tst_Editor::show(CEditorWindow &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void tst_Editor::checkTree(CEditorWindow &window)
{
    QStringList expected;
    QList<IModelObject *> objects;
    preOrder(window.document(), 0, &expected, &objects);

    QTreeView *view = window.treeView();
    const QRect viewport = view->viewport()->rect();
    QStringList shown;
    int row = 0;
    for (QModelIndex index = view->model()->index(0, 0); index.isValid();
         index = view->indexBelow(index), ++row) {
        int depth = 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        shown.append(QString(depth * 2, QLatin1Char(' ')) + index.data().toString());
        const QRect rect = view->visualRect(index);
        QVERIFY2(viewport.contains(rect.center()), qPrintable(index.data().toString()));
        QCOMPARE(view->indexAt(rect.center()), index);
        if (row < objects.size())
            QCOMPARE(window.treeModel()->objectAt(index), objects.at(row));
    }
    QCOMPARE(shown, expected);
}

void tst_Editor::checkActions(CEditorWindow &window, const QString &undoText,
                              const QString &redoText)
{
    CModelOperationStack *stack = window.document()->operationStack();
    QAction *undo = window.action(CEditorWindow::ACTION_UNDO);
    QAction *redo = window.action(CEditorWindow::ACTION_REDO);
    QCOMPARE(stack->undoText(), undoText);
    QCOMPARE(stack->redoText(), redoText);
    QCOMPARE(undo->text(),
             undoText.isEmpty() ? QStringLiteral("&Undo") : QStringLiteral("&Undo ") + undoText);
    QCOMPARE(redo->text(),
             redoText.isEmpty() ? QStringLiteral("&Redo") : QStringLiteral("&Redo ") + redoText);
    QCOMPARE(undo->isEnabled(), stack->canUndo());
    QCOMPARE(redo->isEnabled(), stack->canRedo());
    QCOMPARE(undo->isEnabled(), !undoText.isEmpty());
    QCOMPARE(redo->isEnabled(), !redoText.isEmpty());
    // The history list marks the current state.
    QCOMPARE(window.historyView()->currentIndex().row(), stack->index());
    QCOMPARE(window.historyModel()->rowCount(), stack->count() + 1);
}

QImage tst_Editor::grabAndCheck(CEditorWindow &window, const QString &name)
{
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = m_dir.filePath(name + QStringLiteral(".png"));
    if (!image.save(path))
        QTest::qFail("the grab cannot be saved", __FILE__, __LINE__);

    QTreeView *view = window.treeView();
    const QPoint origin = view->viewport()->mapTo(&window, QPoint(0, 0));
    const qreal scale = image.width() / qreal(window.width());
    QSet<QRgb> colours;
    for (QModelIndex index = view->model()->index(0, 0); index.isValid();
         index = view->indexBelow(index)) {
        const QRect rect = view->visualRect(index).translated(origin);
        QHash<QRgb, int> counts;
        for (int y = int(rect.top() * scale); y <= int(rect.bottom() * scale); ++y) {
            for (int x = int(rect.left() * scale); x <= int(rect.right() * scale); ++x)
                ++counts[image.pixel(x, y)];
        }
        QRgb background = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            colours.insert(it.key());
            if (it.value() > counts.value(background))
                background = it.key();
        }
        int ink = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (qAbs(qGray(it.key()) - qGray(background)) > 80)
                ink += it.value();
        }
        const QByteArray what = index.data().toString().toUtf8();
        if (ink < 20)
            QTest::qFail(("no text on the row of " + what).constData(), __FILE__, __LINE__);
        // A selected row draws its decoration tinted with the highlight.
        const QRgb colour = window.treeModel()->objectAt(index)->color() | 0xff000000u;
        if (!view->selectionModel()->isSelected(index) && counts.value(colour) < 16)
            QTest::qFail(("no colour swatch on the row of " + what).constData(), __FILE__,
                         __LINE__);
    }
    if (colours.size() < 12)
        QTest::qFail("the tree looks blank", __FILE__, __LINE__);
    return image;
}

void tst_Editor::drag(CEditorWindow &window, IModelObject *object, IModelObject *target, bool above)
{
    QTreeView *view = window.treeView();
    QWidget *viewport = view->viewport();
    const QRect targetRect = view->visualRect(indexOf(window, target));
    const QPoint end
        = above ? QPoint(targetRect.center().x(), targetRect.top() + 1) : targetRect.center();

    // The offscreen platform ends every QDrag at once, so the gesture is the press that selects
    // the dragged row, then the events a platform drag delivers to the view under the cursor,
    // carrying what the view's own drag carries: the model's data of the selected rows.
    window.treeView()->clearSelection();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(indexOf(window, object)).center());
    QCOMPARE(view->selectionModel()->selectedRows(), QModelIndexList {indexOf(window, object)});
    QScopedPointer<QMimeData> data(view->model()->mimeData(view->selectionModel()->selectedRows()));
    QVERIFY(data);

    QVERIFY(deliverDrop(view, data.get(), end));
}

void tst_Editor::clickHistoryRow(CEditorWindow &window, int row)
{
    QListView *view = window.historyView();
    const QModelIndex index = window.historyModel()->index(row, 0);
    QVERIFY(index.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

void tst_Editor::rename(CEditorWindow &window, IModelObject *object, const QString &name)
{
    QTreeView *view = window.treeView();
    window.setCurrentObject(object);
    window.action(CEditorWindow::ACTION_RENAME)->trigger();
    QLineEdit *editor = openEditor(view);
    QVERIFY(editor);
    QCOMPARE(editor->text(), object->name());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, name);
    // The delegate commits from the event loop.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(object->name(), name);
    QTRY_VERIFY(!openEditor(view));
}

void tst_Editor::session()
{
    CTestWindow window;
    CHECKED(show(window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Untitled[*] - docmodel editor"));
    QVERIFY(!window.isWindowModified());
    CHECKED(checkActions(window, QString(), QString()));

    // A shape goes into the current object.
    const CTwoLayers made = addTwoLayers(window);
    IModelObject *shape2 = made.shape2;
    IModelObject *shape3 = made.shape3;
    IModelObject *layer4 = made.layer4;
    QCOMPARE(describe(window.document()),
             QStringLiteral("Layer 1 #3a7bd0 (Shape 2 #4ca64c w1, Shape 3 #e09a2b w1), "
                            "Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1)"));
    QVERIFY(window.isWindowModified());
    CHECKED(checkActions(window, QStringLiteral("Create Shape 5"), QString()));
    CHECKED(checkTree(window));

    CHECKED(rename(window, shape2, QStringLiteral("Wheel")));
    CHECKED(checkActions(window, QStringLiteral("Rename \"Shape 2\""), QString()));

    window.color = QColor(0x20, 0x20, 0x80);
    window.treeView()->clearSelection();
    window.setCurrentObject(shape2);
    window.action(CEditorWindow::ACTION_RECOLOUR)->trigger();
    QCOMPARE(shape2->color(), qRgb(0x20, 0x20, 0x80));
    CHECKED(checkActions(window, QStringLiteral("Color \"Wheel\""), QString()));

    // Shape 3 refers to Wheel: both selected, Shape 3 the current one.
    QItemSelectionModel *selection = window.treeView()->selectionModel();
    selection->select(indexOf(window, shape2), QItemSelectionModel::Select);
    selection->setCurrentIndex(indexOf(window, shape3), QItemSelectionModel::Select);
    QVERIFY(window.action(CEditorWindow::ACTION_ADD_REFERENCE)->isEnabled());
    window.action(CEditorWindow::ACTION_ADD_REFERENCE)->trigger();
    QCOMPARE(shape3->referenceSize(), 1);
    QCOMPARE(shape3->reference(0), shape2);
    const int beforeMove = window.document()->operationStack()->index();

    // Onto a layer: its last child; onto the upper edge of a row: in front of it.
    CHECKED(drag(window, shape2, layer4, false));
    QCOMPARE(shape2->parentObject(), layer4);
    CHECKED(checkActions(window, QStringLiteral("Move Wheel"), QString()));
    IModelObject *shape5 = layer4->child(0);
    CHECKED(drag(window, shape5, shape3, true));
    QCOMPARE(describe(window.document()),
             QStringLiteral("Layer 1 #3a7bd0 (Shape 5 #2ba8a8 w1, Shape 3 #e09a2b w1 ->Wheel), "
                            "Layer 4 #8e5cc2 (Wheel #202080 w1)"));
    CHECKED(checkActions(window, QStringLiteral("Move Shape 5"), QString()));
    CHECKED(checkTree(window));

    // Back to before the moves, further back, forward to the end, and to between the moves.
    CHECKED(clickHistoryRow(window, beforeMove));
    QCOMPARE(window.document()->operationStack()->index(), beforeMove);
    QCOMPARE(describe(window.document()),
             QStringLiteral("Layer 1 #3a7bd0 (Wheel #202080 w1, Shape 3 #e09a2b w1 ->Wheel), "
                            "Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1)"));
    CHECKED(checkActions(window, QStringLiteral("Add Reference"), QStringLiteral("Move Wheel")));
    CHECKED(checkTree(window));
    CHECKED(clickHistoryRow(window, beforeMove - 2));
    QCOMPARE(describe(window.document()),
             QStringLiteral("Layer 1 #3a7bd0 (Wheel #4ca64c w1, Shape 3 #e09a2b w1), "
                            "Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1)"));
    CHECKED(checkActions(window, QStringLiteral("Rename \"Shape 2\""),
                         QStringLiteral("Color \"Wheel\"")));
    CHECKED(clickHistoryRow(window, beforeMove + 2));
    CHECKED(checkActions(window, QStringLiteral("Move Shape 5"), QString()));
    CHECKED(clickHistoryRow(window, beforeMove + 1));
    QCOMPARE(describe(window.document()),
             QStringLiteral("Layer 1 #3a7bd0 (Shape 3 #e09a2b w1 ->Wheel), "
                            "Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1, Wheel #202080 w1)"));
    CHECKED(checkActions(window, QStringLiteral("Move Wheel"), QStringLiteral("Move Shape 5")));
    CHECKED(checkTree(window));
    window.setCurrentObject(shape3);
    const QString saved = describe(window.document());
    const QImage picture = grabAndCheck(window, QStringLiteral("editor"));
    if (QTest::currentTestFailed())
        return;
    const QString screenshot = qEnvironmentVariable("DOCMODEL_EDITOR_SCREENSHOT");
    if (!screenshot.isEmpty())
        QVERIFY2(picture.save(screenshot), qPrintable(screenshot));

    const QString path = m_dir.filePath(QStringLiteral("car.drawing"));
    window.savePath = path;
    window.action(CEditorWindow::ACTION_SAVE)->trigger();
    QVERIFY(QFile::exists(path));
    QVERIFY(!window.isWindowModified());
    QCOMPARE(window.windowTitle(), QStringLiteral("car.drawing[*] - docmodel editor"));
    QCOMPARE(window.historyModel()->data(window.historyModel()->index(beforeMove + 1, 0),
                                         CUndoHistoryModel::CleanRole),
             QVariant(true));
    // Undoing past the clean state marks the window, coming back clears the mark.
    window.action(CEditorWindow::ACTION_UNDO)->trigger();
    QVERIFY(window.isWindowModified());
    window.action(CEditorWindow::ACTION_REDO)->trigger();
    QVERIFY(!window.isWindowModified());

    CDrawing *before = window.document();
    window.openPath = path;
    window.action(CEditorWindow::ACTION_OPEN)->trigger();
    QVERIFY(window.errors.isEmpty());
    QCOMPARE(window.questions, 0);
    QVERIFY(window.document() != before);
    QCOMPARE(describe(window.document()), saved);
    QVERIFY(!window.isWindowModified());
    QCOMPARE(window.windowTitle(), QStringLiteral("car.drawing[*] - docmodel editor"));
    CHECKED(checkActions(window, QString(), QString()));
    CHECKED(checkTree(window));
    CHECKED(grabAndCheck(window, QStringLiteral("reopened")));

    // The reopened drawing edits and undoes as the first one did.
    IModelObject *wheel = window.document()->child(1)->child(1);
    CHECKED(rename(window, wheel, QStringLiteral("Tyre")));
    QVERIFY(window.isWindowModified());
    CHECKED(checkActions(window, QStringLiteral("Rename \"Wheel\""), QString()));
    CHECKED(clickHistoryRow(window, 0));
    QCOMPARE(wheel->name(), QStringLiteral("Wheel"));
    QVERIFY(!window.isWindowModified());
    CHECKED(checkTree(window));
}

void tst_Editor::refusedDrops_data()
{
    QTest::addColumn<RefusedDrop>("drop");
    QTest::newRow("plain text") << RefusedDrop::PlainText;
    QTest::newRow("a layer into its own shape") << RefusedDrop::LayerOntoItsOwnShape;
}

// The view takes drops from anywhere; the model refuses what is neither its own document's
// objects in places they can go nor objects it can paste, and nothing changes.
void tst_Editor::refusedDrops()
{
    QFETCH(RefusedDrop, drop);

    CTestWindow window;
    CTestWindow other;
    for (CTestWindow *each : {&window, &other}) {
        CHECKED(show(*each));
        each->action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
        each->action(CEditorWindow::ACTION_ADD_SHAPE)->trigger();
    }
    IModelObject *layer = window.document()->child(0);
    IModelObject *shape = layer->child(0);

    QScopedPointer<QMimeData> data;
    QPoint point;
    switch (drop) {
    case RefusedDrop::PlainText:
        data.reset(new QMimeData);
        data->setText(QStringLiteral("Layer 1"));
        point = window.treeView()->visualRect(indexOf(window, layer)).center();
        break;
    case RefusedDrop::LayerOntoItsOwnShape:
        data.reset(window.treeModel()->mimeData({indexOf(window, layer)}));
        point = window.treeView()->visualRect(indexOf(window, shape)).center();
        break;
    }
    QVERIFY(data);
    const QString before = describe(window.document());
    const QString otherBefore = describe(other.document());

    QVERIFY(!deliverDrop(window.treeView(), data.get(), point));
    QCOMPARE(describe(window.document()), before);
    QCOMPARE(describe(other.document()), otherBefore);
    CHECKED(checkActions(window, QStringLiteral("Create Shape 2"), QString()));
    CHECKED(checkTree(window));
}

// A layer moved into another window's drawing is pasted there, with its shape, and deleted in
// its own: one entry in each window's history.
void tst_Editor::dropFromAnotherWindow()
{
    CTestWindow window;
    CTestWindow other;
    CHECKED(show(window));
    CHECKED(show(other));
    other.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    other.action(CEditorWindow::ACTION_ADD_SHAPE)->trigger();
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    const QString moved = describe(other.document());
    const int otherEntries = other.document()->operationStack()->count();
    QScopedPointer<QMimeData> data(
        other.treeModel()->mimeData({indexOf(other, other.document()->child(0))}));
    QVERIFY(data);

    const QPoint point = window.treeView()->viewport()->rect().bottomLeft() + QPoint(5, -5);
    QVERIFY(deliverDrop(window.treeView(), data.get(), point));
    QCOMPARE(window.document()->childSize(), 2);
    QCOMPARE(other.document()->childSize(), 0);
    QCOMPARE(other.document()->operationStack()->count(), otherEntries + 1);
    CHECKED(checkActions(window, QStringLiteral("Paste Layer 1"), QString()));
    other.action(CEditorWindow::ACTION_UNDO)->trigger();
    QCOMPARE(describe(other.document()), moved);
    CHECKED(checkTree(window));
    CHECKED(checkTree(other));
}

void tst_Editor::replacingModifiedDrawing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("savedBefore");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("savePath");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("changesSaved");

    const int save = QMessageBox::Save;
    const int discard = QMessageBox::Discard;
    const int cancel = QMessageBox::Cancel;
    const QString none;
    const QString other = QStringLiteral("other.drawing");
    for (const QString &how :
         {QStringLiteral("new"), QStringLiteral("open"), QStringLiteral("close")}) {
        const QByteArray row = how.toLatin1();
        QTest::newRow(row + ", save") << how << true << save << none << true << true;
        QTest::newRow(row + ", discard") << how << true << discard << none << true << false;
        QTest::newRow(row + ", cancel") << how << true << cancel << none << false << false;
        // Never saved: Save asks for a file, and no file keeps the drawing.
        QTest::newRow(row + ", save as") << how << false << save << other << true << true;
        QTest::newRow(row + ", save as cancelled")
            << how << false << save << none << false << false;
    }
}

void tst_Editor::replacingModifiedDrawing()
{
    QFETCH(QString, how);
    QFETCH(bool, savedBefore);
    QFETCH(int, answer);
    QFETCH(QString, savePath);
    QFETCH(bool, replaced);
    QFETCH(bool, changesSaved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("drawing.drawing"));
    const QString next = dir.filePath(QStringLiteral("next.drawing"));
    {
        CTestWindow writer;
        writer.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
        writer.document()->child(0)->setName(QStringLiteral("Next"));
        QVERIFY(writer.saveFile(next));
    }

    CTestWindow window;
    CHECKED(show(window));
    if (savedBefore)
        QVERIFY(window.saveFile(file));
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    QVERIFY(window.isWindowModified());
    const QString changed = describe(window.document());

    CDrawing *before = window.document();
    window.answer = QMessageBox::StandardButton(answer);
    window.savePath = savePath.isEmpty() ? QString() : dir.filePath(savePath);
    window.openPath = next;
    if (how == QLatin1String("new"))
        window.action(CEditorWindow::ACTION_NEW)->trigger();
    else if (how == QLatin1String("open"))
        window.action(CEditorWindow::ACTION_OPEN)->trigger();
    else
        window.close();
    QCOMPARE(window.questions, 1);
    QVERIFY(window.errors.isEmpty());

    if (how == QLatin1String("close")) {
        QCOMPARE(window.isVisible(), !replaced);
    } else {
        QCOMPARE(window.document() != before, replaced);
        if (replaced) {
            QCOMPARE(describe(window.document()),
                     how == QLatin1String("open") ? QStringLiteral("Next #3a7bd0") : QString());
            QVERIFY(!window.isWindowModified());
            checkActions(window, QString(), QString());
            checkTree(window);
        }
    }
    if (!replaced) {
        QCOMPARE(window.document(), before);
        QVERIFY(window.isWindowModified());
        QCOMPARE(describe(window.document()), changed);
    }

    // What the file holds afterwards: the changes only when they were saved.
    const QString written = savePath.isEmpty() ? file : dir.filePath(savePath);
    CTestWindow reader;
    if (!savedBefore && !changesSaved) {
        QVERIFY(!QFile::exists(written));
        return;
    }
    QVERIFY(reader.openFile(written));
    QCOMPARE(describe(reader.document()), changesSaved ? changed : QString());
}

void tst_Editor::unreadableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.drawing"));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.write("not a drawing at all");
    file.close();

    CTestWindow window;
    CHECKED(show(window));
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    CDrawing *before = window.document();
    const QString shown = describe(before);

    window.answer = QMessageBox::Discard;
    window.openPath = path;
    window.action(CEditorWindow::ACTION_OPEN)->trigger();
    QCOMPARE(window.errors.size(), 1);
    QVERIFY2(window.errors.first().contains(QStringLiteral("broken.drawing")),
             qPrintable(window.errors.first()));
    QCOMPARE(window.document(), before);
    QCOMPARE(describe(window.document()), shown);
    QVERIFY(window.isWindowModified());
    CHECKED(checkActions(window, QStringLiteral("Create Layer 2"), QString()));
    CHECKED(checkTree(window));

    // A path nobody can write to keeps the drawing as modified as it was.
    QVERIFY(!window.saveFile(dir.filePath(QStringLiteral("no/such/folder/x.drawing"))));
    QCOMPARE(window.errors.size(), 2);
    QVERIFY(window.isWindowModified());
}

void tst_Editor::deleteSelection()
{
    CTestWindow window;
    CHECKED(show(window));
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    IModelObject *layer = window.currentObject();
    window.action(CEditorWindow::ACTION_ADD_SHAPE)->trigger();
    IModelObject *shape = window.currentObject();
    window.action(CEditorWindow::ACTION_ADD_SHAPE)->trigger();
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    IModelObject *other = window.currentObject();
    window.setCurrentObject(shape);
    window.action(CEditorWindow::ACTION_ADD_SHAPE)->trigger();
    const QString full = describe(window.document());

    // A layer, a shape inside it, and another layer: the inner shape goes with its layer.
    QItemSelectionModel *selection = window.treeView()->selectionModel();
    selection->clearSelection();
    for (IModelObject *object : {layer, shape, other})
        selection->select(indexOf(window, object), QItemSelectionModel::Select);
    QVERIFY(window.action(CEditorWindow::ACTION_DELETE)->isEnabled());
    window.action(CEditorWindow::ACTION_DELETE)->trigger();
    QCOMPARE(window.document()->childSize(), 0);
    CHECKED(checkActions(window, QStringLiteral("Delete 3 objects"), QString()));
    CHECKED(checkTree(window));
    QVERIFY(!window.action(CEditorWindow::ACTION_DELETE)->isEnabled());

    window.action(CEditorWindow::ACTION_UNDO)->trigger();
    QCOMPARE(describe(window.document()), full);
    CHECKED(
        checkActions(window, QStringLiteral("Create Shape 5"), QStringLiteral("Delete 3 objects")));
    CHECKED(checkTree(window));
    CHECKED(grabAndCheck(window, QStringLiteral("undeleted")));
}

void tst_Editor::propertiesDock()
{
    CTestWindow window;
    CHECKED(show(window));
    IModelObject *layer = addLayer(window);
    CShape *shape = addShape(window, layer);
    QVERIFY(shape);

    // The standard delegate's spin box edits the width through the shape's undoable setter.
    CPropertyItemModel *model = window.propertyModel();
    QTableView *view = window.propertyView();
    QCOMPARE(model->object(), shape);
    const auto width = [&] { return model->index(model->rowOf("width"), 1); };
    QCOMPARE(width().data().toInt(), 1);
    view->setCurrentIndex(width());
    view->edit(width());
    QSpinBox *editor = nullptr;
    for (QSpinBox *each : view->viewport()->findChildren<QSpinBox *>()) {
        if (each->isVisible())
            editor = each;
    }
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(shape->width(), 7);
    CHECKED(checkActions(window, QStringLiteral("Width \"Shape 2\""), QString()));

    window.setCurrentObject(layer);
    QCOMPARE(model->object(), layer);
    QCOMPARE(model->rowOf("width"), -1);
    window.setCurrentObject(shape);
    QCOMPARE(width().data().toInt(), 7);

    // Undo and redo change the width under the table, which follows.
    window.action(CEditorWindow::ACTION_UNDO)->trigger();
    QCOMPARE(shape->width(), 1);
    QCOMPARE(width().data().toInt(), 1);
    window.action(CEditorWindow::ACTION_REDO)->trigger();
    QCOMPARE(width().data().toInt(), 7);
    CHECKED(checkActions(window, QStringLiteral("Width \"Shape 2\""), QString()));

    // The width and the place are part of the file.
    const QPoint place(shape->x(), shape->y());
    const QString path = m_dir.filePath(QStringLiteral("width.drawing"));
    QVERIFY(window.saveFile(path));
    QVERIFY(window.openFile(path));
    QCOMPARE(describe(window.document()), QStringLiteral("Layer 1 #3a7bd0 (Shape 2 #4ca64c w7)"));
    auto *read = qobject_cast<CShape *>(window.document()->child(0)->child(0));
    QVERIFY(read);
    QCOMPARE(QPoint(read->x(), read->y()), place);
}

QPoint tst_Editor::onWindow(CEditorWindow &window, const QPointF &scenePoint)
{
    CCanvas *canvas = window.canvas();
    return canvas->viewport()->mapTo(&window, canvas->mapFromScene(scenePoint));
}

void tst_Editor::checkCanvas(CEditorWindow &window, const QString &name,
                             const QList<CShape *> &shapes, const QList<QPoint> &vacated)
{
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!image.save(m_dir.filePath(name + QStringLiteral(".png"))))
        QTest::qFail("the grab cannot be saved", __FILE__, __LINE__);
    const qreal scale = image.width() / qreal(window.width());
    const auto pixel = [&](const QPoint &point) {
        return image.pixel(int(point.x() * scale), int(point.y() * scale)) & 0xffffffu;
    };
    // Inside each box, away from its edge and its label: its colour, where its fields put it.
    for (CShape *shape : shapes) {
        const QRectF box = CCanvas::boxOf(shape);
        QCOMPARE(window.canvas()->itemOf(shape)->sceneBoundingRect().center(), box.center());
        for (const QPointF &corner :
             {box.topLeft() + QPointF(5, 5), box.topRight() + QPointF(-5, 5),
              box.bottomLeft() + QPointF(5, -5)}) {
            QCOMPARE(pixel(onWindow(window, corner)), shape->color() & 0xffffffu);
        }
    }
    // Where a box was, the canvas's background.
    for (const QPoint &point : vacated)
        QCOMPARE(pixel(onWindow(window, point)), 0xfafaf6u);
}

void tst_Editor::canvas()
{
    CTestWindow window;
    CHECKED(show(window));
    IModelObject *layer = addLayer(window);
    CShape *wheel = addShape(window, layer);
    CShape *axle = addShape(window, layer);
    QVERIFY(wheel && axle);
    QItemSelectionModel *selection = window.treeView()->selectionModel();
    selection->select(indexOf(window, wheel), QItemSelectionModel::Select);
    window.action(CEditorWindow::ACTION_ADD_REFERENCE)->trigger();
    QCOMPARE(axle->reference(0), wheel);

    CCanvas *canvas = window.canvas();
    QCOMPARE(canvas->connectorsOf(axle).size(), 1);
    QCOMPARE(canvas->connectorsOf(axle).first()->line(),
             QLineF(CCanvas::boxOf(axle).center(), CCanvas::boxOf(wheel).center()));
    // The tree's selection is the canvas's.
    QVERIFY(canvas->itemOf(wheel)->isSelected());
    QVERIFY(canvas->itemOf(axle)->isSelected());
    CHECKED(checkCanvas(window, QStringLiteral("canvas"), {wheel, axle}, {}));

    // Drag the wheel down and to the right with the mouse, in steps, as a hand does.
    CModelOperationStack *stack = window.document()->operationStack();
    const int before = stack->index();
    const QPoint oldPlace(wheel->x(), wheel->y());
    const QPoint offset(70, 160);
    QWidget *viewport = canvas->viewport();
    const QPoint start = canvas->mapFromScene(CCanvas::boxOf(wheel).topLeft() + QPointF(8, 8));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, start);
    QCOMPARE(selection->selectedRows(), QModelIndexList {indexOf(window, wheel)});
    QCOMPARE(window.currentObject(), wheel);
    QCOMPARE(stack->index(), before);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
        const QPoint point = start + offset * step / 10;
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // Nothing is written while the drag lasts.
        QCOMPARE(stack->index(), before);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + offset);
    QCOMPARE(QPoint(wheel->x(), wheel->y()), oldPlace + offset);
    QCOMPARE(stack->index(), before + 1);
    CHECKED(checkActions(window, QStringLiteral("Position \"Shape 2\""), QString()));
    QCOMPARE(canvas->connectorsOf(axle).first()->line().p2(), CCanvas::boxOf(wheel).center());
    QCOMPARE(window.propertyModel()->index(window.propertyModel()->rowOf("y"), 1).data().toInt(),
             oldPlace.y() + offset.y());
    CHECKED(checkTree(window));
    CHECKED(grabAndCheck(window, QStringLiteral("dragged-tree")));
    CHECKED(
        checkCanvas(window, QStringLiteral("dragged"), {wheel, axle}, {oldPlace + QPoint(6, 6)}));

    // Back through the history list, and forward again.
    CHECKED(clickHistoryRow(window, before));
    QCOMPARE(QPoint(wheel->x(), wheel->y()), oldPlace);
    CHECKED(checkActions(window, QStringLiteral("Add Reference"),
                         QStringLiteral("Position \"Shape 2\"")));
    CHECKED(grabAndCheck(window, QStringLiteral("undone-tree")));
    CHECKED(checkCanvas(window, QStringLiteral("undone"), {wheel, axle},
                        {oldPlace + offset + QPoint(6, 6)}));
    CHECKED(clickHistoryRow(window, before + 1));
    QCOMPARE(QPoint(wheel->x(), wheel->y()), oldPlace + offset);
    CHECKED(
        checkCanvas(window, QStringLiteral("redone"), {wheel, axle}, {oldPlace + QPoint(6, 6)}));

    // Deleting the wheel takes its box and the connector to it; undo brings both back.
    window.treeView()->clearSelection();
    window.setCurrentObject(wheel);
    window.action(CEditorWindow::ACTION_DELETE)->trigger();
    QCOMPARE(canvas->connectorsOf(axle).size(), 0);
    QCOMPARE(canvas->scene()->items().size(), 2); // the axle's box and its label
    window.action(CEditorWindow::ACTION_UNDO)->trigger();
    auto *back = qobject_cast<CShape *>(layer->child(0));
    QVERIFY(back);
    QVERIFY(canvas->itemOf(back));
    QCOMPARE(canvas->connectorsOf(axle).size(), 1);
    CHECKED(checkCanvas(window, QStringLiteral("undeleted-canvas"), {back, axle}, {}));
}

void tst_Editor::buildLinkedLayers(CEditorWindow &window)
{
    const CTwoLayers made = addTwoLayers(window);
    QItemSelectionModel *selection = window.treeView()->selectionModel();
    for (const auto &link :
         {qMakePair(made.shape2, made.shape3), qMakePair(made.shape3, made.shape5)}) {
        selection->clearSelection();
        selection->select(indexOf(window, link.second), QItemSelectionModel::Select);
        selection->setCurrentIndex(indexOf(window, link.first), QItemSelectionModel::Select);
        window.action(CEditorWindow::ACTION_ADD_REFERENCE)->trigger();
    }
    QCOMPARE(describe(window.document()),
             QStringLiteral("Layer 1 #3a7bd0 (Shape 2 #4ca64c w1 ->Shape 3, "
                            "Shape 3 #e09a2b w1 ->Shape 5), Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1)"));
    selection->clearSelection();
}

void tst_Editor::press(CEditorWindow &window, const QKeySequence &keys)
{
    // Window shortcuts reach only the active window.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(window.treeView(), keys);
}

void tst_Editor::pasteEnabled_data()
{
    QTest::addColumn<ClipboardContent>("content");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing") << ClipboardContent::Nothing << false;
    QTest::newRow("plain text") << ClipboardContent::PlainText << false;
    QTest::newRow("damaged objects") << ClipboardContent::DamagedObjects << false;
    QTest::newRow("objects of another format") << ClipboardContent::ForeignObjects << false;
    QTest::newRow("copied objects") << ClipboardContent::CopiedObjects << true;
}

// Paste follows what the clipboard holds, whoever put it there; the others follow the selection.
void tst_Editor::pasteEnabled()
{
    QFETCH(ClipboardContent, content);
    QFETCH(bool, enabled);

    CTestWindow window;
    CHECKED(show(window));
    window.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    IModelObject *layer = window.currentObject();
    QClipboard *clipboard = QGuiApplication::clipboard();
    QScopedPointer<QMimeData> copied(window.document()->copy({layer}));
    QVERIFY(copied);
    const QByteArray bytes = copied->data(CDocumentBase::mimeType());
    QVERIFY(!bytes.isEmpty());

    clipboard->setText(QStringLiteral("before"));
    QVERIFY(!window.action(CEditorWindow::ACTION_PASTE)->isEnabled());
    auto *data = new QMimeData;
    switch (content) {
    case ClipboardContent::Nothing:
        break;
    case ClipboardContent::PlainText:
        data->setText(QStringLiteral("Layer 1"));
        break;
    case ClipboardContent::DamagedObjects: {
        QByteArray damaged = bytes;
        damaged.truncate(damaged.size() / 2);
        data->setData(CDocumentBase::mimeType(), damaged);
        break;
    }
    case ClipboardContent::ForeignObjects: {
        QByteArray foreign = bytes;
        const QByteArray name = QByteArrayLiteral("D\0r\0a\0w\0i\0n\0g\0");
        const int at = foreign.indexOf(name);
        QVERIFY2(at >= 0, "the data names its format");
        foreign.replace(at, name.size(), QByteArrayLiteral("S\0k\0e\0t\0c\0h\0"));
        data->setData(CDocumentBase::mimeType(), foreign);
        break;
    }
    case ClipboardContent::CopiedObjects:
        data->setData(CDocumentBase::mimeType(), bytes);
        break;
    }
    clipboard->setMimeData(data);
    QCOMPARE(window.action(CEditorWindow::ACTION_PASTE)->isEnabled(), enabled);

    // Paste does what its state says: a copy after the layer, or nothing at all.
    const int entries = window.document()->operationStack()->count();
    window.action(CEditorWindow::ACTION_PASTE)->trigger();
    QCOMPARE(window.document()->childSize(), enabled ? 2 : 1);
    QCOMPARE(window.document()->operationStack()->count(), entries + (enabled ? 1 : 0));

    for (auto which :
         {CEditorWindow::ACTION_CUT, CEditorWindow::ACTION_COPY, CEditorWindow::ACTION_DUPLICATE})
        QVERIFY(window.action(which)->isEnabled());
    window.treeView()->clearSelection();
    for (auto which :
         {CEditorWindow::ACTION_CUT, CEditorWindow::ACTION_COPY, CEditorWindow::ACTION_DUPLICATE})
        QVERIFY(!window.action(which)->isEnabled());
    QCOMPARE(window.action(CEditorWindow::ACTION_PASTE)->isEnabled(), enabled);
}

void tst_Editor::copyAndPaste_data()
{
    QTest::addColumn<bool>("otherWindow");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("message");
    // In another drawing, the reference to Shape 5, which stayed behind, has nothing to point at.
    QTest::newRow("into another window")
        << true
        << QStringLiteral("Layer 1 #3a7bd0, Layer 1 #3a7bd0 (Shape 2 #4ca64c w1 ->Shape 3, "
                          "Shape 3 #e09a2b w1)")
        << QStringLiteral("Pasted Layer 1. A reference to an object outside the copy is dropped: "
                          "Shape 3 no longer refers to Shape 5.");
    QTest::newRow("into its own window")
        << false
        << QStringLiteral("Layer 1 #3a7bd0 (Shape 2 #4ca64c w1 ->Shape 3, "
                          "Shape 3 #e09a2b w1 ->Shape 5), "
                          "Layer 1 #3a7bd0 (Shape 2 #4ca64c w1 ->Shape 3, "
                          "Shape 3 #e09a2b w1 ->Shape 5), Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1)")
        << QStringLiteral("Pasted Layer 1.");
}

// Ctrl+C in one window, Ctrl+V in another, or in the same one: the copy's own reference points at
// the copy, and a lost one is told, never silently dropped.
void tst_Editor::copyAndPaste()
{
    QFETCH(bool, otherWindow);
    QFETCH(QString, pasted);
    QFETCH(QString, message);

    QGuiApplication::clipboard()->clear();
    CTestWindow window;
    CTestWindow other;
    CHECKED(show(window));
    CHECKED(buildLinkedLayers(window));
    CTestWindow &target = otherWindow ? other : window;
    if (otherWindow) {
        CHECKED(show(other));
        other.action(CEditorWindow::ACTION_ADD_LAYER)->trigger();
    }
    const QString source = describe(window.document());
    const QString targetBefore = describe(target.document());
    const QString lastEntry = target.document()->operationStack()->undoText();
    QVERIFY(!target.action(CEditorWindow::ACTION_PASTE)->isEnabled());

    IModelObject *layer1 = window.document()->child(0);
    window.setCurrentObject(layer1);
    CHECKED(press(window, QKeySequence::Copy));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY2(data->formats().contains(QStringLiteral("application/x-docmodel")),
             qPrintable(data->formats().join(QLatin1Char(' '))));
    QCOMPARE(CDocumentBase::mimeType(), QStringLiteral("application/x-docmodel"));
    // A copy changes nothing in its drawing.
    QCOMPARE(describe(window.document()), source);
    CHECKED(checkActions(window, QStringLiteral("Add Reference"), QString()));
    QVERIFY(target.action(CEditorWindow::ACTION_PASTE)->isEnabled());

    // After the current object, the first layer, in front of what follows it.
    target.setCurrentObject(target.document()->child(0));
    CHECKED(press(target, QKeySequence::Paste));
    QCOMPARE(describe(target.document()), pasted);
    CHECKED(checkActions(target, QStringLiteral("Paste Layer 1"), QString()));
    QCOMPARE(target.statusBar()->currentMessage(), message);
    if (otherWindow)
        QCOMPARE(describe(window.document()), source);

    const auto checkPasted = [&] {
        IModelObject *copy = target.document()->child(1);
        QVERIFY(copy != layer1);
        QCOMPARE(target.currentObject(), copy);
        IModelObject *shape2 = copy->child(0);
        IModelObject *shape3 = copy->child(1);
        QCOMPARE(shape2->reference(0), shape3);
        if (otherWindow) {
            QCOMPARE(shape3->referenceSize(), 0);
        } else {
            // The original Shape 5, which now has two referrers.
            QCOMPARE(shape3->reference(0), window.document()->child(2)->child(0));
            int referrers = 0;
            for (QListIterator<IModelObject *> it = shape3->reference(0)->referrers(); it.hasNext();
                 it.next())
                ++referrers;
            QCOMPARE(referrers, 2);
        }
    };
    CHECKED(checkPasted());
    CHECKED(checkTree(target));
    CHECKED(grabAndCheck(target, QStringLiteral("pasted")));

    // Undo takes exactly the pasted objects away, redo brings them back with their links.
    target.action(CEditorWindow::ACTION_UNDO)->trigger();
    QCOMPARE(describe(target.document()), targetBefore);
    CHECKED(checkActions(target, lastEntry, QStringLiteral("Paste Layer 1")));
    CHECKED(checkTree(target));
    target.action(CEditorWindow::ACTION_REDO)->trigger();
    QCOMPARE(describe(target.document()), pasted);
    CHECKED(checkActions(target, QStringLiteral("Paste Layer 1"), QString()));
    target.setCurrentObject(target.document()->child(1));
    CHECKED(checkPasted());
    CHECKED(checkTree(target));
    // What another window, or the user, sees last.
    const QImage picture = grabAndCheck(target, QStringLiteral("repasted"));
    if (QTest::currentTestFailed())
        return;
    const QString shots = qEnvironmentVariable("DOCMODEL_EDITOR_SHOTS");
    if (!shots.isEmpty()) {
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QLatin1Char(' '), QLatin1Char('-'))
            + QStringLiteral(".png");
        QVERIFY(picture.save(QDir(shots).filePath(name)));
    }
}

// Ctrl+X and Ctrl+V in one window put a layer back elsewhere with every reference it had to the
// rest of the drawing.
void tst_Editor::cutAndPaste()
{
    QGuiApplication::clipboard()->clear();
    CTestWindow window;
    CHECKED(show(window));
    CHECKED(buildLinkedLayers(window));
    const QString full = describe(window.document());
    IModelObject *layer4 = window.document()->child(1);
    IModelObject *shape5 = layer4->child(0);

    window.setCurrentObject(window.document()->child(0));
    CHECKED(press(window, QKeySequence::Cut));
    QCOMPARE(describe(window.document()), QStringLiteral("Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1)"));
    CHECKED(checkActions(window, QStringLiteral("Cut Layer 1"), QString()));
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(CDocumentBase::mimeType()));
    QVERIFY(window.action(CEditorWindow::ACTION_PASTE)->isEnabled());
    CHECKED(checkTree(window));

    window.setCurrentObject(layer4);
    CHECKED(press(window, QKeySequence::Paste));
    const QString moved = QStringLiteral("Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1), "
                                         "Layer 1 #3a7bd0 (Shape 2 #4ca64c w1 ->Shape 3, "
                                         "Shape 3 #e09a2b w1 ->Shape 5)");
    QCOMPARE(describe(window.document()), moved);
    QCOMPARE(window.document()->child(1)->child(1)->reference(0), shape5);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Pasted Layer 1."));
    CHECKED(checkActions(window, QStringLiteral("Paste Layer 1"), QString()));
    CHECKED(checkTree(window));

    window.action(CEditorWindow::ACTION_UNDO)->trigger();
    CHECKED(checkActions(window, QStringLiteral("Cut Layer 1"), QStringLiteral("Paste Layer 1")));
    window.action(CEditorWindow::ACTION_UNDO)->trigger();
    QCOMPARE(describe(window.document()), full);
    CHECKED(checkActions(window, QStringLiteral("Add Reference"), QStringLiteral("Cut Layer 1")));
    QCOMPARE(window.document()->child(0)->child(1)->reference(0), shape5);
    CHECKED(checkTree(window));
    window.action(CEditorWindow::ACTION_REDO)->trigger();
    window.action(CEditorWindow::ACTION_REDO)->trigger();
    QCOMPARE(describe(window.document()), moved);
    QCOMPARE(window.document()->child(1)->child(1)->reference(0), shape5);
    CHECKED(checkActions(window, QStringLiteral("Paste Layer 1"), QString()));

    // Two shapes of different layers: one entry, and both go.
    QItemSelectionModel *selection = window.treeView()->selectionModel();
    selection->clearSelection();
    selection->select(indexOf(window, shape5), QItemSelectionModel::Select);
    selection->select(indexOf(window, window.document()->child(1)->child(0)),
                      QItemSelectionModel::Select);
    window.action(CEditorWindow::ACTION_CUT)->trigger();
    QCOMPARE(describe(window.document()),
             QStringLiteral("Layer 4 #8e5cc2, Layer 1 #3a7bd0 (Shape 3 #e09a2b w1)"));
    CHECKED(checkActions(window, QStringLiteral("Cut 2 objects"), QString()));
    CHECKED(checkTree(window));
}

// Ctrl+D: each copy right after its original, the copies linked among themselves, the clipboard
// left alone.
void tst_Editor::duplicate()
{
    CTestWindow window;
    CHECKED(show(window));
    CHECKED(buildLinkedLayers(window));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    const QString full = describe(window.document());
    IModelObject *layer1 = window.document()->child(0);
    IModelObject *shape5 = window.document()->child(1)->child(0);

    QItemSelectionModel *selection = window.treeView()->selectionModel();
    selection->select(indexOf(window, layer1->child(0)), QItemSelectionModel::Select);
    selection->select(indexOf(window, layer1->child(1)), QItemSelectionModel::Select);
    CHECKED(press(window, QKeySequence(Qt::CTRL | Qt::Key_D)));
    const QString duplicated
        = QStringLiteral("Layer 1 #3a7bd0 (Shape 2 #4ca64c w1 ->Shape 3, "
                         "Shape 2 #4ca64c w1 ->Shape 3, Shape 3 #e09a2b w1 ->Shape 5, "
                         "Shape 3 #e09a2b w1 ->Shape 5), Layer 4 #8e5cc2 (Shape 5 #2ba8a8 w1)");
    QCOMPARE(describe(window.document()), duplicated);
    QCOMPARE(layer1->child(1)->reference(0), layer1->child(3));
    QCOMPARE(layer1->child(3)->reference(0), shape5);
    QCOMPARE(layer1->child(0)->reference(0), layer1->child(2));
    QCOMPARE(
        selection->selectedRows(),
        (QModelIndexList {indexOf(window, layer1->child(1)), indexOf(window, layer1->child(3))}));
    CHECKED(checkActions(window, QStringLiteral("Duplicate 2 objects"), QString()));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    CHECKED(checkTree(window));
    CHECKED(grabAndCheck(window, QStringLiteral("duplicated")));

    window.action(CEditorWindow::ACTION_UNDO)->trigger();
    QCOMPARE(describe(window.document()), full);
    CHECKED(checkActions(window, QStringLiteral("Add Reference"),
                         QStringLiteral("Duplicate 2 objects")));
    window.action(CEditorWindow::ACTION_REDO)->trigger();
    QCOMPARE(describe(window.document()), duplicated);
    QCOMPARE(layer1->child(1)->reference(0), layer1->child(3));

    // One object: the entry names it.
    window.treeView()->clearSelection();
    window.setCurrentObject(window.document()->child(1));
    window.action(CEditorWindow::ACTION_DUPLICATE)->trigger();
    CHECKED(checkActions(window, QStringLiteral("Duplicate Layer 4"), QString()));
    QCOMPARE(window.document()->childSize(), 3);
    CHECKED(checkTree(window));
}

namespace {

// The editor the recovery tests kill. Its edits ("edits", "saved" and "savedAs"): a layer with two
// shapes, one renamed, the last one undone. "saved" then saves the drawing as journals + ".drawing"
// and "savedAs" renames the layer after that; "untouched" leaves its new drawing alone. It says
// its tree, history and journal and then waits to be killed.
int runJournalChild(const QString &journals, const QString &mode)
{
    EditorRecovery::setJournalDirectory(journals);
    CEditorWindow window;
    if (window.document()->journalPath().isEmpty())
        return 2;
    CModelOperationStack *stack = window.document()->operationStack();
    if (mode != QLatin1String("untouched")) {
        window.addLayer();
        window.addShape();
        window.addShape();
        {
            CModelOperation operation(window.document(), QStringLiteral("Rename Wheel"));
            window.currentObject()->setName(QStringLiteral("Wheel"));
        }
        window.action(CEditorWindow::ACTION_UNDO)->trigger();
        window.action(CEditorWindow::ACTION_UNDO)->trigger();
        window.action(CEditorWindow::ACTION_REDO)->trigger();
    }
    if (mode.startsWith(QLatin1String("saved"))) {
        if (!window.saveFile(journals + QStringLiteral(".drawing")))
            return 3;
    }
    if (mode == QLatin1String("savedAs")) {
        CModelOperation operation(window.document(), QStringLiteral("Rename Body"));
        window.document()->child(0)->setName(QStringLiteral("Body"));
    }
    QStringList lines {describe(window.document()), QString::number(stack->index()),
                       window.document()->journalPath()};
    for (int i = 0; i < stack->count(); ++i)
        lines.append(stack->text(i));
    lines.append(QStringLiteral("ready"));
    QTextStream out(stdout);
    out << lines.join(QLatin1Char('\n')) << '\n';
    out.flush();
    // Killed long before this; bounded all the same.
    QThread::sleep(60);
    return 0;
}

} // namespace

QStringList tst_Editor::runKilledEditor(const QString &journals, const QString &mode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--journal-child"), journals, mode});
    if (!child.waitForStarted(30000)) {
        QTest::qFail("the child editor does not start", __FILE__, __LINE__);
        return {};
    }
    QByteArray said;
    QElapsedTimer timer;
    timer.start();
    while (!said.contains("ready\n") && child.state() == QProcess::Running
           && timer.elapsed() < 120000) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    child.kill();
    child.waitForFinished(30000);
    if (!said.contains("ready\n")) {
        QTest::qFail(child.readAllStandardError().constData(), __FILE__, __LINE__);
        return {};
    }
    if (child.exitStatus() != QProcess::CrashExit)
        QTest::qFail("the child editor was not killed", __FILE__, __LINE__);
    // Up to "ready"; the tree of an empty drawing is an empty line.
    QStringList lines = QString::fromUtf8(said).split(QLatin1Char('\n'));
    return lines.mid(0, lines.indexOf(QStringLiteral("ready")));
}

void tst_Editor::checkRecovered(CDrawing *document, const QStringList &said)
{
    QCOMPARE(describe(document), said.at(0));
    CModelOperationStack *stack = document->operationStack();
    QCOMPARE(stack->index(), said.at(1).toInt());
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts.append(stack->text(i));
    QCOMPARE(texts, said.mid(3));
}

// An editor killed with unsaved changes: the next one offers them, and shows the drawing and its
// history as they were, redo included.
void tst_Editor::recoverAfterKill()
{
    const QString journals = m_dir.filePath(QStringLiteral("killed"));
    const QStringList said = runKilledEditor(journals);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(said.size(), 3 + 4);
    QCOMPARE(CDocumentBase::journalsIn(journals).size(), 1);

    CJournalDirectory directory(journals, ownJournals());
    CTestWindow window;
    window.recoverAnswer = QMessageBox::Yes;
    QCOMPARE(window.offerRecovery(), 1);
    directory.restore();
    QCOMPARE(window.recoverQuestions.size(), 1);
    QVERIFY(window.errors.isEmpty());

    CDrawing *document = window.document();
    QCOMPARE(window.recoverQuestions.constFirst(), document->name());
    QVERIFY(document->isModified());
    CHECKED(checkRecovered(document, said));
    CModelOperationStack *stack = document->operationStack();
    QCOMPARE(stack->index(), 3);
    QVERIFY(stack->canRedo());
    // The recovered drawing goes on writing the journal it came from.
    QCOMPARE(QFileInfo(document->journalPath()).absolutePath(), QDir(journals).absolutePath());

    show(window);
    QAbstractItemModel *history = window.historyView()->model();
    QCOMPARE(history->rowCount(), stack->count() + 1);
    for (int i = 0; i < stack->count(); ++i)
        QCOMPARE(history->index(i + 1, 0).data().toString(), stack->text(i));
    QCOMPARE(window.historyView()->currentIndex().row(), stack->index());
    QVERIFY(window.windowTitle().contains(document->name()));
    QVERIFY(window.isWindowModified());
    const QImage image = grabAndCheck(window, QStringLiteral("recovered"));
    const QString shots = qEnvironmentVariable("DOCMODEL_EDITOR_SHOTS");
    if (!shots.isEmpty())
        QVERIFY(image.save(QDir(shots).filePath(QStringLiteral("recovered.png"))));

    // Undo and redo go on from the recovered history.
    window.action(CEditorWindow::ACTION_REDO)->trigger();
    QCOMPARE(stack->index(), 4);
    QVERIFY(describe(document).contains(QStringLiteral("Wheel")));

    // Nothing is left to offer while this editor lives, and nothing once it closed.
    QVERIFY(CDocumentBase::journalsIn(journals).isEmpty());
    window.answer = QMessageBox::Discard;
    window.newDrawing();
    QCOMPARE(QDir(journals).entryList({QStringLiteral("*.journal")}, QDir::Files).size(), 0);
}

// Discard drops the journal; the editor starts with a new drawing and offers nothing again.
void tst_Editor::discardAfterKill()
{
    const QString journals = m_dir.filePath(QStringLiteral("discarded"));
    runKilledEditor(journals);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(CDocumentBase::journalsIn(journals).size(), 1);

    CJournalDirectory directory(journals, ownJournals());
    CTestWindow window;
    window.recoverAnswer = QMessageBox::Discard;
    QCOMPARE(window.offerRecovery(), 0);
    QCOMPARE(window.recoverQuestions.size(), 1);
    QCOMPARE(window.document()->operationStack()->count(), 0);
    QVERIFY(!window.document()->isModified());
    QCOMPARE(window.offerRecovery(), 0);
    QCOMPARE(window.recoverQuestions.size(), 1);
    // Only the journal of the window's own drawing is left.
    const QStringList left = QDir(journals).entryList({QStringLiteral("*.journal")}, QDir::Files);
    QCOMPARE(left.size(), 1);
    QCOMPARE(QDir(journals).filePath(left.constFirst()), window.document()->journalPath());
    directory.restore();
}

void tst_Editor::nothingToRecover_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("untouched new drawing") << QStringLiteral("untouched");
    QTest::newRow("killed right after a save") << QStringLiteral("saved");
}

// A journal that holds no change is not offered, and goes: the next start finds nothing either.
void tst_Editor::nothingToRecover()
{
    QFETCH(QString, mode);
    const QString journals = m_dir.filePath(QStringLiteral("nothing-") + mode);
    const QStringList said = runKilledEditor(journals, mode);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(CDocumentBase::journalsIn(journals), QStringList {said.at(2)});

    CJournalDirectory directory(journals, ownJournals());
    CTestWindow window;
    window.recoverAnswer = QMessageBox::Yes;
    QCOMPARE(window.offerRecovery(), 0);
    directory.restore();
    QCOMPARE(window.recoverQuestions, QStringList());
    QCOMPARE(window.errors, QStringList());
    QVERIFY(!QFile::exists(said.at(2)));
    QVERIFY(CDocumentBase::journalsIn(journals).isEmpty());
    // The window keeps a drawing of its own, not the journal's.
    QVERIFY(!window.document()->isModified());
    QCOMPARE(window.document()->childSize(), 0);
    QVERIFY(window.document()->journalPath() != said.at(2));
}

// Save As goes on writing the journal the drawing had, with its history: the changes after it
// come back with the entries made before it.
void tst_Editor::historyKeptAcrossSaveAs()
{
    const QString journals = m_dir.filePath(QStringLiteral("saved-as"));
    const QStringList said = runKilledEditor(journals, QStringLiteral("savedAs"));
    QVERIFY(!QTest::currentTestFailed());
    // The layer, the two shapes and the rename after the save, which dropped the undone one.
    QCOMPARE(said.size(), 3 + 4);
    QCOMPARE(said.last(), QStringLiteral("Rename Body"));
    QCOMPARE(CDocumentBase::journalsIn(journals), QStringList {said.at(2)});

    CJournalDirectory directory(journals, ownJournals());
    CTestWindow window;
    window.recoverAnswer = QMessageBox::Yes;
    QCOMPARE(window.offerRecovery(), 1);
    directory.restore();
    const QString file = journals + QStringLiteral(".drawing");
    QCOMPARE(window.recoverQuestions, QStringList {QDir::toNativeSeparators(file)});
    CDrawing *document = window.document();
    QCOMPARE(document->filePath(), file);
    CHECKED(checkRecovered(document, said));
    CModelOperationStack *stack = document->operationStack();
    // The saved state is the clean one, one entry down.
    QVERIFY(!stack->isClean());
    stack->undo();
    QVERIFY(stack->isClean());
    QCOMPARE(document->journalPath(), said.at(2));
    window.answer = QMessageBox::Discard;
    window.newDrawing();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--journal-child"))
        return runJournalChild(arguments.at(2), arguments.at(3));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Editor test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editor.moc"
