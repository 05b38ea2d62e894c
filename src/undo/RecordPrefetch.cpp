// SPDX-License-Identifier: MIT
#include "undo/RecordPrefetch.h"

#include "undo/CreateUndo.h"
#include "undo/DestroyUndo.h"
#include "undo/Prefetch.h"
#include "undo/ReferenceUndo.h"

#include <typeinfo>

namespace DocModel {

namespace {

// Records between the stages: one record's apply() takes about as long as a few loads from
// memory.
const qsizetype kStageDistance = 2;
const int kStages = 4;

void prefetchStage(const CUndoOperation *record, int stage)
{
    if (stage == 0) {
        prefetchBlock(record, 2 * 64);
        return;
    }
    // The address of each class's one type_info, as CCompositeUndo compares it.
    const std::type_info &type = typeid(*record);
    if (&type == &typeid(CCreateUndo))
        static_cast<const CCreateUndo *>(record)->prefetch(stage);
    else if (&type == &typeid(CDestroyUndo))
        static_cast<const CDestroyUndo *>(record)->prefetch(stage);
    else if (&type == &typeid(CReferenceUndo))
        static_cast<const CReferenceUndo *>(record)->prefetch(stage);
}

} // namespace

void prefetchRecordsAhead(const QStack<CUndoOperation *> &pending)
{
    const qsizetype size = pending.size();
    for (int stage = 0; stage < kStages; ++stage) {
        const qsizetype below = (kStages - stage) * kStageDistance;
        if (below < size)
            prefetchStage(pending.at(size - 1 - below), stage);
    }
}

} // namespace DocModel
