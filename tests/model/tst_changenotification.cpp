// SPDX-License-Identifier: MIT
#include "CallLog.h"
#include "Spies.h"
#include "StreamReading.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtTest/QtTest>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

// The journal holds what the recording objects heard, in order: "X.displayChanged(X)" for a
// hook with its arguments, "X!onDisplayChanged" for a signal, "~X" for a destruction.

// A hook of the source alone, and one of the source and the object it concerns: each is logged
// with its arguments before the base class runs.
#define DOCMODEL_RECORD_HOOK(name)                                                                 \
    void name(IModelObject *source) override                                                       \
    {                                                                                              \
        hook(#name, label(source), source);                                                        \
        Base::name(source);                                                                        \
    }
// Both macros turn the hook's name into a string with #name, so the journal's text and the
// overridden function cannot differ. They rely on Base and hook() of the class they are used in,
// and are undefined again right after it.
#define DOCMODEL_RECORD_HOOK2(name)                                                                \
    void name(IModelObject *source, IModelObject *argument) override                               \
    {                                                                                              \
        hook(#name, label(source) + QLatin1Char(',') + label(argument), source, argument);         \
        Base::name(source, argument);                                                              \
    }

// Logs every hook, then does what the base class does; logs every signal it emits. A test may
// hang a reaction on the hooks through react.
template<class Base>
class CRecording : public Base
{
public:
    template<class... Args>
    explicit CRecording(Args &&...args)
        : Base(std::forward<Args>(args)...)
    {
        // Connected in the body, after Base is complete, so nothing emitted while the base was
        // being built reaches the journal.
        watch();
    }
    // Written at the start of destruction, before the base destructor runs. Its place in the
    // journal therefore shows when the object was deleted, which can be later than its onDestroyed
    // signal.
    ~CRecording() override { journal().append(QLatin1Char('~') + label(this)); }

    // Called from hook() after the journal line is written and before the base class runs, so
    // edits made here come ahead of the forwarding to the parent. source and argument are null for
    // afterCreate and beforeDestroy, and argument is null for the hooks that concern a single
    // object. Assign nullptr to switch it off.
    std::function<void(const QString &hook, IModelObject *source, IModelObject *argument)> react;

    void afterCreate() override
    {
        hook("afterCreate", QString());
        Base::afterCreate();
    }
    void beforeDestroy() override
    {
        hook("beforeDestroy", QString());
        Base::beforeDestroy();
    }
    DOCMODEL_RECORD_HOOK(stateChanged)
    DOCMODEL_RECORD_HOOK(referenceStateChanged)
    DOCMODEL_RECORD_HOOK(displayChanged)
    DOCMODEL_RECORD_HOOK(referenceDisplayChanged)
    DOCMODEL_RECORD_HOOK(propertyChanged)
    DOCMODEL_RECORD_HOOK(referencePropertyChanged)
    DOCMODEL_RECORD_HOOK(geometryChanged)
    DOCMODEL_RECORD_HOOK(referenceGeometryChanged)
    DOCMODEL_RECORD_HOOK(parameterChanged)
    DOCMODEL_RECORD_HOOK(referenceParameterChanged)
    DOCMODEL_RECORD_HOOK2(childInserted)
    DOCMODEL_RECORD_HOOK2(referenceChildInserted)
    DOCMODEL_RECORD_HOOK2(childRemoved)
    DOCMODEL_RECORD_HOOK2(referenceChildRemoved)
    DOCMODEL_RECORD_HOOK2(referenceInserted)
    DOCMODEL_RECORD_HOOK2(referenceRemoved)
    void error(IModelObject *source, const QString &description) override
    {
        hook("error", label(source) + QLatin1Char(',') + description, source);
        Base::error(source, description);
    }
    void warning(IModelObject *source, const QString &description) override
    {
        hook("warning", label(source) + QLatin1Char(',') + description, source);
        Base::warning(source, description);
    }

private:
    // Forms lines such as "X.childInserted(X,N)": the object that hears, the hook, then the
    // arguments already turned into text. The line goes in before react, so whatever a reaction
    // causes is logged after the call that set it off.
    void hook(const char *name, const QString &arguments, IModelObject *source = nullptr,
              IModelObject *argument = nullptr)
    {
        journal().append(label(this) + QLatin1Char('.') + QLatin1String(name) + QLatin1Char('(')
                         + arguments + QLatin1Char(')'));
        if (react)
            react(QLatin1String(name), source, argument);
    }

    void signal(const char *name)
    {
        journal().append(label(this) + QLatin1Char('!') + QLatin1String(name));
    }

    // Each connection has the object itself as sender and as context, so it ends with the object,
    // and the slot runs directly within an emission in the same thread. The journal therefore
    // shows hooks and signals in the order in which they really happened.
    void watch()
    {
        using M = IModelObject;
        QObject::connect(this, &M::onStateChanged, this, [this] { signal("onStateChanged"); });
        QObject::connect(this, &M::onDisplayChanged, this, [this] { signal("onDisplayChanged"); });
        QObject::connect(this, &M::onPropertyChanged, this,
                         [this] { signal("onPropertyChanged"); });
        QObject::connect(this, &M::onGeometryChanged, this,
                         [this] { signal("onGeometryChanged"); });
        QObject::connect(this, &M::onParameterChanged, this,
                         [this] { signal("onParameterChanged"); });
        QObject::connect(this, &M::onChildOrderChanged, this,
                         [this] { signal("onChildOrderChanged"); });
        QObject::connect(this, &M::onChildInserted, this, [this] { signal("onChildInserted"); });
        QObject::connect(this, &M::onChildRemoved, this, [this] { signal("onChildRemoved"); });
        QObject::connect(this, &M::onReferenceInserted, this,
                         [this] { signal("onReferenceInserted"); });
        QObject::connect(this, &M::onReferenceRemoved, this,
                         [this] { signal("onReferenceRemoved"); });
        QObject::connect(this, &M::onDestroyed, this, [this] { signal("onDestroyed"); });
        QObject::connect(this, &M::onError, this, [this](const QString &text) {
            journal().append(label(this) + QStringLiteral("!onError(") + text + QLatin1Char(')'));
        });
        QObject::connect(this, &M::onWarning, this, [this](const QString &text) {
            journal().append(label(this) + QStringLiteral("!onWarning(") + text + QLatin1Char(')'));
        });
        // The two operation signals are reached through CDocumentBase. if constexpr discards the
        // branch when Base is not a document, so a plain recorder still compiles.
        if constexpr (std::is_base_of_v<CDocumentBase, Base>) {
            QObject::connect(this, &CDocumentBase::onBeginOperation, this,
                             [this] { signal("onBeginOperation"); });
            QObject::connect(this, &CDocumentBase::onEndOperation, this,
                             [this] { signal("onEndOperation"); });
        }
    }
};

#undef DOCMODEL_RECORD_HOOK
#undef DOCMODEL_RECORD_HOOK2

class CRecorder : public CRecording<IModelObject>
{
public:
    explicit CRecorder(const QString &name)
        : CRecording<IModelObject>(name, QImage())
    { }
};

class CRecordingDocument : public CRecording<CTestDocument>
{
public:
    CRecordingDocument()
        : CRecording<CTestDocument>(QStringLiteral("D"))
    { }
};

// D, the document, holds P with X (X holding C), Q with R1 and R2, and Y. R2, R1 and R2 again
// refer to X, in that order. O stands alone.
struct Tree
{
    Tree()
    {
        d = new CRecordingDocument;
        p = add(QStringLiteral("P"), d);
        x = add(QStringLiteral("X"), p);
        c = add(QStringLiteral("C"), x);
        q = add(QStringLiteral("Q"), d);
        r1 = add(QStringLiteral("R1"), q);
        r2 = add(QStringLiteral("R2"), q);
        y = add(QStringLiteral("Y"), d);
        o = new CRecorder(QStringLiteral("O"));
        // X's referrers are told in the order the references were made, not in the order of the
        // nodes under Q, and R2 is told twice because it refers twice. That gives the R2, R1, R2
        // found throughout the expected journals.
        r2->addReference(x, nullptr);
        r1->addReference(x, nullptr);
        r2->addReference(x, nullptr);
        // Building the tree has itself called hooks and signals; without this a test would find
        // those lines ahead of its own.
        journal().clear();
    }
    ~Tree()
    {
        // A test that failed half-way may leave reactions behind that refer to its locals.
        quiet(d);
        // O is outside the document, so neither quiet(d) nor the disposal of the document reaches
        // it.
        o->react = nullptr;
        delete o;
        CTestDocument::dispose(d);
        // The deletions above log themselves too, "~O" for one; those lines are dropped here.
        journal().clear();
    }
    Q_DISABLE_COPY(Tree)

    template<class Object>
    static void quiet(Object *object)
    {
        object->react = nullptr;
        // Walks the children that exist now rather than the members of Tree, because a test may
        // have destroyed some of those. The cast skips a child that is not a CRecorder and so has
        // no react to clear, together with what lies below it.
        for (int i = 0; i < object->childSize(); ++i) {
            if (auto *child = dynamic_cast<CRecorder *>(object->child(i)))
                quiet(child);
        }
    }
    static CRecorder *add(const QString &name, IModelObject *parent)
    {
        auto *object = new CRecorder(name);
        object->insertInto(parent, nullptr);
        return object;
    }
    // Knows just the four objects that serve as a start in the data rows. Other names give null,
    // and announce() calls through the result at once, so a new start name has to be added here
    // first.
    IModelObject *byName(const QString &name) const
    {
        if (name == QLatin1String("D"))
            return d;
        if (name == QLatin1String("P"))
            return p;
        if (name == QLatin1String("X"))
            return x;
        if (name == QLatin1String("O"))
            return o;
        return nullptr;
    }

    CRecordingDocument *d;
    // Apart from O these belong to the document once inserted. After a test destroys one, its
    // pointer here is stale, so the destructor goes through d and o alone.
    CRecorder *p, *x, *c, *q, *r1, *r2, *y, *o;
};

// The values index kKinds, and loops over the kinds run from State to Warning. Keep those two at
// the ends, and keep the order the same as in the table.
enum Kind {
    State,
    Display,
    Property,
    Geometry,
    Parameter,
    ChildInserted,
    ChildRemoved,
    ReferenceInserted,
    ReferenceRemoved,
    Error,
    Warning
};

struct KindInfo
{
    const char *tag;
    const char *hook;
    const char *sideways; // null when referrers are not told
    const char *signal;
};

// One row per Kind, in the same order. A null in the third column makes forwarding_data expect no
// lines from the referrers: references, errors and warnings travel up the parents and stop there.
const KindInfo kKinds[] = {
    {"state", "stateChanged", "referenceStateChanged", "onStateChanged"},
    {"display", "displayChanged", "referenceDisplayChanged", "onDisplayChanged"},
    {"property", "propertyChanged", "referencePropertyChanged", "onPropertyChanged"},
    {"geometry", "geometryChanged", "referenceGeometryChanged", "onGeometryChanged"},
    {"parameter", "parameterChanged", "referenceParameterChanged", "onParameterChanged"},
    {"child inserted", "childInserted", "referenceChildInserted", "onChildInserted"},
    {"child removed", "childRemoved", "referenceChildRemoved", "onChildRemoved"},
    {"reference inserted", "referenceInserted", nullptr, "onReferenceInserted"},
    {"reference removed", "referenceRemoved", nullptr, "onReferenceRemoved"},
    {"error", "error", nullptr, "onError"},
    {"warning", "warning", nullptr, "onWarning"},
};

const QString kMessage = QStringLiteral("disk full");

// Announces a change of the given kind at object; C is the child and Y the reference argument.
void announce(IModelObject *object, Kind kind, const Tree &tree)
{
    // The notify functions are called directly and nothing in the tree changes. C is passed as the
    // child even when the start is P, D or O, which do not hold it directly, and Y as the
    // reference though nothing refers to it. So the journal shows how an announcement travels
    // without an edit mixed in.
    switch (kind) {
    case State:
        object->notifyStateChanged();
        break;
    case Display:
        object->notifyDisplayChanged();
        break;
    case Property:
        object->notifyPropertyChanged();
        break;
    case Geometry:
        object->notifyGeometryChanged();
        break;
    case Parameter:
        object->notifyParameterChanged();
        break;
    case ChildInserted:
        object->notifyChildInserted(tree.c);
        break;
    case ChildRemoved:
        object->notifyChildRemoved(tree.c);
        break;
    case ReferenceInserted:
        object->notifyReferenceInserted(tree.y);
        break;
    case ReferenceRemoved:
        object->notifyReferenceRemoved(tree.y);
        break;
    case Error:
        object->notifyError(kMessage);
        break;
    case Warning:
        object->notifyWarning(kMessage);
        break;
    }
}

// Must name the same objects as announce(): a child inserted at P gives "P,C", a removed reference
// at X gives "X,Y", an error at D gives "D,disk full". Kinds without a second argument give the
// source alone.
QString argumentsOf(Kind kind, const QString &source)
{
    switch (kind) {
    case ChildInserted:
    case ChildRemoved:
        return source + QStringLiteral(",C");
    case ReferenceInserted:
    case ReferenceRemoved:
        return source + QStringLiteral(",Y");
    case Error:
    case Warning:
        return source + QLatin1Char(',') + kMessage;
    default:
        return source;
    }
}

// Notes what an observer hears, objects by name: "changed(X,9)", "beforeRemove(P,0,0)".
class CObserverLog : public IModelObserver
{
public:
    void beforeInsert(IModelObject *parent, int first, int last) override
    {
        rows("beforeInsert", parent, first, last);
    }
    void afterInsert(IModelObject *parent, int first, int last) override
    {
        rows("afterInsert", parent, first, last);
    }
    void beforeRemove(IModelObject *parent, int first, int last) override
    {
        rows("beforeRemove", parent, first, last);
    }
    void afterRemove(IModelObject *parent, int first, int last) override
    {
        rows("afterRemove", parent, first, last);
    }
    void objectChanged(IModelObject *object, ChangeKind kind) override
    {
        // The name is read during the call, so after a rename the entry carries the new one. The
        // kind is written as a plain number, which ties the expectations in observedKinds_data to
        // the values of ChangeKind.
        calls.append(QStringLiteral("changed(%1,%2)").arg(object->name()).arg(int(kind)));
    }
    // Hands over the calls so far and leaves the list empty, so that each step of a test is
    // compared with its own calls.
    QStringList take() { return std::exchange(calls, QStringList()); }

    QStringList calls;

private:
    void rows(const char *call, IModelObject *parent, int first, int last)
    {
        calls.append(QStringLiteral("%1(%2,%3,%4)")
                         .arg(QLatin1String(call), parent->name())
                         .arg(first)
                         .arg(last));
    }
};

} // namespace

// Counts what reaches its slot, however it was connected.
class CHearer : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Has to stay a declared slot: two of the three ways of connecting in lateReceivers find it by
    // the text "hear()".
    void hear() { ++count; }

public:
    int count = 0;
};

