// SPDX-License-Identifier: MIT
#include "Spies.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>

#include <utility>

namespace {

// Logs when newDocument() calls the host's hooks; optionally recolours the document in
// createDefaults() (initialChild has initialize() create a child).
class CHookDocument : public CTestDocument
{
    Q_OBJECT

public:
    CHookDocument()
    {
        // Both hooks write to the same log as the overrides below, so a test can compare the whole
        // sequence of signals and virtual calls in one list.
        connect(this, &CDocumentBase::onBeginOperation, this,
                [this] { log << QStringLiteral("begin"); });
        connect(this, &CDocumentBase::onEndOperation, this,
                [this] { log << QStringLiteral("end"); });
    }

    void initialize() override
    {
        // The base runs first because it creates the initialChild node and counts the call, so the
        // log entry marks the point where that work is done.
        CTestDocument::initialize();
        log << QStringLiteral("initialize");
    }
    void createDefaults() override
    {
        // Logged before the recolor check, so the call shows up in the log even when the colour
        // stays as it was.
        log << QStringLiteral("createDefaults");
        if (recolor)
            setColor(qRgb(1, 2, 3));
    }

    QStringList log;
    bool recolor = false;
};

// Returns how many undo steps the stack holds and leaves the model with all of them undone. A
// caller can rely on that: newDocumentInsideOperation() expects childSize() to be 0 right after
// the count.
int undoEntries(CModelOperationStack *stack)
{
    // Counts by undoing; only for stacks whose entries are no longer needed.
    const bool wasEnabled = stack->isEnabled();
    stack->setEnabled(true);
    int count = 0;
    while (stack->canUndo()) {
        stack->undo();
        ++count;
    }
    // Puts the caller's recording state back, since the count switched it on regardless.
    stack->setEnabled(wasEnabled);
    return count;
}

// Closes the document from the first afterRemove() it hears.
class CClosingObserver : public IModelObserver
{
public:
    // The pointer is not owned. It is non-null until the first removal, which also serves as the
    // marker that the close has not been asked for yet.
    explicit CClosingObserver(CDocumentBase *document)
        : m_document(document)
    { }
    void afterRemove(IModelObject *, int, int) override
    {
        if (m_document) {
            // Unregisters before closing, because the document may be gone once close() returns.
            m_document->removeObserver(this);
            // The member is cleared before close() runs, so an afterRemove() arriving during the
            // close finds null and does nothing, and no dangling pointer stays behind.
            std::exchange(m_document, nullptr)->close();
        }
    }

private:
    CDocumentBase *m_document;
};

} // namespace

// Qt Test runs the private slots as tests. A slot with the suffix _data fills a table for the slot
// it is named after, whose body then runs once per row and builds its own document each time.
class tst_Document : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void construction();
    void newDocument_data();
    void newDocument();
    void newDocumentInsideOperation();
    void setFilePath_data();
    void setFilePath();
    void closeFromInside_data();
    void closeFromInside();
};

// Qt Test calls this once ahead of the test functions, so testFactory() has run before the first
// document is built.
void tst_Document::initTestCase()
{
    testFactory();
}

