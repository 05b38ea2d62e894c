// SPDX-License-Identifier: MIT
// Undo and redo change the very object each record was made for, whatever changed place in the
// meantime without a record, and give back exactly the state they undo.

#include "JournalEdits.h"
#include "fixtures.h"

#include <docmodel/ValueUndo.h>

#include <QtTest/QtTest>

#include <functional>

namespace {

// The whole tree as text: each object with its colour, references (by name) and children, in
// order. With sorted set, siblings are listed by name instead, for the cases in which a deleted
// object comes back at its former index among siblings that were reordered meanwhile.
QString dump(const IModelObject *object, bool sorted = false)
{
    // The tree from build() reads: Document {P1 {k3 >e,d {kc}; k2; k1}; P2 {d >k3; e}}. Names
    // stand for objects, so two separately built trees can be compared.
    QString text = object->name();
    // The default colour is left out. After the "recolour" edit k3 is listed as k3#ffff0000.
    if (object->color() != 0xff7a7a7a)
        text += QStringLiteral("#%1").arg(object->color(), 0, 16);
    if (object->referenceSize() > 0) {
        QStringList references;
        // References keep their order even when sorted is set; only siblings are rearranged.
        for (int i = 0; i < object->referenceSize(); ++i)
            references.append(object->reference(i)->name());
        text += QStringLiteral(" >") + references.join(QLatin1Char(','));
    }
    QStringList children;
    for (int i = 0; i < object->childSize(); ++i)
        children.append(dump(object->child(i), sorted));
    if (sorted)
        children.sort();
    if (!children.isEmpty())
        text += QStringLiteral(" {") + children.join(QStringLiteral("; ")) + QLatin1Char('}');
    return text;
}

// Depth first, with the root itself included; the first object of that name wins. Null if there is
// none.
IModelObject *find(IModelObject *root, const QString &name)
{
    if (root->name() == name)
        return root;
    for (int i = 0; i < root->childSize(); ++i) {
        if (IModelObject *found = find(root->child(i), name))
            return found;
    }
    return nullptr;
}

// The objects of a built tree by their first names, which edits may change.
using Objects = QHash<QString, IModelObject *>;

// P1 {k3 {kc} >e,d; k2; k1}, P2 {d >k3; e}: sorting P1 turns it around, and k3 is first.
Objects build(TreeFixture &f)
{
    IModelObject *p1 = f.add(&f.document, QStringLiteral("P1"));
    IModelObject *p2 = f.add(&f.document, QStringLiteral("P2"));
    IModelObject *k3 = f.add(p1, QStringLiteral("k3"));
    f.add(p1, QStringLiteral("k2"));
    f.add(p1, QStringLiteral("k1"));
    f.add(k3, QStringLiteral("kc"));
    IModelObject *d = f.add(p2, QStringLiteral("d"));
    IModelObject *e = f.add(p2, QStringLiteral("e"));
    // Added after all objects exist, since k3 and d refer to each other across the two parents.
    k3->addReference(e, nullptr);
    k3->addReference(d, nullptr);
    d->addReference(k3, nullptr);
    Objects objects;
    // The keys stay the same when an edit renames an object, so a later step still reaches k3
    // after it has become "t". A pointer does not survive the deletion of its object, however.
    for (const char *name : {"P1", "P2", "k3", "k2", "k1", "kc", "d", "e"})
        objects.insert(QLatin1String(name), find(&f.document, QLatin1String(name)));
    objects.insert(QStringLiteral("doc"), &f.document);
    return objects;
}

using Step = std::function<void(const Objects &objects)>;

IModelObject *at(IModelObject *document, const char *name)
{
    IModelObject *object = find(document, QLatin1String(name));
    // A missing name is a mistake in the test itself, so it is caught here and not handed on as
    // null.
    Q_ASSERT(object);
    return object;
}

struct Edit
{
    const char *name;
    // Runs on two separate trees, so it may reach objects only through the map it is given.
    Step step;
    // Whether k3 itself is deleted.
    bool deletesTarget;
};

// Each edit changes k3 or its child kc, the objects that the changes below move directly or along
// with their surroundings.
const Edit edits[] = {
    {"rename", [](const Objects &o) { o["k3"]->setName(QStringLiteral("t")); }, false},
    {"recolour", [](const Objects &o) { o["k3"]->setColor(0xffff0000); }, false},
    {"rename below", [](const Objects &o) { o["kc"]->setName(QStringLiteral("kx")); }, false},
    {"duplicate reference", [](const Objects &o) { o["k3"]->addReference(o["e"], nullptr); },
     false},
    {"remove reference", [](const Objects &o) { o["k3"]->removeReference(0); }, false},
    {"create below",
     [](const Objects &o) {
         auto *object = new CNodeA(QStringLiteral("new"));
         object->setName(QStringLiteral("new"));
         object->insertInto(o["k3"], nullptr);
     },
     false},
    {"delete below", [](const Objects &o) { o["kc"]->destroy(); }, false},
    {"delete", [](const Objects &o) { o["k3"]->destroy(); }, true},
};

struct Change
{
    const char *name;
    // Carried out while recording is off, so the stack knows nothing of the move.
    Step step;
    // Whether it moves k3 itself.
    bool movesTarget;
};

// Starting from k3, k2, k1 in P1: "sort" gives k1, k2, k3, "sibling to the front" gives k1, k3,
// k2, and "appended" gives k2, k1, k3. "parents swapped" puts P2 in front of P1, and "to another
// parent" puts k3 in front of d.
const Change changes[] = {
    {"sort", [](const Objects &o) { o["P1"]->sortChildren(); }, false},
    {"sibling to the front", [](const Objects &o) { o["k1"]->moveTo(o["P1"], o["P1"]->child(0)); },
     false},
    {"parents swapped", [](const Objects &o) { o["P2"]->moveTo(o["doc"], o["P1"]); }, false},
    {"to another parent", [](const Objects &o) { o["k3"]->moveTo(o["P2"], o["d"]); }, true},
    {"appended", [](const Objects &o) { o["P1"]->appendChild(o["k3"]); }, true},
};

} // namespace

