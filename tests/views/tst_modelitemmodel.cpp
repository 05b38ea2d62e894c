// SPDX-License-Identifier: MIT
#include "ItemModelSignalLog.h"
#include "TestedModel.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include <docmodel/ModelItemModel.h>
#include <docmodel/ModelOperationStackGroup.h>
#include <docmodel/UndoHistoryModel.h>

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

#include <initializer_list>
#include <memory>
#include <random>
#include <type_traits>

namespace {

// A document with recording on and moves recorded:
//
//   Document
//     Q: x, z, y
//     P
//     R: r1
//
// with a model and a fatal tester attached. The model goes first, so emptying the document at the
// end costs no signals.
struct ModelFixture : TestedModel<CModelItemModel>
{
    // The tree is built while the stack is still off and before the model exists, so a test starts
    // with nothing to undo and nothing in the log. signalsOfChanges() depends on that: it checks
    // canUndo() first and then compares the log line by line.
    ModelFixture()
    {
        testFactory();
        q = add(&document, QStringLiteral("Q"));
        x = add(q, QStringLiteral("x"));
        z = add(q, QStringLiteral("z"));
        y = add(q, QStringLiteral("y"));
        p = add(&document, QStringLiteral("P"));
        r = add(&document, QStringLiteral("R"));
        r1 = add(r, QStringLiteral("r1"));
        stack()->setEnabled(true);
        stack()->setRecordsMoves(true);
        watch(new CModelItemModel(&document));
    }
    // The order matters. The model and its tester go before the tree changes, and recording is
    // switched off so that removeAll() leaves no undo records. The detached objects come last
    // because they have no parent that would delete them; takeLast() drops each pointer from the
    // list before it is destroyed.
    ~ModelFixture()
    {
        release();
        stack()->setEnabled(false);
        document.removeAll();
        while (!detached.isEmpty())
            detached.takeLast()->destroy();
    }
    Q_DISABLE_COPY(ModelFixture)

    CModelOperationStack *stack() const { return document.operationStack(); }

    // Appends: insertInto() with nullptr as the object to stand before puts the new one last,
    // which is how Q gets the order x, z, y. The tree holds the object from then on, and the
    // returned pointer is only for the test to refer to it.
    static IModelObject *add(IModelObject *parent, const QString &name)
    {
        auto *object = new CNodeA(name);
        object->insertInto(parent, nullptr);
        return object;
    }
    // Asks the model anew on each call, so the result fits the tree as it is now. Tests that need
    // an index to survive a change wrap it in a QPersistentModelIndex.
    QModelIndex at(IModelObject *object) const { return model->indexOf(object); }

    CTestDocument document;
    // The names are out of order on both levels, so a sort has something to do: Q, P, R becomes P,
    // Q, R, and x, z, y becomes x, y, z. P has no children, which makes it the empty target and
    // the leaf of the top level.
    IModelObject *q, *x, *z, *y, *p, *r, *r1;
    // Objects the test took out of the tree, deleted at the end.
    QList<IModelObject *> detached;
};

// Notes the resets it hears with the number of children of the document at that moment.
class CResetObserver : public IModelObserver
{
public:
    void beforeReset() override { note("beforeReset"); }
    void afterReset() override { note("afterReset"); }
    // m_document is set before the observer is registered, because note() dereferences it on the
    // first reset it hears. The observer does not own the document.
    void attach(CDocumentBase *document)
    {
        m_document = document;
        document->addObserver(this);
    }

    QStringList calls;

private:
    // The count is read during the callback, not afterwards, so the text shows whether the tree
    // was still there. A document with two children that is emptied within a reset gives
    // "beforeReset 2" and "afterReset 0".
    void note(const char *name)
    {
        calls.append(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(m_document->childSize()));
    }

    CDocumentBase *m_document = nullptr;
};

// fill() is needed, since a QImage made from a size and a format has undefined pixels. QImage
// compares by content, so two separate calls give equal images and a test can compare a role's
// value with a fresh one.
QImage redImage()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// Model and tree agree everywhere below parent: rows, objects, parents and names.
void compareTree(const CModelItemModel &model, IModelObject *object, const QModelIndex &index)
{
    // QCOMPARE returns from this function alone when it fails. A caller that goes on with the same
    // model therefore has to ask QTest::currentTestFailed() after the call.
    QCOMPARE(model.rowCount(index), object->childSize());
    // The invalid index stands for the invisible root and has no data, although the document it is
    // compared with has a name. With the document shown, the walk starts at a valid index and the
    // document's name is compared as well.
    QCOMPARE(model.data(index).toString(), index.isValid() ? object->name() : QString());
    for (int i = 0; i < object->childSize(); ++i) {
        // Each child is checked in both directions: from the row to the object, and from the
        // object back to an equal index. A model that got only one of the two right would pass
        // half of this.
        const QModelIndex child = model.index(i, 0, index);
        QCOMPARE(model.objectAt(child), object->child(i));
        QCOMPARE(child.parent(), index);
        QCOMPARE(model.indexOf(object->child(i)), child);
        compareTree(model, object->child(i), child);
        // Ends the loop on each level once a deeper one has failed. Without it the outer loops
        // would carry on and report further mismatches that follow from the first.
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data fills the table for
// the slot of the same name. The class has no data members, so nothing passes from one test to the
// next; each builds its own documents and models.
class tst_ModelItemModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void structure();
    void showDocument();
    void data();
    void signalsOfChanges_data();
    void signalsOfChanges();
    void renameInLargeDocument();
    void sortMovesPersistentIndexes();
    void persistentIndexesBesideAReorder();
    void resets();
    void deletedDocument();
    void dragAndDrop();
    void dropRefused_data();
    void dropRefused();
    void dropOnParentThatRefuses_data();
    void dropOnParentThatRefuses();
    void dropFromOtherDocument_data();
    void dropFromOtherDocument();
    void dragOfClosedDocument();
    void dropInPlace_data();
    void dropInPlace();
    void randomized();
};

void tst_ModelItemModel::structure()
{
    ModelFixture f;
    const CModelItemModel &model = *f.model;
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 1);
    // One past the last row and one past the only column must give an invalid index, not an index
    // without an object behind it.
    QVERIFY(!model.index(3, 0).isValid());
    QVERIFY(!model.index(0, 1).isValid());
    compareTree(model, &f.document, QModelIndex());
    if (QTest::currentTestFailed())
        return;

    // y is the third child of Q, and Q is the first row, so indexOf() has to find both levels: row
    // 2 below row 0.
    QCOMPARE(model.indexOf(f.y), model.index(2, 0, model.index(0, 0)));
    QVERIFY(!model.indexOf(nullptr).isValid());
    // With the document hidden it is the invisible root itself, and that is the invalid index.
    // showDocument() checks the opposite case, where the document has a row.
    QVERIFY(!model.indexOf(&f.document).isValid());
    QCOMPARE(model.objectAt(QModelIndex()), nullptr);
    QVERIFY(model.hasChildren(f.at(f.q)));
    QVERIFY(!model.hasChildren(f.at(f.p)));

    // Objects of another document, or of none, have no index here.
    CNodeA loose(QStringLiteral("loose"));
    QVERIFY(!model.indexOf(&loose).isValid());
    CTestDocument other;
    IModelObject *stranger = ModelFixture::add(&other, QStringLiteral("stranger"));
    QVERIFY(!model.indexOf(stranger).isValid());
    other.removeAll();

    // An item can be renamed, dragged and dropped on. The root below takes drops only, which is
    // what lets a view drop between the top-level rows.
    QCOMPARE(model.flags(f.at(f.p)),
             Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
                 | Qt::ItemIsDropEnabled);
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));

    // A model without a document still has to answer. It has no rows, and its root does not even
    // accept drops, because there is no tree to put anything into.
    CModelItemModel empty;
    QCOMPARE(empty.rowCount(), 0);
    QVERIFY(!empty.index(0, 0).isValid());
    QCOMPARE(empty.flags(QModelIndex()), Qt::ItemFlags());
}

void tst_ModelItemModel::showDocument()
{
    ModelFixture f;
    CModelItemModel &model = *f.model;
    QVERIFY(!model.showDocument());
    // Nobody sees the document's row, so its rename is no change of the model.
    f.document.setName(QStringLiteral("Renamed"));
    QCOMPARE(f.log->take(), QStringList());

    // Showing the document pushes each existing row one level down, so no old index keeps its
    // meaning. The model announces that as a single reset.
    model.setShowDocument(true);
    QCOMPARE(f.log->take(),
             QStringList({QStringLiteral("modelAboutToBeReset"), QStringLiteral("modelReset")}));
    QCOMPARE(model.rowCount(), 1);
    // The document is now the only top-level row. Q, P and R become its children, and the parent
    // of the document's own index is the invisible root.
    const QModelIndex top = model.index(0, 0);
    QCOMPARE(model.objectAt(top), static_cast<IModelObject *>(&f.document));
    QCOMPARE(model.indexOf(&f.document), top);
    QCOMPARE(model.rowCount(top), 3);
    QCOMPARE(f.at(f.q).parent(), top);
    QVERIFY(!top.parent().isValid());
    // This time the walk starts at the document's own index, so its name and the number of its
    // rows are compared too.
    compareTree(model, &f.document, top);
    if (QTest::currentTestFailed())
        return;
    // The document is not dragged and nothing is dropped beside it.
    QCOMPARE(model.flags(top) & Qt::ItemIsDragEnabled, Qt::ItemFlags());
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags());

    f.document.setName(QStringLiteral("Again"));
    QCOMPARE(f.log->take(), QStringList(QStringLiteral("dataChanged(Again;display,edit)")));
    // N goes in front of Q, the first child, so it takes row 0. The parent in the expected signals
    // is the document's row, named "Again", where it would be the root if the document were
    // hidden.
    auto *object = new CNodeA(QStringLiteral("N"));
    object->insertInto(&f.document, f.q);
    QCOMPARE(f.log->take(),
             QStringList({QStringLiteral("rowsAboutToBeInserted(Again,0,0)"),
                          QStringLiteral("rowsInserted(Again,0,0)")}));

    // Setting the value it already has must cost nothing; a reset here would make views drop their
    // selection and expanded rows for no reason.
    model.setShowDocument(true);
    QCOMPARE(f.log->take(), QStringList());
    model.setShowDocument(false);
    // Four rows: Q, P and R from the fixture, and the N inserted above. The document itself has no
    // row any more.
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(f.log->take(),
             QStringList({QStringLiteral("modelAboutToBeReset"), QStringLiteral("modelReset")}));
}

