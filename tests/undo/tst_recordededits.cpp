// SPDX-License-Identifier: MIT
#include "Checked.h"
#include "ClassFactory.h"
#include "Spies.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>

#include <functional>

namespace {

// Shows a decorated name: texts built from name() carry the decoration, those built from the
// stored name do not.
class CShownNode : public IModelObject
{
    Q_OBJECT

public:
    CShownNode() = default;
    // Only the accessor is decorated: setName(), which this class does not override, still takes
    // the plain name. After setName("Wheel") the node reports "Shown Wheel", so a text shows which
    // of the two names it was built from.
    QString name() const override { return QStringLiteral("Shown ") + m_name; }
};

// Counts its creation and destruction hooks; beforeDestroy() runs an optional action.
class CHookNode : public IModelObject
{
    Q_OBJECT

public:
    CHookNode() = default;

    void afterCreate() override { ++afterCreateCount; }
    void beforeDestroy() override
    {
        ++beforeDestroyCount;
        if (onBeforeDestroy)
            onBeforeDestroy();
    }
    // Gives tests read access to the inherited m_created, so that they can check when insertInto()
    // sets it.
    bool created() const { return m_created; }

    int afterCreateCount = 0;
    int beforeDestroyCount = 0;
    // Runs after beforeDestroyCount is raised. It may be left empty, and it may itself call
    // destroy() on this node or its parent, as destroyDuringDestroy() does.
    std::function<void()> onBeforeDestroy;
};

// A host field made undoable as the README shows.
class CWidthNode : public IModelObject
{
    Q_OBJECT

public:
    CWidthNode() = default;
    qint32 width() const { return m_width; }
    // The setter is also the template argument of its own edit, so its signature has to stay one
    // that CValueEdit accepts.
    void setWidth(qint32 width)
    {
        // An unchanged width must leave before the edit object is built, so that setting the same
        // value twice leaves no second entry.
        if (width == m_width)
            return;
        // The edit is built before the assignment because it is handed the old width. QT_TR_NOOP
        // only marks the text for translation in the context of this class; "%1" is still in it at
        // this point and is filled with the name of the node later.
        CValueEdit<CWidthNode, qint32, &CWidthNode::setWidth> edit(this, m_width,
                                                                   QT_TR_NOOP("Width \"%1\""));
        m_width = width;
    }

private:
    qint32 m_width = 1;
};

// Translates one source text of one context.
class COneTranslation : public QTranslator
{
public:
    // Context and source are kept as bare pointers and not copied, so both strings must outlive
    // the translator. The test passes string literals, which do.
    COneTranslation(const char *context, const char *source, const QString &translation)
        : m_context(context)
        , m_source(source)
        , m_translation(translation)
    { }

    // A QTranslator that has loaded no file reports itself empty, and installTranslator() returns
    // false for an empty one. This override lets the installation succeed.
    bool isEmpty() const override { return false; }
    // Both context and source must match. For any other text the null QString tells Qt that there
    // is no translation here, so it falls back to the next translator or the source text. The
    // disambiguation and the plural number are ignored.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return qstrcmp(context, m_context) == 0 && qstrcmp(source, m_source) == 0 ? m_translation
                                                                                  : QString();
    }

private:
    const char *m_context;
    const char *m_source;
    QString m_translation;
};

// Gives the runtime class, not the static type of the pointer, which is how tests check that undo
// rebuilt an object as the right class. The QByteArray makes QCOMPARE compare the characters and
// not two pointers.
QByteArray className(const QObject *object)
{
    return QByteArray(object->metaObject()->className());
}

// The edits the text tables name: object is inserted into or held by parent, other is what it
// refers to. False for a name no edit has.
bool applyEdit(const QString &edit, IModelObject *object, IModelObject *parent, IModelObject *other)
{
    // Not each edit uses each argument: "removeAll" acts on parent alone, and "removeReference"
    // takes slot 0 of object, so the caller must have given object a reference beforehand.
    if (edit == QLatin1String("insert"))
        object->insertInto(parent, nullptr);
    else if (edit == QLatin1String("destroy"))
        object->destroy();
    else if (edit == QLatin1String("removeAll"))
        parent->removeAll();
    else if (edit == QLatin1String("rename"))
        object->setName(QStringLiteral("Tyre"));
    else if (edit == QLatin1String("color"))
        object->setColor(0xff102030);
    else if (edit == QLatin1String("addReference"))
        object->addReference(other, nullptr);
    else if (edit == QLatin1String("removeReference"))
        object->removeReference(0);
    else
        return false;
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data function once per
// row. A typical test builds its tree in a TreeFixture, calls record(), makes the edit under test,
// then compares the tree and the stack texts through undo and redo. After an undo or redo that
// recreates an object, the test must fetch it from its parent again, because the old pointer no
// longer names it.
class tst_Edits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void undoTexts_data();
    void undoTexts();
    void groupTexts_data();
    void groupTexts();
    void renameKeepsTextThroughCycles();
    void textsFollowTheTranslators_data();
    void textsFollowTheTranslators();
    void unchangedValueChangesNothing_data();
    void unchangedValueChangesNothing();
    void addReferencePositions_data();
    void addReferencePositions();
    void insertIntoPositions_data();
    void insertIntoPositions();
    void insertIntoWithoutParent();
    void destroyAndUndo();
    void destroyOrder();
    void removeAllDestroysLastFirst_data();
    void removeAllDestroysLastFirst();
    void undoInsertions_data();
    void undoInsertions();
    void referencesComeBackAtTheirIndices_data();
    void referencesComeBackAtTheirIndices();
    void hostFieldSurvivesDeleteUndo_data();
    void hostFieldSurvivesDeleteUndo();
    void destroyChildDestroysTheObject();
    void destroyWithoutParent();
    void destroyDuringDestroy_data();
    void destroyDuringDestroy();
};

