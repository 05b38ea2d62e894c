// SPDX-License-Identifier: MIT
#include "ItemModelSignalLog.h"
#include "TestRecords.h"
#include "TestedModel.h"
#include "fixtures.h"

#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStackGroup.h>
#include <docmodel/UndoHistoryModel.h>

#include <QtCore/QItemSelectionModel>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace {

// Turns literals into the QStringList that take() returns, so that expected signals can be written
// as a short list.
QStringList lines(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *line : list)
        result.append(QString::fromLatin1(line));
    return result;
}

// Undoing it records nothing, so its entry is lost.
class CNothingRecord : public CUndoOperation
{
public:
    // Has no text of its own: the entry's name comes from the operation that pushes it.
    CNothingRecord()
        : CUndoOperation(QString())
    { }
    void apply(CDocumentBase *) override { }
};

// The outermost operation of record, as one entry named text.
void file(CDocumentBase *document, CUndoOperation *record, const QString &text)
{
    // The operation ends when the function returns, and with it the entry is complete. Callers can
    // check the stack right after the call.
    CModelOperation operation(document, text);
    operation.push(record);
}

// The colour and size do not matter; the tests just ask whether an icon is there. QPixmap needs a
// GUI application, which QTEST_MAIN at the end provides.
QIcon redIcon()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return QIcon(QPixmap::fromImage(image));
}

// An open document saved into a temporary directory, recording its edits, with one object to
// edit, and a history model with a fatal tester and a log of its signals, currentIndexChanged()
// among them. Row 0 is the file: the document is unmodified there.
struct HistoryFixture : TestedModel<CUndoHistoryModel>
{
    // The order sets the starting point: the object is inserted and saved with recording still
    // off, so the stack is empty, row 0 stands for the file, and the log begins with the first
    // edit of the test.
    HistoryFixture()
        : document(new CLogDocument)
    {
        testFactory();
        document->newDocument();
        object = new CNodeA(QStringLiteral("a"));
        object->insertInto(document, nullptr);
        IProgressBase progress;
        // The result is kept because a constructor cannot fail a test usefully; compare() checks
        // it. If no temporary directory could be made, save() is not tried.
        saved = directory.isValid()
            && document->save(directory.filePath(QStringLiteral("history.doc")), &progress);
        stack()->setEnabled(true);
        watch(new CUndoHistoryModel(stack()), CItemModelSignalLog::ByRow);
        // currentIndexChanged() goes into the same log as the model's other signals, so the
        // expected lists also fix its place among them. The model is the context object, so the
        // connection ends with it.
        QObject::connect(
            model.get(), &CUndoHistoryModel::currentIndexChanged, model.get(),
            [this](int index) { log->add(QStringLiteral("currentIndexChanged(%1)").arg(index)); });
    }
    // The model goes first, while the stack it follows still exists. The document is not deleted
    // here: close() ends it.
    ~HistoryFixture()
    {
        release();
        stack()->setEnabled(false);
        document->close();
    }
    Q_DISABLE_COPY(HistoryFixture)

    CModelOperationStack *stack() const { return document->operationStack(); }
    // Each edit is one entry named after the name it replaces.
    void rename(const QString &name) { object->setName(name); }
    // The counter goes on across calls, so a name is not repeated: edits(2) and then edits(1) give
    // e1, e2 and e3. Repeating the current name would be no change.
    void edits(int n)
    {
        for (int i = 0; i < n; ++i)
            rename(QStringLiteral("e%1").arg(++names));
    }
    // A change that no entry holds: no row is the file any more.
    void unrecordedChange()
    {
        // With recording off the colour changes but the stack stays as it is, so no undo leads
        // back to the file. The flag tells compare() to expect no clean row from here on.
        stack()->setEnabled(false);
        object->setColor(qRgb(9, 9, 9));
        stack()->setEnabled(true);
        unrecorded = true;
    }

