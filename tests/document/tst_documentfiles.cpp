// SPDX-License-Identifier: MIT
#include "FileHelpers.h"
#include "Spies.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVector>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The deepest nesting, counted in levels below the document, that save() and open() accept.
// deepTree() saves and reopens exactly this many levels and sees one more refused on saving;
// refusedOpen_data() has a file one level deeper that open() refuses.
const int kMaxDepth = 10000;

// Reads errno at the moment of the call, so it has to run before another call that may overwrite
// errno.
QString osError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The bytes of a saved document with no children, a null text and no references.
// emptyDocumentFile() compares them with hand-written hex, which lets savedNameIsTheOldName() use
// this as its expected file.
QByteArray emptyFile(const QString &name)
{
    return CFileBytes().header().record(name, 0).str(QString()).references({}).bytes();
}

// The start of smallFile(), up to its references sections.
QByteArray smallFileStart(const QString &format = QStringLiteral("TestDocument"))
{
    CFileBytes bytes;
    // The record says one child, so the child's class name and record follow it. The document's
    // own text comes only after its children.
    bytes.header(format).record(QStringLiteral("Doc"), 1).str(QStringLiteral("CNodeA"));
    return bytes.record(QStringLiteral("A"), 0).str(QStringLiteral("text")).bytes();
}

// A document with one CNodeA named A and a text; the document refers to A and A to the document.
QByteArray smallFile(const QString &format = QStringLiteral("TestDocument"))
{
    // One references section for each object, the document's first. A location is a path of child
    // indices from the document: {0} is its first child, A, and the path without indices is the
    // document itself.
    return CFileBytes(smallFileStart(format)).references({{0}}).references({{}}).bytes();
}

// Follows the first child only, so the result is the depth of a chain, not of a branching tree. A
// leaf gives 0. The loop uses no stack per level, which matters at kMaxDepth levels.
int depthBelow(IModelObject *object)
{
    int depth = 0;
    while (object->childSize() > 0) {
        object = object->child(0);
        ++depth;
    }
    return depth;
}

// A document with every object class, a null and an empty name, a colour with alpha, a duplicate
// reference, references to the document and across subtrees, and a text outside Latin-1.
void fillSample(CTestDocument *document)
{
    document->setDocumentText(QStringLiteral("Notes \u00fc \u4e2d"));
    auto *alpha = new CNodeA(QStringLiteral("Alpha"));
    alpha->insertInto(document, nullptr);
    alpha->setColor(qRgba(0x10, 0x20, 0x30, 0x40));
    auto *beta = new CNodeB;
    beta->insertInto(alpha, nullptr);
    beta->setName(QStringLiteral("Beta"));
    auto *extra = new CExtraNode;
    // A negative number too large for 16 bits, so a lost sign or a narrower field would show after
    // reading.
    extra->extra = -123456;
    extra->insertInto(document, nullptr);
    auto *gamma = new CNodeA(QStringLiteral("Gamma"));
    gamma->insertInto(extra, nullptr);
    // qRgb() sets alpha to 0xff, so the sample has an opaque colour beside the translucent one of
    // Alpha.
    gamma->setColor(qRgb(0xff, 0, 0x01));
    // This name is empty but not null, a difference that has to survive the file and that
    // treeDifference() looks for.
    auto *unnamed = new CNodeA(QStringLiteral(""));
    unnamed->insertInto(document, nullptr);

    // The targets are in the tree by now, so each has a path of child indices: Beta is {0, 0},
    // Gamma {1, 0} and the unnamed node {2}. Moving the insertions about changes these paths.
    alpha->addReference(beta, nullptr);
    alpha->addReference(beta, nullptr);
    beta->addReference(document, nullptr);
    document->addReference(gamma, nullptr);
    gamma->addReference(alpha, nullptr);
    extra->addReference(unnamed, nullptr);
    extra->addReference(alpha, nullptr);
}

// The first difference between two trees, or an empty string.
QString treeDifference(IModelObject *expected, IModelObject *actual, const QString &where)
{
    // Builds messages such as "document/1/0: colour a != b". The four values go in with a single
    // arg() call, so a name that itself holds "%1" is not replaced.
    const auto differs = [&](const char *what, const QString &a, const QString &b) {
        return QStringLiteral("%1: %2 %3 != %4").arg(where, QLatin1String(what), a, b);
    };
    const QLatin1String expectedClass(expected->metaObject()->className());
    const QLatin1String actualClass(actual->metaObject()->className());
    // The class comes first because the cast of the extra node below relies on both objects being
    // of the same class.
    if (expectedClass != actualClass)
        return differs("class", expectedClass, actualClass);
    // QString's == takes null and empty as equal, so isNull() is compared as well.
    if (expected->name() != actual->name() || expected->name().isNull() != actual->name().isNull())
        return differs("name", expected->name(), actual->name());
    if (expected->color() != actual->color())
        return differs("colour", QString::number(expected->color(), 16),
                       QString::number(actual->color(), 16));
    if (auto *expectedExtra = qobject_cast<CExtraNode *>(expected)) {
        // The class names matched above, so this cast succeeds whenever the one of the expected
        // object did, and the result needs no null check.
        auto *actualExtra = qobject_cast<CExtraNode *>(actual);
        if (expectedExtra->extra != actualExtra->extra)
            return differs("extra", QString::number(expectedExtra->extra),
                           QString::number(actualExtra->extra));
    }
    // The counts are compared before the loop so that index i is in range for both objects.
    if (expected->referenceSize() != actual->referenceSize())
        return differs("references", QString::number(expected->referenceSize()),
                       QString::number(actual->referenceSize()));
    for (int i = 0; i < expected->referenceSize(); ++i) {
        // The two trees hold different objects, so pointers cannot be compared. Two references
        // match when their targets sit at the same child indices in their own trees.
        if (CModelLocation(expected->reference(i)).indices()
            != CModelLocation(actual->reference(i)).indices())
            return differs("reference", QString::number(i), QString());
    }
    // Checks the back-links, which the references alone do not show. In the sample Beta has two
    // referrers, one for each of Alpha's duplicate entries.
    if (referrerCount(expected) != referrerCount(actual))
        return differs("referrers", QString::number(referrerCount(expected)),
                       QString::number(referrerCount(actual)));
    if (expected->childSize() != actual->childSize())
        return differs("children", QString::number(expected->childSize()),
                       QString::number(actual->childSize()));
    // Goes down depth first and adds the child's index to the path, so Gamma in the sample is
    // reported as "document/1/0". The recursion is as deep as the tree, so this is for small
    // trees, not for the chains of deepTree().
    for (int i = 0; i < expected->childSize(); ++i) {
        const QString difference = treeDifference(expected->child(i), actual->child(i),
                                                  where + QLatin1Char('/') + QString::number(i));
        if (!difference.isEmpty())
            return difference;
    }
    return QString();
}

