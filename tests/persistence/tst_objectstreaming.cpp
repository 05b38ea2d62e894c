// SPDX-License-Identifier: MIT
#include "ClassFactory.h"
#include "StreamReading.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include "persistence/ReadLimits.h"

#include <QtTest/QtTest>

#include <limits>
#include <memory>

namespace {

// Null while no test is logging. A test that sets it points it at a list of its own and must clear
// it before that list goes away.
QStringList *g_log = nullptr;

void log(const char *entry)
{
    if (g_log)
        g_log->append(QLatin1String(entry));
}

} // namespace

// A class of its own, so that the name written must be the most derived one.
class CDerivedA : public CNodeA
{
    Q_OBJECT

public:
    CDerivedA() = default;
};

// Logs the start of each write and read; with CLogProgress the log shows when steps come.
class CLoggedNode : public IModelObject
{
    Q_OBJECT

public:
    CLoggedNode() = default;

    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override
    {
        // Logged before the base call, which writes the children, so a parent's w stands ahead of
        // theirs.
        log("w");
        IModelObject::write(stream, progress, recursive);
    }
    void read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress) override
    {
        log("r");
        IModelObject::read(stream, version, progress);
    }
};

// Leaves its document when its first reference is announced, as a host's hook may.
class CLeavingNode : public IModelObject
{
    Q_OBJECT

public:
    CLeavingNode() = default;

    void referenceInserted(IModelObject *source, IModelObject *reference) override
    {
        // The base hook runs first, while the object is still in its document.
        IModelObject::referenceInserted(source, reference);
        // Reacts to references of this object itself, and only while it has a parent, so it leaves
        // once. moveTo with two nulls detaches without deleting, which leaves the object to the
        // caller.
        if (source == this && parentObject())
            moveTo(nullptr, nullptr);
    }
};

class CLogProgress : public IProgressBase
{
public:
    // Steps are expected one at a time. Another count puts words into the log that no expected
    // sequence contains.
    void step(int count) override { log(count == 1 ? "s" : "bad step"); }
};

namespace {

using Builder = IModelObject *(*)();
using Edit = void (*)(IModelObject *root, IModelObject *kid, CExtraNode *extra);

IModelObject *addClass(IModelObject *parent, const QString &className, const QString &name)
{
    // Takes the class by name, as a record does, so test rows can list classes as strings.
    IModelObject *object = IModelObjectFactory::create(className.toLatin1().constData());
    Q_ASSERT(object);
    object->setName(name);
    // No object to stand before is given, so the child goes last and the children keep the order
    // of the calls.
    object->insertInto(parent, nullptr);
    return object;
}

QByteArray int32(qint32 value)
{
    // Encodes through the stream itself, so the pieces put together below have its byte order.
    return written([&](IModelStream &s) { s << value; });
}

QByteArray string(const QString &text)
{
    return written([&](IModelStream &s) { s << text; });
}

QByteArray recordVersion()
{
    // Version 0.0.2 as three four-byte numbers, 12 bytes. recordEnds shows that a record with a
    // lower version stops after the colour.
    return fromHex("00000000 00000000 00000002");
}

QByteArray defaultColour()
{
    // Red, green, blue and alpha, four bytes each and 16 together; the colour itself is
    // 0xff7a7a7a.
    return fromHex("0000007a 0000007a 0000007a 000000ff");
}

// A record with a null name and the default colour, not recursive: 36 bytes.
QByteArray leafRecord()
{
    return recordVersion() + fromHex("ffffffff") + defaultColour() + fromHex("00000000");
}

// The head of a recursive record announcing count children.
QByteArray openRecord(qint32 count)
{
    // 12 + 4 + 16 + 4 + 4 = 40 bytes, the number that recurs in the stop positions below. The
    // count is not checked against what the caller appends, which lets a test announce too many
    // children or a negative number.
    return recordVersion() + fromHex("ffffffff") + defaultColour() + fromHex("00000001")
        + int32(count);
}

QByteArray sectionVersion()
{
    // Reference sections carry a version of their own, 0.0.1, apart from the 0.0.2 of object
    // records. With the count after it, a section without locations takes 16 bytes.
    return fromHex("00000000 00000000 00000001");
}

QByteArray recordOf(IModelObject *object, bool recursive)
{
    IProgressBase progress;
    return written([&](IModelStream &s) { object->write(&s, &progress, recursive); });
}

} // namespace

// Both are function pointer types, which QTest can hold in a data column once they are declared as
// meta-types.
Q_DECLARE_METATYPE(Builder)
Q_DECLARE_METATYPE(Edit)

class tst_Serialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void recordBytes_data();
    void recordBytes();
    void stepsAndCount();
    void classNamesRoundTrip();
    void hostFieldRoundTrip();

    void readIntoExistingChildren_data();
    void readIntoExistingChildren();
    void recordEnds_data();
    void recordEnds();
    void readBack_data();
    void readBack();
    void nullAndEmptyNames_data();
    void nullAndEmptyNames();
    void colourComposition_data();
    void colourComposition();

    void referenceReconciliation_data();
    void referenceReconciliation();
    void writeReferencesPreOrder();

    void corruptRecords_data();
    void corruptRecords();
    void everyTruncatedRecordFails();
    void corruptReferences_data();
    void corruptReferences();
    void everyTruncatedReferencesFails();
    void referencesWithoutDocument();
    void referrerLeavesWhileRead();
    void nestingLimit_data();
    void nestingLimit();
};

void tst_Serialization::initTestCase()
{
    testFactory();
    // Static, so that the factory lasts beyond this function; later tests have these two classes
    // created by name.
    static CClassFactory<CDerivedA, CLoggedNode> factory;
}

