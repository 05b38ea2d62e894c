// SPDX-License-Identifier: MIT
// isModified(): whether the document differs from its file, whatever the stack records.

#include "fixtures.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>

namespace {

// A record of the host's that changes nothing but counts as a change of the document.
class CHostRecord : public CUndoOperation
{
public:
    CHostRecord()
        : CUndoOperation(QStringLiteral("Host"))
    { }
    // Undo and redo both play an entry through apply(), and what apply() pushes becomes the entry
    // for the way back. Pushing another CHostRecord therefore keeps the change undoable and
    // redoable any number of times.
    void apply(CDocumentBase *document) override
    {
        CModelOperation operation(document, QString());
        operation.push(new CHostRecord);
    }
};

// A record whose apply() makes a record that does nothing: an entry whose redo changes nothing.
class CNothingRecord : public CUndoOperation
{
public:
    CNothingRecord()
        : CUndoOperation(QStringLiteral("Nothing"))
    { }
    // Pushes nothing, so playing this entry leaves no counterpart and the stack drops it instead
    // of moving it to the other side.
    void apply(CDocumentBase *) override { }
};

// Undone, it leaves a CNothingRecord as its redo entry; that entry then vanishes when redone. The
// pair gives entryThatChangesNothing() a redo that shortens the stack.
class COnceRecord : public CUndoOperation
{
public:
    COnceRecord()
        : CUndoOperation(QStringLiteral("Once"))
    { }
    void apply(CDocumentBase *document) override
    {
        CModelOperation operation(document, QString());
        operation.push(new CNothingRecord);
    }
};

// A small saved document that each test starts from: two top-level nodes, a child "c" under the
// first and a reference from the first to the second. The rows rely on this shape, for example
// child(0) and removeReference(0) on a need the child and the reference to exist.
struct Fixture
{
    // Takes the signal from document.doc, which works because document is declared before spy and
    // so is constructed first. Moving spy above it would connect to a document that does not exist
    // yet.
    Fixture()
        : spy(&document.doc, &CDocumentBase::modifiedChanged)
    {
        document.doc.newDocument();
        // The names run against the insertion order: member a is called "b" and member b is called
        // "a". Sorting the document therefore swaps the two, while sorting the single child of a
        // changes nothing.
        a = add(&document.doc, QStringLiteral("b"));
        b = add(&document.doc, QStringLiteral("a"));
        add(a, QStringLiteral("c"));
        a->addReference(b, nullptr);
        path = temp.filePath(QStringLiteral("doc"));
        // Built with recording off, the tree makes the document differ from a file until saved.
        const bool built = document.doc.isModified();
        // The state before saving is read first, because save() clears it. The fixture counts as
        // saved only if the flag was up before the save, the save succeeded and the flag went down
        // after it.
        saved = document.doc.save(path, nullptr) && built && !document.doc.isModified();
        // The file holds the name before the save; the second one holds the file's name.
        saved = saved && document.doc.save(path, nullptr);
    }
    ~Fixture()
    {
        // close() deletes the document, so the holder has to be told through released; otherwise
        // its destructor, which runs after this body, would touch and delete the document again. A
        // document that is not open is left for the holder to delete.
        if (document.doc.isOpen()) {
            document.doc.close();
            document.released = true;
        }
    }

    IModelObject *add(IModelObject *parent, const QString &name)
    {
        auto *object = new CNodeA(name);
        // Named while still outside the tree, so that inserting it is one change of the document,
        // which the "insert" row takes back with a single undo.
        object->setName(name);
        object->insertInto(parent, nullptr);
        return object;
    }
    // Forgets the signals of the saved start and switches recording on; whether the start was
    // saved unmodified.
    bool record()
    {
        // The spy already holds the true and false of building and saving. Dropping them here lets
        // the first comparison of a test list just its own signals. The tree was built unrecorded,
        // so the stack starts empty with the saved state at index 0.
        signalled();
        document.doc.operationStack()->setEnabled(true);
        return saved;
    }
    // Whether save() would write other bytes than the file holds.
    bool differsFromFile()
    {
        // Judges by bytes and not by isModified(), which makes it an independent check on the
        // flag. It repeats in memory what save() writes: format name, version, tree, then
        // references. The order has to stay the same as in save(), or a freshly saved document
        // would read as different.
        QFile file(path);
        // A file that cannot be opened counts as different, so a missing file fails the checks
        // that expect equality.
        if (!file.open(QIODevice::ReadOnly))
            return true;
        QByteArray bytes;
        QDataStream data(&bytes, QIODevice::WriteOnly);
        CQtDataStream stream(&data);
        IProgressBase progress;
        stream << document.doc.formatName();
        document.doc.fileVersion().write(&stream);
        document.doc.write(&stream, &progress, true);
        document.doc.writeReferences(&stream);
        return bytes != file.readAll();
    }
    // The values modifiedChanged() carried since the last call.
    QList<bool> signalled()
    {
        // Reading also empties the spy, so two comparisons in a row never see the same signal. An
        // empty list means that the flag was not announced in between.
        QList<bool> values;
        for (const QList<QVariant> &arguments : qAsConst(spy))
            values.append(arguments.at(0).toBool());
        spy.clear();
        return values;
    }

