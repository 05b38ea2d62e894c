// SPDX-License-Identifier: MIT
// QML binds to the properties of the stack, the group, the history model and the document
// without a wrapper: each bound value follows edits, undo, redo, navigation and a switch of the
// group's active stack.

#include "fixtures.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include <functional>
#include <map>
#include <memory>
#include <set>

// A single test drives C++ objects and a QML root object side by side and compares them after each
// step.
class tst_QmlBindings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void session();
};

void tst_QmlBindings::session()
{
    // Declared first and so destroyed last: the documents outlive the group, the history and the
    // engine that refer to their stacks.
    DocumentHolder holders[2];
    CTestDocument *documents[2];
    for (int i = 0; i < 2; ++i) {
        documents[i] = holders[i].document;
        // A default of the new document: it starts unmodified.
        documents[i]->initialChild = QStringLiteral("a");
        // Creates the child named by initialChild, so child(0) exists in the steps below.
        // Recording starts on the next line, after that, and the stack is still empty.
        documents[i]->newDocument();
        documents[i]->operationStack()->setEnabled(true);
    }
    CModelOperationStack *stack = documents[0]->operationStack();
    CModelOperationStackGroup group;
    group.addStack(documents[0]->operationStack());
    group.addStack(documents[1]->operationStack());
    group.setActiveStack(stack);
    CUndoHistoryModel history(&group);

    QQmlEngine engine;
    QList<QQmlError> warnings;
    connect(&engine, &QQmlEngine::warnings, this,
            [&warnings](const QList<QQmlError> &list) { warnings += list; });
    // The four names must be set before create(), since the bindings are evaluated when the root
    // object is made.
    engine.rootContext()->setContextProperty(QStringLiteral("stack"), stack);
    engine.rootContext()->setContextProperty(QStringLiteral("group"), &group);
    engine.rootContext()->setContextProperty(QStringLiteral("history"), &history);
    engine.rootContext()->setContextProperty(QStringLiteral("document"), documents[0]);
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(DOCMODEL_QML_FILE)));
    // Destroyed before the engine, as it is declared after it. A null root means the QML did not
    // load, and the next line reports why.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));

    // Each bound value and what C++ gives at the moment.
    auto active = [&group] { return group.activeStack(); };
    // Keys are property names of the QML root object. The functions capture by reference and read
    // the C++ side anew at each call; activeCount gives -1 while the group has no active stack.
    const std::map<QByteArray, std::function<QVariant()>> expected = {
        {"canUndo", [&] { return QVariant(stack->canUndo()); }},
        {"canRedo", [&] { return QVariant(stack->canRedo()); }},
        {"undoText", [&] { return QVariant(stack->undoText()); }},
        {"redoText", [&] { return QVariant(stack->redoText()); }},
        {"index", [&] { return QVariant(stack->index()); }},
        {"count", [&] { return QVariant(stack->count()); }},
        {"clean", [&] { return QVariant(stack->isClean()); }},
        {"groupCanUndo", [&] { return QVariant(group.canUndo()); }},
        {"groupCanRedo", [&] { return QVariant(group.canRedo()); }},
        {"groupUndoText", [&] { return QVariant(group.undoText()); }},
        {"groupRedoText", [&] { return QVariant(group.redoText()); }},
        {"groupIndex", [&] { return QVariant(group.index()); }},
        {"groupCount", [&] { return QVariant(group.count()); }},
        {"groupClean", [&] { return QVariant(group.isClean()); }},
        {"activeCount", [&] { return QVariant(active() ? active()->count() : -1); }},
        {"currentIndex", [&] { return QVariant(history.currentIndex()); }},
        {"modified", [&] { return QVariant(documents[0]->isModified()); }},
    };
    // What each bound value has been: a property QML cannot bind to would stay at its default.
    std::map<QByteArray, std::set<QString>> seen;

    // Functions written in QML take their arguments as QVariant, hence the Q_ARG type. A failing
    // QVERIFY here leaves just the lambda, but still marks the test as failed.
    auto call = [&root](const char *function, int row) {
        QVERIFY(QMetaObject::invokeMethod(root.get(), function, Q_ARG(QVariant, QVariant(row))));
    };
    // The order matters, since each step starts from the state the previous one left. Two renames
    // bring the index to 2, undo to 1, redo to 2, the jump to 0 and setStackIndex to 1; clear then
    // empties the stack before D is recorded. The steps on the second document change the group
    // and leave the first stack alone.
    const QList<QPair<QString, std::function<void()>>> steps = {
        {QStringLiteral("start"), [] {}},
        {QStringLiteral("rename B"), [&] { documents[0]->child(0)->setName(QStringLiteral("B")); }},
        {QStringLiteral("rename C"), [&] { documents[0]->child(0)->setName(QStringLiteral("C")); }},
        {QStringLiteral("undo"), [&] { stack->undo(); }},
        {QStringLiteral("redo"), [&] { stack->redo(); }},
        {QStringLiteral("history.currentIndex = 0"), [&] { call("jump", 0); }},
        {QStringLiteral("stack.index = 1"), [&] { call("setStackIndex", 1); }},
        {QStringLiteral("clear"), [&] { stack->clear(); }},
        {QStringLiteral("rename D"), [&] { documents[0]->child(0)->setName(QStringLiteral("D")); }},
        {QStringLiteral("activate 1"),
         [&] { group.setActiveStack(documents[1]->operationStack()); }},
        {QStringLiteral("rename X in 1"),
         [&] { documents[1]->child(0)->setName(QStringLiteral("X")); }},
        {QStringLiteral("undo in 1"), [&] { group.undo(); }},
        {QStringLiteral("activate none"), [&] { group.setActiveStack(nullptr); }},
        {QStringLiteral("activate 0"), [&] { group.setActiveStack(stack); }},
    };
    // All properties are compared after each step, not just those the step is about, so a binding
    // that misses a change shows at the step where it falls behind. The "start" step checks the
    // initial values.
    for (const auto &step : steps) {
        step.second();
        for (const auto &property : expected) {
            const QVariant bound = root->property(property.first.constData());
            const QVariant value = property.second();
            QVERIFY2(bound == value,
                     qPrintable(QStringLiteral("after %1: %2 is %3, expected %4")
                                    .arg(step.first, QString::fromLatin1(property.first),
                                         bound.toString(), value.toString())));
            seen[property.first].insert(bound.toString());
        }
    }
    // Matching values are not enough: a property that stayed the same throughout would pass
    // without its binding being tried. At least two different values are required, so a new entry
    // in expected may need a step that changes it.
    for (const auto &property : expected) {
        QVERIFY2(
            seen[property.first].size() >= 2,
            qPrintable(QString::fromLatin1(property.first) + QStringLiteral(" never changed")));
    }
    // Checked last, so that it covers warnings from loading as well as from bindings evaluated
    // during the steps.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.value(0).toString()));
}

QTEST_MAIN(tst_QmlBindings)
#include "tst_qmlbindings.moc"