    // Rows, texts, clean row, current row and selection as the stack and the document have them.
    void compare() const
    {
        // A failing check returns from compare() alone. Callers that go on afterwards ask
        // QTest::currentTestFailed() and stop.
        QVERIFY(saved);
        // Row 0 is the state before the first entry, so there is one row more than entries, and
        // entry i is in row i + 1.
        QCOMPARE(model->rowCount(), stack()->count() + 1);
        QCOMPARE(model->index(0, 0).data().toString(), model->emptyLabel());
        for (int i = 0; i < stack()->count(); ++i) {
            const QString text = stack()->text(i);
            QCOMPARE(model->index(i + 1, 0).data().toString(),
                     text.isEmpty() ? model->unnamedLabel() : text);
        }
        // A clean index is a state and equals its row: 0 is the empty state, 2 the state after two
        // entries. With -1 no row may be clean.
        const int clean = unrecorded ? -1 : stack()->cleanIndex();
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->index(row, 0).data(CUndoHistoryModel::CleanRole).toBool(),
                     row == clean);
        // A second look at the clean flag from another side: the current row is clean exactly when
        // the document says it is unmodified.
        QCOMPARE(model->index(stack()->index(), 0).data(CUndoHistoryModel::CleanRole).toBool(),
                 !document->isModified());
        QCOMPARE(model->currentIndex(), stack()->index());
        // The current row and the selection are separate in a selection model, so both are
        // compared; exactly one row may be selected.
        QCOMPARE(model->selectionModel()->currentIndex(), model->index(stack()->index(), 0));
        QCOMPARE(model->selectionModel()->selectedIndexes(),
                 QModelIndexList({model->index(stack()->index(), 0)}));
    }

    // Removes itself and the saved files when it is destroyed. As the first member it goes last,
    // after the destructor has closed the document.
    QTemporaryDir directory;
    CLogDocument *document;
    IModelObject *object;
    bool saved = false;
    bool unrecorded = false;
    // Number of the last name given by edits(); 0 means none so far.
    int names = 0;
};

} // namespace

// Except for closedDocument(), the tests start from a new HistoryFixture with a saved document and
// an empty stack. Most end in compare(), which checks the whole model against the stack after the
// specific checks have passed.
class tst_UndoHistoryModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows();
    void labelAndIcon();
    void signalsOfChanges_data();
    void signalsOfChanges();
    void selection();
    void group();
    void closedDocument();
    void exactRows_data();
    void exactRows();
    void reentrantSlots_data();
    void reentrantSlots();
    void cleanRow_data();
    void cleanRow();
    void unnamedEntries();
};

// Two renames and an undo give three rows with the current one at 1. The undone entry stays as row
// 2, ready for redo.
void tst_UndoHistoryModel::rows()
{
    HistoryFixture f;
    QCOMPARE(f.model->stack(), f.stack());
    QCOMPARE(f.model->rowCount(), 1);
    QCOMPARE(f.model->index(0, 0).data().toString(), QStringLiteral("<empty>"));
    f.rename(QStringLiteral("b"));
    f.rename(QStringLiteral("c"));
    f.stack()->undo();
    f.compare();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.model->rowCount(), 3);
    // An entry is named after the name it replaced: going from a to b is 'Rename "a"'.
    QCOMPARE(f.model->index(1, 0).data().toString(), QStringLiteral("Rename \"a\""));
    QCOMPARE(f.model->index(2, 0).data().toString(), QStringLiteral("Rename \"b\""));
    QCOMPARE(f.model->currentIndex(), 1);
    QVERIFY(f.model->index(0, 0).data(CUndoHistoryModel::CleanRole).toBool());
    QVERIFY(!f.model->index(1, 0).data(CUndoHistoryModel::CleanRole).toBool());
    QCOMPARE(f.model->roleNames().value(CUndoHistoryModel::CleanRole), QByteArray("clean"));
    // The history is a flat list, so a row has no children.
    QCOMPARE(f.model->rowCount(f.model->index(0, 0)), 0);

    // Without a stack there is the empty state alone.
    CUndoHistoryModel empty;
    QCOMPARE(empty.rowCount(), 1);
    QCOMPARE(empty.currentIndex(), 0);
    QVERIFY(!empty.index(0, 0).data(CUndoHistoryModel::CleanRole).toBool());
    // Without a stack there is nowhere to go: index 3 is ignored and the current index stays 0.
    empty.setCurrentIndex(3);
    QCOMPARE(empty.currentIndex(), 0);
}

