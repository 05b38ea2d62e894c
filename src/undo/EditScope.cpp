// SPDX-License-Identifier: MIT
#include <docmodel/EditScope.h>

#include "undo/EditText.h"
#include "undo/ModelOperationPool.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>

#include <cstring>

CEditScope::CEditScope(IModelObject *object)
    : m_document(object->document())
    , m_operation(CModelOperationPool::needed(m_document)
                      ? CModelOperationPool::begin(m_document, QString())
                      : nullptr)
{ }

CEditScope::CEditScope(CDocumentBase *document, const QString &text)
    : m_document(document)
    , m_operation(CModelOperationPool::begin(document, text))
{ }

CEditScope::~CEditScope()
{
    if (m_operation)
        CModelOperationPool::end(m_operation);
}

bool CEditScope::stackEnabled() const
{
    return m_operation && m_operation->stackEnabled();
}

bool CEditScope::textShown() const
{
    Q_ASSERT(m_operation && m_operation->stack());
    return m_operation->textShown();
}

void CEditScope::push(CUndoOperation *record)
{
    Q_ASSERT(m_operation);
    m_operation->push(record);
}

QString CEditScope::editText(const QString &translated, const char *source, const QString &name)
{
    const char *const mark = std::strchr(source, '%');
    if (!mark || mark[1] != '1' || (mark[2] >= '0' && mark[2] <= '9') || std::strchr(mark + 1, '%')
        || translated != QLatin1String(source))
        return translated.arg(name);
    // The source is Latin-1 and equals translated: "%1" stands at the same index in both.
    return DocModel::fillEditText(translated, qsizetype(mark - source), name);
}