class tst_Notification : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void forwarding_data();
    void forwarding();
    void lateReceivers_data();
    void lateReceivers();
    void documentEndsTheChain_data();
    void documentEndsTheChain();
    void documentQuietHooks_data();
    void documentQuietHooks();
    void documentAsReferrer();
    void referenceInsertedOperation_data();
    void referenceInsertedOperation();
    void referenceInsertedInsideOpenOperation();
    void reactionsLandInOneEntry();
    void edits_data();
    void edits();
    void valuesStoredBeforeAnnouncement_data();
    void valuesStoredBeforeAnnouncement();
    void childListsAtAnnouncement();
    void referenceListsAtAnnouncement();
    void observedKinds_data();
    void observedKinds();
    void observerThatEdits_data();
    void observerThatEdits();
    void subtreeRemovalIsOneRemoval();
};

void tst_Notification::initTestCase()
{
    testFactory();
}

void tst_Notification::cleanup()
{
    // Qt Test calls this after each data row, including one that failed. In documentEndsTheChain
    // it matters: the outer recorder outlives the tree, which has by then cleared the journal, and
    // adds "~OUT" at the very end.
    journal().clear();
}

void tst_Notification::forwarding_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("expected");

    // Each list runs from the start up to the document; O has no parent and stands for itself.
    // With 11 kinds and 4 starts this makes 44 rows.
    const QMap<QString, QStringList> chains = {
        {QStringLiteral("X"), {"X", "P", "D"}},
        {QStringLiteral("P"), {"P", "D"}},
        {QStringLiteral("D"), {"D"}},
        {QStringLiteral("O"), {"O"}},
    };
    for (int kind = State; kind <= Warning; ++kind) {
        const KindInfo &info = kKinds[kind];
        for (auto it = chains.cbegin(); it != chains.cend(); ++it) {
            const QString &start = it.key();
            const QStringList &chain = it.value();
            const QString arguments = argumentsOf(Kind(kind), start);
            // Filled in the order of the real calls. A display change at P becomes
            // P.displayChanged(P), D.displayChanged(P), D!onDisplayChanged, P!onDisplayChanged,
            // because a level below the document logs its hook, passes the change to its parent
            // and emits its own signal when that call returns.
            QStringList expected;
            // Hooks run from the changed object up; signals come from the top down.
            for (const QString &level : chain)
                expected << level + QLatin1Char('.') + QLatin1String(info.hook) + QLatin1Char('(')
                        + arguments + QLatin1Char(')');
            // The scope of the first level is the operation; the document opens none.
            if (kind == ReferenceInserted && start != QLatin1String("D")
                && start != QLatin1String("O"))
                expected.insert(1, QStringLiteral("D!onBeginOperation"));
            for (int i = chain.size() - 1; i >= 0; --i) {
                QString line = chain.at(i) + QLatin1Char('!') + QLatin1String(info.signal);
                if (kind == Error || kind == Warning)
                    line += QLatin1Char('(') + kMessage + QLatin1Char(')');
                expected << line;
            }
            // The begin line sits at index 1, not 0, because the recorder logs the first hook
            // before the base class opens the operation. The operation lasts until that first hook
            // is done, so its end follows the last signal. Reference insertions have no sideways
            // lines, so nothing comes after it.
            if (kind == ReferenceInserted && start != QLatin1String("D")
                && start != QLatin1String("O"))
                expected << QStringLiteral("D!onEndOperation");
            // Only X has referrers: R2, R1 and R2 again, in the order of their references.
            if (info.sideways && start == QLatin1String("X")) {
                for (const char *referrer : {"R2", "R1", "R2"})
                    expected << QLatin1String(referrer) + QLatin1Char('.')
                            + QLatin1String(info.sideways) + QLatin1Char('(') + arguments
                            + QLatin1Char(')');
            }
            QTest::addRow("%s at %s", info.tag, qPrintable(start)) << kind << start << expected;
        }
    }
}

