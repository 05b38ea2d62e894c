// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include "model/IModelObjectFactoryCollection.h"

#include <QtTest/QtTest>

#include <memory>

namespace {

// Answers the class names it is given with an object whose object name is its tag, and notes
// every question, null ones included. Registered factories live for the whole program, since the
// registry keeps them, so each is a function-local static.
class CScriptedFactory : public IModelObjectFactory
{
public:
    // The base class part is built first and joins the registry there; this body only adds the
    // pointer to all(). The tests walk that list to reach the log of each scripted factory.
    CScriptedFactory(const QByteArray &tag, const QList<QByteArray> &answers)
        : tag(tag)
        , answers(answers)
    {
        all().append(this);
    }
    // Copies the tag, the answers and the logs, but skips all(), so loops over that list don't
    // expect a copy to be asked.
    CScriptedFactory(const CScriptedFactory &other) = default;
    CScriptedFactory &operator=(const CScriptedFactory &other) = default;

    IModelObject *createObject(const char *className) override
    {
        // Null gets a counter of its own because QByteArray(nullptr) is an empty array: in the
        // asked list it would look the same as the name "".
        if (!className) {
            ++nullAsks;
            return nullptr;
        }
        // Logged before the answer is decided, so a refused name counts as a question too.
        asked.append(QByteArray(className));
        // The comparison is exact, with case and spaces. That is why greedyFactory() has to list
        // "imodelobject" and "IModelObject " one by one.
        if (answers.contains(QByteArray(className)))
            return new IModelObject(QString::fromLatin1(tag), QImage());
        return nullptr;
    }

    // Every factory constructed through the answering constructor, in construction order.
    static QList<CScriptedFactory *> &all()
    {
        // Holds plain pointers in construction order and only grows at the end, so an index taken
        // before a lookup still means the same factory after it.
        static QList<CScriptedFactory *> factories;
        return factories;
    }

    QByteArray tag;
    QList<QByteArray> answers;
    QList<QByteArray> asked;
    int nullAsks = 0;
};

// Would take over the plain class and some near misses of its name.
CScriptedFactory &greedyFactory()
{
    // Built, and thereby registered, on the first call and not at program start. The order of
    // first calls in initTestCase() therefore sets the lookup order.
    static CScriptedFactory factory("greedy", {"IModelObject", "imodelobject", "IModelObject "});
    return factory;
}

CScriptedFactory &firstFactory()
{
    static CScriptedFactory factory("first", {"CBoth"});
    return factory;
}

CScriptedFactory &secondFactory()
{
    static CScriptedFactory factory("second", {"CBoth", "COnlySecond"});
    return factory;
}

// A factory of a scope: answers "CScoped" and counts the questions in a counter that outlives it.
class CScopedFactory : public IModelObjectFactory
{
public:
    // The counter is borrowed, so it has to be declared before the factory and live longer.
    explicit CScopedFactory(int *asked)
        : asked(asked)
    { }
    CScopedFactory(const CScopedFactory &other) = default;

    IModelObject *createObject(const char *className) override
    {
        // Counts before comparing, so refusals show up as well. qstrcmp accepts a null pointer and
        // reports it as different, so a null name ends in nullptr.
        ++*asked;
        return qstrcmp(className, "CScoped") == 0 ? new IModelObject : nullptr;
    }

    int *asked;
};

} // namespace

// Qt Test calls the slots in declaration order, and the registry keeps its factories from one slot
// to the next. Later slots therefore compare with a count or log size read at their own start, not
// with fixed totals.
class tst_Factory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void plainObjectName_data();
    void plainObjectName();
    void unknownNameAsksEveryFactory();
    void firstRegisteredWins_data();
    void firstRegisteredWins();
    void registrationGrowsTheRegistry();
    void copyIsNotRegistered();
    void destroyedFactoryIsForgotten();
    void assignmentChangesNothing();
    void nullClassName();
};

