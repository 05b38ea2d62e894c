// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_EDITOR_RECOVERY_H
#define DOCMODEL_EDITOR_RECOVERY_H

#include <QtCore/QString>

class CDocumentBase;

// Where the editor keeps the journals of its open drawings, so that the next start finds what a
// crashed or killed editor left behind.
namespace EditorRecovery {

/// The directory of the journals: the one set with setJournalDirectory(), else the one named by
/// the environment variable DOCMODEL_EDITOR_JOURNALS, else the application's data location.
QString journalDirectory();
/// Overrides the directory for this process (the --journals option); empty restores the default.
void setJournalDirectory(const QString &directory);
/// Gives document, which is open, a journal of its own in journalDirectory() unless it keeps one
/// already, named after its file. After Save As it keeps the one it has, whose name then tells
/// the old file: a new journal would start without the history, which a save keeps.
void keepJournal(CDocumentBase *document);
/// Whether document, recovered from a journal, is what opening its file (or a new drawing) gives,
/// at the clean state of its history: a journal of nothing to recover.
bool holdsNoChange(CDocumentBase *document);

} // namespace EditorRecovery

#endif // DOCMODEL_EDITOR_RECOVERY_H