void tst_Notification::forwarding()
{
    QFETCH(int, kind);
    QFETCH(QString, start);
    QFETCH(QStringList, expected);

    Tree tree;
    announce(tree.byName(start), Kind(kind), tree);
    QCOMPARE(journal(), expected);
}

void tst_Notification::documentEndsTheChain_data()
{
    QTest::addColumn<int>("kind");
    for (int kind = State; kind <= Warning; ++kind)
        QTest::newRow(kKinds[kind].tag) << kind;
}

void tst_Notification::documentEndsTheChain()
{
    QFETCH(int, kind);

    // A model object above the document must never hear what happens inside it.
    CRecorder outer(QStringLiteral("OUT"));
    Tree tree;
    // An ordinary QObject parent, as insertInto is not used here. It is taken off again before the
    // checks, because a failed check returns from the function at once.
    tree.d->setParent(&outer);
    announce(tree.x, Kind(kind), tree);
    tree.d->setParent(nullptr);

    for (const QString &line : std::as_const(journal()))
        QVERIFY2(!line.startsWith(QLatin1String("OUT")), qPrintable(line));
    // The document emits once, before the changed object, with the text of an error or warning.
    const auto signalLine = [kind](const char *object) {
        QString line
            = QLatin1String(object) + QLatin1Char('!') + QLatin1String(kKinds[kind].signal);
        if (kind == Error || kind == Warning)
            line += QLatin1Char('(') + kMessage + QLatin1Char(')');
        return line;
    };
    QCOMPARE(journal().count(signalLine("D")), 1);
    QCOMPARE(journal().count(signalLine("X")), 1);
    // Both counts were 1, so indexOf finds the two lines; a missing one would give -1 and could
    // pass as the earlier.
    QVERIFY(journal().indexOf(signalLine("D")) < journal().indexOf(signalLine("X")));
}

