// SPDX-License-Identifier: MIT
#include "Spies.h"
#include "fixtures.h"

#include <QtCore/QMetaMethod>
#include <QtTest/QtTest>

#include <functional>

namespace {

// A record that writes its application and its deletion into a shared log. Applying a record
// that was already deleted fails the test at that point; the optional action runs inside apply.
class CLogRecord : public CUndoOperation
{
public:
    using Action = std::function<void(CDocumentBase *)>;

    // The record keeps the log pointer without owning it, so the log must outlive the record: even
    // the destructor writes to it. Without an action, apply only logs, which is why tests without
    // one can pass nullptr as the document.
    CLogRecord(QStringList *log, const QString &name, const QString &text = QString(),
               Action action = Action())
        : CUndoOperation(text)
        , m_log(log)
        , m_name(name)
        , m_action(std::move(action))
    { }
    ~CLogRecord() override
    {
        // Clearing the marker before the log entry lets apply tell a live record from one whose
        // destructor has run.
        m_alive = 0;
        m_log->append(QStringLiteral("delete ") + m_name);
    }

    void apply(CDocumentBase *document) override
    {
        // The second check searches the log by name, so records that share a log need distinct
        // names: a new r1 applied after an older r1 was deleted would fail here. A failure returns
        // from apply only, so neither the log line nor the action follows.
        QVERIFY2(m_alive == kAlive && !m_log->contains(QStringLiteral("delete ") + m_name),
                 qPrintable(m_name + QStringLiteral(" applied after its deletion")));
        // Logging comes before the action, so whatever the action causes stands after this line. A
        // rollback of r2 therefore reads "apply r2", "delete o2", "delete r2".
        m_log->append(QStringLiteral("apply ") + m_name);
        if (m_action)
            m_action(document);
    }

private:
    static const quint32 kAlive = 0xa11fe;

    QStringList *m_log;
    QString m_name;
    Action m_action;
    quint32 m_alive = kAlive;
};

// An action that records one more record into an operation of its own, as an opposite edit does.
CLogRecord::Action recordOpposite(QStringList *log, const QString &name)
{
    // The name is captured by value because the action runs much later, when the record is
    // applied. The log is captured as a pointer and has to be alive then.
    return [log, name](CDocumentBase *document) {
        // During an undo, a rollback or another open operation this one is nested, so its record
        // passes to the enclosing operation when the lambda ends. That is how an undo gains its
        // redo entry in these tests.
        CModelOperation opposite(document, QString());
        QVERIFY(opposite.stackEnabled());
        opposite.push(new CLogRecord(log, name, QStringLiteral("opposite")));
    };
}

// Gives the text of a rename entry, which names the value before the edit: "edit A" on the item
// called "0" records Rename "0", and a following "edit B" records Rename "A".
QString renamed(const QString &oldName)
{
    return QStringLiteral("Rename \"%1\"").arg(oldName);
}

// A document with one child, recording on. The log outlives the document, whose stack deletes
// the entries last.
struct Fixture
{
    Fixture()
    {
        item = new CNodeA(QStringLiteral("0"));
        // The child goes in before recording is switched on, so the insertion leaves no entry and
        // the tests start from an empty, clean history.
        item->insertInto(&document, nullptr);
        stack()->setEnabled(true);
    }
    ~Fixture()
    {
        // Recording stops first so that removing the child adds nothing to the history while the
        // fixture is being torn down.
        stack()->setEnabled(false);
        document.removeAll();
    }
    CModelOperationStack *stack() const { return document.operationStack(); }

    // One step of the scripts below: "edit <name>", "undo", "redo", "setClean", "clear",
    // "enable", "disable", or "empty" (an outermost operation that records nothing).
    void run(const QString &action)
    {
        // The name is what follows the five characters of "edit ", so "edit A" passes "A". It is
        // an ordinary setName on the child and relies on that call to record itself.
        if (action.startsWith(QLatin1String("edit "))) {
            item->setName(action.mid(5));
        } else if (action == QLatin1String("undo")) {
            // A failed check leaves run only. The failure is still reported for the test, but the
            // caller goes on with its next step.
            QVERIFY(stack()->canUndo());
            stack()->undo();
        } else if (action == QLatin1String("redo")) {
            QVERIFY(stack()->canRedo());
            stack()->redo();
        } else if (action == QLatin1String("setClean")) {
            stack()->setClean();
        } else if (action == QLatin1String("clear")) {
            stack()->clear();
        } else if (action == QLatin1String("enable")) {
            stack()->setEnabled(true);
        } else if (action == QLatin1String("disable")) {
            stack()->setEnabled(false);
        } else if (action == QLatin1String("empty")) {
            // The operation begins here and ends at the close of this branch, before run returns,
            // with nothing recorded in between.
            COperation group(item);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
    }
    void run(const QStringList &actions)
    {
        for (const QString &action : actions)
            run(action);
    }

    // Logs the stack's signals, the document's re-emitted ones and the display signals of the
    // document and its child into order, in the order they come.
    void logSignals()
    {
        // The handlers capture this pointer rather than the fixture. They are connected without a
        // context object, so they stay until the sender is destroyed; the list must still exist
        // then.
        QStringList *order = &this->order;
        QObject::connect(stack(), &CModelOperationStack::cleanChanged, [order](bool clean) {
            order->append(clean ? QStringLiteral("cleanChanged(true)")
                                : QStringLiteral("cleanChanged(false)"));
        });
        QObject::connect(stack(), &CModelOperationStack::changed,
                         [order] { order->append(QStringLiteral("changed")); });
        QObject::connect(stack(), &CModelOperationStack::operationStarted,
                         [order] { order->append(QStringLiteral("operationStarted")); });
        QObject::connect(stack(), &CModelOperationStack::operationFinished,
                         [order] { order->append(QStringLiteral("operationFinished")); });
        QObject::connect(&document, &CDocumentBase::onBeginOperation,
                         [order] { order->append(QStringLiteral("onBeginOperation")); });
        QObject::connect(&document, &CDocumentBase::onEndOperation,
                         [order] { order->append(QStringLiteral("onEndOperation")); });
        QObject::connect(&document, &IModelObject::onDisplayChanged,
                         [order] { order->append(QStringLiteral("document displayChanged")); });
        QObject::connect(item, &IModelObject::onDisplayChanged,
                         [order] { order->append(QStringLiteral("item displayChanged")); });
    }

    // The order of these members matters: they are destroyed in reverse, so both lists must stand
    // above the document. Deleting its entries runs record destructors that append to log, and the
    // handlers of logSignals append to order.
    QStringList log;
    QStringList order;
    CTestDocument document;
    // Points to the child placed in the document by the constructor. It is for use by the tests
    // and is not deleted by the fixture directly.
    IModelObject *item = nullptr;
};

// Walks the whole history: undoes everything, then redoes everything. Gives the number of undo
// and redo entries and every position (negative: undos away, positive: redos away) at which
// the stack reports clean. Leaves the stack at the newest state.
struct History
{
    int undoCount = 0;
    int redoCount = 0;
    // Sorted and without duplicates; empty when no reachable state is clean.
    QList<int> cleanAt;
};

// The stack must be enabled and have no operation open, since canUndo and canRedo are false
// otherwise and both loops would end at once with counts of zero. The walk really changes the
// model, so values of the current state have to be checked before it.
History walk(CModelOperationStack *stack)
{
    History history;
    int position = 0;
    // The way back up passes positions already seen on the way down, so a clean position is taken
    // only once.
    auto note = [&] {
        if (stack->isClean() && !history.cleanAt.contains(position))
            history.cleanAt.append(position);
    };
    note();
    while (stack->canUndo()) {
        stack->undo();
        --position;
        note();
    }
    // At the oldest state the position is minus the number of undos. After "edit A", "edit B",
    // "undo" one undo leads to -1, giving undoCount 1.
    history.undoCount = -position;
    while (stack->canRedo()) {
        stack->redo();
        ++position;
        note();
    }
    // The climb starts at -undoCount and passes 0, the state the walk began in, so what remains
    // above 0 is the number of redo entries the stack had at the start. In the example above, two
    // redos lead from -1 to 1, giving redoCount 1.
    history.redoCount = position;
    // Positions are met as 0, -1, -2 and then 1, 2, so they need sorting before a test can compare
    // them with a fixed list.
    std::sort(history.cleanAt.begin(), history.cleanAt.end());
    return history;
}

} // namespace

class tst_OperationStack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void compositeAppliesLastRecordedFirst();
    void compositeDeletesRemainingTopFirst();
    void compositeAppliesNestedCompositeWhole();
    void compositeApplyRecordsIntoOpenOperation();

