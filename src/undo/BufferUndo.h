#ifndef DOCMODEL_BUFFERUNDO_H
#define DOCMODEL_BUFFERUNDO_H

#include "LocalUndo.h"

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

    // Successive writes append to the buffer.
    IModelStream *writeStream();

    void apply(CDocumentBase *document) override;
    virtual void applyBuffer(IModelStream *stream, CDocumentBase *document) = 0;

protected:
    // Gives back the room the buffer grew beyond what was written; later writes still append.
    void trimBuffer();

private:
    QByteArray *m_buffer;
    QDataStream *m_writeStream;
    CQtDataStream *m_modelStream;
};

#endif // DOCMODEL_BUFFERUNDO_H
