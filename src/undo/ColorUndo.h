#ifndef DOCMODEL_COLORUNDO_H
#define DOCMODEL_COLORUNDO_H

#include "LocalUndo.h"

#include <QtGui/QRgb>

class CColorUndo final : public CLocalUndo
{
public:
    CColorUndo(IModelObject *object, const QRgb &color, const QString &text);

    void apply(CDocumentBase *document) override;

private:
    QRgb m_oldColor;
};

#endif // DOCMODEL_COLORUNDO_H