    void unboundOperation();
    void boundOperationOnDisabledStack();
    void operationTextAdoption_data();
    void operationTextAdoption();
    void nestedOperationHandsOver_data();
    void nestedOperationHandsOver();
    void sequentialNestedOperationsKeepEndOrder();
    void nestedInsideNestedBecomesOneComposite();
    void rollbackUndoesAndDiscards();
    void rollbackOfEdits();
    void groupEndsItsOperation();

    void stackIdentity();
    void stackMetaObject_data();
    void stackMetaObject();
    void queriesWhileDisabledOrPending();
    void cleanTracking_data();
    void cleanTracking();
    void signalOrder_data();
    void signalOrder();
    void emptyOperationKeepsRedoEntries();
    void undoWithoutRecordsLosesEntry();
    void settersThatChangeNothing_data();
    void settersThatChangeNothing();
    void clearSignals_data();
    void clearSignals();
    void clearWhilePending();
    void entriesDeletedTopFirst_data();
    void entriesDeletedTopFirst();
    void destroyingStackDetachesPending();
    void editFromFinishedHandler();
    void documentsOnSeveralThreads();
};

void tst_OperationStack::initTestCase()
{
    testFactory();
}

void tst_OperationStack::compositeAppliesLastRecordedFirst()
{
    QStringList log;
    QStack<CUndoOperation *> records;
    records.push(new CLogRecord(&log, QStringLiteral("r1")));
    records.push(new CLogRecord(&log, QStringLiteral("r2")));
    records.push(new CLogRecord(&log, QStringLiteral("r3")));
    auto *composite = new CCompositeUndo(records, QStringLiteral("Group"));
    // Emptying the local stack must not affect the composite: it holds its own list of the three
    // records and is now responsible for deleting them.
    records = QStack<CUndoOperation *>();
    QCOMPARE(composite->text(), QStringLiteral("Group"));
    QCOMPARE(composite->size(), 3);

    // A record is deleted right after it has been applied and before the next one is, so the two
    // kinds of log lines alternate instead of the deletions coming together at the end.
    composite->apply(nullptr);
    QCOMPARE(
        log,
        QStringList({"apply r3", "delete r3", "apply r2", "delete r2", "apply r1", "delete r1"}));
    QCOMPARE(composite->size(), 0);

    // Applying used up the records, so deleting the empty composite adds nothing to the six lines
    // of three applications and three deletions.
    delete composite;
    QCOMPARE(log.size(), 6);
}

void tst_OperationStack::compositeDeletesRemainingTopFirst()
{
    QStringList log;
    QStack<CUndoOperation *> records;
    records.push(new CLogRecord(&log, QStringLiteral("r1")));
    records.push(new CLogRecord(&log, QStringLiteral("r2")));
    records.push(new CLogRecord(&log, QStringLiteral("r3")));
    // A composite that is deleted without having been applied still owns its records. It deletes
    // them from the top down, the same order in which it would have applied them, and applies
    // none.
    delete new CCompositeUndo(records, QString());
    QCOMPARE(log, QStringList({"delete r3", "delete r2", "delete r1"}));
}

void tst_OperationStack::compositeAppliesNestedCompositeWhole()
{
    QStringList log;
    QStack<CUndoOperation *> inner;
    inner.push(new CLogRecord(&log, QStringLiteral("b1")));
    inner.push(new CLogRecord(&log, QStringLiteral("b2")));
    QStack<CUndoOperation *> outer;
    outer.push(new CLogRecord(&log, QStringLiteral("r1")));
    // The inner composite counts as one record of the outer one. Its turn comes between r3 and r1,
    // and it runs through b2 and b1 completely before r1 is applied.
    outer.push(new CCompositeUndo(inner, QStringLiteral("Inner")));
    outer.push(new CLogRecord(&log, QStringLiteral("r3")));
    CCompositeUndo composite(outer, QStringLiteral("Outer"));

    composite.apply(nullptr);
    QCOMPARE(log,
             QStringList({"apply r3", "delete r3", "apply b2", "delete b2", "apply b1", "delete b1",
                          "apply r1", "delete r1"}));
}

void tst_OperationStack::compositeApplyRecordsIntoOpenOperation()
{
    Fixture f;
    QStack<CUndoOperation *> records;
    records.push(new CLogRecord(&f.log, QStringLiteral("r1"), QString(),
                                recordOpposite(&f.log, QStringLiteral("o1"))));
    CCompositeUndo composite(records, QStringLiteral("Group"));
    {
        CModelOperation operation(&f.document, QString());
        // Applying r1 runs its action, which opens a nested operation and records o1 there. When
        // that ends, o1 moves into the open operation, which has no text and takes "opposite" from
        // it.
        composite.apply(&f.document);
        QCOMPARE(composite.size(), 0);
        QVERIFY(!operation.isEmpty());
        QCOMPARE(operation.text(), QStringLiteral("opposite"));
    }
    // Ending the operation put o1 on the stack without applying it, so the log still holds only
    // the lines of r1.
    QCOMPARE(f.log, QStringList({"apply r1", "delete r1"}));
    QCOMPARE(f.stack()->undoText(), QStringLiteral("opposite"));
    f.stack()->undo();
    QCOMPARE(f.log, QStringList({"apply r1", "delete r1", "apply o1", "delete o1"}));
}

