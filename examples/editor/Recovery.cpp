// SPDX-License-Identifier: MIT
// Journals of the open drawing, and recovery of those a crashed editor left behind.

#include "Recovery.h"

#include "Drawing.h"
#include "EditorWindow.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelOperationStack.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>

namespace {

QString &directoryOverride()
{
    static QString directory;
    return directory;
}

// The journal's name starts with the file's base name, so that one look tells whose it is.
QString journalStem(const CDocumentBase *document)
{
    const QString path = document->filePath();
    const QString stem = path.isEmpty() ? QStringLiteral("untitled") : QFileInfo(path).baseName();
    return stem + QLatin1Char('-');
}

} // namespace

QString EditorRecovery::journalDirectory()
{
    if (!directoryOverride().isEmpty())
        return directoryOverride();
    const QString fromEnvironment = qEnvironmentVariable("DOCMODEL_EDITOR_JOURNALS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("journals"));
}

void EditorRecovery::setJournalDirectory(const QString &directory)
{
    directoryOverride() = directory;
}

void EditorRecovery::keepJournal(CDocumentBase *document)
{
    if (!document->journalPath().isEmpty())
        return;
    const QString stem = journalStem(document);
    const QString directory = journalDirectory();
    if (!QDir().mkpath(directory))
        return;
    const QString name
        = stem + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".journal");
    // Without a journal the editor still edits; it only cannot recover.
    document->setJournalPath(QDir(directory).filePath(name));
}

bool EditorRecovery::holdsNoChange(CDocumentBase *document)
{
    if (!document->operationStack()->isClean())
        return false;
    QTemporaryDir directory;
    if (!directory.isValid())
        return false;
    // Both through the same writer: a file an older editor wrote compares by its content.
    const QString recovered = directory.filePath(QStringLiteral("recovered"));
    const QString base = directory.filePath(QStringLiteral("base"));
    auto *start = new CDrawing;
    const bool opened = document->filePath().isEmpty() ? start->newDocument()
                                                       : start->open(document->filePath(), nullptr);
    const bool written = opened && start->saveCopy(base) && document->saveCopy(recovered);
    if (opened)
        start->close();
    else
        delete start;
    if (!written)
        return false;
    QFile one(recovered);
    QFile other(base);
    return one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly)
        && one.readAll() == other.readAll();
}

bool CEditorWindow::recoverJournal(const QString &journal)
{
    auto *document = new CDrawing;
    IProgressBase progress;
    if (!document->recover(journal, &progress)) {
        showError(document->journalError());
        delete document;
        return false;
    }
    if (EditorRecovery::holdsNoChange(document)) {
        // An untouched drawing, or one killed right after a save: nothing to ask about.
        document->close();
        return false;
    }
    const QString name = document->filePath().isEmpty()
        ? document->name()
        : QDir::toNativeSeparators(document->filePath());
    if (askToRecover(name) != QMessageBox::Yes) {
        // close() removes the journal the recovered drawing writes on, and deletes the drawing.
        document->close();
        return false;
    }
    setDocument(document);
    statusBar()->showMessage(tr("Recovered %1").arg(name), 3000);
    return true;
}

int CEditorWindow::offerRecovery()
{
    int recovered = 0;
    const QStringList journals = CDocumentBase::journalsIn(EditorRecovery::journalDirectory());
    for (const QString &journal : journals) {
        // One window shows one drawing: the rest wait for the next start.
        if (recovered == 0 && recoverJournal(journal))
            ++recovered;
    }
    return recovered;
}

QMessageBox::StandardButton CEditorWindow::askToRecover(const QString &name)
{
    QMessageBox box(QMessageBox::Question, tr("docmodel editor"),
                    tr("Recover unsaved changes of %1?").arg(name), QMessageBox::NoButton, this);
    QPushButton *recover = box.addButton(tr("&Recover"), QMessageBox::AcceptRole);
    box.addButton(tr("&Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(recover);
    box.exec();
    return box.clickedButton() == recover ? QMessageBox::Yes : QMessageBox::Discard;
}
