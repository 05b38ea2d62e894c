#include "TextUndo.h"

#include <docmodel/IModelObject.h>

CTextUndo::CTextUndo(IModelObject *object, const QString &oldText, const QString &text)
    : CLocalUndo(object, text)
    , m_oldText(oldText)
{ }

void CTextUndo::apply(CDocumentBase *document)
{
    if (IModelObject *object = target(document))
        object->setName(m_oldText);
}