void tst_OperationStack::unboundOperation()
{
    Fixture f;
    // The spies watch the document of the fixture, to which the free node does not belong. A total
    // of zero shows that operations on the free node do not reach that document's stack.
    StackSpies spies(&f.document);
    CNodeA free(QStringLiteral("Free"));
    {
        CModelOperation operation(&free, QStringLiteral("Text"));
        QVERIFY(!operation.stackEnabled());
        QCOMPARE(operation.objectName(), QStringLiteral("ModelOperation"));
        QCOMPARE(operation.text(), QStringLiteral("Text"));
        QVERIFY(operation.isEmpty());
        QVERIFY(!operation.parent());

        // Edits without a document change the model and record nothing.
        free.setName(QStringLiteral("Renamed"));
        // A grouping operation must also be harmless on a node without a document; it begins here
        // and ends at the close of the scope.
        COperation group(&free);
    }
    QCOMPARE(free.name(), QStringLiteral("Renamed"));
    QCOMPARE(spies.total(), 0);
    QVERIFY(!f.stack()->canUndo());
}

void tst_OperationStack::boundOperationOnDisabledStack()
{
    CTestDocument document;
    CModelOperationStack *stack = document.operationStack();
    QVERIFY(!stack->isEnabled());
    // A disabled stack still announces the start and end of an outermost operation. What it leaves
    // out is the recording, and with it changed and cleanChanged.
    StackSpies spies(&document);
    {
        CModelOperation operation(&document, QString());
        QCOMPARE(operation.objectName(), QStringLiteral("ModelOperation"));
        QVERIFY(!operation.parent());
        // Equal method counts mean that CModelOperation adds no signals, slots or invokable
        // methods to those of QObject.
        QCOMPARE(operation.metaObject()->methodCount(), QObject::staticMetaObject.methodCount());
        QVERIFY(!operation.stackEnabled());
        QCOMPARE(spies.started.count(), 1);
        QCOMPARE(spies.begin.count(), 1);
        QCOMPARE(spies.finished.count(), 0);
        document.setName(QStringLiteral("Renamed"));
        // The edit runs inside the open operation, and only the outermost one announces itself, so
        // the count stays at one.
        QCOMPARE(spies.started.count(), 1);
        QCOMPARE(spies.end.count(), 0);
    }
    QCOMPARE(spies.finished.count(), 1);
    QCOMPARE(spies.end.count(), 1);
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QCOMPARE(document.name(), QStringLiteral("Renamed"));

    stack->setEnabled(true);
    // Enabling does not bring back what happened while the stack was disabled. The rename has no
    // entry, and the stack remains clean although the name differs.
    QVERIFY(!stack->canUndo());
    QVERIFY(stack->isClean());
}

void tst_OperationStack::operationTextAdoption_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("recordTexts");
    QTest::addColumn<QString>("expected");

    // An operation without a text takes the first one that is not empty from the records pushed
    // into it. With "" and "T2" the first record is passed over and the result is "T2"; an
    // operation that was given a text keeps it.
    QTest::newRow("first text wins") << QString() << QStringList({"T1", "T2"}) << "T1";
    QTest::newRow("empty first record") << QString() << QStringList({"", "T2"}) << "T2";
    QTest::newRow("own text kept") << "Own" << QStringList({"T1", "T2"}) << "Own";
    QTest::newRow("only empty texts") << QString() << QStringList({"", ""}) << "";
    QTest::newRow("no records") << "Own" << QStringList() << "Own";
}

void tst_OperationStack::operationTextAdoption()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, recordTexts);
    QFETCH(QString, expected);

    Fixture f;
    {
        CModelOperation operation(f.item, initial);
        QVERIFY(operation.stackEnabled());
        for (int i = 0; i < recordTexts.size(); ++i)
            operation.push(new CLogRecord(&f.log, QString::number(i), recordTexts.at(i)));
        // The text is taken at the push, so it can be read while the operation is still open;
        // undoText would be empty at this point because an operation is pending.
        QCOMPARE(operation.text(), expected);
    }
    // Pushing records and ending the operation only store them; neither applies or deletes one.
    QVERIFY(f.log.isEmpty());
    // A text alone makes no entry: the row "no records" has the text "Own" but leaves nothing to
    // undo.
    QCOMPARE(f.stack()->canUndo(), !recordTexts.isEmpty());
    if (!recordTexts.isEmpty())
        QCOMPARE(f.stack()->undoText(), expected);
}

void tst_OperationStack::nestedOperationHandsOver_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("outerText");

    // One record moves over with its own text; several move as one composite that bears the
    // nested operation's text.
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1 << "R0";
    QTest::newRow("three") << 3 << "Nested";
}

void tst_OperationStack::nestedOperationHandsOver()
{
    QFETCH(int, count);
    QFETCH(QString, outerText);

    Fixture f;
    QStringList applied;
    {
        CModelOperation outer(f.item, QString());
        {
            CModelOperation nested(f.item, QStringLiteral("Nested"));
            for (int i = 0; i < count; ++i) {
                const QString name = QStringLiteral("r%1").arg(i);
                nested.push(new CLogRecord(&f.log, name, QStringLiteral("R%1").arg(i)));
                // Putting the deletion in front first and the application in front of it next
                // builds the expected log backwards. For three records it reads apply r2, delete
                // r2, apply r1, delete r1, apply r0, delete r0.
                applied.prepend(QStringLiteral("delete ") + name);
                applied.prepend(QStringLiteral("apply ") + name);
            }
        }
        // The nested operation hands over its records when it ends, at the brace above. A nested
        // operation without records hands over nothing, not even its text.
        QCOMPARE(outer.isEmpty(), count == 0);
        QCOMPARE(outer.text(), outerText);
        // The records changed hands without being applied or deleted, so exactly one owner remains
        // for them.
        QVERIFY(f.log.isEmpty());
    }
    QCOMPARE(f.stack()->canUndo(), count > 0);
    if (count == 0)
        return;
    QCOMPARE(f.stack()->undoText(), outerText);
    f.stack()->undo();
    QCOMPARE(f.log, applied);
}

void tst_OperationStack::sequentialNestedOperationsKeepEndOrder()
{
    Fixture f;
    {
        CModelOperation outer(f.item, QString());
        const QList<QPair<QString, QString>> records({{"a", ""}, {"b", "B"}, {"c", "C"}});
        for (const auto &record : records) {
            // Each pass begins and ends one nested operation with a single record, so a, b and c
            // reach the outer operation in that order and as loose records, not composites.
            CModelOperation nested(f.item, QString());
            nested.push(new CLogRecord(&f.log, record.first, record.second));
        }
        // Record a has no text, so the outer operation stays without one until b arrives. C comes
        // too late to replace it.
        QCOMPARE(outer.text(), QStringLiteral("B"));
    }
    QCOMPARE(f.stack()->undoText(), QStringLiteral("B"));
    // A single undo takes back the three nested operations, as they ended up in one entry, and
    // starts with the one that ended last.
    f.stack()->undo();
    QCOMPARE(f.log,
             QStringList({"apply c", "delete c", "apply b", "delete b", "apply a", "delete a"}));
    QVERIFY(!f.stack()->canUndo());
}