    // Owns the document until close() deletes it.
    struct Holder
    {
        ~Holder() { release(); }
        void release()
        {
            // Returns early once the document is gone, whether through an earlier release() or
            // through close() in the fixture's destructor.
            if (released)
                return;
            released = true;
            // Recording goes off first, so that emptying the tree makes no undo entries for a
            // document about to be deleted.
            doc.operationStack()->setEnabled(false);
            doc.removeAll();
            delete &doc;
        }
        // On the heap and held by reference because close() deletes the document itself; as a
        // plain member it would be destroyed a second time.
        CTestDocument &doc = *new CTestDocument;
        bool released = false;
    } document;

    // Declared after document for the constructor's sake, and therefore also disconnected before
    // the holder deletes the document.
    QSignalSpy spy;
    IModelObject *a = nullptr;
    IModelObject *b = nullptr;
    QTemporaryDir temp;
    QString path;
    // Tests check this before anything else, directly or through record(), since their
    // expectations assume a file that matches the document.
    bool saved = false;
};

using Edit = std::function<void(Fixture &)>;

// One edit with its expected outcome. edits() runs it twice, each time on a fresh Fixture, once
// with recording on and once with it off.
struct Row
{
    const char *name;
    Edit edit;
    // Whether the stack makes an entry of it when it records (and the stack records moves).
    bool recorded;
    // Whether save() writes something else afterwards (only while recording, for a record).
    bool modifies;
};

// A row that sets recorded must set modifies too, because edits() expects undoing the entry to
// clear the flag and redoing it to raise the flag. Each edit has to announce at most one change,
// as the signals are compared as a whole list. The notify rows raise the flag without an entry,
// and the last two rows do neither.
const Row rows[] = {
    {"insert", [](Fixture &f) { f.add(f.b, QStringLiteral("new")); }, true, true},
    {"destroy", [](Fixture &f) { f.a->child(0)->destroy(); }, true, true},
    {"rename", [](Fixture &f) { f.a->setName(QStringLiteral("z")); }, true, true},
    {"recolour", [](Fixture &f) { f.a->setColor(0xff00ff00); }, true, true},
    {"add reference", [](Fixture &f) { f.b->addReference(f.a, nullptr); }, true, true},
    {"remove reference", [](Fixture &f) { f.a->removeReference(0); }, true, true},
    {"move", [](Fixture &f) { f.b->moveTo(f.a, nullptr); }, true, true},
    {"append child", [](Fixture &f) { f.document.doc.appendChild(f.a); }, true, true},
    {"sort", [](Fixture &f) { f.document.doc.sortChildren(); }, true, true},
    {"remove all", [](Fixture &f) { f.a->removeAll(); }, true, true},
    {"host record",
     [](Fixture &f) {
         CModelOperation operation(f.a, QString());
         // Without this test a push would be tried with recording off as well; edits() expects the
         // row to change nothing in that case.
         if (operation.stackEnabled())
             operation.push(new CHostRecord);
     },
     true, true},
    {"state", [](Fixture &f) { f.a->notifyStateChanged(); }, false, true},
    {"property", [](Fixture &f) { f.a->notifyPropertyChanged(); }, false, true},
    {"geometry", [](Fixture &f) { f.a->notifyGeometryChanged(); }, false, true},
    {"parameter", [](Fixture &f) { f.a->notifyParameterChanged(); }, false, true},
    {"document text", [](Fixture &f) { f.document.doc.setDocumentText(QStringLiteral("notes")); },
     false, true},
    {"icon", [](Fixture &f) { f.a->setIcon(QImage(4, 4, QImage::Format_ARGB32)); }, false, false},
    {"sort in order", [](Fixture &f) { f.a->sortChildren(); }, false, false},
};

} // namespace