void tst_ModelItemModel::data()
{
    ModelFixture f;
    const CModelItemModel &model = *f.model;
    f.p->setColor(qRgba(10, 20, 30, 40));
    f.q->setIcon(redImage());
    // Three references with different counts on each side: P points to Q, and R points to Q and P.
    // So P has one reference and one referrer, Q has two referrers, and R has two references.
    // Mixing up the two roles would show at Q and R.
    f.p->addReference(f.q, nullptr);
    f.r->addReference(f.q, nullptr);
    f.r->addReference(f.p, nullptr);
    const QModelIndex p = f.at(f.p);
    const QModelIndex q = f.at(f.q);

    QCOMPARE(p.data(Qt::DisplayRole).toString(), QStringLiteral("P"));
    QCOMPARE(p.data(Qt::EditRole).toString(), QStringLiteral("P"));
    QCOMPARE(p.data(Qt::ToolTipRole).toString(), QStringLiteral("CNodeA"));
    QCOMPARE(p.data(CModelItemModel::ClassNameRole).toString(), QStringLiteral("CNodeA"));
    // Without an icon the colour is the decoration.
    QCOMPARE(p.data(Qt::DecorationRole).value<QColor>(), QColor(10, 20, 30, 40));
    QCOMPARE(p.data(CModelItemModel::ColorRole).value<QColor>(), QColor(10, 20, 30, 40));
    // An icon takes the place of the colour in the decoration role. The colour stays readable
    // through ColorRole, which is checked next.
    QCOMPARE(q.data(Qt::DecorationRole).value<QImage>(), redImage());
    QCOMPARE(q.data(CModelItemModel::ColorRole).value<QColor>().rgba(), f.q->color());
    QCOMPARE(p.data(CModelItemModel::ObjectRole).value<QObject *>(), static_cast<QObject *>(f.p));
    QCOMPARE(p.data(CModelItemModel::ReferenceCountRole).toInt(), 1);
    QCOMPARE(p.data(CModelItemModel::ReferrerCountRole).toInt(), 1);
    QCOMPARE(q.data(CModelItemModel::ReferrerCountRole).toInt(), 2);
    QCOMPARE(f.at(f.r).data(CModelItemModel::ReferenceCountRole).toInt(), 2);
    // A role the model does not know gives an invalid QVariant, the usual way for a model to say
    // that it has nothing for it.
    QVERIFY(!p.data(Qt::UserRole + 100).isValid());

    // These names are how QML delegates reach the roles. The expected dataChanged() texts in
    // signalsOfChanges_data() use the same words, so renaming a role affects both places.
    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(Qt::DisplayRole), QByteArray("display"));
    QCOMPARE(names.value(CModelItemModel::ObjectRole), QByteArray("object"));
    QCOMPARE(names.value(CModelItemModel::ClassNameRole), QByteArray("className"));
    QCOMPARE(names.value(CModelItemModel::ColorRole), QByteArray("color"));
    QCOMPARE(names.value(CModelItemModel::ReferenceCountRole), QByteArray("referenceCount"));
    QCOMPARE(names.value(CModelItemModel::ReferrerCountRole), QByteArray("referrerCount"));
}

// Each edit, then its undo, then its redo, with the exact signals of each.
void tst_ModelItemModel::signalsOfChanges_data()
{
    // "edit" selects the branch in signalsOfChanges(). "recorded" says whether the stack can undo
    // afterwards; where it is false the test ends after the first comparison, so "undone" and
    // "redone" are empty and never read.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QStringList>("done");
    QTest::addColumn<QStringList>("undone");
    QTest::addColumn<QStringList>("redone");

    const auto lines = [](std::initializer_list<const char *> list) {
        QStringList result;
        for (const char *line : list)
            result.append(QString::fromLatin1(line));
        return result;
    };

    // The name in a dataChanged() text is the one the row has when the signal comes: x2 after the
    // rename, x again after the undo. A signal sent before the name is stored would show the old
    // one.
    QTest::newRow("rename") << "rename" << true << lines({"dataChanged(x2;display,edit)"})
                            << lines({"dataChanged(x;display,edit)"})
                            << lines({"dataChanged(x2;display,edit)"});
    // An edit made through the view's setData() has to go the same way as setName(): one signal
    // with the same roles, and one entry to undo.
    QTest::newRow("setData") << "setData" << true << lines({"dataChanged(P2;display,edit)"})
                             << lines({"dataChanged(P;display,edit)"})
                             << lines({"dataChanged(P2;display,edit)"});
    // P has no icon, so its colour is also its decoration and both roles change. Q in the next row
    // has an icon, so there the decoration stays as it is and only the colour role may be
    // reported.
    QTest::newRow("recolour") << "recolour" << true << lines({"dataChanged(P;decoration,color)"})
                              << lines({"dataChanged(P;decoration,color)"})
                              << lines({"dataChanged(P;decoration,color)"});
    QTest::newRow("recolour with icon")
        << "recolourWithIcon" << true << lines({"dataChanged(Q;color)"})
        << lines({"dataChanged(Q;color)"}) << lines({"dataChanged(Q;color)"});
    QTest::newRow("icon") << "icon" << false << lines({"dataChanged(P;decoration)"})
                          << QStringList() << QStringList();
    // A re-created object is inserted empty, then read.
    QTest::newRow("insert") << "insert" << true
                            << lines({"rowsAboutToBeInserted(Q,1,1)", "rowsInserted(Q,1,1)"})
                            << lines({"rowsAboutToBeRemoved(Q,1,1)", "rowsRemoved(Q,1,1)"})
                            << lines({"rowsAboutToBeInserted(Q,1,1)", "rowsInserted(Q,1,1)",
                                      "dataChanged(N;display,edit)"});
    // z stands between x and y, so the undo has to put it back at row 1 and not at the end. As
    // with the insertion, the object comes back first and its name is read into it afterwards.
    QTest::newRow("destroy leaf") << "destroyLeaf" << true
                                  << lines({"rowsAboutToBeRemoved(Q,1,1)", "rowsRemoved(Q,1,1)"})
                                  << lines({"rowsAboutToBeInserted(Q,1,1)", "rowsInserted(Q,1,1)",
                                            "dataChanged(z;display,edit)"})
                                  << lines({"rowsAboutToBeRemoved(Q,1,1)", "rowsRemoved(Q,1,1)"});
    // A removed row takes its subtree with it, and comes back with it.
    QTest::newRow("destroy subtree")
        << "destroySubtree" << true
        << lines({"rowsAboutToBeRemoved(root,0,0)", "rowsRemoved(root,0,0)"})
        << lines({"rowsAboutToBeInserted(root,0,0)", "rowsInserted(root,0,0)",
                  "dataChanged(Q;display,edit)"})
        << lines({"rowsAboutToBeRemoved(root,0,0)", "rowsRemoved(root,0,0)"});
    // One range per parent; undo brings each child back, and redo takes each again.
    QTest::newRow("removeAll") << "removeAll" << true
                               << lines({"rowsAboutToBeRemoved(Q,0,2)", "rowsRemoved(Q,0,2)"})
                               << lines({"rowsAboutToBeInserted(Q,0,0)", "rowsInserted(Q,0,0)",
                                         "dataChanged(x;display,edit)",
                                         "rowsAboutToBeInserted(Q,1,1)", "rowsInserted(Q,1,1)",
                                         "dataChanged(z;display,edit)",
                                         "rowsAboutToBeInserted(Q,2,2)", "rowsInserted(Q,2,2)",
                                         "dataChanged(y;display,edit)"})
                               << lines({"rowsAboutToBeRemoved(Q,2,2)", "rowsRemoved(Q,2,2)",
                                         "rowsAboutToBeRemoved(Q,1,1)", "rowsRemoved(Q,1,1)",
                                         "rowsAboutToBeRemoved(Q,0,0)", "rowsRemoved(Q,0,0)"});
    // Destination rows count as in QAbstractItemModel::beginMoveRows(), before the moved row is
    // taken out. Q goes from row 0 to in front of R, which is row 2, and ends at row 1. The undo
    // takes it from row 1 to row 0.
    QTest::newRow("move down")
        << "moveDown" << true
        << lines({"rowsAboutToBeMoved(root,0,0,root,2)", "rowsMoved(root,0,0,root,2)"})
        << lines({"rowsAboutToBeMoved(root,1,1,root,0)", "rowsMoved(root,1,1,root,0)"})
        << lines({"rowsAboutToBeMoved(root,0,0,root,2)", "rowsMoved(root,0,0,root,2)"});
    // The destination 3 is one past the last of the three rows, again counted before the move; x
    // ends at row 2. That is the row the undo starts from.
    QTest::newRow("move to the end")
        << "moveToEnd" << true << lines({"rowsAboutToBeMoved(Q,0,0,Q,3)", "rowsMoved(Q,0,0,Q,3)"})
        << lines({"rowsAboutToBeMoved(Q,2,2,Q,0)", "rowsMoved(Q,2,2,Q,0)"})
        << lines({"rowsAboutToBeMoved(Q,0,0,Q,3)", "rowsMoved(Q,0,0,Q,3)"});
    // Between two parents no row has to be discounted, so destination and final row are the same:
    // y lands at row 0 of R. Back in Q, which has two children left, row 2 is the end.
    QTest::newRow("move to another parent")
        << "moveAcross" << true << lines({"rowsAboutToBeMoved(Q,2,2,R,0)", "rowsMoved(Q,2,2,R,0)"})
        << lines({"rowsAboutToBeMoved(R,0,0,Q,2)", "rowsMoved(R,0,0,Q,2)"})
        << lines({"rowsAboutToBeMoved(Q,2,2,R,0)", "rowsMoved(Q,2,2,R,0)"});
    // In front of the next sibling or of itself it stays where it is; Qt has no signal for that.
    QTest::newRow("move in place")
        << "moveInPlace" << false << QStringList() << QStringList() << QStringList();
    // An object cannot become its own descendant. The test tries it with Q below x and with the
    // document below Q; both must leave tree, signals and stack untouched.
    QTest::newRow("move under itself")
        << "moveUnderItself" << false << QStringList() << QStringList() << QStringList();
    // An object given as its own "before" goes to the front. y starts at row 2, moves to row 0,
    // and its undo has the destination 3, the end of Q.
    QTest::newRow("move before itself")
        << "moveBeforeItself" << true
        << lines({"rowsAboutToBeMoved(Q,2,2,Q,0)", "rowsMoved(Q,2,2,Q,0)"})
        << lines({"rowsAboutToBeMoved(Q,0,0,Q,3)", "rowsMoved(Q,0,0,Q,3)"})
        << lines({"rowsAboutToBeMoved(Q,2,2,Q,0)", "rowsMoved(Q,2,2,Q,0)"});
    // The model has no place for an object outside its document, so it cannot report a move with
    // only one end inside. Leaving appears as a removal and entering as an insertion, and neither
    // can be undone.
    QTest::newRow("move out of the document")
        << "moveOut" << false << lines({"rowsAboutToBeRemoved(R,0,0)", "rowsRemoved(R,0,0)"})
        << QStringList() << QStringList();
    QTest::newRow("move into the document")
        << "moveIn" << false << lines({"rowsAboutToBeInserted(P,0,0)", "rowsInserted(P,0,0)"})
        << QStringList() << QStringList();
    // A sort changes the order and not the set of rows, so it is a layout change with the sort
    // hint, limited to the one parent. Indexes under other parents need no update.
    QTest::newRow("sort") << "sort" << true
                          << lines({"layoutAboutToBeChanged(Q;sort)", "layoutChanged(Q;sort)"})
                          << lines({"layoutAboutToBeChanged(Q;sort)", "layoutChanged(Q;sort)"})
                          << lines({"layoutAboutToBeChanged(Q;sort)", "layoutChanged(Q;sort)"});
    QTest::newRow("sort the top level")
        << "sortTop" << true
        << lines({"layoutAboutToBeChanged(root;sort)", "layoutChanged(root;sort)"})
        << lines({"layoutAboutToBeChanged(root;sort)", "layoutChanged(root;sort)"})
        << lines({"layoutAboutToBeChanged(root;sort)", "layoutChanged(root;sort)"});
    // A reference has two ends, and each has a role that counts it. P gains a reference and y
    // gains a referrer, so one edit gives two signals, the referring object first.
    QTest::newRow("add reference")
        << "addReference" << true
        << lines({"dataChanged(P;referenceCount)", "dataChanged(y;referrerCount)"})
        << lines({"dataChanged(P;referenceCount)", "dataChanged(y;referrerCount)"})
        << lines({"dataChanged(P;referenceCount)", "dataChanged(y;referrerCount)"});
    // Only the side of the reference that is still in the document changes here.
    // The reference goes with the object that leaves the document, while both are still shown.
    QTest::newRow("reference out of the document")
        << "referenceOut" << false
        << lines({"dataChanged(P;referenceCount)", "dataChanged(g;referrerCount)",
                  "rowsAboutToBeRemoved(root,2,2)", "rowsRemoved(root,2,2)"})
        << QStringList() << QStringList();
    // The host's notifications about state, property, geometry and parameter concern nothing the
    // model shows, so they must pass without a signal.
    QTest::newRow("host state") << "hostState" << false << QStringList() << QStringList()
                                << QStringList();
    // What the host derives the display from is its own: every role of the row may change.
    QTest::newRow("host display") << "hostDisplay" << false << lines({"dataChanged(y;)"})
                                  << QStringList() << QStringList();
}

