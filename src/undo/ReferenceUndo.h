// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_REFERENCEUNDO_H
#define DOCMODEL_REFERENCEUNDO_H

#include "undo/LocalUndo.h"

// Undoes a reference change: the removing kind takes out the reference that was added at index,
// the re-inserting kind puts a removed one back at its index. Both work at the exact index, so
// that lists holding one object more than once come back exactly as they were.
class CReferenceUndo final : public CLocalUndo
{
public:
    enum Kind { REFERENCE_REMOVE = 0, REFERENCE_RESTORE = 1 };

    CReferenceUndo(Kind kind, IModelObject *object, IModelObject *reference, int index,
                   const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;
    // What apply() reads first, for prefetchRecordsAhead(): the object that holds the reference.
    void prefetch(int stage) const { prefetchTarget(stage); }

private:
    qint32 m_position;
    bool m_restore;
    CTrackedLocation m_referenceLocation;
};

#endif // DOCMODEL_REFERENCEUNDO_H
