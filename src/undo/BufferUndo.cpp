#include "BufferUndo.h"

#include <docmodel/QtDataStream.h>

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

CBufferUndo::CBufferUndo(IModelObject *object, const QString &text)
    : CLocalUndo(object, text)
    , m_buffer(new QByteArray)
    , m_writeStream(nullptr)
    , m_modelStream(nullptr)
{ }

CBufferUndo::~CBufferUndo()
{
    delete m_modelStream;
    delete m_writeStream;
    delete m_buffer;
}

IModelStream *CBufferUndo::writeStream()
{
    if (m_modelStream)
        return m_modelStream;
    Q_ASSERT(!m_writeStream);
    const QIODevice::OpenMode mode = m_buffer->isEmpty() ? QIODevice::OpenMode(QIODevice::WriteOnly)
                                                         : QIODevice::WriteOnly | QIODevice::Append;
    m_writeStream = new QDataStream(m_buffer, mode);
    m_modelStream = new CQtDataStream(m_writeStream);
    return m_modelStream;
}

void CBufferUndo::finishWriting()
{
    delete m_modelStream;
    m_modelStream = nullptr;
    delete m_writeStream;
    m_writeStream = nullptr;
    m_buffer->squeeze();
}

void CBufferUndo::apply(CDocumentBase *document)
{
    QDataStream data(m_buffer, QIODevice::ReadOnly);
    CQtDataStream stream(&data);
    applyBuffer(&stream, document);
}