void tst_ModelItemModel::signalsOfChanges()
{
    QFETCH(QString, edit);
    QFETCH(bool, recorded);
    QFETCH(QStringList, done);
    QFETCH(QStringList, undone);
    QFETCH(QStringList, redone);

    ModelFixture f;
    // The later comparison of canUndo() with "recorded" means something only if the stack is empty
    // before the edit.
    QVERIFY(!f.stack()->canUndo());
    if (edit == QLatin1String("rename")) {
        f.x->setName(QStringLiteral("x2"));
    } else if (edit == QLatin1String("setData")) {
        QVERIFY(f.model->setData(f.at(f.p), QStringLiteral("P2")));
        QCOMPARE(f.p->name(), QStringLiteral("P2"));
    } else if (edit == QLatin1String("recolour")) {
        f.p->setColor(qRgb(1, 2, 3));
    } else if (edit == QLatin1String("recolourWithIcon")) {
        // The icon is preparation and not the edit under test. It is set with recording off, and
        // its signal is taken out of the log, so that the colour change alone is left to compare
        // and to undo.
        f.stack()->setEnabled(false);
        f.q->setIcon(redImage());
        f.stack()->setEnabled(true);
        f.log->take();
        f.q->setColor(qRgb(1, 2, 3));
    } else if (edit == QLatin1String("icon")) {
        f.p->setIcon(redImage());
    } else if (edit == QLatin1String("insert")) {
        (new CNodeA(QStringLiteral("N")))->insertInto(f.q, f.z);
    } else if (edit == QLatin1String("destroyLeaf")) {
        f.z->destroy();
    } else if (edit == QLatin1String("destroySubtree")) {
        f.q->destroy();
    } else if (edit == QLatin1String("removeAll")) {
        f.q->removeAll();
    } else if (edit == QLatin1String("moveDown")) {
        f.q->moveTo(&f.document, f.r);
    } else if (edit == QLatin1String("moveToEnd")) {
        f.x->moveTo(f.q, nullptr);
    } else if (edit == QLatin1String("moveAcross")) {
        f.y->moveTo(f.r, f.r1);
    } else if (edit == QLatin1String("moveInPlace")) {
        // Announced, but no edit: nothing is recorded.
        f.z->moveTo(f.q, f.y);
        f.y->moveTo(f.q, nullptr);
    } else if (edit == QLatin1String("moveUnderItself")) {
        // Two attempts to close a circle: Q below its own child, and the document below one of its
        // objects. Neither may change anything.
        f.q->moveTo(f.x, nullptr);
        f.document.moveTo(f.q, nullptr);
    } else if (edit == QLatin1String("moveBeforeItself")) {
        f.y->moveTo(f.q, f.y);
        QCOMPARE(f.q->child(0), f.y);
    } else if (edit == QLatin1String("moveOut")) {
        // A move to no parent takes r1 out of the tree without deleting it. The test then owns it
        // and hands it to "detached", so that the fixture destroys it at the end.
        f.r1->moveTo(nullptr, nullptr);
        f.detached.append(f.r1);
        QVERIFY(!f.at(f.r1).isValid());
    } else if (edit == QLatin1String("moveIn")) {
        auto *object = new CNodeA(QStringLiteral("N"));
        object->moveTo(f.p, nullptr);
    } else if (edit == QLatin1String("sort")) {
        f.q->sortChildren();
        QCOMPARE(f.q->child(1), f.y);
    } else if (edit == QLatin1String("sortTop")) {
        f.document.sortChildren();
        QCOMPARE(f.document.child(0), f.p);
    } else if (edit == QLatin1String("addReference")) {
        f.p->addReference(f.y, nullptr);
    } else if (edit == QLatin1String("referenceOut")) {
        // g is a grandchild of R, so the reference from P points deep into the subtree that is
        // about to leave. The model and the tree have to find it there and drop it, and not only
        // references to R itself.
        IModelObject *g = ModelFixture::add(f.r1, QStringLiteral("g"));
        f.p->addReference(g, nullptr);
        // Adding g and the reference was done with recording on, yet the table row expects that
        // nothing can be undone at the end, so recording is switched off here. take() then clears
        // the signals of the preparation.
        f.stack()->setEnabled(false);
        f.log->take();
        f.r->moveTo(nullptr, nullptr);
        f.detached.append(f.r);
        QCOMPARE(f.p->referenceSize(), 0);
    } else if (edit == QLatin1String("hostDisplay")) {
        f.y->notifyDisplayChanged();
    } else if (edit == QLatin1String("hostState")) {
        f.q->notifyStateChanged();
        f.q->notifyPropertyChanged();
        f.q->notifyGeometryChanged();
        f.q->notifyParameterChanged();
    } else {
        QFAIL("unknown edit");
    }
    // take() hands out the log and empties it, so each of the three phases is compared with its
    // own signals alone.
    QCOMPARE(f.log->take(), done);
    compareTree(*f.model, &f.document, QModelIndex());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.stack()->canUndo(), recorded);
    if (!recorded)
        return;

    // One undo() has to take back the whole edit, and one redo() has to repeat it. An edit that
    // left two entries would fail here, since only half of it would be reversed.
    f.stack()->undo();
    QCOMPARE(f.log->take(), undone);
    compareTree(*f.model, &f.document, QModelIndex());
    if (QTest::currentTestFailed())
        return;
    f.stack()->redo();
    QCOMPARE(f.log->take(), redone);
    compareTree(*f.model, &f.document, QModelIndex());
}

// A rename must find one row in a wide tree and report it once, in both directions. The model and
// the log are built only after the tree, so the insertions cost neither signals nor undo records.
void tst_ModelItemModel::renameInLargeDocument()
{
    testFactory();
    CTestDocument document;
    // 100 groups of 999 leaves, and the groups: 100,000 objects below the document.
    IModelObject *leaf = nullptr;
    for (int g = 0; g < 100; ++g) {
        IModelObject *group = ModelFixture::add(&document, QStringLiteral("g%1").arg(g));
        for (int i = 0; i < 999; ++i) {
            // The leaves are not named here, which is why the undo below reports a row with an
            // empty name. The one that is kept stands in the middle of both levels, group 57 and
            // row 500, so neither the first nor the last row can match by luck.
            auto *object = new CNodeB;
            object->insertInto(group, nullptr);
            if (g == 57 && i == 500)
                leaf = object;
        }
    }
    document.operationStack()->setEnabled(true);
    {
        // The inner scope ends the model and the log before the document is emptied, so the
        // removal of 100,000 objects is not reported to them.
        CModelItemModel model(&document);
        CItemModelSignalLog log(&model);
        leaf->setName(QStringLiteral("leaf"));
        QCOMPARE(log.take(), QStringList(QStringLiteral("dataChanged(leaf;display,edit)")));
        document.operationStack()->undo();
        QCOMPARE(log.take(), QStringList(QStringLiteral("dataChanged(;display,edit)")));
        QCOMPARE(model.indexOf(leaf).row(), 500);
    }
    document.operationStack()->setEnabled(false);
    document.removeAll();
}

