// SPDX-License-Identifier: MIT
#include "CallLog.h"
#include "Spies.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {

// The journal notes each child announcement as "P-A@0^P" (removal) or "Q+A@2^Q" (insertion):
// the parent, the child, the child's index in that parent and the child's QObject parent at that
// moment.
class CLoggingNode : public IModelObject
{
    Q_OBJECT

public:
    explicit CLoggingNode(const QString &name)
        : IModelObject(name, QImage())
    { }

    // An announcement climbs from the parent concerned to its ancestors with source unchanged, so
    // each node on the way gets this call. The base call keeps it going; without it the document
    // would never hear of the insertion.
    void childInserted(IModelObject *source, IModelObject *child) override
    {
        // Logs only at the parent the child belongs to. Without the test, one insertion would be
        // noted again by each logging ancestor it passes.
        if (source == this)
            note('+', child);
        IModelObject::childInserted(source, child);
    }
    void childRemoved(IModelObject *source, IModelObject *child) override
    {
        // The note is taken before the base implementation runs, so the index and parent in the
        // entry are those at the moment the hook is entered.
        if (source == this)
            note('-', child);
        IModelObject::childRemoved(source, child);
    }
    // Unlike the child hooks this one has no source test: each logging ancestor adds its own
    // entry. A change of A under P therefore reads "A.display(A)" and then "P.display(A)".
    void displayChanged(IModelObject *source) override
    {
        journal().append(label(this) + QStringLiteral(".display(") + label(source)
                         + QLatin1Char(')'));
        IModelObject::displayChanged(source);
    }
    // Runs on the object that holds the reference, with the referred object as source: when A
    // changes and E refers to it, the entry is "E.referenceDisplay(A)".
    void referenceDisplayChanged(IModelObject *source) override
    {
        journal().append(label(this) + QStringLiteral(".referenceDisplay(") + label(source)
                         + QLatin1Char(')'));
    }

private:
    // Index and parent are read live, so an entry also pins down when the hook runs. A removal is
    // expected while the child is still listed and parented, an insertion once both are already in
    // place.
    void note(char kind, IModelObject *child)
    {
        journal().append(label(this) + QLatin1Char(kind) + label(child) + QLatin1Char('@')
                         + QString::number(childIndex(child)) + QLatin1Char('^')
                         + label(child->parent()));
    }
};

// Orders by a rank of its own instead of the name.
class CRankedNode : public IModelObject
{
    Q_OBJECT

public:
    CRankedNode(const QString &name, int rank)
        : IModelObject(name, QImage())
        , rank(rank)
    { }
    bool lessThan(const IModelObject *other) const override
    {
        // A greater rank sorts first. The cast holds only while all siblings are CRankedNode, so
        // do not mix other node types under such a parent.
        return rank > static_cast<const CRankedNode *>(other)->rank;
    }

    int rank;
};

// Shows a name of its own through name(); the stored one orders otherwise.
class CShownNode : public IModelObject
{
    Q_OBJECT

public:
    CShownNode(const QString &stored, const QString &shown)
        : IModelObject(stored, QImage())
        , shown(shown)
    { }
    QString name() const override { return shown; }

    QString shown;
};

// Reads the order of QObject::children(), which is separate from the model's own child order.
// sortChildren() uses it to show that sorting leaves the QObject list alone.
QStringList qobjectChildNames(const QObject *parent)
{
    QStringList names;
    for (const QObject *child : parent->children())
        names.append(child->objectName());
    return names;
}

// A recording document holding P with A, B, C and Q with E, F, all logging nodes.
struct Tree
{
    Tree()
    {
        d = new CTestDocument(QStringLiteral("D"));
        // Recording is on for the whole fixture, so a test that finds canUndo() false has shown
        // that the operation recorded nothing, not that the stack was off.
        d->operationStack()->setEnabled(true);
        p = add(QStringLiteral("P"), d);
        q = add(QStringLiteral("Q"), d);
        // The order of insertion fixes the indexes the expected logs use: A, B, C are 0, 1, 2 in
        // P, and E, F are 0, 1 in Q.
        for (const char *name : {"A", "B", "C"})
            add(QString::fromLatin1(name), p);
        for (const char *name : {"E", "F"})
            add(QString::fromLatin1(name), q);
        // The tree is built with recording on; start from an empty stack.
        d->operationStack()->clear();
        // The journal is shared by all logging nodes and outlives the fixture, so the insertions
        // made while building must be dropped before a test compares it.
        journal().clear();
    }
    ~Tree()
    {
        // Dispose first and clear afterwards, so that nothing the teardown logs is left over for
        // the next test.
        CTestDocument::dispose(d);
        journal().clear();
    }
    // The destructor disposes of d, so a copy would dispose of the same document twice.
    Q_DISABLE_COPY(Tree)

    static IModelObject *add(const QString &name, IModelObject *parent)
    {
        auto *object = new CLoggingNode(name);
        // A null second argument appends, so nodes end up in the order they are added.
        object->insertInto(parent, nullptr);
        return object;
    }
    IModelObject *find(const QString &name) const
    {
        if (name == QLatin1String("P"))
            return p;
        if (name == QLatin1String("Q"))
            return q;
        // Falls through to Q when P has no match. A name found in neither gives null, which
        // moveTo() relies on to tell that it must create a loose object.
        if (IModelObject *found = p->findChild(name))
            return found;
        return q->findChild(name);
    }

    CTestDocument *d;
    IModelObject *p;
    IModelObject *q;
};