// What a failed save or open must leave as it was.
struct DocState
{
    // Part of the state because a successful save or open renames the document after its file,
    // which a refused one must not do.
    QString name;
    QString path;
    bool open;
    // Whether the undo stack is at its clean state. The refusal tests start from a document that
    // is not clean, so a refusal that marked it clean would show.
    bool clean;
    // Whether the undo stack is enabled. Saving and opening must leave this switch as they found
    // it, whether they succeed or not.
    bool recording;

    bool operator==(const DocState &other) const
    {
        // QCOMPARE needs this operator. A field added to the struct has to be added here, in
        // stateOf() and in toString() too, or a change in it goes unnoticed.
        return name == other.name && path == other.path && open == other.open
            && clean == other.clean && recording == other.recording;
    }
};

DocState stateOf(CDocumentBase *document)
{
    // The values fill the fields in the order of their declaration. The last three are all bool,
    // so swapping two of them would still compile.
    return {document->name(), document->filePath(), document->isOpen(),
            document->operationStack()->isClean(), document->operationStack()->isEnabled()};
}

// QCOMPARE finds this overload through the namespace of DocState and prints both states when they
// differ. It releases the text with delete[], so the result has to be a copy made by qstrdup().
char *toString(const DocState &state)
{
    return qstrdup(
        qPrintable(QStringLiteral("name \"%1\" path \"%2\" open %3 clean %4 recording %5")
                       .arg(state.name, state.path)
                       .arg(state.open)
                       .arg(state.clean)
                       .arg(state.recording)));
}

// Lists hidden names and system entries such as FIFOs too, so a leftover temporary file of any
// name shows up. The order by name makes two lists comparable.
QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// An open document saved once to path and then changed, with recording on: not clean, with a
// name and a path to keep.
CTestDocument *savedAndChanged(const QString &path)
{
    auto *document = new CTestDocument;
    document->newDocument();
    auto *child = new CNodeA(QStringLiteral("Child"));
    child->insertInto(document, nullptr);
    // Recording is on before the rename below, so the rename leaves an undo entry. The callers
    // check that undoText() is not empty.
    document->operationStack()->setEnabled(true);
    // A failed save still hands the document back, so the caller can take charge of it. The
    // callers notice the failure by comparing filePath() with the path they gave.
    if (!document->save(path, nullptr))
        return document;
    child->setName(QStringLiteral("Changed"));
    return document;
}

// SaveNew writes to a path where no file exists, SaveOver to the file the document was last saved
// to. The values travel through the data table as int, so no metatype has to be declared.
enum Action { SaveNew, SaveOver, OpenFile };

} // namespace

// Tests saving and opening through real files: the exact bytes, what comes back, what a refusal
// must leave alone, and closing. Qt Test runs the private slots in the order of their declaration,
// with initTestCase() before the first test. The tests share no fields, and each one that writes
// files makes its own temporary directory, so a test can run alone.
class tst_DocumentFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void emptyDocumentFile();
    void emptyAndNullDocumentText_data();
    void emptyAndNullDocumentText();
    void savedNameIsTheOldName();
    void roundTrip();
    void progressSteps();
    void recordingAndCleanState_data();
    void recordingAndCleanState();
    void smallFileOpens();
    void refusedOpen_data();
    void refusedOpen();
    void closeOrder();
    void refusedSave_data();
    void refusedSave();
    void saveWriteFailure_data();
    void saveWriteFailure();
    void deepTree();
};

void tst_DocumentFiles::initTestCase()
{
    testFactory();
}

// Pins the file format byte by byte. The same hex is compared with the saved file and with
// emptyFile(), so the builder used by later tests is checked here against something it did not
// produce.
void tst_DocumentFiles::emptyDocumentFile()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("empty.tdoc"));

    auto *document = new CTestDocument;
    QVERIFY(document->newDocument());
    QVERIFY2(document->save(path, nullptr), qPrintable(path));

    // A string is its length in bytes and then big-endian UTF-16: "TestDocument" has 12
    // characters, so its length is 24, or 0x18. A null string is the length ffffffff with nothing
    // after it.
    const QByteArray expected = fromHex(
        // format name "TestDocument", version 1.0.0
        "00000018 0054 0065 0073 0074 0044 006f 0063 0075 006d 0065 006e 0074"
        "00000001 00000000 00000000"
        // document record version 0.0.1, object record version 0.0.2
        "00000000 00000000 00000001 00000000 00000000 00000002"
        // name "Document", colour, flag, no children
        "00000010 0044 006f 0063 0075 006d 0065 006e 0074"
        "0000007a 0000007a 0000007a 000000ff 00000001 00000000"
        // null document text, references section 0.0.1 with none
        "ffffffff 00000000 00000000 00000001 00000000");
    const QByteArray bytes = fileBytes(path);
    // The sum of the parts: 28 for the format name, 12 for its version, 24 for the two record
    // versions, 20 for the name, 24 for colour, flag and child count, and 20 for the null text and
    // the references section.
    QCOMPARE(bytes.size(), 128);
    QCOMPARE(bytes.toHex(), expected.toHex());
    QCOMPARE(emptyFile(QStringLiteral("Document")).toHex(), expected.toHex());

    // The document takes the file's name only after writing, so the bytes above still hold
    // "Document".
    QCOMPARE(document->name(), QStringLiteral("empty.tdoc"));
    QCOMPARE(document->filePath(), path);
    QVERIFY(document->isOpen());
    // close() deletes the document, as closeOrder() checks, so the pointer must not be used after
    // this.
    document->close();
}