void tst_ModelItemModel::sortMovesPersistentIndexes()
{
    ModelFixture f;
    f.q->setName(QStringLiteral("Q"));
    // x, z, y sort to x, y, z; persistent indexes elsewhere stay as they are.
    QPersistentModelIndex x(f.at(f.x)), z(f.at(f.z)), y(f.at(f.y));
    // r1 lies under another parent and P on another level. Both have to stay out of the remapping
    // when Q's children are sorted.
    QPersistentModelIndex r1(f.at(f.r1)), p(f.at(f.p));
    f.q->sortChildren();
    QCOMPARE(f.model->objectAt(x), f.x);
    QCOMPARE(f.model->objectAt(y), f.y);
    QCOMPARE(f.model->objectAt(z), f.z);
    QCOMPARE(x.row(), 0);
    QCOMPARE(y.row(), 1);
    QCOMPARE(z.row(), 2);
    // It is not enough for the row number to be right; the whole index, with its parent, has to
    // equal a freshly made one.
    QCOMPARE(QModelIndex(y), f.model->index(1, 0, f.at(f.q)));
    QCOMPARE(f.model->objectAt(r1), f.r1);
    QCOMPARE(p.row(), 1);

    // The undo of a sort reorders as well, so the persistent indexes must follow it back: z to row
    // 1 and y to row 2.
    f.stack()->undo();
    QCOMPARE(f.q->child(1), f.z);
    QCOMPARE(z.row(), 1);
    QCOMPARE(y.row(), 2);
    QCOMPARE(f.model->objectAt(y), f.y);

    // A reordering of the top level moves the top-level indexes and keeps the deeper ones.
    f.document.reorderChildren({2, 0, 1});
    // Position i of the list names the old row that goes to row i. From Q, P, R the list {2, 0, 1}
    // makes R, Q, P, so Q is expected at row 1 and P at row 2.
    QCOMPARE(f.document.child(0), f.r);
    QPersistentModelIndex q(f.at(f.q));
    QCOMPARE(q.row(), 1);
    QCOMPARE(p.row(), 2);
    // The parent of a persistent index is worked out when asked. R has moved to row 0, so r1,
    // whose own row did not change, now answers with a parent at that row.
    QCOMPARE(r1.parent(), f.at(f.r));
    QCOMPARE(r1.parent().row(), 0);
    QCOMPARE(y.parent(), QModelIndex(q));
}

// A reorder remaps its parent's rows alone: rows of the same numbers under another parent, and
// the rows below the reordered children, keep their objects; so do the rows below a moved object.
void tst_ModelItemModel::persistentIndexesBesideAReorder()
{
    ModelFixture f;
    // With r2 and r3, R has rows 0 to 2 just like Q, so a remapping that looked at row numbers
    // without the parent would catch them. z1 and z2 lie below a child that takes part in the
    // reorder.
    IModelObject *r2 = ModelFixture::add(f.r, QStringLiteral("r2"));
    IModelObject *r3 = ModelFixture::add(f.r, QStringLiteral("r3"));
    IModelObject *z1 = ModelFixture::add(f.z, QStringLiteral("z1"));
    IModelObject *z2 = ModelFixture::add(f.z, QStringLiteral("z2"));
    const QList<IModelObject *> kept {f.r1, r2, r3, z1, z2};
    QList<QPersistentModelIndex> indexes;
    for (IModelObject *object : kept)
        indexes.append(QPersistentModelIndex(f.at(object)));

    f.q->reorderChildren({2, 1, 0}); // y, z, x
    QCOMPARE(f.q->child(0), f.y);
    for (int i = 0; i < kept.size(); ++i) {
        // Two separate checks: that the index still leads to its object, and that it equals the
        // index the model would make now.
        QCOMPARE(f.model->objectAt(indexes.at(i)), kept.at(i));
        QCOMPARE(QModelIndex(indexes.at(i)), f.at(kept.at(i)));
    }
    // Position 3 in "kept" is z1. Its parent must still be z, here and after the move below.
    QCOMPARE(indexes.at(3).parent(), f.at(f.z));

    // z and its rows go to the end of R.
    f.z->moveTo(f.r, nullptr);
    // R already holds r1, r2 and r3, so z is appended as row 3.
    QCOMPARE(indexes.at(3).parent(), f.model->index(3, 0, f.at(f.r)));
    for (int i = 0; i < kept.size(); ++i) {
        QCOMPARE(f.model->objectAt(indexes.at(i)), kept.at(i));
        QCOMPARE(QModelIndex(indexes.at(i)), f.at(kept.at(i)));
    }
    compareTree(*f.model, &f.document, QModelIndex());
}

void tst_ModelItemModel::resets()
{
    testFactory();
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("reset.doc"));
    const QStringList reset {QStringLiteral("modelAboutToBeReset"), QStringLiteral("modelReset")};

    // The model starts without a document, so the tester also watches the step from none to the
    // first. The tester and the log stay attached through all the documents that follow.
    CModelItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    CItemModelSignalLog log(&model);

    auto *document = new CTestDocument;
    model.setDocument(document);
    QCOMPARE(model.document(), static_cast<CDocumentBase *>(document));
    QCOMPARE(log.take(), reset);
    // Creating an empty document is one reset, although the tree was empty before as well.
    document->newDocument();
    QCOMPARE(log.take(), reset);
    ModelFixture::add(document, QStringLiteral("a"));
    ModelFixture::add(ModelFixture::add(document, QStringLiteral("b")), QStringLiteral("b1"));
    log.take();
    // Saving reads the tree and must not disturb the views.
    QVERIFY(document->save(path, nullptr));
    QCOMPARE(log.take(), QStringList());

    // close() deletes the document inside one reset; the model is empty and forgets it. The
    // reset ends once the tree is gone.
    QPersistentModelIndex b1(model.index(0, 0, model.index(1, 0)));
    CResetObserver observer;
    // The observer lives on the stack and the document deletes itself in close(), so after that
    // call the test only reads the observer's own list and no longer touches the document.
    observer.attach(document);
    document->close();
    QCOMPARE(observer.calls,
             QStringList({QStringLiteral("beforeReset 2"), QStringLiteral("afterReset 0")}));
    QCOMPARE(log.take(), reset);
    QCOMPARE(model.document(), nullptr);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!b1.isValid());

    // The old object is gone, so the pointer gets a new document. The model has already let go of
    // the old one, which makes this a change from none to one.
    document = new CTestDocument;
    model.setDocument(document);
    log.take();
    // Opening replaces the tree inside one reset. The objects read from the file give no row
    // signals of their own.
    QVERIFY(document->open(path, nullptr));
    QCOMPARE(log.take(), reset);
    compareTree(model, document, QModelIndex());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(model.rowCount(), 2);
    document->close();
    QCOMPARE(log.take(), reset);

    // A file that cannot be read is one reset too, and leaves the document empty.
    QFile broken(directory.filePath(QStringLiteral("broken.doc")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray::fromHex("00000008004100420043"));
    broken.close();
    DocumentHolder holder;
    model.setDocument(holder.document);
    log.take();
    QVERIFY(!holder.document->open(broken.fileName(), nullptr));
    QCOMPARE(log.take(), reset);
    QCOMPARE(model.rowCount(), 0);
    // In contrast to close(), a failed open() leaves the document alive, so the model goes on
    // following it and merely has no rows.
    QCOMPARE(model.document(), static_cast<CDocumentBase *>(holder.document));

    // Following another document, or none, is one reset; the same one is none.
    model.setDocument(holder.document);
    QCOMPARE(log.take(), QStringList());
    model.setDocument(nullptr);
    QCOMPARE(log.take(), reset);
    // The model no longer follows this document, so it must have stopped listening: the new child
    // gives no signal.
    ModelFixture::add(holder.document, QStringLiteral("unseen"));
    QCOMPARE(log.take(), QStringList());
    holder.document->removeAll();
}

void tst_ModelItemModel::deletedDocument()
{
    // A document deleted without close() empties the model all the same.
    CModelItemModel model;
    // With the document shown, even an empty one gives one row, so the change from 1 to 0 rows
    // proves that the model noticed the deletion.
    model.setShowDocument(true);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto *document = new CTestDocument;
    model.setDocument(document);
    QCOMPARE(model.rowCount(), 1);
    CItemModelSignalLog log(&model);
    // The model has to hear of this while the destructor runs, and must have dropped its pointer
    // by the time it announces the end of the reset, because the tester queries the model then.
    delete document;
    QCOMPARE(log.take(),
             QStringList({QStringLiteral("modelAboutToBeReset"), QStringLiteral("modelReset")}));
    QCOMPARE(model.document(), nullptr);
    QCOMPARE(model.rowCount(), 0);

    // A document taken while its close() runs stays through the close's reset, which began
    // before the model followed it, and goes as the document is deleted.
    auto *closing = new CTestDocument;
    closing->newDocument();
    ModelFixture::add(closing, QStringLiteral("a"));
    // The slot runs in the middle of close(). The model is its context object, so the connection
    // ends with the model. The one row it sees is the document itself, which is shown.
    QObject::connect(closing, &CDocumentBase::closing, &model, [&] {
        model.setDocument(closing);
        QCOMPARE(model.rowCount(), 1);
    });
    closing->close();
    const QStringList reset {QStringLiteral("modelAboutToBeReset"), QStringLiteral("modelReset")};
    // The first pair comes from setDocument() in the slot, since the model had no document before.
    // The other two come from the rest of close(), up to the deletion. The pairs must be complete
    // and not nested into each other.
    QCOMPARE(log.take(), reset + reset + reset);
    QCOMPARE(model.document(), nullptr);
    QCOMPARE(model.rowCount(), 0);
}