// Two recording documents: D {P {A {A1}, B}, Q}, D2 {G}, with a loose tree L {L1} beside them.
// Every object is named, so references read as "A>B" and back-links as "B<A".
struct TwoTrees
{
    TwoTrees()
    {
        // Both documents already exist here, since the member initialisers run before this body.
        // Recording is switched on before the nodes are added and the stack is not cleared
        // afterwards, so tests compare the entry count with a snapshot instead of zero.
        for (CLogDocument *document : {d, d2}) {
            document->newDocument();
            document->operationStack()->setEnabled(true);
        }
        p = addNode(d, QStringLiteral("P"));
        a = addNode(p, QStringLiteral("A"));
        a1 = addNode(a, QStringLiteral("A1"));
        b = addNode(p, QStringLiteral("B"));
        q = addNode(d, QStringLiteral("Q"));
        g = addNode(d2, QStringLiteral("G"));
        // A null parent makes L the root of a tree without a document. Only the root goes into
        // loose; L1 is deleted along with it.
        l = addNode(nullptr, QStringLiteral("L"));
        l1 = addNode(l, QStringLiteral("L1"));
        loose.append(l);
    }
    // Each document takes its tree with it, and loose holds the remaining roots. An object in
    // loose must still be without a parent here, or both its tree and this loop would delete it.
    ~TwoTrees()
    {
        CTestDocument::dispose(d);
        CTestDocument::dispose(d2);
        for (IModelObject *object : qAsConst(loose))
            delete object;
    }
    Q_DISABLE_COPY(TwoTrees)

    QList<IModelObject *> roots() const { return QList<IModelObject *> {d, d2} + loose; }
    // Takes object out of its tree; it is deleted with the fixture.
    void detach(IModelObject *object)
    {
        object->moveTo(nullptr, nullptr);
        loose.append(object);
    }
    // Every reference and every back-link of every tree, sorted.
    QStringList links() const
    {
        // Each reference is listed from both ends, as "A>B" by the referring object and "B<A" by
        // the referred one, so a link dropped on one side only shows up as an odd entry.
        QStringList links;
        for (IModelObject *root : roots()) {
            for (IModelObject *object : objectsOf(root)) {
                // A reference held twice is listed twice, so a move that drops just one of the two
                // is noticed.
                for (int i = 0; i < object->referenceSize(); ++i)
                    links.append(object->name() + QLatin1Char('>') + object->reference(i)->name());
                for (IModelObject *referrer : referrersOf(object))
                    links.append(object->name() + QLatin1Char('<') + referrer->name());
            }
        }
        // Sorting makes the result independent of the order in which trees and objects are walked,
        // so a row can state its links as a fixed list.
        links.sort();
        return links;
    }

    CLogDocument *d = new CLogDocument;
    CLogDocument *d2 = new CLogDocument;
    IModelObject *p, *a, *a1, *b, *q, *g, *l, *l1;
    QList<IModelObject *> loose;
};

using TreeAction = std::function<void(TwoTrees &)>;

// Saves document and opens the file into a new document of its class: empty when the copy has the
// same tree and references.
QString reopenFault(CLogDocument *document, const QString &path)
{
    IProgressBase progress;
    if (!document->save(path, &progress))
        return QStringLiteral("save failed");
    DocumentHolder copy(new CLogDocument);
    if (!copy.document->open(path, &progress))
        return QStringLiteral("open failed");
    // The structural check comes first because its message names the fault. The comparison after
    // it catches a copy that is sound in itself but differs from the source.
    const QString fault = treeFault(copy.document);
    if (!fault.isEmpty())
        return fault;
    if (describeTree(copy.document) != describeTree(document))
        return QStringLiteral("reopened as\n") + describeTree(copy.document);
    return QString();
}

} // namespace

// Must stand at global scope and after the alias. Qt Test stores column values in its data table
// by metatype, so TreeAction could not be a column without this.
Q_DECLARE_METATYPE(TreeAction)

class tst_Reparent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds its slots by name: initTestCase() runs once before the tests, and a slot
    // ending in _data fills the table for its namesake, which then runs once per row.
    void initTestCase();

    void moveToNowhereDoesNothing();
    void moveTo_data();
    void moveTo();
    void moveKeepsChildrenAndReferences();
    void moveUnderItselfIsRefused_data();
    void moveUnderItselfIsRefused();
    void referencesStayInOneTree_data();
    void referencesStayInOneTree();
    void referenceAcrossTreesIsRefused();
    void moveLeavesUndoEntriesAlone();
    void appendChild();
    void sortChildren_data();
    void sortChildren();
    void sortUsesVirtualLessThan();
    void sortUsesVirtualName_data();
    void sortUsesVirtualName();
    void setIcon_data();
    void setIcon();
};

void tst_Reparent::initTestCase()
{
    testFactory();
}

void tst_Reparent::moveToNowhereDoesNothing()
{
    CLoggingNode loose(QStringLiteral("L"));
    QSignalSpy removed(&loose, &IModelObject::onChildRemoved);
    // Going from no parent to no parent must end before anything is announced: neither the signal
    // nor the journal may show a removal.
    loose.moveTo(nullptr, nullptr);
    QVERIFY(!loose.parent());
    QCOMPARE(removed.count(), 0);
    QVERIFY(journal().isEmpty());

    // A document has no parent either: no operation starts on its stack.
    CTestDocument document;
    // With the stack enabled, an operation opened by the call below would show in the spies.
    document.operationStack()->setEnabled(true);
    StackSpies spies(&document);
    document.moveTo(nullptr, nullptr);
    QCOMPARE(spies.started.count(), 0);
    QCOMPARE(spies.begin.count(), 0);
    QCOMPARE(spies.end.count(), 0);
    QVERIFY(!document.parent());
}