void tst_DocumentFiles::emptyAndNullDocumentText_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Only the text's own bytes; the test adds the empty references section that follows them.
    QTest::addColumn<QByteArray>("bytes"); // of the document text in the file

    // Null and empty are equal to QString's ==, so a setter that returned early on equal texts
    // would miss the change in this row and the next.
    QTest::newRow("null to empty")
        << QString() << QString(QLatin1String("")) << fromHex("00000000");
    QTest::newRow("empty to null")
        << QString(QLatin1String("")) << QString() << fromHex("ffffffff");
    // One UTF-16 character takes two bytes, hence the length 2.
    QTest::newRow("null to text") << QString() << QStringLiteral("a") << fromHex("00000002 0061");
}

void tst_DocumentFiles::emptyAndNullDocumentText()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("text.tdoc"));
    DocumentHolder holder;
    CTestDocument *document = holder.document;
    QVERIFY(document->newDocument());
    document->setDocumentText(from);
    QVERIFY(document->save(path, nullptr));
    // The document has to start unmodified, otherwise the change below could not raise
    // modifiedChanged().
    QVERIFY(!document->isModified());

    // Created after the first save, so the count covers only the one change of the text.
    QSignalSpy modified(document, &CDocumentBase::modifiedChanged);
    document->setDocumentText(to);
    QCOMPARE(document->documentText().isNull(), to.isNull());
    QVERIFY(document->isModified());
    QCOMPARE(modified.count(), 1);

    // The text sits just before the references section of the document, which has none.
    QVERIFY(document->save(path, nullptr));
    const QByteArray file = fileBytes(path);
    // The 16 bytes after the text are the section version 0.0.1 and a count of 0. For the text "a"
    // the expected ending is 6 + 16 = 22 bytes.
    const QByteArray end = bytes + fromHex("00000000 00000000 00000001 00000000");
    QVERIFY2(file.endsWith(end), file.right(end.size()).toHex().constData());
    DocumentHolder copy;
    QVERIFY(copy.document->open(path, nullptr));
    QCOMPARE(copy.document->documentText(), to);
    // The comparison above passes for null against empty, so only this line shows that the file
    // kept the difference.
    QCOMPARE(copy.document->documentText().isNull(), to.isNull());
}

// The name in a file is the one the document had while it was written; the rename after the file
// comes later. The first file therefore holds "Before", and the second holds "first.tdoc", the
// name left by the first save.
void tst_DocumentFiles::savedNameIsTheOldName()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString first = dir.filePath(QStringLiteral("first.tdoc"));
    const QString second = dir.filePath(QStringLiteral("second.tdoc"));

    auto *document = new CTestDocument(QStringLiteral("Before"));
    QVERIFY(document->newDocument());
    QVERIFY(document->save(first, nullptr));
    QCOMPARE(fileBytes(first).toHex(), emptyFile(QStringLiteral("Before")).toHex());
    QCOMPARE(document->name(), QStringLiteral("first.tdoc"));

    QVERIFY(document->save(second, nullptr));
    QCOMPARE(fileBytes(second).toHex(), emptyFile(QStringLiteral("first.tdoc")).toHex());
    QCOMPARE(document->name(), QStringLiteral("second.tdoc"));
    QCOMPARE(document->filePath(), second);
    document->close();
}

// Compares the saved document, still in memory, with a second one read from its file.
void tst_DocumentFiles::roundTrip()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("sample.tdoc"));

    auto *original = new CTestDocument(QStringLiteral("Original"));
    QVERIFY(original->newDocument());
    fillSample(original);
    QVERIFY(original->save(path, nullptr));

    auto *copy = new CTestDocument(QStringLiteral("Copy"));
    QVERIFY(copy->open(path, nullptr));
    QVERIFY(copy->isOpen());
    // The copy never had newDocument() called on it; open() itself runs initialize(), and only
    // once.
    QCOMPARE(copy->initializeCount, 1);
    // The file stores "Original", but an opened document is named after its file.
    QCOMPARE(copy->name(), QStringLiteral("sample.tdoc"));
    QCOMPARE(copy->filePath(), path);
    QCOMPARE(copy->documentText(), original->documentText());
    // The five objects of fillSample() and the document, which objectCount(true) counts too.
    QCOMPARE(copy->objectCount(true), 6);
    // Saving has renamed the original to "sample.tdoc" as well, so the names of the two documents
    // agree here.
    const QString difference = treeDifference(original, copy, QStringLiteral("document"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The duplicate reference came back as two entries and two back-links.
    IModelObject *alpha = copy->child(0);
    QCOMPARE(alpha->referenceSize(), 2);
    QCOMPARE(alpha->reference(0), alpha->child(0));
    QCOMPARE(alpha->reference(1), alpha->child(0));
    QCOMPARE(referrerCount(alpha->child(0)), 2);
    // Beta's reference to the document has to lead to the copy, not to the document that was
    // saved.
    QCOMPARE(alpha->child(0)->reference(0), copy);

    original->close();
    copy->close();
}

// Saving and opening both report one step for each object, the document included, so the sample
// takes six.
void tst_DocumentFiles::progressSteps()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("progress.tdoc"));

    auto *original = new CTestDocument;
    QVERIFY(original->newDocument());
    fillSample(original);
    CCountingProgress saving;
    QVERIFY(original->save(path, &saving));
    QCOMPARE(saving.steps, original->objectCount(true));
    QCOMPARE(saving.last, 1);

    auto *copy = new CTestDocument;
    CCountingProgress opening;
    QVERIFY(copy->open(path, &opening));
    // Fixes the count at six first; otherwise the next check would also pass for a copy that lost
    // objects and their steps alike.
    QCOMPARE(copy->objectCount(true), 6);
    QCOMPARE(opening.steps, copy->objectCount(true));
    QCOMPARE(opening.last, 1);

    original->close();
    copy->close();
}

