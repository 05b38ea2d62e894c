#include "Journal.h"
#include "Spies.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtTest/QtTest>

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

    void childInserted(IModelObject *source, IModelObject *child) override
    {
        if (source == this)
            note('+', child);
        IModelObject::childInserted(source, child);
    }
    void childRemoved(IModelObject *source, IModelObject *child) override
    {
        if (source == this)
            note('-', child);
        IModelObject::childRemoved(source, child);
    }
    void displayChanged(IModelObject *source) override
    {
        journal().append(label(this) + QStringLiteral(".display(") + label(source)
                         + QLatin1Char(')'));
        IModelObject::displayChanged(source);
    }
    void referenceDisplayChanged(IModelObject *source) override
    {
        journal().append(label(this) + QStringLiteral(".referenceDisplay(") + label(source)
                         + QLatin1Char(')'));
    }

private:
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
        return rank > static_cast<const CRankedNode *>(other)->rank;
    }

    int rank;
};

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
        d->operationStack()->setEnabled(true);
        p = add(QStringLiteral("P"), d);
        q = add(QStringLiteral("Q"), d);
        for (const char *name : {"A", "B", "C"})
            add(QString::fromLatin1(name), p);
        for (const char *name : {"E", "F"})
            add(QString::fromLatin1(name), q);
        // The tree is built with recording on; start from an empty stack.
        d->operationStack()->clear();
        journal().clear();
    }
    ~Tree()
    {
        CTestDocument::dispose(d);
        journal().clear();
    }
    Q_DISABLE_COPY(Tree)

    static IModelObject *add(const QString &name, IModelObject *parent)
    {
        auto *object = new CLoggingNode(name);
        object->insertInto(parent, nullptr);
        return object;
    }
    IModelObject *find(const QString &name) const
    {
        if (name == QLatin1String("P"))
            return p;
        if (name == QLatin1String("Q"))
            return q;
        if (IModelObject *found = p->findChild(name))
            return found;
        return q->findChild(name);
    }

    CTestDocument *d;
    IModelObject *p;
    IModelObject *q;
};

} // namespace

class tst_Reparent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void moveToNowhereDoesNothing();
    void moveTo_data();
    void moveTo();
    void moveKeepsChildrenAndReferences();
    void moveLeavesUndoEntriesAlone();
    void appendChild();
    void sortChildren_data();
    void sortChildren();
    void sortUsesVirtualLessThan();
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
    loose.moveTo(nullptr, nullptr);
    QVERIFY(!loose.parent());
    QCOMPARE(removed.count(), 0);
    QVERIFY(journal().isEmpty());

    // A document has no parent either: no operation starts on its stack.
    CTestDocument document;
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
    QTest::addColumn<QStringList>("expectedLog");

    // Within one parent, the removal is announced first and 'before' is looked up without the
    // object.
    QTest::newRow("same parent, append")
        << "A"
        << "P"
        << "-" << words("B C A") << words("E F") << words("P Q") << words("P-A@0^P P+A@2^P");
    QTest::newRow("same parent, before first")
        << "C"
        << "P"
        << "A" << words("C A B") << words("E F") << words("P Q") << words("P-C@2^P P+C@0^P");
    QTest::newRow("same parent, before next")
        << "A"
        << "P"
        << "C" << words("B A C") << words("E F") << words("P Q") << words("P-A@0^P P+A@1^P");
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
    QTest::newRow("other parent, before not found")
        << "C"
        << "Q"
        << "A" << words("A B") << words("C E F") << words("P Q") << words("P-C@2^P Q+C@0^Q");
    QTest::newRow("detach") << "B"
                            << "-"
                            << "-" << words("A C") << words("E F") << words("P Q")
                            << words("P-B@1^P");
    QTest::newRow("attach a loose object")
        << "N"
        << "Q"
        << "F" << words("A B C") << words("E N F") << words("P Q") << words("Q+N@1^Q");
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
    QCOMPARE(moving->indexInParent(), parent ? parent->childIndex(moving) : -1);
    QCOMPARE(moving->document(), parent ? static_cast<CDocumentBase *>(tree.d) : nullptr);

    // The announcements reach the document, and the move is one operation that records nothing.
    QCOMPARE(documentRemoved.count(), oldParent ? 1 : 0);
    QCOMPARE(documentInserted.count(), parent ? 1 : 0);
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QVERIFY(!tree.d->operationStack()->canUndo());
    QVERIFY(tree.d->operationStack()->isClean());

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

    a->moveTo(tree.q, e);
    check();
    QCOMPARE(childNames(tree.q), (QStringList {"renamed", "E", "F"}));
    QCOMPARE(a2->document(), static_cast<CDocumentBase *>(tree.d));

    // Detached, the subtree leaves the document but keeps its links.
    a->moveTo(nullptr, nullptr);
    check();
    QVERIFY(!a2->document());
    QVERIFY(!tree.q->hasDescendant(a2));

    a->moveTo(tree.p, nullptr);
    check();
    QCOMPARE(a2->document(), static_cast<CDocumentBase *>(tree.d));
}