void tst_Notification::documentQuietHooks_data()
{
    QTest::addColumn<QString>("hook");
    for (const char *hook :
         {"afterCreate", "beforeDestroy", "referenceStateChanged", "referenceDisplayChanged",
          "referencePropertyChanged", "referenceGeometryChanged", "referenceParameterChanged",
          "referenceChildInserted", "referenceChildRemoved"})
        QTest::newRow(hook) << QString::fromLatin1(hook);
}

void tst_Notification::documentQuietHooks()
{
    // A hook name listed in the data but not handled below calls nothing, leaves the journal empty
    // and fails on its size.
    QFETCH(QString, hook);

    Tree tree;
    // With recording on, an edit or an operation started by one of these hooks would show in the
    // spies or as an undo entry, which gives the zero and the empty stack below their meaning.
    tree.d->operationStack()->setEnabled(true);
    StackSpies spies(tree.d);
    // Calling through the base type still enters the recorder's override first. It writes the one
    // line expected below and then runs the default behaviour under test.
    CDocumentBase *document = tree.d;
    IModelObject *x = tree.x;
    IModelObject *c = tree.c;
    if (hook == QLatin1String("afterCreate"))
        document->afterCreate();
    else if (hook == QLatin1String("beforeDestroy"))
        document->beforeDestroy();
    else if (hook == QLatin1String("referenceStateChanged"))
        document->referenceStateChanged(x);
    else if (hook == QLatin1String("referenceDisplayChanged"))
        document->referenceDisplayChanged(x);
    else if (hook == QLatin1String("referencePropertyChanged"))
        document->referencePropertyChanged(x);
    else if (hook == QLatin1String("referenceGeometryChanged"))
        document->referenceGeometryChanged(x);
    else if (hook == QLatin1String("referenceParameterChanged"))
        document->referenceParameterChanged(x);
    else if (hook == QLatin1String("referenceChildInserted"))
        document->referenceChildInserted(x, c);
    else if (hook == QLatin1String("referenceChildRemoved"))
        document->referenceChildRemoved(x, c);

    // Only the recorder's own line: the document's default emits nothing and forwards nowhere.
    QCOMPARE(journal().size(), 1);
    QVERIFY(journal().at(0).startsWith(QStringLiteral("D.") + hook));
    QCOMPARE(spies.total(), 0);
    QVERIFY(!tree.d->operationStack()->canUndo());
}

void tst_Notification::documentAsReferrer()
{
    Tree tree;
    // The document now hears of X twice, as the top ancestor through displayChanged and as a
    // referrer through referenceDisplayChanged. Its reference is the newest, so its sideways line
    // comes last.
    tree.d->addReference(tree.x, nullptr);
    journal().clear();

    tree.x->notifyDisplayChanged();
    QCOMPARE(journal(),
             words("X.displayChanged(X) P.displayChanged(X) D.displayChanged(X) D!onDisplayChanged "
                   "P!onDisplayChanged X!onDisplayChanged R2.referenceDisplayChanged(X) "
                   "R1.referenceDisplayChanged(X) R2.referenceDisplayChanged(X) "
                   "D.referenceDisplayChanged(X)"));
    tree.d->removeReference(tree.x);
}

void tst_Notification::referenceInsertedOperation_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("operations");

    for (bool recording : {false, true}) {
        const char *mode = recording ? "recording" : "not recording";
        // The last number is how many operations are expected. Below the document an inserted
        // reference opens one whether or not the stack records; at the document itself, and for a
        // removed reference, there is none.
        QTest::addRow("inserted at X, %s", mode) << int(ReferenceInserted) << "X" << recording << 1;
        QTest::addRow("inserted at P, %s", mode) << int(ReferenceInserted) << "P" << recording << 1;
        QTest::addRow("inserted at D, %s", mode) << int(ReferenceInserted) << "D" << recording << 0;
        QTest::addRow("removed at X, %s", mode) << int(ReferenceRemoved) << "X" << recording << 0;
        QTest::addRow("removed at P, %s", mode) << int(ReferenceRemoved) << "P" << recording << 0;
    }
}

void tst_Notification::referenceInsertedOperation()
{
    QFETCH(int, kind);
    QFETCH(QString, start);
    QFETCH(bool, recording);
    QFETCH(int, operations);

    Tree tree;
    CModelOperationStack *stack = tree.d->operationStack();
    stack->setEnabled(recording);
    StackSpies spies(tree.d);

    announce(tree.byName(start), Kind(kind), tree);

    QCOMPARE(spies.started.count(), operations);
    QCOMPARE(spies.finished.count(), operations);
    QCOMPARE(spies.begin.count(), operations);
    QCOMPARE(spies.end.count(), operations);
    // Announcing edits nothing, so the operation ends without a record. It must then leave no
    // entry, no change of the stack and the clean state as it was, even with recording on.
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QVERIFY(!stack->canUndo());
    QVERIFY(!stack->canRedo());
    QVERIFY(stack->isClean());
}

void tst_Notification::referenceInsertedInsideOpenOperation()
{
    Tree tree;
    StackSpies spies(tree.d);
    {
        // The operation around the announcement is already open, so the one the reference hook
        // asks for has to join it: the counts stay at 1 inside the block, and finished rises when
        // outer is destroyed at its end.
        COperation outer(tree.d);
        QCOMPARE(spies.started.count(), 1);
        tree.x->notifyReferenceInserted(tree.y);
        QCOMPARE(spies.started.count(), 1);
        QCOMPARE(spies.begin.count(), 1);
        QCOMPARE(spies.finished.count(), 0);
    }
    QCOMPARE(spies.finished.count(), 1);
    QCOMPARE(spies.end.count(), 1);
}