// Row 0 carries the empty label, and the clean icon is shown on whichever row is clean. The log
// tells which role of which row a change touches.
void tst_UndoHistoryModel::labelAndIcon()
{
    HistoryFixture f;
    f.edits(2);
    f.log->take();
    QVERIFY(f.model->index(0, 0).data(Qt::DecorationRole).isNull());
    f.model->setEmptyLabel(QStringLiteral("Opened"));
    QCOMPARE(f.model->index(0, 0).data().toString(), QStringLiteral("Opened"));
    f.model->setCleanIcon(redIcon());
    // One signal per setter, with just the role it affects. Row 0 gets the icon because it is the
    // clean row, not because it is the first.
    QCOMPARE(f.log->take(), lines({"dataChanged(0;display)", "dataChanged(0;decoration)"}));
    QVERIFY(!f.model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(f.model->index(1, 0).data(Qt::DecorationRole).isNull());

    // The icon goes with the clean row.
    f.stack()->setClean();
    // The clean state moves from row 0 to the current row 2. Both rows change, the old one losing
    // the icon and the new one gaining it.
    QCOMPARE(f.log->take(),
             lines({"dataChanged(0;decoration,clean)", "dataChanged(2;decoration,clean)"}));
    QVERIFY(f.model->index(0, 0).data(Qt::DecorationRole).isNull());
    QVERIFY(!f.model->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    // Setting the label it already has is no change and gives no signal.
    f.model->setEmptyLabel(QStringLiteral("Opened"));
    QCOMPARE(f.log->take(), QStringList());
}

// From three entries with the current state after the second, each change with the exact
// signals of the history model.
void tst_UndoHistoryModel::signalsOfChanges_data()
{
    // All rows start with entries in rows 1 to 3 and the current index at 2, as signalsOfChanges()
    // sets up.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("undo") << "undo" << lines({"currentIndexChanged(1)"});
    QTest::newRow("redo") << "redo" << lines({"currentIndexChanged(3)"});
    QTest::newRow("setIndex") << "setIndex" << lines({"currentIndexChanged(0)"});
    // The undone entry in row 3 is dropped before the new one takes the same row. The index signal
    // comes last, when row 3 exists again.
    QTest::newRow("edit replacing the redo entry")
        << "edit"
        << lines({"rowsAboutToBeRemoved(root,3,3)", "rowsRemoved(root,3,3)",
                  "rowsAboutToBeInserted(root,3,3)", "rowsInserted(root,3,3)",
                  "currentIndexChanged(3)"});
    // After the redo there is nothing left to replace, so the new entry is appended as row 4.
    QTest::newRow("edit after a redo")
        << "redoThenEdit"
        << lines({"currentIndexChanged(3)", "rowsAboutToBeInserted(root,4,4)",
                  "rowsInserted(root,4,4)", "currentIndexChanged(4)"});
    // A limit of 1 leaves one entry to undo and the one to redo. The oldest, row 1, goes and the
    // index drops from 2 to 1. The file's state lay before that entry and can no longer be
    // reached, so row 0 stops being clean.
    QTest::newRow("undo limit") << "undoLimit"
                                << lines({"rowsAboutToBeRemoved(root,1,1)", "rowsRemoved(root,1,1)",
                                          "dataChanged(0;decoration,clean)",
                                          "currentIndexChanged(1)"});
    // The edit raises the index to 3, above the limit of 2; losing row 1 brings it back to 2. It
    // is the same number as before, so no currentIndexChanged() is expected.
    QTest::newRow("edit over the undo limit")
        << "editOverLimit"
        << lines({"rowsAboutToBeRemoved(root,3,3)", "rowsRemoved(root,3,3)",
                  "rowsAboutToBeInserted(root,3,3)", "rowsInserted(root,3,3)",
                  "rowsAboutToBeRemoved(root,1,1)", "rowsRemoved(root,1,1)",
                  "dataChanged(0;decoration,clean)"});
    // The second rename joins the entry in row 4: no row comes or goes, and just its text is
    // announced.
    QTest::newRow("merge") << "merge" << lines({"dataChanged(4;display)"});
    QTest::newRow("setClean") << "setClean"
                              << lines({"dataChanged(0;decoration,clean)",
                                        "dataChanged(2;decoration,clean)"});
    // The edits since the file stay: no row is clean any more.
    QTest::newRow("clear") << "clear"
                           << lines({"dataChanged(0;decoration,clean)",
                                     "rowsAboutToBeRemoved(root,1,3)", "rowsRemoved(root,1,3)",
                                     "currentIndexChanged(0)"});
    // The clean state keeps its row when an entry below the current state goes.
    QTest::newRow("undo of an entry that changes nothing")
        << "emptyUndo"
        << lines({"rowsAboutToBeRemoved(root,4,4)", "rowsRemoved(root,4,4)",
                  "currentIndexChanged(3)"});
    // Switching recording off and on again leaves entries and index alone, so the list is empty.
    QTest::newRow("disabled") << "disable" << QStringList();
}

// Brings the fixture to the common start, clears the log, makes the one change named by the row
// and compares the signals. The closing compare() then checks that the model also ended in the
// right state.
void tst_UndoHistoryModel::signalsOfChanges()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);

    HistoryFixture f;
    f.edits(3);
    f.stack()->undo();
    f.compare();
    if (QTest::currentTestFailed())
        return;
    f.log->take();
    if (change == QLatin1String("undo")) {
        f.stack()->undo();
    } else if (change == QLatin1String("redo")) {
        f.stack()->redo();
    } else if (change == QLatin1String("setIndex")) {
        // Navigation through the model, not the stack. The name going back to "a" shows that the
        // document really moved with it.
        f.model->setCurrentIndex(0);
        QCOMPARE(f.object->name(), QStringLiteral("a"));
    } else if (change == QLatin1String("edit")) {
        f.object->setColor(qRgb(1, 2, 3));
    } else if (change == QLatin1String("redoThenEdit")) {
        f.stack()->redo();
        f.rename(QStringLiteral("new"));
    } else if (change == QLatin1String("undoLimit")) {
        f.stack()->setUndoLimit(1);
    } else if (change == QLatin1String("editOverLimit")) {
        f.stack()->setUndoLimit(2);
        // Drops whatever setting the limit announced, since the row is about the edit that
        // follows.
        f.log->take();
        f.object->setColor(qRgb(1, 2, 3));
    } else if (change == QLatin1String("merge")) {
        f.stack()->redo();
        // An interval long enough for two renames in a row to merge, however slow the machine is.
        f.stack()->setMergeInterval(60 * 60 * 1000);
        f.rename(QStringLiteral("m1"));
        f.log->take();
        f.rename(QStringLiteral("m2"));
        // Three entries from the start and one for both m1 and m2. A count of 5 would mean that
        // they were not merged.
        QCOMPARE(f.stack()->count(), 4);
    } else if (change == QLatin1String("setClean")) {
        f.stack()->setClean();
    } else if (change == QLatin1String("clear")) {
        f.stack()->clear();
        f.unrecorded = true;
    } else if (change == QLatin1String("emptyUndo")) {
        f.stack()->redo();
        {
            CModelOperation operation(f.document, QStringLiteral("Nothing"));
            operation.push(new CNothingRecord);
        }
        // The block above has ended, so the entry is filed: four entries and the empty state make
        // 5 rows.
        QCOMPARE(f.model->rowCount(), 5);
        f.log->take();
        f.stack()->undo();
    } else if (change == QLatin1String("disable")) {
        f.stack()->setEnabled(false);
        f.stack()->setEnabled(true);
    }
    QCOMPARE(f.log->take(), expected);
    f.compare();
}