void tst_Reparent::moveTo_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("target"); // "-" for none
    QTest::addColumn<QString>("before"); // "-" for none
    QTest::addColumn<QStringList>("expectedP");
    QTest::addColumn<QStringList>("expectedQ");
    QTest::addColumn<QStringList>("expectedD");
    // Entries come from the logging nodes only. The document is not one of them, so what it hears
    // is checked with signal spies in moveTo().
    QTest::addColumn<QStringList>("expectedLog");

    // Within one parent, the removal is announced first and 'before' is looked up without the
    // object.
    QTest::newRow("same parent, append")
        << "A"
        << "P"
        << "-" << words("B C A") << words("E F") << words("P Q") << words("P-A@0^P P+A@2^P");
    // Taking C out leaves A B, where A is at 0, so C goes in at 0.
    QTest::newRow("same parent, before first")
        << "C"
        << "P"
        << "A" << words("C A B") << words("E F") << words("P Q") << words("P-C@2^P P+C@0^P");
    // Taking A out leaves B C, where C has moved from 2 to 1. Looking up C before the removal
    // would give 2 and put A at the end.
    QTest::newRow("same parent, before next")
        << "A"
        << "P"
        << "C" << words("B A C") << words("E F") << words("P Q") << words("P-A@0^P P+A@1^P");
    // Once B is taken out it can no longer be found as its own 'before', and an object that is not
    // found means the front: A B C becomes B A C instead of staying as it was.
    QTest::newRow("same parent, before itself")
        << "B"
        << "P"
        << "B" << words("B A C") << words("E F") << words("P Q") << words("P-B@1^P P+B@0^P");
    QTest::newRow("other parent, append")
        << "A"
        << "Q"
        << "-" << words("B C") << words("E F A") << words("P Q") << words("P-A@0^P Q+A@2^Q");
    QTest::newRow("other parent, before found")
        << "A"
        << "Q"
        << "F" << words("B C") << words("E A F") << words("P Q") << words("P-A@0^P Q+A@1^Q");
    QTest::newRow("other parent, before first")
        << "B"
        << "Q"
        << "E" << words("A C") << words("B E F") << words("P Q") << words("P-B@1^P Q+B@0^Q");
    // A is a child of P, not of Q, so it is not found there and C goes to the front. Only a null
    // 'before' appends.
    QTest::newRow("other parent, before not found")
        << "C"
        << "Q"
        << "A" << words("A B") << words("C E F") << words("P Q") << words("P-C@2^P Q+C@0^Q");
    // Without a new parent there is a removal and no insertion, so the log has a single entry.
    QTest::newRow("detach") << "B"
                            << "-"
                            << "-" << words("A C") << words("E F") << words("P Q")
                            << words("P-B@1^P");
    // No node is called N, so the test creates one outside the tree. It has no old parent and so
    // no removal entry.
    QTest::newRow("attach a loose object")
        << "N"
        << "Q"
        << "F" << words("A B C") << words("E N F") << words("P Q") << words("Q+N@1^Q");
    // Q leaves the document, which does not write to the journal, so only the insertion into P is
    // logged. Q takes E and F along, and D keeps P alone.
    QTest::newRow("parent into a child's place")
        << "Q"
        << "P"
        << "B" << words("A Q B C") << words("E F") << words("P") << words("P+Q@1^P");
}

void tst_Reparent::moveTo()
{
    QFETCH(QString, object);
    QFETCH(QString, target);
    QFETCH(QString, before);
    QFETCH(QStringList, expectedP);
    QFETCH(QStringList, expectedQ);
    QFETCH(QStringList, expectedD);
    QFETCH(QStringList, expectedLog);

    Tree tree;
    IModelObject *moving = tree.find(object);
    if (!moving)
        moving = new CLoggingNode(object);
    IModelObject *parent = target == QLatin1String("-") ? nullptr : tree.find(target);
    IModelObject *beforeObject = before == QLatin1String("-") ? nullptr : tree.find(before);
    // Has to be read before the move, which replaces the parent. It decides below whether a
    // removal is expected.
    IModelObject *oldParent = qobject_cast<IModelObject *>(moving->parent());

    StackSpies spies(tree.d);
    QSignalSpy documentInserted(tree.d, &IModelObject::onChildInserted);
    QSignalSpy documentRemoved(tree.d, &IModelObject::onChildRemoved);

    moving->moveTo(parent, beforeObject);

    QCOMPARE(childNames(tree.p), expectedP);
    QCOMPARE(childNames(tree.q), expectedQ);
    QCOMPARE(childNames(tree.d), expectedD);
    QCOMPARE(journal(), expectedLog);
    QCOMPARE(moving->parent(), static_cast<QObject *>(parent));
    // An object without a parent reports -1 as its index, and the next line expects it to have no
    // document.
    QCOMPARE(moving->indexInParent(), parent ? parent->childIndex(moving) : -1);
    QCOMPARE(moving->document(), parent ? static_cast<CDocumentBase *>(tree.d) : nullptr);

    // The announcements reach the document, and the move is one operation that records nothing.
    QCOMPARE(documentRemoved.count(), oldParent ? 1 : 0);
    // A detach announces no insertion and a loose object announces no removal; the other rows
    // announce one of each, even within the same parent.
    QCOMPARE(documentInserted.count(), parent ? 1 : 0);
    // Removal and insertion share one begin and end pair, so a move across parents counts as a
    // single operation.
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QVERIFY(!tree.d->operationStack()->canUndo());
    QVERIFY(tree.d->operationStack()->isClean());

    // A detached object belongs to no tree, so the test has to delete it; in the other rows it
    // goes with the fixture.
    if (!parent) {
        QVERIFY(!moving->parent());
        delete moving;
    }
}