class tst_Modified : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }
    void edits_data();
    void edits();
    void hostChangeInsideARecordedEdit();
    void unrecordedChangeOutlivesUndo();
    void openAndSave();
    void clearKeepsChanges_data();
    void clearKeepsChanges();
    void entryThatChangesNothing();
    void saveInsideOperation_data();
    void saveInsideOperation();
    void announcedAtRest_data();
    void announcedAtRest();
    void autosaveFromModifiedChanged();
};

void tst_Modified::edits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("recording");
    // The data carries the index of the row and not the row itself, since a QTest column needs a
    // type known to the meta-type system. The 18 rows give 36 runs.
    for (int i = 0; i < int(std::size(rows)); ++i) {
        QTest::addRow("%s, recording", rows[i].name) << i << true;
        QTest::addRow("%s, not recording", rows[i].name) << i << false;
    }
}

void tst_Modified::edits()
{
    QFETCH(int, row);
    QFETCH(bool, recording);
    // Traced for "rename" while recording: the edit signals true, undo false, redo true, save
    // false, and the last undo true again, because by then the file holds the new name.
    const Row &r = rows[row];
    // A host record is pushed only while the stack records.
    const bool modifies = r.modifies && (recording || qstrcmp(r.name, "host record") != 0);

    Fixture f;
    CModelOperationStack *stack = f.document.doc.operationStack();
    stack->setEnabled(recording);
    // Moves are recorded only on request. Without this the "move" and "sort" rows would raise the
    // flag but leave nothing to undo.
    stack->setRecordsMoves(true);
    QVERIFY(f.saved);
    // Building the tree raised the flag once and the first save lowered it. The second save found
    // it down and added no signal.
    QCOMPARE(f.signalled(), QList<bool>({true, false}));

    r.edit(f);
    QCOMPARE(f.document.doc.isModified(), modifies);
    QCOMPARE(f.signalled(), modifies ? QList<bool>({true}) : QList<bool>());
    QCOMPARE(stack->canUndo(), recording && r.recorded);
    if (stack->canUndo()) {
        stack->undo();
        QVERIFY(!f.document.doc.isModified());
        QCOMPARE(f.signalled(), QList<bool>({false}));
        stack->redo();
        QVERIFY(f.document.doc.isModified());
        QCOMPARE(f.signalled(), QList<bool>({true}));
    }

    QVERIFY(f.document.doc.save(f.path, nullptr));
    QVERIFY(!f.document.doc.isModified());
    // Saving a document that was unmodified announces nothing, which covers the rows that change
    // nothing.
    QCOMPARE(f.signalled(), modifies ? QList<bool>({false}) : QList<bool>());
    // The entry survives the save, but the saved state now lies above it. Undoing it leaves that
    // state, so the same step that cleared the flag before now raises it.
    if (stack->canUndo()) {
        stack->undo();
        QVERIFY(f.document.doc.isModified());
        QCOMPARE(f.signalled(), QList<bool>({true}));
    }
}

void tst_Modified::hostChangeInsideARecordedEdit()
{
    // A host field's edit announces itself; its record takes the announcement along, and undo
    // gives the file's state back. The same announcement in a group that records nothing stays.
    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    {
        // The braces end the group before the checks. The rename and the announcement land as one
        // entry, so one undo takes both back.
        COperation group(f.a);
        f.a->setName(QStringLiteral("z"));
        f.a->notifyGeometryChanged();
    }
    QVERIFY(f.document.doc.isModified());
    stack->undo();
    QVERIFY(!f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>({true, false}));
    {
        COperation group(f.a);
        f.a->notifyGeometryChanged();
    }
    QVERIFY(f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>({true}));
}

void tst_Modified::unrecordedChangeOutlivesUndo()
{
    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    f.a->setName(QStringLiteral("z"));
    // Moves are not recorded here, so the sort makes no entry and the following undo takes back
    // the rename. That leaves the stack at its clean index while the order of the nodes still
    // differs from the file: isClean() and isModified() may disagree.
    f.document.doc.sortChildren();
    stack->undo();
    QVERIFY(stack->isClean());
    QVERIFY(f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>({true}));
    // Passing the clean index a second time must not clear the flag either, nor announce anything.
    stack->redo();
    stack->undo();
    QVERIFY(f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>());
}