void tst_Reparent::moveLeavesUndoEntriesAlone()
{
    Tree tree;
    CModelOperationStack *stack = tree.d->operationStack();
    IModelObject *a = tree.find(QStringLiteral("A"));
    a->setName(QStringLiteral("Alpha"));
    QCOMPARE(stack->undoText(), QStringLiteral("Rename \"A\""));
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

    tree.p->appendChild(a);
    QCOMPARE(childNames(tree.p), words("B C A"));
    QCOMPARE(journal(), words("P-A@0^P P+A@2^P"));

    journal().clear();
    QObject *asQObject = e;
    tree.p->appendChild(asQObject);
    QCOMPARE(childNames(tree.p), words("B C A E"));
    QCOMPARE(childNames(tree.q), words("F"));
    QCOMPARE(journal(), words("Q-E@0^Q P+E@3^P"));

    journal().clear();
    auto *loose = new CLoggingNode(QStringLiteral("N"));
    tree.q->appendChild(loose);
    QCOMPARE(childNames(tree.q), words("F N"));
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

    QTest::newRow("c A b A") << QStringList {"c", "A", "b", "A"} << QList<int> {1, 3, 2, 0};
    QTest::newRow("no children") << QStringList {} << QList<int> {};
    QTest::newRow("one child") << QStringList {"x"} << QList<int> {0};
    QTest::newRow("already sorted") << QStringList {"a", "b", "c"} << QList<int> {0, 1, 2};
    QTest::newRow("reversed") << QStringList {"c", "b", "a"} << QList<int> {2, 1, 0};
    QTest::newRow("all equal") << QStringList {"x", "x", "x"} << QList<int> {0, 1, 2};
    QTest::newRow("upper before lower")
        << QStringList {"b", "B", "a", "A"} << QList<int> {3, 1, 2, 0};
    QTest::newRow("null and empty are equal")
        << QStringList {"b", "", "~", ""} << QList<int> {1, 2, 3, 0};

    // Many ties, so that an unstable sort would show.
    QStringList many;
    QList<int> aFirst;
    QList<int> bAfter;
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
    for (int i = 0; i < count; ++i)
        permuted << QStringLiteral("k%1").arg((i * 37) % count / 3, 3, 10, QLatin1Char('0'));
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
        IModelObject *child = names.at(i) == QLatin1String("~")
            ? static_cast<IModelObject *>(new CNodeA)
            : static_cast<IModelObject *>(new CNodeA(names.at(i)));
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
        QCOMPARE(parent->child(i), original.at(expected.at(i)));
        QCOMPARE(parent->child(i)->parent(), static_cast<QObject *>(parent));
    }
    QCOMPARE(qobjectChildNames(parent), qobjectOrder);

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

void tst_Reparent::setIcon_data()
{
    QTest::addColumn<QImage>("before");
    QTest::addColumn<QImage>("after");

    QImage red(3, 3, QImage::Format_ARGB32);
    red.fill(0xffff0000);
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
    QCOMPARE(object->icon().isNull(), after.isNull());
    QCOMPARE(journal(), words("A.display(A) P.display(A) E.referenceDisplay(A)"));
    QCOMPARE(own.count(), 1);
    QCOMPARE(parentDisplay.count(), 1);
    QCOMPARE(documentDisplay.count(), 1);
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
