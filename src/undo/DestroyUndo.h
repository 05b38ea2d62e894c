// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_DESTROYUNDO_H
#define DOCMODEL_DESTROYUNDO_H

#include "undo/BufferUndo.h"

#include <QtCore/QPair>
#include <QtCore/QVector>

// Undoes a deletion: creates an object of the deleted class, reads the deleted subtree back into
// it while it stands in no document, and inserts it at its former index under the parent, so
// that the subtree comes back as one insertion. The records that followed the deleted objects
// follow the new ones.
class CDestroyUndo final : public CBufferUndo
{
public:
    CDestroyUndo(IModelObject *parent, IModelObject *object, const QString &text);
    ~CDestroyUndo() override;

    void applyBuffer(IModelStream *stream, CDocumentBase *document) override;
    // The class name is left out: the deletions of one class share it with each other and with
    // the name cache, so a record freed gives none of it back.
    qint64 byteSize() const override;
    // What apply() reads first, for prefetchRecordsAhead(): the buffer and the location the new
    // object binds.
    void prefetch(int stage) const;

private:
    qint32 m_index;
    QByteArray m_className;
    CTrackedLocation m_object;
    // The followed objects below the deleted one, by their place in the subtree's preorder.
    QVector<QPair<qint32, CTrackedLocation>> m_descendants;
};

#endif // DOCMODEL_DESTROYUNDO_H