// The model's selection model works in both directions: it follows the stack, and a view that sets
// its current row moves the stack.
void tst_UndoHistoryModel::selection()
{
    HistoryFixture f;
    f.edits(3);
    QItemSelectionModel *selection = f.model->selectionModel();
    // QCOMPARE wants both sides of one type, hence the casts.
    QCOMPARE(selection->model(), static_cast<QAbstractItemModel *>(f.model.get()));
    QCOMPARE(selection->parent(), static_cast<QObject *>(f.model.get()));
    f.compare();
    if (QTest::currentTestFailed())
        return;

    // A view that moves its current row navigates there.
    selection->setCurrentIndex(f.model->index(1, 0), QItemSelectionModel::ClearAndSelect);
    // Making row 1 current undoes two of three entries, which leaves the name given by the first,
    // e1.
    QCOMPARE(f.stack()->index(), 1);
    QCOMPARE(f.object->name(), QStringLiteral("e1"));
    f.compare();
    if (QTest::currentTestFailed())
        return;
    selection->setCurrentIndex(f.model->index(3, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(f.stack()->index(), 3);
    f.compare();
    if (QTest::currentTestFailed())
        return;

    // What a view selects besides, or deselects, does not stay.
    selection->select(f.model->index(0, 0), QItemSelectionModel::Select);
    selection->clearSelection();
    f.compare();
    if (QTest::currentTestFailed())
        return;

    // Where the stack cannot go, the selection returns to where it is.
    f.stack()->setEnabled(false);
    // With recording off the stack refuses to move. The view has already made row 0 current, so
    // the model must put it back to 3.
    selection->setCurrentIndex(f.model->index(0, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(f.stack()->index(), 3);
    f.stack()->setEnabled(true);
    f.compare();
    if (QTest::currentTestFailed())
        return;

    // Rows that go with the current one move nothing on their way out.
    f.stack()->undo();
    // Rows 1 to 3 go, the current row 2 among them. When a current row is removed, a selection
    // model picks another, and the model must not take that for navigation: the name stays e2.
    f.stack()->clear();
    f.unrecorded = true; // the edits since the file stay
    QCOMPARE(f.object->name(), QStringLiteral("e2"));
    f.compare();
}

// Follows a group through its active stacks: the first one, another, none, and finally back to a
// stack without the group.
void tst_UndoHistoryModel::group()
{
    HistoryFixture f;
    TreeFixture other;
    other.record();
    // Adding the node and renaming it are two entries, so this stack has its index at 2 and gives
    // 3 rows.
    other.add(&other.document, QStringLiteral("o"))->setName(QStringLiteral("o2"));
    f.edits(3);

    CModelOperationStackGroup group;
    group.addStack(f.stack());
    group.addStack(other.stack());
    group.setActiveStack(f.stack());
    f.model->setGroup(&group);
    QCOMPARE(f.model->group(), &group);
    QCOMPARE(f.model->stack(), f.stack());
    f.log->take();

    // Another stack is a reset; its changes are followed from then on.
    group.setActiveStack(other.stack());
    // The index goes from 3 to 2 and is announced after the reset, when the new rows can be read.
    QCOMPARE(f.log->take(), lines({"modelAboutToBeReset", "modelReset", "currentIndexChanged(2)"}));
    QCOMPARE(f.model->stack(), other.stack());
    QCOMPARE(f.model->rowCount(), 3);
    other.stack()->undo();
    QCOMPARE(f.log->take(), lines({"currentIndexChanged(1)"}));
    f.stack()->undo();
    // The first stack is no longer active, and its undo must not reach the model.
    QCOMPARE(f.log->take(), QStringList());

    group.setActiveStack(nullptr);
    // No active stack leaves the empty state alone: one row, with the index going from 1 to 0.
    QCOMPARE(f.log->take(), lines({"modelAboutToBeReset", "modelReset", "currentIndexChanged(0)"}));
    QCOMPARE(f.model->rowCount(), 1);

    // A stack of its own again leaves the group.
    f.model->setStack(f.stack());
    QCOMPARE(f.model->group(), nullptr);
    group.setActiveStack(other.stack());
    // Having left the group, the model keeps its stack when the group switches again.
    QCOMPARE(f.model->stack(), f.stack());
}

// Closing the document takes its stack away from the group and the model, which falls back to the
// empty state. The model is a local one, since HistoryFixture closes its document itself.
void tst_UndoHistoryModel::closedDocument()
{
    testFactory();
    auto *document = new CTestDocument;
    document->newDocument();
    document->operationStack()->setEnabled(true);
    (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
    CModelOperationStackGroup group;
    group.addStack(document->operationStack());
    group.setActiveStack(document->operationStack());
    CUndoHistoryModel model(&group);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The insertion was recorded, so there is one entry besides the empty state.
    QCOMPARE(model.rowCount(), 2);
    document->close();
    QCOMPARE(model.stack(), nullptr);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.currentIndex(), 0);
}

// Changes whose texts alone do not tell which entry came or went.
void tst_UndoHistoryModel::exactRows_data()
{
    // Comparing the old texts with the new ones would not be enough to find the right row in these
    // cases; the expected rows say which one it is.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");

    // "Group", "Group" (records nothing when undone), "Rename": the lost entry is the second row.
    QTest::newRow("lost entry between equal texts")
        << "lostBetweenEqual"
        << lines({"rowsAboutToBeRemoved(root,2,2)", "rowsRemoved(root,2,2)",
                  "currentIndexChanged(1)"});
    // The entry stays in row 1 but has a new text after the undo, so a display change is expected,
    // not a removal and an insertion.
    QTest::newRow("undo under another text")
        << "renamingUndo" << lines({"dataChanged(1;display)", "currentIndexChanged(0)"});
}

void tst_UndoHistoryModel::exactRows()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);

    HistoryFixture f;
    if (change == QLatin1String("lostBetweenEqual")) {
        {
            // The group ends with the block and files the rename inside it under the text "Group".
            COperation group(f.object, QStringLiteral("Group"));
            f.rename(QStringLiteral("b"));
        }
        file(f.document, new CNothingRecord, QStringLiteral("Group"));
        f.rename(QStringLiteral("c"));
        // Takes back the last rename, so the next undo meets the second "Group". It has nothing to
        // record and vanishes: 2 of 3 entries stay, and the index goes from 2 to 1.
        f.stack()->undo();
        f.log->take();
        f.stack()->undo();
        QCOMPARE(f.stack()->count(), 2);
    } else {
        // Filed without a text, so the model shows its label for unnamed entries until the undo
        // gives the entry a name.
        file(f.document, new CRenamingRecord(f.object), QString());
        QCOMPARE(f.model->index(1, 0).data().toString(), f.model->unnamedLabel());
        f.log->take();
        f.stack()->undo();
        QCOMPARE(f.stack()->text(0), QStringLiteral("Rename \"a\""));
    }
    // The rows alone: where the stack's clean tracking puts the clean state is compare()'s.
    QStringList rows = f.log->take();
    // Drops lines such as "dataChanged(0;decoration,clean)" and keeps "dataChanged(1;display)".
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const QString &line) {
                                  return line.endsWith(QLatin1String(";decoration,clean)"));
                              }),
               rows.end());
    QCOMPARE(rows, expected);
    f.compare();
}

