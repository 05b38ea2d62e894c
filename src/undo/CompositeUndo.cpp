#include "CompositeUndo.h"

CCompositeUndo::CCompositeUndo(const QStack<CUndoOperation *> &records, const QString &text)
    : CUndoOperation(text)
    , m_records(records)
{ }

CCompositeUndo::~CCompositeUndo()
{
    while (!m_records.isEmpty())
        delete m_records.pop();
}

void CCompositeUndo::apply(CDocumentBase *document)
{
    while (!m_records.isEmpty()) {
        CUndoOperation *record = m_records.pop();
        record->apply(document);
        delete record;
    }
}
