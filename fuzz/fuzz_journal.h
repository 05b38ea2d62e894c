// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_FUZZ_JOURNAL_H
#define DOCMODEL_FUZZ_JOURNAL_H

// The base file the journal target recovers against, which the corpus generator writes too: the
// seed journals name it by a relative path, and both run in a directory of their own.

#include "JournalEdits.h"
#include "fuzz_host.h"

#include <QtCore/QString>

inline QString journalBasePath()
{
    return QStringLiteral("base.doc");
}

// Saves the same small document to journalBasePath() in the current directory on every call.
inline void writeJournalBase()
{
    CTestDocument *document = newJournalDocument();
    document->operationStack()->setEnabled(false);
    auto *layer = new CWidthNode;
    layer->setName(QStringLiteral("layer"));
    layer->insertInto(document, nullptr);
    auto *shape = new CWidthNode;
    shape->setName(QStringLiteral("shape"));
    shape->extra = 5;
    shape->insertInto(layer, nullptr);
    (new CNodeA(QStringLiteral("a")))->insertInto(document, nullptr);
    shape->addReference(layer, nullptr);
    check(document->save(journalBasePath(), nullptr), "cannot save the journal's base");
    document->close();
}

#endif // DOCMODEL_FUZZ_JOURNAL_H