// Qt Test calls this once before the first test. The factory is static so that it stays alive
// after this function returns. CWidthNode is not listed, as no test here brings a deleted one
// back.
void tst_Edits::initTestCase()
{
    testFactory();
    // The classes of this file, so that their deletions can be undone.
    static CClassFactory<CShownNode, CHookNode> factory;
}

void tst_Edits::undoTexts_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("expected");

    // Each edit runs with a plain and a decorated node. Create and Delete texts are expected to
    // use name(), giving "Create Shown Wheel", while Rename and Color texts use the stored name
    // and stay the same in both rounds.
    for (const bool shown : {false, true}) {
        const char *suffix = shown ? " with name() overridden" : "";
        const QString name = shown ? QStringLiteral("Shown Wheel") : QStringLiteral("Wheel");
        QTest::addRow("insert%s", suffix) << "insert" << shown << "Create " + name;
        QTest::addRow("destroy%s", suffix) << "destroy" << shown << "Delete " + name;
        QTest::addRow("rename%s", suffix) << "rename" << shown << "Rename \"Wheel\"";
        QTest::addRow("color%s", suffix) << "color" << shown << "Color \"Wheel\"";
        // Reference edits are recorded but carry an empty text, so the test can still undo them
        // and only the text is blank.
        QTest::addRow("addReference%s", suffix) << "addReference" << shown << "";
        QTest::addRow("removeReference%s", suffix) << "removeReference" << shown << "";
    }
}

void tst_Edits::undoTexts()
{
    QFETCH(QString, edit);
    QFETCH(bool, shown);
    QFETCH(QString, expected);

    TreeFixture f;
    IModelObject *other = f.add(&f.document, QStringLiteral("Other"));
    // The cast gives both branches of the conditional one common type, which two unrelated node
    // classes would not have.
    IModelObject *object = shown ? static_cast<IModelObject *>(new CShownNode) : new CNodeA;
    object->setName(QStringLiteral("Wheel"));
    // For "insert" the object has to stay outside the tree, since its insertion is the edit under
    // test. For the other edits it must be in the tree before recording starts, so that the stack
    // holds just the one edit.
    if (edit != QLatin1String("insert"))
        object->insertInto(&f.document, nullptr);
    if (edit == QLatin1String("removeReference"))
        object->addReference(other, nullptr);
    f.record();

    QVERIFY(applyEdit(edit, object, &f.document, other));

    QVERIFY(f.stack()->canUndo());
    QCOMPARE(f.stack()->undoText(), expected);
    f.stack()->undo();
    // A single undo empties the stack, so the edit made exactly one entry and the preparation
    // before record() made none.
    QVERIFY(!f.stack()->canUndo());
    QCOMPARE(f.stack()->redoText(), expected);
    f.stack()->redo();
    QVERIFY(!f.stack()->canRedo());
    QCOMPARE(f.stack()->undoText(), expected);
}

void tst_Edits::groupTexts_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("groupText");
    QTest::addColumn<QString>("expected");

    for (const QString &group : {QString(), QStringLiteral("Move")}) {
        const char *suffix = group.isEmpty() ? "untitled" : "titled";
        // A titled group shows its own title whatever edit is inside; an untitled one shows the
        // text of the edit. The "insert" row therefore expects "Create Wheel" for the empty title
        // and "Move" for the other.
        const auto text = [&group](const char *own) {
            return group.isEmpty() ? QString::fromLatin1(own) : group;
        };
        QTest::addRow("insert, %s", suffix) << "insert" << group << text("Create Wheel");
        QTest::addRow("destroy, %s", suffix) << "destroy" << group << text("Delete Wheel");
        QTest::addRow("removeAll, %s", suffix) << "removeAll" << group << text("Delete Wheel");
        QTest::addRow("rename, %s", suffix) << "rename" << group << text("Rename \"Wheel\"");
        QTest::addRow("color, %s", suffix) << "color" << group << text("Color \"Wheel\"");
    }
}

// A group takes the text of its first record that has one, unless it has its own; the edits
// inside build their texts only where they can show, so both must still come out.
void tst_Edits::groupTexts()
{
    QFETCH(QString, edit);
    QFETCH(QString, groupText);
    QFETCH(QString, expected);

    TreeFixture f;
    IModelObject *other = f.add(&f.document, QStringLiteral("Other"));
    IModelObject *holder = f.add(&f.document, QStringLiteral("Holder"));
    // Spoke goes in before Wheel, so Wheel is the last child of the holder. removeAll() destroys
    // the last child first, which makes "Delete Wheel" the first text in the group, not "Delete
    // Spoke".
    f.add(holder, QStringLiteral("Spoke"));
    auto *object = new CNodeA;
    object->setName(QStringLiteral("Wheel"));
    if (edit != QLatin1String("insert"))
        object->insertInto(holder, nullptr);
    f.record();

    {
        // The operation lives only in this block. Its destructor has to close the group before the
        // stack is examined below.
        CModelOperation group(&f.document, groupText);
        // A first record without a text of its own.
        holder->addReference(other, nullptr);
        QVERIFY(applyEdit(edit, object, holder, other));
    }

    QCOMPARE(f.stack()->undoText(), expected);
    f.stack()->undo();
    // One undo also takes back the reference added ahead of the edit, which shows that both
    // records are in the same entry.
    QCOMPARE(holder->referenceSize(), 0);
    QCOMPARE(f.stack()->redoText(), expected);
    f.stack()->redo();
    // removeAll() clears the references of the holder as well as its children, so after redo the
    // reference made earlier in the group is gone again. The other edits leave it in place.
    QCOMPARE(holder->referenceSize(), edit == QLatin1String("removeAll") ? 0 : 1);
    QCOMPARE(f.stack()->undoText(), expected);
    f.stack()->undo();
    QCOMPARE(f.stack()->redoText(), expected);
}

