// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <QtTest/QtTest>

#include <memory>

namespace {

// Opaque mid grey in QRgb's 0xAARRGGBB layout: alpha 0xff, then 0x7a for red, green and blue.
// constructors() and extensionDefaults() both compare against it, so a new default colour in
// IModelObject has to be matched here.
const QRgb kDefaultColor = 0xff7a7a7a;

// Reports a label of its own through name(), while its stored name stays null.
class CLabelNode : public IModelObject
{
    Q_OBJECT

public:
    // The label goes to m_label alone and the base is default-constructed. The "@" rows of
    // findChild_data() and lessThan_data() rely on this gap: code that read the stored name
    // instead of calling name() would see null and fail them.
    explicit CLabelNode(const QString &label)
        : m_label(label)
    { }
    QString name() const override { return m_label; }

private:
    QString m_label;
};

// Counts destructions, to show who deletes what.
class CCountedNode : public IModelObject
{
    Q_OBJECT

public:
    CCountedNode() = default;
    // Runs for deletion through a base pointer too, so nodes that a parent deletes are counted as
    // well as those a test deletes itself.
    ~CCountedNode() override { ++destroyed; }
    // Shared by all instances and never reset by the class, so a test has to set it to zero before
    // it counts.
    static int destroyed;
};
int CCountedNode::destroyed = 0;

// Takes the iterator by value: the walk advances a copy, and the caller's iterator stays where it
// was. referrers() needs this to read its kept iterator after the list has changed. The result
// holds object names, not name(), so nodes need distinct names at construction to be told apart.
QStringList iteratorContents(QListIterator<IModelObject *> it)
{
    QStringList names;
    while (it.hasNext())
        names.append(it.next()->objectName());
    return names;
}

// A name column entry: "~" is the null string, "@label" a CLabelNode, anything else a CNodeA
// with that name.
IModelObject *makeNamed(const QString &entry)
{
    // The default constructor leaves the stored name null, which an entry of "" does not do: that
    // one falls through to the last return and passes on an empty string.
    if (entry == QLatin1String("~"))
        return new CNodeA;
    // mid(1) drops the marker, so "@label" yields a node whose name() is "label".
    if (entry.startsWith(QLatin1Char('@')))
        return new CLabelNode(entry.mid(1));
    // The caller owns the new node until it is inserted under a parent: findChild() hands it to a
    // tree, while lessThan() keeps it in a unique_ptr.
    return new CNodeA(entry);
}

} // namespace

// Pins down what IModelObject and CDocumentBase promise their callers: construction, the numbering
// of their signals, lookups along parents, children and references, ordering by name, and
// ownership. Qt Test runs the slots in order of declaration and calls a test once per row of its
// _data() partner. The tests share no tree: each builds what it needs, usually under a root on the
// stack, which deletes the heap nodes inserted below it. A node that is detached again belongs to
// the test, which must delete it or put it back.
class tst_ModelObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructors_data();
    void constructors();
    void setNameKeepsObjectName();
    void metaObject();
    void objectSize();
    void invokeSignalByIndex_data();
    void invokeSignalByIndex();
    void documentMetaObject();
    void documentLookup();
    void indexInParent();
    void childAndReferenceLookup();
    void findChild_data();
    void findChild();
    void findChildSearchesDirectChildrenOnly();
    void hasDescendant();
    void referrers();
    void lessThan_data();
    void lessThan();
    void extensionDefaults();
    void destructorDeletesChildren();
};

// The constructor column selects the overload: 0 takes no arguments, 1 an icon, 2 a name and an
// icon. The rows for 2 show how the object name is derived from the name, which passes through
// Latin-1 and stops at the first zero character.
void tst_ModelObject::constructors_data()
{
    QTest::addColumn<int>("constructor");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedObjectName");

    // A string of length one that holds U+0000, not an empty string. Thus nul + "x" has two
    // characters, yet its object name is expected to be empty.
    const QString nul(QChar(0));
    QTest::newRow("default") << 0 << QString() << QString();
    QTest::newRow("icon") << 1 << QString() << QString();
    QTest::newRow("ascii") << 2 << QStringLiteral("Wheel") << QStringLiteral("Wheel");
    QTest::newRow("empty") << 2 << QStringLiteral("") << QString();
    QTest::newRow("latin-1") << 2 << QStringLiteral("Gr\u00f6\u00dfe \u00ff")
                             << QStringLiteral("Gr\u00f6\u00dfe \u00ff");
    QTest::newRow("beyond latin-1")
        << 2 << QStringLiteral("\u03a9-Rad \u20ac") << QStringLiteral("?-Rad ?");
    QTest::newRow("zero ends it") << 2 << (QStringLiteral("ab") + nul + QStringLiteral("cd"))
                                  << QStringLiteral("ab");
    QTest::newRow("zero first") << 2 << (nul + QStringLiteral("x")) << QString();
}