void tst_Reparent::moveKeepsChildrenAndReferences()
{
    Tree tree;
    IModelObject *a = tree.find(QStringLiteral("A"));
    IModelObject *e = tree.find(QStringLiteral("E"));
    IModelObject *f = tree.find(QStringLiteral("F"));
    IModelObject *a1 = Tree::add(QStringLiteral("A1"), a);
    IModelObject *a2 = Tree::add(QStringLiteral("A2"), a);
    // The three links cover each direction across the edge of A's subtree: out of A (A to E), into
    // A (F to A), and out of a descendant (A1 to F).
    a->addReference(e, nullptr);
    f->addReference(a, nullptr);
    a1->addReference(f, nullptr);
    a->setName(QStringLiteral("renamed"));
    a->setColor(0xff00ff00);

    auto check = [&] {
        QCOMPARE(childNames(a), (QStringList {"A1", "A2"}));
        QCOMPARE(a1->parent(), static_cast<QObject *>(a));
        QCOMPARE(a2->parent(), static_cast<QObject *>(a));
        QCOMPARE(a->referenceSize(), 1);
        QCOMPARE(a->reference(0), e);
        QCOMPARE(e->referrers().peekNext(), a);
        QCOMPARE(a->referrers().peekNext(), f);
        QCOMPARE(f->reference(0), a);
        QCOMPARE(a1->reference(0), f);
        QCOMPARE(a->name(), QStringLiteral("renamed"));
        QCOMPARE(a->color(), QRgb(0xff00ff00));
    };

    // All of this stays in one document, so the links, children, name and colour must survive. E
    // is at 0 in Q, so A lands in front of it.
    a->moveTo(tree.q, e);
    check();
    QCOMPARE(childNames(tree.q), (QStringList {"renamed", "E", "F"}));
    QCOMPARE(a2->document(), static_cast<CDocumentBase *>(tree.d));

    // Detached, the subtree leaves the document with the links inside it and none to the rest.
    a2->addReference(a1, nullptr);
    // The edge of the subtree is now the edge of the tree. A to E, F to A and A1 to F cross it and
    // are dropped at both ends; A2 to A1 lies inside and stays.
    a->moveTo(nullptr, nullptr);
    QVERIFY(!a2->document());
    QVERIFY(!tree.q->hasDescendant(a2));
    QCOMPARE(childNames(a), (QStringList {"A1", "A2"}));
    QCOMPARE(a->referenceSize(), 0);
    QCOMPARE(a1->referenceSize(), 0);
    QCOMPARE(referrersOf(a), QList<IModelObject *>());
    QCOMPARE(referrersOf(e), QList<IModelObject *>());
    QCOMPARE(f->referenceSize(), 0);
    QCOMPARE(referenceNames(a2), QStringList {"A1"});
    QCOMPARE(referrersOf(a1), QList<IModelObject *> {a2});

    // Coming back restores the document pointer for the whole subtree, but not the dropped links.
    a->moveTo(tree.p, nullptr);
    QCOMPARE(a2->document(), static_cast<CDocumentBase *>(tree.d));
    QCOMPARE(referenceNames(a2), QStringList {"A1"});
    QCOMPARE(a->referenceSize(), 0);
}

void tst_Reparent::moveUnderItselfIsRefused_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("append"); // target->appendChild(object) instead of moveTo()

    QTest::newRow("into itself") << "P"
                                 << "P" << false;
    QTest::newRow("into its child") << "P"
                                    << "A" << false;
    QTest::newRow("into a grandchild") << "P"
                                       << "A1" << false;
    QTest::newRow("a leaf into itself") << "A1"
                                        << "A1" << false;
    QTest::newRow("appended to its grandchild") << "P"
                                                << "A1" << true;
}

void tst_Reparent::moveUnderItselfIsRefused()
{
    QFETCH(QString, object);
    QFETCH(QString, target);
    QFETCH(bool, append);

    Tree tree;
    IModelObject *a1 = Tree::add(QStringLiteral("A1"), tree.find(QStringLiteral("A")));
    // A1 was added after the fixture was built, so the lambda returns it directly and leaves the
    // other names to the fixture.
    auto find
        = [&](const QString &name) { return name == QLatin1String("A1") ? a1 : tree.find(name); };
    IModelObject *moving = find(object);
    IModelObject *parent = find(target);
    // Moves record nothing unless this is on, as moveTo() shows. Without it, canUndo() would be
    // false even for a move that went through.
    tree.d->operationStack()->setRecordsMoves(true);
    tree.d->operationStack()->clear();
    journal().clear();
    const QString before = describeTree(tree.d);
    // Compared with its own earlier value, since the test asks only that a refused move changes
    // nothing.
    const bool modified = tree.d->isModified();
    StackSpies spies(tree.d);

    if (append)
        parent->appendChild(moving);
    else
        moving->moveTo(parent, nullptr);

    QCOMPARE(describeTree(tree.d), before);
    QCOMPARE(treeFault(tree.d), QString());
    QCOMPARE(journal(), QStringList());
    // An accepted move shows one begin and one end. Zero in total means the refusal comes before
    // an operation is opened.
    QCOMPARE(spies.total(), 0);
    QVERIFY(!tree.d->operationStack()->canUndo());
    QCOMPARE(tree.d->isModified(), modified);
}