void tst_Document::construction()
{
    auto *document = new CTestDocument(QStringLiteral("Sheet"));
    CModelOperationStack *stack = document->operationStack();
    QVERIFY(stack);
    QVERIFY(!stack->isEnabled());
    QVERIFY(stack->isClean());
    QVERIFY(!document->isOpen());
    QCOMPARE(document->objectName(), QStringLiteral("Sheet"));
    QCOMPARE(document->name(), QStringLiteral("Sheet"));
    // isNull() is stricter than isEmpty(): an empty but non-null string would fail here.
    QVERIFY(document->filePath().isNull());
    QVERIFY(document->documentText().isNull());
    QCOMPARE(document->document(), document);
    // Construction alone does not run initialize(); newDocument() does that.
    QCOMPARE(document->initializeCount, 0);

    // Recording is off until the host switches it on: edits leave nothing to undo.
    QSignalSpy changed(stack, &CModelOperationStack::changed);
    document->setName(QStringLiteral("Renamed"));
    document->setColor(qRgb(9, 8, 7));
    QCOMPARE(document->name(), QStringLiteral("Renamed"));
    // setName() changes the model name only. The objectName keeps the value given to the
    // constructor.
    QCOMPARE(document->objectName(), QStringLiteral("Sheet"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(stack->isClean());
    // Switching recording on afterwards shows that the earlier edits were dropped, not held back
    // for later.
    stack->setEnabled(true);
    QVERIFY(!stack->canUndo());
    QVERIFY(!stack->canRedo());

    // A closed, empty document is deleted directly.
    QPointer<CTestDocument> guard(document);
    delete document;
    QVERIFY(guard.isNull());
}

void tst_Document::newDocument_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("createChild");
    QTest::addColumn<bool>("recolor");
    // The expected number of undo entries, which is also the expected number of changed() signals.
    // It is 1 even when both hooks alter the document, because they share one operation.
    QTest::addColumn<int>("entries");

    QTest::newRow("recording, nothing changed") << true << false << false << 0;
    QTest::newRow("recording, initialize creates") << true << true << false << 1;
    QTest::newRow("recording, defaults recolour") << true << false << true << 1;
    QTest::newRow("recording, both change") << true << true << true << 1;
    QTest::newRow("not recording, both change") << false << true << true << 0;
}

void tst_Document::newDocument()
{
    QFETCH(bool, recording);
    QFETCH(bool, createChild);
    QFETCH(bool, recolor);
    QFETCH(int, entries);

    auto *document = new CHookDocument;
    if (createChild)
        document->initialChild = QStringLiteral("Default");
    document->recolor = recolor;
    CModelOperationStack *stack = document->operationStack();
    // Set before newDocument(), which must leave the recording state as it found it; this is
    // compared again after the call.
    stack->setEnabled(recording);
    QSignalSpy changed(stack, &CModelOperationStack::changed);

    QVERIFY(document->newDocument());
    QVERIFY(document->isOpen());
    QCOMPARE(document->initializeCount, 1);
    // The begin and end entries enclose both hooks, which is why their changes land in a single
    // undo entry.
    QCOMPARE(document->log,
             QStringList({QStringLiteral("begin"), QStringLiteral("initialize"),
                          QStringLiteral("createDefaults"), QStringLiteral("end")}));
    QCOMPARE(stack->isEnabled(), recording);
    QCOMPARE(document->childSize(), createChild ? 1 : 0);
    QCOMPARE(document->color(), recolor ? qRgb(1, 2, 3) : qRgb(0x7a, 0x7a, 0x7a));
    QCOMPARE(stack->canUndo(), entries > 0);
    QCOMPARE(changed.count(), entries);
    // A new document is unmodified, whatever its defaults recorded.
    QVERIFY(stack->isClean());
    QVERIFY(!document->isModified());

    // One entry undoes everything initialize() and createDefaults() did; that is an edit.
    if (entries > 0) {
        // The clean mark sits after the single entry. Undoing steps off it, so the document counts
        // as modified, and redoing returns to it, so the document is unmodified again.
        stack->undo();
        QCOMPARE(document->childSize(), 0);
        QCOMPARE(document->color(), qRgb(0x7a, 0x7a, 0x7a));
        QVERIFY(!stack->canUndo());
        QVERIFY(!stack->isClean());
        QVERIFY(document->isModified());
        stack->redo();
        QVERIFY(!document->isModified());
    } else {
        // Also covers the row with recording off, where the child and the colour did change but
        // left nothing to undo.
        QCOMPARE(undoEntries(stack), 0);
    }
    document->close();
}

void tst_Document::newDocumentInsideOperation()
{
    auto *document = new CHookDocument;
    document->initialChild = QStringLiteral("Default");
    document->recolor = true;
    document->operationStack()->setEnabled(true);
    {
        // The operation lasts until the end of this block. Its start already logs "begin", before
        // newDocument() is called.
        COperation outer(document);
        QCOMPARE(document->log, QStringList({QStringLiteral("begin")}));
        QVERIFY(document->newDocument());
        // The enclosing operation is the outermost one; newDocument() starts no pair of its own.
        QCOMPARE(document->log,
                 QStringList({QStringLiteral("begin"), QStringLiteral("initialize"),
                              QStringLiteral("createDefaults")}));
        // No entry can be undone while the outer operation is still open; it appears once the
        // block ends.
        QVERIFY(!document->operationStack()->canUndo());
    }
    QCOMPARE(document->log.last(), QStringLiteral("end"));
    QCOMPARE(document->log.count(QStringLiteral("end")), 1);
    // Counting also undoes the entry, so the next check sees the document without its initial
    // child.
    QCOMPARE(undoEntries(document->operationStack()), 1);
    QCOMPARE(document->childSize(), 0);
    document->close();
}

void tst_Document::setFilePath_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    // The expected name is the last path component with its suffixes intact:
    // "/some/where/report.v2.tdoc" gives "report.v2.tdoc", not "report" or "report.v2".
    const QString deep = QStringLiteral("/some/where/report.v2.tdoc");
    QTest::newRow("recording, absolute") << true << deep << QStringLiteral("report.v2.tdoc");
    QTest::newRow("not recording, absolute") << false << deep << QStringLiteral("report.v2.tdoc");
    QTest::newRow("recording, relative")
        << true << QStringLiteral("sub/plain") << QStringLiteral("plain");
    QTest::newRow("recording, hidden file")
        << true << QStringLiteral("/x/.hidden") << QStringLiteral(".hidden");
    // The file name equals the name the document already has, so setting this path must not leave
    // a rename entry.
    QTest::newRow("recording, same name")
        << true << QStringLiteral("/x/Document") << QStringLiteral("Document");
}

