// SPDX-License-Identifier: MIT
// The ready Undo and Redo actions of the stack and of the group (Qt 6, where QAction is part of
// QtGui): their texts and enabled states after every step of a session, and what they trigger.

#include "fixtures.h"

#include <QtGui/QAction>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Two open documents, each with one child "a" and recording on, both stacks in a group with
// document 0 active; the actions come from stack 0 or from the group.
struct Fixture
{
    // Recording is switched on only after the child is inserted, so the insertion leaves no entry
    // behind. session() relies on that: it expects both actions to be off before the first step.
    Fixture(bool fromGroup, const QString &prefix)
        : fromGroup(fromGroup)
        , prefix(prefix)
    {
        for (CTestDocument *&document : documents) {
            document = new CTestDocument;
            document->newDocument();
            (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
            document->operationStack()->setEnabled(true);
            group.addStack(document->operationStack());
        }
        // The active stack is set before the actions are made, so a group action starts out on
        // document 0, just like one that comes from stack 0.
        group.setActiveStack(documents[0]->operationStack());
        createActions();
    }
    ~Fixture()
    {
        // An operation left open by the steps has to end while its document still exists. Left to
        // the member's own destructor, it would end only after the loop below has disposed of the
        // documents.
        operation.reset();
        for (CTestDocument *document : documents)
            CTestDocument::dispose(document);
    }
    Q_DISABLE_COPY(Fixture)

    void createActions()
    {
        // Actions made earlier stay with their parent and still follow the stack.
        if (fromGroup) {
            undoAction = group.createUndoAction(&owner, prefix);
            redoAction = group.createRedoAction(&owner, prefix);
        } else {
            undoAction = documents[0]->operationStack()->createUndoAction(&owner, prefix);
            redoAction = documents[0]->operationStack()->createRedoAction(&owner, prefix);
        }
    }

    // The document the edits go to: the active one for the group, 0 for the stack.
    CTestDocument *target() const
    {
        // The group's active stack decides here even when fromGroup is false. In "stack,
        // switching" the step "rename X" therefore edits document 1, while the actions stay on
        // stack 0. Slots emptied by "close" are null and are passed over.
        for (CTestDocument *document : documents) {
            if (document && document->operationStack() == group.activeStack())
                return document;
        }
        // Reached when no slot owns the active stack, for example after "activate none".
        return documents[0];
    }

    void run(const QString &step)
    {
        // The verb is the text before the first space and the argument is all that follows it:
        // "rename B" gives "rename" and "B", while "undo" gives an empty argument.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString argument = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("rename")) {
            target()->child(0)->setName(argument);
        } else if (verb == QLatin1String("link")) {
            // The child gets a reference to the document itself. The session expects this entry to
            // have no text of its own, so the action shows just its word.
            target()->child(0)->addReference(target(), nullptr);
        } else if (verb == QLatin1String("undo")) {
            // The step goes through the QAction and not through the stack, so it also tests the
            // connection. A disabled QAction does not emit triggered(), which is why a surplus
            // "undo" must leave the state unchanged.
            undoAction->trigger();
        } else if (verb == QLatin1String("redo")) {
            redoAction->trigger();
        } else if (verb == QLatin1String("disable") || verb == QLatin1String("enable")) {
            target()->operationStack()->setEnabled(verb == QLatin1String("enable"));
        } else if (verb == QLatin1String("activate")) {
            // For "none" toInt() gives 0, but that index goes unused because the null stack is
            // chosen below.
            const int i = argument.toInt();
            group.setActiveStack(
                argument == QLatin1String("none") ? nullptr : documents[i]->operationStack());
        } else if (verb == QLatin1String("begin")) {
            // The operation is kept in a member so that it stays open over the following steps,
            // until "end" resets it.
            operation.reset(new COperation(target(), argument));
        } else if (verb == QLatin1String("end")) {
            operation.reset();
        } else if (verb == QLatin1String("create")) {
            createActions();
        } else if (verb == QLatin1String("close")) {
            const int i = argument.toInt();
            // The slot is cleared right after the close, so that target() skips it and the
            // destructor does not use the old pointer again.
            documents[i]->close();
            documents[i] = nullptr;
        } else {
            // QFAIL returns from run() only. The loop in session() still goes on to compare the
            // state after the unknown step.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    QString state() const
    {
        // Both actions are packed into one string so that a single comparison covers texts and
        // enabled states, for example: Undo Rename "a"|on|Redo|off.
        auto flag = [](const QAction *action) {
            return action->isEnabled() ? QStringLiteral("on") : QStringLiteral("off");
        };
        return undoAction->text() + QLatin1Char('|') + flag(undoAction) + QLatin1Char('|')
            + redoAction->text() + QLatin1Char('|') + flag(redoAction);
    }

    const bool fromGroup;
    const QString prefix;
    // A null slot stands for a closed document.
    CTestDocument *documents[2] = {};
    CModelOperationStackGroup group;
    // Parent of every action made here, including pairs that a later "create" has replaced. It is
    // declared after the group, so the actions are destroyed before the group is.
    QObject owner;
    // These two point to the latest pair only; run() triggers that pair and state() reads it.
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    std::unique_ptr<COperation> operation;
};

} // namespace

class tst_UndoActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void session_data();
    void session();
    void shortcutsAndOwner();
};

