// SPDX-License-Identifier: MIT
// CModelOperationStackGroup: the stacks of several open documents, one of them active, as an
// editor's Undo and Redo actions see them.

#include "fixtures.h"

#include <QtTest/QtTest>

namespace {

// Two open documents, each with one child and recording on, and a group that holds both stacks.
// Every signal of the group is logged, with its argument.
struct Fixture
{
    Fixture()
    {
        // The loop variable is a reference to the pointer, so the new document is stored in the
        // array itself.
        for (CTestDocument *&document : documents) {
            document = new CTestDocument;
            document->newDocument();
            (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
            // Recording starts only after the child is in, so the insert leaves no entry. Each
            // test thus begins with stacks at index 0, clean and with nothing to undo.
            document->operationStack()->setEnabled(true);
        }
        // Connected before a stack joins the group, so the log misses nothing the group emits from
        // then on.
        logSignals();
    }
    ~Fixture()
    {
        // An entry is null here if the test closed that document. The group and the log are
        // members, so they outlive this body and can still take the signals that the deletions
        // cause.
        for (CTestDocument *document : documents)
            CTestDocument::dispose(document);
    }
    Q_DISABLE_COPY(Fixture)

    CModelOperationStack *stack(int i) const { return documents[i]->operationStack(); }
    IModelObject *item(int i) const { return documents[i]->child(0); }
    QString nameOf(const CModelOperationStack *stack) const
    {
        // Asks no document while one is being deleted (its stack reports none then).
        if (!stack)
            return QStringLiteral("none");
        for (int i = 0; i < 2; ++i) {
            // The null test skips a document that close() has already taken out of the array.
            if (documents[i] && stack == documents[i]->operationStack())
                return QString::number(i);
        }
        // A stack that belongs to neither document shows up as "?", which makes the comparison
        // fail instead of reading freed memory or a wrong number.
        return QStringLiteral("?");
    }

    // Both stacks in the group, stack i active, the signals of getting there forgotten.
    void joinBoth(int active)
    {
        // The order of adding is the order stacks() returns, so the checks after this expect "0
        // 1".
        group.addStack(stack(0));
        group.addStack(stack(1));
        group.setActiveStack(stack(active));
        log.clear();
    }

    // Closes document i, which deletes it and its stack.
    void close(int i)
    {
        documents[i]->close();
        // Cleared only after close() returns. While the document is being deleted the entry still
        // points to it, which is why nameOf() answers for a null stack before it looks at the
        // array.
        documents[i] = nullptr;
    }

    void logSignals()
    {
        using Group = CModelOperationStackGroup;
        // This local pointer hides the member of the same name, so the lambdas below can capture
        // it by value. Only the first one needs the whole fixture, for nameOf().
        QStringList *log = &this->log;
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // The connections have no context object and last as long as the group. The order of
        // connecting does not matter for the log, which follows the order in which the group
        // emits.
        QObject::connect(&group, &Group::activeStackChanged, [this](CModelOperationStack *stack) {
            this->log.append(QStringLiteral("active=") + nameOf(stack));
        });
        QObject::connect(&group, &Group::indexChanged, [log](int index) {
            log->append(QStringLiteral("index=") + QString::number(index));
        });
        QObject::connect(&group, &Group::cleanChanged, [log, flag](bool on) {
            log->append(QStringLiteral("clean=") + flag(on));
        });
        QObject::connect(&group, &Group::canUndoChanged, [log, flag](bool on) {
            log->append(QStringLiteral("canUndo=") + flag(on));
        });
        QObject::connect(&group, &Group::canRedoChanged, [log, flag](bool on) {
            log->append(QStringLiteral("canRedo=") + flag(on));
        });
        QObject::connect(&group, &Group::undoTextChanged, [log](const QString &text) {
            log->append(QStringLiteral("undoText=") + text);
        });
        QObject::connect(&group, &Group::redoTextChanged, [log](const QString &text) {
            log->append(QStringLiteral("redoText=") + text);
        });
    }

    // The group's whole state: its stacks (by document number) and active one, its queries as
    // "canUndo canRedo clean undoText|redoText", and the signals since the last check.
    void checkState(const QString &stacks, const QString &active, const QString &values,
                    const QString &expected)
    {
        QStringList members;
        for (const CModelOperationStack *stack : group.stacks())
            members.append(nameOf(stack));
        // An empty list joins to an empty string, which compares equal to QString(), so callers
        // pass that for a group without stacks.
        QCOMPARE(members.join(QLatin1Char(' ')), stacks);
        QCOMPARE(nameOf(group.activeStack()), active);
        // For example, "0 1 1 |Rename "a"" means nothing to undo, something to redo, clean, no
        // undo text. Both texts go in through one arg() call, so a percent sign with a digit in
        // the first cannot be taken for the place of the second.
        const QString shown = QStringLiteral("%1 %2 %3 %4|%5")
                                  .arg(int(group.canUndo()))
                                  .arg(int(group.canRedo()))
                                  .arg(int(group.isClean()))
                                  .arg(group.undoText(), group.redoText());
        QCOMPARE(shown, values);
        // The literal values alone would not show that the group agrees with its stack, so its
        // answers are also compared with those of the active stack directly.
        if (CModelOperationStack *stack = group.activeStack()) {
            QCOMPARE(group.canUndo(), stack->canUndo());
            QCOMPARE(group.canRedo(), stack->canRedo());
            QCOMPARE(group.isClean(), stack->isClean());
            QCOMPARE(group.undoText(), stack->undoText());
            QCOMPARE(group.redoText(), stack->redoText());
        }
        // Compares the signals as one string, so a missing, extra or reordered signal fails as
        // well as a wrong argument.
        QCOMPARE(log.join(QLatin1Char('|')), expected);
        // Lets the next check see only what was emitted after this one.
        log.clear();
    }

    CTestDocument *documents[2] = {nullptr, nullptr};
    CModelOperationStackGroup group;
    QStringList log;
};

// The values without an active stack. Clean is 0 here, unlike for a fresh stack, so going from a
// clean stack to none turns clean off.
const QString kNone = QStringLiteral("0 0 0 |");

} // namespace

class tst_StackGroup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }

    void empty();
    void switching();
    void undoAndRedoThroughTheGroup();
    void closingTheActiveDocument();
    void closingAnInactiveDocument();
    void removingTheActiveStack();
    void groupDestroyedFirst();
    void reentrantSlots_data();
    void reentrantSlots();
};