void tst_OperationStack::nestedInsideNestedBecomesOneComposite()
{
    Fixture f;
    {
        CModelOperation outer(f.item, QString());
        {
            CModelOperation n1(f.item, QStringLiteral("N1"));
            n1.push(new CLogRecord(&f.log, QStringLiteral("r1"), QStringLiteral("t1")));
            {
                CModelOperation n2(f.item, QString());
                n2.push(new CLogRecord(&f.log, QStringLiteral("r2"), QStringLiteral("t2")));
            }
            // When n2 ended, its record went to n1, the operation directly around it, and not to
            // the outermost one, which is still empty. As n1 has a text of its own, "t2" does not
            // replace it.
            QVERIFY(!n1.isEmpty());
            QCOMPARE(n1.text(), QStringLiteral("N1"));
            QVERIFY(outer.isEmpty());
        }
        // Two loose records would have given r1's text.
        QCOMPARE(outer.text(), QStringLiteral("N1"));
    }
    QVERIFY(f.log.isEmpty());
    f.stack()->undo();
    // With r1 pushed directly and r2 handed over by n2, n1 held two records and passed them on as
    // one composite. Undoing it applies the later r2 first.
    QCOMPARE(f.log, QStringList({"apply r2", "delete r2", "apply r1", "delete r1"}));
}

void tst_OperationStack::rollbackUndoesAndDiscards()
{
    Fixture f;
    StackSpies spies(&f.document);
    {
        CModelOperation operation(f.item, QString());
        // These records record an opposite when applied, as real edits do. That makes it visible
        // what becomes of records pushed while a rollback is running.
        operation.push(new CLogRecord(&f.log, QStringLiteral("r1"), QString(),
                                      recordOpposite(&f.log, QStringLiteral("o1"))));
        operation.push(new CLogRecord(&f.log, QStringLiteral("r2"), QString(),
                                      recordOpposite(&f.log, QStringLiteral("o2"))));
        // Rollback applies r2 and then r1. The opposites they push are not kept but deleted while
        // the record that made them is still being applied, so "delete o2" comes before "delete
        // r2". Keeping them would leave the operation with records for changes already taken back.
        operation.rollback();
        QCOMPARE(f.log,
                 QStringList(
                     {"apply r2", "delete o2", "delete r2", "apply r1", "delete o1", "delete r1"}));
        QVERIFY(operation.isEmpty());
        // The discarded records' texts were not taken.
        QCOMPARE(operation.text(), QString());

        // Recording again: the record is kept and its text taken.
        operation.push(new CLogRecord(&f.log, QStringLiteral("r3"), QStringLiteral("t3")));
        QVERIFY(!operation.isEmpty());
        QCOMPARE(operation.text(), QStringLiteral("t3"));
    }
    // The opposites opened operations during the rollback, but as nested ones, so the stack
    // announced one start and one end.
    QCOMPARE(spies.started.count(), 1);
    QCOMPARE(spies.finished.count(), 1);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("t3"));
    // Emptying the log lets the next comparison show only what the undo does. It also removes the
    // deletion lines that apply searches, so names used before should not be used again.
    f.log.clear();
    f.stack()->undo();
    QCOMPARE(f.log, QStringList({"apply r3", "delete r3"}));
    QVERIFY(!f.stack()->canUndo());
}

void tst_OperationStack::rollbackOfEdits()
{
    Fixture f;
    QSignalSpy display(f.item, &IModelObject::onDisplayChanged);
    {
        CModelOperation operation(f.item, QStringLiteral("Edit"));
        f.item->setName(QStringLiteral("A"));
        f.item->setColor(0xff123456);
        f.item->setName(QStringLiteral("B"));
        // Each of the three edits signalled once. Taking them back signals three more times, which
        // gives the six expected after the scope.
        QCOMPARE(display.count(), 3);
        operation.rollback();
        QVERIFY(operation.isEmpty());
        QCOMPARE(operation.text(), QStringLiteral("Edit"));
    }
    // The rollback passes from B back to A and then to the name before the operation. The
    // operation ends empty, so it makes no entry and the stack remains clean.
    QCOMPARE(f.item->name(), QStringLiteral("0"));
    QCOMPARE(f.item->color(), QRgb(0xff7a7a7a));
    QCOMPARE(display.count(), 6);
    QVERIFY(!f.stack()->canUndo());
    QVERIFY(!f.stack()->canRedo());
    QVERIFY(f.stack()->isClean());
}

void tst_OperationStack::groupEndsItsOperation()
{
    Fixture f;
    StackSpies spies(&f.document);
    // Created on the heap so that the test decides when it ends: deleting it is what closes the
    // operation.
    auto *group = new COperation(f.item);
    QVERIFY(group->objectName().isEmpty());
    QVERIFY(!group->parent());
    QCOMPARE(spies.started.count(), 1);
    f.item->setName(QStringLiteral("A"));
    f.item->setColor(0xff0000ff);
    QCOMPARE(spies.finished.count(), 0);
    QCOMPARE(spies.changed.count(), 0);
    // Both edits are held by the open group. They reach the stack, and changed is emitted, only
    // when the group is deleted.
    QVERIFY(!f.stack()->canUndo());

    delete group;
    QCOMPARE(spies.started.count(), 1);
    QCOMPARE(spies.finished.count(), 1);
    QCOMPARE(spies.changed.count(), 1);
    // The group has no text of its own and takes that of its first edit, the rename; the colour
    // change adds none.
    QCOMPARE(f.stack()->undoText(), renamed(QStringLiteral("0")));

    f.stack()->undo();
    QCOMPARE(f.item->name(), QStringLiteral("0"));
    QCOMPARE(f.item->color(), QRgb(0xff7a7a7a));
    QVERIFY(!f.stack()->canUndo());
    // The redo entry bears the text of the entry that was undone. The rename back started from
    // "A", but that does not turn the text into Rename "A".
    QCOMPARE(f.stack()->redoText(), renamed(QStringLiteral("0")));
}

void tst_OperationStack::stackIdentity()
{
    CTestDocument document;
    CModelOperationStack *stack = document.operationStack();
    QCOMPARE(stack->objectName(), QStringLiteral("ModelOperationStack"));
    QVERIFY(!stack->parent());
    // A new stack is clean but disabled. Recording has to be switched on before edits leave
    // entries, as Fixture does.
    QVERIFY(stack->isClean());
    QVERIFY(!stack->isEnabled());
    QVERIFY(!stack->canUndo());
    QVERIFY(!stack->canRedo());
    QVERIFY(stack->undoText().isEmpty());
    QVERIFY(stack->redoText().isEmpty());
}