void tst_DocumentFiles::recordingAndCleanState_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("recording");

    const struct
    {
        const char *name;
        Action action;
    } actions[] = {
        {"save new file", SaveNew},
        {"save over file", SaveOver},
        {"open", OpenFile},
    };
    // Three actions, each with recording on and off, give six rows.
    for (const auto &row : actions) {
        for (bool recording : {true, false}) {
            QTest::addRow("%s, %s", row.name, recording ? "recording" : "not recording")
                << int(row.action) << recording;
        }
    }
}

// The refusals have tests of their own below.
void tst_DocumentFiles::recordingAndCleanState()
{
    QFETCH(int, action);
    QFETCH(bool, recording);

    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString first = dir.filePath(QStringLiteral("first.tdoc"));
    const bool saving = action != OpenFile;

    QString path;
    CTestDocument *document = nullptr;
    if (saving) {
        // savedAndChanged() has already written to first, so SaveOver replaces an existing file
        // while "new.tdoc" does not exist yet.
        path = action == SaveNew ? dir.filePath(QStringLiteral("new.tdoc")) : first;
        document = savedAndChanged(first);
        // Catches a failed first save, after which savedAndChanged() returns a document without
        // this path.
        QCOMPARE(document->filePath(), first);
    } else {
        path = dir.filePath(QStringLiteral("source.tdoc"));
        auto *source = new CTestDocument;
        QVERIFY(source->newDocument());
        fillSample(source);
        QVERIFY(source->save(path, nullptr));
        source->close();
        // A closed document with an undo entry of its own, so it is not clean.
        document = new CTestDocument;
        document->operationStack()->setEnabled(true);
        document->setName(QStringLiteral("Closed"));
    }
    DocumentHolder holder(document);
    CModelOperationStack *stack = document->operationStack();
    QVERIFY(!stack->isClean());
    const QString undoText = stack->undoText();
    QVERIFY(!undoText.isEmpty());
    // Set only now, because the undo entry checked above needs recording to be on while the change
    // is made.
    stack->setEnabled(recording);

    // Attached after the set-up, so the counts below belong to the one save or open under test.
    StackSpies spies(document);
    QVERIFY(saving ? document->save(path, nullptr) : document->open(path, nullptr));
    // A save or open gives exactly one begin and one end. refusedOpen() and refusedSave() check
    // the same for the refusals, so an early return must not skip the end.
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    // The extra parentheses keep the macro from splitting the braces at their commas. The stack
    // must be clean now, although it was not before, and the recording switch must be back where
    // it was.
    QCOMPARE(stateOf(document),
             (DocState {QFileInfo(path).fileName(), path, true, true, recording}));

    // Neither saving nor opening touches the history, nor records the rename after the file.
    stack->setEnabled(true);
    QCOMPARE(stack->undoText(), undoText);
}

// The hand-made file the refusals below are cut from opens as it says.
void tst_DocumentFiles::smallFileOpens()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("input.tdoc"));
    QVERIFY2(writeFile(path, smallFile()), qPrintable(osError()));

    DocumentHolder holder(new CTestDocument(QStringLiteral("Fresh")));
    CTestDocument *document = holder.document;
    // Recording is on while the file is read, so an insertion or rename recorded by the reader
    // would show up in canUndo() below.
    document->operationStack()->setEnabled(true);
    StackSpies spies(document);
    QVERIFY(document->open(path, nullptr));
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    QVERIFY(document->operationStack()->isEnabled());
    QVERIFY(document->operationStack()->isClean());
    QVERIFY(!document->operationStack()->canUndo());
    // The record in the file says "Doc"; the file's name replaces it.
    QCOMPARE(document->name(), QStringLiteral("input.tdoc"));
    QCOMPARE(document->documentText(), QStringLiteral("text"));
    QCOMPARE(document->childSize(), 1);
    QCOMPARE(document->child(0)->name(), QStringLiteral("A"));
    QCOMPARE(document->referenceSize(), 1);
    QCOMPARE(document->reference(0), document->child(0));
    QCOMPARE(document->child(0)->reference(0), document);
}