void tst_Edits::textsFollowTheTranslators_data()
{
    QTest::addColumn<bool>("hostField");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("expected");

    QTest::newRow("rename") << false << QStringLiteral("Umbenennen \u00bb%1\u00ab")
                            << QStringLiteral("Umbenennen \u00bbTyre\u00ab");
    // These rows pin how the name is filled in: each "%1" is replaced, while "%2" stays as it is
    // even when it stands first.
    QTest::newRow("rename, marker twice")
        << false << QStringLiteral("%1 / %1") << QStringLiteral("Tyre / Tyre");
    QTest::newRow("rename, a second marker")
        << false << QStringLiteral("%2 %1 umbenennen") << QStringLiteral("%2 Tyre umbenennen");
    // "%12" is read as marker number 12, not as "%1" followed by a 2, so only the separate "%1"
    // receives the name.
    QTest::newRow("rename, marker 12")
        << false << QStringLiteral("%12 %1") << QStringLiteral("%12 Tyre");
    QTest::newRow("host field") << true << QStringLiteral("Breite \u00bb%1\u00ab")
                                << QStringLiteral("Breite \u00bbWheel\u00ab");
}

// Each edit's text is what tr() gives at that moment: a translator installed or removed between
// two edits shows in the second, also after the same text was made before.
void tst_Edits::textsFollowTheTranslators()
{
    QFETCH(bool, hostField);
    QFETCH(QString, translation);
    QFETCH(QString, expected);

    TreeFixture f;
    auto *object = f.add<CWidthNode>(&f.document, QStringLiteral("Wheel"));
    f.record();
    // The context is the class whose text is looked up: the rename text belongs to the base class
    // even on a CWidthNode, the width text to CWidthNode itself.
    const char *context = hostField ? "CWidthNode" : "IModelObject";
    const char *source = hostField ? "Width \"%1\"" : "Rename \"%1\"";
    const QString english
        = hostField ? QStringLiteral("Width \"Wheel\"") : QStringLiteral("Rename \"Wheel\"");
    int edits = 0;
    // The name alternates, so the three renames show the old names Wheel, Tyre and Wheel. That is
    // why the first and third match the same English text and the translated second expects
    // "Tyre". With the host field the name stays Wheel and the width runs from 1 to 4.
    const auto edit = [&] {
        ++edits;
        if (hostField)
            object->setWidth(object->width() + 1);
        else
            object->setName(object->name() == QLatin1String("Wheel") ? QStringLiteral("Tyre")
                                                                     : QStringLiteral("Wheel"));
        return f.stack()->undoText();
    };

    QCOMPARE(edit(), english);
    COneTranslation translator(context, source, translation);
    // If a check below fails and returns early, the destructor of the translator uninstalls it, so
    // later tests still see English texts.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(edit(), expected);
    f.stack()->undo();
    QCOMPARE(f.stack()->redoText(), expected);
    f.stack()->redo();
    QCOMPARE(f.stack()->undoText(), expected);
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    // The same English text was already made by the first edit, so a text remembered under the
    // translator would show up here.
    QCOMPARE(edit(), english);
    // Three edits of the same property must give three entries; consecutive edits are not merged,
    // and undo followed by redo adds none.
    QCOMPARE(f.stack()->count(), edits);
}

void tst_Edits::renameKeepsTextThroughCycles()
{
    TreeFixture f;
    IModelObject *object = f.add(&f.document, QStringLiteral("A"));
    f.record();
    object->setName(QStringLiteral("B"));
    // The text names the object as it was before the rename. It must stay "A" also after undo or
    // redo has changed the current name, so it cannot be rebuilt from the object each time.
    const QString text = QStringLiteral("Rename \"A\"");
    for (int cycle = 0; cycle < 3; ++cycle) {
        QCOMPARE(f.stack()->undoText(), text);
        f.stack()->undo();
        QCOMPARE(object->name(), QStringLiteral("A"));
        QVERIFY(!f.stack()->canUndo());
        QCOMPARE(f.stack()->redoText(), text);

        f.stack()->redo();
        QCOMPARE(object->name(), QStringLiteral("B"));
        QVERIFY(!f.stack()->canRedo());
        QCOMPARE(f.stack()->undoText(), text);
    }
}

void tst_Edits::unchangedValueChangesNothing_data()
{
    QTest::addColumn<bool>("color");

    QTest::newRow("name") << false;
    QTest::newRow("color") << true;
}