void tst_Modified::openAndSave()
{
    Fixture f;
    QVERIFY(f.record());
    f.a->setName(QStringLiteral("z"));
    QVERIFY(f.document.doc.isModified());
    QVERIFY(f.document.doc.save(f.path, nullptr));
    QVERIFY(!f.document.doc.isModified());
    // Saving renames the document after the file without counting as a change.
    QCOMPARE(f.document.doc.name(), QStringLiteral("doc"));
    QCOMPARE(f.signalled(), QList<bool>({true, false}));

    // Made without a Fixture, so the test itself has to end it; close() does that by deleting it.
    // The spy is connected before open() to catch a signal sent while loading.
    auto *opened = new CTestDocument;
    QSignalSpy spy(opened, &CDocumentBase::modifiedChanged);
    QVERIFY(opened->open(f.path, nullptr));
    QVERIFY(!opened->isModified());
    QCOMPARE(spy.count(), 0);
    opened->child(0)->setName(QStringLiteral("y"));
    QVERIFY(opened->isModified());
    QCOMPARE(spy.count(), 1);
    opened->close();

    // A refused open leaves a new document unmodified.
    auto *refused = new CTestDocument;
    // The file carries another format name, so open() has to fail. This document never opened and
    // is deleted directly.
    refused->format = QStringLiteral("Other");
    QVERIFY(!refused->open(f.path, nullptr));
    QVERIFY(!refused->isModified());
    delete refused;
}

void tst_Modified::clearKeepsChanges_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("modified");
    QTest::newRow("edited") << "edit" << true;
    QTest::newRow("edited and saved") << "edit save" << false;
    QTest::newRow("saved and edited") << "save edit" << true;
    QTest::newRow("undone to the file") << "edit undo" << false;
    QTest::newRow("undone past the file") << "edit save undo" << true;
}

void tst_Modified::clearKeepsChanges()
{
    QFETCH(QString, before);
    QFETCH(bool, modified);

    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    // The words "edit" and "save" are matched by name and whatever else stands for undo. Each edit
    // lengthens the name by a plus sign, "b" to "b+", so an edit never restores an earlier name.
    for (const QString &step : before.split(QLatin1Char(' '))) {
        if (step == QLatin1String("edit"))
            f.a->setName(f.a->name() + QLatin1Char('+'));
        else if (step == QLatin1String("save"))
            QVERIFY(f.document.doc.save(f.path, nullptr));
        else
            stack->undo();
    }
    QCOMPARE(f.document.doc.isModified(), modified);
    f.signalled();

    // clear() puts index and clean index at 0 whatever the document holds. In "edited" they go
    // from 1 and 0 to 0 and 0, so the stack reads clean although the file is out of date. The flag
    // has to remember the difference on its own, and clearing must not announce a change.
    stack->clear();
    QVERIFY(stack->isClean());
    QCOMPARE(stack->cleanIndex(), 0);
    QCOMPARE(f.document.doc.isModified(), modified);
    QCOMPARE(f.signalled(), QList<bool>());
    QCOMPARE(f.differsFromFile(), modified);
    // No undo or redo brings back what the cleared entries could.
    f.b->setName(QStringLiteral("new"));
    stack->undo();
    QCOMPARE(f.document.doc.isModified(), modified);
    stack->redo();
    QVERIFY(f.document.doc.isModified());
    // A save gives the document a new reference state, so from here the flag can go down again
    // even where the cleared entries left it up.
    QVERIFY(f.document.doc.save(f.path, nullptr));
    QVERIFY(!f.document.doc.isModified());
}