void tst_ModelItemModel::dragAndDrop()
{
    ModelFixture f;
    CModelItemModel &model = *f.model;
    QCOMPARE(model.mimeTypes(),
             QStringList({QStringLiteral("application/x-docmodel-locations"),
                          QStringLiteral("application/x-docmodel")}));
    QCOMPARE(model.supportedDropActions(), Qt::DropActions(Qt::MoveAction | Qt::CopyAction));
    QCOMPARE(model.supportedDragActions(), Qt::DropActions(Qt::MoveAction | Qt::CopyAction));

    // y and x, selected in that order, dropped into R in front of r1: they arrive in tree order.
    std::unique_ptr<QMimeData> data(model.mimeData({f.at(f.y), f.at(f.x), f.at(f.y)}));
    // The selection named y, x and y again. The duplicate must not produce a second move, and the
    // drop below shows that the order of selection does not count. The caller owns the data, so it
    // is held in a unique_ptr.
    QVERIFY(data);
    // canDropMimeData() only asks. The signals compared after the drop show that it moved nothing.
    QVERIFY(model.canDropMimeData(data.get(), Qt::MoveAction, 0, 0, f.at(f.r)));
    QVERIFY(model.canDropMimeData(data.get(), Qt::CopyAction, 0, 0, f.at(f.r)));
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, f.at(f.r)));
    QCOMPARE(f.r->childSize(), 3);
    QCOMPARE(f.r->child(0), f.x);
    QCOMPARE(f.r->child(1), f.y);
    QCOMPARE(f.r->child(2), f.r1);
    // The objects move one at a time, so the second move is counted from the tree the first one
    // left. x leaves row 0 of Q, which brings y from row 2 to row 1, and y then goes in behind x,
    // at row 1 of R.
    QCOMPARE(f.log->take(),
             QStringList({QStringLiteral("rowsAboutToBeMoved(Q,0,0,R,0)"),
                          QStringLiteral("rowsMoved(Q,0,0,R,0)"),
                          QStringLiteral("rowsAboutToBeMoved(Q,1,1,R,1)"),
                          QStringLiteral("rowsMoved(Q,1,1,R,1)")}));
    // One entry for the drop.
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Move 2 objects"));
    // One undo() brings both objects back, and the stack is empty after it: the drop had made a
    // single entry.
    f.stack()->undo();
    QVERIFY(!f.stack()->canUndo());
    QCOMPARE(f.q->child(0), f.x);
    QCOMPARE(f.q->child(2), f.y);
    f.log->take();

    // Dropped on an item (row -1): appended to its children. A dragged object beside the drop
    // row does not count as the place.
    data.reset(model.mimeData({f.at(f.p)}));
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, f.at(f.r)));
    QCOMPARE(f.r->child(1), f.p);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Move P"));
    // Q is already the first row, and here it is dropped at row 0, in front of itself. It has to
    // stay there.
    data.reset(model.mimeData({f.at(f.q)}));
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    QCOMPARE(f.document.child(0), f.q);
    data.reset(model.mimeData({f.at(f.x), f.at(f.z)}));
    // Row 1 of Q lies between x and z, which are both being dragged. The first child from there on
    // that is not dragged is y, so they go in front of y and the order x, z, y stays.
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, 1, 0, f.at(f.q)));
    QCOMPARE(f.q->child(0), f.x);
    QCOMPARE(f.q->child(1), f.z);
    QCOMPARE(f.q->child(2), f.y);
    compareTree(model, &f.document, QModelIndex());

    // The document itself is never dragged.
    model.setShowDocument(true);
    // The document is the only object in the list, so nothing is left to drag and there is no data
    // at all.
    QCOMPARE(model.mimeData({model.index(0, 0)}), nullptr);
}

void tst_ModelItemModel::dropRefused_data()
{
    // Each kind changes one thing in an otherwise valid drop of Q and P on R: the target, the
    // data, or the tree the data was taken from.
    QTest::addColumn<QString>("kind");
    QTest::newRow("into itself") << "itself";
    QTest::newRow("below itself") << "below";
    QTest::newRow("other format") << "otherFormat";
    QTest::newRow("another document of another format") << "foreignCopy";
    QTest::newRow("object gone") << "gone";
    QTest::newRow("beside the shown document") << "besideDocument";
    QTest::newRow("truncated") << "truncated";
}

void tst_ModelItemModel::dropRefused()
{
    QFETCH(QString, kind);
    ModelFixture f;
    CModelItemModel &model = *f.model;
    // The data for the plain case. Some branches below replace it, others keep it and only choose
    // another target.
    std::unique_ptr<QMimeData> data(model.mimeData({f.at(f.q), f.at(f.p)}));
    QModelIndex target = f.at(f.r);
    CTestDocument other;
    std::unique_ptr<CModelItemModel> otherModel;
    if (kind == QLatin1String("itself")) {
        target = f.at(f.q);
    } else if (kind == QLatin1String("below")) {
        // y is a child of Q, which is dragged, so the drop would put Q below itself. P alone could
        // go there, but a drop is refused as a whole.
        target = f.at(f.y);
    } else if (kind == QLatin1String("otherFormat")) {
        data.reset(new QMimeData);
        data->setText(QStringLiteral("Q"));
    } else if (kind == QLatin1String("foreignCopy")) {
        // Another document's objects, of a format this one does not read.
        other.format = QStringLiteral("Other");
        IModelObject *stranger = ModelFixture::add(&other, QStringLiteral("stranger"));
        otherModel.reset(new CModelItemModel(&other));
        data.reset(otherModel->mimeData({otherModel->indexOf(stranger)}));
    } else if (kind == QLatin1String("gone")) {
        // Their places are gone too: a location names a place, not an object.
        data.reset(model.mimeData({f.at(f.y), f.at(f.r1)}));
        // The data was made while the objects were still there; now both parents are destroyed.
        // Only P is left, and it becomes the target, so the refusal comes from the data and not
        // from the target.
        f.stack()->setEnabled(false);
        f.q->destroy();
        f.r->destroy();
        f.stack()->setEnabled(true);
        target = f.at(f.p);
    } else if (kind == QLatin1String("besideDocument")) {
        model.setShowDocument(true);
        target = QModelIndex();
    } else if (kind == QLatin1String("truncated")) {
        QByteArray bytes = data->data(model.mimeTypes().first());
        // The locations format comes first in mimeTypes(). Two bytes less leave it incomplete, and
        // the model has to refuse it without moving the part it could read.
        bytes.chop(2);
        data->setData(model.mimeTypes().first(), bytes);
    }
    // The branches above may have changed the tree or reset the model. The log is emptied and the
    // snapshot taken only now, so that both cover the refused drops alone.
    f.log->take();
    const QByteArray before = snapshot(&f.document);
    // The question and the drop itself must agree. A view asks first, but dropMimeData() can be
    // called without that and has to refuse on its own.
    QVERIFY(!model.canDropMimeData(data.get(), Qt::MoveAction, 0, 0, target));
    QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, target));
    // What the locations refuse, the copy in the data may still give: a copy is refused only
    // where the copy is.
    if (kind == QLatin1String("otherFormat") || kind == QLatin1String("foreignCopy")
        || kind == QLatin1String("besideDocument")) {
        QVERIFY(!model.canDropMimeData(data.get(), Qt::CopyAction, 0, 0, target));
        QVERIFY(!model.dropMimeData(data.get(), Qt::CopyAction, 0, 0, target));
    }
    QCOMPARE(snapshot(&f.document), before);
    QCOMPARE(f.log->take(), QStringList());
    // The second model follows "other", so it goes before that document is emptied.
    otherModel.reset();
    other.removeAll();
}

void tst_ModelItemModel::dropOnParentThatRefuses_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("fromOther");
    QTest::addColumn<QStringList>("dragged");
    // The expected answer of both canDropMimeData() and dropMimeData(). The table expects
    // CPickyNode to take a CNodeA and to refuse a CNodeB.
    QTest::addColumn<bool>("accepted");
    const QStringList a {QStringLiteral("CNodeA")};
    const QStringList b {QStringLiteral("CNodeB")};
    const QStringList ab {QStringLiteral("CNodeA"), QStringLiteral("CNodeB")};
    QTest::newRow("move, taken") << int(Qt::MoveAction) << false << a << true;
    QTest::newRow("copy, taken") << int(Qt::CopyAction) << false << a << true;
    QTest::newRow("move, refused") << int(Qt::MoveAction) << false << b << false;
    QTest::newRow("copy, refused") << int(Qt::CopyAction) << false << b << false;
    // One refused object refuses the whole drop. If the CNodeA were taken and the CNodeB left
    // behind, the user would get half a move.
    QTest::newRow("move, one of two refused") << int(Qt::MoveAction) << false << ab << false;
    QTest::newRow("copy, one of two refused") << int(Qt::CopyAction) << false << ab << false;
    QTest::newRow("move from another document, taken") << int(Qt::MoveAction) << true << a << true;
    QTest::newRow("move from another document, refused")
        << int(Qt::MoveAction) << true << b << false;
    QTest::newRow("copy from another document, refused")
        << int(Qt::CopyAction) << true << ab << false;
}

