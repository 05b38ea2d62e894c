// SPDX-License-Identifier: MIT
// The clipboard of the editor window: Cut, Copy, Paste and Duplicate on the system clipboard, so
// that objects go between the windows of this program and those of another one.

#include "EditorWindow.h"

#include "Drawing.h"

#include <docmodel/DroppedReference.h>
#include <docmodel/ModelItemModel.h>

#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>
// QtGui's in Qt 6, QtWidgets' in Qt 5.
#include <QAction>

namespace {

enum class Glyph { Cut, Copy, Paste, Duplicate };

// The theme's icon where the desktop has one; offscreen and on bare desktops a drawn one.
QIcon clipboardIcon(const char *themeName, Glyph glyph)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x30, 0x30);
    const QColor paper(0xfa, 0xfa, 0xf6);
    const QColor accent(0x3a, 0x7b, 0xd0);
    painter.setPen(QPen(ink, 2));
    switch (glyph) {
    case Glyph::Cut:
        painter.drawLine(QPointF(9, 4), QPointF(21, 21));
        painter.drawLine(QPointF(23, 4), QPointF(11, 21));
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(4, 20, 9, 9));
        painter.drawEllipse(QRectF(19, 20, 9, 9));
        break;
    case Glyph::Copy:
        painter.setBrush(paper);
        painter.drawRect(QRectF(4, 3, 15, 19));
        painter.setBrush(accent.lighter(150));
        painter.drawRect(QRectF(13, 10, 15, 19));
        break;
    case Glyph::Paste:
        painter.setBrush(QColor(0xc8, 0x9a, 0x5a));
        painter.drawRoundedRect(QRectF(5, 5, 20, 24), 2, 2);
        painter.setBrush(paper);
        painter.drawRect(QRectF(9, 11, 12, 14));
        painter.setBrush(ink);
        painter.drawRect(QRectF(11, 3, 8, 5));
        break;
    case Glyph::Duplicate:
        painter.setBrush(accent.lighter(150));
        painter.drawRoundedRect(QRectF(3, 3, 16, 16), 3, 3);
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(12, 12, 16, 16), 3, 3);
        painter.setPen(QPen(Qt::white, 2.5));
        painter.drawLine(QPointF(20, 16), QPointF(20, 24));
        painter.drawLine(QPointF(16, 20), QPointF(24, 20));
        break;
    }
    painter.end();
    return QIcon::fromTheme(QLatin1String(themeName), QIcon(pixmap));
}

} // namespace

void CEditorWindow::createClipboardActions(QMenu *edit, QToolBar *tools)
{
    struct Entry
    {
        Action which;
        const char *objectName;
        QString text;
        const char *themeName;
        Glyph glyph;
        QKeySequence shortcut;
        void (CEditorWindow::*slot)();
    };
    const Entry entries[] = {
        {ACTION_CUT, "cutAction", tr("Cu&t"), "edit-cut", Glyph::Cut, QKeySequence::Cut,
         &CEditorWindow::cutSelected},
        {ACTION_COPY, "copyAction", tr("&Copy"), "edit-copy", Glyph::Copy, QKeySequence::Copy,
         &CEditorWindow::copySelected},
        {ACTION_PASTE, "pasteAction", tr("&Paste"), "edit-paste", Glyph::Paste, QKeySequence::Paste,
         &CEditorWindow::paste},
        // No standard key exists for it; Ctrl+D is what drawing programs use.
        {ACTION_DUPLICATE, "duplicateAction", tr("D&uplicate"), "edit-copy", Glyph::Duplicate,
         QKeySequence(Qt::CTRL | Qt::Key_D), &CEditorWindow::duplicateSelected},
    };
    edit->addSeparator();
    for (const Entry &entry : entries) {
        auto *action = new QAction(clipboardIcon(entry.themeName, entry.glyph), entry.text, this);
        action->setObjectName(QLatin1String(entry.objectName));
        action->setShortcut(entry.shortcut);
        connect(action, &QAction::triggered, this, entry.slot);
        m_actions[entry.which] = action;
        edit->addAction(action);
        tools->addAction(action);
    }
    m_actions[ACTION_PASTE]->setToolTip(tr("Paste after the current object"));
    m_actions[ACTION_DUPLICATE]->setToolTip(tr("Copies of the selected objects after them"));

    // [guide:clipboard-changed]
    // Another window or program may fill the clipboard at any time.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &CEditorWindow::updateClipboardActions);
    // [guide:end]
}