void tst_Serialization::recordBytes_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QByteArray>("bytes");

    // A row holds a function and not an object, so the object is made when the row runs and can be
    // deleted there.
    const Builder plain = [] { return new IModelObject; };
    QTest::newRow("plain, 36 bytes")
        << plain << false
        << fromHex("00000000 00000000 00000002 ffffffff 0000007a 0000007a 0000007a 000000ff"
                   "00000000");
    // Differs from the row above by the flag 1 and a child count of 0, which a recursive record
    // has even without children.
    QTest::newRow("plain recursive, 40 bytes")
        << plain << true
        << fromHex("00000000 00000000 00000002 ffffffff 0000007a 0000007a 0000007a 000000ff"
                   "00000001 00000000");

    QTest::newRow("name and colour") << Builder([]() -> IModelObject * {
        auto *object = new CNodeA(QStringLiteral("ab"));
        // The colour is held with alpha in the top byte but written as red, green, blue, alpha:
        // 0x80123456 gives 12, 34, 56, 80 in hex, each in four bytes.
        object->setColor(0x80123456);
        return object;
    }) << false
                                     << fromHex("00000000 00000000 00000002 00000004 00610062"
                                                "00000012 00000034 00000056 00000080 00000000");
    // An empty name has length 0 and a null one ffffffff, so a record keeps the two apart.
    QTest::newRow("empty name")
        << Builder([]() -> IModelObject * { return new CNodeA(QStringLiteral("")); }) << false
        << fromHex("00000000 00000000 00000002 00000000 0000007a 0000007a 0000007a 000000ff"
                   "00000000");

    const Builder oneChild = [] {
        auto *root = new IModelObject;
        addNode(root, QStringLiteral("a"));
        return root;
    };
    // The class name stands before the child's record, not within it, as the reader needs it to
    // make the object. The child's own flag is 1 too, because recursive is passed down.
    QTest::newRow("one child") << oneChild << true
                               << openRecord(1) + string(QStringLiteral("CNodeA"))
            + fromHex("00000000 00000000 00000002 00000002 0061 0000007a 0000007a 0000007a"
                      "000000ff 00000001 00000000");
    QTest::newRow("children left out when not recursive") << oneChild << false << leafRecord();

    QTest::newRow("children in order, most derived class names") << Builder([] {
        auto *root = new IModelObject;
        addNode<CNodeB>(root);
        addNode<CDerivedA>(root);
        addNode<IModelObject>(root);
        return root;
    }) << true
                                                                 << openRecord(3)
            + string(QStringLiteral("CNodeB")) + openRecord(0) + string(QStringLiteral("CDerivedA"))
            + openRecord(0) + string(QStringLiteral("IModelObject")) + openRecord(0);
    // Children are nested depth first: the CNodeA comes inside the first CNodeB's record, ahead of
    // the second CNodeB, and no end mark separates them.
    QTest::newRow("grandchild nested in its parent's record") << Builder([] {
        auto *root = new IModelObject;
        addNode(addNode<CNodeB>(root));
        addNode<CNodeB>(root);
        return root;
    }) << true
                                                              << openRecord(2)
            + string(QStringLiteral("CNodeB")) + openRecord(1) + string(QStringLiteral("CNodeA"))
            + openRecord(0) + string(QStringLiteral("CNodeB")) + openRecord(0);

    // The derived class adds its own value after the base part, so its reader must take the base
    // record first and then these 4 bytes.
    QTest::newRow("host field after the base record") << Builder([]() -> IModelObject * {
        auto *object = new CExtraNode;
        object->extra = 0x01020304;
        return object;
    }) << false << leafRecord() + fromHex("01020304");
}

void tst_Serialization::recordBytes()
{
    QFETCH(Builder, build);
    QFETCH(bool, recursive);
    QFETCH(QByteArray, bytes);

    const std::unique_ptr<IModelObject> object(build());
    QCOMPARE(recordOf(object.get(), recursive).toHex(' '), bytes.toHex(' '));
}

void tst_Serialization::stepsAndCount()
{
    // root(a(a1, a2), b)
    CLoggedNode root;
    auto *a = addNode<CLoggedNode>(&root, QStringLiteral("a"));
    addNode<CLoggedNode>(a, QStringLiteral("a1"));
    addNode<CLoggedNode>(a, QStringLiteral("a2"));
    addNode<CLoggedNode>(&root, QStringLiteral("b"));
    // The object itself is counted: a with a1 and a2 makes 3, and without recursion the count is
    // 1.
    QCOMPARE(root.objectCount(true), 5);
    QCOMPARE(root.objectCount(false), 1);
    QCOMPARE(a->objectCount(true), 3);

    QStringList entries;
    g_log = &entries;
    CLogProgress progress;
    // Traced: root, a and a1 start, then a1 steps; a2 starts and steps, then a steps; b starts and
    // steps, and the root steps at the end.
    const QByteArray bytes = written([&](IModelStream &s) { root.write(&s, &progress, true); });
    // Each step follows the record's whole subtree; the root's comes last.
    QCOMPARE(entries.join(QLatin1Char(' ')), QStringLiteral("w w w s w s s w s s"));

    entries.clear();
    written([&](IModelStream &s) { root.write(&s, &progress, false); });
    QCOMPARE(entries.join(QLatin1Char(' ')), QStringLiteral("w s"));

    entries.clear();
    CLoggedNode copy;
    {
        const ReadResult outcome = readRecord(&copy, bytes, &progress);
        QVERIFY(!outcome.failed);
        QVERIFY(outcome.atEnd);
    }
    // The children are made from their class names, so the r entries also show that CLoggedNode
    // was found by name.
    QCOMPARE(entries.join(QLatin1Char(' ')), QStringLiteral("r r r s r s s r s s"));
    g_log = nullptr;
    QCOMPARE(copy.objectCount(true), 5);
    QCOMPARE(recordOf(&copy, true).toHex(' '), bytes.toHex(' '));

    CCountingProgress counting;
    written([&](IModelStream &s) { root.write(&s, &counting, true); });
    // One step for each object, the same 5 that objectCount(true) gives, so a caller can use that
    // count as the full length of the progress.
    QCOMPARE(counting.steps, 5);
    QCOMPARE(counting.last, 1);
}

void tst_Serialization::classNamesRoundTrip()
{
    IModelObject source;
    addNode<CDerivedA>(&source, QStringLiteral("derived"));
    addNode<IModelObject>(addNode<CNodeB>(&source, QStringLiteral("b")), QStringLiteral("plain"));
    addNode<CExtraNode>(&source, QStringLiteral("extra"));
    const QByteArray bytes = recordOf(&source, true);

    IModelObject target;
    const ReadResult outcome = readRecord(&target, bytes);
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.atEnd);
    // Creating CDerivedA as its base CNodeA would read the same bytes without failing, so the
    // class names are compared too.
    QCOMPARE(childClasses(&target),
             (QStringList {QStringLiteral("CDerivedA"), QStringLiteral("CNodeB"),
                           QStringLiteral("CExtraNode")}));
    QCOMPARE(
        childNames(&target),
        (QStringList {QStringLiteral("derived"), QStringLiteral("b"), QStringLiteral("extra")}));
    QCOMPARE(childClasses(target.child(1)), QStringList {QStringLiteral("IModelObject")});
    QCOMPARE(childNames(target.child(1)), QStringList {QStringLiteral("plain")});
}