void tst_Notification::reactionsLandInOneEntry()
{
    Tree tree;
    CModelOperationStack *stack = tree.d->operationStack();
    stack->setEnabled(true);
    StackSpies spies(tree.d);

    // P renames Y when it hears of the new reference, the document recolours Q, and a slot on X's
    // signal renames R1: three records made at three places of the chain.
    tree.p->react = [&](const QString &hook, IModelObject *, IModelObject *) {
        // P reacts ahead of the document because its recorder calls react before the base class
        // passes the hook on.
        if (hook == QLatin1String("referenceInserted"))
            tree.y->setName(QStringLiteral("Y2"));
    };
    tree.d->react = [&](const QString &hook, IModelObject *, IModelObject *) {
        // Both this recolouring and the renames send displayChanged up to the document and back
        // into this reaction; the test of the hook name stops it from recolouring again for those.
        if (hook == QLatin1String("referenceInserted"))
            tree.q->setColor(0xff112233);
    };
    QObject::connect(tree.x, &IModelObject::onReferenceInserted, tree.x,
                     [&] { tree.r1->setName(QStringLiteral("R1b")); });

    tree.x->notifyReferenceInserted(tree.y);
    tree.p->react = nullptr;
    tree.d->react = nullptr;

    QCOMPARE(spies.started.count(), 1);
    QCOMPARE(spies.finished.count(), 1);
    QCOMPARE(spies.changed.count(), 1);
    QVERIFY(stack->canUndo());
    // Y was renamed first, since P's hook runs before the document's and both before X's signal.
    // The merged entry takes the text of that first record, with the name Y had before.
    QCOMPARE(stack->undoText(), QStringLiteral("Rename \"Y\""));
    QCOMPARE(tree.y->name(), QStringLiteral("Y2"));
    QCOMPARE(tree.q->color(), QRgb(0xff112233));
    QCOMPARE(tree.r1->name(), QStringLiteral("R1b"));

    // One undo takes all three back, and nothing else is left to undo.
    stack->undo();
    QCOMPARE(tree.y->name(), QStringLiteral("Y"));
    QCOMPARE(tree.q->color(), QRgb(0xff7a7a7a));
    QCOMPARE(tree.r1->name(), QStringLiteral("R1"));
    QVERIFY(!stack->canUndo());
    QVERIFY(stack->canRedo());
}

void tst_Notification::edits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("expected");

    const char *displayOfX = "X.displayChanged(X) P.displayChanged(X) D.displayChanged(X) "
                             "D!onDisplayChanged P!onDisplayChanged X!onDisplayChanged "
                             "R2.referenceDisplayChanged(X) R1.referenceDisplayChanged(X) "
                             "R2.referenceDisplayChanged(X)";
    // An edit wraps the round of display calls in an operation. The journal goes on calling the
    // object X after a rename, so one expectation serves setName and setColor alike.
    const QStringList displayOperation = QStringList(QStringLiteral("D!onBeginOperation"))
        + words(displayOfX) + QStringList(QStringLiteral("D!onEndOperation"));

    QTest::newRow("setName") << "setName" << displayOperation;
    QTest::newRow("setName unchanged") << "setName unchanged" << QStringList();
    QTest::newRow("setColor") << "setColor" << displayOperation;
    QTest::newRow("setColor unchanged") << "setColor unchanged" << QStringList();
    QTest::newRow("read new name") << "read new name" << words(displayOfX);
    QTest::newRow("read new colour") << "read new colour" << words(displayOfX);
    // Name and colour read together are still announced once, and reading opens no operation.
    QTest::newRow("read new name and colour") << "read new name and colour" << words(displayOfX);
    QTest::newRow("read same values") << "read same values" << QStringList();

    QTest::newRow("insertInto") << "insertInto"
                                << words("D!onBeginOperation N.afterCreate() "
                                         "X.childInserted(X,N) P.childInserted(X,N) "
                                         "D.childInserted(X,N) D!onChildInserted "
                                         "P!onChildInserted X!onChildInserted "
                                         "R2.referenceChildInserted(X,N) "
                                         "R1.referenceChildInserted(X,N) "
                                         "R2.referenceChildInserted(X,N) D!onEndOperation");
    // afterCreate runs even without a parent, but there is nobody to tell and no document to hold
    // an operation.
    QTest::newRow("insertInto without parent")
        << "insertInto without parent" << words("N.afterCreate()");

    // "~C" stands after the end of the operation: the object that was asked to go is deleted last.
    // In the subtree row below that object is X, while its child C is deleted inside the
    // operation, before X emits onDestroyed.
    const QStringList destroyC
        = words("D!onBeginOperation C.beforeDestroy() X.childRemoved(X,C) P.childRemoved(X,C) "
                "D.childRemoved(X,C) D!onChildRemoved P!onChildRemoved X!onChildRemoved "
                "R2.referenceChildRemoved(X,C) R1.referenceChildRemoved(X,C) "
                "R2.referenceChildRemoved(X,C) C!onDestroyed D!onEndOperation ~C");
    QTest::newRow("destroy") << "destroy" << destroyC;
    QTest::newRow("destroyChild") << "destroyChild" << destroyC;

    // The referrers let go first, then the children go, then the object leaves its parent.
    QTest::newRow("destroy subtree")
        << "destroy subtree"
        << words("D!onBeginOperation X.beforeDestroy() "
                 "R2.referenceRemoved(R2,X) Q.referenceRemoved(R2,X) D.referenceRemoved(R2,X) "
                 "D!onReferenceRemoved Q!onReferenceRemoved R2!onReferenceRemoved "
                 "R1.referenceRemoved(R1,X) Q.referenceRemoved(R1,X) D.referenceRemoved(R1,X) "
                 "D!onReferenceRemoved Q!onReferenceRemoved R1!onReferenceRemoved "
                 "R2.referenceRemoved(R2,X) Q.referenceRemoved(R2,X) D.referenceRemoved(R2,X) "
                 "D!onReferenceRemoved Q!onReferenceRemoved R2!onReferenceRemoved "
                 "C.beforeDestroy() X.childRemoved(X,C) P.childRemoved(X,C) D.childRemoved(X,C) "
                 "D!onChildRemoved P!onChildRemoved X!onChildRemoved "
                 "P.childRemoved(P,X) D.childRemoved(P,X) D!onChildRemoved P!onChildRemoved "
                 "C!onDestroyed ~C X!onDestroyed D!onEndOperation ~X");

    // The last child is made ready first; each lets go of its references, then all leave
    // together.
    QTest::newRow("removeAll")
        << "removeAll"
        << words("D!onBeginOperation R2.beforeDestroy() "
                 "R2.referenceRemoved(R2,X) Q.referenceRemoved(R2,X) D.referenceRemoved(R2,X) "
                 "D!onReferenceRemoved Q!onReferenceRemoved R2!onReferenceRemoved "
                 "R2.referenceRemoved(R2,X) Q.referenceRemoved(R2,X) D.referenceRemoved(R2,X) "
                 "D!onReferenceRemoved Q!onReferenceRemoved R2!onReferenceRemoved "
                 "Q.childRemoved(Q,R2) D.childRemoved(Q,R2) D!onChildRemoved Q!onChildRemoved "
                 "R1.beforeDestroy() "
                 "R1.referenceRemoved(R1,X) Q.referenceRemoved(R1,X) D.referenceRemoved(R1,X) "
                 "D!onReferenceRemoved Q!onReferenceRemoved R1!onReferenceRemoved "
                 "Q.childRemoved(Q,R1) D.childRemoved(Q,R1) D!onChildRemoved Q!onChildRemoved "
                 "R2!onDestroyed ~R2 R1!onDestroyed ~R1 D!onEndOperation");

    // No sideways hooks: X's referrers hear nothing of X's own references.
    QTest::newRow("addReference")
        << "addReference"
        << words("D!onBeginOperation X.referenceInserted(X,Y) P.referenceInserted(X,Y) "
                 "D.referenceInserted(X,Y) D!onReferenceInserted P!onReferenceInserted "
                 "X!onReferenceInserted D!onEndOperation");
    QTest::newRow("removeReference by index")
        << "removeReference by index"
        << words("D!onBeginOperation R1.referenceRemoved(R1,X) Q.referenceRemoved(R1,X) "
                 "D.referenceRemoved(R1,X) D!onReferenceRemoved Q!onReferenceRemoved "
                 "R1!onReferenceRemoved D!onEndOperation");
    // R2 refers to X twice, yet removing by object takes away one reference, so there is one round
    // of calls rather than two.
    QTest::newRow("removeReference by object")
        << "removeReference by object"
        << words("D!onBeginOperation R2.referenceRemoved(R2,X) Q.referenceRemoved(R2,X) "
                 "D.referenceRemoved(R2,X) D!onReferenceRemoved Q!onReferenceRemoved "
                 "R2!onReferenceRemoved D!onEndOperation");
}