void tst_ModelObject::constructors()
{
    QFETCH(int, constructor);
    QFETCH(QString, name);
    QFETCH(QString, expectedObjectName);

    // A filled, non-null image lets the icon check tell a stored icon from a default one. The fill
    // matters because a QImage created by size has undefined pixels, which would make the
    // comparison meaningless.
    QImage icon(4, 3, QImage::Format_ARGB32);
    icon.fill(0xff102030);

    // A failing QCOMPARE returns from the test at once; the smart pointer frees the object on that
    // path too.
    std::unique_ptr<IModelObject> object;
    switch (constructor) {
    case 0:
        object.reset(new IModelObject());
        break;
    case 1:
        object.reset(new IModelObject(icon));
        break;
    default:
        object.reset(new IModelObject(name, icon));
        break;
    }

    if (constructor == 2) {
        // The name itself is kept whole, zero characters and all.
        QCOMPARE(object->name(), name);
        QCOMPARE(object->name().size(), name.size());
    } else {
        // isNull() is stricter than isEmpty(): without a name argument the name has to be the null
        // string, not merely an empty one.
        QVERIFY(object->name().isNull());
    }
    QCOMPARE(object->objectName(), expectedObjectName);
    if (constructor == 0)
        QVERIFY(object->icon().isNull());
    else
        QCOMPARE(object->icon(), icon);

    QCOMPARE(object->color(), kDefaultColor);
    QVERIFY(!object->parent());
    QCOMPARE(object->childSize(), 0);
    QCOMPARE(object->referenceSize(), 0);
    QVERIFY(!object->referrers().hasNext());
    // -1 stands for "no parent", so it cannot be confused with the index of a first child, which
    // is 0.
    QCOMPARE(object->indexInParent(), -1);
    QVERIFY(!object->document());
    QVERIFY(object->children().isEmpty());
}

// The object name is set at construction only. setName() changes name() and leaves objectName() at
// "First", so code that looks objects up by object name must not expect it to follow a renaming.
void tst_ModelObject::setNameKeepsObjectName()
{
    IModelObject object(QStringLiteral("First"), QImage());
    object.setName(QStringLiteral("Second"));
    QCOMPARE(object.name(), QStringLiteral("Second"));
    QCOMPARE(object.objectName(), QStringLiteral("First"));
}

void tst_ModelObject::objectSize()
{
    // The benchmarks of big trees are measured with objects of this size: new bookkeeping has to
    // fit the gaps that the members' alignment leaves.
    if (sizeof(void *) != 8 || QT_VERSION < QT_VERSION_CHECK(6, 0, 0))
        QSKIP("the bound is that of Qt 6 on 64-bit platforms");
    // An upper bound, so a smaller object passes. sizeof covers the members themselves and not the
    // heap storage that they refer to.
    QVERIFY2(sizeof(IModelObject) <= 136,
             qPrintable(QStringLiteral("IModelObject grew to %1 bytes").arg(sizeof(IModelObject))));
}

