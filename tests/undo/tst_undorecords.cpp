// SPDX-License-Identifier: MIT
#include "TreeHelpers.h"
#include "fixtures.h"

#include "undo/AttributeUndo.h"
#include "undo/BufferUndo.h"
#include "undo/CreateUndo.h"
#include "undo/DestroyUndo.h"
#include "undo/ReferenceUndo.h"

#include <QtTest/QtTest>

#include <iterator>
#include <memory>

namespace {

// Records every name it is given before it takes it.
class CRenamingNode : public IModelObject
{
    Q_OBJECT

public:
    CRenamingNode() = default;
    void setName(const QString &name) override
    {
        // The call is noted first, so the list shows that the override ran, whatever the base
        // class then does with the name.
        calls.append(name);
        IModelObject::setName(name);
    }

    QStringList calls;
};

// Reads back a number and a string, then tries to read past them.
class CProbeBufferUndo final : public CBufferUndo
{
public:
    using CBufferUndo::CBufferUndo;
    using CBufferUndo::finishWriting;

    void applyBuffer(IModelStream *stream, CDocumentBase *document) override
    {
        // Counting the calls lets the test tell a second application from values left over by the
        // first. Clearing number and readText below serves the same end.
        ++applied;
        seenDocument = document;
        seenTarget = target(document);
        number = 0;
        readText.clear();
        *stream >> number >> readText;
        // Reading exactly what was written must not fail. The flag is taken before the surplus
        // read below, which is meant to fail.
        failedAfterData = stream->isFailed();
        qint32 more = 0;
        *stream >> more;
        // Only the failure counts here; the value read into more is dropped.
        failedPastEnd = stream->isFailed();
    }

    int applied = 0;
    CDocumentBase *seenDocument = nullptr;
    IModelObject *seenTarget = nullptr;
    qint32 number = 0;
    QString readText;
    // Both flags start with the value the test does not accept, so it cannot pass if applyBuffer()
    // never ran.
    bool failedAfterData = true;
    bool failedPastEnd = false;
};

// A0 >A1,A2; A1; A2 {G} >A1.
struct LocationTree
{
    // Plain pointers that own nothing. Destroying A2 also deletes G, so after that only a0 and a1
    // may be used.
    IModelObject *a0;
    IModelObject *a1;
    IModelObject *a2;
    IModelObject *g;
};

// Each record works on A2, on G below it, or on a reference to A2.
const struct
{
    // Goes into the names of the test rows.
    const char *name;
    // Called while the whole tree stands, because a record takes down the place of its objects
    // when it is made. The caller owns the result.
    CUndoOperation *(*make)(const LocationTree &t);
} locationRecords[] = {
    {"color",
     [](const LocationTree &t) -> CUndoOperation * {
         // The colour differs from the default 0xff7a7a7a that A2 has, so applying the record in
         // place is a real change.
         return new CColorUndo(t.a2, 0xffff0000, QString());
     }},
    {"color below",
     [](const LocationTree &t) -> CUndoOperation * {
         // G is not deleted directly but goes along with its parent A2, so here the place is lost
         // one level further up.
         return new CColorUndo(t.g, 0xffff0000, QString());
     }},
    {"text",
     [](const LocationTree &t) -> CUndoOperation * {
         return new CTextUndo(t.a2, QStringLiteral("Old"), QString());
     }},
    {"create",
     [](const LocationTree &t) -> CUndoOperation * { return new CCreateUndo(t.a2, QString()); }},
    {"destroy",
     [](const LocationTree &t) -> CUndoOperation * {
         // G is still there when this record is applied in place, so the record adds another child
         // to A2.
         return new CDestroyUndo(t.a2, t.g, QString());
     }},
    {"restore reference, holder",
     [](const LocationTree &t) -> CUndoOperation * {
         // Here the holder A2 is what disappears, while the referenced A1 stays. In the two rows
         // with A0 as holder it is the other way round.
         return new CReferenceUndo(CReferenceUndo::REFERENCE_RESTORE, t.a2, t.a1, 0, QString());
     }},
    {"remove reference, holder",
     [](const LocationTree &t) -> CUndoOperation * {
         return new CReferenceUndo(CReferenceUndo::REFERENCE_REMOVE, t.a2, t.a1, 0, QString());
     }},
    {"restore reference, reference",
     [](const LocationTree &t) -> CUndoOperation * {
         return new CReferenceUndo(CReferenceUndo::REFERENCE_RESTORE, t.a0, t.a2, 0, QString());
     }},
    {"remove reference, reference",
     [](const LocationTree &t) -> CUndoOperation * {
         // The index is 1 because A0 refers to A1 at 0 and to A2 at 1.
         return new CReferenceUndo(CReferenceUndo::REFERENCE_REMOVE, t.a0, t.a2, 1, QString());
     }},
};

} // namespace