// The bytes of a plain, non-recursive object record.
QByteArray record(const QString &name, QRgb color)
{
    // A separate object with no parent, so writing it touches no tree and no journal. Reading the
    // bytes back into X changes whatever differs: a record of "X" in gray leaves X as it was and
    // must stay silent.
    IModelObject source(name, QImage());
    source.setColor(color);
    IProgressBase progress;
    return written([&](IModelStream &stream) { source.write(&stream, &progress, false); });
}

void tst_Notification::edits()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);

    Tree tree;
    // The colour a new object starts with, which makes the unchanged row and the row of equal
    // values true repeats.
    const QRgb gray = 0xff7a7a7a;
    // Owns N in the row without a parent. It lives until the function ends, so "~N" is written
    // after the comparison and does not disturb it.
    std::unique_ptr<CRecorder> loose;
    if (edit == QLatin1String("setName")) {
        tree.x->setName(QStringLiteral("renamed"));
    } else if (edit == QLatin1String("setName unchanged")) {
        tree.x->setName(QStringLiteral("X"));
    } else if (edit == QLatin1String("setColor")) {
        tree.x->setColor(0xff0000ff);
    } else if (edit == QLatin1String("setColor unchanged")) {
        tree.x->setColor(gray);
    } else if (edit == QLatin1String("read new name")) {
        QVERIFY(!readRecord(tree.x, record(QStringLiteral("read"), gray)).failed);
    } else if (edit == QLatin1String("read new colour")) {
        QVERIFY(!readRecord(tree.x, record(QStringLiteral("X"), 0x80010203)).failed);
    } else if (edit == QLatin1String("read new name and colour")) {
        QVERIFY(!readRecord(tree.x, record(QStringLiteral("read"), 0x80010203)).failed);
    } else if (edit == QLatin1String("read same values")) {
        QVERIFY(!readRecord(tree.x, record(QStringLiteral("X"), gray)).failed);
    } else if (edit == QLatin1String("insertInto")) {
        (new CRecorder(QStringLiteral("N")))->insertInto(tree.x, tree.c);
    } else if (edit == QLatin1String("insertInto without parent")) {
        loose.reset(new CRecorder(QStringLiteral("N")));
        loose->insertInto(nullptr, nullptr);
    } else if (edit == QLatin1String("destroy")) {
        tree.c->destroy();
    } else if (edit == QLatin1String("destroyChild")) {
        tree.x->destroyChild(tree.c);
    } else if (edit == QLatin1String("destroy subtree")) {
        tree.x->destroy();
    } else if (edit == QLatin1String("removeAll")) {
        tree.q->removeAll();
    } else if (edit == QLatin1String("addReference")) {
        tree.x->addReference(tree.y, nullptr);
    } else if (edit == QLatin1String("removeReference by index")) {
        tree.r1->removeReference(0);
    } else if (edit == QLatin1String("removeReference by object")) {
        tree.r2->removeReference(tree.x);
    } else {
        QFAIL("unknown edit");
    }
    QCOMPARE(journal(), expected);
}

void tst_Notification::valuesStoredBeforeAnnouncement_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("setName") << "setName";
    QTest::newRow("setColor") << "setColor";
    QTest::newRow("setIcon") << "setIcon";
    QTest::newRow("read") << "read";
}

void tst_Notification::valuesStoredBeforeAnnouncement()
{
    QFETCH(QString, edit);

    // Declared ahead of the tree, so it outlives the objects whose reactions write to it.
    QStringList seen;
    Tree tree;
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(0xff00ff00);
    auto look = [&](const QString &hook, IModelObject *source, IModelObject *) {
        // The first letter is left off so that one test matches both displayChanged and
        // referenceDisplayChanged, which differ in its case.
        if (hook.endsWith(QLatin1String("isplayChanged")))
            seen << QStringLiteral("%1 %2 %3")
                        .arg(source->name())
                        .arg(source->color(), 0, 16)
                        .arg(source->icon().isNull() ? QStringLiteral("no icon")
                                                     : QStringLiteral("icon"));
    };
    // One call each is expected from these three. R2 is left out because it refers to X twice and
    // would add two.
    tree.x->react = look;
    tree.d->react = look;
    tree.r1->react = look;

    QString expected;
    if (edit == QLatin1String("setName")) {
        tree.x->setName(QStringLiteral("new"));
        expected = QStringLiteral("new ff7a7a7a no icon");
    } else if (edit == QLatin1String("setColor")) {
        tree.x->setColor(0xff0000ff);
        expected = QStringLiteral("X ff0000ff no icon");
    } else if (edit == QLatin1String("setIcon")) {
        tree.x->setIcon(icon);
        expected = QStringLiteral("X ff7a7a7a icon");
    } else {
        QVERIFY(!readRecord(tree.x, record(QStringLiteral("new"), 0x80010203)).failed);
        // The colour is printed in base 16 without a prefix, so 0x80010203 appears as 80010203,
        // and the record carries no icon.
        expected = QStringLiteral("new 80010203 no icon");
    }
    // X's own hook, the document's and R1's sideways hook all see the new value.
    QCOMPARE(seen, (QStringList {expected, expected, expected}));
}