void tst_Factory::initTestCase()
{
    // This runs before anything else touches the registry: nothing exists yet.
    QVERIFY(!IModelObjectFactoryCollection::existingInstance());

    // The plain class is made without the registry.
    std::unique_ptr<IModelObject> plain(IModelObjectFactory::create("IModelObject"));
    QVERIFY(plain);
    QCOMPARE(plain->metaObject(), &IModelObject::staticMetaObject);
    // Still no registry: asking for the plain class must not bring it to life.
    QVERIFY(!IModelObjectFactoryCollection::existingInstance());

    // The first lookup of another name creates it, still empty.
    QVERIFY(!IModelObjectFactory::create("CNobodyMakesThis"));
    // Asked through existingInstance() so that this line cannot create the registry itself; the
    // failed lookup above must have done it.
    IModelObjectFactoryCollection *registry = IModelObjectFactoryCollection::existingInstance();
    QVERIFY(registry);
    QCOMPARE(registry->factoryCount(), 0);
    QCOMPARE(IModelObjectFactoryCollection::instance(), registry);

    // The order of these four calls matters: the shared test factory, greedy, first, second. With
    // first ahead of second, "CBoth" goes to first. The count goes from 0 to 1 here and to 4 after
    // the other three.
    testFactory();
    QCOMPARE(registry->factoryCount(), 1);
    greedyFactory();
    firstFactory();
    secondFactory();
    QCOMPARE(registry->factoryCount(), 4);
    QCOMPARE(IModelObjectFactoryCollection::existingInstance(), registry);
}

void tst_Factory::plainObjectName_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("expectedTag");

    // Empty tag: a plain IModelObject that no factory was asked for.
    QTest::newRow("exact") << QByteArray("IModelObject") << QByteArray();
    // The test factory is asked first and declines, then greedy answers, so each of them gains one
    // question.
    QTest::newRow("other case") << QByteArray("imodelobject") << QByteArray("greedy");
    QTest::newRow("trailing space") << QByteArray("IModelObject ") << QByteArray("greedy");
}

void tst_Factory::plainObjectName()
{
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, expectedTag);

    // Earlier slots have already asked these factories, so only the difference across the one
    // lookup below means something.
    const int testCalls = testFactory().calls;
    const int greedyAsks = greedyFactory().asked.size();
    const int count = IModelObjectFactoryCollection::instance()->factoryCount();

    std::unique_ptr<IModelObject> object(IModelObjectFactory::create(className.constData()));
    QVERIFY(object);
    // The caller owns the result. A parent would delete it a second time.
    QVERIFY(!object->parent());
    if (expectedTag.isEmpty()) {
        QCOMPARE(object->metaObject(), &IModelObject::staticMetaObject);
        QVERIFY(object->name().isNull());
        QVERIFY(object->objectName().isEmpty());
        QCOMPARE(object->color(), QRgb(0xff7a7a7a));
        QVERIFY(object->icon().isNull());
        QCOMPARE(object->childSize(), 0);
        QCOMPARE(object->referenceSize(), 0);
        // Greedy lists "IModelObject" and would have answered, so unchanged counters show that the
        // plain class is made before the registry is consulted.
        QCOMPARE(testFactory().calls, testCalls);
        QCOMPARE(greedyFactory().asked.size(), greedyAsks);
    } else {
        QCOMPARE(object->objectName().toLatin1(), expectedTag);
        QCOMPARE(testFactory().calls, testCalls + 1);
        QCOMPARE(greedyFactory().asked.size(), greedyAsks + 1);
        // The name has to arrive as given; for "IModelObject " that includes the trailing space.
        QCOMPARE(greedyFactory().asked.last(), className);
    }
    QCOMPARE(IModelObjectFactoryCollection::instance()->factoryCount(), count);
}

void tst_Factory::unknownNameAsksEveryFactory()
{
    const int testCalls = testFactory().calls;
    QList<int> asks;
    // as_const keeps the range loop from detaching the shared list.
    for (CScriptedFactory *factory : std::as_const(CScriptedFactory::all()))
        asks.append(factory->asked.size());

    QVERIFY(!IModelObjectFactory::create("CUnknownClass"));

    // The test factory is not a CScriptedFactory and so not in all(); it has its own counter.
    QCOMPARE(testFactory().calls, testCalls + 1);
    // A null answer sends the lookup on to the next factory, so a name nobody knows reaches each
    // of them exactly once.
    for (int i = 0; i < asks.size(); ++i) {
        CScriptedFactory *factory = CScriptedFactory::all().at(i);
        QCOMPARE(factory->asked.size(), asks.at(i) + 1);
        QCOMPARE(factory->asked.last(), QByteArray("CUnknownClass"));
    }
}