// Every way open() refuses: a path it cannot read ("place"), or a file of the given bytes that
// does not hold a valid document. intact is a good file to open after the refusal, if any.
void tst_DocumentFiles::refusedOpen_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("intact");
    QTest::addColumn<bool>("recording");

    const QByteArray small = smallFile();
    // Each row runs with recording on and off.
    const auto row = [](const QByteArray &tag, const QString &place, const QByteArray &bytes,
                        const QByteArray &intact) {
        for (bool recording : {true, false}) {
            QTest::addRow("%s, %s", tag.constData(), recording ? "recording" : "not recording")
                << place << bytes << intact << recording;
        }
    };
    // The place is both the row's tag and the text refusedOpen() branches on, so the two spellings
    // must stay the same. "missing file" has no branch there, because nothing needs to be set up
    // for it.
    const auto unreadable
        = [&](const char *place) { row(place, QString::fromLatin1(place), QByteArray(), small); };
    const auto file = [&](const QByteArray &tag, const QByteArray &bytes, bool reopen = true) {
        // Without reopen the intact column stays empty, and refusedOpen() stops before its second
        // part.
        row(tag, QStringLiteral("file"), bytes, reopen ? small : QByteArray());
    };

    unreadable("missing file");
    unreadable("missing directory");
    unreadable("directory");
    unreadable("no read permission");

    // The name has to match exactly: these are another name, another case, a shorter one, a longer
    // one, an empty and a null one.
    for (const QString &format : {QStringLiteral("OtherDocument"), QStringLiteral("testdocument"),
                                  QStringLiteral("TestDoc"), QStringLiteral("TestDocument2"),
                                  QStringLiteral(""), QString()}) {
        // The quotes keep the tags of the empty and the null name apart.
        const QByteArray name
            = format.isNull() ? QByteArray("null") : "\"" + format.toLatin1() + "\"";
        file("format name " + name, smallFile(format));
    }

    {
        CFileBytes bytes;
        // The record claims 2147483647 children and one follows, so the reader must stop with an
        // error where the data ends.
        bytes.header().record(QStringLiteral("Doc"), 0x7fffffff).str(QStringLiteral("CNodeA"));
        file("huge child count", bytes.record(QStringLiteral("A"), 0).bytes());
    }
    {
        CFileBytes bytes;
        // Apart from the count this is a complete document without children, so a reader that took
        // -1 for 0 would accept it.
        bytes.header().record(QStringLiteral("Doc"), -1).str(QStringLiteral("text"));
        file("negative child count", bytes.references({}).bytes());
    }
    // Again valid but for the sign: with a count of 0 here, both objects would have their sections
    // and the file would open.
    file("negative reference count",
         CFileBytes(smallFileStart()).version(0, 0, 1).i32(-1).references({}).bytes());
    // The one location that follows is valid, one index with the value 0, so reading fails only
    // after it, when the data runs out.
    file("huge reference count",
         CFileBytes(smallFileStart()).version(0, 0, 1).i32(0x7fffffff).i32(1).i32(0).bytes());
    {
        CFileBytes bytes;
        bytes.header().record(QStringLiteral("Doc"), 1).str(QStringLiteral("CMissing"));
        bytes.record(QStringLiteral("A"), 0).str(QStringLiteral("text"));
        // Both references sections are there, so the class name is the only reason to refuse the
        // file.
        file("unknown class name", bytes.references({{0}}).references({{}}).bytes());
    }
    // The document has one child, at index 0, so index 1 is just past the end.
    file("location past the last child",
         CFileBytes(smallFileStart()).references({{1}}).references({{}}).bytes());
    // The first 0 leads to A, which has no children for the second one.
    file("location below a leaf",
         CFileBytes(smallFileStart()).references({{0, 0}}).references({{}}).bytes());
    file("negative location index",
         CFileBytes(smallFileStart()).references({{-1}}).references({{}}).bytes());
    // One reference with -1 indices. Taken as no indices it would mean the document itself, and
    // the rest of the file would fit.
    file("negative location count",
         CFileBytes(smallFileStart()).version(0, 0, 1).i32(1).i32(-1).references({}).bytes());
    // The file before the extra byte is complete, so open() has to check that nothing is left
    // after the last section.
    file("byte after the last section", small + QByteArray(1, '\0'));
    // The file has two objects and two sections; this third one is well formed but belongs to no
    // object.
    file("section after the last", CFileBytes(small).references({}).bytes());
    // Reading and emptying the deep chain again would take seconds; the other rows cover that.
    file("nesting one level too deep", chainFile(kMaxDepth + 1, QStringLiteral("Doc")), false);

    // Every prefix of a saved file with a text, a colour, a host field and references to an
    // object, to a child and to the document.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.tdoc"));
    auto *original = new CTestDocument;
    original->newDocument();
    original->setDocumentText(QStringLiteral("text"));
    auto *a = new CNodeA(QStringLiteral("A"));
    a->insertInto(original, nullptr);
    a->setColor(qRgb(1, 2, 3));
    auto *extra = new CExtraNode;
    extra->extra = 77;
    extra->insertInto(a, nullptr);
    a->addReference(extra, nullptr);
    extra->addReference(original, nullptr);
    original->addReference(a, nullptr);
    // The result is kept rather than checked at once, so that the document is closed before a
    // failed check leaves the function.
    const bool saved = dir.isValid() && original->save(path, nullptr);
    original->close();
    const QByteArray full = fileBytes(path);
    // An empty table here would pass without checking a single prefix.
    QVERIFY2(saved && full.size() > 100, qPrintable(dir.errorString()));
    // The rows above take every way out with recording on and off; the prefixes run with it off.
    for (int length = 0; length < full.size(); ++length) {
        // The lengths run from 0, an empty file, to one byte short of the whole, since the whole
        // file is valid. It serves as the intact file of these rows.
        QTest::addRow("prefix of %d bytes", length)
            << QStringLiteral("file") << full.left(length) << full << false;
    }
}