void tst_Edits::unchangedValueChangesNothing()
{
    QFETCH(bool, color);

    TreeFixture f;
    IModelObject *object = f.add(&f.document, QStringLiteral("0"));
    // This builds a stack with an entry on both sides. The name goes from 0 to A to B, undo
    // returns it to A, and the new color discards the redo of B. Undoing the color then leaves the
    // rename to A as undoable and the color as redoable.
    f.recordRenames(object, {"A", "B"});
    f.stack()->undo();
    object->setColor(0xff00ff00);
    QVERIFY(!f.stack()->canRedo());
    f.stack()->undo();
    QCOMPARE(object->name(), QStringLiteral("A"));
    QCOMPARE(object->color(), QRgb(0xff7a7a7a));

    // The logs are attached after the preparation, so they hear only the one call below.
    CObjectSignalLog objectSignals(object);
    CObjectSignalLog documentSignals(&f.document);
    CObjectSignalLog stackSignals(f.stack());
    // Both branches set the value the object already has. If that were recorded, the new entry
    // would discard the redoable color change, which the checks at the end would notice.
    if (color)
        object->setColor(0xff7a7a7a);
    else
        object->setName(QStringLiteral("A"));

    QCOMPARE(objectSignals.fired(), QStringList());
    QCOMPARE(documentSignals.fired(), QStringList());
    QCOMPARE(stackSignals.fired(), QStringList());
    // The redo entry is still there.
    QVERIFY(f.stack()->canRedo());
    QCOMPARE(f.stack()->redoText(), QStringLiteral("Color \"A\""));
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Rename \"0\""));
}

void tst_Edits::addReferencePositions_data()
{
    // The numbers are indices into the pool that the test builds: 0 to 3 are X0 to X3, and 4 is N,
    // the object being added.
    QTest::addColumn<QList<int>>("initial");
    QTest::addColumn<int>("before"); // -1: null
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected");

    using I = QList<int>;
    using S = QStringList;
    QTest::newRow("null before, no references") << I {} << -1 << 0 << S {"N"};
    QTest::newRow("null before") << I {0, 1} << -1 << 2 << S {"X0", "X1", "N"};
    QTest::newRow("before the first") << I {0, 1, 2} << 0 << 0 << S {"N", "X0", "X1", "X2"};
    QTest::newRow("before the middle") << I {0, 1, 2} << 1 << 1 << S {"X0", "N", "X1", "X2"};
    // With X1 at indices 1 and 3, the first occurrence counts, so N lands at index 1.
    QTest::newRow("before a repeated one")
        << I {0, 1, 2, 1} << 1 << 1 << S {"X0", "N", "X1", "X2", "X1"};
    // An object may be referenced more than once by the same holder, so N can be placed before its
    // own earlier entry.
    QTest::newRow("before the new one itself") << I {0, 4} << 4 << 1 << S {"X0", "N", "N"};
    // When the object to insert before is not referenced, the new reference still goes in, at the
    // front, and the return value is -1. A caller must not read -1 as "nothing added".
    QTest::newRow("before one not there") << I {0, 1} << 3 << -1 << S {"N", "X0", "X1"};
    QTest::newRow("before one not there, no references") << I {} << 3 << -1 << S {"N"};
}

void tst_Edits::addReferencePositions()
{
    QFETCH(QList<int>, initial);
    QFETCH(int, before);
    QFETCH(int, position);
    QFETCH(QStringList, expected);

    TreeFixture f;
    IModelObject *holder = f.add(&f.document, QStringLiteral("H"));
    QList<IModelObject *> pool;
    for (int i = 0; i < 4; ++i)
        pool.append(f.add(&f.document, QStringLiteral("X%1").arg(i)));
    IModelObject *added = f.add(&f.document, QStringLiteral("N"));
    pool.append(added);
    for (int index : initial)
        holder->addReference(pool.at(index), nullptr);
    const QStringList initialNames = referenceNames(holder);
    // This is 1 in the row where N is already referenced and 0 in the others. A referrer is listed
    // once per reference, so the count has to grow by one either way.
    const int initialReferrers = int(referrersOf(added).size());
    f.record();

    QCOMPARE(holder->addReference(added, before < 0 ? nullptr : pool.at(before)), position);
    QCOMPARE(referenceNames(holder), expected);
    QCOMPARE(referrersOf(added).size(), initialReferrers + 1);
    // The back link is appended at the end, wherever the reference itself went in the list of the
    // holder.
    QVERIFY(referrersOf(added).last() == holder);

    f.stack()->undo();
    QCOMPARE(referenceNames(holder), initialNames);
    QCOMPARE(referrersOf(added).size(), initialReferrers);
}

void tst_Edits::insertIntoPositions_data()
{
    QTest::addColumn<int>("before"); // -1: null, -2: an object that is not a child
    QTest::addColumn<int>("index");

    QTest::newRow("null before") << -1 << 3;
    QTest::newRow("before the first") << 0 << 0;
    QTest::newRow("before the middle") << 1 << 1;
    QTest::newRow("before the last") << 2 << 2;
    // An object that is not a child of the parent puts the new one at the front, not at the end as
    // null does.
    QTest::newRow("before one that is not a child") << -2 << 0;
}