void tst_Factory::firstRegisteredWins_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("expectedTag");
    QTest::addColumn<int>("firstAsks");
    QTest::addColumn<int>("secondAsks");

    // The lookup stops at the first object it gets: first answers after 1 question and second sees
    // 0.
    QTest::newRow("both know it") << QByteArray("CBoth") << QByteArray("first") << 1 << 0;
    QTest::newRow("first gives null")
        << QByteArray("COnlySecond") << QByteArray("second") << 1 << 1;
    // An empty tag stands for a null result here, with both factories asked in vain.
    QTest::newRow("none knows it") << QByteArray("CNeither") << QByteArray() << 1 << 1;
    // Factories registered earlier still come first.
    QTest::newRow("earlier factory") << QByteArray("CNodeA") << QByteArray() << 0 << 0;
}

void tst_Factory::firstRegisteredWins()
{
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, expectedTag);
    QFETCH(int, firstAsks);
    QFETCH(int, secondAsks);

    CScriptedFactory &first = firstFactory();
    CScriptedFactory &second = secondFactory();
    // Emptied logs let the rows state absolute numbers of questions.
    first.asked.clear();
    second.asked.clear();

    std::unique_ptr<IModelObject> object(IModelObjectFactory::create(className.constData()));
    // Has to come before the test for an empty tag: this row has no tag either, yet it expects an
    // object, made by a factory registered ahead of first.
    if (className == "CNodeA") {
        QVERIFY(object);
        QCOMPARE(object->metaObject(), &CNodeA::staticMetaObject);
    } else if (expectedTag.isEmpty()) {
        QVERIFY(!object);
    } else {
        QVERIFY(object);
        QCOMPARE(object->objectName().toLatin1(), expectedTag);
        QVERIFY(!object->parent());
    }
    QCOMPARE(first.asked.size(), firstAsks);
    QCOMPARE(second.asked.size(), secondAsks);
    // Joins both logs in a temporary list, which the range loop keeps alive until it ends.
    for (const QByteArray &name : std::as_const(first.asked) + second.asked)
        QCOMPARE(name, className);
}

void tst_Factory::registrationGrowsTheRegistry()
{
    IModelObjectFactoryCollection *registry = IModelObjectFactoryCollection::instance();
    const int count = registry->factoryCount();
    // Registered when control gets here, so the count has to be read above. It stays registered
    // for the slots that follow, where "CBoth" then has three takers.
    static CScriptedFactory late("late", {"CLate", "CBoth"});
    QCOMPARE(registry->factoryCount(), count + 1);

    std::unique_ptr<IModelObject> object(IModelObjectFactory::create("CLate"));
    QVERIFY(object);
    QCOMPARE(object->objectName(), QStringLiteral("late"));

    // A newcomer never takes over a name an earlier factory answers.
    late.asked.clear();
    object.reset(IModelObjectFactory::create("CBoth"));
    QCOMPARE(object->objectName(), QStringLiteral("first"));
    // Not merely outvoted: the lookup ended at first, so late was never asked.
    QVERIFY(late.asked.isEmpty());
}

void tst_Factory::copyIsNotRegistered()
{
    IModelObjectFactoryCollection *registry = IModelObjectFactoryCollection::instance();
    const int count = registry->factoryCount();

    // Kept alive for good: if the copy were registered, the registry would still reach it.
    static CScriptedFactory *copy = new CScriptedFactory(firstFactory());
    QCOMPARE(registry->factoryCount(), count);
    QCOMPARE(copy->tag, QByteArray("first"));

    // From here on the copy alone knows "CCopyOnly", so an object for that name could only come
    // from a registered copy.
    copy->tag = "copy";
    copy->answers = {"CCopyOnly"};
    copy->asked.clear();
    copy->nullAsks = 0;

    QVERIFY(!IModelObjectFactory::create("CCopyOnly"));
    QVERIFY(copy->asked.isEmpty());
    // A null name is passed to the registered factories, so it is a second way to notice the copy.
    QVERIFY(!IModelObjectFactory::create(nullptr));
    QCOMPARE(copy->nullAsks, 0);
}