// A slot connected before the model that moves the stack or switches the group while a signal is
// on its way: the model ends on the stack as it is.
void tst_UndoHistoryModel::reentrantSlots_data()
{
    // The value selects the slot to connect in reentrantSlots(); "undo" and "setIndex" share the
    // last branch there.
    QTest::addColumn<QString>("slot");
    QTest::newRow("undo from indexChanged") << "undo";
    QTest::newRow("setIndex(0) from indexChanged") << "setIndex";
    QTest::newRow("undo from the group's indexChanged") << "groupUndo";
    QTest::newRow("another stack from activeStackChanged") << "redirect";
}

// Qt calls slots in the order they were connected. A slot connected before the model therefore
// acts first, and the model hears of the later change before the signal that caused it. It must go
// by the stack's present state, not by the argument it receives.
void tst_UndoHistoryModel::reentrantSlots()
{
    QFETCH(QString, slot);
    HistoryFixture f;
    TreeFixture other;
    other.record();
    other.add(&other.document, QStringLiteral("o"))->setName(QStringLiteral("o2"));
    f.edits(2);
    CModelOperationStackGroup group;
    group.addStack(f.stack());
    group.addStack(other.stack());
    group.setActiveStack(other.stack());

    // Lets the slot act a single time, so that it does not answer the signals it causes. The check
    // that it became false proves that the slot ran at all.
    bool once = true;
    const auto moveBack = [&](int index) {
        // Two edits are made beforehand, so the third brings the index to 3 and sets this off. An
        // undo then leaves it at 2, setIndex at 0.
        if (index == 3 && once) {
            once = false;
            if (slot == QLatin1String("setIndex"))
                f.stack()->setIndex(0);
            else
                f.stack()->undo();
        }
    };
    std::unique_ptr<CUndoHistoryModel> model;
    if (slot == QLatin1String("redirect")) {
        QObject::connect(&group, &CModelOperationStackGroup::activeStackChanged,
                         [&](CModelOperationStack *stack) {
                             if (stack == other.stack() && once) {
                                 once = false;
                                 // The group is sent on to the first stack while the switch to the
                                 // other one is still being announced. The model must end on the
                                 // first, although the outer signal names the other.
                                 group.setActiveStack(f.stack());
                             }
                         });
        // The other stack is active at this point. Clearing it first makes the activation after
        // the model's construction a real change, which is then signalled.
        group.setActiveStack(nullptr);
        model.reset(new CUndoHistoryModel(&group));
        group.setActiveStack(other.stack());
    } else if (slot == QLatin1String("groupUndo")) {
        group.setActiveStack(f.stack());
        QObject::connect(&group, &CModelOperationStackGroup::indexChanged, moveBack);
        model.reset(new CUndoHistoryModel(&group));
        f.edits(1);
    } else {
        QObject::connect(f.stack(), &CModelOperationStack::indexChanged, moveBack);
        model.reset(new CUndoHistoryModel(f.stack()));
        f.edits(1);
    }
    // Created after the disturbance, so it examines the state the model ended in.
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QVERIFY(!once);
    QCOMPARE(model->stack(), f.stack());
    QCOMPARE(model->rowCount(), f.stack()->count() + 1);
    QCOMPARE(model->currentIndex(), f.stack()->index());
    QCOMPARE(model->selectionModel()->selectedIndexes(),
             QModelIndexList({model->index(f.stack()->index(), 0)}));
    QCOMPARE(model->selectionModel()->currentIndex(), model->index(f.stack()->index(), 0));
    // The fixture's own model was connected before the slot, so the same disturbance is checked
    // for the opposite order too.
    f.compare();
}

