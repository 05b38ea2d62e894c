#ifndef DOCMODEL_REFERENCEUNDO_H
#define DOCMODEL_REFERENCEUNDO_H

#include "LocalUndo.h"

// Undoes a reference change: the removing kind takes out a reference that was added, the
// re-inserting kind puts a removed one back at its index.
class CReferenceUndo final : public CLocalUndo
{
public:
    CReferenceUndo(IModelObject *object, IModelObject *reference, int index, const QString &text);
    CReferenceUndo(IModelObject *object, IModelObject *reference, const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;

private:
    qint32 m_position;
    bool m_restore;
    CModelLocation m_referenceLocation;
};

#endif // DOCMODEL_REFERENCEUNDO_H