void tst_Factory::destroyedFactoryIsForgotten()
{
    IModelObjectFactoryCollection *registry = IModelObjectFactoryCollection::instance();
    const int count = registry->factoryCount();
    int asked = 0;
    {
        // Declared after the counter, so it is destroyed first, and its destructor takes it out of
        // the registry at the closing brace.
        CScopedFactory scoped(&asked);
        QCOMPARE(registry->factoryCount(), count + 1);
        std::unique_ptr<IModelObject> object(IModelObjectFactory::create("CScoped"));
        QVERIFY(object);
    }
    QCOMPARE(registry->factoryCount(), count);
    // The lookup inside the scope has raised the counter. From zero, one stray question to the
    // dead factory would show.
    asked = 0;
    QVERIFY(!IModelObjectFactory::create("CScoped"));
    QCOMPARE(asked, 0);

    // A plug-in's factory, deleted through the base class.
    IModelObjectFactory *plugin = new CScopedFactory(&asked);
    QCOMPARE(registry->factoryCount(), count + 1);
    // Deleting through the base pointer relies on a virtual destructor in IModelObjectFactory.
    delete plugin;
    QCOMPARE(registry->factoryCount(), count);

    // A copy, never registered, takes nothing with it; the factories before it keep their order.
    {
        CScopedFactory original(&asked);
        {
            // The copy dies at the inner brace. Its destructor must remove only itself, which was
            // not registered, and leave the original in place: the count stays at count + 1.
            const CScopedFactory copy(original);
        }
        QCOMPARE(registry->factoryCount(), count + 1);
        std::unique_ptr<IModelObject> object(IModelObjectFactory::create("CScoped"));
        QVERIFY(object);
        object.reset(IModelObjectFactory::create("CBoth"));
        QCOMPARE(object->objectName(), QStringLiteral("first"));
    }
    QCOMPARE(registry->factoryCount(), count);
}

void tst_Factory::assignmentChangesNothing()
{
    IModelObjectFactoryCollection *registry = IModelObjectFactoryCollection::instance();
    const int count = registry->factoryCount();
    CScriptedFactory &first = firstFactory();
    CScriptedFactory &second = secondFactory();

    // The casts select the assignment of the base class. Without them the defaulted operator of
    // CScriptedFactory would run and copy the tag, answers and logs as well.
    IModelObjectFactory &result
        = (static_cast<IModelObjectFactory &>(first) = static_cast<IModelObjectFactory &>(second));
    QCOMPARE(&result, static_cast<IModelObjectFactory *>(&first));
    QCOMPARE(registry->factoryCount(), count);
    QCOMPARE(first.tag, QByteArray("first"));
    QCOMPARE(first.answers, (QList<QByteArray> {"CBoth"}));

    // Both stay registered, in their order.
    std::unique_ptr<IModelObject> object(IModelObjectFactory::create("CBoth"));
    // Second also answers "CBoth", so a changed order would show as the tag "second".
    QCOMPARE(object->objectName(), QStringLiteral("first"));
    object.reset(IModelObjectFactory::create("COnlySecond"));
    QCOMPARE(object->objectName(), QStringLiteral("second"));
}

void tst_Factory::nullClassName()
{
    const int testCalls = testFactory().calls;
    QList<int> nullAsks;
    QList<int> asks;
    for (CScriptedFactory *factory : std::as_const(CScriptedFactory::all())) {
        nullAsks.append(factory->nullAsks);
        asks.append(factory->asked.size());
    }

    // Unlike the plain class, null is not handled before the registry: each factory is asked and
    // has to cope with it.
    QVERIFY(!IModelObjectFactory::create(nullptr));

    QCOMPARE(testFactory().calls, testCalls + 1);
    for (int i = 0; i < nullAsks.size(); ++i) {
        CScriptedFactory *factory = CScriptedFactory::all().at(i);
        QCOMPARE(factory->nullAsks, nullAsks.at(i) + 1);
        // An unchanged log shows that null was not turned into an empty name on the way.
        QCOMPARE(factory->asked.size(), asks.at(i));
    }
}

// Runs the slots under a QCoreApplication, without a GUI. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Factory)
#include "tst_modelobjectfactory.moc"