void tst_StackGroup::empty()
{
    CModelOperationStackGroup group;
    QVERIFY(group.stacks().isEmpty());
    QVERIFY(!group.activeStack());
    QVERIFY(!group.canUndo());
    QVERIFY(!group.canRedo());
    QVERIFY(!group.isClean());
    QVERIFY(group.undoText().isEmpty());
    QVERIFY(group.redoText().isEmpty());
    // Nothing to do, nothing to assert.
    group.undo();
    group.redo();
    group.setActiveStack(nullptr);
}

// Follows one group through adding, activating, switching and deactivating, while the inactive
// stack keeps changing behind it.
void tst_StackGroup::switching()
{
    Fixture f;
    f.checkState(QString(), QStringLiteral("none"), kNone, QString());
    f.group.addStack(f.stack(0));
    f.group.addStack(f.stack(1));
    // Adding a stack a second time must not list it twice. Adding also activates nothing and emits
    // nothing, as the next check shows.
    f.group.addStack(f.stack(0));
    f.checkState(QStringLiteral("0 1"), QStringLiteral("none"), kNone, QString());

    f.group.setActiveStack(f.stack(0));
    f.checkState(
        QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("0 0 1 |"),
        QStringLiteral("active=0|index=0|clean=1|canUndo=0|canRedo=0|undoText=|redoText="));
    // Activating the stack that is already active is silent.
    f.group.setActiveStack(f.stack(0));
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("0 0 1 |"), QString());

    // The active stack's signals come through, as it emits them.
    f.item(0)->setName(QStringLiteral("b"));
    // Only changed values are reported here: canRedo stays 0 and the redo text stays empty, so
    // neither signal appears. The entry's text carries the old name, "a".
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"a\"|"),
                 QStringLiteral("clean=0|index=1|canUndo=1|undoText=Rename \"a\""));
    // The other's do not.
    f.item(1)->setName(QStringLiteral("c"));
    f.item(1)->setName(QStringLiteral("d"));
    // Stack 1 now holds two entries and stands at index 1: the rename of "a" can be undone and
    // that of "c" redone. The switch below must find exactly this.
    f.stack(1)->undo();
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"a\"|"),
                 QString());

    // Switching reports every value of the new stack, changed or not.
    f.group.setActiveStack(f.stack(1));
    f.checkState(QStringLiteral("0 1"), QStringLiteral("1"),
                 QStringLiteral("1 1 0 Rename \"a\"|Rename \"c\""),
                 QStringLiteral("active=1|index=1|clean=0|canUndo=1|canRedo=1"
                                "|undoText=Rename \"a\"|redoText=Rename \"c\""));
    // Recorded on the now inactive stack 0, which goes to index 2. It becomes visible only when
    // that stack is activated again at the end.
    f.item(0)->setName(QStringLiteral("e"));
    f.checkState(QStringLiteral("0 1"), QStringLiteral("1"),
                 QStringLiteral("1 1 0 Rename \"a\"|Rename \"c\""), QString());
    // Marks index 1 as clean without moving the stack, so clean is the one signal that comes
    // through.
    f.stack(1)->setClean();
    f.checkState(QStringLiteral("0 1"), QStringLiteral("1"),
                 QStringLiteral("1 1 1 Rename \"a\"|Rename \"c\""), QStringLiteral("clean=1"));

    f.group.setActiveStack(nullptr);
    f.checkState(
        QStringLiteral("0 1"), QStringLiteral("none"), kNone,
        QStringLiteral("active=none|index=0|clean=0|canUndo=0|canRedo=0|undoText=|redoText="));
    f.group.setActiveStack(f.stack(0));
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"b\"|"),
                 QStringLiteral("active=0|index=2|clean=0|canUndo=1|canRedo=0"
                                "|undoText=Rename \"b\"|redoText="));
}

