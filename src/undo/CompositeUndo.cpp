#include <docmodel/CompositeUndo.h>

#include <QtCore/QVarLengthArray>

#include <typeinfo>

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
    // The entry of a deletion nests composites as deep as the deleted tree, so nested ones are
    // opened in place instead of by recursion; the order stays last recorded first.
    QVarLengthArray<CCompositeUndo *, 16> open;
    open.append(this);
    while (!open.isEmpty()) {
        CCompositeUndo *composite = open.last();
        if (composite->m_records.isEmpty()) {
            open.removeLast();
            if (composite != this)
                delete composite;
            continue;
        }
        CUndoOperation *record = composite->m_records.pop();
        if (typeid(*record) == typeid(CCompositeUndo)) {
            open.append(static_cast<CCompositeUndo *>(record));
            continue;
        }
        record->apply(document);
        delete record;
    }
}