// Fixes the number, order and signatures of the signals. The order is part of the contract because
// invokeSignalByIndex() addresses signals by their position: a signal inserted in the middle would
// shift all those after it.
void tst_ModelObject::metaObject()
{
    const QMetaObject &meta = IModelObject::staticMetaObject;
    QCOMPARE(meta.className(), "IModelObject");
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is the index of the class's
    // first own method, so the difference counts only what IModelObject adds. It has to equal the
    // length of the list below.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 13);
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 0);
    QCOMPARE(meta.enumeratorCount() - meta.enumeratorOffset(), 0);
    QCOMPARE(meta.constructorCount(), 0);

    const QList<QByteArray> inOrder = {
        "onStateChanged()",     "onDisplayChanged()",   "onPropertyChanged()",
        "onGeometryChanged()",  "onParameterChanged()", "onChildOrderChanged()",
        "onChildInserted()",    "onChildRemoved()",     "onReferenceInserted()",
        "onReferenceRemoved()", "onDestroyed()",        "onError(QString)",
        "onWarning(QString)",
    };
    for (int i = 0; i < inOrder.size(); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.methodSignature(), inOrder.at(i));
        QCOMPARE(method.methodType(), QMetaMethod::Signal);
        QCOMPARE(QByteArray(method.typeName()), QByteArray("void"));
    }
    // Positions 11 and 12 are onError and onWarning, the two signals with a parameter. Its name is
    // checked as well, so renaming it in the declaration fails here.
    for (int i : {11, 12}) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.parameterCount(), 1);
        QCOMPARE(method.parameterType(0), int(QMetaType::QString));
        QCOMPARE(method.parameterNames(), QList<QByteArray> {"description"});
    }

    // A derived class sees the same signals at the same indices.
    CNodeA node;
    QCOMPARE(node.metaObject()->className(), "CNodeA");
    QCOMPARE(node.metaObject()->superClass(), &IModelObject::staticMetaObject);
    // indexOfSignal() also searches the base classes and returns an absolute index, hence the
    // offset of IModelObject rather than that of CNodeA.
    QCOMPARE(node.metaObject()->indexOfSignal("onError(QString)"), meta.methodOffset() + 11);
}

void tst_ModelObject::invokeSignalByIndex_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < 13; ++i)
        QTest::addRow("%d", i) << i;
}

// Emits one signal through its number alone and watches all 13, so two swapped entries show up as
// one count too low and another too high.
void tst_ModelObject::invokeSignalByIndex()
{
    QFETCH(int, index);

    IModelObject object;
    const QMetaObject &meta = IModelObject::staticMetaObject;
    // Held through pointers, since a QSignalSpy cannot be copied into a vector. Position i in the
    // vector matches the signal at methodOffset() + i.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 13; ++i)
        spies.emplace_back(new QSignalSpy(&object, meta.method(meta.methodOffset() + i)));

    QString text = QStringLiteral("disk full");
    // Qt's calling convention: slot 0 is for the return value, null here because signals return
    // void, and the arguments start at slot 1. The signals without parameters do not read the
    // text.
    void *argv[] = {nullptr, &text};
    const int id = meta.methodOffset() + index;
    // A negative result means that a class in the hierarchy took the call. Each level subtracts
    // its own method count from the id: for index 12, QObject leaves 12 and IModelObject leaves 12
    // - 13 = -1. A result of zero or more would mean that nobody handled it.
    QVERIFY(object.qt_metacall(QMetaObject::InvokeMetaMethod, id, argv) < 0);

    for (int i = 0; i < 13; ++i)
        QCOMPARE(spies[i]->count(), i == index ? 1 : 0);
    // The first at(0) picks the emission, the second its first argument.
    if (index >= 11)
        QCOMPARE(spies[index]->at(0).at(0).toString(), text);
}

void tst_ModelObject::documentMetaObject()
{
    const QMetaObject &meta = CDocumentBase::staticMetaObject;
    QCOMPARE(meta.className(), "CDocumentBase");
    QCOMPARE(meta.superClass(), &IModelObject::staticMetaObject);
    // The document's signals start right where those of IModelObject end. A class put between the
    // two that adds methods would break this equality, as would any new method in the base that
    // shifted only one side.
    QCOMPARE(meta.methodOffset(), IModelObject::staticMetaObject.methodCount());
    // The three signals keep their indices; the modified flag's comes after them.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 4);
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 1);
    // Ties the single property to its notify signal, so that bindings and other observers of the
    // property hear of a change.
    QCOMPARE(meta.property(meta.propertyOffset()).notifySignal().methodSignature(),
             QByteArray("modifiedChanged(bool)"));

    const QList<QByteArray> inOrder
        = {"onBeginOperation()", "onEndOperation()", "closing()", "modifiedChanged(bool)"};
    for (int i = 0; i < inOrder.size(); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.methodSignature(), inOrder.at(i));
        QCOMPARE(method.methodType(), QMetaMethod::Signal);
    }

    CTestDocument document;
    QCOMPARE(document.metaObject()->superClass(), &CDocumentBase::staticMetaObject);
}