void tst_OperationStack::stackMetaObject_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("type");

    // The method types are carried as int because that is the type of the column, and the test
    // casts the real type in the same way.
    const int signal = int(QMetaMethod::Signal);
    const int slot = int(QMetaMethod::Slot);
    QTest::newRow("0") << 0 << QByteArray("cleanChanged(bool)") << signal;
    QTest::newRow("1") << 1 << QByteArray("changed()") << signal;
    QTest::newRow("2") << 2 << QByteArray("operationStarted()") << signal;
    QTest::newRow("3") << 3 << QByteArray("operationFinished()") << signal;
    // The signals of each value (tst_history) come after the first four: moc numbers every signal
    // before the slots, which keep their order.
    QTest::newRow("4") << 4 << QByteArray("indexChanged(int)") << signal;
    QTest::newRow("5") << 5 << QByteArray("canUndoChanged(bool)") << signal;
    QTest::newRow("6") << 6 << QByteArray("canRedoChanged(bool)") << signal;
    QTest::newRow("7") << 7 << QByteArray("undoTextChanged(QString)") << signal;
    QTest::newRow("8") << 8 << QByteArray("redoTextChanged(QString)") << signal;
    // Then the announcements of the entries (tst_history).
    QTest::newRow("9") << 9 << QByteArray("entriesInserted(int,int)") << signal;
    QTest::newRow("10") << 10 << QByteArray("entriesRemoved(int,int)") << signal;
    QTest::newRow("11") << 11 << QByteArray("entryChanged(int)") << signal;
    // The notifier of the count property, last of the signals.
    QTest::newRow("12") << 12 << QByteArray("countChanged(int)") << signal;
    QTest::newRow("13") << 13 << QByteArray("undo()") << slot;
    QTest::newRow("14") << 14 << QByteArray("redo()") << slot;
    QTest::newRow("15") << 15 << QByteArray("setClean()") << slot;
    QTest::newRow("16") << 16 << QByteArray("setEnabled(bool)") << slot;
    QTest::newRow("17") << 17 << QByteArray("clear()") << slot;
    QTest::newRow("18") << 18 << QByteArray("setIndex(int)") << slot;
}

void tst_OperationStack::stackMetaObject()
{
    QFETCH(int, index);
    QFETCH(QByteArray, signature);
    QFETCH(int, type);

    const QMetaObject &meta = CModelOperationStack::staticMetaObject;
    QCOMPARE(QByteArray(meta.className()), QByteArray("CModelOperationStack"));
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    // Thirteen signals and six slots. The rows only look up indexes they know, so this total is
    // what notices a method added at the end.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 19);
    // canUndo, canRedo, undoText, redoText, index, count, clean
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 7);
    // The indexes in the table count from the first method of this class; the offset skips those
    // inherited from QObject.
    const QMetaMethod method = meta.method(meta.methodOffset() + index);
    QCOMPARE(method.methodSignature(), signature);
    QCOMPARE(int(method.methodType()), type);
    QCOMPARE(method.access(), QMetaMethod::Public);
}

void tst_OperationStack::queriesWhileDisabledOrPending()
{
    Fixture f;
    // Leaves the item at "A" with one entry on either side: Rename "0" to undo and Rename "A" to
    // redo. A single flag can therefore describe both sides.
    f.run({"edit A", "edit B", "undo"});
    auto checkAvailable = [&](bool available) {
        QCOMPARE(f.stack()->canUndo(), available);
        QCOMPARE(f.stack()->canRedo(), available);
        QCOMPARE(f.stack()->undoText(), available ? renamed("0") : QString());
        QCOMPARE(f.stack()->redoText(), available ? renamed("A") : QString());
    };
    checkAvailable(true);

    f.stack()->setEnabled(false);
    QVERIFY(!f.stack()->isEnabled());
    checkAvailable(false);
    // Disabling hides the entries but does not alter the clean state, which was lost with the
    // first edit and not reached again by the single undo.
    QVERIFY(!f.stack()->isClean());
    f.stack()->setEnabled(true);
    checkAvailable(true);

    {
        CModelOperation operation(f.item, QString());
        // An open operation hides both sides just as disabling does. The end of a nested one does
        // not bring them back; the outermost one has to end first.
        checkAvailable(false);
        {
            COperation nested(f.item);
            checkAvailable(false);
        }
        checkAvailable(false);
    }
    // The entries return unchanged. The operation recorded nothing, so it did not cost the redo
    // entry either.
    checkAvailable(true);

    // From a handler of the start of an undo, the undo itself is pending.
    int checks = 0;
    // The connection is kept so that it can be cut before the function ends. The counter is
    // declared after the fixture and is gone before the fixture's destructor removes the child, so
    // the handler must not be left connected.
    const QMetaObject::Connection connection
        = connect(f.stack(), &CModelOperationStack::operationStarted, this, [&] {
              QVERIFY(!f.stack()->canUndo());
              QVERIFY(!f.stack()->canRedo());
              QVERIFY(f.stack()->undoText().isEmpty());
              ++checks;
          });
    f.stack()->undo();
    disconnect(connection);
    // The undo runs as one outermost operation, so its start is announced once even though it
    // takes back an edit that opens an operation of its own.
    QCOMPARE(checks, 1);
}

namespace {

// Step n of the clean-tracking table runs the n-th action.
const char *const kCleanScript[] = {
    "edit A", "edit B", "setClean", "undo", "redo",     "edit C", "undo",
    "undo",   "edit D", "undo",     "redo", "setClean", "clear",
};

} // namespace

