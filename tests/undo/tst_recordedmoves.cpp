// SPDX-License-Identifier: MIT
// Moves and sorts as recorded edits, for stacks that record them.

#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>

namespace {

// G1 {m, x, b, x, a (40 more below it)}, G2 {y}: the names repeat so that a sort must be stable
// for undo to be exact.
struct MoveFixture : TreeFixture
{
    MoveFixture()
    {
        g1 = add(&document, QStringLiteral("G1"));
        g2 = add(&document, QStringLiteral("G2"));
        for (const char *name : {"m", "x", "b", "x", "a"})
            add(g1, QLatin1String(name));
        // Since 7 and 13 share no factor, the names run through 0 to 12 in a scrambled cycle. Over
        // 40 children "0" occurs four times and the other names three times each, so the sort
        // meets many ties.
        for (int i = 0; i < 40; ++i)
            add(g1->child(4), QString::number((i * 7) % 13));
        add(g2, QStringLiteral("y"));
        stack()->setRecordsMoves(true);
    }
    IModelObject *g1;
    IModelObject *g2;
};

using Action = std::function<void(MoveFixture &)>;

} // namespace

// Lets a test data column hold an Action and QFETCH take it out again. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace and ahead of the first use.
Q_DECLARE_METATYPE(Action)

class tst_RecordedMoves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }
    void undoAndRedo_data();
    void undoAndRedo();
    void notRecordedByDefault();
    void groupOfMoves();
    void reorderChecksItsOrder();
    void moveInPlaceIsNoEdit_data();
    void moveInPlaceIsNoEdit();
};

void tst_RecordedMoves::undoAndRedo_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("text");

    QTest::newRow("to the front") << Action([](MoveFixture &f) {
        f.g1->child(4)->moveTo(f.g1, f.g1->child(0));
    }) << QStringLiteral("Move a");
    // The first x goes in front of the second, so m, x, b, x, a becomes m, b, x, x, a.
    QTest::newRow("one step back")
        << Action([](MoveFixture &f) { f.g1->child(1)->moveTo(f.g1, f.g1->child(3)); })
        << QStringLiteral("Move x");
    // Appending a child that G1 already holds moves it to the end, and the entry reads like that
    // of moveTo().
    QTest::newRow("to the end") << Action([](MoveFixture &f) { f.g1->appendChild(f.g1->child(0)); })
                                << QStringLiteral("Move m");
    QTest::newRow("to another parent")
        << Action([](MoveFixture &f) { f.g1->child(3)->moveTo(f.g2, f.g2->child(0)); })
        << QStringLiteral("Move x");
    QTest::newRow("a subtree up") << Action([](MoveFixture &f) {
        f.g1->child(4)->moveTo(&f.document, f.g1);
    }) << QStringLiteral("Move a");
    // Child 17 was named (17 * 7) % 13 = 2, hence the expected text.
    QTest::newRow("from deep inside")
        << Action([](MoveFixture &f) { f.g2->appendChild(f.g1->child(4)->child(17)); })
        << QStringLiteral("Move 2");
    QTest::newRow("sort") << Action([](MoveFixture &f) { f.g1->sortChildren(); })
                          << QStringLiteral("Sort G1");
    QTest::newRow("sort many") << Action([](MoveFixture &f) { f.g1->child(4)->sortChildren(); })
                               << QStringLiteral("Sort a");
    // The list differs from 0, 1, 2, 3, 4, so this is a real change. Its entry bears the same text
    // as one from sortChildren().
    QTest::newRow("reorder") << Action([](MoveFixture &f) {
        f.g1->reorderChildren({4, 2, 0, 3, 1});
    }) << QStringLiteral("Sort G1");
}

void tst_RecordedMoves::undoAndRedo()
{
    QFETCH(Action, action);
    QFETCH(QString, text);

    MoveFixture f;
    f.record();
    const QByteArray before = snapshot(&f.document);
    // Pointers in the original order, taken before the action runs, because names cannot tell the
    // two x apart.
    QList<IModelObject *> objects;
    for (int i = 0; i < f.g1->childSize(); ++i)
        objects.append(f.g1->child(i));
    action(f);
    const QByteArray after = snapshot(&f.document);
    // An action that changed nothing would pass the comparison after undo() without proving
    // anything.
    QVERIFY(after != before);
    QCOMPARE(f.stack()->undoText(), text);

    // Each action must land as one entry, since a single undo() has to restore the whole tree. The
    // second round starts from what the first redo() left on the stack, so an entry that works
    // only once fails here.
    for (int round = 0; round < 2; ++round) {
        f.stack()->undo();
        QCOMPARE(snapshot(&f.document), before);
        // The very objects are back in place, not equal ones.
        for (int i = 0; i < objects.size(); ++i)
            QCOMPARE(f.g1->child(i), objects.at(i));
        QCOMPARE(f.stack()->redoText(), text);
        f.stack()->redo();
        QCOMPARE(snapshot(&f.document), after);
        QCOMPARE(f.stack()->undoText(), text);
    }
}

