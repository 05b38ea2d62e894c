#ifndef DOCMODEL_TEXTUNDO_H
#define DOCMODEL_TEXTUNDO_H

#include "LocalUndo.h"

class CTextUndo final : public CLocalUndo
{
public:
    CTextUndo(IModelObject *object, const QString &oldText, const QString &text);

    void apply(CDocumentBase *document) override;

private:
    QString m_oldText;
};

#endif // DOCMODEL_TEXTUNDO_H
