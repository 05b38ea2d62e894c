// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_LOCALUNDO_H
#define DOCMODEL_LOCALUNDO_H

#include <docmodel/TrackedLocation.h>
#include <docmodel/UndoOperation.h>

class IModelObject;

// A record bound to one object of the document, which it finds again after any change of place
// and after undo deleted and re-created it. Internal.
class CLocalUndo : public CUndoOperation
{
public:
    // object must stand in a document.
    CLocalUndo(IModelObject *object, const QString &text);
    ~CLocalUndo() override;

    // The object, or null when it is gone or has left document.
    IModelObject *target(CDocumentBase *document) const;

protected:
    // For prefetchRecordsAhead(): stage 1 asks for the entry of the location, stage 2 (with the
    // entry at hand) for the object, stage 3 (with the object at hand) for its other parts.
    void prefetchTarget(int stage) const;

private:
    CTrackedLocation m_location;
};

#endif // DOCMODEL_LOCALUNDO_H