void tst_OperationStack::cleanTracking_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("undoCount");
    QTest::addColumn<int>("redoCount");
    QTest::addColumn<bool>("clean");
    // Where the clean state can be reached: empty once it is lost.
    QTest::addColumn<QList<int>>("cleanAt");
    QTest::addColumn<QList<bool>>("cleanSignals");
    QTest::addColumn<int>("changedCount");
    QTest::addColumn<QString>("undoText");
    QTest::addColumn<QString>("redoText");

    const QString none;
    // With the item starting at "0", step 4 undoes the rename from "A" to "B": the clean state set
    // at step 3 is then one redo away, so cleanAt is 1. At step 8 it is there again, but "edit D"
    // at step 9 discards the redo entries that led to it. No position is clean from then on, and
    // undoing or redoing D emits no cleanChanged, until setClean at step 12.
    const QString r0 = renamed("0"), rA = renamed("A"), rB = renamed("B");
    auto row = [](int step, const char *name) {
        // A pointer is returned because a plain auto return type would try to copy the QTestData,
        // which cannot be copied. The step in the name keeps the rows apart: "undo B" occurs at 4
        // and at 8.
        return &(QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(step).arg(name))) << step);
    };
    using B = QList<bool>;
    using I = QList<int>;
    *row(0, "new stack") << 0 << 0 << true << I {0} << B {} << 0 << none << none;
    *row(1, "edit A") << 1 << 0 << false << I {-1} << B {false} << 1 << r0 << none;
    *row(2, "edit B") << 2 << 0 << false << I {-2} << B {} << 1 << rA << none;
    *row(3, "setClean") << 2 << 0 << true << I {0} << B {true} << 0 << rA << none;
    *row(4, "undo B") << 1 << 1 << false << I {1} << B {false} << 2 << r0 << rA;
    *row(5, "redo B") << 2 << 0 << true << I {0} << B {true} << 2 << rA << none;
    *row(6, "edit C") << 3 << 0 << false << I {-1} << B {false} << 1 << rB << none;
    *row(7, "undo C") << 2 << 1 << true << I {0} << B {true} << 2 << rA << rB;
    *row(8, "undo B") << 1 << 2 << false << I {1} << B {false} << 2 << r0 << rA;
    *row(9, "edit D") << 2 << 0 << false << I {} << B {} << 1 << rA << none;
    *row(10, "undo D") << 1 << 1 << false << I {} << B {} << 2 << r0 << rA;
    *row(11, "redo D") << 2 << 0 << false << I {} << B {} << 2 << rA << none;
    *row(12, "setClean") << 2 << 0 << true << I {0} << B {true} << 0 << rA << none;
    *row(13, "clear") << 0 << 0 << true << I {0} << B {} << 1 << none << none;
}

void tst_OperationStack::cleanTracking()
{
    QFETCH(int, step);
    QFETCH(int, undoCount);
    QFETCH(int, redoCount);
    QFETCH(bool, clean);
    QFETCH(QList<int>, cleanAt);
    QFETCH(QList<bool>, cleanSignals);
    QFETCH(int, changedCount);
    QFETCH(QString, undoText);
    QFETCH(QString, redoText);

    Fixture f;
    // Runs the steps before the one under test. For step 4 these are the indexes 0 to 2, up to
    // setClean, and the step itself is index 3, the undo. For step 0 neither this loop nor the
    // branch below runs anything.
    for (int i = 0; i + 1 < step; ++i)
        f.run(QString::fromLatin1(kCleanScript[i]));
    {
        // The spies are created after the preparation, so they count the signals of the tested
        // step alone.
        StackSpies spies(&f.document);
        if (step > 0)
            f.run(QString::fromLatin1(kCleanScript[step - 1]));
        QCOMPARE(f.stack()->isClean(), clean);
        QCOMPARE(spies.cleanValues(), cleanSignals);
        QCOMPARE(spies.changed.count(), changedCount);
        QCOMPARE(f.stack()->undoText(), undoText);
        QCOMPARE(f.stack()->redoText(), redoText);
    }
    // The walk comes last because it moves through the history and emits signals of its own; it
    // would upset the checks above.
    const History history = walk(f.stack());
    QCOMPARE(history.undoCount, undoCount);
    QCOMPARE(history.redoCount, redoCount);
    QCOMPARE(history.cleanAt, cleanAt);
}

void tst_OperationStack::signalOrder_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");

    const QString begin = QStringLiteral("onBeginOperation");
    const QString started = QStringLiteral("operationStarted");
    const QString end = QStringLiteral("onEndOperation");
    const QString finished = QStringLiteral("operationFinished");
    const QString display1 = QStringLiteral("document displayChanged");
    const QString display2 = QStringLiteral("item displayChanged");
    const QString changed = QStringLiteral("changed");
    const QString toClean = QStringLiteral("cleanChanged(true)");
    const QString toDirty = QStringLiteral("cleanChanged(false)");

    // The edit is recorded while the operation is still open in the eyes of listeners:
    // cleanChanged and changed come before the two end signals. The clean signal comes first of
    // those two, and only when the state really turns.
    QTest::newRow("edit from clean")
        << QStringList() << "edit A"
        << QStringList({begin, started, display1, display2, toDirty, changed, end, finished});
    QTest::newRow("edit") << QStringList({"edit A"}) << "edit B"
                          << QStringList(
                                 {begin, started, display1, display2, changed, end, finished});
    // An undo emits changed twice: once as the opposite edit is recorded, and once more after the
    // operation has finished. Only from that second one on can a listener count on the entries of
    // both sides being in place.
    QTest::newRow("undo to clean") << QStringList({"edit A"}) << "undo"
                                   << QStringList({begin, started, display1, display2, toClean,
                                                   changed, end, finished, changed});
    QTest::newRow("undo") << QStringList({"edit A", "edit B"}) << "undo"
                          << QStringList({begin, started, display1, display2, changed, end,
                                          finished, changed});
    QTest::newRow("redo to clean") << QStringList({"edit A", "setClean", "undo"}) << "redo"
                                   << QStringList({begin, started, display1, display2, toClean,
                                                   changed, end, finished, changed});
    // Undoing the only edit returns to the clean starting state, so redoing it leaves that state
    // and reports false.
    QTest::newRow("redo from clean") << QStringList({"edit A", "undo"}) << "redo"
                                     << QStringList({begin, started, display1, display2, toDirty,
                                                     changed, end, finished, changed});
    // Without records there is no changed, only the start and end signals.
    QTest::newRow("empty operation")
        << QStringList({"edit A"}) << "empty" << QStringList({begin, started, end, finished});
    QTest::newRow("setClean") << QStringList({"edit A"}) << "setClean" << QStringList({toClean});
    QTest::newRow("disable") << QStringList() << "disable" << QStringList({changed});
}

void tst_OperationStack::signalOrder()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);

    Fixture f;
    f.run(setup);
    // Logging starts after the setup, so the list holds the signals of the tested action alone.
    f.logSignals();
    f.run(action);
    QCOMPARE(f.order, expected);
}

void tst_OperationStack::emptyOperationKeepsRedoEntries()
{
    Fixture f;
    f.run({"edit A", "edit B", "undo"});
    StackSpies spies(&f.document);
    f.run("empty");
    {
        // Having a text does not make this operation count: without a record it is dropped at its
        // end. The run before it covers the same case with a COperation.
        CModelOperation operation(f.item, QStringLiteral("Nothing"));
    }
    QCOMPARE(spies.started.count(), 2);
    QCOMPARE(spies.finished.count(), 2);
    // An operation that records something discards the redo entries. These two recorded nothing,
    // so Rename "A" must still be there.
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QCOMPARE(f.stack()->undoText(), renamed("0"));
    QCOMPARE(f.stack()->redoText(), renamed("A"));
    const History history = walk(f.stack());
    QCOMPARE(history.undoCount, 1);
    QCOMPARE(history.redoCount, 1);
    // The clean state is the one before "edit A". One edit is still applied, so it lies one undo
    // away.
    QCOMPARE(history.cleanAt, QList<int>({-1}));
}