void tst_Edits::insertIntoPositions()
{
    QFETCH(int, before);
    QFETCH(int, index);

    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    IModelObject *outsider = f.add(&f.document, QStringLiteral("Outsider"));
    QList<IModelObject *> children;
    for (int i = 0; i < 3; ++i)
        children.append(f.add(parent, QStringLiteral("C%1").arg(i)));
    f.record();

    auto *object = new CNodeB;
    // Name and color are set while the object has no parent, so they are not recorded, as the
    // canUndo() check shows. The insertion is then the only entry.
    object->setName(QStringLiteral("New"));
    object->setColor(0xff203040);
    QVERIFY(!f.stack()->canUndo());
    IModelObject *beforeObject = nullptr;
    if (before == -2)
        beforeObject = outsider;
    else if (before >= 0)
        beforeObject = children.at(before);
    object->insertInto(parent, beforeObject);
    QStringList inserted({"C0", "C1", "C2"});
    inserted.insert(index, QStringLiteral("New"));
    QCOMPARE(childNames(parent), inserted);
    QCOMPARE(object->indexInParent(), index);
    QVERIFY(object->parent() == parent);
    QCOMPARE(childNames(outsider), QStringList());
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Create New"));

    f.stack()->undo();
    QCOMPARE(childNames(parent), QStringList({"C0", "C1", "C2"}));
    // Comparing pointers shows that undo removed the new child alone and did not rebuild its
    // siblings.
    for (int i = 0; i < 3; ++i)
        QVERIFY(parent->child(i) == children.at(i));
    QCOMPARE(f.stack()->redoText(), QStringLiteral("Create New"));

    f.stack()->redo();
    QCOMPARE(childNames(parent), inserted);
    // The object is looked up again because redo creates it anew, and the old pointer must not be
    // used after the undo. Its class and color have to return although the color was set before
    // the insertion.
    IModelObject *again = parent->child(index);
    QCOMPARE(className(again), QByteArray("CNodeB"));
    QCOMPARE(again->color(), QRgb(0xff203040));
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Create New"));
    QVERIFY(!f.stack()->canRedo());
}

void tst_Edits::insertIntoWithoutParent()
{
    CHookNode node;
    QVERIFY(!node.created());
    CObjectSignalLog nodeSignals(&node);
    // A null parent is allowed: the call only completes the creation, setting the created flag and
    // running afterCreate() once, without a signal. The node can then be the root of a tree of its
    // own, as in destroyWithoutParent().
    node.insertInto(nullptr, nullptr);
    QVERIFY(node.created());
    QCOMPARE(node.afterCreateCount, 1);
    QCOMPARE(node.beforeDestroyCount, 0);
    QVERIFY(!node.parent());
    QCOMPARE(nodeSignals.fired(), QStringList());
}

void tst_Edits::destroyAndUndo()
{
    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    IModelObject *referrer = f.add(&f.document, QStringLiteral("R"));
    IModelObject *x = f.add(&f.document, QStringLiteral("X"));
    QList<IModelObject *> ys;
    for (int i = 0; i < 4; ++i)
        ys.append(f.add(&f.document, QStringLiteral("Y%1").arg(i)));
    f.add(parent, QStringLiteral("F0"));
    // The object sits between two siblings and in the middle of the reference list of R, so a
    // restore that merely appended would be noticed. It and its second child are CNodeB and the
    // first child is a CNodeA, so mixed classes are covered too.
    IModelObject *object = f.add<CNodeB>(parent, QStringLiteral("Obj"));
    object->setColor(0xff102030);
    f.add(parent, QStringLiteral("F1"));
    IModelObject *c1 = f.add(object, QStringLiteral("C1"));
    c1->setColor(0xff0000ff);
    IModelObject *c2 = f.add<CNodeB>(object, QStringLiteral("C2"));
    c2->setColor(0xff00ff00);
    object->addReference(x, nullptr);
    for (int i = 0; i < 3; ++i)
        referrer->addReference(ys.at(i), nullptr);
    referrer->addReference(object, nullptr);
    referrer->addReference(ys.at(3), nullptr);
    QCOMPARE(referrer->referenceIndex(object), 3);
    f.record();

    QStringList destroyed;
    for (IModelObject *o : {c1, c2, object}) {
        const QString name = o->name();
        // The name is copied into the lambda so that the handler does not have to read it from an
        // object that is being destroyed.
        connect(o, &IModelObject::onDestroyed, this, [&destroyed, name] { destroyed << name; });
    }
    object->destroy();
    // Children are destroyed in order and before their parent.
    QCOMPARE(destroyed, QStringList({"C1", "C2", "Obj"}));

    // A failing QCOMPARE returns from this lambda only, not from the test, so the calls below are
    // wrapped in CHECKED.
    auto checkDeleted = [&] {
        QCOMPARE(childNames(parent), QStringList({"F0", "F1"}));
        QCOMPARE(referenceNames(referrer), QStringList({"Y0", "Y1", "Y2", "Y3"}));
        // Deleting the object also drops its own outgoing reference, so X must no longer list it
        // as a referrer.
        QVERIFY(referrersOf(x).isEmpty());
        QCOMPARE(f.stack()->undoText(), QStringLiteral("Delete Obj"));
        QVERIFY(!f.stack()->canRedo());
    };
    auto checkRestored = [&] {
        QCOMPARE(childNames(parent), QStringList({"F0", "Obj", "F1"}));
        IModelObject *restored = parent->child(1);
        QCOMPARE(className(restored), QByteArray("CNodeB"));
        QCOMPARE(restored->color(), QRgb(0xff102030));
        QCOMPARE(childNames(restored), QStringList({"C1", "C2"}));
        QCOMPARE(className(restored->child(0)), QByteArray("CNodeA"));
        QCOMPARE(restored->child(0)->color(), QRgb(0xff0000ff));
        QCOMPARE(className(restored->child(1)), QByteArray("CNodeB"));
        QCOMPARE(restored->child(1)->color(), QRgb(0xff00ff00));
        QCOMPARE(referenceNames(restored), QStringList({"X"}));
        // X was not deleted, so the restored reference must point to the same X as before. The
        // references of R, in contrast, have to point to the new object, which is checked by
        // pointer and not only by name.
        QVERIFY(restored->reference(0) == x);
        QCOMPARE(referenceNames(referrer), QStringList({"Y0", "Y1", "Y2", "Obj", "Y3"}));
        QVERIFY(referrer->reference(3) == restored);
        QVERIFY(referrersOf(x) == QList<IModelObject *>({restored}));
        QVERIFY(referrersOf(restored) == QList<IModelObject *>({referrer}));
        QVERIFY(!f.stack()->canUndo());
        QCOMPARE(f.stack()->redoText(), QStringLiteral("Delete Obj"));
    };
    CHECKED(checkDeleted());
    f.stack()->undo();
    CHECKED(checkRestored());
    // This second deletion acts on the restored objects, not on the ones first destroyed, and the
    // undo after it has to rebuild them once more.
    f.stack()->redo();
    CHECKED(checkDeleted());
    f.stack()->undo();
    CHECKED(checkRestored());
}