void tst_Reparent::referencesStayInOneTree_data()
{
    QTest::addColumn<TreeAction>("references");
    QTest::addColumn<TreeAction>("move");
    QTest::addColumn<QStringList>("links"); // afterwards, as TwoTrees::links() lists them
    QTest::addColumn<QStringList>("heard"); // the removals that reached D, in order

    // The referrer A stays behind and loses its reference. The drop is announced before the
    // removal of B, while both are still in one tree.
    QTest::newRow("the referred object detached")
        << TreeAction([](TwoTrees &t) { t.a->addReference(t.b, nullptr); })
        << TreeAction([](TwoTrees &t) { t.detach(t.b); }) << QStringList()
        << QStringList {"ref A>B", "child B"};
    // B refers to a sibling and to the document itself. Both leave with it, in the order they were
    // added.
    QTest::newRow("the referring object detached") << TreeAction([](TwoTrees &t) {
        t.b->addReference(t.a, nullptr);
        t.b->addReference(t.d, nullptr);
    }) << TreeAction([](TwoTrees &t) { t.detach(t.b); })
                                                   << QStringList()
                                                   << QStringList {"ref B>A", "ref B>d", "child B"};
    // Detaching A takes A1 along, so the search for links to drop has to cover the whole subtree
    // and not just the object being moved.
    QTest::newRow("a referrer of a descendant")
        << TreeAction([](TwoTrees &t) { t.q->addReference(t.a1, nullptr); })
        << TreeAction([](TwoTrees &t) { t.detach(t.a); }) << QStringList()
        << QStringList {"ref Q>A1", "child A"};
    // Each of the two equal references gets its own announcement. The references held on B from
    // outside go first, then the ones B holds.
    QTest::newRow("held twice, both ways") << TreeAction([](TwoTrees &t) {
        t.a->addReference(t.b, nullptr);
        t.a->addReference(t.b, nullptr);
        t.b->addReference(t.a, nullptr);
    }) << TreeAction([](TwoTrees &t) {
        t.detach(t.b);
    }) << QStringList() << QStringList {"ref A>B", "ref A>B", "ref B>A", "child B"};
    // A and A1 leave together, so the links between them stay, which gives four entries as each is
    // listed from both ends. Only A1 to Q crosses the edge.
    QTest::newRow("references inside the subtree stay") << TreeAction([](TwoTrees &t) {
        t.a->addReference(t.a1, nullptr);
        t.a1->addReference(t.a, nullptr);
        t.a1->addReference(t.q, nullptr);
    }) << TreeAction([](TwoTrees &t) { t.detach(t.a); }) << words("A1<A A1>A A<A1 A>A1")
                                                        << QStringList {"ref A1>Q", "child A"};
    // A link whose ends would be in different documents is dropped just like one to a loose tree.
    // A to A1 travels to the other document intact.
    QTest::newRow("into another document") << TreeAction([](TwoTrees &t) {
        t.a->addReference(t.a1, nullptr);
        t.a->addReference(t.b, nullptr);
        t.b->addReference(t.a1, nullptr);
    }) << TreeAction([](TwoTrees &t) { t.a->moveTo(t.g, nullptr); })
                                           << words("A1<A A>A1")
                                           << QStringList {"ref A>B", "ref B>A1", "child A"};
    // P is what moves, but the links belong to its child A and to the document root, so both ends
    // of the search go beyond the moved object and its siblings.
    QTest::newRow("the document's own references") << TreeAction([](TwoTrees &t) {
        t.d->addReference(t.a, nullptr);
        t.a->addReference(t.d, nullptr);
    }) << TreeAction([](TwoTrees &t) { t.p->moveTo(t.d2, nullptr); })
                                                   << QStringList()
                                                   << QStringList {"ref d>A", "ref A>d", "child P"};
    // The links are dropped in the loose tree before L1 arrives, so D hears no removal at all.
    QTest::newRow("out of a loose tree into a document") << TreeAction([](TwoTrees &t) {
        t.l->addReference(t.l1, nullptr);
        t.l1->addReference(t.l, nullptr);
    }) << TreeAction([](TwoTrees &t) { t.l1->moveTo(t.q, nullptr); })
                                                         << QStringList() << QStringList();
    // Both ends stay in D, so all links survive, and D hears only that A left its old parent.
    QTest::newRow("within the document") << TreeAction([](TwoTrees &t) {
        t.a->addReference(t.b, nullptr);
        t.q->addReference(t.a1, nullptr);
    }) << TreeAction([](TwoTrees &t) { t.a->moveTo(t.q, nullptr); })
                                         << words("A1<Q A>B B<A Q>A1") << QStringList {"child A"};
}

