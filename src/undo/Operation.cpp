#include <docmodel/Operation.h>

#include "undo/ModelOperationPool.h"

#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperation.h>

COperation::COperation(IModelObject *object)
    : m_document(object->document())
    , m_operation(CModelOperationPool::begin(m_document, QString()))
{ }

COperation::COperation(IModelObject *object, const QString &text)
    : m_document(object->document())
    , m_operation(CModelOperationPool::begin(m_document, text))
{ }

COperation::~COperation()
{
    CModelOperationPool::end(m_operation);
}

void COperation::onDocumentDestroyed()
{
    m_document = nullptr;
}
