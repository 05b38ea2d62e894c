// SPDX-License-Identifier: MIT
#include <docmodel/ModelOperationStack.h>
#include <docmodel/ModelOperationStackGroup.h>

// QAction is part of QtGui from Qt 6 on; with Qt 5 it would pull in QtWidgets.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

#include <QtGui/QAction>
#include <QtGui/QKeySequence>

namespace {

// What an action of one direction shows and does; the stack and the group have the same
// queries, signals and slots.
template<typename Source>
struct Direction
{
    void (Source::*enabledChanged)(bool);
    void (Source::*textChanged)(const QString &);
    void (Source::*apply)();
    QKeySequence::StandardKey key;
    QString format; // "Undo %1"
    QString word; // "Undo"
};

template<typename Source>
Direction<Source> undoDirection()
{
    return {&Source::canUndoChanged,
            &Source::undoTextChanged,
            &Source::undo,
            QKeySequence::Undo,
            CModelOperationStack::tr("Undo %1", "action, %1 the entry's text"),
            CModelOperationStack::tr("Undo", "action without a text")};
}

template<typename Source>
Direction<Source> redoDirection()
{
    return {&Source::canRedoChanged,
            &Source::redoTextChanged,
            &Source::redo,
            QKeySequence::Redo,
            CModelOperationStack::tr("Redo %1", "action, %1 the entry's text"),
            CModelOperationStack::tr("Redo", "action without a text")};
}

// The value a stack's signals compare against from now on: the one that holds once no operation
// is pending. canUndo() and undoText() give false and empty while one is, and the stack would not
// report the value coming back when it ends.
bool settledEnabled(const CModelOperationStack *stack, bool redo)
{
    return stack && stack->isEnabled()
        && (redo ? stack->index() < stack->count() : stack->index() > 0);
}

QString settledText(const CModelOperationStack *stack, bool redo)
{
    if (!settledEnabled(stack, redo))
        return QString();
    return stack->text(redo ? stack->index() : stack->index() - 1);
}

template<typename Source>
QAction *createAction(Source *source, QObject *parent, const QString &prefix,
                      const Direction<Source> &direction, const CModelOperationStack *stack,
                      bool redo)
{
    auto *action = new QAction(parent);
    action->setShortcuts(direction.key);
    // A prefix stands for the word, and is no format: it may hold a '%'.
    const QString format = direction.format;
    const QString word = prefix.isEmpty() ? direction.word : prefix;
    auto showText = [action, format, word, prefix](const QString &text) {
        if (text.isEmpty())
            action->setText(word);
        else if (prefix.isEmpty())
            action->setText(format.arg(text));
        else
            action->setText(prefix + QLatin1Char(' ') + text);
    };
    QObject::connect(source, direction.enabledChanged, action, &QAction::setEnabled);
    QObject::connect(source, direction.textChanged, action, showText);
    QObject::connect(action, &QAction::triggered, source, direction.apply);
    QObject::connect(source, &QObject::destroyed, action, [action, word] {
        action->setEnabled(false);
        action->setText(word);
    });
    action->setEnabled(settledEnabled(stack, redo));
    showText(settledText(stack, redo));
    return action;
}

} // namespace

QAction *CModelOperationStack::createUndoAction(QObject *parent, const QString &prefix)
{
    return createAction(this, parent, prefix, undoDirection<CModelOperationStack>(), this, false);
}

QAction *CModelOperationStack::createRedoAction(QObject *parent, const QString &prefix)
{
    return createAction(this, parent, prefix, redoDirection<CModelOperationStack>(), this, true);
}

QAction *CModelOperationStackGroup::createUndoAction(QObject *parent, const QString &prefix)
{
    return createAction(this, parent, prefix, undoDirection<CModelOperationStackGroup>(),
                        activeStack(), false);
}

QAction *CModelOperationStackGroup::createRedoAction(QObject *parent, const QString &prefix)
{
    return createAction(this, parent, prefix, redoDirection<CModelOperationStackGroup>(),
                        activeStack(), true);
}

#endif