// A host class reads exactly what it wrote, so the records after it still line up.
void tst_Serialization::hostFieldRoundTrip()
{
    IModelObject source;
    auto *extra = addNode<CExtraNode>(&source, QStringLiteral("x"));
    extra->extra = -2;
    addNode(extra, QStringLiteral("inner"));
    addNode<CNodeB>(&source, QStringLiteral("after"))->setColor(0x01020304);
    const QByteArray bytes = recordOf(&source, true);
    // The terms are the root; the name CExtraNode with 4 + 2 * 10 bytes, its record with a
    // one-letter name and the 4 bytes of extra; then inner and after, each with a class name of 4
    // + 12 and a record of 40 + 10. Together they make 242 bytes.
    QCOMPARE(bytes.size(),
             40 + (4 + 20) + (40 + 2) + 4 + (4 + 12) + (40 + 10) + (4 + 12) + (40 + 10));

    IModelObject target;
    const auto readInto = [&bytes](IModelObject *object) {
        const ReadResult outcome = readRecord(object, bytes);
        return !outcome.failed && outcome.atEnd;
    };
    QVERIFY(readInto(&target));
    QCOMPARE(childClasses(&target),
             (QStringList {QStringLiteral("CExtraNode"), QStringLiteral("CNodeB")}));
    auto *read = qobject_cast<CExtraNode *>(target.child(0));
    QVERIFY(read);
    QCOMPARE(read->extra, -2);
    QCOMPARE(childNames(read), QStringList {QStringLiteral("inner")});
    IModelObject *after = target.child(1);
    QCOMPARE(after->name(), QStringLiteral("after"));
    QCOMPARE(after->color(), QRgb(0x01020304));
    QCOMPARE(recordOf(&target, true).toHex(' '), bytes.toHex(' '));

    // Read again into what the first read built: same objects, their fields put back.
    read->extra = 77;
    // The fields are changed first, so that a second read that left them alone would be noticed.
    after->setName(QStringLiteral("changed"));
    QVERIFY(readInto(&target));
    QCOMPARE(target.child(0), static_cast<IModelObject *>(read));
    QCOMPARE(target.child(1), after);
    QCOMPARE(read->extra, -2);
    QCOMPARE(after->name(), QStringLiteral("after"));
}

void tst_Serialization::readIntoExistingChildren_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("record");
    QTest::addColumn<QStringList>("result");
    // For each child afterwards, the index of the existing child it is, or -1 for a new one.
    QTest::addColumn<QList<int>>("reused");
    // Existing children destroyed, by index, in the order of destruction.
    QTest::addColumn<QList<int>>("destroyed");

    const QString a = QStringLiteral("CNodeA");
    const QString b = QStringLiteral("CNodeB");
    const QString x = QStringLiteral("CExtraNode");

    // The child at the current place is a CNodeB where a CNodeA is due, so a new one goes in
    // before it. The CNodeB then stands at the next place, where its class fits, and is kept.
    QTest::newRow("X,Y into Y") << QStringList {b} << QStringList {a, b} << QStringList {a, b}
                                << QList<int> {-1, 0} << QList<int> {};
    // The first child is reused; the two left over are destroyed from the end, index 2 before
    // index 1.
    QTest::newRow("one into three of the class")
        << QStringList {a, a, a} << QStringList {a} << QStringList {a} << QList<int> {0}
        << QList<int> {2, 1};
    QTest::newRow("same classes") << QStringList {a, b, x} << QStringList {a, b, x}
                                  << QStringList {a, b, x} << QList<int> {0, 1, 2} << QList<int> {};
    QTest::newRow("none into two") << QStringList {a, b} << QStringList {} << QStringList {}
                                   << QList<int> {} << QList<int> {1, 0};
    QTest::newRow("two into none") << QStringList {} << QStringList {a, x} << QStringList {a, x}
                                   << QList<int> {-1, -1} << QList<int> {};
    // The new CNodeB goes in before the CNodeA, which is then left over and destroyed.
    QTest::newRow("mismatch replaced") << QStringList {a} << QStringList {b} << QStringList {b}
                                       << QList<int> {-1} << QList<int> {0};
    // Just the child at the current place is considered. A new CNodeA goes in ahead of the CNodeB,
    // the CNodeB fits next, and the existing CNodeA is destroyed at the end although its class was
    // wanted.
    QTest::newRow("swapped classes") << QStringList {b, a} << QStringList {a, b}
                                     << QStringList {a, b} << QList<int> {-1, 0} << QList<int> {1};
    QTest::newRow("more records than children")
        << QStringList {a, b} << QStringList {a, b, b, a} << QStringList {a, b, b, a}
        << QList<int> {0, 1, -1, -1} << QList<int> {};
}

void tst_Serialization::readIntoExistingChildren()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, record);
    QFETCH(QStringList, result);
    QFETCH(QList<int>, reused);
    QFETCH(QList<int>, destroyed);

    IModelObject source;
    source.setName(QStringLiteral("parent"));
    // Records are named r0, r1 and so on, the children already there e0, e1, so a name tells which
    // side it came from.
    for (int i = 0; i < record.size(); ++i)
        addClass(&source, record.at(i), QStringLiteral("r%1").arg(i));
    const QByteArray bytes = recordOf(&source, true);

    // Declared before the document, so that the disposal at the end still has it to append to.
    QList<int> destroyedOrder;
    DocumentHolder holder;
    IModelObject *parent = addNode(holder.document, QStringLiteral("parent"));
    QList<IModelObject *> before;
    for (int i = 0; i < existing.size(); ++i) {
        IModelObject *child = addClass(parent, existing.at(i), QStringLiteral("e%1").arg(i));
        before << child;
        // The index is captured by value, so each child reports its own into the shared list,
        // whose order is then compared.
        connect(child, &IModelObject::onDestroyed, this,
                [&destroyedOrder, i] { destroyedOrder << i; });
    }

    CCountingProgress progress;
    const ReadResult outcome = readRecord(parent, bytes, &progress);
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.atEnd);
    // One step for each child record and one for the parent. Destroyed children add none.
    QCOMPARE(progress.steps, record.size() + 1);

    QCOMPARE(childClasses(parent), result);
    QCOMPARE(destroyedOrder, destroyed);
    QCOMPARE(parent->childSize(), reused.size());
    for (int i = 0; i < reused.size(); ++i) {
        IModelObject *child = parent->child(i);
        // A reused child keeps its address but takes the name from the record.
        QCOMPARE(child->name(), QStringLiteral("r%1").arg(i));
        if (reused.at(i) >= 0)
            QCOMPARE(child, before.at(reused.at(i)));
        else
            QVERIFY(!before.contains(child));
    }
}