// A refused open must leave the closed document as it was, wherever the refusal comes. The test
// gives the document values of its own, lets open() fail, and checks that nothing was lost, taken
// from the file or added to the history.
void tst_DocumentFiles::refusedOpen()
{
    QFETCH(QString, place);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, intact);
    QFETCH(bool, recording);

    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QString path = dir.filePath(QStringLiteral("input.tdoc"));
    // Each branch sets up what stands at path before the open. For "missing file" none applies and
    // path stays unused.
    if (place == QLatin1String("file")) {
        QVERIFY2(writeFile(path, bytes), qPrintable(osError()));
    } else if (place == QLatin1String("missing directory")) {
        path = dir.filePath(QStringLiteral("missing/input.tdoc"));
    } else if (place == QLatin1String("directory")) {
        // A directory stands where the file is expected, so the path exists but cannot be read as
        // a file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("input.tdoc")));
    } else if (place == QLatin1String("no read permission")) {
        // Permission bits do not stop root, so the open would succeed and the row would fail for
        // the wrong reason.
        if (geteuid() == 0)
            QSKIP("root reads files without read permission");
        QVERIFY2(writeFile(path, smallFile()), qPrintable(osError()));
        QVERIFY2(QFile::setPermissions(path, QFile::WriteOwner), qPrintable(osError()));
    }

    // A closed document with a colour, a text and an undo entry of its own, so it is not clean.
    DocumentHolder holder(new CTestDocument(QStringLiteral("Fresh")));
    CTestDocument *document = holder.document;
    // Colour and text differ from those in the files, so a value read before the refusal and not
    // put back would show.
    document->setColor(qRgb(9, 9, 9));
    document->setDocumentText(QStringLiteral("before"));
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    document->setName(QStringLiteral("Closed"));
    const QString undoText = stack->undoText();
    QVERIFY(!undoText.isEmpty());
    // Switched after the rename, so the undo entry exists in the rows without recording too.
    stack->setEnabled(recording);
    const DocState before = stateOf(document);

    StackSpies spies(document);
    QVERIFY(!document->open(path, nullptr));
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    // initialize() runs once the file is open, before anything is read.
    QCOMPARE(document->initializeCount, place == QLatin1String("file") ? 1 : 0);
    // The document is still closed, not clean, and named "Closed".
    QCOMPARE(stateOf(document), before);
    QCOMPARE(document->childSize(), 0);
    QCOMPARE(document->referenceSize(), 0);
    // Objects in some of these files refer to the document, so a refusal halfway must also take
    // back the back-links it has made.
    QCOMPARE(referrerCount(document), 0);
    QCOMPARE(document->color(), qRgb(9, 9, 9));
    QCOMPARE(document->documentText(), QStringLiteral("before"));
    // Nothing of the file reached the history.
    stack->setEnabled(true);
    QCOMPARE(stack->undoText(), undoText);
    QVERIFY(!stack->canRedo());

    // Nor does anything of it stay behind for the next open: another document refuses the same
    // path and then reads the good file as one that never saw the refusal does.
    if (intact.isEmpty())
        return;
    const QString intactPath = dir.filePath(QStringLiteral("intact.tdoc"));
    QVERIFY2(writeFile(intactPath, intact), qPrintable(osError()));
    DocumentHolder again;
    QVERIFY(!again.document->open(path, nullptr));
    QVERIFY(again.document->open(intactPath, nullptr));
    DocumentHolder direct;
    QVERIFY(direct.document->open(intactPath, nullptr));
    // Compares the whole contents of the two documents, so a trace of the refused file in the
    // later open would show as a difference.
    QCOMPARE(snapshot(again.document).toHex(' '), snapshot(direct.document).toHex(' '));
}

// Objects go depth first and in child order, each parent after its children and the document last.
// closing() comes before the first of them is destroyed.
void tst_DocumentFiles::closeOrder()
{
    auto *document = new CTestDocument;
    QVERIFY(document->newDocument());
    auto *a = new CNodeA(QStringLiteral("A"));
    a->insertInto(document, nullptr);
    auto *grand = new CNodeB;
    grand->setName(QStringLiteral("Grand"));
    grand->insertInto(a, nullptr);
    auto *b = new CExtraNode;
    b->setName(QStringLiteral("B"));
    b->insertInto(document, nullptr);
    // References across the tree, so that objects are destroyed while links still join them: A
    // goes before B, which it refers to, and B before the document.
    a->addReference(b, nullptr);
    b->addReference(document, nullptr);
    document->operationStack()->setEnabled(true);

    QStringList log;
    // Stays -1 if closing() is never emitted, which a count of 0 would not tell apart from an
    // emptied document.
    int childrenAtClosing = -1;
    connect(document, &CDocumentBase::closing, this, [&] {
        log << QStringLiteral("closing");
        childrenAtClosing = document->childSize();
    });
    const QList<IModelObject *> objects = {document, a, grand, b};
    for (IModelObject *object : objects) {
        // Read now and copied into the lambda, so the slot asks nothing of an object that is being
        // destroyed.
        const QString name = object->name();
        connect(object, &IModelObject::onDestroyed, this,
                [&log, name] { log << QStringLiteral("destroyed ") + name; });
    }
    // A QPointer becomes null when its object is deleted. No event loop runs between close() and
    // the checks, so a deletion left for later would fail them.
    QPointer<CTestDocument> documentGuard(document);
    QPointer<IModelObject> aGuard(a), grandGuard(grand), bGuard(b);

    document->close();
    QCOMPARE(log,
             QStringList({QStringLiteral("closing"), QStringLiteral("destroyed Grand"),
                          QStringLiteral("destroyed A"), QStringLiteral("destroyed B"),
                          QStringLiteral("destroyed Document")}));
    // A and B; Grand is below A and is not counted. The tree is thus still whole when closing() is
    // emitted.
    QCOMPARE(childrenAtClosing, 2);
    QVERIFY(documentGuard.isNull());
    QVERIFY(aGuard.isNull());
    QVERIFY(grandGuard.isNull());
    QVERIFY(bGuard.isNull());
}

