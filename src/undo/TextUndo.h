#ifndef DOCMODEL_TEXTUNDO_H
#define DOCMODEL_TEXTUNDO_H

#include "LocalUndo.h"

class CTextUndo final : public CLocalUndo
{
public:
    CTextUndo(IModelObject *object, const QString &oldText, const QString &text);

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;
    // A newer rename of the same object: this record's old name undoes both.
    bool mergeWith(const CUndoOperation *newer) override;

private:
    QString m_oldText;
    // Compared by address: a merge joins only the newest entry, within the merge interval, and
    // the object's deletion in between would have been an entry of its own.
    const IModelObject *m_object;
};

#endif // DOCMODEL_TEXTUNDO_H