void tst_Notification::childListsAtAnnouncement()
{
    QStringList seen;
    Tree tree;

    // insertInto: the new object is in place for afterCreate and for the parent's hook.
    auto *n = new CRecorder(QStringLiteral("N"));
    n->react = [&](const QString &hook, IModelObject *, IModelObject *) {
        if (hook == QLatin1String("afterCreate"))
            seen << QStringLiteral("afterCreate %1 %2")
                        .arg(tree.x->childIndex(n))
                        .arg(label(n->parent()));
    };
    tree.x->react = [&](const QString &hook, IModelObject *source, IModelObject *child) {
        // Lets through childInserted and childRemoved and keeps out the sideways hooks, whose
        // names begin with "reference".
        if (hook.startsWith(QLatin1String("child")))
            seen << QStringLiteral("%1 %2 %3")
                        .arg(hook)
                        .arg(source->childIndex(child))
                        .arg(label(child->parent()));
    };
    // Put in front of C, so N takes index 0 and C moves to 1, which is the index its removal
    // reports further down.
    n->insertInto(tree.x, tree.c);
    QCOMPARE(seen, (QStringList {"afterCreate 0 X", "childInserted 0 X"}));

    // destroy: the object is still the parent's child when the parent announces its removal,
    // and already detached when it emits onDestroyed.
    seen.clear();
    n->react = nullptr;
    // The slot may still use C because the object is deleted after it has emitted onDestroyed, not
    // before.
    QObject::connect(tree.c, &IModelObject::onDestroyed, tree.c, [&] {
        seen << QStringLiteral("onDestroyed %1 %2")
                    .arg(tree.x->childIndex(tree.c))
                    .arg(label(tree.c->parent()));
    });
    tree.c->destroy();
    QCOMPARE(seen, (QStringList {"childRemoved 1 X", "onDestroyed -1 null"}));
    QCOMPARE(tree.x->childSize(), 1);
    QCOMPARE(tree.x->child(0), n);
    tree.x->react = nullptr;
}

void tst_Notification::referenceListsAtAnnouncement()
{
    QStringList seen;
    Tree tree;
    auto look = [&](const QString &hook, IModelObject *source, IModelObject *reference) {
        if (!hook.startsWith(QLatin1String("referenceInserted"))
            && !hook.startsWith(QLatin1String("referenceRemoved")))
            return;
        int backLinks = 0;
        // Counts how often source stands among the referrers of reference, which checks the other
        // side of the link. Two references from the same object count as two.
        for (QListIterator<IModelObject *> it = reference->referrers(); it.hasNext();)
            backLinks += it.next() == source ? 1 : 0;
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(hook)
                    .arg(source->referenceSize())
                    .arg(source->referenceIndex(reference))
                    .arg(backLinks);
    };
    tree.x->react = look;
    tree.r2->react = look;

    tree.x->addReference(tree.y, nullptr);
    tree.x->removeReference(0);
    tree.r2->removeReference(tree.x);
    // Size, index and back links are those after the change, for removals too, unlike a removed
    // child, which is still in its list when announced. Y is gone entirely: 0, -1, 0. R2 held X
    // twice, so after one removal a reference is left: size 1, index 0, one back link.
    QCOMPARE(seen,
             (QStringList {"referenceInserted 1 0 1", "referenceRemoved 0 -1 0",
                           "referenceRemoved 1 0 1"}));
    tree.x->react = nullptr;
    tree.r2->react = nullptr;
}

void tst_Notification::lateReceivers_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("functor") << 0;
    QTest::newRow("signature string") << 1;
    QTest::newRow("method index") << 2;
}

// A change announces itself to a receiver whenever and however it connected, also after changes
// that nobody heard: the object and the document emit once something listens.
void tst_Notification::lateReceivers()
{
    QFETCH(int, way);
    TreeFixture f;
    IModelObject *group = f.add(&f.document, QStringLiteral("G"));
    IModelObject *leaf = f.add(group, QStringLiteral("L"));
    leaf->setName(QStringLiteral("unheard"));

    CHearer hearer;
    const auto connectTo = [&](IModelObject *object) {
        if (way == 0) {
            QObject::connect(object, &IModelObject::onDisplayChanged, &hearer, &CHearer::hear);
        } else if (way == 1) {
            QObject::connect(object, SIGNAL(onDisplayChanged()), &hearer, SLOT(hear()));
        } else {
            // Both texts are in the normalized form that indexOfSignal and indexOfSlot search for.
            // The connection is then made from the two numbers alone, with neither a signature nor
            // a member pointer.
            const int signal = object->metaObject()->indexOfSignal("onDisplayChanged()");
            const int slot = hearer.metaObject()->indexOfSlot("hear()");
            QMetaObject::connect(object, signal, &hearer, slot);
        }
    };
    connectTo(leaf);
    connectTo(&f.document);
    leaf->setName(QStringLiteral("heard"));
    // The leaf's own signal and the document's; the group has no receiver.
    QCOMPARE(hearer.count, 2);
    connectTo(group);
    leaf->setColor(0xff112233);
    // Leaf, group and document now all have a connection, so one change adds 3 to the 2 counted
    // before.
    QCOMPARE(hearer.count, 5);
}

// Each display edit tells the observers its kind once; the host's announcement has its own.
void tst_Notification::observedKinds_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("expected");
    // X2 because the observer is told once the new name is stored. The three display edits have
    // kinds 0, 1 and 2, and a bare notifyDisplayChanged() has 9, so an observer can tell them
    // apart.
    QTest::newRow("rename") << "rename" << QStringList(QStringLiteral("changed(X2,0)"));
    QTest::newRow("recolour") << "recolour" << QStringList(QStringLiteral("changed(X,1)"));
    QTest::newRow("icon") << "icon" << QStringList(QStringLiteral("changed(X,2)"));
    QTest::newRow("host display") << "display" << QStringList(QStringLiteral("changed(X,9)"));
    QTest::newRow("host state") << "state" << QStringList(QStringLiteral("changed(X,5)"));
}