void tst_Document::setFilePath()
{
    QFETCH(bool, recording);
    QFETCH(QString, path);
    QFETCH(QString, name);

    auto *document = new CTestDocument;
    QVERIFY(document->newDocument());
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(recording);
    // Created after newDocument(), so the spies count only the operation that setFilePath() runs.
    StackSpies spies(document);

    document->setFilePath(path);
    QCOMPARE(document->filePath(), path);
    QCOMPARE(document->name(), name);
    QCOMPARE(document->objectName(), QStringLiteral("Document"));
    QCOMPARE(stack->isEnabled(), recording);
    // One begin and one end are expected in every row, even when recording is off or the name
    // stays the same.
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);

    // An entry needs both recording and a real change of name. For "sub/plain" the name goes from
    // "Document" to "plain" and one entry results; for "/x/Document" there is none.
    const bool renamed = name != QStringLiteral("Document");
    QCOMPARE(stack->canUndo(), recording && renamed);
    if (recording && renamed) {
        QCOMPARE(stack->undoText(), QStringLiteral("Rename \"Document\""));
        stack->undo();
        QCOMPARE(document->name(), QStringLiteral("Document"));
        // The path is no part of the record.
        QCOMPARE(document->filePath(), path);
        QVERIFY(!stack->canUndo());
    } else {
        QCOMPARE(undoEntries(stack), 0);
    }
    document->close();
}

void tst_Document::closeFromInside_data()
{
    // "from" names the signal or callback that asks for the close, and "edit" names the action
    // that sets it off.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("edit");
    for (const char *from : {"onEndOperation", "indexChanged", "cleanChanged", "modifiedChanged"}) {
        QTest::addRow("%s, rename", from) << from << "rename";
        QTest::addRow("%s, undo", from) << from << "undo";
    }
    QTest::newRow("afterRemove, destroy") << "afterRemove"
                                          << "destroy";
    QTest::newRow("afterRemove, undo") << "afterRemove"
                                       << "undo insert";
    QTest::newRow("group with records") << "group"
                                        << "rename";
    QTest::newRow("closing, close") << "closing"
                                    << "close";
    // The host announces a change of its own outside any operation.
    QTest::newRow("onStateChanged, notify") << "onStateChanged"
                                            << "notify";
}