void tst_Modified::entryThatChangesNothing()
{
    // Undo side: a rename and its way back merge into one entry that changes nothing; undone, it
    // is dropped, and the saved state below it stays the clean one.
    {
        Fixture f;
        QVERIFY(f.record());
        CModelOperationStack *stack = f.document.doc.operationStack();
        // This first entry, saved at once, puts the clean state at index 1. The entry that changes
        // nothing then lies directly above it.
        f.b->setName(QStringLiteral("x"));
        QVERIFY(f.document.doc.save(f.path, nullptr));
        // Large enough for the two renames of a to merge however slowly the test runs. The count
        // is therefore 2 and not 3.
        stack->setMergeInterval(3600 * 1000);
        f.a->setName(QStringLiteral("z"));
        f.a->setName(QStringLiteral("b"));
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->cleanIndex(), 1);
        stack->undo();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->cleanIndex(), 1);
        QVERIFY(stack->isClean());
        QVERIFY(!f.document.doc.isModified());
        QVERIFY(!f.differsFromFile());
        // Now the rename of b itself is undone: the index is 0 while the clean index stays 1, so
        // the document differs until the redo.
        stack->undo();
        QCOMPARE(stack->cleanIndex(), 1);
        QVERIFY(!stack->isClean());
        QVERIFY(f.document.doc.isModified());
        stack->redo();
        QVERIFY(!f.document.doc.isModified());
        QVERIFY(!f.differsFromFile());
    }
    // Redo side: an entry whose redo makes nothing goes below a clean state among the redo
    // entries.
    {
        Fixture f;
        QVERIFY(f.record());
        CModelOperationStack *stack = f.document.doc.operationStack();
        {
            CModelOperation operation(&f.document.doc, QString());
            operation.push(new COnceRecord);
        }
        f.a->setName(QStringLiteral("z"));
        QVERIFY(f.document.doc.save(f.path, nullptr));
        // Undoes both entries from index 2. Undoing the COnceRecord leaves a CNothingRecord as the
        // first redo entry, with the rename above it.
        stack->setIndex(0);
        QCOMPARE(stack->cleanIndex(), 2);
        // The redo produces nothing and its entry disappears, so the rename moves down one place
        // and the clean index has to follow from 2 to 1. Left at 2, it could never be reached
        // again and the next redo would not read as saved.
        stack->redo();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->cleanIndex(), 1);
        QVERIFY(f.document.doc.isModified());
        stack->redo();
        QVERIFY(stack->isClean());
        QVERIFY(!f.document.doc.isModified());
        QVERIFY(!f.differsFromFile());
    }
}

void tst_Modified::saveInsideOperation_data()
{
    // In one group with the save; then the states after it lands, undone and redone.
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("landed");
    QTest::addColumn<bool>("undone");
    QTest::addColumn<bool>("redone");
    // False for the rows with a host change: the announcement raises the flag but writes no other
    // bytes, so comparing with the file would contradict isModified().
    QTest::addColumn<bool>("bytesTell");
    QTest::newRow("edit, save") << "edit save" << false << true << false << true;
    QTest::newRow("save, edit") << "save edit" << true << false << true << true;
    // The save falls in the middle of one entry: the name goes from "b" to "e1", is saved, then
    // becomes "e2". Undo leads to "b" and redo to "e2", so neither end of the entry matches the
    // file.
    QTest::newRow("edit, save, edit") << "edit save edit" << true << true << true << true;
    QTest::newRow("edit, save, host change") << "edit save host" << true << true << true << false;
    QTest::newRow("host change, save") << "host save" << false << false << false << false;
    // The rollback returns the name to "b" while the file keeps "e1", so the document ends up
    // modified although the group has taken its own edit back.
    QTest::newRow("edit, save, rollback") << "edit save rollback" << true << true << true << true;
}

void tst_Modified::saveInsideOperation()
{
    QFETCH(QString, group);
    QFETCH(bool, landed);
    QFETCH(bool, undone);
    QFETCH(bool, redone);
    QFETCH(bool, bytesTell);

    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    {
        CModelOperation operation(&f.document.doc, QString());
        // Numbers the names so that a second edit gives "e2" and cannot fall back to the saved
        // "e1".
        int edits = 0;
        for (const QString &step : group.split(QLatin1Char(' '))) {
            if (step == QLatin1String("edit"))
                f.a->setName(QStringLiteral("e%1").arg(++edits));
            else if (step == QLatin1String("save"))
                QVERIFY(f.document.doc.save(f.path, nullptr));
            else if (step == QLatin1String("host"))
                f.a->notifyGeometryChanged();
            else
                operation.rollback();
        }
    }
    QCOMPARE(f.document.doc.isModified(), landed);
    if (bytesTell)
        QCOMPARE(f.differsFromFile(), landed);
    // A group that left no entry has nothing to undo, and the undone and redone columns of its row
    // are then not read.
    if (!stack->canUndo())
        return;
    stack->undo();
    QCOMPARE(f.document.doc.isModified(), undone);
    if (bytesTell)
        QCOMPARE(f.differsFromFile(), undone);
    stack->redo();
    QCOMPARE(f.document.doc.isModified(), redone);
    if (bytesTell)
        QCOMPARE(f.differsFromFile(), redone);
}