class tst_UndoTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }
    void renameThenSort();
    void createThenMove();
    void afterUnrecordedChange_data();
    void afterUnrecordedChange();
    void objectMovedOutIsLeftAlone();
    void duplicateReferences_data();
    void duplicateReferences();
    void hostField();
};

void tst_UndoTargets::renameThenSort()
{
    TreeFixture f;
    IModelObject *x = f.add(&f.document, QStringLiteral("X"));
    IModelObject *b = f.add(&f.document, QStringLiteral("B"));
    f.record();
    x->setName(QStringLiteral("Zed"));
    f.document.sortChildren();
    // X stood at index 0 when it was renamed, and now B does. An undo that went by the old index
    // would rename B.
    QCOMPARE(f.document.child(0), b);
    // Sorting added no entry although recording was on, so this undo takes back the rename, and
    // the order stays sorted.
    f.stack()->undo();
    QCOMPARE(x->name(), QStringLiteral("X"));
    QCOMPARE(b->name(), QStringLiteral("B"));
    QCOMPARE(f.document.child(0), b);
    f.stack()->redo();
    QCOMPARE(x->name(), QStringLiteral("Zed"));
    QCOMPARE(b->name(), QStringLiteral("B"));
}

void tst_UndoTargets::createThenMove()
{
    TreeFixture f;
    IModelObject *a = f.add(&f.document, QStringLiteral("A"));
    f.record();
    IModelObject *b = f.add(&f.document, QStringLiteral("B"));
    f.stack()->setEnabled(false);
    // B was created at index 1 and now stands at 0, with A at 1. The undo has to remove B and not
    // the object at the old index.
    b->moveTo(&f.document, a);
    f.record();
    f.stack()->undo();
    QCOMPARE(f.document.childSize(), 1);
    QCOMPARE(f.document.child(0), a);
    QCOMPARE(a->name(), QStringLiteral("A"));
    f.stack()->redo();
    // B comes back where it stood when its creation was undone.
    QCOMPARE(dump(&f.document), QStringLiteral("Document {B; A}"));
}

void tst_UndoTargets::afterUnrecordedChange_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("change");
    for (int e = 0; e < int(std::size(edits)); ++e) {
        for (int c = 0; c < int(std::size(changes)); ++c) {
            // The step would use k3 after its deletion. Eight edits with five changes make 40
            // pairs, and leaving out these two gives 38 rows.
            if (edits[e].deletesTarget && changes[c].movesTarget)
                continue;
            QTest::addRow("%s, %s", edits[e].name, changes[c].name) << e << c;
        }
    }
}

void tst_UndoTargets::afterUnrecordedChange()
{
    QFETCH(int, edit);
    QFETCH(int, change);
    const Edit &e = edits[edit];
    const Change &c = changes[change];
    // A deleted object comes back at its former index among siblings that may have moved.
    const bool sorted = e.deletesTarget;

    // What undo and redo must give: the unrecorded change alone, and then the edit on top.
    TreeFixture expected;
    const Objects expectedObjects = build(expected);
    // The reference tree takes the change first and the edit second, so its text between the two
    // is what an undo must produce. The tree under test takes them the other way round.
    c.step(expectedObjects);
    const QString changedOnly = dump(&expected.document, sorted);
    e.step(expectedObjects);
    const QString changedAndEdited = dump(&expected.document, sorted);

    TreeFixture f;
    const Objects objects = build(f);
    f.record();
    e.step(objects);
    // Without an entry the undo below would do nothing, so first make sure the edit was recorded.
    QVERIFY(f.stack()->canUndo());
    f.stack()->setEnabled(false);
    c.step(objects);
    f.record();
    QCOMPARE(f.stack()->canRedo(), false);

    f.stack()->undo();
    QCOMPARE(dump(&f.document, sorted), changedOnly);
    f.stack()->redo();
    QCOMPARE(dump(&f.document, sorted), changedAndEdited);
    // One more undo shows that the entry made by the redo also finds its object in the new place.
    f.stack()->undo();
    QCOMPARE(dump(&f.document, sorted), changedOnly);
}