// What decides whether a record goes on past the colour, and what it does to the children.
void tst_Serialization::recordEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<bool>("childrenKept");

    // 4 + 2 bytes of name and 16 of colour: the 22 in the positions below, after 12 bytes of
    // version.
    const QByteArray body = string(QStringLiteral("n")) + defaultColour();
    // Would destroy the children if it were read as flag and count.
    const QByteArray tail = fromHex("00000001 00000000");

    // A record below version 0.0.2 ends with the colour. The tail stays unread, and the children
    // stay as they are, since the record says nothing about them.
    QTest::newRow("version 0.0.1")
        << fromHex("00000000 00000000 00000001") + body + tail << 12 + 22 << true;
    QTest::newRow("version 0.0.0")
        << fromHex("00000000 00000000 00000000") + body + tail << 12 + 22 << true;
    // Three times -1 counts as a version below 0.0.2 and not as damage.
    QTest::newRow("unset version")
        << fromHex("ffffffff ffffffff ffffffff") + body + tail << 12 + 22 << true;
    // Flag 0 takes 4 bytes more and has no count after it; the children are not touched.
    QTest::newRow("flag 0") << recordVersion() + body + fromHex("00000000") + tail << 12 + 22 + 4
                            << true;
    // A recursive record with a count of 0 means that there are no children, so those present are
    // destroyed. Flag 0 above leaves them.
    QTest::newRow("count 0") << recordVersion() + body + tail << 12 + 22 + 8 << false;
    QTest::newRow("flag 2 counts as recursive")
        << recordVersion() + body + fromHex("00000002 00000000") << 12 + 22 + 8 << false;
    // The parts are compared from the first one on, so 0.1.0 and 1.0.0 are above 0.0.2 although
    // they end in 0.
    QTest::newRow("version 0.1.0 reads on")
        << fromHex("00000000 00000001 00000000") + body + tail << 12 + 22 + 8 << false;
    QTest::newRow("version 1.0.0 reads on")
        << fromHex("00000001 00000000 00000000") + body + tail << 12 + 22 + 8 << false;
}

void tst_Serialization::recordEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, consumed);
    QFETCH(bool, childrenKept);

    DocumentHolder holder;
    IModelObject *parent = addNode(holder.document, QStringLiteral("old"));
    IModelObject *first = addNode(parent, QStringLiteral("first"));
    IModelObject *second = addNode<CNodeB>(parent, QStringLiteral("second"));

    CCountingProgress progress;
    const ReadResult outcome = readRecord(parent, bytes, &progress);
    QVERIFY(!outcome.failed);
    QCOMPARE(outcome.position, qint64(consumed));
    QCOMPARE(parent->name(), QStringLiteral("n"));
    // Even a record that ends early counts as one object done.
    QCOMPARE(progress.steps, 1);
    if (childrenKept) {
        QCOMPARE(parent->childSize(), 2);
        QCOMPARE(parent->child(0), first);
        QCOMPARE(parent->child(1), second);
        QCOMPARE(childNames(parent),
                 (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
    } else {
        QCOMPARE(parent->childSize(), 0);
    }
}

// A record read back into the object it came from; the edit runs between write and read.
void tst_Serialization::readBack_data()
{
    QTest::addColumn<Edit>("edit");
    // These are the signals expected while the record is read back. A change in a child is also
    // announced by the objects above it, hence 1, 1, 1 for the renamed child, and values that are
    // already equal announce nothing.
    QTest::addColumn<int>("rootSignals");
    QTest::addColumn<int>("kidSignals");
    QTest::addColumn<int>("documentSignals");

    QTest::newRow("unchanged") << Edit(nullptr) << 0 << 0 << 0;
    QTest::newRow("name") << Edit([](IModelObject *root, IModelObject *, CExtraNode *) {
        root->setName(QStringLiteral("renamed"));
    }) << 1 << 0 << 1;
    QTest::newRow("colour") << Edit([](IModelObject *root, IModelObject *, CExtraNode *) {
        root->setColor(0xff000000);
    }) << 1 << 0 << 1;
    // The two colours differ in the top byte alone, so the check for a change must include alpha.
    QTest::newRow("alpha only") << Edit([](IModelObject *root, IModelObject *, CExtraNode *) {
        root->setColor(0xff223344);
    }) << 1 << 0 << 1;
    // The read sets both fields and announces them together, so the root signals once and not
    // twice.
    QTest::newRow("name and colour, one notification")
        << Edit([](IModelObject *root, IModelObject *, CExtraNode *) {
               root->setName(QStringLiteral("renamed"));
               root->setColor(0x00000000);
           })
        << 1 << 0 << 1;
    QTest::newRow("child renamed") << Edit([](IModelObject *, IModelObject *kid, CExtraNode *) {
        kid->setName(QStringLiteral("renamed"));
    }) << 1 << 1 << 1;
    // The read puts this field back, but no display signal goes with it, unlike the name and the
    // colour.
    QTest::newRow("host field") << Edit([](IModelObject *, IModelObject *, CExtraNode *extra) {
        extra->extra = 99;
    }) << 0 << 0 << 0;
}

void tst_Serialization::readBack()
{
    QFETCH(Edit, edit);
    QFETCH(int, rootSignals);
    QFETCH(int, kidSignals);
    QFETCH(int, documentSignals);

    DocumentHolder holder;
    IModelObject *root = addNode(holder.document, QStringLiteral("root"));
    root->setColor(0x11223344);
    IModelObject *kid = addNode<CNodeB>(root, QStringLiteral("kid"));
    kid->setColor(0xff00ff00);
    auto *extra = addNode<CExtraNode>(root, QStringLiteral("extra"));
    extra->extra = 5;
    addNode(kid, QStringLiteral("grandchild"));
    // Taken before the edit, so reading it undoes the edit.
    const QByteArray bytes = recordOf(root, true);

    if (edit)
        edit(root, kid, extra);

    // The spies are set up after the edit, whose own signals would otherwise be counted.
    QSignalSpy rootDisplay(root, &IModelObject::onDisplayChanged);
    QSignalSpy kidDisplay(kid, &IModelObject::onDisplayChanged);
    QSignalSpy documentDisplay(holder.document, &IModelObject::onDisplayChanged);
    QSignalSpy inserted(holder.document, &IModelObject::onChildInserted);
    QSignalSpy removed(holder.document, &IModelObject::onChildRemoved);
    const IModelObject *grandchild = kid->child(0);

    const ReadResult outcome = readRecord(root, bytes);
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.atEnd);

    QCOMPARE(rootDisplay.count(), rootSignals);
    QCOMPARE(kidDisplay.count(), kidSignals);
    QCOMPARE(documentDisplay.count(), documentSignals);
    // Nothing is inserted or removed and the addresses below are the same: the classes match place
    // by place, so the objects are reused.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(root->child(0), kid);
    QCOMPARE(root->child(1), static_cast<IModelObject *>(extra));
    QCOMPARE(kid->child(0), grandchild);
    QCOMPARE(extra->extra, 5);
    QCOMPARE(recordOf(root, true).toHex(' '), bytes.toHex(' '));
}

