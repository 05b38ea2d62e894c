// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    width: 720
    height: 440
    visible: true
    // The modified marker: the document's property, no wrapper.
    title: (sketch.modified ? "* " : "") + qsTr("Sketch - docmodel QML")

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: stack.undoText ? qsTr("Undo %1").arg(stack.undoText) : qsTr("Undo")
                enabled: stack.canUndo
                onClicked: stack.undo()
            }
            ToolButton {
                text: stack.redoText ? qsTr("Redo %1").arg(stack.redoText) : qsTr("Redo")
                enabled: stack.canRedo
                onClicked: stack.redo()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                rightPadding: 8
                text: window.title
            }
        }
    }

    SplitView {
        anchors.fill: parent

        TreeView {
            id: treeView
            SplitView.preferredWidth: 380
            clip: true
            model: treeModel
            Component.onCompleted: expandRecursively()

            delegate: Item {
                id: row
                required property TreeView treeView
                required property bool isTreeNode
                required property bool expanded
                required property int hasChildren
                required property int depth
                required property int row
                required property int column
                required property string display
                implicitWidth: treeView.width
                implicitHeight: 28

                Text {
                    id: indicator
                    x: row.depth * 18 + 4
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.isTreeNode && row.hasChildren
                    text: row.expanded ? "▼" : "▶"
                    TapHandler { onTapped: row.treeView.toggleExpanded(row.row) }
                }
                Label {
                    x: indicator.x + 20
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !editor.visible
                    text: row.display
                }
                // Renaming goes through the model's setData(), that is setName(): one undo entry.
                TextField {
                    id: editor
                    x: indicator.x + 16
                    width: row.width - x - 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: false
                    onAccepted: {
                        treeModel.setData(row.treeView.modelIndex(Qt.point(row.column, row.row)),
                                          text, Qt.EditRole);
                        visible = false;
                    }
                    onActiveFocusChanged: if (!activeFocus) visible = false
                }
                TapHandler {
                    onDoubleTapped: {
                        editor.text = row.display;
                        editor.visible = true;
                        editor.forceActiveFocus();
                        editor.selectAll();
                    }
                }
            }
        }

        ListView {
            id: historyView
            clip: true
            model: historyModel
            currentIndex: historyModel.currentIndex
            delegate: ItemDelegate {
                // "display" would shadow the button's own property: the roles through model.
                required property int index
                required property var model
                width: historyView.width
                text: model.display + (model.clean ? qsTr("  (saved)") : "")
                highlighted: ListView.isCurrentItem
                // Undoes or redoes up to the row.
                onClicked: historyModel.currentIndex = index
            }
        }
    }
}
