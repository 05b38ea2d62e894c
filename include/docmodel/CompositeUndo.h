#ifndef DOCMODEL_COMPOSITEUNDO_H
#define DOCMODEL_COMPOSITEUNDO_H

#include <docmodel/UndoOperation.h>

#include <QtCore/QStack>

// Several records as one step. Takes ownership of every record in the stack it is given (the
// giver drops its stack without deleting them); applies them last recorded first, deleting each
// right after it was applied.
class DOCMODEL_EXPORT CCompositeUndo : public CUndoOperation
{
public:
    CCompositeUndo(const QStack<CUndoOperation *> &records, const QString &text);
    ~CCompositeUndo() override;

    void apply(CDocumentBase *document) override;

    int size() const { return int(m_records.size()); }

private:
    QStack<CUndoOperation *> m_records;
};

#endif // DOCMODEL_COMPOSITEUNDO_H