void tst_OperationStack::undoWithoutRecordsLosesEntry()
{
    Fixture f;
    f.run("edit A");
    {
        CModelOperation operation(f.item, QString());
        // This record has no action, so applying it records no opposite.
        operation.push(new CLogRecord(&f.log, QStringLiteral("r"), QStringLiteral("Quiet")));
    }
    // Marks the state with two entries as clean, with the quiet one on top.
    f.stack()->setClean();
    StackSpies spies(&f.document);

    f.stack()->undo();
    QCOMPARE(f.log, QStringList({"apply r", "delete r"}));
    QCOMPARE(spies.started.count(), 1);
    QCOMPARE(spies.finished.count(), 1);
    // The operation of the undo recorded nothing and so emitted no changed; the one counted here
    // is what undo emits after its operation has finished.
    QCOMPARE(spies.changed.count(), 1);
    QCOMPARE(spies.cleanChanged.count(), 0);
    // The clean state stays where it was, and the entry below comes up.
    QVERIFY(f.stack()->isClean());
    QVERIFY(!f.stack()->canRedo());
    QCOMPARE(f.stack()->undoText(), renamed("0"));
    const History history = walk(f.stack());
    QCOMPARE(history.undoCount, 1);
    QCOMPARE(history.redoCount, 0);
    // The quiet entry vanished without a redo entry in its place, and the clean mark moved along
    // with the current state. Going one further undo down, past the rename, is no longer clean.
    QCOMPARE(history.cleanAt, QList<int>({0}));
}

void tst_OperationStack::settersThatChangeNothing_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("setClean when clean")
        << QStringList({"edit A", "setClean"}) << "setClean" << QStringList();
    QTest::newRow("setClean on new stack") << QStringList() << "setClean" << QStringList();
    QTest::newRow("enable when enabled") << QStringList({"edit A"}) << "enable" << QStringList();
    QTest::newRow("disable when disabled")
        << QStringList({"edit A", "disable"}) << "disable" << QStringList();
    QTest::newRow("setClean when not clean")
        << QStringList({"edit A"}) << "setClean" << QStringList({"cleanChanged(true)"});
    QTest::newRow("enable when disabled")
        << QStringList({"edit A", "disable"}) << "enable" << QStringList({"changed"});
}

void tst_OperationStack::settersThatChangeNothing()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);

    Fixture f;
    f.run(setup);
    // Taken before the action because setClean may change it, while enabling and disabling must
    // leave it as it was.
    const bool wasClean = f.stack()->isClean();
    f.logSignals();
    f.run(action);
    // Compared before the stack is enabled further down, since that emits changed in the rows that
    // end disabled and would add it to the list.
    QCOMPARE(f.order, expected);
    QCOMPARE(f.stack()->isClean(), wasClean || action == QLatin1String("setClean"));
    // Neither setter touches the entries.
    f.stack()->setEnabled(true);
    // In this table a setup is either empty or has "edit A" as its only edit, so the text is known
    // from that alone. A row with more edits would need a column for it.
    QCOMPARE(f.stack()->undoText(), setup.isEmpty() ? QString() : renamed("0"));
}

void tst_OperationStack::clearSignals_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("expected");

    const QString changed = QStringLiteral("changed");
    const QString toClean = QStringLiteral("cleanChanged(true)");
    // Clearing emits changed even when there was nothing to clear. Here it comes before
    // cleanChanged, the reverse of an edit, and cleanChanged(true) follows only when the stack was
    // not clean.
    QTest::newRow("new stack") << QStringList() << QStringList({changed});
    QTest::newRow("clean with entries")
        << QStringList({"edit A", "edit B", "setClean"}) << QStringList({changed});
    QTest::newRow("clean among redo entries")
        << QStringList({"edit A", "undo"}) << QStringList({changed});
    QTest::newRow("not clean") << QStringList({"edit A"}) << QStringList({changed, toClean});
    QTest::newRow("not clean with redo entries")
        << QStringList({"edit A", "edit B", "undo"}) << QStringList({changed, toClean});
    // The second edit discarded the redo entry that led to the clean state, so no undo or redo
    // could reach it. Clearing makes the current state the clean one.
    QTest::newRow("clean state lost")
        << QStringList({"edit A", "setClean", "undo", "edit B"}) << QStringList({changed, toClean});
    // Clearing also works on a disabled stack, and signals as it does on an enabled one.
    QTest::newRow("disabled") << QStringList({"edit A", "disable"})
                              << QStringList({changed, toClean});
}

void tst_OperationStack::clearSignals()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, expected);

    Fixture f;
    f.run(setup);
    f.logSignals();
    f.stack()->clear();
    QCOMPARE(f.order, expected);
    QVERIFY(f.stack()->isClean());

    // In the row "disabled" the two checks below would pass for the wrong reason, as a disabled
    // stack reports nothing to undo. Enabling it makes them show that the entries are gone.
    f.stack()->setEnabled(true);
    QVERIFY(!f.stack()->canUndo());
    QVERIFY(!f.stack()->canRedo());
    // The new state is the clean one.
    f.run("edit Z");
    const History history = walk(f.stack());
    QCOMPARE(history.undoCount, 1);
    QCOMPARE(history.cleanAt, QList<int>({-1}));
}

void tst_OperationStack::clearWhilePending()
{
    Fixture f;
    {
        CModelOperation operation(f.item, QString());
        // Makes one finished entry, so that the stack has something to delete and is not clean
        // when it is cleared.
        operation.push(new CLogRecord(&f.log, QStringLiteral("e"), QStringLiteral("E")));
    }
    StackSpies spies(&f.document);
    {
        CModelOperation operation(f.item, QString());
        operation.push(new CLogRecord(&f.log, QStringLiteral("p"), QStringLiteral("P")));
        // Clearing deletes the finished entry e at once but leaves the open operation and its
        // record p alone. The stack turns clean here.
        f.stack()->clear();
        QCOMPARE(f.log, QStringList({"delete e"}));
        QCOMPARE(spies.cleanValues(), QList<bool>({true}));
        QVERIFY(!operation.isEmpty());
    }
    // The operation ended after the clearing and became the first entry of the emptied stack,
    // which leaves the clean state again.
    QCOMPARE(spies.cleanValues(), QList<bool>({true, false}));
    QCOMPARE(spies.started.count(), 1);
    QCOMPARE(spies.finished.count(), 1);
    QCOMPARE(f.stack()->undoText(), QStringLiteral("P"));
    QVERIFY(!f.stack()->canRedo());

    // Record p is applied only now, which shows that it survived the clearing. It has no opposite,
    // so no redo entry follows.
    f.stack()->undo();
    QCOMPARE(f.log, QStringList({"delete e", "apply p", "delete p"}));
    QVERIFY(!f.stack()->canUndo());
    QVERIFY(!f.stack()->canRedo());
}