// Null and empty names compare equal, so trading one for the other is no display change.
void tst_Serialization::nullAndEmptyNames_data()
{
    QTest::addColumn<bool>("emptyBefore");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("empty object, null record") << true << fromHex("ffffffff");
    QTest::newRow("null object, empty record") << false << fromHex("00000000");
}

void tst_Serialization::nullAndEmptyNames()
{
    QFETCH(bool, emptyBefore);
    QFETCH(QByteArray, name);

    DocumentHolder holder;
    IModelObject *object = emptyBefore ? new CNodeA(QStringLiteral("")) : new CNodeA;
    object->insertInto(holder.document, nullptr);
    // QStringLiteral("") is empty but not null, while a default CNodeA has a null name. The row
    // means something only if the object starts with the right one.
    QCOMPARE(object->name().isNull(), !emptyBefore);

    const QByteArray bytes = recordVersion() + name + defaultColour() + fromHex("00000000");
    QSignalSpy display(object, &IModelObject::onDisplayChanged);
    const ReadResult outcome = readRecord(object, bytes);
    QVERIFY(!outcome.failed);
    // Holds for null and empty alike; the test leaves open which of the two the name ends up as.
    QVERIFY(object->name().isEmpty());
    QCOMPARE(display.count(), 0);
}

void tst_Serialization::colourComposition_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<uint>("colour");

    // The components come as red, green, blue, alpha, and alpha goes to the top byte: 12, 34, 56,
    // 78 in hex become 0x78123456.
    QTest::newRow("components") << 0x12 << 0x34 << 0x56 << 0x78 << 0x78123456u;
    QTest::newRow("opaque white") << 255 << 255 << 255 << 255 << 0xffffffffu;
    QTest::newRow("transparent black") << 0 << 0 << 0 << 0 << 0x00000000u;
    // Just the low 8 bits count: 0x1ff gives ff, 0x100 gives 00 and 0x2ab gives ab, with no
    // overflow into the neighbouring component.
    QTest::newRow("low 8 bits") << 0x1ff << 0x100 << 0x2ab << 0xff << 0xffff00abu;
    // In two's complement the low bytes of -1, -2 and -256 are ff, fe and 00.
    QTest::newRow("negative components") << -1 << -2 << -256 << 0x80 << 0x80fffe00u;
    QTest::newRow("alpha in the top byte") << 0 << 0 << 0 << 0x180 << 0x80000000u;
    QTest::newRow("alpha -1") << 1 << 2 << 3 << -1 << 0xff010203u;
}

void tst_Serialization::colourComposition()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(int, alpha);
    QFETCH(uint, colour);

    const QByteArray bytes = recordVersion() + fromHex("ffffffff") + int32(red) + int32(green)
        + int32(blue) + int32(alpha) + fromHex("00000000");
    IModelObject object;
    const ReadResult outcome = readRecord(&object, bytes);
    QVERIFY(!outcome.failed);
    QCOMPARE(QString::number(object.color(), 16), QString::number(colour, 16));
}

// References of R among the document's children A, B, C, and the document D itself.
void tst_Serialization::referenceReconciliation_data()
{
    QTest::addColumn<QStringList>("initial");
    QTest::addColumn<QStringList>("section");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<int>("insertions");
    QTest::addColumn<int>("removals");

    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString c = QStringLiteral("C");
    const QString d = QStringLiteral("D");

    // B is due where A stands, so it goes in ahead, and C likewise. That gives B, C, A, B, C, and
    // the last three are surplus: two insertions and three removals.
    QTest::newRow("A,B,C from B,C")
        << QStringList {a, b, c} << QStringList {b, c} << QStringList {b, c} << 2 << 3;
    QTest::newRow("B,C from B,C, no edit")
        << QStringList {b, c} << QStringList {b, c} << QStringList {b, c} << 0 << 0;
    // The second place holds A where B is due. The insertion names the object to stand before, and
    // A is found at its first place, so B lands at the front: B, A, A. Dropping the surplus last
    // one leaves B, A, which is not the order of the section.
    QTest::newRow("A,A from A,B") << QStringList {a, a} << QStringList {a, b} << QStringList {b, a}
                                  << 1 << 1;
    // A goes in before B, giving A, B, A; the second place then fits and the last A is removed.
    QTest::newRow("B,A from A,B") << QStringList {b, a} << QStringList {a, b} << QStringList {a, b}
                                  << 1 << 1;
    QTest::newRow("none from A,B")
        << QStringList {} << QStringList {a, b} << QStringList {a, b} << 2 << 0;
    QTest::newRow("A,B from none")
        << QStringList {a, b} << QStringList {} << QStringList {} << 0 << 2;
    // The same object may be referred to twice; the first C is kept and one more is appended.
    QTest::newRow("C from C,C") << QStringList {c} << QStringList {c, c} << QStringList {c, c} << 1
                                << 0;
    QTest::newRow("empty location is the document")
        << QStringList {a} << QStringList {d} << QStringList {d} << 1 << 1;

    // Sections longer than the batches in which references are read.
    QStringList sixteenA;
    for (int i = 0; i < 16; ++i)
        sixteenA << a;
    // B goes in before the first A, the surplus A at the end goes.
    QTest::newRow("18 A from 16 A,B,A")
        << (sixteenA + QStringList {a, a}) << (sixteenA + QStringList {b, a})
        << (QStringList {b} + sixteenA + QStringList {a}) << 1 << 1;
    const QStringList twenty = QStringList {a, b, c, d} + QStringList {c, b, a, d}
        + QStringList {d, d, a, b} + QStringList {c, c, c, a} + QStringList {b, a, d, c};
    QTest::newRow("none from 20") << QStringList {} << twenty << twenty << 20 << 0;
}