void tst_Document::closeFromInside()
{
    QFETCH(QString, from);
    QFETCH(QString, edit);

    auto *document = new CTestDocument;
    QPointer<CTestDocument> alive(document);
    document->newDocument();
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    IModelObject *child = addNode(document, QStringLiteral("a"));
    addNode(document, QStringLiteral("b"));
    // Prepares the history so that the later undo has the right entry on top: here the rename from
    // "a" to "z".
    if (edit == QLatin1String("undo")) {
        child->setName(QStringLiteral("z"));
    } else if (edit == QLatin1String("undo insert")) {
        // The child is emptied with recording off, so this leaves no entry and the later insert of
        // "c" is the one that gets undone.
        stack->setEnabled(false);
        child->removeAll();
        stack->setEnabled(true);
    }
    // With the clean mark at the current position, the rename or undo that follows leaves it,
    // which is what makes cleanChanged and modifiedChanged fire.
    stack->setClean();
    int closings = 0;
    // Connected before closeOnce, so in the "closing" row the count goes up before the nested
    // close is asked for.
    connect(document, &CDocumentBase::closing, document, [&] { ++closings; });
    bool asked = false;
    // The flag is set before close() is called, so signals raised during the close do not ask
    // again or touch the document after it is gone.
    const auto closeOnce = [&] {
        if (!std::exchange(asked, true))
            document->close();
    };
    // Built for every row but registered only for "afterRemove". It lives on the stack, so the
    // document does not own it.
    CClosingObserver observer(document);
    if (from == QLatin1String("onEndOperation"))
        connect(document, &CDocumentBase::onEndOperation, document, closeOnce);
    else if (from == QLatin1String("indexChanged"))
        connect(stack, &CModelOperationStack::indexChanged, document, closeOnce);
    else if (from == QLatin1String("cleanChanged"))
        connect(stack, &CModelOperationStack::cleanChanged, document, closeOnce);
    else if (from == QLatin1String("modifiedChanged"))
        connect(document, &CDocumentBase::modifiedChanged, document, closeOnce);
    else if (from == QLatin1String("afterRemove"))
        document->addObserver(&observer);
    else if (from == QLatin1String("closing"))
        connect(document, &CDocumentBase::closing, document, closeOnce);
    else if (from == QLatin1String("onStateChanged"))
        connect(document, &IModelObject::onStateChanged, document, closeOnce);

    if (from == QLatin1String("group")) {
        // The close waits for the group, whose entry lands first.
        COperation group(document);
        // Recorded inside the open group. The close requested next has to wait, so the document
        // and its child must still be usable until the block ends.
        child->setName(QStringLiteral("y"));
        closeOnce();
        QVERIFY(alive);
        QVERIFY(document->isOpen());
        QCOMPARE(child->name(), QStringLiteral("y"));
    } else if (edit == QLatin1String("rename")) {
        child->setName(QStringLiteral("y"));
    } else if (edit == QLatin1String("destroy")) {
        // The removal notifies the observer, which closes the document while destroy() is still
        // running.
        child->destroy();
    } else if (edit == QLatin1String("undo insert")) {
        addNode(child, QStringLiteral("c"));
        // Undoing the insert of "c" removes it again, so the close is requested from within
        // undo().
        stack->undo();
    } else if (edit == QLatin1String("close")) {
        // The closing signal calls close() a second time from inside the first call. The nested
        // call must not announce closing again, so the count stays at 1.
        document->close();
    } else if (edit == QLatin1String("notify")) {
        child->notifyStateChanged();
    } else {
        stack->undo();
    }
    // Reads only the local counter and the guard, because the document itself should no longer
    // exist here.
    QCOMPARE(closings, 1);
    QVERIFY(!alive);
    if (alive)
        CTestDocument::dispose(document);
}

// Runs the tests on a QCoreApplication, without a GUI. The moc file is included below because the
// Q_OBJECT classes are defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_Document)
#include "tst_documentbase.moc"