// Checks that document() follows the chain of parents up to the root and answers only if that root
// is a document. The const overload has to agree with the other one.
void tst_ModelObject::documentLookup()
{
    CTestDocument *document = new CTestDocument;
    auto *top = new CNodeA(QStringLiteral("top"));
    auto *middle = new CNodeA(QStringLiteral("middle"));
    auto *deep = new CNodeA(QStringLiteral("deep"));
    top->insertInto(document, nullptr);
    middle->insertInto(top, nullptr);
    deep->insertInto(middle, nullptr);

    QCOMPARE(document->document(), document);
    QCOMPARE(top->document(), document);
    QCOMPARE(deep->document(), document);
    const IModelObject *constDeep = deep;
    QCOMPARE(constDeep->document(), static_cast<const CDocumentBase *>(document));

    // A tree whose root is not a document has none.
    IModelObject root;
    // These nodes hang below a plain object on the stack, which deletes them when the test ends.
    auto *child = new CNodeA;
    auto *grandChild = new CNodeA;
    child->insertInto(&root, nullptr);
    grandChild->insertInto(child, nullptr);
    QVERIFY(!root.document());
    QVERIFY(!grandChild->document());
    QVERIFY(!static_cast<const IModelObject *>(grandChild)->document());

    // Detaching takes the subtree out of the document.
    middle->moveTo(nullptr, nullptr);
    // Only middle was detached. deep still sits below it and must lose its document all the same,
    // so the answer may not be one remembered from before the move.
    QVERIFY(!deep->document());
    // Putting middle back also returns the subtree to the document's ownership before dispose() is
    // called.
    middle->moveTo(top, nullptr);
    QCOMPARE(deep->document(), document);

    CTestDocument::dispose(document);
}

