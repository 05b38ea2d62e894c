// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_CREATEUNDO_H
#define DOCMODEL_CREATEUNDO_H

#include "undo/LocalUndo.h"

// Undoes an insertion by destroying the object, which records its re-creation.
class CCreateUndo final : public CLocalUndo
{
public:
    CCreateUndo(IModelObject *object, const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;
    // What apply() reads first, for prefetchRecordsAhead().
    void prefetch(int stage) const { prefetchTarget(stage); }
};

#endif // DOCMODEL_CREATEUNDO_H
