// SPDX-License-Identifier: MIT
#include "undo/LocalUndo.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

CLocalUndo::CLocalUndo(IModelObject *object, const QString &text)
    : CUndoOperation(text)
    , m_location(object)
{ }

CLocalUndo::~CLocalUndo() = default;

IModelObject *CLocalUndo::target(CDocumentBase *document) const
{
    return m_location.resolve(document);
}