void tst_ModelObject::indexInParent()
{
    IModelObject parent;
    QList<IModelObject *> children;
    for (int i = 0; i < 3; ++i) {
        children.append(new CNodeA);
        // A null second argument places the node after the existing children, so the loop counter
        // is also its expected index.
        children.last()->insertInto(&parent, nullptr);
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(children.at(i)->indexInParent(), i);
    QCOMPARE(parent.indexInParent(), -1);

    // Moving within the same parent with a null second argument puts the child last: 0, 1, 2
    // becomes 1, 2, 0. Child 0 now has index 2, and child 1 has moved up to 0.
    children.at(0)->moveTo(&parent, nullptr);
    QCOMPARE(children.at(0)->indexInParent(), 2);
    QCOMPARE(children.at(1)->indexInParent(), 0);

    children.at(1)->moveTo(nullptr, nullptr);
    QCOMPARE(children.at(1)->indexInParent(), -1);
    // A detached node is no longer deleted by its former parent, so the test has to do it.
    delete children.at(1);
}

void tst_ModelObject::childAndReferenceLookup()
{
    IModelObject parent;
    auto *a = new CNodeA(QStringLiteral("a"));
    auto *b = new CNodeA(QStringLiteral("b"));
    auto *grandChild = new CNodeA(QStringLiteral("g"));
    a->insertInto(&parent, nullptr);
    b->insertInto(&parent, nullptr);
    grandChild->insertInto(a, nullptr);
    IModelObject stranger;

    QCOMPARE(parent.childSize(), 2);
    QCOMPARE(parent.child(0), a);
    QCOMPARE(parent.child(1), b);
    QCOMPARE(static_cast<const IModelObject &>(parent).child(1),
             static_cast<const IModelObject *>(b));
    QCOMPARE(parent.childIndex(a), 0);
    QCOMPARE(parent.childIndex(b), 1);
    // Only direct children have an index. A grandchild, a stranger, null and the parent itself all
    // give -1.
    QCOMPARE(parent.childIndex(grandChild), -1);
    QCOMPARE(parent.childIndex(&stranger), -1);
    QCOMPARE(parent.childIndex(nullptr), -1);
    QCOMPARE(parent.childIndex(&parent), -1);

    // addReference() returns the position of the new entry. Duplicates are kept rather than
    // merged: adding b, grandChild and b again returns 0, 1 and 2.
    QCOMPARE(a->addReference(b, nullptr), 0);
    QCOMPARE(a->addReference(grandChild, nullptr), 1);
    QCOMPARE(a->addReference(b, nullptr), 2);
    QCOMPARE(a->referenceSize(), 3);
    QCOMPARE(a->reference(0), b);
    QCOMPARE(a->reference(1), grandChild);
    QCOMPARE(a->reference(2), b);
    // With b at positions 0 and 2, the search reports the first.
    QCOMPARE(a->referenceIndex(b), 0);
    QCOMPARE(a->referenceIndex(grandChild), 1);
    QCOMPARE(a->referenceIndex(&stranger), -1);
    QCOMPARE(a->referenceIndex(a), -1);
    QCOMPARE(b->referenceIndex(a), -1);

    // Each removal moves the next reference to position 0, so the same index serves until the list
    // is empty.
    while (a->referenceSize() > 0)
        a->removeReference(0);
}

// The expected column is a position in names, or -1 if nothing may be found. The rows with "~" and
// "" show that null and empty names match each other in both directions, and that the first match
// wins: in x, null, empty a search for "" stops at 1.
void tst_ModelObject::findChild_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("expected");

    const QString null;
    QTest::newRow("first of two equal") << QStringList {"x", "a", "a"} << "a" << 1;
    QTest::newRow("case-sensitive") << QStringList {"A", "a"} << "a" << 1;
    QTest::newRow("no match") << QStringList {"a", "b"} << "c" << -1;
    QTest::newRow("no children") << QStringList {} << "a" << -1;
    QTest::newRow("empty finds null") << QStringList {"x", "~", ""} << "" << 1;
    QTest::newRow("empty finds empty") << QStringList {"x", "", "~"} << "" << 1;
    QTest::newRow("null finds empty") << QStringList {"x", ""} << null << 1;
    QTest::newRow("null finds null") << QStringList {"x", "~"} << null << 1;
    QTest::newRow("name() override matches") << QStringList {"~", "@label"} << "label" << 1;
    // The stored name of the label node is null, but name() is what counts.
    QTest::newRow("name() override hides null") << QStringList {"@label", "~"} << "" << 1;
    QTest::newRow("no prefix match") << QStringList {"abc"} << "ab" << -1;
}

void tst_ModelObject::findChild()
{
    QFETCH(QStringList, names);
    QFETCH(QString, query);
    QFETCH(int, expected);

    IModelObject parent;
    // Each node goes behind the previous one, so entry i of names becomes parent.child(i), which
    // the expected index relies on. as_const() keeps the loop from detaching the list.
    for (const QString &entry : std::as_const(names))
        makeNamed(entry)->insertInto(&parent, nullptr);

    IModelObject *found = parent.findChild(query);
    // The cast selects the const overload, which must find the same child as the other one.
    const IModelObject *constFound = static_cast<const IModelObject &>(parent).findChild(query);
    if (expected < 0) {
        QVERIFY(!found);
        QVERIFY(!constFound);
    } else {
        QCOMPARE(found, parent.child(expected));
        QCOMPARE(constFound, static_cast<const IModelObject *>(parent.child(expected)));
    }
}

void tst_ModelObject::findChildSearchesDirectChildrenOnly()
{
    IModelObject parent;
    auto *child = new CNodeA(QStringLiteral("child"));
    auto *grandChild = new CNodeA(QStringLiteral("deep"));
    child->insertInto(&parent, nullptr);
    grandChild->insertInto(child, nullptr);
    QVERIFY(!parent.findChild(QStringLiteral("deep")));
    QCOMPARE(child->findChild(QStringLiteral("deep")), grandChild);
    // The parent's own name is null and would match this query, so the search must leave out the
    // object it starts from as well as the deeper levels.
    QVERIFY(!parent.findChild(QString()));
}