void tst_Edits::destroyOrder()
{
    TreeFixture f;
    // O is added first, so it is child 0 of the document, and the restored object is looked for
    // there.
    const auto [object, r1, r2, z, x1, x2]
        = f.addAll(&f.document, {"O", "R1", "R2", "Z", "X1", "X2"});
    IModelObject *c1 = f.add(object, QStringLiteral("C1"));
    f.add(object, QStringLiteral("C2"));
    c1->addReference(z, nullptr);
    object->addReference(x1, nullptr);
    object->addReference(x2, nullptr);
    // The referrers of O are R1, R2, R1, in that order.
    r1->addReference(object, nullptr);
    r2->addReference(z, nullptr);
    r2->addReference(object, nullptr);
    r1->addReference(z, nullptr);
    r1->addReference(object, nullptr);
    QCOMPARE(referenceNames(r1), QStringList({"O", "Z", "O"}));
    f.record();

    // Building the tree may have filled the log, so it is emptied to hold only what destroy()
    // reports.
    f.document.log.clear();
    object->destroy();
    // The expected order is: references to O in the order they were made, then each child after
    // its own references, then the references O holds, and O last. A listener can thus still see
    // the object while links to it are going away.
    QCOMPARE(f.document.log,
             QStringList({"ref R1>O", "ref R2>O", "ref R1>O", "ref C1>Z", "child C1", "child C2",
                          "ref O>X1", "ref O>X2", "child O"}));
    QCOMPARE(referenceNames(r1), QStringList({"Z"}));
    QCOMPARE(referenceNames(r2), QStringList({"Z"}));
    // Z was referenced by C1, R2 and R1. Only the reference of C1 goes with the deletion, leaving
    // two, and the undo brings the count back to three.
    QCOMPARE(referrersOf(z).size(), 2);

    f.stack()->undo();
    IModelObject *restored = f.document.child(0);
    QCOMPARE(restored->name(), QStringLiteral("O"));
    QCOMPARE(childNames(restored), QStringList({"C1", "C2"}));
    QCOMPARE(referenceNames(restored->child(0)), QStringList({"Z"}));
    QCOMPARE(referenceNames(restored), QStringList({"X1", "X2"}));
    QCOMPARE(referenceNames(r1), QStringList({"O", "Z", "O"}));
    // Both slots of R1 must lead to the one restored object, with Z still between them.
    QVERIFY(r1->reference(0) == restored && r1->reference(2) == restored);
    QCOMPARE(referenceNames(r2), QStringList({"Z", "O"}));
    QVERIFY(r2->reference(1) == restored);
    QCOMPARE(referrersOf(restored).size(), 3);
    QCOMPARE(referrersOf(z).size(), 3);
}

void tst_Edits::removeAllDestroysLastFirst_data()
{
    QTest::addColumn<int>("count");

    QTest::newRow("three children") << 3;
    QTest::newRow("forty children") << 40;
}

void tst_Edits::removeAllDestroysLastFirst()
{
    QFETCH(int, count);

    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    IModelObject *x = f.add(&f.document, QStringLiteral("X"));
    QStringList names;
    QStringList classes;
    QStringList destroyed;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        // Classes alternate, K1 being CNodeA and K2 CNodeB, so children restored in the wrong
        // order would also show a wrong class.
        IModelObject *child = i % 2 ? static_cast<IModelObject *>(f.add<CNodeA>(parent, name))
                                    : f.add<CNodeB>(parent, name);
        names.append(name);
        classes.append(QString::fromLatin1(className(child)));
        connect(child, &IModelObject::onDestroyed, this, [&destroyed, name] { destroyed << name; });
    }
    parent->addReference(x, nullptr);
    f.record();

    parent->removeAll();
    QStringList reversed;
    for (const QString &name : names)
        reversed.prepend(name);
    QCOMPARE(destroyed, reversed);
    QCOMPARE(parent->childSize(), 0);
    QCOMPARE(parent->referenceSize(), 0);
    // The last child is destroyed first and so gives the entry its text: with three children it
    // reads "Delete K3".
    const QString text = QStringLiteral("Delete K%1").arg(count);
    QCOMPARE(f.stack()->undoText(), text);

    // Each round starts and ends in the emptied state. The second round repeats the cycle on
    // children that the first undo created.
    for (int round = 0; round < 2; ++round) {
        f.stack()->undo();
        QVERIFY(!f.stack()->canUndo());
        QCOMPARE(childNames(parent), names);
        QStringList restoredClasses;
        for (int i = 0; i < parent->childSize(); ++i)
            restoredClasses.append(QString::fromLatin1(className(parent->child(i))));
        QCOMPARE(restoredClasses, classes);
        QCOMPARE(referenceNames(parent), QStringList({"X"}));
        QCOMPARE(f.stack()->redoText(), text);

        f.stack()->redo();
        QCOMPARE(parent->childSize(), 0);
        QCOMPARE(parent->referenceSize(), 0);
        QCOMPARE(f.stack()->undoText(), text);
    }
}