// The group's undo() and redo() must reach the active stack alone. Both documents get a rename
// first, so an undo that went to the wrong stack would show in a name.
void tst_StackGroup::undoAndRedoThroughTheGroup()
{
    Fixture f;
    f.group.addStack(f.stack(0));
    f.group.addStack(f.stack(1));
    f.item(0)->setName(QStringLiteral("b"));
    f.item(1)->setName(QStringLiteral("x"));
    f.group.setActiveStack(f.stack(0));
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"a\"|"),
                 QStringLiteral("active=0|index=1|clean=0|canUndo=1|canRedo=0"
                                "|undoText=Rename \"a\"|redoText="));

    f.group.undo();
    QCOMPARE(f.item(0)->name(), QStringLiteral("a"));
    QCOMPARE(f.item(1)->name(), QStringLiteral("x"));
    // Back at index 0, the state the stack started clean in, so clean turns on again together with
    // the five other changes.
    f.checkState(
        QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("0 1 1 |Rename \"a\""),
        QStringLiteral("clean=1|index=0|canUndo=0|canRedo=1|undoText=|redoText=Rename \"a\""));
    // Nothing to undo: nothing happens.
    f.group.undo();
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("0 1 1 |Rename \"a\""),
                 QString());
    f.group.redo();
    QCOMPARE(f.item(0)->name(), QStringLiteral("b"));
    f.checkState(
        QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"a\"|"),
        QStringLiteral("clean=0|index=1|canUndo=1|canRedo=0|undoText=Rename \"a\"|redoText="));
    // The stack is already at its newest state, so this redo changes and emits nothing.
    f.group.redo();
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"a\"|"),
                 QString());

    // A disabled stack cannot undo, through the group neither.
    f.stack(0)->setEnabled(false);
    // Disabling hides the entry but does not drop it: clean and index are not reported, and
    // enabling the stack again brings back the same undo text.
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("0 0 0 |"),
                 QStringLiteral("canUndo=0|undoText="));
    f.group.undo();
    QCOMPARE(f.item(0)->name(), QStringLiteral("b"));
    f.stack(0)->setEnabled(true);
    f.checkState(QStringLiteral("0 1"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"a\"|"),
                 QStringLiteral("canUndo=1|undoText=Rename \"a\""));

    f.group.setActiveStack(f.stack(1));
    // The signals of the switch are covered by switching(), so only those of the undo are compared
    // below.
    f.log.clear();
    f.group.undo();
    QCOMPARE(f.item(0)->name(), QStringLiteral("b"));
    QCOMPARE(f.item(1)->name(), QStringLiteral("a"));
    f.checkState(
        QStringLiteral("0 1"), QStringLiteral("1"), QStringLiteral("0 1 1 |Rename \"a\""),
        QStringLiteral("clean=1|index=0|canUndo=0|canRedo=1|undoText=|redoText=Rename \"a\""));
}