// The clean row is where the document is its file: none once it differs from the file in a way
// no undo or redo takes back.
void tst_UndoHistoryModel::cleanRow_data()
{
    // The expected lists cover the change itself; the row for "unrecordedAway" is extended in
    // cleanRow() by the signal of going back.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("unrecorded change at the saved state")
        << "unrecordedHere" << lines({"dataChanged(0;decoration,clean)"});
    QTest::newRow("unrecorded change away from the saved state")
        << "unrecordedAway" << lines({"dataChanged(0;decoration,clean)"});
    // The change outside the stack had already left no row clean, so saving announces just the new
    // clean row 2 and no old one.
    QTest::newRow("saved again") << "savedAgain" << lines({"dataChanged(2;decoration,clean)"});
    // Clearing takes away the two entries but not their edits. Row 0 remains, now standing for a
    // state that differs from the file.
    QTest::newRow("clear of an edited document")
        << "clear"
        << lines({"dataChanged(0;decoration,clean)", "rowsAboutToBeRemoved(root,1,2)",
                  "rowsRemoved(root,1,2)", "currentIndexChanged(0)"});
}

// Four ways for the document and its file to drift apart or meet again. The unrecorded flag of the
// fixture is kept in step by hand, since compare() derives the expected clean row from it.
void tst_UndoHistoryModel::cleanRow()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);

    HistoryFixture f;
    if (change == QLatin1String("unrecordedHere")) {
        f.log->take();
        f.unrecordedChange();
    } else if (change == QLatin1String("unrecordedAway")) {
        f.edits(2);
        f.log->take();
        f.unrecordedChange();
        // Back where the file was, the document still differs from it.
        f.stack()->setIndex(0);
        QVERIFY(f.document->isModified());
        expected.append(QStringLiteral("currentIndexChanged(0)"));
    } else if (change == QLatin1String("savedAgain")) {
        f.edits(2);
        f.unrecordedChange();
        // Taken after the unrecorded change, so its loss of the clean row is not counted and the
        // save is seen alone.
        f.log->take();
        IProgressBase progress;
        QVERIFY(f.document->save(f.directory.filePath(QStringLiteral("again.doc")), &progress));
        // The save makes the present state the file's, so the stack's clean index counts again.
        f.unrecorded = false;
    } else {
        f.edits(2);
        f.log->take();
        f.stack()->clear();
        f.unrecorded = true;
        QVERIFY(f.document->isModified());
    }
    QCOMPARE(f.log->take(), expected);
    f.compare();
}