void tst_Serialization::referenceReconciliation()
{
    QFETCH(QStringList, initial);
    QFETCH(QStringList, section);
    QFETCH(QStringList, result);
    QFETCH(int, insertions);
    QFETCH(int, removals);

    DocumentHolder holder(new CTestDocument(QStringLiteral("D")));
    CTestDocument *document = holder.document;
    QHash<QString, IModelObject *> objects;
    objects.insert(QStringLiteral("D"), document);
    for (const char *name : {"A", "B", "C"})
        objects.insert(QLatin1String(name), addNode(document, QLatin1String(name)));
    IModelObject *referrer = addNode<CNodeB>(document, QStringLiteral("R"));
    for (const QString &name : qAsConst(initial))
        referrer->addReference(objects.value(name), nullptr);
    // Checks the start as well, since duplicates such as A, A must survive addReference for the
    // row to mean anything.
    QCOMPARE(referenceNames(referrer), initial);

    const QByteArray bytes = written([&](IModelStream &s) {
        CStreamVersion(0, 0, 1).write(&s);
        s << qint32(section.size());
        for (const QString &name : qAsConst(section))
            CModelLocation(objects.value(name)).write(&s);
    });

    // Enabled after the set-up, so canUndo() below tells about edits made by the read alone.
    document->operationStack()->setEnabled(true);
    QSignalSpy inserted(referrer, &IModelObject::onReferenceInserted);
    QSignalSpy removed(referrer, &IModelObject::onReferenceRemoved);
    const ReadResult outcome = readReferenceSections(referrer, bytes);
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.atEnd);

    QCOMPARE(referenceNames(referrer), result);
    QCOMPARE(inserted.count(), insertions);
    QCOMPARE(removed.count(), removals);
    // No edit at all leaves nothing to undo.
    QCOMPARE(document->operationStack()->canUndo(), insertions + removals > 0);
    // The back links must agree: each object lists R as a referrer as many times as R refers to
    // it, and 0 times once those references are gone.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        QCOMPARE(referrerCount(it.value(), referrer), int(result.count(it.key())));
}

void tst_Serialization::writeReferencesPreOrder()
{
    // D(A, B, R(P(P1, P2), Q))
    DocumentHolder holder(new CTestDocument(QStringLiteral("D")));
    CTestDocument *document = holder.document;
    IModelObject *a = addNode(document, QStringLiteral("A"));
    IModelObject *b = addNode(document, QStringLiteral("B"));
    // Builds the same subtree in both documents, so paths written from one fit the other.
    const auto buildTree = [](IModelObject *parent) {
        IModelObject *r = addNode(parent, QStringLiteral("R"));
        IModelObject *p = addNode(r, QStringLiteral("P"));
        addNode(p, QStringLiteral("P1"));
        addNode(p, QStringLiteral("P2"));
        addNode(r, QStringLiteral("Q"));
        return r;
    };
    IModelObject *r = buildTree(document);
    IModelObject *p1 = r->child(0)->child(0);
    IModelObject *p2 = r->child(0)->child(1);
    IModelObject *q = r->child(1);
    r->addReference(a, nullptr);
    p1->addReference(a, nullptr);
    p1->addReference(b, nullptr);
    p2->addReference(document, nullptr);
    q->addReference(b, nullptr);
    // P1 is child 0 of P, P is child 0 of R and R is child 2 of the document, so this reference is
    // written as three indices: 0, 0, 2.
    q->addReference(p1, nullptr);

    const QByteArray locationA = fromHex("00000001 00000000");
    const QByteArray locationB = fromHex("00000001 00000001");
    // Sections come parent first: R, P, P1, P2, Q. P has one though it refers to nothing, as
    // sections carry no name and are matched to objects by their order alone.
    const QByteArray expected = sectionVersion() + int32(1) + locationA // R
        + sectionVersion() + int32(0) // P
        + sectionVersion() + int32(2) + locationA + locationB // P1
        + sectionVersion() + int32(1) + fromHex("00000000") // P2
        + sectionVersion() + int32(2) + locationB
        + fromHex("00000003 00000000 00000000 00000002"); // Q
    const QByteArray bytes = written([&](IModelStream &s) { r->writeReferences(&s); });
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));

    // Read into a document of the same shape, the references land at the same places.
    DocumentHolder other(new CTestDocument(QStringLiteral("D")));
    addNode(other.document, QStringLiteral("A"));
    addNode(other.document, QStringLiteral("B"));
    IModelObject *r2 = buildTree(other.document);
    const ReadResult outcome = readReferenceSections(r2, bytes);
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.atEnd);
    QCOMPARE(referenceNames(r2), QStringList {QStringLiteral("A")});
    QCOMPARE(referenceNames(r2->child(0)), QStringList {});
    QCOMPARE(referenceNames(r2->child(0)->child(0)),
             (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(referenceNames(r2->child(0)->child(1)), QStringList {QStringLiteral("D")});
    QCOMPARE(referenceNames(r2->child(1)),
             (QStringList {QStringLiteral("B"), QStringLiteral("P1")}));
    // A name alone would also match P1 in the first document, so the addresses are compared.
    QCOMPARE(r2->child(1)->reference(1), r2->child(0)->child(0));
    QCOMPARE(r2->child(0)->child(1)->reference(0), static_cast<IModelObject *>(other.document));
}

// Records a reader must refuse: the stream ends failed, the read stops where the damage is.
void tst_Serialization::corruptRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Where the read stops, in bytes from the start of the record. Children made before that stay,
    // and those read in full have counted their steps; the target itself gets none.
    QTest::addColumn<int>("stop");
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<int>("steps");

    // 4 + 2 * 6 = 16 bytes; the unknown name below takes 4 + 2 * 5 = 14.
    const QByteArray nodeA = string(QStringLiteral("CNodeA"));
    const QByteArray unknown = string(QStringLiteral("CNope"));

    // Without the class nothing tells how long the record is, so the read cannot skip it and ends
    // right after the name.
    QTest::newRow("unknown class")
        << openRecord(1) + unknown + leafRecord() << 40 + 14 << QStringList {} << 0;
    QTest::newRow("unknown class after a good child")
        << openRecord(2) + nodeA + leafRecord() + unknown + leafRecord() << 40 + 16 + 36 + 14
        << QStringList {QStringLiteral("CNodeA")} << 1;
    // The CNodeA was put in place before its own record was read, so it stays, but without a step,
    // as that record never finished.
    QTest::newRow("unknown class in a grandchild")
        << openRecord(1) + nodeA + openRecord(1) + unknown + leafRecord() << 40 + 16 + 40 + 14
        << QStringList {QStringLiteral("CNodeA")} << 0;
    QTest::newRow("empty class name") << openRecord(1) + string(QStringLiteral("")) + leafRecord()
                                      << 40 + 4 << QStringList {} << 0;
    QTest::newRow("null class name")
        << openRecord(1) + fromHex("ffffffff") + leafRecord() << 40 + 4 << QStringList {} << 0;
    // A negative count is damage and not the same as zero children: the read stops right after the
    // count.
    QTest::newRow("negative child count")
        << openRecord(-1) + nodeA + leafRecord() << 40 << QStringList {} << 0;
    QTest::newRow("most negative child count")
        << openRecord(std::numeric_limits<qint32>::min()) << 40 << QStringList {} << 0;
    QTest::newRow("negative count in a child")
        << openRecord(1) + nodeA + openRecord(-5) + nodeA << 40 + 16 + 40
        << QStringList {QStringLiteral("CNodeA")} << 0;
    // The count is followed just as far as the data goes: one child is read, and then the missing
    // class name ends the read.
    QTest::newRow("huge child count")
        << openRecord(0x7fffffff) + nodeA + leafRecord() << 40 + 16 + 36
        << QStringList {QStringLiteral("CNodeA")} << 1;
    QTest::newRow("more children announced than present")
        << openRecord(3) + nodeA + leafRecord() + nodeA + leafRecord() << 40 + 2 * (16 + 36)
        << QStringList {QStringLiteral("CNodeA"), QStringLiteral("CNodeA")} << 2;
    // 12 bytes of version, 4 of length and 2 of the 4 name bytes make 18.
    QTest::newRow("cut in the name")
        << recordVersion() + fromHex("00000004 0061") << 18 << QStringList {} << 0;
    QTest::newRow("cut in the colour")
        << recordVersion() + fromHex("ffffffff 0000007a 0000007a") << 24 << QStringList {} << 0;
    QTest::newRow("cut before the flag")
        << recordVersion() + fromHex("ffffffff") + defaultColour() << 32 << QStringList {} << 0;
    QTest::newRow("cut before the count")
        << recordVersion() + fromHex("ffffffff") + defaultColour() + fromHex("00000001") << 36
        << QStringList {} << 0;
    QTest::newRow("cut in a class name")
        << openRecord(1) + fromHex("0000000c 0043 004e") << 40 + 8 << QStringList {} << 0;
    // The first 20 bytes are the version, the null name and red, so the cut falls inside the
    // colour.
    QTest::newRow("child record cut")
        << openRecord(1) + nodeA + leafRecord().left(20) << 40 + 16 + 20
        << QStringList {QStringLiteral("CNodeA")} << 0;
    // The base record is complete and has counted its step before the derived class looks for its
    // 4 bytes, hence 1.
    QTest::newRow("host field missing")
        << openRecord(1) + string(QStringLiteral("CExtraNode")) + leafRecord() << 40 + 24 + 36
        << QStringList {QStringLiteral("CExtraNode")} << 1;
}