// A parent's acceptsChild() decides both what the view shows and what the drop does, for every
// kind of drop, and is asked about the objects that would arrive.
void tst_ModelItemModel::dropOnParentThatRefuses()
{
    QFETCH(int, action);
    QFETCH(bool, fromOther);
    QFETCH(QStringList, dragged);
    QFETCH(bool, accepted);
    const auto dropAction = Qt::DropAction(action);
    ModelFixture f;
    CModelItemModel &model = *f.model;
    auto *picky = new CPickyNode;
    // The picky node is preparation, so it is inserted with recording off and does not count as an
    // entry.
    f.stack()->setEnabled(false);
    picky->insertInto(&f.document, nullptr);
    f.stack()->setEnabled(true);

    DocumentHolder other;
    other.document->newDocument();
    other.document->operationStack()->setEnabled(true);
    CDocumentBase *source = fromOther ? other.document : &f.document;
    // The drag comes from a model of its own even when both work on the same document. The data
    // must not depend on which model made it, only on the document.
    CModelItemModel sourceModel(source);
    QModelIndexList indexes;
    for (const QString &className : dragged) {
        // The cast on one side is needed because the conditional operator finds no common type for
        // pointers to two different classes; the other pointer then converts to IModelObject.
        IModelObject *object = className == QLatin1String("CNodeB")
            ? static_cast<IModelObject *>(new CNodeB)
            : new CNodeA(QStringLiteral("a"));
        source->operationStack()->setEnabled(false);
        object->insertInto(source, nullptr);
        source->operationStack()->setEnabled(true);
        indexes.append(sourceModel.indexOf(object));
    }
    std::unique_ptr<QMimeData> data(sourceModel.mimeData(indexes));
    QVERIFY(data);
    f.log->take();
    // Both documents are recorded before the drop. A refused move from another document must
    // neither paste here nor delete there.
    const QByteArray before = snapshot(&f.document);
    const QByteArray otherBefore = snapshot(other.document);
    const int entries = f.stack()->count();

    const QModelIndex target = f.at(picky);
    QCOMPARE(model.canDropMimeData(data.get(), dropAction, 0, 0, target), accepted);
    // CPickyNode notes the class names it is asked about. The list must not be empty, or the
    // parent was never consulted, and it may name only dragged classes, not for example the class
    // of the target.
    QVERIFY(!picky->asked.isEmpty());
    for (const QString &className : qAsConst(picky->asked))
        QVERIFY2(dragged.contains(className), qPrintable(className));
    QCOMPARE(model.dropMimeData(data.get(), dropAction, 0, 0, target), accepted);
    if (accepted) {
        QCOMPARE(picky->childSize(), dragged.size());
        // However many objects arrive, the drop is one entry.
        QCOMPARE(f.stack()->count(), entries + 1);
    } else {
        QCOMPARE(picky->childSize(), 0);
        QCOMPARE(snapshot(&f.document), before);
        QCOMPARE(snapshot(other.document), otherBefore);
        QCOMPARE(f.log->take(), QStringList());
        QCOMPARE(f.stack()->count(), entries);
        QCOMPARE(other.document->operationStack()->count(), 0);
    }
}

void tst_ModelItemModel::dropFromOtherDocument_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("copy") << int(Qt::CopyAction);
    QTest::newRow("move") << int(Qt::MoveAction);
}

// A copy from another document is a paste here; a move is that paste plus the deletion of the
// originals there, one entry in each document.
void tst_ModelItemModel::dropFromOtherDocument()
{
    QFETCH(int, action);
    const auto dropAction = Qt::DropAction(action);
    ModelFixture f;
    CModelItemModel &model = *f.model;
    DocumentHolder other;
    other.document->newDocument();
    IModelObject *stranger = ModelFixture::add(other.document, QStringLiteral("stranger"));
    IModelObject *inner = ModelFixture::add(stranger, QStringLiteral("inner"));
    // The reference stays inside the dragged subtree. In the paste it has to lead to the copy of
    // "inner"; if it led to the original, it would cross from one document to the other.
    stranger->addReference(inner, nullptr);
    // Recording starts after the tree is built, so the count in this stack later tells whether the
    // drop itself deleted something: 0 for a copy and 1 for a move.
    other.document->operationStack()->setEnabled(true);
    CModelItemModel otherModel(other.document);
    std::unique_ptr<QMimeData> data(otherModel.mimeData({otherModel.indexOf(stranger)}));
    const QByteArray otherBefore = snapshot(other.document);

    f.log->take();
    QVERIFY(model.canDropMimeData(data.get(), dropAction, 0, 0, f.at(f.r)));
    QVERIFY(model.dropMimeData(data.get(), dropAction, 0, 0, f.at(f.r)));
    QCOMPARE(childNames(f.r), words("stranger r1"));
    IModelObject *copy = f.r->child(0);
    QCOMPARE(childNames(copy), words("inner"));
    QCOMPARE(copy->referenceSize(), 1);
    // Compares the objects themselves and not their names, because the original has the same name
    // as its copy.
    QCOMPARE(copy->reference(0), copy->child(0));
    QCOMPARE(f.stack()->count(), 1);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Paste stranger"));
    if (dropAction == Qt::CopyAction) {
        QCOMPARE(snapshot(other.document), otherBefore);
        QCOMPARE(other.document->operationStack()->count(), 0);
    } else {
        QCOMPARE(other.document->childSize(), 0);
        QCOMPARE(other.document->operationStack()->count(), 1);
        // Each document has its own stack. Undoing the deletion in the source restores the
        // originals with their reference, and the paste stays where it is.
        other.document->operationStack()->undo();
        QCOMPARE(snapshot(other.document), otherBefore);
    }
    // treeFault() returns a text, and an empty one means that it found nothing wrong.
    QCOMPARE(treeFault(&f.document), QString());
}

void tst_ModelItemModel::dropInPlace_data()
{
    QTest::addColumn<QStringList>("dragged");
    QTest::addColumn<int>("row"); // in Q, whose children are x, z, y; -1 drops onto Q

    // z is at row 1. Row 2 is the gap right below it and row 1 the gap right above, and in both
    // cases z stays. The drop cannot simply name z as its own "before", since moveTo() would then
    // bring it to the front.
    QTest::newRow("just below itself") << words("z") << 2;
    QTest::newRow("onto its own row") << words("z") << 1;
    QTest::newRow("the last one onto its parent") << words("y") << -1;
    QTest::newRow("the last one at the end") << words("y") << 3;
    QTest::newRow("two rows just below themselves") << words("x z") << 2;
    // No undragged child follows row 0, so the three go to the end in tree order, which is the
    // order they already have.
    QTest::newRow("all rows at the front") << words("x z y") << 0;
}

void tst_ModelItemModel::dropInPlace()
{
    QFETCH(QStringList, dragged);
    QFETCH(int, row);

    ModelFixture f;
    QModelIndexList indexes;
    for (const QString &name : qAsConst(dragged))
        indexes.append(f.at(f.q->findChild(name)));
    std::unique_ptr<QMimeData> data(f.model->mimeData(indexes));
    // A drop that changes nothing is still allowed, so the view shows no refusal. Only its effect
    // is empty.
    QVERIFY(f.model->canDropMimeData(data.get(), Qt::MoveAction, row, 0, f.at(f.q)));
    f.log->take();
    // The spies start after the preparation. A drop in place must not begin an operation or mark
    // the document as modified, otherwise a slip of the mouse would ask the user to save.
    QSignalSpy modified(&f.document, &CDocumentBase::modifiedChanged);
    QSignalSpy begun(&f.document, &CDocumentBase::onBeginOperation);

    QVERIFY(f.model->dropMimeData(data.get(), Qt::MoveAction, row, 0, f.at(f.q)));
    QCOMPARE(childNames(f.q), words("x z y"));
    QCOMPARE(f.log->take(), QStringList());
    QVERIFY(!f.stack()->canUndo());
    QCOMPARE(begun.count(), 0);
    QCOMPARE(modified.count(), 0);
}

namespace {

// Every new one takes the place of the one deleted before it, as an allocator may do.
class CSameAddressDocument : public CTestDocument
{
public:
    // Hands out the one static slot each time, so at most one such document may exist at a time.
    // Q_UNUSED is for builds in which Q_ASSERT expands to nothing and the parameter would be
    // unused.
    static void *operator new(std::size_t size)
    {
        Q_ASSERT(size <= sizeof(s_slot));
        Q_UNUSED(size);
        return &s_slot;
    }
    // Frees nothing, because the slot is static. The destructor still runs before this, so the
    // next document is built in the same bytes.
    static void operator delete(void *) { }

private:
    static std::aligned_storage_t<1024, alignof(std::max_align_t)> s_slot;
};

std::aligned_storage_t<1024, alignof(std::max_align_t)> CSameAddressDocument::s_slot;

} // namespace

// A drag of a closed document's objects is nothing to the next document, wherever it stands.
void tst_ModelItemModel::dragOfClosedDocument()
{
    testFactory();
    // Checks the size in all builds, also in those where the Q_ASSERT in operator new is compiled
    // out.
    QVERIFY(sizeof(CSameAddressDocument) <= 1024);
    auto *first = new CSameAddressDocument;
    QVERIFY(first->newDocument());
    ModelFixture::add(first, QStringLiteral("a"));
    ModelFixture::add(first, QStringLiteral("b"));
    CModelItemModel model(first);
    // The data remembers b by its place, row 1 of the first document, and also carries a copy of
    // it.
    std::unique_ptr<QMimeData> data(model.mimeData({model.indexOf(first->child(1))}));
    QVERIFY(data);
    // The address is kept because close() deletes the document. The comparison below makes sure
    // that the second one really stands in the same place; otherwise the test would pass without
    // testing anything.
    const void *const place = first;
    first->close();

    auto *second = new CSameAddressDocument;
    QCOMPARE(static_cast<const void *>(second), place);
    QVERIFY(second->newDocument());
    // y stands where b stood.
    IModelObject *x = ModelFixture::add(second, QStringLiteral("x"));
    ModelFixture::add(second, QStringLiteral("y"));
    model.setDocument(second);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The locations name nothing here: y stays, and the drop is a paste of the copy of b.
    IModelObject *y = second->child(1);
    // The move is allowed although the locations belong to a document that no longer exists, since
    // the copy in the data can still be pasted.
    QVERIFY(model.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, model.indexOf(x)));
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, model.indexOf(x)));
    // If the pointer alone told documents apart, row 1 would now name y, and y would move below x,
    // leaving one child. Two children and the same y show that this did not happen.
    QCOMPARE(second->childSize(), 2);
    QCOMPARE(second->child(1), y);
    QCOMPARE(childNames(x), QStringList(QStringLiteral("b")));
    second->close();
}

