// SPDX-License-Identifier: MIT
// What the units of IModelObject share: the scope of one edit, the text of its record, and the
// top of the tree an object stands in.
#pragma once

#include "undo/DocumentState.h"
#include "undo/HeardSignals.h"
#include "undo/ModelOperationPool.h"
#include "undo/MoveUndo.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/EditScope.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>

#include <QtCore/QString>

namespace DocModel {

// What tr() gives for a text of the library's own edits.
inline QString translateEditText(const char *source)
{
    return IModelObject::tr(source);
}

// tr(source).arg(name): the undo text of one of the library's edits.
inline QString editText(const char *source, const QString &name)
{
    return CEditScope::editText(&translateEditText, source, name);
}

// The operation of one edit or group, with what the edits of the tree ask of their document.
class EditScope : public CEditScope
{
public:
    explicit EditScope(IModelObject *object)
        : CEditScope(object)
    { }

    // Whether moves and sorts are recorded edits now.
    bool recordsMoves() const
    {
        return stackEnabled()
            && (DocModel::movesRecordedAnyway() || document()->operationStack()->recordsMoves());
    }
    // After a change that save() writes: when nothing recorded it, the document differs from its
    // file from now on.
    void saved() const
    {
        if (!stackEnabled())
            notRecorded();
    }
    // After a change that save() writes and no record holds, whatever the stack does.
    void notRecorded() const
    {
        if (CDocumentBase *const document = this->document())
            DocModel::CDocumentState::get(document)->unrecordedChange();
    }
    // The document's observers, when there are any to tell now.
    DocModel::CDocumentState *observers() const
    {
        return DocModel::CDocumentState::observersOf(document());
    }
};

// The top of the tree that object stands in: its document, or the top of a detached subtree.
inline const QObject *treeRoot(const QObject *object)
{
    while (const QObject *parent = object->parent())
        object = parent;
    return object;
}

} // namespace DocModel
