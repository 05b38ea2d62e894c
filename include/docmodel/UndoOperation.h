#ifndef DOCMODEL_UNDOOPERATION_H
#define DOCMODEL_UNDOOPERATION_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QString>

class CDocumentBase;

// One reversible step. apply() performs the opposite change through the model's ordinary edits,
// which record the step of the other direction into the operation open at that moment. A record
// has one owner at a time: the edit that made it, then the operation it was pushed into, then
// the undo stack; whoever pops a record to apply it deletes it right after apply() returns.
class DOCMODEL_EXPORT CUndoOperation
{
public:
    explicit CUndoOperation(const QString &text);
    virtual ~CUndoOperation();

    virtual void apply(CDocumentBase *document) = 0;

    const QString &text() const { return m_text; }

private:
    Q_DISABLE_COPY(CUndoOperation)

    QString m_text;
};

#endif // DOCMODEL_UNDOOPERATION_H