class tst_UndoRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void undoDeletionAtIndex_data();
    void undoDeletionAtIndex();
    void recreatedObjectAnnouncesItsState_data();
    void recreatedObjectAnnouncesItsState();
    void redoRemovesReferrersReferenceFirst();
    void reinsertingReference_data();
    void reinsertingReference();
    void removingReferenceTakesTheOneAdded();
    void textUndoRunsOverride();
    void bufferAppendsAndReadsFromStart_data();
    void bufferAppendsAndReadsFromStart();
    void unresolvedLocation_data();
    void unresolvedLocation();
};

void tst_UndoRecords::initTestCase()
{
    // Undoing a deletion has to build objects again by their class, so the factory is set up once
    // before the first test.
    testFactory();
}

void tst_UndoRecords::undoDeletionAtIndex_data()
{
    QTest::addColumn<int>("index");

    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 1;
    QTest::newRow("last") << 2;
}

void tst_UndoRecords::undoDeletionAtIndex()
{
    QFETCH(int, index);

    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    QList<IModelObject *> children;
    // Three different classes, so that an object recreated with the wrong class is noticed as well
    // as one at the wrong index.
    children << f.add<CNodeA>(parent, QStringLiteral("K0"))
             << f.add<CNodeB>(parent, QStringLiteral("K1"))
             << f.add<CExtraNode>(parent, QStringLiteral("K2"));
    // Set before recording starts, so the value has no entry of its own. In the row "last" it can
    // come back only from the deletion's record.
    static_cast<CExtraNode *>(children.at(2))->extra = 7;
    f.record();

    children.at(index)->destroy();
    QCOMPARE(parent->childSize(), 2);
    f.stack()->undo();

    QCOMPARE(childNames(parent), QStringList({"K0", "K1", "K2"}));
    QCOMPARE(childClasses(parent), QStringList({"CNodeA", "CNodeB", "CExtraNode"}));
    for (int i = 0; i < 3; ++i) {
        // The deleted object is replaced by a new one, so its old pointer is neither followed nor
        // compared. The siblings must be the same objects as before and not copies.
        if (i != index)
            QVERIFY(parent->child(i) == children.at(i));
    }
    QCOMPARE(static_cast<CExtraNode *>(parent->child(2))->extra, 7);
}

void tst_UndoRecords::recreatedObjectAnnouncesItsState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("color");
    // How often the restored object may appear in displaySources: not at all if it equals a fresh
    // object, otherwise once.
    QTest::addColumn<int>("announcements");

    // A fresh CNodeA has an empty name and the default colour.
    QTest::newRow("as a fresh object") << QString() << 0xff7a7a7au << 0;
    QTest::newRow("other name") << "Named" << 0xff7a7a7au << 1;
    QTest::newRow("other colour") << QString() << 0xff00ff00u << 1;
    // Two differing values still make one announcement, not one for each value.
    QTest::newRow("other name and colour") << "Named" << 0xff00ff00u << 1;
}

