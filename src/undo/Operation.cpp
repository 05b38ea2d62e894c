#include "Operation.h"

#include "IModelObject.h"
#include "ModelOperation.h"

COperation::COperation(IModelObject *object)
    : m_document(object->document())
    , m_operation(new CModelOperation(object, QString()))
{ }

COperation::~COperation()
{
    delete m_operation;
}

void COperation::onDocumentDestroyed()
{
    m_document = nullptr;
}