// The tree is root with a and b, a with a1 and a2, and a2 with deep. The relation is strict: no
// object is its own descendant, and siblings, ancestors, strangers and null all give false.
void tst_ModelObject::hasDescendant()
{
    IModelObject root;
    auto *a = new CNodeA;
    auto *b = new CNodeA;
    auto *a1 = new CNodeA;
    auto *a2 = new CNodeA;
    auto *deep = new CNodeA;
    a->insertInto(&root, nullptr);
    b->insertInto(&root, nullptr);
    a1->insertInto(a, nullptr);
    a2->insertInto(a, nullptr);
    deep->insertInto(a2, nullptr);
    IModelObject stranger;

    QVERIFY(root.hasDescendant(a));
    QVERIFY(root.hasDescendant(b));
    QVERIFY(root.hasDescendant(a1));
    QVERIFY(root.hasDescendant(deep));
    QVERIFY(a->hasDescendant(deep));
    QVERIFY(!root.hasDescendant(&root));
    QVERIFY(!a->hasDescendant(&root));
    QVERIFY(!a->hasDescendant(b));
    QVERIFY(!b->hasDescendant(a1));
    QVERIFY(!a1->hasDescendant(a2));
    QVERIFY(!deep->hasDescendant(deep));
    QVERIFY(!root.hasDescendant(&stranger));
    QVERIFY(!root.hasDescendant(nullptr));

    // A reference is no descendant.
    b->addReference(a1, nullptr);
    QVERIFY(!b->hasDescendant(a1));
    b->removeReference(0);

    // The answer follows moves.
    a2->moveTo(b, nullptr);
    // The path is now root, b, a2, deep: a has lost the whole moved subtree, not only a2.
    QVERIFY(!a->hasDescendant(deep));
    QVERIFY(b->hasDescendant(deep));
    a2->moveTo(nullptr, nullptr);
    QVERIFY(!root.hasDescendant(deep));
    QVERIFY(a2->hasDescendant(deep));
    // a2 has no parent any more, so it is deleted by hand, and deep goes with it.
    delete a2;
}

void tst_ModelObject::referrers()
{
    IModelObject target(QStringLiteral("target"), QImage());
    // References stay inside one tree: the referrers are children of the target, which deletes
    // them.
    auto *first = new CNodeA(QStringLiteral("first"));
    auto *second = new CNodeA(QStringLiteral("second"));
    auto *third = new CNodeA(QStringLiteral("third"));
    for (IModelObject *child : {first, second, third})
        child->insertInto(&target, nullptr);

    // Without referrers the result is still a valid iterator, with nothing in either direction.
    QListIterator<IModelObject *> empty = target.referrers();
    QVERIFY(!empty.hasNext());
    QVERIFY(!empty.hasPrevious());

    // The back-links keep the order in which the references were added, duplicates included.
    second->addReference(&target, nullptr);
    first->addReference(&target, nullptr);
    second->addReference(&target, nullptr);
    third->addReference(&target, nullptr);

    // Kept aside before anything is removed, to be compared with fresh iterators later.
    QListIterator<IModelObject *> snapshot = target.referrers();
    QVERIFY(!snapshot.hasPrevious());
    QCOMPARE(iteratorContents(target.referrers()),
             (QStringList {"second", "first", "second", "third"}));

    // The iterator keeps what it saw when it was made; removal takes the first back-link.
    second->removeReference(0);
    // From second, first, second, third the entry at the front is gone. Had the later back-link of
    // second been taken, the order would be second, first, third.
    QCOMPARE(iteratorContents(target.referrers()), (QStringList {"first", "second", "third"}));
    QCOMPARE(iteratorContents(snapshot), (QStringList {"second", "first", "second", "third"}));

    // Removal by pointer instead of by index must drop the back-link as well. After these two
    // calls only the remaining reference from second is left.
    first->removeReference(&target);
    third->removeReference(&target);
    QCOMPARE(iteratorContents(target.referrers()), QStringList {"second"});
    second->removeReference(&target);
    QVERIFY(!target.referrers().hasNext());
    QCOMPARE(second->referenceSize(), 0);
}