// Adding a reference is recorded without a text. The model shows a label in its place, while the
// stack's own text stays empty.
void tst_UndoHistoryModel::unnamedEntries()
{
    HistoryFixture f;
    IModelObject *target = new CNodeA(QStringLiteral("t"));
    // The target is inserted unrecorded and then saved, so the test again starts with an empty
    // stack and a clean row 0, as compare() expects.
    f.stack()->setEnabled(false);
    target->insertInto(f.document, nullptr);
    IProgressBase progress;
    QVERIFY(f.document->save(f.directory.filePath(QStringLiteral("t.doc")), &progress));
    f.stack()->setEnabled(true);
    f.object->addReference(target, nullptr);
    f.rename(QStringLiteral("b"));
    {
        // How a host names such an entry.
        COperation link(f.object, QStringLiteral("Link"));
        f.object->addReference(target, nullptr);
    }
    // The entries are the plain reference, the rename and the named reference, shown in rows 1 to
    // 3.
    QCOMPARE(f.stack()->text(0), QString());
    QCOMPARE(f.stack()->text(2), QStringLiteral("Link"));
    QCOMPARE(f.model->unnamedLabel(), QStringLiteral("(unnamed edit)"));
    QCOMPARE(f.model->index(1, 0).data().toString(), QStringLiteral("(unnamed edit)"));
    QCOMPARE(f.model->index(3, 0).data().toString(), QStringLiteral("Link"));
    f.compare();
    f.log->take();
    f.model->setUnnamedLabel(QStringLiteral("Reference"));
    // Just the unnamed row is announced; rows with a text of their own do not depend on the label.
    QCOMPARE(f.log->take(), lines({"dataChanged(1;display)"}));
    QCOMPARE(f.model->index(1, 0).data().toString(), QStringLiteral("Reference"));
    f.model->setUnnamedLabel(QStringLiteral("Reference"));
    QCOMPARE(f.log->take(), QStringList());
    // The label belongs to the model and is not written back into the stack.
    QCOMPARE(f.stack()->text(0), QString());
    f.compare();
}

// A GUI application is needed for the QPixmap in redIcon().
QTEST_MAIN(tst_UndoHistoryModel)

#include "tst_undohistorymodel.moc"