void tst_UndoRecords::recreatedObjectAnnouncesItsState()
{
    QFETCH(QString, name);
    QFETCH(uint, color);
    QFETCH(int, announcements);

    TreeFixture f;
    f.add(&f.document, QStringLiteral("Before"));
    f.add(&f.document, QStringLiteral("After"));
    auto *object = new CNodeA;
    object->setName(name);
    object->setColor(color);
    // Inserted in front of "After", so the object stands at index 1, between the two others. That
    // is where it is looked for after the record is applied.
    object->insertInto(&f.document, f.document.child(1));
    // The record is made while the object is still in its place. Recording is off until record()
    // below, so destroy() adds no entry and this record is the only way back.
    auto record = std::make_unique<CDestroyUndo>(&f.document, object, QStringLiteral("Delete"));
    object->destroy();
    QCOMPARE(childNames(&f.document), QStringList({"Before", "After"}));
    f.record();

    // Announcements made while building the tree must not be counted.
    f.document.displaySources.clear();
    {
        // The operation collects what apply() does. Its text has to be read before the block ends,
        // as it is gone afterwards.
        CModelOperation operation(&f.document, QString());
        record->apply(&f.document);
        // The state is read back before the object comes in, so the creation bears its name.
        QCOMPARE(operation.text(), QStringLiteral("Create ") + name);
    }
    QCOMPARE(f.document.childSize(), 3);
    IModelObject *restored = f.document.child(1);
    QCOMPARE(restored->name(), name);
    QCOMPARE(restored->color(), QRgb(color));
    QCOMPARE(f.document.displaySources.count(restored), announcements);
    // The total equals the count for the restored object, so no other object announced anything.
    QCOMPARE(f.document.displaySources.size(), announcements);
}

void tst_UndoRecords::redoRemovesReferrersReferenceFirst()
{
    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    IModelObject *referrer = f.add(&f.document, QStringLiteral("R"));
    IModelObject *object = f.add(parent, QStringLiteral("Obj"));
    // The reference comes from outside the deleted object, so the deletion has to take it away and
    // the undo has to bring it back.
    referrer->addReference(object, nullptr);
    f.record();

    object->destroy();
    QCOMPARE(referrer->referenceSize(), 0);
    f.stack()->undo();
    QCOMPARE(parent->childSize(), 1);
    // The undo builds a new object, so the old pointer must not be used any more. The reference
    // has to lead to the new object and not just to one of the same name.
    IModelObject *restored = parent->child(0);
    QCOMPARE(referenceNames(referrer), QStringList({"Obj"}));
    QVERIFY(referrer->reference(0) == restored);

    // Cleared so that the log holds the steps of the redo alone.
    f.document.log.clear();
    f.stack()->redo();
    // The reference goes while its target is still in the tree; only then is the child removed.
    QCOMPARE(f.document.log, QStringList({"ref R>Obj", "child Obj"}));
    QCOMPARE(parent->childSize(), 0);
    QCOMPARE(referrer->referenceSize(), 0);

    // A second undo shows that the redo recorded its steps anew, for the object the first undo had
    // built.
    f.stack()->undo();
    QCOMPARE(childNames(parent), QStringList({"Obj"}));
    QCOMPARE(referenceNames(referrer), QStringList({"Obj"}));
    QVERIFY(referrer->reference(0) == parent->child(0));
}

void tst_UndoRecords::reinsertingReference_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("at the front") << 0 << QStringList({"Y", "X0", "X1"});
    QTest::newRow("in the middle") << 1 << QStringList({"X0", "Y", "X1"});
    QTest::newRow("at the size") << 2 << QStringList({"X0", "X1", "Y"});
    // An index past the end is no error: 5 in a list of two appends, just as the size 2 does.
    QTest::newRow("beyond the list") << 5 << QStringList({"X0", "X1", "Y"});
}

