// SPDX-License-Identifier: MIT
// Binds to every property the library offers QML; the test sets the context properties stack,
// group, history and document.
import QtQml

QtObject {
    property bool canUndo: stack.canUndo
    property bool canRedo: stack.canRedo
    property string undoText: stack.undoText
    property string redoText: stack.redoText
    property int index: stack.index
    property int count: stack.count
    property bool clean: stack.clean

    property bool groupCanUndo: group.canUndo
    property bool groupCanRedo: group.canRedo
    property string groupUndoText: group.undoText
    property string groupRedoText: group.redoText
    property int groupIndex: group.index
    property int groupCount: group.count
    property bool groupClean: group.clean
    property int activeCount: group.activeStack ? group.activeStack.count : -1

    property int currentIndex: history.currentIndex
    property bool modified: document.modified

    function jump(row) {
        history.currentIndex = row;
    }
    function setStackIndex(row) {
        stack.index = row;
    }
}
