// SPDX-License-Identifier: MIT
#include "undo/MoveUndo.h"

#include "undo/RecordSize.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

namespace DocModel {

namespace {

thread_local bool t_anyway = false;

} // namespace

bool movesRecordedAnyway()
{
    return t_anyway;
}

CRecordMovesAnyway::CRecordMovesAnyway()
    : m_was(t_anyway)
{
    // Kept set until the destructor, so a caller needs the guard alive across the whole move it
    // covers.
    t_anyway = true;
}

CRecordMovesAnyway::~CRecordMovesAnyway()
{
    // Puts back the earlier value, not false, so an inner guard leaves the flag set for the one
    // around it.
    t_anyway = m_was;
}

} // namespace DocModel

CMoveUndo::CMoveUndo(IModelObject *object, IModelObject *parent, int index, const QString &text)
    : CLocalUndo(object, text)
    , m_parent(parent)
    , m_index(index)
{ }

void CMoveUndo::apply(CDocumentBase *document)
{
    IModelObject *object = target(document);
    IModelObject *parent = m_parent.resolve(document);
    // Moving the object under itself or one of its descendants would make a cycle.
    if (!object || !parent || parent == object || object->hasDescendant(parent))
        return;
    // The index counts the parent's children without the object.
    int index = m_index;
    // Already under this parent, the object still takes up a place. With children A, B, C, object
    // A and index 1, at is 0, so index becomes 2 and A lands before C: B, A, C.
    const int at = parent->childIndex(object);
    if (at != -1 && index >= at)
        ++index;
    IModelObject *before = index < parent->childSize() ? parent->child(index) : nullptr;
    DocModel::CRecordMovesAnyway anyway;
    object->moveTo(parent, before);
}

qint64 CMoveUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CMoveUndo)) + DocModel::heapSize(text());
}