// Both directions are stated for each row: two false values mean that the names rank as equal,
// while two true ones could not come from a valid ordering.
void tst_ModelObject::lessThan_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("aBeforeB");
    QTest::addColumn<bool>("bBeforeA");

    // Entries as makeNamed() reads them.
    QTest::newRow("upper before lower") << "Zebra"
                                        << "apple" << true << false;
    QTest::newRow("upper before lower, same letter") << "B"
                                                     << "b" << true << false;
    QTest::newRow("alphabetical") << "alpha"
                                  << "beta" << true << false;
    QTest::newRow("equal") << "same"
                           << "same" << false << false;
    QTest::newRow("prefix first") << "ab"
                                  << "abc" << true << false;
    QTest::newRow("empty first") << ""
                                 << "a" << true << false;
    QTest::newRow("null equals empty") << "~"
                                       << "" << false << false;
    // U+007A comes before U+00E4. A locale-aware comparison would typically place the accented
    // letter near "a" and fail this row.
    QTest::newRow("by code unit") << "z"
                                  << "\u00e4" << true << false;
    QTest::newRow("digits before letters") << "9"
                                           << "A" << true << false;
    // The stored name of the label node is null: the order follows name().
    QTest::newRow("name() override") << "a"
                                     << "@b" << true << false;
}

void tst_ModelObject::lessThan()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, aBeforeB);
    QFETCH(bool, bBeforeA);

    const std::unique_ptr<IModelObject> first(makeNamed(a));
    const std::unique_ptr<IModelObject> second(makeNamed(b));
    QCOMPARE(first->lessThan(second.get()), aBeforeB);
    QCOMPARE(second->lessThan(first.get()), bBeforeA);
    // Nothing sorts before itself. std::sort and its relatives require this of a comparison, and
    // returning true for equal names would break them.
    QVERIFY(!first->lessThan(first.get()));
}

// Fixes what the extension methods answer when nothing overrides them, for a plain object and for
// a document alike. Derived classes that leave a method alone depend on these values.
void tst_ModelObject::extensionDefaults()
{
    IModelObject object;
    CTestDocument document;
    // The cast gives both entries the same pointer type, without which the braced list has no
    // single type to loop over.
    for (IModelObject *candidate : {&object, static_cast<IModelObject *>(&document)}) {
        QCOMPARE(candidate->extensionValue(), 0);
        QCOMPARE(candidate->extensionValueFor(7), 0);
        QCOMPARE(candidate->extensionValueFor(-1), 0);
        QCOMPARE(candidate->extensionFlag(), true);
        QCOMPARE(candidate->extensionCheck(), true);
        QCOMPARE(candidate->invalidReason(), QStringLiteral("Reason for invalid is unknown"));
        QCOMPARE(candidate->extensionOption(), false);
        QCOMPARE(candidate->extensionTest(0), false);
        QCOMPARE(candidate->extensionTest(1), false);

        // The spies have to exist before the call, since they record only later emissions. The
        // default extensionAction() must emit neither signal and leave colour and children as they
        // were.
        QSignalSpy display(candidate, &IModelObject::onDisplayChanged);
        QSignalSpy state(candidate, &IModelObject::onStateChanged);
        candidate->extensionAction(3);
        QCOMPARE(display.count(), 0);
        QCOMPARE(state.count(), 0);
        QCOMPARE(candidate->color(), kDefaultColor);
        QCOMPARE(candidate->childSize(), 0);
    }
    QCOMPARE(document.extensionDocumentCheck(), true);
}

void tst_ModelObject::destructorDeletesChildren()
{
    // The counter is static and may hold deletions from earlier, so it starts from zero here.
    CCountedNode::destroyed = 0;
    auto *parent = new CCountedNode;
    auto *child = new CCountedNode;
    auto *grandChild = new CCountedNode;
    child->insertInto(parent, nullptr);
    grandChild->insertInto(child, nullptr);
    QCOMPARE(child->parent(), parent);
    // Deleting the top node takes the chain with it: parent, child and grandchild make 3. The two
    // lower pointers dangle from here on and must not be used or deleted again.
    delete parent;
    QCOMPARE(CCountedNode::destroyed, 3);
}

// Starts the tests with a QCoreApplication, so they need no display; the QImage used here works
// without a GUI application. The moc output is included below because classes with Q_OBJECT are
// defined in a source file rather than in a header.
QTEST_GUILESS_MAIN(tst_ModelObject)
#include "tst_modelobject.moc"
