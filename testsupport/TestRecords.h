// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_TESTRECORDS_H
#define DOCMODEL_TESTSUPPORT_TESTRECORDS_H

// Undo records of the tests' own, filed directly into operations.

#include <docmodel/IModelObject.h>
#include <docmodel/UndoOperation.h>

#include <QtCore/QString>

// A record without a text whose undo renames the object: the entry of the other side bears the
// rename's text.
class CRenamingRecord : public CUndoOperation
{
public:
    explicit CRenamingRecord(IModelObject *object)
        : CUndoOperation(QString())
        , m_object(object)
    { }
    void apply(CDocumentBase *) override { m_object->setName(m_object->name() + QLatin1Char('+')); }

private:
    IModelObject *m_object;
};

#endif // DOCMODEL_TESTSUPPORT_TESTRECORDS_H