void tst_Edits::undoInsertions_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("atFront");

    QTest::newRow("three appended") << 3 << false;
    QTest::newRow("three at the front") << 3 << true;
    QTest::newRow("forty appended") << 40 << false;
    QTest::newRow("forty at the front") << 40 << true;
}

void tst_Edits::undoInsertions()
{
    QFETCH(int, count);
    QFETCH(bool, atFront);

    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    IModelObject *kept = f.add(parent, QStringLiteral("Kept"));
    f.record();

    QStringList names({"Kept"});
    {
        // The group turns all insertions into one entry, so a single undo in the loop below takes
        // them all back.
        COperation group(parent);
        for (int i = 0; i < count; ++i) {
            // Name and color are set before insertInto(), while nothing is recorded yet. The first
            // record of the group is therefore an insertion, which gives "Create N0".
            auto *object = new CNodeA;
            object->setName(QStringLiteral("N%1").arg(i));
            object->setColor(0xff000000u | uint(i));
            // child(0) exists even in the first pass because Kept is there. Inserting three at the
            // front gives N2, N1, N0, Kept; appending gives Kept, N0, N1, N2.
            object->insertInto(parent, atFront ? parent->child(0) : nullptr);
            if (atFront)
                names.prepend(object->name());
            else
                names.append(object->name());
        }
    }
    QCOMPARE(childNames(parent), names);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Create N0"));

    for (int round = 0; round < 2; ++round) {
        f.stack()->undo();
        QVERIFY(!f.stack()->canUndo());
        QCOMPARE(childNames(parent), QStringList({"Kept"}));
        QVERIFY(parent->child(0) == kept);
        // The index of the surviving child has to be right again once the ones in front of it are
        // gone, not just its place in the list.
        QCOMPARE(kept->indexInParent(), 0);

        f.stack()->redo();
        QCOMPARE(childNames(parent), names);
        for (int i = 0; i < parent->childSize(); ++i) {
            IModelObject *child = parent->child(i);
            QCOMPARE(child->indexInParent(), i);
            // The color holds the number from the name in its low bits, N12 having 0xff00000c, so
            // each recreated child can be matched with its own data.
            if (child != kept)
                QCOMPARE(child->color(), 0xff000000u | child->name().mid(1).toUInt());
        }
    }
}

void tst_Edits::referencesComeBackAtTheirIndices_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("positions");

    QTest::newRow("one of five") << 5 << QList<int>({3});
    QTest::newRow("first and last of five") << 5 << QList<int>({0, 4});
    QTest::newRow("three of twenty") << 20 << QList<int>({1, 10, 18});
    QTest::newRow("all of four") << 4 << QList<int>({0, 1, 2, 3});
}

void tst_Edits::referencesComeBackAtTheirIndices()
{
    QFETCH(int, size);
    QFETCH(QList<int>, positions);

    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    IModelObject *object = f.add(parent, QStringLiteral("O"));
    IModelObject *referrer = f.add(&f.document, QStringLiteral("R"));
    QStringList withObject;
    QStringList withoutObject;
    for (int i = 0; i < size; ++i) {
        // The two lists are the expected names with and without the object. For size 5 and
        // positions 0 and 4 they are O, Y1, Y2, Y3, O and Y1, Y2, Y3.
        if (positions.contains(i)) {
            referrer->addReference(object, nullptr);
            withObject.append(QStringLiteral("O"));
        } else {
            const QString name = QStringLiteral("Y%1").arg(i);
            referrer->addReference(f.add(&f.document, name), nullptr);
            withObject.append(name);
            withoutObject.append(name);
        }
    }
    f.record();

    object->destroy();
    QCOMPARE(referenceNames(referrer), withoutObject);
    // The object is deleted when a round begins, so each round undoes first and ends deleted
    // again.
    for (int round = 0; round < 2; ++round) {
        f.stack()->undo();
        QCOMPARE(parent->childSize(), 1);
        IModelObject *restored = parent->child(0);
        QCOMPARE(referenceNames(referrer), withObject);
        // The indices are those of the full list. Putting several references back has to allow for
        // the shift that each one causes in the shortened list.
        for (int position : positions)
            QVERIFY(referrer->reference(position) == restored);
        QCOMPARE(referrersOf(restored).size(), positions.size());

        f.stack()->redo();
        QCOMPARE(referenceNames(referrer), withoutObject);
        QCOMPARE(parent->childSize(), 0);
    }
}

void tst_Edits::hostFieldSurvivesDeleteUndo_data()
{
    QTest::addColumn<bool>("asChild");

    QTest::newRow("deleted itself") << false;
    QTest::newRow("deleted with its parent") << true;
}