// Every way save() refuses before it writes: the document, its history and the directory stay as
// they were.
void tst_DocumentFiles::refusedSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("recording");

    // refusedSave() branches on these texts, so the spellings must agree. "read-only directory" is
    // the one its last else handles.
    for (const char *kind : {"missing directory", "path is a directory", "read-only directory",
                             "path is a FIFO", "path links to a FIFO"}) {
        for (bool recording : {true, false}) {
            QTest::addRow("%s, %s", kind, recording ? "recording" : "not recording")
                << QString::fromLatin1(kind) << recording;
        }
    }
}

void tst_DocumentFiles::refusedSave()
{
    QFETCH(QString, kind);
    QFETCH(bool, recording);

    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString first = dir.filePath(QStringLiteral("first.tdoc"));
    // From here target turns into the directory whose listing must not change, while path is where
    // the save goes.
    QString target = dir.filePath(QStringLiteral("sub"));
    QString path;
    if (kind == QLatin1String("missing directory")) {
        path = dir.filePath(QStringLiteral("missing/file.tdoc"));
        // The parent is listed, so a save that created the missing directory would be seen.
        target = dir.path();
    } else if (kind == QLatin1String("path is a directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        path = target;
        target = dir.path();
    } else if (kind == QLatin1String("path is a FIFO")) {
        // Opening a FIFO for writing can block until a reader comes, and renaming a new file over
        // it would replace it. The checks at the end make sure it is still a FIFO.
        QVERIFY2(mkfifo(QFile::encodeName(target).constData(), 0600) == 0, qPrintable(osError()));
        path = target;
        target = dir.path();
    } else if (kind == QLatin1String("path links to a FIFO")) {
        const QString pipe = dir.filePath(QStringLiteral("pipe"));
        QVERIFY2(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0, qPrintable(osError()));
        // The link is target and points at the pipe, so the save has to look through the link to
        // find out what it would write to.
        QVERIFY(QFile::link(pipe, target));
        path = target;
        target = dir.path();
    } else {
        if (geteuid() == 0)
            QSKIP("root writes into read-only directories");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        // Reading and entering stay allowed, so entries() can still list the directory while no
        // file can be created in it.
        QVERIFY2(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner),
                 qPrintable(osError()));
        path = dir.filePath(QStringLiteral("sub/file.tdoc"));
    }
    // Declared after dir, so it runs first, on early returns too, and the directory is writable
    // again when dir removes its tree.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(dir.filePath(QStringLiteral("sub")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    DocumentHolder holder(savedAndChanged(first));
    CTestDocument *document = holder.document;
    QCOMPARE(document->filePath(), first);
    CModelOperationStack *stack = document->operationStack();
    const QString undoText = stack->undoText();
    QVERIFY(!undoText.isEmpty());
    stack->setEnabled(recording);
    const DocState before = stateOf(document);
    // Taken after savedAndChanged() has written first.tdoc, so that file is part of the expected
    // listing.
    const QStringList entriesBefore = entries(target);

    StackSpies spies(document);
    QVERIFY(!document->save(path, nullptr));
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    QCOMPARE(stateOf(document), before);
    QCOMPARE(entries(target), entriesBefore);
    struct stat status;
    if (kind == QLatin1String("path is a directory")) {
        QVERIFY(QFileInfo(path).isDir());
    } else if (kind == QLatin1String("path is a FIFO")) {
        // lstat() looks at the path itself, so a link left in place of the FIFO would not pass.
        QVERIFY2(lstat(QFile::encodeName(path).constData(), &status) == 0, qPrintable(osError()));
        QVERIFY(S_ISFIFO(status.st_mode));
    } else if (kind == QLatin1String("path links to a FIFO")) {
        QVERIFY(QFileInfo(path).isSymLink());
        // stat() follows the link, so this checks the pipe at its other end, and the line above
        // checks that the link is still a link.
        QVERIFY2(stat(QFile::encodeName(path).constData(), &status) == 0, qPrintable(osError()));
        QVERIFY(S_ISFIFO(status.st_mode));
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
    stack->setEnabled(true);
    QCOMPARE(stack->undoText(), undoText);
}

void tst_DocumentFiles::saveWriteFailure_data()
{
    QTest::addColumn<bool>("fullDevice");
    QTest::addColumn<int>("textLength");

    // Small files fail only when the buffer is flushed at the end, large ones on the way.
    QTest::newRow("small, file size limit") << false << 0;
    // Each character takes two bytes in the file, so this text is 6 MiB, far beyond both the 1 MiB
    // limit and the 64 KiB device.
    QTest::newRow("large, file size limit") << false << 3 * 1024 * 1024;
    QTest::newRow("small, full device") << true << 0;
    QTest::newRow("large, full device") << true << 3 * 1024 * 1024;
}

// Saves over an existing file while the system refuses to write all of it, through a file size
// limit or a full device. The old file, the document's state and the directory listing have to
// come through unchanged.
void tst_DocumentFiles::saveWriteFailure()
{
    QFETCH(bool, fullDevice);
    QFETCH(int, textLength);

    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QString directory = dir.path();
    bool mounted = false;
    // Declared after dir, so the device is detached before dir removes its tree. It reads both
    // variables when it runs, and mounted is true only after a successful mount().
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            umount2(QFile::encodeName(directory).constData(), MNT_DETACH);
    });
    if (fullDevice) {
        directory = dir.filePath(QStringLiteral("device"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("device")));
        // Mounting needs privileges that a normal run does not have, so the two device rows are
        // skipped there.
        if (mount("tmpfs", QFile::encodeName(directory).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs: ") + osError()));
        mounted = true;
    }
    const QString path = directory + QStringLiteral("/doc.tdoc");

    auto *old = new CTestDocument(QStringLiteral("Old"));
    QVERIFY(old->newDocument());
    old->setDocumentText(QStringLiteral("old contents"));
    // Written before any limit is in force; this is the file that has to survive.
    QVERIFY(old->save(path, nullptr));
    old->close();
    const QByteArray oldBytes = fileBytes(path);
    QVERIFY(!oldBytes.isEmpty());

    auto *document = new CTestDocument;
    QVERIFY(document->newDocument());
    fillSample(document);
    document->setDocumentText(QString(textLength, QLatin1Char('x')));
    document->operationStack()->setEnabled(true);
    document->setColor(qRgb(4, 5, 6));
    const DocState before = stateOf(document);

    if (fullDevice) {
        // Fill what is left of the device.
        QFile filler(directory + QStringLiteral("/filler"));
        QVERIFY2(filler.open(QIODevice::WriteOnly), qPrintable(filler.errorString()));
        const QByteArray block(4096, '\0');
        // At most 64 blocks of 4 KiB, 256 KiB or four times the device, so the loop ends on a full
        // device. The flush() after each block matters, because a buffered write() can succeed
        // with no space left.
        for (int i = 0; i < 64 && filler.write(block) == block.size() && filler.flush(); ++i) { }
        filler.close();
    }
    // Taken after the filler, which stays in place during the save and belongs to the expected
    // listing.
    const QStringList entriesBefore = entries(directory);

    bool saved = false;
    if (fullDevice) {
        saved = document->save(path, nullptr);
    } else {
        rlimit oldLimit;
        QVERIFY2(getrlimit(RLIMIT_FSIZE, &oldLimit) == 0, qPrintable(osError()));
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error that save() can report.
        struct sigaction ignore = {}, oldAction = {};
        ignore.sa_handler = SIG_IGN;
        QVERIFY2(sigaction(SIGXFSZ, &ignore, &oldAction) == 0, qPrintable(osError()));
        rlimit limit = oldLimit;
        // Only the soft limit is lowered, so it can be raised again without privileges. The small
        // file passes 64 bytes as well: format name, version and record versions take 28 + 12 + 24
        // = 64, before any name or text.
        limit.rlim_cur = textLength > 0 ? 1024 * 1024 : 64;
        const int limitResult = setrlimit(RLIMIT_FSIZE, &limit);
        // Copied at once, because the calls that follow can change errno before the check below
        // uses it.
        const QString limitError = osError();
        if (limitResult == 0) {
            saved = document->save(path, nullptr);
            // The limit covers the whole process, the test's own log file included, so it is
            // lifted right after the save and before any check can print or return.
            setrlimit(RLIMIT_FSIZE, &oldLimit);
        }
        sigaction(SIGXFSZ, &oldAction, nullptr);
        // Checked only after the signal action is back, since a failed check returns from the
        // function.
        QVERIFY2(limitResult == 0, qPrintable(limitError));
    }

    const QByteArray afterBytes = fileBytes(path);
    // The sizes in the message tell whether a wrongly reported success left the old file, a part
    // of the new one or all of it.
    QVERIFY2(!saved,
             qPrintable(QStringLiteral("save succeeded; the file holds %1 bytes, the old one %2")
                            .arg(afterBytes.size())
                            .arg(oldBytes.size())));
    QCOMPARE(afterBytes.toHex(), oldBytes.toHex());
    QCOMPARE(stateOf(document), before);
    // The temporary file went away with the failed save.
    QCOMPARE(entries(directory), entriesBefore);
    document->close();
}

// Checks the depth limit from both sides: a chain of kMaxDepth levels is saved and read back, and
// the same chain with one more level is refused.
void tst_DocumentFiles::deepTree()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("deep.tdoc"));
    const QString deeperPath = dir.filePath(QStringLiteral("deeper.tdoc"));

    auto *document = new CTestDocument;
    QVERIFY(document->newDocument());
    appendChain(document, kMaxDepth);
    QCOMPARE(depthBelow(document), kMaxDepth);
    QVERIFY(document->save(path, nullptr));
    const QByteArray saved = fileBytes(path);
    const QByteArray expected = chainFile(kMaxDepth, QStringLiteral("Document"));
    // Compared as a plain condition that reports only the sizes, because a dump of files this long
    // would not help.
    QVERIFY2(
        saved == expected,
        qPrintable(
            QStringLiteral("%1 bytes saved, %2 expected").arg(saved.size()).arg(expected.size())));

    auto *copy = new CTestDocument;
    QVERIFY(copy->open(path, nullptr));
    QCOMPARE(depthBelow(copy), kMaxDepth);
    // One object for each level, and the document.
    QCOMPARE(copy->objectCount(true), kMaxDepth + 1);
    dropFirstChild(copy);
    copy->close();

    // One level more is refused before anything is written.
    (new CNodeA)->insertInto(deepestOf(document), nullptr);
    document->operationStack()->setEnabled(true);
    const DocState before = stateOf(document);
    QVERIFY(!document->save(deeperPath, nullptr));
    QCOMPARE(stateOf(document), before);
    // The limit must be found before the file is created: neither the target nor, by the listing
    // below, a temporary file may be there.
    QVERIFY(!QFileInfo::exists(deeperPath));
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("deep.tdoc")}));
    dropFirstChild(document);
    document->close();
}

// Runs the tests with a QCoreApplication, without a display. The colours used here are plain QRgb
// numbers, which need no GUI application.
QTEST_GUILESS_MAIN(tst_DocumentFiles)
#include "tst_documentfiles.moc"