void tst_Reparent::referencesStayInOneTree()
{
    QFETCH(TreeAction, references);
    QFETCH(TreeAction, move);
    QFETCH(QStringList, links);
    QFETCH(QStringList, heard);

    TwoTrees t;
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("d"));
    const QString path2 = dir.filePath(QStringLiteral("d2"));
    // The references are added and both documents reopened before the move, so a fault found
    // afterwards comes from the move and not from the starting state.
    references(t);
    QCOMPARE(reopenFault(t.d, path), QString());
    QCOMPARE(reopenFault(t.d2, path2), QString());
    // Taken after the references were added, since adding them is recorded; the move must leave
    // the count at this value.
    const int entries = t.d->operationStack()->count();
    t.d->log.clear();
    QSignalSpy referenceRemoved(t.d, &IModelObject::onReferenceRemoved);

    move(t);

    QCOMPARE(t.links(), links);
    QCOMPARE(t.d->log, heard);
    // Entries for dropped references start with "ref " and those for children with "child ", so
    // the filter leaves the number of reference signals to expect.
    QCOMPARE(referenceRemoved.count(), heard.filter(QStringLiteral("ref ")).size());
    QCOMPARE(treeFault(t.d), QString());
    QCOMPARE(treeFault(t.d2), QString());
    // Neither the move nor the drops are recorded, but the file differs.
    QCOMPARE(t.d->operationStack()->count(), entries);
    QVERIFY(t.d->isModified());
    QCOMPARE(reopenFault(t.d, path), QString());
    QCOMPARE(reopenFault(t.d2, path2), QString());

    // Undoing the references that were added brings none back across the trees.
    while (t.d->operationStack()->canUndo())
        t.d->operationStack()->undo();
    // Undoing an added reference whose link the move has already dropped must cope with its
    // absence and leave the tree consistent.
    QCOMPARE(treeFault(t.d), QString());
    QCOMPARE(reopenFault(t.d, path), QString());
}

void tst_Reparent::referenceAcrossTreesIsRefused()
{
    TwoTrees t;
    const QStringList links = t.links();
    const int entries = t.d->operationStack()->count();
    StackSpies spies(t.d);
    // Refusal is reported as -1. The five calls cover an object in another document, a loose one,
    // the reverse direction, another document itself, and null.
    QCOMPARE(t.a->addReference(t.g, nullptr), -1);
    QCOMPARE(t.a->addReference(t.l1, nullptr), -1);
    QCOMPARE(t.l->addReference(t.a, nullptr), -1);
    QCOMPARE(t.a->addReference(t.d2, nullptr), -1);
    QCOMPARE(t.a->addReference(nullptr, nullptr), -1);
    // These calls are checked only through their effect, by the unchanged links below.
    t.a->insertReference(0, t.g);
    t.d->insertReference(0, t.d2);
    QCOMPARE(t.links(), links);
    QCOMPARE(spies.total(), 0);
    QCOMPARE(t.d->operationStack()->count(), entries);

    // Inside one tree, loose or not, references are taken.
    QCOMPARE(t.l->addReference(t.l1, nullptr), 0);
    QCOMPARE(t.a->addReference(t.d, nullptr), 0);
    QCOMPARE(t.links(), words("A>Document Document<A L1<L L>L1"));
}

void tst_Reparent::moveLeavesUndoEntriesAlone()
{
    Tree tree;
    CModelOperationStack *stack = tree.d->operationStack();
    IModelObject *a = tree.find(QStringLiteral("A"));
    // The one recorded entry. Its text keeps the name A had before the change, so the same text
    // must still be on offer after the moves.
    a->setName(QStringLiteral("Alpha"));
    QCOMPARE(stack->undoText(), QStringLiteral("Rename \"A\""));
    // Marks this position as clean. An entry pushed by either move would shift the stack off it
    // and make isClean() false.
    stack->setClean();

    StackSpies spies(tree.d);
    a->moveTo(tree.q, nullptr);
    tree.q->appendChild(tree.find(QStringLiteral("B")));
    QCOMPARE(spies.begin.count(), 2);
    QCOMPARE(spies.end.count(), 2);
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QVERIFY(stack->isClean());
    QCOMPARE(stack->undoText(), QStringLiteral("Rename \"A\""));
    QVERIFY(!stack->canRedo());
}

void tst_Reparent::appendChild()
{
    Tree tree;
    IModelObject *a = tree.find(QStringLiteral("A"));
    IModelObject *e = tree.find(QStringLiteral("E"));
    StackSpies spies(tree.d);

    // Appending a child its parent already has moves it to the end. A is taken out first, so its
    // new index is 2 and not 3.
    tree.p->appendChild(a);
    QCOMPARE(childNames(tree.p), words("B C A"));
    QCOMPARE(journal(), words("P-A@0^P P+A@2^P"));

    journal().clear();
    // The pointer type is what this case is about: an IModelObject passed as a plain QObject must
    // be moved in the same way.
    QObject *asQObject = e;
    tree.p->appendChild(asQObject);
    QCOMPARE(childNames(tree.p), words("B C A E"));
    QCOMPARE(childNames(tree.q), words("F"));
    QCOMPARE(journal(), words("Q-E@0^Q P+E@3^P"));

    journal().clear();
    auto *loose = new CLoggingNode(QStringLiteral("N"));
    tree.q->appendChild(loose);
    QCOMPARE(childNames(tree.q), words("F N"));
    // E has left Q by now, so F is at 0 and N goes to 1. N came without a parent, so there is no
    // removal entry.
    QCOMPARE(journal(), words("Q+N@1^Q"));

    QCOMPARE(spies.begin.count(), 3);
    QCOMPARE(spies.end.count(), 3);
    QCOMPARE(spies.changed.count(), 0);
    QVERIFY(!tree.d->operationStack()->canUndo());
}