namespace {

// Random edits, undo, redo, jumps through the history, limits, merges (also ones that cancel
// out), moves, sorts, drops, removals, saving, closing and opening, with a tester on the item
// model and one on the history model (which follows the document's stack through a group), both
// models compared with what they show after every step. Now and then a slot on the stack's
// indexChanged() or the document's modifiedChanged(), connected before or after the group, moves
// the stack again from inside the step.
class CRandomRun
{
public:
    // The models and their testers exist before startDocument(), which hands the model its
    // document and adds its stack to the group. So the testers watch the first document arrive as
    // well.
    CRandomRun(quint32 seed, const QString &path)
        : m_random(seed)
        , m_path(path)
    {
        m_model.reset(new CModelItemModel);
        m_tester.reset(new QAbstractItemModelTester(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        m_history.reset(new CUndoHistoryModel(&m_group));
        m_historyTester.reset(new QAbstractItemModelTester(
            m_history.get(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        startDocument();
    }
    // Testers go before the models they watch, and the models before the document. close() deletes
    // the document, and with it the stack, while m_group still exists, because the members are
    // destroyed only after this body.
    ~CRandomRun()
    {
        m_historyTester.reset();
        m_history.reset();
        m_tester.reset();
        m_model.reset();
        if (m_document)
            m_document->close();
    }

    // Empty, or what went wrong during the step.
    QString step();
    // Empty when the model agrees with the tree and its persistent indexes with the objects.
    QString fault() const;
    // How often a re-entrant slot moved the stack, and how many renames merged with their
    // reverse.
    int reentries() const { return m_reentries; }
    int cancelledMerges() const { return m_cancelledMerges; }

private:
    // A number from 0 to n - 1. For n of 0 or less it gives 0 and draws nothing, so callers may
    // pass the size of an empty list, but they must not use the result as an index then.
    int below(int n) { return n <= 0 ? 0 : int(m_random() % quint32(n)); }
    // below(100) gives 0 to 99, so 0 percent never happens and 100 percent always does.
    bool chance(int percent) { return below(100) < percent; }
    QList<IModelObject *> objects() const;
    IModelObject *anyObject(bool withDocument);
    void startDocument();
    void insert();
    void track();
    void structuralChangeOutsideTheStack();
    void connectReentrantSlots();
    void reenter();

    std::mt19937 m_random;
    QString m_path;
    // Null only between close(), which deletes the document, and the next startDocument().
    CTestDocument *m_document = nullptr;
    std::unique_ptr<CModelItemModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Declared before the history model that is given its address, so that it is destroyed after
    // it.
    CModelOperationStackGroup m_group;
    std::unique_ptr<CUndoHistoryModel> m_history;
    std::unique_ptr<QAbstractItemModelTester> m_historyTester;
    // Each index is stored with the object it was made for. The QPointer becomes null when the
    // object is deleted, so fault() can tell an index that outlived its object from one that leads
    // to the wrong object.
    QList<QPair<QPersistentModelIndex, QPointer<IModelObject>>> m_persistent;
    // Numbers the names given to new and renamed objects, so that no number is used twice in a
    // run.
    int m_names = 0;
    // The chance in percent that the re-entrant slots move the stack; they never nest.
    int m_reentrant = 0;
    // Set while reenter() moves the stack. That move emits the same signals again, and this keeps
    // them from calling in a second time.
    bool m_reentering = false;
    int m_reentries = 0;
    int m_cancelledMerges = 0;
};

QList<IModelObject *> CRandomRun::objects() const
{
    QList<IModelObject *> list;
    if (!m_document)
        return list;
    list.append(m_document);
    // The list grows while it is walked: the children of each object are appended behind it, which
    // gives the tree level by level with the document first. It has to be a loop by index, since
    // appending may move the list's memory.
    for (int i = 0; i < list.size(); ++i) {
        for (int c = 0; c < list.at(i)->childSize(); ++c)
            list.append(list.at(i)->child(c));
    }
    return list;
}

IModelObject *CRandomRun::anyObject(bool withDocument)
{
    const QList<IModelObject *> list = objects();
    // Position 0 is the document. With five objects in the list and the document left out,
    // below(4) gives 0 to 3 and the result is one of positions 1 to 4. When only the document is
    // there, the answer is null and callers have to check for it.
    const int first = withDocument ? 0 : 1;
    if (list.size() <= first)
        return nullptr;
    return list.at(first + below(list.size() - first));
}

void CRandomRun::startDocument()
{
    m_document = new CTestDocument;
    // The model follows the document before anything is opened or inserted, so it goes through the
    // reset and the single insertions and is not just attached to a finished tree.
    m_model->setDocument(m_document);
    m_model->setShowDocument(chance(30));
    if (QFile::exists(m_path) && chance(70))
        m_document->open(m_path, nullptr);
    // Covers both a run that did not try to open the file and one whose attempt failed.
    if (!m_document->isOpen()) {
        m_document->newDocument();
        for (int i = 0; i < 25; ++i)
            insert();
    }
    CModelOperationStack *stack = m_document->operationStack();
    // Recording starts after the tree is there, so the history of a document begins empty.
    stack->setEnabled(true);
    stack->setRecordsMoves(true);
    // Slots run in the order in which they were connected. Tossing for the order lets reenter()
    // move the stack sometimes before the group has heard of the step and sometimes after.
    const bool beforeTheGroup = chance(50);
    if (beforeTheGroup)
        connectReentrantSlots();
    m_group.addStack(stack);
    m_group.setActiveStack(stack);
    if (!beforeTheGroup)
        connectReentrantSlots();
}

void CRandomRun::connectReentrantSlots()
{
    // The document is the context of both connections, so they end when close() deletes it, and
    // the next document gets its own.
    QObject::connect(m_document->operationStack(), &CModelOperationStack::indexChanged, m_document,
                     [this] { reenter(); });
    QObject::connect(m_document, &CDocumentBase::modifiedChanged, m_document,
                     [this] { reenter(); });
}

void CRandomRun::reenter()
{
    // The flag is tested first, so a nested call returns without drawing a random number. With
    // m_reentrant at 0 the slots are connected but do nothing.
    if (m_reentering || !chance(m_reentrant))
        return;
    m_reentering = true;
    ++m_reentries;
    CModelOperationStack *stack = m_document->operationStack();
    if (chance(50)) {
        if (stack->canUndo())
            stack->undo();
    } else {
        // Any position is a valid target: 0 is before the first entry and count() is after the
        // last, hence the + 1.
        stack->setIndex(below(stack->count() + 1));
    }
    m_reentering = false;
}

void CRandomRun::insert()
{
    IModelObject *parent = anyObject(true);
    auto *object = chance(50) ? static_cast<IModelObject *>(new CNodeA)
                              : static_cast<IModelObject *>(new CNodeB);
    object->setName(QStringLiteral("n%1").arg(++m_names));
    // One more choice than there are children. With three children, 0 to 2 mean in front of that
    // child and 3 means the end, which is passed on as nullptr.
    const int at = below(parent->childSize() + 1);
    object->insertInto(parent, at < parent->childSize() ? parent->child(at) : nullptr);
}

void CRandomRun::track()
{
    // Runs backwards, so that removing an entry does not shift those still to be visited. Indexes
    // become invalid when their object goes or the model is reset.
    for (int i = m_persistent.size() - 1; i >= 0; --i) {
        if (!m_persistent.at(i).first.isValid())
            m_persistent.removeAt(i);
    }
    // The document may be picked only while it has a row; hidden, it has no index that could be
    // tracked.
    IModelObject *object = anyObject(m_model->showDocument());
    if (object && m_persistent.size() < 12)
        m_persistent.append(qMakePair(QPersistentModelIndex(m_model->indexOf(object)),
                                      QPointer<IModelObject>(object)));
}

void CRandomRun::structuralChangeOutsideTheStack()
{
    // The entries may no longer fit the tree.
    m_document->operationStack()->clear();
}

QString CRandomRun::step()
{
    CModelOperationStack *stack = m_document->operationStack();
    // Taken once, before the step. The limits are therefore loose: three insertions can start at
    // 79 objects and end at 82.
    const int size = objects().size();
    // One number from 0 to 999 chooses the step, and the branches are ranges of it. The first
    // covers 0 to 239, so insertions make up 24 percent. A new kind has to take its share from a
    // neighbouring range, since the comparisons run upwards.
    const int kind = below(1000);
    // The tree keeps to some 20 to 80 objects.
    if (kind < 240) {
        for (int n = below(3) + 1; n > 0 && size < 80; --n)
            insert();
    } else if (kind < 280) {
        IModelObject *object = anyObject(false);
        if (object && size > 20)
            object->destroy();
    } else if (kind < 350) {
        if (IModelObject *object = anyObject(true))
            object->setName(QStringLiteral("r%1").arg(++m_names));
    } else if (kind < 380) {
        if (IModelObject *object = anyObject(false))
            object->setColor(qRgb(below(256), below(256), below(256)));
    } else if (kind < 390) {
        if (IModelObject *object = anyObject(false))
            object->setIcon(chance(50) ? QImage() : redImage());
    } else if (kind < 440) {
        IModelObject *object = anyObject(false);
        IModelObject *target = anyObject(false);
        if (object && target) {
            // The order of the two tests matters for the index: below() is called with the number
            // of references only when there is at least one.
            if (object->referenceSize() > 0 && chance(40))
                object->removeReference(below(object->referenceSize()));
            else
                object->addReference(target, nullptr);
        }
    } else if (kind < 560) {
        // A move anywhere but below itself, in front of any child, itself or nothing.
        IModelObject *object = anyObject(false);
        IModelObject *parent = anyObject(true);
        if (object && parent && parent != object && !object->hasDescendant(parent)) {
            // Two more choices than there are children. With three children, 0 to 2 name a child,
            // 3 is the end, and 4 passes the object as its own "before", which means the front.
            const int at = below(parent->childSize() + 2);
            IModelObject *before = at < parent->childSize() ? parent->child(at)
                : at == parent->childSize()                 ? nullptr
                                                            : object;
            object->moveTo(parent, before);
        }
    } else if (kind < 600) {
        if (IModelObject *parent = anyObject(true))
            parent->sortChildren();
    } else if (kind < 620) {
        if (IModelObject *parent = anyObject(true)) {
            // Starts as 0, 1, 2 and so on and is then shuffled, so it always names each row
            // exactly once, as reorderChildren() needs. A parent without children gives an empty
            // list.
            QVector<int> order(parent->childSize());
            for (int i = 0; i < order.size(); ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), m_random);
            parent->reorderChildren(order);
        }
    } else if (kind < 640) {
        IModelObject *object = anyObject(true);
        // The whole document only now and then.
        if (object && size > 30 && (object != m_document || chance(20)))
            object->removeAll();
    } else if (kind < 720) {
        // canUndo() is asked again before each undo, because the stack may run out, and a
        // re-entrant slot may have moved it in between.
        for (int n = below(3) + 1; n > 0 && stack->canUndo(); --n)
            stack->undo();
    } else if (kind < 800) {
        for (int n = below(3) + 1; n > 0 && stack->canRedo(); --n)
            stack->redo();
    } else if (kind < 840) {
        // A jump through the history, as a click in its view makes it.
        const QModelIndex row = m_history->index(below(m_history->rowCount()), 0);
        // The jump comes either by a direct call or through the selection model, as from a view.
        // Both have to end with stack, current row and selection in agreement, which fault()
        // checks.
        if (chance(50))
            m_history->setCurrentIndex(row.row());
        else
            m_history->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    } else if (kind < 850) {
        if (chance(50))
            stack->setUndoLimit(chance(30) ? 0 : below(12) + 1);
        else
            stack->setMergeInterval(chance(50) ? 0 : 60 * 60 * 1000);
    } else if (kind < 860) {
        if (chance(50))
            stack->setClean();
        else if (chance(30))
            stack->clear();
    } else if (kind < 900) {
        // A drop of up to three objects.
        QModelIndexList dragged;
        // The same object may be picked twice, and one may lie below another. mimeData() has to
        // cope with both. With no object at all there is no data, which is tested below before it
        // is used.
        for (int n = below(3) + 1; n > 0; --n) {
            if (IModelObject *object = anyObject(false))
                dragged.append(m_model->indexOf(object));
        }
        IModelObject *target = anyObject(true);
        std::unique_ptr<QMimeData> data(m_model->mimeData(dragged));
        const QModelIndex parent = m_model->indexOf(target);
        // From -1 to the number of children: -1 is a drop on the item itself, the highest value a
        // drop behind its last child.
        const int row = below(target->childSize() + 2) - 1;
        // A refusal is a fair answer, since the target may be one of the dragged objects or lie
        // below one. What must not happen is that the drop fails after it was allowed.
        if (data && m_model->canDropMimeData(data.get(), Qt::MoveAction, row, 0, parent)) {
            if (!m_model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent))
                return QStringLiteral("a drop that canDropMimeData() allowed failed");
        }
    } else if (kind < 920) {
        // Out of the document and back in somewhere, or destroyed outside it.
        // Recording stays off: undo records cannot name places outside the document.
        if (IModelObject *object = anyObject(false)) {
            stack->setEnabled(false);
            object->moveTo(nullptr, nullptr);
            // Picked after the object has left the tree, so the new parent cannot be the object
            // itself or one of its descendants.
            IModelObject *parent = anyObject(true);
            if (parent && chance(60))
                object->moveTo(parent, nullptr);
            else
                object->destroy();
            stack->setEnabled(true);
            structuralChangeOutsideTheStack();
        }
    } else if (kind < 930) {
        m_model->setShowDocument(!m_model->showDocument());
    } else if (kind < 960) {
        track();
    } else if (kind < 975) {
        // A rename and its reverse, merged into one entry that changes nothing.
        if (QPointer<IModelObject> object = anyObject(true)) {
            // The object is held in a QPointer, because the first rename can trigger a slot that
            // undoes the object's creation and deletes it.
            const int interval = stack->mergeInterval();
            // An hour, so that both renames fall within the interval however slowly the test runs.
            stack->setMergeInterval(60 * 60 * 1000);
            const QString name = object->name();
            object->setName(QStringLiteral("r%1").arg(++m_names));
            // A re-entrant slot may have undone the object's creation.
            if (object && object->document() == m_document) {
                // Counted after the first rename. If the second adds no entry and the top entry
                // names the original name, the two have merged. The text has to be checked as
                // well, because a re-entrant slot can leave the count unchanged for other reasons.
                const int count = stack->count();
                object->setName(name);
                if (stack->count() == count
                    && stack->undoText() == QStringLiteral("Rename \"%1\"").arg(name))
                    ++m_cancelledMerges;
            }
            // Otherwise the long interval stays in force, so that later steps merge too.
            if (chance(50))
                stack->setMergeInterval(interval);
        }
    } else if (kind < 985) {
        // Off in 40 percent of the cases, otherwise a chance of 10 to 49 percent for each signal.
        m_reentrant = chance(40) ? 0 : below(40) + 10;
    } else if (kind < 993) {
        if (chance(70))
            m_document->save(m_path, nullptr);
        // m_document keeps its value until close() has returned, since reenter() dereferences it
        // if the document or its stack sends a signal on the way.
        m_document->close();
        m_document = nullptr;
        if (m_model->document() != nullptr || m_model->rowCount() != 0)
            return QStringLiteral("the model still shows a closed document");
        startDocument();
    } else {
        stack->setEnabled(false);
        m_document->removeAll();
        stack->setEnabled(true);
        structuralChangeOutsideTheStack();
    }
    return QString();
}

QString CRandomRun::fault() const
{
    // The index that stands for the document: row 0 when it is shown, the invalid index when it is
    // hidden. The loop uses it for the document in both cases, because indexOf() has no valid
    // answer for a hidden one.
    const QModelIndex top = m_model->showDocument() ? m_model->index(0, 0) : QModelIndex();
    if (m_model->showDocument() && m_model->objectAt(top) != m_document)
        return QStringLiteral("the top row is not the document");
    for (IModelObject *object : objects()) {
        const QModelIndex index = object == m_document ? top : m_model->indexOf(object);
        if (object != m_document && m_model->objectAt(index) != object)
            return QStringLiteral("%1 has no index").arg(object->name());
        if (m_model->rowCount(index) != object->childSize())
            return QStringLiteral("%1 has another number of rows").arg(object->name());
        for (int c = 0; c < object->childSize(); ++c) {
            const QModelIndex child = m_model->index(c, 0, index);
            // Looks from the row to the object and from the row back to its parent, so a row that
            // shows the right object under the wrong parent is found as well.
            if (m_model->objectAt(child) != object->child(c) || child.parent() != index)
                return QStringLiteral("row %1 of %2 is wrong").arg(c).arg(object->name());
            if (child.data().toString() != object->child(c)->name())
                return QStringLiteral("row %1 of %2 has another name").arg(c).arg(object->name());
        }
    }
    CModelOperationStack *stack = m_document->operationStack();
    // The history has one row more than the stack has entries: row 0 is the state before the first
    // of them. That makes the row number equal to the stack's index, so the two can be compared
    // directly.
    if (m_history->stack() != stack || m_history->rowCount() != stack->count() + 1
        || m_history->currentIndex() != stack->index())
        return QStringLiteral("the history model has other rows or another current row");
    for (int row = 0; row <= stack->count(); ++row) {
        const QModelIndex index = m_history->index(row, 0);
        // Row 1 belongs to entry 0, and so on. An entry without a text appears under the model's
        // label for unnamed ones; what row 0 shows is not compared.
        const QString text = row > 0 ? stack->text(row - 1) : QString();
        if (row > 0
            && index.data().toString() != (text.isEmpty() ? m_history->unnamedLabel() : text))
            return QStringLiteral("history row %1 has another text").arg(row);
        // Clean: reaching the row leaves the document unmodified.
        const bool clean = index.data(CUndoHistoryModel::CleanRole).toBool();
        // Checked in one direction only: a row marked clean has to be the stack's clean index, but
        // that row need not carry the mark.
        if (clean && row != stack->cleanIndex())
            return QStringLiteral("history row %1 is clean, unlike the stack").arg(row);
        // For the current row the mark must be the opposite of isModified(), so it is the two
        // being equal that counts as the fault.
        if (row == stack->index() && clean == m_document->isModified())
            return QStringLiteral("the current row's clean mark disagrees with isModified()");
    }
    // Exactly one row is selected, the current one. An empty selection or an extra row left from
    // an earlier jump fails too.
    if (m_history->selectionModel()->selectedIndexes()
        != QModelIndexList({m_history->index(stack->index(), 0)}))
        return QStringLiteral("the history selection is not the current row");
    for (const auto &entry : m_persistent) {
        const QPersistentModelIndex &index = entry.first;
        IModelObject *object = entry.second;
        // An index may become invalid when its object leaves or the model is reset; track() clears
        // those away later. One that is still valid has to meet the checks below.
        if (!index.isValid())
            continue;
        if (!object || object->document() != m_document)
            return QStringLiteral("a persistent index outlived its object");
        // Building the index again from its row and parent shows that both were updated, and not
        // only the object it leads to.
        if (m_model->objectAt(index) != object
            || m_model->index(index.row(), 0, index.parent()) != QModelIndex(index))
            return QStringLiteral("a persistent index lost its object");
    }
    return QString();
}

} // namespace

void tst_ModelItemModel::randomized()
{
    testFactory();
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // The seeds are fixed, so the random numbers are the same each time. Each run has a file of
    // its own, which does not exist at first, so a run opens only what it has saved itself.
    for (quint32 seed = 1; seed <= 4; ++seed) {
        CRandomRun run(seed, directory.filePath(QStringLiteral("run%1.doc").arg(seed)));
        for (int i = 0; i < 2500; ++i) {
            QString fault = run.step();
            // The full comparison follows each step that did not report something itself, so a
            // fault is found at the step that caused it and not thousands of steps later.
            if (fault.isEmpty())
                fault = run.fault();
            if (!fault.isEmpty())
                QFAIL(
                    qPrintable(QStringLiteral("seed %1, step %2: %3").arg(seed).arg(i).arg(fault)));
        }
        // Both are rare events that depend on chance. If a change to the steps or their shares
        // stopped them from happening, the runs would still pass but no longer test them, and
        // these two lines tell.
        QVERIFY(run.reentries() > 0);
        QVERIFY(run.cancelledMerges() > 0);
    }
}

// Runs with a QCoreApplication and needs no window system. That is enough here, as QImage and
// QColor work without a QGuiApplication.
QTEST_GUILESS_MAIN(tst_ModelItemModel)

#include "tst_modelitemmodel.moc"