void tst_OperationStack::entriesDeletedTopFirst_data()
{
    QTest::addColumn<bool>("destroy");

    QTest::newRow("clear") << false;
    QTest::newRow("destruction") << true;
}

void tst_OperationStack::entriesDeletedTopFirst()
{
    QFETCH(bool, destroy);

    QStringList log;
    // On the heap so that the row "destruction" can delete it within the test while the log,
    // declared before it, still takes the lines of the deleted records.
    auto *document = new CTestDocument;
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    for (const QString &name :
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}) {
        CModelOperation operation(document, QString());
        // The opposite gets the name with a quote mark, so the log tells a redo entry such as c'
        // from the entry c it came from.
        operation.push(new CLogRecord(&log, name, name, recordOpposite(&log, name + "'")));
    }
    stack->undo();
    stack->undo();
    QCOMPARE(stack->undoText(), QStringLiteral("b"));
    // The redo entry keeps the text "c" of the undone entry, although its record c' bears the text
    // "opposite".
    QCOMPARE(stack->redoText(), QStringLiteral("c"));
    // Drops the lines written by the two undos, leaving only the deletions that follow.
    log.clear();

    if (destroy) {
        delete document;
    } else {
        // Clearing first means that no entries are left for the disposal to delete, so the lines
        // in the log come from clear.
        stack->clear();
        CTestDocument::dispose(document);
    }
    // The undo side goes first, b before a. On the redo side d was undone first and lies at the
    // bottom, so c' is deleted before d'.
    QCOMPARE(log, QStringList({"delete b", "delete a", "delete c'", "delete d'"}));
}

void tst_OperationStack::destroyingStackDetachesPending()
{
    auto *document = new CTestDocument;
    CModelOperationStack *stack = document->operationStack();
    stack->setEnabled(true);
    StackSpies spies(document);
    {
        CModelOperation outer(document, QString());
        {
            // The inner operation is nested, so only the outer one announced a start.
            CModelOperation inner(document, QString());
            QVERIFY(outer.stackEnabled());
            QVERIFY(inner.stackEnabled());
            QCOMPARE(spies.started.count(), 1);

            // Deletes the stack while two operations still refer to it. Both are detached on the
            // spot, so their destructors, which run later, do not reach for a stack that is gone.
            delete document;
            QVERIFY(!outer.stackEnabled());
            QVERIFY(!inner.stackEnabled());
        }
        QVERIFY(outer.isEmpty());
    }
    // Recorded counts outlive the sender. The start has been announced, but no end follows, either
    // on destruction or when the detached operations go out of scope.
    QCOMPARE(spies.started.count(), 1);
    QCOMPARE(spies.begin.count(), 1);
    QCOMPARE(spies.finished.count(), 0);
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.cleanChanged.count(), 0);
    QCOMPARE(spies.end.count(), 0);
}

void tst_OperationStack::editFromFinishedHandler()
{
    // The handler's edit begins while the operation before it is still ending.
    Fixture f;
    auto *other = new CNodeA(QStringLiteral("B"));
    other->insertInto(&f.document, nullptr);
    // The second child was inserted with recording on, so the history is emptied to leave exactly
    // the two renames made below.
    f.stack()->clear();
    bool first = true;
    QObject::connect(f.stack(), &CModelOperationStack::operationFinished, [&] {
        if (first) {
            // Cleared before the edit, because that edit finishes an operation too and calls this
            // handler again from within. The undos and redos further down also end here and must
            // not trigger another edit.
            first = false;
            other->setName(QStringLiteral("B2"));
        }
    });

    f.item->setName(QStringLiteral("A"));
    // The first edit was already on the stack when the handler ran, so the handler's edit became
    // an entry of its own above it and is the first to be undone.
    QCOMPARE(f.stack()->undoText(), renamed(QStringLiteral("B")));
    f.stack()->undo();
    QCOMPARE(other->name(), QStringLiteral("B"));
    QCOMPARE(f.item->name(), QStringLiteral("A"));
    QCOMPARE(f.stack()->undoText(), renamed(QStringLiteral("0")));
    f.stack()->undo();
    QCOMPARE(f.item->name(), QStringLiteral("0"));
    QVERIFY(!f.stack()->canUndo());
    // The first redo brings back the item's rename and the second the one made in the handler, in
    // the order in which they happened.
    f.stack()->redo();
    f.stack()->redo();
    QCOMPARE(f.item->name(), QStringLiteral("A"));
    QCOMPARE(other->name(), QStringLiteral("B2"));
    QVERIFY(!f.stack()->canRedo());
}

void tst_OperationStack::documentsOnSeveralThreads()
{
    // Each thread edits, undoes and redoes in a document of its own, all at the same time.
    auto work = [](bool *ok) {
        CTestDocument document;
        auto *item = new CNodeA(QStringLiteral("start"));
        item->insertInto(&document, nullptr);
        CModelOperationStack *stack = document.operationStack();
        stack->setEnabled(true);
        const int edits = 3000;
        for (int i = 0; i < edits; ++i) {
            item->setName(QString::number(i));
            // At every third edit the rename is undone and redone at once. That restores both the
            // name and the entry, so the next edit has no redo entries to discard and the count
            // still reaches 3000.
            if (i % 3 == 0) {
                stack->undo();
                stack->redo();
            }
        }
        const History history = walk(stack);
        // The walk ends at the newest state, "2999" for 3000 edits counted from 0. This undo leads
        // to "2998", which is edits - 2, and leaves an entry to redo.
        stack->undo();
        *ok = history.undoCount == edits && history.redoCount == 0
            && item->name() == QString::number(edits - 2) && stack->canRedo();
        // Recording is switched off so that the removal is not added to the 3000 entries.
        stack->setEnabled(false);
        document.removeAll();
    };
    const int workers = 3;
    // One flag for each thread and a last one for the run on the test's own thread. They start as
    // false, so a run that did not finish counts as failed, and no two runs write to the same
    // flag.
    bool ok[workers + 1] = {};
    QList<QThread *> threads;
    for (int i = 0; i < workers; ++i)
        threads.append(QThread::create(work, &ok[i]));
    // Started in a loop of its own, after the threads have been created, so that their runs
    // overlap as much as possible.
    for (QThread *thread : threads)
        thread->start();
    // The test's own thread does the same work meanwhile instead of just waiting.
    work(&ok[workers]);
    for (QThread *thread : threads) {
        // Waits up to a minute per thread. A thread is deleted only once it has ended, because
        // destroying a QThread that is still running aborts the program. The flags are read after
        // this loop, when no thread writes to them.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    for (int i = 0; i <= workers; ++i)
        QVERIFY2(ok[i], qPrintable(QStringLiteral("thread %1").arg(i)));
}

QTEST_GUILESS_MAIN(tst_OperationStack)
#include "tst_modeloperationstack.moc"
