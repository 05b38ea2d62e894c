// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_BUFFERUNDO_H
#define DOCMODEL_BUFFERUNDO_H

#include "undo/LocalUndo.h"

#include <QtCore/QByteArray>

class CQtDataStream;
class IModelStream;
class QDataStream;

// A record that keeps serialized data, written through writeStream() and handed back from its
// start to applyBuffer().
class CBufferUndo : public CLocalUndo
{
public:
    CBufferUndo(IModelObject *object, const QString &text);
    ~CBufferUndo() override;

    // Successive writes append to the buffer, also across finishWriting().
    IModelStream *writeStream();

    void apply(CDocumentBase *document) override;
    qint64 byteSize() const override;
    virtual void applyBuffer(IModelStream *stream, CDocumentBase *document) = 0;

protected:
    // Lets the write streams go (over half a kilobyte, more than a small object's data) and
    // gives back the room the buffer grew beyond what was written. A later writeStream() opens
    // new streams at the end of the data.
    void finishWriting();
    // Appends bytes to the data, with no room to spare: the end of a record written elsewhere.
    void appendData(const QByteArray &bytes);
    // The heap of the buffer and of the write streams while they are open, for the byteSize() of
    // derived records.
    qint64 bufferByteSize() const;
    // Stage 1 asks for the buffer, stage 2 (with the buffer at hand) for its data.
    void prefetchBuffer(int stage) const;

private:
    QByteArray *m_buffer;
    QDataStream *m_writeStream;
    CQtDataStream *m_modelStream;
};

#endif // DOCMODEL_BUFFERUNDO_H