void tst_RecordedMoves::notRecordedByDefault()
{
    // The plain fixture, because MoveFixture turns the recording of moves on in its constructor.
    TreeFixture f;
    IModelObject *a = f.add(&f.document, QStringLiteral("b"));
    f.add(&f.document, QStringLiteral("a"));
    f.record();
    QVERIFY(!f.stack()->recordsMoves());
    // Attached after record(), so that the count covers the three calls below and nothing from the
    // setup.
    QSignalSpy changed(f.stack(), &CModelOperationStack::changed);
    // The children start as b, a, so this append really changes the order, to a, b.
    f.document.appendChild(a);
    f.document.sortChildren();
    a->moveTo(&f.document, nullptr);
    QVERIFY(!f.stack()->canUndo());
    QCOMPARE(changed.count(), 0);
}

void tst_RecordedMoves::groupOfMoves()
{
    // Moves and other edits in one entry come back together, in reverse order.
    MoveFixture f;
    f.record();
    const QByteArray before = snapshot(&f.document);
    {
        // The entry is complete only when the group leaves its scope, so the snapshot and the undo
        // come after the closing brace.
        COperation group(&f.document, QStringLiteral("Tidy"));
        f.g1->child(0)->setName(QStringLiteral("z"));
        f.g1->sortChildren();
        // The steps depend on each other's indices. Renaming m to z and sorting gives a, b, x, x,
        // z, so child 0 is now a. Once it has gone to G2, child 1 is the first x, which destroy()
        // removes. Undoing in any other order would meet the wrong positions.
        f.g1->child(0)->moveTo(f.g2, nullptr);
        f.g2->sortChildren();
        f.g1->child(1)->destroy();
    }
    const QByteArray after = snapshot(&f.document);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Tidy"));
    f.stack()->undo();
    QCOMPARE(snapshot(&f.document), before);
    f.stack()->redo();
    QCOMPARE(snapshot(&f.document), after);
    QCOMPARE(childNames(f.g2), QStringList({"a", "y"}));
}

void tst_RecordedMoves::reorderChecksItsOrder()
{
    MoveFixture f;
    f.record();
    const QStringList names = childNames(f.g1);
    QSignalSpy order(f.g1, &IModelObject::onChildOrderChanged);
    f.g1->reorderChildren({0, 1, 2, 3, 4});
    QVERIFY(!f.stack()->canUndo());
    // An order that changes nothing leaves no entry, yet its signal is still emitted once.
    QCOMPARE(order.count(), 1);
    QCOMPARE(childNames(f.g1), names);
}

QTEST_GUILESS_MAIN(tst_RecordedMoves)

void tst_RecordedMoves::moveInPlaceIsNoEdit_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("before"); // "-" for none
    QTest::addColumn<bool>("recordsMoves");

    // Every case runs with the flag on and off, and the suffix keeps the row names distinct.
    for (bool records : {true, false}) {
        const char *suffix = records ? "recorded moves" : "moves not recorded";
        QTest::addRow("before its next sibling, %s", suffix) << "a"
                                                             << "b" << records;
        QTest::addRow("the last one appended, %s", suffix) << "c"
                                                           << "-" << records;
        QTest::addRow("the first before itself, %s", suffix) << "a"
                                                             << "a" << records;
        // h is a child of H and so marks no place in G. The move must leave a first, not send it
        // to the end as a null sibling would.
        QTest::addRow("the first before a stranger, %s", suffix) << "a"
                                                                 << "h" << records;
    }
}

void tst_RecordedMoves::moveInPlaceIsNoEdit()
{
    QFETCH(QString, object);
    QFETCH(QString, before);
    QFETCH(bool, recordsMoves);

    // G {a, b, c}, H {h}, saved: the document is unmodified.
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    DocumentHolder holder;
    CTestDocument *document = holder.document;
    QVERIFY(document->newDocument());
    IModelObject *g = addNode(document, QStringLiteral("G"));
    IModelObject *h = addNode(document, QStringLiteral("H"));
    for (const char *name : {"a", "b", "c"})
        addNode(g, QLatin1String(name));
    addNode(h, QStringLiteral("h"));
    QVERIFY(document->save(dir.filePath(QStringLiteral("doc")), nullptr));
    QVERIFY(!document->isModified());
    // Enabled only after the tree is built and saved, so the stack starts empty and the document
    // unmodified.
    document->operationStack()->setEnabled(true);
    document->operationStack()->setRecordsMoves(recordsMoves);
    IModelObject *moving = g->findChild(object);
    IModelObject *beforeObject = before == QLatin1String("-")
        ? nullptr
        : (before == QLatin1String("h") ? h->child(0) : g->findChild(before));

    // The spies come after the save and the stack's setup, whose own signals would spoil the
    // counts.
    QSignalSpy modified(document, &CDocumentBase::modifiedChanged);
    QSignalSpy begun(document, &CDocumentBase::onBeginOperation);
    QSignalSpy removed(g, &IModelObject::onChildRemoved);
    QSignalSpy inserted(g, &IModelObject::onChildInserted);
    QSignalSpy changed(document->operationStack(), &CModelOperationStack::changed);
    moving->moveTo(g, beforeObject);

    QCOMPARE(childNames(g), words("a b c"));
    QVERIFY(!document->operationStack()->canUndo());
    QCOMPARE(changed.count(), 0);
    // With moves not recorded an empty stack proves little, so the modified flag is the telling
    // check in those rows.
    QVERIFY(!document->isModified());
    QCOMPARE(modified.count(), 0);
    // Announced as any move is.
    QCOMPARE(begun.count(), 1);
    // Whoever follows the signals sees the child leave G and come back, although the order ends as
    // it began.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(inserted.count(), 1);
}

#include "tst_recordedmoves.moc"