void tst_StackGroup::closingTheActiveDocument()
{
    Fixture f;
    // Gives the stack something to undo, so that switching recording off during close() has a
    // change to report.
    f.item(1)->setName(QStringLiteral("b"));
    f.joinBoth(1);

    // close() switches recording off first, which the stack reports; then the stack goes with
    // its document and the group has none.
    f.close(1);
    // canUndo=0 and an empty undoText come twice: first forwarded from the stack while it is still
    // active, then as part of the full report that follows a change of the active stack.
    f.checkState(
        QStringLiteral("0"), QStringLiteral("none"), kNone,
        QStringLiteral("canUndo=0|undoText="
                       "|active=none|index=0|clean=0|canUndo=0|canRedo=0|undoText=|redoText="));
    // Must do nothing now that the deleted stack is no longer active. A signal from it would show
    // in the next check.
    f.group.undo();
    f.group.setActiveStack(f.stack(0));
    f.checkState(
        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0 0 1 |"),
        QStringLiteral("active=0|index=0|clean=1|canUndo=0|canRedo=0|undoText=|redoText="));
}

void tst_StackGroup::closingAnInactiveDocument()
{
    Fixture f;
    f.joinBoth(0);
    // The group drops the stack from its list without a signal, since none of the values it shows
    // have changed.
    f.close(1);
    f.checkState(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0 0 1 |"), QString());
    f.item(0)->setName(QStringLiteral("b"));
    f.checkState(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1 0 0 Rename \"a\"|"),
                 QStringLiteral("clean=0|index=1|canUndo=1|undoText=Rename \"a\""));
}