void tst_UndoRecords::reinsertingReference()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);

    TreeFixture f;
    IModelObject *holder = f.add(&f.document, QStringLiteral("H"));
    holder->addReference(f.add(&f.document, QStringLiteral("X0")), nullptr);
    holder->addReference(f.add(&f.document, QStringLiteral("X1")), nullptr);
    IModelObject *y = f.add(&f.document, QStringLiteral("Y"));
    f.record();

    // The holder never referred to Y, so the record is built by hand. This allows any index,
    // including ones that no real removal could leave behind.
    CReferenceUndo record(CReferenceUndo::REFERENCE_RESTORE, holder, y, index, QString());
    {
        // The operation gathers the opposite of what the record does and puts it on the stack when
        // the block ends, so undo() may follow only after that.
        CModelOperation operation(&f.document, QString());
        record.apply(&f.document);
        QVERIFY(!operation.isEmpty());
    }
    QCOMPARE(referenceNames(holder), expected);

    // What it recorded removes the reference again.
    f.stack()->undo();
    QCOMPARE(referenceNames(holder), QStringList({"X0", "X1"}));
}

void tst_UndoRecords::removingReferenceTakesTheOneAdded()
{
    TreeFixture f;
    const auto [holder, a, b] = f.addAll(&f.document, {"H", "A", "B"});
    holder->addReference(a, nullptr);
    holder->addReference(b, nullptr);
    f.record();

    // The list holds A and B, so the new reference lands at index 2, and the call returns that
    // index.
    QCOMPARE(holder->addReference(a, nullptr), 2);
    QCOMPARE(referenceNames(holder), QStringList({"A", "B", "A"}));
    // The undo has to take the A at index 2. Taking the first A instead would leave B, A.
    f.stack()->undo();
    QCOMPARE(referenceNames(holder), QStringList({"A", "B"}));
    f.stack()->redo();
    QCOMPARE(referenceNames(holder), QStringList({"A", "B", "A"}));

    // A record whose index no longer holds its reference takes the first occurrence.
    CReferenceUndo exact(CReferenceUndo::REFERENCE_REMOVE, holder, a, 2, QString());
    // Index 1 holds B and not A, so this record does not fit the list from the start.
    CReferenceUndo stale(CReferenceUndo::REFERENCE_REMOVE, holder, a, 1, QString());
    exact.apply(&f.document);
    QCOMPARE(referenceNames(holder), QStringList({"A", "B"}));
    holder->addReference(a, nullptr);
    // The list is A, B, A again. The record finds B at index 1, so it removes the first A, and B,
    // A remain.
    stale.apply(&f.document);
    QCOMPARE(referenceNames(holder), QStringList({"B", "A"}));
}

void tst_UndoRecords::textUndoRunsOverride()
{
    TreeFixture f;
    auto *node = f.add<CRenamingNode>(&f.document, QStringLiteral("A"));
    // Naming done while the node was added does not count.
    node->calls.clear();

    CTextUndo record(node, QStringLiteral("Old"), QStringLiteral("Rename"));
    QCOMPARE(record.text(), QStringLiteral("Rename"));
    // Applied by hand before recording starts, so the name is set but nothing goes on the stack.
    record.apply(&f.document);
    QCOMPARE(node->calls, QStringList({"Old"}));
    QCOMPARE(node->name(), QStringLiteral("Old"));

    f.record();
    node->setName(QStringLiteral("B"));
    f.stack()->undo();
    f.stack()->redo();
    // "Old" comes from the record applied by hand, "B" from the edit, then "Old" from the undo and
    // "B" from the redo. Each of them has to pass through the override once.
    QCOMPARE(node->calls, QStringList({"Old", "B", "Old", "B"}));
}

void tst_UndoRecords::bufferAppendsAndReadsFromStart_data()
{
    QTest::addColumn<bool>("finishBetween");

    QTest::newRow("one pair of streams") << false;
    QTest::newRow("streams let go between the writes") << true;
}