void tst_UndoActions::session_data()
{
    QTest::addColumn<bool>("fromGroup");
    QTest::addColumn<QString>("prefix");
    // Each step, then the actions' state after it: "undo text|enabled|redo text|enabled".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states");

    // An entry is named after the object's name before the change: "rename B" turns "a" into "B"
    // and is listed as Rename "a", then "rename C" is listed as Rename "B". One undo after that
    // leaves Rename "a" to undo and Rename "B" to redo.
    const QStringList edits = {
        QStringLiteral("rename B"), QStringLiteral("rename C"),    QStringLiteral("undo"),
        QStringLiteral("undo"),
        QStringLiteral("undo"), // nothing left: the disabled action does nothing
        QStringLiteral("redo"),     QStringLiteral("disable"),     QStringLiteral("enable"),
        QStringLiteral("link"), // an entry without a text: the bare word
        QStringLiteral("undo"),     QStringLiteral("begin Group"),
        QStringLiteral("rename D"), // pending: nothing reported yet
        QStringLiteral("create"), // made while pending: the state the stack settles in
        QStringLiteral("end"),
    };
    // One state for each of the 14 steps. "disable" turns both actions off and drops the texts,
    // and "enable" brings the same ones back, so the history survives the pause. "link" is a new
    // edit and therefore empties the redo side. The rename inside "begin Group" shows up only
    // after "end", under the operation's text.
    const QStringList editStates = {
        QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
        QStringLiteral("Undo Rename \"B\"|on|Redo|off"),
        QStringLiteral("Undo Rename \"a\"|on|Redo Rename \"B\"|on"),
        QStringLiteral("Undo|off|Redo Rename \"a\"|on"),
        QStringLiteral("Undo|off|Redo Rename \"a\"|on"),
        QStringLiteral("Undo Rename \"a\"|on|Redo Rename \"B\"|on"),
        QStringLiteral("Undo|off|Redo|off"),
        QStringLiteral("Undo Rename \"a\"|on|Redo Rename \"B\"|on"),
        QStringLiteral("Undo|on|Redo|off"),
        QStringLiteral("Undo Rename \"a\"|on|Redo|on"),
        QStringLiteral("Undo Rename \"a\"|on|Redo|on"),
        QStringLiteral("Undo Rename \"a\"|on|Redo|on"),
        QStringLiteral("Undo Rename \"a\"|on|Redo|on"),
        QStringLiteral("Undo Group|on|Redo|off"),
    };
    QTest::newRow("stack") << false << QString() << edits << editStates;
    QTest::newRow("group") << true << QString() << edits << editStates;

    // A prefix stands for the word and is taken as it is, "%1" and all.
    QStringList prefixed = editStates;
    // The fixture hands the same prefix to both actions, so both words turn into the same text:
    // Undo Rename "a"|on|Redo|off becomes Zurück %1 Rename "a"|on|Zurück %1|off.
    for (QString &state : prefixed) {
        state.replace(QStringLiteral("Undo"), QStringLiteral("Zurück %1"));
        state.replace(QStringLiteral("Redo"), QStringLiteral("Zurück %1"));
    }
    QTest::newRow("stack, prefix") << false << QStringLiteral("Zurück %1") << edits << prefixed;

    // The group's actions follow the active stack; the stack's stay with their own.
    const QStringList switching = {
        QStringLiteral("rename B"),      QStringLiteral("activate 1"), QStringLiteral("rename X"),
        QStringLiteral("rename Y"),      QStringLiteral("undo"),       QStringLiteral("activate 0"),
        QStringLiteral("activate none"), QStringLiteral("activate 1"), QStringLiteral("close 1"),
        QStringLiteral("close 0"),
    };
    // Each document has its own child "a", so the first rename in document 1 is listed as Rename
    // "a" too. The later Rename "X" can come from document 1 only, which shows whose history the
    // actions report. With no active stack both actions are off and show the bare words.
    QTest::newRow("group, switching")
        << true << QString() << switching
        << QStringList {
               QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
               QStringLiteral("Undo|off|Redo|off"),
               QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
               QStringLiteral("Undo Rename \"X\"|on|Redo|off"),
               QStringLiteral("Undo Rename \"a\"|on|Redo Rename \"X\"|on"),
               QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
               QStringLiteral("Undo|off|Redo|off"),
               QStringLiteral("Undo Rename \"a\"|on|Redo Rename \"X\"|on"),
               QStringLiteral("Undo|off|Redo|off"), // the active stack went with its document
               QStringLiteral("Undo|off|Redo|off"),
           };
    // The same steps as above, but the "undo" step takes back "rename B" in document 0 although
    // document 1 is active. The edits and the closing of document 1 leave no trace here.
    QTest::newRow("stack, switching")
        << false << QString() << switching
        << QStringList {
               QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
               QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
               QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
               QStringLiteral("Undo Rename \"a\"|on|Redo|off"),
               QStringLiteral("Undo|off|Redo Rename \"a\"|on"), // the action undoes stack 0
               QStringLiteral("Undo|off|Redo Rename \"a\"|on"),
               QStringLiteral("Undo|off|Redo Rename \"a\"|on"),
               QStringLiteral("Undo|off|Redo Rename \"a\"|on"),
               QStringLiteral("Undo|off|Redo Rename \"a\"|on"),
               QStringLiteral("Undo|off|Redo|off"), // its stack is gone
           };
}