// [guide:clipboard-copy]
void CEditorWindow::updateClipboardActions()
{
    // Reading the data is the only sure test, so it runs when the data or the drawing changes,
    // not with every change of the selection.
    m_actions[ACTION_PASTE]->setEnabled(
        m_document && m_document->canPaste(QGuiApplication::clipboard()->mimeData()));
}

void CEditorWindow::copySelected()
{
    if (QMimeData *data = m_document->copy(selectedObjects()))
        QGuiApplication::clipboard()->setMimeData(data);
}

void CEditorWindow::cutSelected()
{
    if (QMimeData *data = m_document->cut(selectedObjects()))
        QGuiApplication::clipboard()->setMimeData(data);
}
// [guide:end]

// [guide:clipboard-paste]
// After the current object, as its next sibling, where Duplicate puts its copies too: a copied
// layer lands beside the current layer, a copied shape beside the current shape. Without a
// current object, at the end of the drawing.
void CEditorWindow::paste()
{
    IModelObject *current = currentObject();
    IModelObject *parent = current ? current->parentObject() : m_document;
    IModelObject *before = nullptr;
    if (current && current->indexInParent() + 1 < parent->childSize())
        before = parent->child(current->indexInParent() + 1);
    const QList<IModelObject *> pasted
        = m_document->paste(QGuiApplication::clipboard()->mimeData(), parent, before);
    if (pasted.isEmpty())
        return;
    selectObjects(pasted);
    reportDroppedReferences(pasted);
}
// [guide:end]

void CEditorWindow::duplicateSelected()
{
    const QList<IModelObject *> copies = m_document->duplicate(selectedObjects());
    if (copies.isEmpty())
        return;
    selectObjects(copies);
}

void CEditorWindow::selectObjects(const QList<IModelObject *> &objects)
{
    QItemSelectionModel *selection = m_treeView->selectionModel();
    QItemSelection rows;
    for (IModelObject *object : objects) {
        const QModelIndex index = m_treeModel->indexOf(object);
        rows.select(index, index);
    }
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The first one current, without taking the others out of the selection.
    selection->setCurrentIndex(m_treeModel->indexOf(objects.first()),
                               QItemSelectionModel::NoUpdate);
}

void CEditorWindow::reportDroppedReferences(const QList<IModelObject *> &pasted)
{
    const QString what = pasted.size() == 1 ? tr("Pasted %1.").arg(pasted.first()->name())
                                            : tr("Pasted %n objects.", nullptr, int(pasted.size()));
    // [guide:dropped-references]
    const QList<CDroppedReference> dropped = m_document->droppedReferences();
    if (dropped.isEmpty()) {
        statusBar()->showMessage(what, 5000);
        return;
    }
    // The message stays until the next one: a lost reference is worth the user's attention.
    QStringList lost;
    for (const CDroppedReference &reference : dropped) {
        lost.append(tr("%1 no longer refers to %2")
                        .arg(reference.object ? reference.object->name() : tr("(deleted)"),
                             reference.name));
    }
    // [guide:end]
    const QString count = dropped.size() == 1
        ? tr("A reference to an object outside the copy is dropped:")
        : tr("%n references to objects outside the copy are dropped:", nullptr,
             int(dropped.size()));
    statusBar()->showMessage(what + QLatin1Char(' ') + count + QLatin1Char(' ')
                             + lost.join(QStringLiteral("; ")) + QLatin1Char('.'));
}