void tst_Edits::hostFieldSurvivesDeleteUndo()
{
    QFETCH(bool, asChild);

    TreeFixture f;
    IModelObject *holder = f.add(&f.document, QStringLiteral("H"));
    auto *extra = f.add<CExtraNode>(asChild ? holder : &f.document, QStringLiteral("E"));
    // The field is assigned directly and before recording, so no edit knows its value. It can only
    // return as part of what the deletion keeps of the object.
    extra->extra = 42;
    f.record();

    (asChild ? holder : static_cast<IModelObject *>(extra))->destroy();
    f.stack()->undo();

    // The parent is fetched after the undo because H itself was deleted and rebuilt in the child
    // case. There E is child 0 of H; otherwise it follows H as child 1 of the document.
    IModelObject *parent = asChild ? f.document.child(0) : &f.document;
    QCOMPARE(childNames(parent), asChild ? QStringList({"E"}) : QStringList({"H", "E"}));
    // The cast gives null if the object came back as another class, and the check below then stops
    // the test before the field is read.
    auto *restored = qobject_cast<CExtraNode *>(parent->child(asChild ? 0 : 1));
    QVERIFY(restored);
    QCOMPARE(restored->name(), QStringLiteral("E"));
    QCOMPARE(restored->extra, 42);
}

void tst_Edits::destroyChildDestroysTheObject()
{
    TreeFixture f;
    IModelObject *parent = f.add(&f.document, QStringLiteral("P"));
    IModelObject *other = f.add(&f.document, QStringLiteral("Other"));
    IModelObject *object = f.add<CNodeB>(parent, QStringLiteral("Obj"));
    f.record();

    QPointer<IModelObject> guard(object);
    // The object need not be a child of the one asked.
    other->destroyChild(object);
    // The guard turns null when the object is deleted, so this also shows that destroyChild()
    // deletes at once and does not wait for the event loop.
    QVERIFY(guard.isNull());
    QCOMPARE(parent->childSize(), 0);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Delete Obj"));
    f.stack()->undo();
    // Undo puts the object back under its real parent P, not under the object that destroyChild()
    // was called on.
    QCOMPARE(childNames(parent), QStringList({"Obj"}));
    QCOMPARE(className(parent->child(0)), QByteArray("CNodeB"));
}

void tst_Edits::destroyWithoutParent()
{
    TreeFixture f;
    f.record();
    CObjectSignalLog stackSignals(f.stack());

    // This tree is never attached to the document. The fixture is recording all the same, so a
    // silent stack means that edits outside the document are not recorded, not that recording was
    // off.
    auto *root = new CHookNode;
    root->setName(QStringLiteral("Root"));
    auto *child = new CHookNode;
    child->insertInto(root, nullptr);
    QPointer<IModelObject> rootGuard(root);
    QPointer<IModelObject> childGuard(child);
    QSignalSpy rootDestroyed(root, &IModelObject::onDestroyed);
    QSignalSpy childDestroyed(child, &IModelObject::onDestroyed);
    int rootHooks = 0;
    // The count is kept outside the node because its own counters are gone once destroy() has
    // deleted it.
    root->onBeforeDestroy = [&rootHooks] { ++rootHooks; };

    root->destroy();
    QVERIFY(rootGuard.isNull());
    QVERIFY(childGuard.isNull());
    QCOMPARE(rootHooks, 1);
    QCOMPARE(rootDestroyed.count(), 1);
    QCOMPARE(childDestroyed.count(), 1);
    QCOMPARE(stackSignals.fired(), QStringList());
    QVERIFY(!f.stack()->canUndo());
}

void tst_Edits::destroyDuringDestroy_data()
{
    QTest::addColumn<bool>("fromChild");

    QTest::newRow("itself from its hook") << false;
    QTest::newRow("the parent from a child's hook") << true;
}

void tst_Edits::destroyDuringDestroy()
{
    QFETCH(bool, fromChild);

    TreeFixture f;
    auto *node = f.add<CHookNode>(&f.document, QStringLiteral("N"));
    auto *child = f.add<CHookNode>(node, QStringLiteral("C"));
    f.record();

    int hooks = 0;
    if (fromChild) {
        // The hook calls destroy() on a node whose destruction is already under way. The nested
        // call must do nothing, or the hook would run again and the node would be deleted twice.
        child->onBeforeDestroy = [node, &hooks] {
            ++hooks;
            node->destroy();
        };
    } else {
        node->onBeforeDestroy = [node, &hooks] {
            ++hooks;
            node->destroy();
        };
    }
    QPointer<IModelObject> guard(node);
    QSignalSpy destroyed(node, &IModelObject::onDestroyed);
    QSignalSpy childDestroyed(child, &IModelObject::onDestroyed);

    node->destroy();
    // One hook call, one signal for each node and one stack entry together show that the nested
    // destroy() had no effect of its own.
    QCOMPARE(hooks, 1);
    QVERIFY(guard.isNull());
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(childDestroyed.count(), 1);
    QCOMPARE(f.document.childSize(), 0);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("Delete N"));

    f.stack()->undo();
    // Parent and child come back with a single undo, so the nested call left no second entry on
    // the stack.
    QVERIFY(!f.stack()->canUndo());
    QCOMPARE(childNames(&f.document), QStringList({"N"}));
    QCOMPARE(className(f.document.child(0)), QByteArray("CHookNode"));
    QCOMPARE(childNames(f.document.child(0)), QStringList({"C"}));
}

// Runs the tests with a QCoreApplication and no GUI, which is enough for installing translators.
// The moc output is included after it because classes with Q_OBJECT are defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_Edits)
#include "tst_recordededits.moc"