void tst_Serialization::corruptRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, stop);
    QFETCH(QStringList, children);
    QFETCH(int, steps);

    DocumentHolder holder;
    IModelObject *target = addNode(holder.document, QStringLiteral("target"));
    CCountingProgress progress;
    const ReadResult outcome = readRecord(target, bytes, &progress);
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.position, qint64(stop));
    QCOMPARE(childClasses(target), children);
    QCOMPARE(progress.steps, steps);
}

void tst_Serialization::everyTruncatedRecordFails()
{
    IModelObject source;
    source.setName(QStringLiteral("root"));
    auto *extra = addNode<CExtraNode>(&source, QStringLiteral("extra"));
    extra->extra = 3;
    addNode<CNodeB>(addNode(extra, QStringLiteral("inner")), QStringLiteral("deep"));
    addNode<IModelObject>(&source);
    const QByteArray bytes = recordOf(&source, true);

    for (int size = 0; size <= bytes.size(); ++size) {
        DocumentHolder holder;
        // A new target for each length, so no round finds children left by the one before.
        IModelObject *target = addNode(holder.document, QStringLiteral("target"));
        const QByteArray prefix = bytes.left(size);
        CCountingProgress progress;
        const ReadResult outcome = readRecord(target, prefix, &progress);
        const bool complete = size == bytes.size();
        // The two must differ: a shortened record has to fail, and the whole one has to succeed.
        QVERIFY2(outcome.failed != complete, qPrintable(QStringLiteral("%1 bytes").arg(size)));
        QVERIFY(progress.steps <= 5);
        // The source has five objects and the root steps last, so the fifth step comes only with
        // the whole record.
        QCOMPARE(progress.steps == 5, complete);
    }
}

// R(K) below D(A, B, R); sections of R and then of K.
void tst_Serialization::corruptReferences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QStringList>("ofR");
    QTest::addColumn<QStringList>("ofK");

    const QByteArray empty = sectionVersion() + int32(0);
    const QByteArray locationA = fromHex("00000001 00000000");
    const QString a = QStringLiteral("A");

    // 12 bytes of version and 4 of count make the 16 used in the positions below. A negative count
    // stops the read there, before the location.
    QTest::newRow("negative reference count") << sectionVersion() + int32(-1) + locationA + empty
                                              << 16 << QStringList {} << QStringList {};
    // The location is read in full before it is resolved, so the stop lies behind it: 16 + 8 + 8 =
    // 32. The first reference was good and stays.
    QTest::newRow("index too big")
        << sectionVersion() + int32(2) + locationA + fromHex("00000001 00000009") + empty
        << 16 + 8 + 8 << QStringList {a} << QStringList {};
    QTest::newRow("negative index")
        << sectionVersion() + int32(1) + fromHex("00000001 ffffffff") + empty << 16 + 8
        << QStringList {} << QStringList {};
    // Index 0 finds A, which has no child 0.
    QTest::newRow("path through a leaf")
        << sectionVersion() + int32(1) + fromHex("00000002 00000000 00000000") + empty << 16 + 12
        << QStringList {} << QStringList {};
    QTest::newRow("negative location count")
        << sectionVersion() + int32(1) + fromHex("ffffffff 00000000") + empty << 16 + 4
        << QStringList {} << QStringList {};
    QTest::newRow("location cut") << sectionVersion() + int32(1) + fromHex("00000002 00000000")
                                  << 16 + 8 << QStringList {} << QStringList {};
    QTest::newRow("huge reference count") << sectionVersion() + int32(0x7fffffff) + locationA
                                          << 16 + 8 << QStringList {a} << QStringList {};
    // The index 7 is in K's section; R's own was finished before it and keeps its reference.
    QTest::newRow("bad location in a child's section")
        << sectionVersion() + int32(1) + locationA + sectionVersion() + int32(1)
            + fromHex("00000001 00000007") + empty
        << 16 + 8 + 16 + 8 << QStringList {a} << QStringList {};
    QTest::newRow("child's section missing")
        << sectionVersion() + int32(1) + locationA << 16 + 8 << QStringList {a} << QStringList {};
    QByteArray seventeenA;
    QStringList seventeenNames;
    for (int i = 0; i < 17; ++i) {
        seventeenA += locationA;
        seventeenNames << a;
    }
    // Seventeen whole locations of 8 bytes and the 4-byte count of another, 156 bytes with the
    // head. Those read before the cut must be applied, even when references are gathered in
    // batches.
    QTest::newRow("cut after a batch of references")
        << sectionVersion() + int32(18) + seventeenA + fromHex("00000001") << 16 + 17 * 8 + 4
        << seventeenNames << QStringList {};
    QTest::newRow("cut in the version")
        << fromHex("00000000 0000") << 6 << QStringList {} << QStringList {};
}