void tst_UndoTargets::objectMovedOutIsLeftAlone()
{
    TreeFixture f;
    build(f);
    f.record();
    IModelObject *k3 = at(&f.document, "k3");
    k3->setName(QStringLiteral("t"));
    // Takes k3 with its child out of the document but does not delete it, so the rename's record
    // no longer finds its object there.
    k3->moveTo(nullptr, nullptr);
    const QString inside = dump(&f.document);
    const QString outside = dump(k3);
    f.stack()->undo();
    QCOMPARE(dump(&f.document), inside);
    QCOMPARE(dump(k3), outside);
    // The undo changed nothing, so there must be nothing to redo either.
    QVERIFY(!f.stack()->canRedo());
    // Outside the tree no parent deletes k3 any more, so the test does it.
    k3->destroy();
}

void tst_UndoTargets::duplicateReferences_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("add");

    QTest::newRow("add the first again") << QStringList({"A", "B"}) << 2 << true;
    // Inserting A at index 2 gives A, B, A, A. Both neighbours look the same in the result, so the
    // index has to be kept exactly.
    QTest::newRow("add in front of a twin") << QStringList({"A", "B", "A"}) << 2 << true;
    QTest::newRow("remove the second twin") << QStringList({"A", "B", "A"}) << 2 << false;
    QTest::newRow("remove the first twin") << QStringList({"A", "B", "A"}) << 0 << false;
    // Removing the B at index 1 leaves A, A, B. The undo must put it back between the twins and
    // not next to the other B.
    QTest::newRow("remove between twins") << QStringList({"A", "B", "A", "B"}) << 1 << false;
}

void tst_UndoTargets::duplicateReferences()
{
    QFETCH(QStringList, before);
    QFETCH(int, index);
    QFETCH(bool, add);

    TreeFixture f;
    const auto [holder, a, b] = f.addAll(&f.document, {"H", "A", "B"});
    for (const QString &name : before)
        holder->addReference(name == QLatin1String("A") ? a : b, nullptr);
    const QByteArray original = snapshot(&f.document);
    f.record();
    // Adding always takes A; removing takes whatever stands at the index.
    if (add)
        holder->insertReference(index, a);
    else
        holder->removeReference(index);
    const QByteArray edited = snapshot(&f.document);
    // An edit without effect would pass all the comparisons below.
    QVERIFY(edited != original);

    // The second round works with the entries that the first undo and redo made, not with the one
    // from the edit.
    for (int round = 0; round < 2; ++round) {
        f.stack()->undo();
        QCOMPARE(snapshot(&f.document), original);
        // Each row refers to A before the edit, so A must still report a referrer after the undo.
        QCOMPARE(a->referrers().hasNext(), before.contains(QStringLiteral("A")) || add);
        f.stack()->redo();
        QCOMPARE(snapshot(&f.document), edited);
    }
}

void tst_UndoTargets::hostField()
{
    TreeFixture f;
    IModelObject *group = f.add(&f.document, QStringLiteral("G"));
    auto *shape = f.add<CWidthNode>(group, QStringLiteral("S"));
    f.add(&f.document, QStringLiteral("Z"));
    f.record();

    shape->setWidth(5);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Width \"S\""));
    // Setting the same width must add no entry. Otherwise the second undo below would only go from
    // 5 to 5 and not reach 0.
    shape->setWidth(5);
    {
        // The operation joins both edits into one entry, so a single undo has to restore the width
        // and the name.
        COperation both(&f.document);
        shape->setWidth(7);
        shape->setName(QStringLiteral("T"));
    }
    f.stack()->undo();
    QCOMPARE(shape->width(), 5);
    QCOMPARE(shape->name(), QStringLiteral("S"));
    f.stack()->undo();
    QCOMPARE(shape->width(), 0);
    f.stack()->redo();
    QCOMPARE(shape->width(), 5);

    // Deleted and brought back, with its parent sorted behind another object meanwhile.
    group->destroy();
    f.stack()->setEnabled(false);
    f.document.sortChildren();
    f.record();
    // Deleting the group took the shape along, so the old shape pointer must not be used from here
    // on.
    QCOMPARE(dump(&f.document), QStringLiteral("Document {Z}"));
    f.stack()->undo();
    // The undo built the shape anew, so it is looked up by name. The cast also checks that it came
    // back with its own class.
    auto *back = qobject_cast<CWidthNode *>(at(&f.document, "S"));
    QVERIFY(back);
    QCOMPARE(back->width(), 5);
    // This entry was recorded for the shape that has since been deleted. It now has to find the
    // recreated one and set its width back to 0.
    f.stack()->undo();
    QCOMPARE(back->width(), 0);
    f.stack()->redo();
    QCOMPARE(back->width(), 5);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Width \"S\""));
}

QTEST_GUILESS_MAIN(tst_UndoTargets)

#include "tst_undotargets.moc"
