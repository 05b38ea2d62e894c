#include "ModelOperationPool.h"

#include "ModelOperation.h"
#include "ModelOperationStack.h"

#include <vector>

namespace {

// Enough for the usual nesting; deeper bursts (a deletion nests once per tree level) make and
// delete the rest.
const std::size_t kKeptOperations = 32;

class CSpareOperations
{
public:
    CSpareOperations() = default;
    ~CSpareOperations()
    {
        for (CModelOperation *operation : m_operations)
            delete operation;
    }

    CModelOperation *take()
    {
        if (m_operations.empty())
            return nullptr;
        CModelOperation *operation = m_operations.back();
        m_operations.pop_back();
        return operation;
    }

    bool keep(CModelOperation *operation)
    {
        if (m_operations.size() >= kKeptOperations)
            return false;
        m_operations.push_back(operation);
        return true;
    }

private:
    Q_DISABLE_COPY(CSpareOperations)

    std::vector<CModelOperation *> m_operations;
};

thread_local CSpareOperations t_spares;

} // namespace

CModelOperation *CModelOperationPool::begin(CDocumentBase *document, const QString &text)
{
    CModelOperation *operation = t_spares.take();
    if (!operation)
        operation = new CModelOperation;
    operation->begin(document, text);
    return operation;
}

void CModelOperationPool::end(CModelOperation *operation)
{
    operation->end();
    if (!t_spares.keep(operation))
        delete operation;
}

bool CModelOperationPool::textShown(const CModelOperation *operation)
{
    Q_ASSERT(operation->m_stack);
    const CModelOperation *outermost = operation->m_stack->m_pending;
    return outermost == operation || outermost->m_text.isEmpty();
}

bool CModelOperationPool::textShown(const CModelOperationStack *stack)
{
    return stack->isEnabled() && (!stack->m_pending || stack->m_pending->m_text.isEmpty());
}