void tst_Serialization::corruptReferences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, stop);
    QFETCH(QStringList, ofR);
    QFETCH(QStringList, ofK);

    DocumentHolder holder;
    addNode(holder.document, QStringLiteral("A"));
    addNode(holder.document, QStringLiteral("B"));
    IModelObject *r = addNode(holder.document, QStringLiteral("R"));
    IModelObject *k = addNode(r, QStringLiteral("K"));

    const ReadResult outcome = readReferenceSections(r, bytes);
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.position, qint64(stop));
    QCOMPARE(referenceNames(r), ofR);
    QCOMPARE(referenceNames(k), ofK);
}

void tst_Serialization::everyTruncatedReferencesFails()
{
    DocumentHolder holder(new CTestDocument(QStringLiteral("D")));
    IModelObject *a = addNode(holder.document, QStringLiteral("A"));
    IModelObject *r = addNode(holder.document, QStringLiteral("R"));
    IModelObject *k = addNode(r, QStringLiteral("K"));
    addNode(r, QStringLiteral("L"));
    r->addReference(a, nullptr);
    k->addReference(holder.document, nullptr);
    k->addReference(a, nullptr);
    const QByteArray bytes = written([&](IModelStream &s) { r->writeReferences(&s); });
    // Three sections of 16 for R, K and L, then 8 for the path to A, 4 for the empty path to the
    // document and 8 for A again: 68 bytes.
    QCOMPARE(bytes.size(), 3 * 16 + 8 + 4 + 8);

    DocumentHolder other(new CTestDocument(QStringLiteral("D")));
    addNode(other.document, QStringLiteral("A"));
    IModelObject *target = addNode(other.document, QStringLiteral("R"));
    addNode(target, QStringLiteral("K"));
    addNode(target, QStringLiteral("L"));
    // The rounds read into the same target, so each meets the references left by the one before.
    // The last, complete read must still leave K with exactly D, A.
    for (int size = 0; size <= bytes.size(); ++size) {
        const QByteArray prefix = bytes.left(size);
        const ReadResult outcome = readReferenceSections(target, prefix);
        QVERIFY2(outcome.failed != (size == bytes.size()),
                 qPrintable(QStringLiteral("%1 bytes").arg(size)));
    }
    QCOMPARE(referenceNames(target->child(0)),
             (QStringList {QStringLiteral("D"), QStringLiteral("A")}));
}

// Without a document, no location has anything to resolve against.
void tst_Serialization::referencesWithoutDocument()
{
    IModelObject detached;
    // An empty path leads to the document itself, the one target that needs no index, yet here
    // there is no document to return.
    const QByteArray bytes = sectionVersion() + int32(1) + fromHex("00000000");
    const ReadResult outcome = readReferenceSections(&detached, bytes);
    QVERIFY(outcome.failed);
    QCOMPARE(detached.referenceSize(), 0);
}

void tst_Serialization::referrerLeavesWhileRead()
{
    // The first reference (A) makes the referrer leave; the next ones (B, the document itself)
    // find their targets in the document, and a referrer outside it takes none of them.
    DocumentHolder holder;
    IModelObject *a = addNode(holder.document, QStringLiteral("A"));
    IModelObject *b = addNode(holder.document, QStringLiteral("B"));
    auto *leaving = new CLeavingNode;
    leaving->insertInto(holder.document, nullptr);
    // Three locations: {0} for A, {1} for B and the empty path for the document, which has no
    // index after its count.
    const QByteArray bytes
        = sectionVersion() + int32(3) + fromHex("00000001 00000000 00000001 00000001 00000000");
    const ReadResult outcome = readReferenceSections(leaving, bytes);
    // Outside the document the object has no parent to delete it. It is taken over before the
    // checks, which return on failure.
    const std::unique_ptr<CLeavingNode> owned(leaving);
    // Dropping the references is no damage to the data, so the read goes on to the end and
    // succeeds.
    QVERIFY(!outcome.failed);
    QVERIFY(outcome.atEnd);
    QVERIFY(!leaving->parentObject());
    QCOMPARE(leaving->referenceSize(), 0);
    QCOMPARE(referrerCount(a, leaving), 0);
    QCOMPARE(referrerCount(b, leaving), 0);
    // The document was the third target and must not list the departed object either.
    QVERIFY(!holder.document->referrers().hasNext());
}

// A chain of levels objects below the document, as CDocumentBase::read takes it.
void tst_Serialization::nestingLimit_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("failed");

    QTest::newRow("at the limit") << DocModel::kMaxTreeDepth << false;
    QTest::newRow("one level too deep") << DocModel::kMaxTreeDepth + 1 << true;
}

void tst_Serialization::nestingLimit()
{
    QFETCH(int, levels);
    QFETCH(bool, failed);

    // 16 bytes of class name and 40 of record make 56 for each level, and each announces one
    // child.
    const QByteArray level = string(QStringLiteral("CNodeA")) + openRecord(1);
    // The document's own record version, then its object record.
    QByteArray bytes = fromHex("00000000 00000000 00000001") + openRecord(1);
    bytes.reserve(bytes.size() + levels * level.size() + 4);
    // Starts at 1 because the innermost object is added after the loop with no children, which
    // makes the full number of levels.
    for (int i = 1; i < levels; ++i)
        bytes += level;
    bytes += string(QStringLiteral("CNodeA")) + openRecord(0) + fromHex("ffffffff");

    DocumentHolder holder;
    const ReadResult outcome = readRecord(holder.document, bytes);
    QCOMPARE(outcome.failed, failed);
    // The expected stop is made of 52 bytes of document version and record, 56 for each level
    // above the last, and 16 for the class name, which is read before the depth is refused.
    if (failed) {
        // The record that is too deep is not read at all.
        QCOMPARE(outcome.position, qint64(12 + 40 + (levels - 1) * level.size() + 16));
    } else {
        QVERIFY(outcome.atEnd);
        int depth = 0;
        // Goes down while there is exactly one child and counts the steps, without recursion.
        for (IModelObject *object = holder.document; object->childSize() == 1;
             object = object->child(0))
            ++depth;
        QCOMPARE(depth, levels);
    }

    // destroy() would run the hooks up the whole chain at every level; a plain delete of the
    // detached chain, which nothing refers to, keeps the test fast.
    if (holder.document->childSize() == 1) {
        IModelObject *top = holder.document->child(0);
        // Detached first, so the document no longer holds the object when it is deleted.
        top->moveTo(nullptr, nullptr);
        delete top;
    }
    QCOMPARE(holder.document->childSize(), 0);
}

QTEST_GUILESS_MAIN(tst_Serialization)
#include "tst_objectstreaming.moc"