void tst_UndoRecords::bufferAppendsAndReadsFromStart()
{
    QFETCH(bool, finishBetween);

    TreeFixture f;
    IModelObject *item = f.add(&f.document, QStringLiteral("Item"));
    CProbeBufferUndo record(item, QStringLiteral("Buffer"));
    QCOMPARE(record.text(), QStringLiteral("Buffer"));

    IModelStream *stream = record.writeStream();
    QVERIFY(stream);
    *stream << qint32(7);
    // After finishWriting() the old stream pointer is not used again and a new stream is
    // requested. Without it, writeStream() must return the same stream. Either way the string goes
    // behind the number and does not overwrite it.
    if (finishBetween)
        record.finishWriting();
    else
        QCOMPARE(record.writeStream(), stream);
    *record.writeStream() << QStringLiteral("two");

    // A second application reads the same data again: the buffer is left as it was.
    for (int round = 1; round <= 2; ++round) {
        record.apply(&f.document);
        QCOMPARE(record.applied, round);
        QVERIFY(record.seenDocument == &f.document);
        QVERIFY(record.seenTarget == item);
        QCOMPARE(record.number, 7);
        QCOMPARE(record.readText, QStringLiteral("two"));
        QVERIFY(!record.failedAfterData);
        QVERIFY(record.failedPastEnd);
    }
}

void tst_UndoRecords::unresolvedLocation_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("gone");

    // The row carries the index into locationRecords, as an int needs no registration with the
    // test library. Nine records in two variants make 18 rows.
    for (int k = 0; k < int(std::size(locationRecords)); ++k) {
        QTest::addRow("%s, in place", locationRecords[k].name) << k << false;
        QTest::addRow("%s, gone", locationRecords[k].name) << k << true;
    }
}

void tst_UndoRecords::unresolvedLocation()
{
    QFETCH(int, kind);
    QFETCH(bool, gone);

    TreeFixture f;
    LocationTree t;
    t.a0 = f.add(&f.document, QStringLiteral("A0"));
    t.a1 = f.add(&f.document, QStringLiteral("A1"));
    t.a2 = f.add(&f.document, QStringLiteral("A2"));
    t.g = f.add(t.a2, QStringLiteral("G"));
    t.a0->addReference(t.a1, nullptr);
    t.a0->addReference(t.a2, nullptr);
    t.a2->addReference(t.a1, nullptr);
    IModelObject *a0 = t.a0;
    IModelObject *a1 = t.a1;

    // Made before A2 is destroyed, so that in the "gone" rows the record points to a place that no
    // longer exists.
    std::unique_ptr<CUndoOperation> record(locationRecords[kind].make(t));
    QVERIFY(record);

    // This also takes G and the reference from A0 to A2 away. It happens before recording starts,
    // so the stack stays empty.
    if (gone)
        t.a2->destroy();
    f.record();
    const int factoryCalls = testFactory().calls;
    {
        CModelOperation operation(&f.document, QString());
        record->apply(&f.document);
        // The record is deleted before the operation is checked, so what was recorded must not
        // depend on it.
        record.reset();
        // In place, the record changes the tree and so records the way back.
        QCOMPARE(operation.isEmpty(), gone);
    }
    // In place, it is enough that something was recorded. The checks below are for a record that
    // had to do nothing.
    if (!gone)
        return;
    // The record of a deletion must not even build its object when there is no parent to put it
    // in.
    QCOMPARE(testFactory().calls, factoryCalls);
    QVERIFY(!f.stack()->canUndo());
    QCOMPARE(childNames(&f.document), QStringList({"A0", "A1"}));
    QCOMPARE(referenceNames(a0), QStringList({"A1"}));
    QCOMPARE(a0->name(), QStringLiteral("A0"));
    QCOMPARE(a1->name(), QStringLiteral("A1"));
    QCOMPARE(a0->color(), QRgb(0xff7a7a7a));
    QCOMPARE(a1->color(), QRgb(0xff7a7a7a));
    // No object was attached to one of the remaining nodes in place of the lost parent.
    QCOMPARE(a0->childSize() + a1->childSize(), 0);
}

QTEST_GUILESS_MAIN(tst_UndoRecords)
#include "tst_undorecords.moc"
