// SPDX-License-Identifier: MIT
#include "undo/ModelOperationPool.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>

#include <vector>

namespace {

// Opens the protected reuse interface of an operation to the pool.
class CReusableOperation final : public CModelOperation
{
public:
    CReusableOperation() = default;
    using CModelOperation::begin;
    using CModelOperation::end;
};

// Enough for the usual nesting; deeper bursts (a deletion nests once per tree level) make and
// delete the rest.
const std::size_t kKeptOperations = 32;

class CSpareOperations
{
public:
    CSpareOperations() = default;
    ~CSpareOperations()
    {
        for (CReusableOperation *operation : m_operations)
            delete operation;
    }

    CReusableOperation *take()
    {
        if (m_operations.empty())
            return nullptr;
        CReusableOperation *operation = m_operations.back();
        m_operations.pop_back();
        return operation;
    }

    bool keep(CReusableOperation *operation)
    {
        if (m_operations.size() >= kKeptOperations)
            return false;
        m_operations.push_back(operation);
        return true;
    }

private:
    Q_DISABLE_COPY(CSpareOperations)

    std::vector<CReusableOperation *> m_operations;
};

thread_local CSpareOperations t_spares;

} // namespace

CModelOperation *CModelOperationPool::begin(CDocumentBase *document, QString text)
{
    CReusableOperation *operation = t_spares.take();
    if (!operation)
        operation = new CReusableOperation;
    operation->begin(document, std::move(text));
    return operation;
}

void CModelOperationPool::end(CModelOperation *operation)
{
    // Every operation handed out by begin() is one of the pool's.
    auto *reusable = static_cast<CReusableOperation *>(operation);
    reusable->end();
    if (!t_spares.keep(reusable))
        delete reusable;
}