void tst_Notification::observedKinds()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);
    Tree tree;
    tree.d->operationStack()->setEnabled(true);
    CObserverLog observer;
    tree.d->addObserver(&observer);
    if (edit == QLatin1String("rename"))
        tree.x->setName(QStringLiteral("X2"));
    else if (edit == QLatin1String("recolour"))
        tree.x->setColor(qRgb(1, 2, 3));
    else if (edit == QLatin1String("icon"))
        tree.x->setIcon(QImage(2, 2, QImage::Format_ARGB32));
    else if (edit == QLatin1String("display"))
        tree.x->notifyDisplayChanged();
    else
        tree.x->notifyStateChanged();
    QCOMPARE(observer.take(), expected);
    // The hooks still run once, at X and each ancestor, and the referrers hear it sideways.
    if (edit != QLatin1String("state")) {
        // The dot keeps the sideways lines out of the first filter. Both look for X even in the
        // rename row, as the journal goes on calling the object X while the observer reads its
        // current name.
        QCOMPARE(journal().filter(QStringLiteral(".displayChanged(X)")).size(), 3);
        QCOMPARE(journal().filter(QStringLiteral(".referenceDisplayChanged(X)")).size(), 3);
    }
    // The observer is destroyed before the tree, so it must be taken out while both exist.
    tree.d->removeObserver(&observer);
    tree.d->operationStack()->setEnabled(false);
}

// An observer that edits inside the change it hears stops a debug build at once, with the
// condition as its text. Run in a child process, whose output comes back through a pipe.
void tst_Notification::observerThatEdits_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("afterInsert") << "afterInsert";
    QTest::newRow("beforeRemove") << "beforeRemove";
    QTest::newRow("objectChanged") << "objectChanged";
}

void tst_Notification::observerThatEdits()
{
#ifdef QT_NO_DEBUG
    QSKIP("Release builds do not check observers");
#else
    QFETCH(QString, call);
    class CEditingObserver : public CObserverLog
    {
    public:
        void afterInsert(IModelObject *parent, int, int) override { edit("afterInsert", parent); }
        void beforeRemove(IModelObject *parent, int, int) override { edit("beforeRemove", parent); }
        void objectChanged(IModelObject *object, ChangeKind) override
        {
            edit("objectChanged", object);
        }
        void edit(const char *name, IModelObject *object)
        {
            // Edits in the one call under test. Adding 1 gives a different colour, since setting
            // the same colour again would be no edit at all.
            if (call == QLatin1String(name))
                object->setColor(object->color() + 1);
        }
        QString call;
    };

    int pipeEnds[2];
    QVERIFY2(::pipe(pipeEnds) == 0, strerror(errno));
    // Empties the output buffers before the fork; otherwise text still in them would exist in both
    // processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    QVERIFY2(child != -1, strerror(errno));
    // The child runs no check and does not return into the test library: it either aborts in one
    // of the edits or leaves by _exit(0), which skips destructors and exit handlers.
    if (child == 0) {
        // The test library reports the failed assertion on standard output.
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        Tree tree;
        CEditingObserver observer;
        observer.call = call;
        tree.d->addObserver(&observer);
        auto *object = new CRecorder(QStringLiteral("N"));
        // These three steps raise the calls in turn: the insertion afterInsert, the rename
        // objectChanged, the deletion beforeRemove.
        object->insertInto(tree.y, nullptr);
        object->setName(QStringLiteral("M"));
        object->destroy();
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray output;
    char buffer[512];
    // Reads until end of file, which arrives when the child is gone, as this process has closed
    // its own copy of the write end. Reading comes before waitpid, so a child with more output
    // than the pipe holds is not stuck while this one waits for it.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, int(n));
    ::close(pipeEnds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // A failed assertion ends in abort(), hence the signal. A child that got through all the steps
    // exits with status 0 and fails here.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, output.constData());
    // The asserted condition is expected word for word, so rewording it in the library means
    // changing it here.
    QVERIFY2(output.contains("!observerRunning || resetting > 0"), output.constData());
#endif
}

// Document: L (holding A, holding B; and C), M. M refers to B, B to M and to C. A record of B's
// rename lies below the deletion of L on the stack.
void tst_Notification::subtreeRemovalIsOneRemoval()
{
    CTestDocument document;
    const auto add = [](IModelObject *parent, const char *name) {
        auto *object = new CNodeA(QLatin1String(name));
        object->insertInto(parent, nullptr);
        return object;
    };
    IModelObject *l = add(&document, "L");
    IModelObject *a = add(l, "A");
    // Starts in lower case so that the recorded rename to "B" is a real change.
    IModelObject *b = add(a, "b");
    add(l, "C");
    IModelObject *m = add(&document, "M");
    // The three references cross the edge of the deleted subtree inward, outward and not at all,
    // so undo has to restore links of all three sorts.
    m->addReference(b, nullptr);
    b->addReference(m, nullptr);
    b->addReference(l->child(1), nullptr);
    CModelOperationStack *stack = document.operationStack();
    // Switched on after the tree is built, which leaves two entries: the rename and then the
    // deletion.
    stack->setEnabled(true);
    b->setName(QStringLiteral("B"));
    CObserverLog observer;
    document.addObserver(&observer);
    const auto rows = [&observer] {
        QStringList calls = observer.take();
        // Drops the changed lines, which are not about rows, so that the comparisons see
        // insertions and removals alone.
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const QString &call) {
                                       return call.startsWith(QLatin1String("changed"));
                                   }),
                    calls.end());
        return calls;
    };

    l->destroy();
    // Four objects go, yet the observer hears one pair of calls, at row 0 of the document where L
    // stood.
    QCOMPARE(rows(), QStringList({"beforeRemove(Document,0,0)", "afterRemove(Document,0,0)"}));
    QCOMPARE(m->referenceSize(), 0);

    stack->undo();
    QCOMPARE(rows(), QStringList({"beforeInsert(Document,0,0)", "afterInsert(Document,0,0)"}));
    QCOMPARE(document.childSize(), 2);
    // The objects from before were deleted with the subtree, so L and B are looked up again in the
    // document.
    l = document.child(0);
    QCOMPARE(l->name(), QStringLiteral("L"));
    QCOMPARE(l->childSize(), 2);
    b = l->child(0)->child(0);
    QCOMPARE(b->name(), QStringLiteral("B"));
    QCOMPARE(m->referenceSize(), 1);
    QCOMPARE(m->reference(0), b);
    QCOMPARE(b->referenceSize(), 2);
    QCOMPARE(b->reference(0), m);
    QCOMPARE(b->reference(1), l->child(1));

    // The rename's record follows B into its new self.
    stack->undo();
    QCOMPARE(b->name(), QStringLiteral("b"));
    stack->redo();
    QCOMPARE(b->name(), QStringLiteral("B"));
    // Discards what the rename's undo and redo reported, so the next comparison covers the
    // deletion alone.
    observer.take();

    stack->redo();
    QCOMPARE(rows(), QStringList({"beforeRemove(Document,0,0)", "afterRemove(Document,0,0)"}));
    QCOMPARE(document.childSize(), 1);
    QCOMPARE(m->referenceSize(), 0);

    document.removeObserver(&observer);
    // Recording stops before the clean-up, so emptying the document adds no entry.
    stack->setEnabled(false);
    document.removeAll();
}

QTEST_GUILESS_MAIN(tst_Notification)
#include "tst_changenotification.moc"
