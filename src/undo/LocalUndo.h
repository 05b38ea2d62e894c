#ifndef DOCMODEL_LOCALUNDO_H
#define DOCMODEL_LOCALUNDO_H

#include <docmodel/ModelLocation.h>
#include <docmodel/UndoOperation.h>

class IModelObject;

// A record bound to one object of the document by its location, so that it still finds the
// object after undo deleted and re-created it. Internal.
class CLocalUndo : public CUndoOperation
{
public:
    // object must stand in a document.
    CLocalUndo(IModelObject *object, const QString &text);
    ~CLocalUndo() override;

    // The object at the recorded location, or null when the tree no longer has that shape.
    IModelObject *target(CDocumentBase *document) const;

private:
    CModelLocation m_location;
};

#endif // DOCMODEL_LOCALUNDO_H