void tst_Reparent::sortChildren_data()
{
    QTest::addColumn<QStringList>("names"); // "~" is a null name
    QTest::addColumn<QList<int>>("expected"); // original positions, in sorted order

    // Capitals come before small letters, and the two A's keep their order: positions 1 and 3,
    // then b at 2, then c at 0.
    QTest::newRow("c A b A") << QStringList {"c", "A", "b", "A"} << QList<int> {1, 3, 2, 0};
    QTest::newRow("no children") << QStringList {} << QList<int> {};
    QTest::newRow("one child") << QStringList {"x"} << QList<int> {0};
    QTest::newRow("already sorted") << QStringList {"a", "b", "c"} << QList<int> {0, 1, 2};
    QTest::newRow("reversed") << QStringList {"c", "b", "a"} << QList<int> {2, 1, 0};
    QTest::newRow("all equal") << QStringList {"x", "x", "x"} << QList<int> {0, 1, 2};
    // The comparison is case-sensitive: A, B, a, b, found at 3, 1, 2, 0. Ignoring case would put
    // both a's ahead of the b's.
    QTest::newRow("upper before lower")
        << QStringList {"b", "B", "a", "A"} << QList<int> {3, 1, 2, 0};
    // The null name at 2 keeps its place between the empty ones at 1 and 3; an order that told
    // null from empty would pull it out.
    QTest::newRow("null and empty are equal")
        << QStringList {"b", "", "~", ""} << QList<int> {1, 2, 3, 0};

    // Many ties, so that an unstable sort would show.
    QStringList many;
    QList<int> aFirst;
    QList<int> bAfter;
    // The test holds when i is a multiple of 3, so "a" stands at 0, 3, up to 39, which makes 14 of
    // the 40. Both lists collect positions in rising order, so joining them gives the stable
    // result.
    for (int i = 0; i < 40; ++i) {
        const bool isA = (i * 7) % 3 == 0;
        many << (isA ? QStringLiteral("a") : QStringLiteral("b"));
        (isA ? aFirst : bAfter) << i;
    }
    QTest::newRow("forty with ties") << many << (aFirst + bAfter);

    // Long enough for several rounds of merging, with runs of ties across them.
    QStringList permuted;
    QList<int> byKey;
    const int count = 300;
    // 37 shares no factor with 300, so i * 37 % 300 takes each value from 0 to 299 once, and
    // dividing by 3 gives each key three times: i = 1 gives 37 and "k012". Padding to three digits
    // makes text order agree with number order.
    for (int i = 0; i < count; ++i)
        permuted << QStringLiteral("k%1").arg((i * 37) % count / 3, 3, 10, QLatin1Char('0'));
    // Builds the expected order without sorting: for each key in turn, positions are picked up in
    // rising order, as a stable sort would leave them. Key 0 yields 0, 73 and 146.
    for (int key = 0; key < count / 3; ++key) {
        const QString name = QStringLiteral("k%1").arg(key, 3, 10, QLatin1Char('0'));
        for (int i = 0; i < count; ++i) {
            if (permuted.at(i) == name)
                byKey << i;
        }
    }
    QTest::newRow("three hundred, permuted, ties") << permuted << byKey;
}

void tst_Reparent::sortChildren()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, expected);

    Tree tree;
    IModelObject *parent = Tree::add(QStringLiteral("S"), tree.p);
    QList<IModelObject *> original;
    for (int i = 0; i < names.size(); ++i) {
        // The default constructor is what leaves the name null; passing "" would make an empty
        // name instead.
        IModelObject *child = names.at(i) == QLatin1String("~")
            ? static_cast<IModelObject *>(new CNodeA)
            : static_cast<IModelObject *>(new CNodeA(names.at(i)));
        // The original position serves as the object name, so children with equal model names can
        // still be told apart in the QObject list.
        child->setObjectName(QString::number(i));
        child->insertInto(parent, nullptr);
        original << child;
    }
    const QStringList qobjectOrder = qobjectChildNames(parent);
    tree.d->operationStack()->clear();
    journal().clear();

    StackSpies spies(tree.d);
    QSignalSpy order(parent, &IModelObject::onChildOrderChanged);
    QSignalSpy parentOrder(tree.p, &IModelObject::onChildOrderChanged);
    QSignalSpy documentOrder(tree.d, &IModelObject::onChildOrderChanged);
    QSignalSpy parentInserted(tree.p, &IModelObject::onChildInserted);
    QSignalSpy parentRemoved(tree.p, &IModelObject::onChildRemoved);
    QSignalSpy parentDisplay(tree.p, &IModelObject::onDisplayChanged);
    QSignalSpy ownInserted(parent, &IModelObject::onChildInserted);
    QSignalSpy ownRemoved(parent, &IModelObject::onChildRemoved);

    parent->sortChildren();

    QCOMPARE(parent->childSize(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // Pointers are compared, not names, so two equal names in swapped places fail the test.
        QCOMPARE(parent->child(i), original.at(expected.at(i)));
        QCOMPARE(parent->child(i)->parent(), static_cast<QObject *>(parent));
    }
    // Sorting reorders the model's child list only; QObject's list keeps the order of insertion.
    QCOMPARE(qobjectChildNames(parent), qobjectOrder);

    // The signal comes once for each row, even with no children or an order that was already
    // right. It stays with the sorted parent and is not passed up.
    QCOMPARE(order.count(), 1);
    QCOMPARE(parentOrder.count(), 0);
    QCOMPARE(documentOrder.count(), 0);
    QCOMPARE(parentInserted.count(), 0);
    QCOMPARE(parentRemoved.count(), 0);
    QCOMPARE(parentDisplay.count(), 0);
    QCOMPARE(ownInserted.count(), 0);
    QCOMPARE(ownRemoved.count(), 0);
    QVERIFY(journal().isEmpty()); // no hook ran
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    QCOMPARE(spies.changed.count(), 0);
    QVERIFY(!tree.d->operationStack()->canUndo());
}

