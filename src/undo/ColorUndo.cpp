#include "ColorUndo.h"

#include <docmodel/IModelObject.h>

CColorUndo::CColorUndo(IModelObject *object, const QRgb &color, const QString &text)
    : CLocalUndo(object, text)
    , m_oldColor(color)
{ }

void CColorUndo::apply(CDocumentBase *document)
{
    if (IModelObject *object = target(document))
        object->setColor(m_oldColor);
}
