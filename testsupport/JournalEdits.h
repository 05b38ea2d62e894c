// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_JOURNALEDITS_H
#define DOCMODEL_TESTSUPPORT_JOURNALEDITS_H

// A seeded run of edits for the journal's tests, its crash helper and its fuzz corpus: the same
// seed gives the same edits in every process, so a recovery can be compared with a run that
// stopped at the same step.

#include "TestHosts.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QRandomGenerator;

// A host field made undoable through the library's helper, saved by CExtraNode.
class CWidthNode : public CExtraNode
{
    Q_OBJECT

public:
    qint32 width() const { return extra; }
    void setWidth(qint32 width);
};

// An open document with a stack that records, moves included.
CTestDocument *newJournalDocument();

// One finished operation of a seeded edit run: library edits, a host field, recorded moves and
// sorts, undo, redo and setIndex, and a save to savePath at step saveAt.
void journalEditStep(CDocumentBase *document, QRandomGenerator &random, int step, int saveAt,
                     const QString &savePath);

// What save() would write now, through Save a Copy to scratch; empty when that fails.
QByteArray documentBytes(CDocumentBase *document, const QString &scratch);

// The part of the journal at path that holds its header and whole events: a live journal's file
// runs on in zeros past them.
QByteArray journalWritten(const QString &path);

// The texts of the stack's entries, then its index.
QStringList historyOf(const CModelOperationStack *stack);

#endif // DOCMODEL_TESTSUPPORT_JOURNALEDITS_H