void tst_Reparent::sortUsesVirtualLessThan()
{
    IModelObject parent;
    // The children a, b, c, d get these ranks, and a greater rank comes first: b (9), d (5), then
    // a and c, both 2, in their original order.
    const QList<int> ranks = {2, 9, 2, 5};
    for (int i = 0; i < ranks.size(); ++i) {
        auto *child = new CRankedNode(QString(QLatin1Char(char('a' + i))), ranks.at(i));
        child->insertInto(&parent, nullptr);
    }
    QSignalSpy order(&parent, &IModelObject::onChildOrderChanged);
    parent.sortChildren();
    QCOMPARE(childNames(&parent), words("b d a c"));
    QCOMPARE(order.count(), 1);
}

void tst_Reparent::sortUsesVirtualName_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("shown"); // "-": a node that shows its stored name
    // In the first row the shown names are b, c, d, a, so the last child comes first: 3 0 1 2.
    // Plain nodes and CShownNode are mixed there, so the sort has to ask name() of both sides of a
    // comparison.
    QTest::addColumn<QList<int>>("expected"); // original positions, in sorted order

    // The stored names alone would give 1 0 2 3.
    QTest::newRow("one shows another name")
        << QStringList {"b", "a", "d", "z"} << QStringList {"-", "c", "-", "a"}
        << QList<int> {3, 0, 1, 2};
    // The shown names w, x, y, v put the last child first and keep the others as they are.
    QTest::newRow("all show other names")
        << QStringList {"b", "a", "d", "z"} << QStringList {"w", "x", "y", "v"}
        << QList<int> {3, 0, 1, 2};
}

void tst_Reparent::sortUsesVirtualName()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, expected);

    IModelObject parent;
    QList<IModelObject *> original;
    for (int i = 0; i < stored.size(); ++i) {
        IModelObject *child = shown.at(i) == QLatin1String("-")
            ? static_cast<IModelObject *>(new CNodeA(stored.at(i)))
            : static_cast<IModelObject *>(new CShownNode(stored.at(i), shown.at(i)));
        child->insertInto(&parent, nullptr);
        original << child;
    }
    parent.sortChildren();
    QCOMPARE(parent.childSize(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(parent.child(i), original.at(expected.at(i)));
}

void tst_Reparent::setIcon_data()
{
    QTest::addColumn<QImage>("before");
    QTest::addColumn<QImage>("after");

    QImage red(3, 3, QImage::Format_ARGB32);
    red.fill(0xffff0000);
    // Equal pixels in a buffer of its own, which sets the "equal image" row apart from "same
    // image", where both columns share one.
    QImage sameRed = red.copy();
    QImage blue(3, 3, QImage::Format_ARGB32);
    blue.fill(0xff0000ff);

    QTest::newRow("new image") << QImage() << red;
    QTest::newRow("another image") << red << blue;
    QTest::newRow("equal image") << red << sameRed;
    QTest::newRow("same image") << red << red;
    QTest::newRow("null over null") << QImage() << QImage();
    QTest::newRow("null over image") << red << QImage();
}

void tst_Reparent::setIcon()
{
    QFETCH(QImage, before);
    QFETCH(QImage, after);

    Tree tree;
    auto *object = static_cast<CLoggingNode *>(tree.find(QStringLiteral("A")));
    IModelObject *referrer = tree.find(QStringLiteral("E"));
    // The first icon and the reference are set before the stack and journal are cleared, so only
    // the second setIcon() is measured.
    object->setIcon(before);
    referrer->addReference(object, nullptr);
    tree.d->operationStack()->clear();
    journal().clear();

    StackSpies spies(tree.d);
    QSignalSpy own(object, &IModelObject::onDisplayChanged);
    QSignalSpy parentDisplay(tree.p, &IModelObject::onDisplayChanged);
    QSignalSpy documentDisplay(tree.d, &IModelObject::onDisplayChanged);

    object->setIcon(after);

    QCOMPARE(object->icon(), after);
    // Checked separately so that clearing an icon is seen to leave a null image.
    QCOMPARE(object->icon().isNull(), after.isNull());
    // The object itself is told first, then its parent, then its referrer. The rows with an equal,
    // same or null image expect this too, so setIcon() must not skip an unchanged icon.
    QCOMPARE(journal(), words("A.display(A) P.display(A) E.referenceDisplay(A)"));
    QCOMPARE(own.count(), 1);
    QCOMPARE(parentDisplay.count(), 1);
    QCOMPARE(documentDisplay.count(), 1);
    // Setting an icon opens and closes an operation but records nothing, so views are told while
    // undo is left alone.
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QVERIFY(!tree.d->operationStack()->canUndo());
    // Name and colour are what they were.
    QCOMPARE(object->name(), QStringLiteral("A"));
    QCOMPARE(object->color(), QRgb(0xff7a7a7a));
}

QTEST_GUILESS_MAIN(tst_Reparent)
#include "tst_reparent.moc"
