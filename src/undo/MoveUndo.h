// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MOVEUNDO_H
#define DOCMODEL_MOVEUNDO_H

#include "undo/LocalUndo.h"

class IModelObject;

// Undoes a move inside a document: puts the object back under its former parent, at the index it
// had there.
class CMoveUndo final : public CLocalUndo
{
public:
    // object has been moved away from index of parent; both stand in one document.
    CMoveUndo(IModelObject *object, IModelObject *parent, int index, const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;

private:
    CTrackedLocation m_parent;
    qint32 m_index;
};

namespace DocModel {

// True while a move or sort record is applied: the way back is recorded whatever the stack's
// setting, or redo would be lost.
bool movesRecordedAnyway();

class CRecordMovesAnyway
{
public:
    CRecordMovesAnyway();
    ~CRecordMovesAnyway();

private:
    Q_DISABLE_COPY(CRecordMovesAnyway)

    bool m_was;
};

} // namespace DocModel

#endif // DOCMODEL_MOVEUNDO_H
