#ifndef DOCMODEL_COLORUNDO_H
#define DOCMODEL_COLORUNDO_H

#include "LocalUndo.h"

#include <QtGui/QRgb>

class CColorUndo final : public CLocalUndo
{
public:
    CColorUndo(IModelObject *object, const QRgb &color, const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;
    // A newer recolouring of the same object: this record's old colour undoes both.
    bool mergeWith(const CUndoOperation *newer) override;

private:
    QRgb m_oldColor;
    // Compared by address, as in CTextUndo.
    const IModelObject *m_object;
};

#endif // DOCMODEL_COLORUNDO_H