void tst_Modified::announcedAtRest_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("edit") << "edit";
    QTest::newRow("undo") << "undo";
    QTest::newRow("redo") << "redo";
    QTest::newRow("setIndex") << "setIndex";
    QTest::newRow("unrecorded move in a group") << "move";
    QTest::newRow("save") << "save";
}

void tst_Modified::announcedAtRest()
{
    // modifiedChanged() comes after every other signal of the call, once nothing is pending.
    QFETCH(QString, change);

    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    f.a->setName(QStringLiteral("z"));
    // Brings the flag to the side from which the change has to flip it. Redo starts from the
    // undone, saved state; setIndex and save start modified and lower the flag; the others start
    // just saved and raise it. Without a flip there would be no signal to place in the log.
    if (change == QLatin1String("redo"))
        stack->undo();
    else if (change != QLatin1String("setIndex") && change != QLatin1String("save"))
        QVERIFY(f.document.doc.save(f.path, nullptr));
    f.signalled();

    QStringList log;
    bool pending = false;
    CDocumentBase *document = &f.document.doc;
    // Ends the connections before the log goes.
    QObject scope;
    connect(stack, &CModelOperationStack::changed, &scope, [&] { log << "changed"; });
    connect(stack, &CModelOperationStack::cleanChanged, &scope, [&] { log << "clean"; });
    connect(stack, &CModelOperationStack::indexChanged, &scope, [&] { log << "index"; });
    connect(document, &CDocumentBase::onEndOperation, &scope, [&] { log << "end"; });
    connect(document, &CDocumentBase::modifiedChanged, &scope, [&] {
        log << "modified";
        // Sampled inside the handler, as the operation is over once the call returns. The result
        // is collected and checked later because a failing QVERIFY here would leave just the
        // lambda.
        pending |= stack->hasPendingOperation();
    });
    log.clear();
    if (change == QLatin1String("edit")) {
        f.b->setName(QStringLiteral("y"));
    } else if (change == QLatin1String("undo")) {
        stack->undo();
    } else if (change == QLatin1String("redo")) {
        stack->redo();
    } else if (change == QLatin1String("setIndex")) {
        stack->setIndex(0);
    } else if (change == QLatin1String("move")) {
        // While the group is open nothing may be logged, not even the move itself. The signals
        // come when the group ends at the closing brace, before the checks below.
        COperation group(document);
        f.b->moveTo(f.a, nullptr);
        QCOMPARE(log, QStringList());
    } else {
        QVERIFY(f.document.doc.save(f.path, nullptr));
    }
    QVERIFY(!pending);
    QCOMPARE(log.count(QStringLiteral("modified")), 1);
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.last(), QStringLiteral("modified"));
}

void tst_Modified::autosaveFromModifiedChanged()
{
    // A host that saves as soon as the document reads modified saves the state the call ends in.
    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    {
        // Two renames in one entry, so undo has an intermediate state with one name old and one
        // new. If the signal came there, the handler would save that half and differsFromFile()
        // would show it.
        COperation group(&f.document.doc);
        f.a->setName(QStringLiteral("z"));
        f.b->setName(QStringLiteral("y"));
    }
    QVERIFY(f.document.doc.save(f.path, nullptr));
    int saves = 0;
    QObject scope;
    connect(&f.document.doc, &CDocumentBase::modifiedChanged, &scope, [&](bool modified) {
        // The save inside the handler lowers the flag and so signals again with false. Testing
        // modified first keeps that nested call from saving once more.
        if (modified && f.document.doc.save(f.path, nullptr))
            ++saves;
    });
    stack->undo();
    QCOMPARE(saves, 1);
    QVERIFY(!f.document.doc.isModified());
    QVERIFY(!f.differsFromFile());
    // The autosave made the undone state the saved one, so going forward raises the flag again and
    // triggers a second save.
    stack->redo();
    QCOMPARE(saves, 2);
    QVERIFY(!f.differsFromFile());
}

QTEST_GUILESS_MAIN(tst_Modified)

#include "tst_documentmodified.moc"
