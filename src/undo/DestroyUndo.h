#ifndef DOCMODEL_DESTROYUNDO_H
#define DOCMODEL_DESTROYUNDO_H

#include "BufferUndo.h"

// Undoes a deletion: creates an object of the deleted class at its former index under the
// parent and reads the deleted object's state back into it. The records that followed the
// deleted object follow the new one.
class CDestroyUndo final : public CBufferUndo
{
public:
    CDestroyUndo(IModelObject *parent, IModelObject *object, const QString &text);
    ~CDestroyUndo() override;

    void applyBuffer(IModelStream *stream, CDocumentBase *document) override;
    // The class name is left out: the deletions of one class share it with each other and with
    // the name cache, so a record freed gives none of it back.
    qint64 byteSize() const override;

private:
    qint32 m_index;
    QByteArray m_className;
    CTrackedLocation m_object;
};

#endif // DOCMODEL_DESTROYUNDO_H