void tst_StackGroup::removingTheActiveStack()
{
    Fixture f;
    f.joinBoth(0);
    f.group.removeStack(f.stack(1));
    f.checkState(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0 0 1 |"), QString());
    // Removing the active stack leaves none active, with the same seven signals as
    // setActiveStack(nullptr). Removing the inactive one above was silent.
    f.group.removeStack(f.stack(0));
    f.checkState(
        QString(), QStringLiteral("none"), kNone,
        QStringLiteral("active=none|index=0|clean=0|canUndo=0|canRedo=0|undoText=|redoText="));
    // Out of the group, its signals no longer reach it, and its deletion is none of its business.
    f.item(0)->setName(QStringLiteral("b"));
    // The rename just before gives the stack something to report while it closes, so the empty log
    // proves that the group is disconnected from it.
    f.close(0);
    f.checkState(QString(), QStringLiteral("none"), kNone, QString());
}

// The reverse of the closing tests: the stack outlives the group. There is nothing to compare; the
// test passes if the stack can emit and be deleted after its group has gone.
void tst_StackGroup::groupDestroyedFirst()
{
    auto *document = new CTestDocument;
    document->newDocument();
    {
        // The inner scope ends the group's life while its active stack lives on. The fixture
        // cannot do this, as its group lasts until after the documents are disposed of.
        CModelOperationStackGroup group;
        group.addStack(document->operationStack());
        group.setActiveStack(document->operationStack());
    }
    // Recording is on before the insert this time, so the insert is an entry that undo() can take
    // back, with signals from the stack both ways.
    document->operationStack()->setEnabled(true);
    (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
    document->operationStack()->undo();
    document->close();
}

// A slot that moves the stack or switches the group while a signal is on its way: the last of
// each of the group's signals gives the value as it is.
void tst_StackGroup::reentrantSlots_data()
{
    QTest::addColumn<QString>("slot");
    QTest::newRow("undo from the stack's indexChanged") << "undo";
    QTest::newRow("another stack from activeStackChanged") << "redirect";
}

void tst_StackGroup::reentrantSlots()
{
    QFETCH(QString, slot);
    Fixture f;
    // Makes the two stacks differ, stack 1 at index 1 and stack 0 at 0, so that values reported
    // from the wrong stack can be told apart.
    f.item(1)->setName(QStringLiteral("b"));
    bool once = true;
    // Ends the slots' connections before the fixture's documents go.
    QObject context;
    if (slot == QLatin1String("undo")) {
        // Connected before the group forwards, so that it runs first.
        QObject::connect(f.stack(0), &CModelOperationStack::indexChanged, &context, [&](int index) {
            // The rename emits index 1, and this slot undoes it at once. The nested signal for 0
            // then reaches the group before the outer one for 1. A group that just passed
            // arguments on would log index=0 and then index=1, though the stack stands at 0.
            if (index == 1 && once) {
                once = false;
                f.stack(0)->undo();
            }
        });
        f.joinBoth(0);
        f.item(0)->setName(QStringLiteral("b"));
        // Proves that the slot did run; without it the checks at the end could pass with no
        // reentrancy at all.
        QVERIFY(!once);
    } else {
        QObject::connect(&f.group, &CModelOperationStackGroup::activeStackChanged, &context,
                         [&](CModelOperationStack *stack) {
                             // Switches to stack 1 while setActiveStack() for stack 0 is still
                             // reporting. If the outer call went on to report the values of stack
                             // 0, they would come last and be wrong.
                             if (once && stack == f.stack(0)) {
                                 once = false;
                                 f.group.setActiveStack(f.stack(1));
                             }
                         });
        // joinBoth() is not used here because it clears the log after activating, which would lose
        // the very signals this row is about.
        f.group.addStack(f.stack(0));
        f.group.addStack(f.stack(1));
        f.group.setActiveStack(f.stack(0));
        QVERIFY(!once);
        QCOMPARE(f.group.activeStack(), f.stack(1));
    }
    CModelOperationStack *active = f.group.activeStack();
    // Later lines overwrite earlier ones, so index=0 followed by index=1 gives "1". A signal that
    // never came gives "(none)", which stays distinct from an empty text such as "undoText=".
    const auto last = [&](const QString &name) {
        QString value = QStringLiteral("(none)");
        for (const QString &line : qAsConst(f.log)) {
            if (line.startsWith(name + QLatin1Char('=')))
                value = line.mid(name.size() + 1);
        }
        return value;
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The index must have been reported in both rows, since "(none)" never equals a number.
    QCOMPARE(last(QStringLiteral("index")), QString::number(active->index()));
    // The values that came at all end as they are.
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("canUndo"), flag(active->canUndo())},
        {QStringLiteral("canRedo"), flag(active->canRedo())},
        {QStringLiteral("undoText"), active->undoText()},
        {QStringLiteral("redoText"), active->redoText()},
    };
    for (const auto &value : values) {
        const QString shown = last(value.first);
        // A value that did not change may have had no signal, which is not an error here.
        if (shown != QLatin1String("(none)"))
            QCOMPARE(shown, value.second);
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_StackGroup)
#include "tst_modeloperationstackgroup.moc"
