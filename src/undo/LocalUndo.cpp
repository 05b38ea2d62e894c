// SPDX-License-Identifier: MIT
#include "undo/LocalUndo.h"

#include "undo/Prefetch.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

CLocalUndo::CLocalUndo(IModelObject *object, const QString &text)
    : CUndoOperation(text)
    , m_location(object)
{ }

CLocalUndo::~CLocalUndo() = default;

IModelObject *CLocalUndo::target(CDocumentBase *document) const
{
    // Resolved at each call, since undo may have put a new object in the old one's place.
    return m_location.resolve(document);
}

void CLocalUndo::prefetchTarget(int stage) const
{
    if (stage == 1) {
        DocModel::prefetchEntry(m_location);
    } else if (const IModelObject *object = m_location.object()) {
        // The stages build on each other: this one needs the entry from stage 1, and the last
        // reads the object fetched here.
        if (stage == 2)
            DocModel::prefetchBlock(object, sizeof(IModelObject));
        else
            IModelObject::prefetchParts(object);
    }
}
