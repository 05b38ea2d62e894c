#include "LocalUndo.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

namespace {

const IModelObject *checked(const IModelObject *object)
{
    const IModelObject &location = *object;
    Q_ASSERT(location.document());
    return object;
}

} // namespace

CLocalUndo::CLocalUndo(IModelObject *object, const QString &text)
    : CUndoOperation(text)
    , m_location(checked(object))
{ }

CLocalUndo::~CLocalUndo() = default;

IModelObject *CLocalUndo::target(CDocumentBase *document) const
{
    return m_location.resolve(document);
}