void tst_UndoActions::session()
{
    QFETCH(bool, fromGroup);
    QFETCH(QString, prefix);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    // Checked before the loop, which reads states at the index of the step and would run past a
    // shorter list.
    QCOMPARE(steps.size(), states.size());

    Fixture f(fromGroup, prefix);
    // An empty prefix selects the standard words. They are needed for the state before the first
    // step only, as the later states come complete from the row.
    const QString undoWord = prefix.isEmpty() ? QStringLiteral("Undo") : prefix;
    const QString redoWord = prefix.isEmpty() ? QStringLiteral("Redo") : prefix;
    QCOMPARE(f.state(), undoWord + QStringLiteral("|off|") + redoWord + QStringLiteral("|off"));
    for (int i = 0; i < steps.size(); ++i) {
        f.run(steps.at(i));
        const QString &expected = states.at(i);
        // The last three values go into one arg() call on purpose. It replaces its markers in a
        // single pass, so a "%1" inside a prefixed state is printed and not taken for a marker.
        QVERIFY2(f.state() == expected,
                 qPrintable(QStringLiteral("after step %1 (%2): %3, expected %4")
                                .arg(i)
                                .arg(steps.at(i), f.state(), expected)));
    }
}

void tst_UndoActions::shortcutsAndOwner()
{
    auto *document = new CTestDocument;
    document->newDocument();
    CModelOperationStackGroup group;
    QObject owner;
    QAction *undo = document->operationStack()->createUndoAction(&owner);
    // No stack was added to this group, so the parent and the shortcuts must be set without an
    // active stack as well.
    QAction *redo = group.createRedoAction(&owner);
    QCOMPARE(undo->parent(), &owner);
    QCOMPARE(redo->parent(), &owner);
    // The key bindings depend on the platform, so the expected list is asked from Qt and not
    // written out.
    QCOMPARE(undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    QCOMPARE(redo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Redo));
    // Two empty lists would pass the comparison above, so this makes sure that there was something
    // to compare.
    QVERIFY(!undo->shortcuts().isEmpty());
    CTestDocument::dispose(document);
    // The action outlives its stack, disabled.
    QVERIFY(!undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
}

// Standard key bindings come from the platform's theme, so this test needs a GUI application
// object, unlike the other two, which use the guiless main.
QTEST_MAIN(tst_UndoActions)
#include "tst_undoactions.moc"
