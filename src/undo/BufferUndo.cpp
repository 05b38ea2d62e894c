// SPDX-License-Identifier: MIT
#include "undo/BufferUndo.h"

#include "undo/Prefetch.h"
#include "undo/RecordSize.h"
#include "undo/RecordStreams.h"

#include <docmodel/QtDataStream.h>

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

namespace {

// A QDataStream over a byte array makes a QBuffer for it, whose private parts are most of the
// open streams' heap: measured with glibc, beside the QDataStream itself.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
const qint64 kBufferDeviceBytes = 992; // Qt 6.4
#else
const qint64 kBufferDeviceBytes = 688; // Qt 5.15
#endif

} // namespace

CBufferUndo::CBufferUndo(IModelObject *object, const QString &text)
    : CLocalUndo(object, text)
    , m_buffer(new QByteArray)
    , m_writeStream(nullptr)
    , m_modelStream(nullptr)
{ }

CBufferUndo::~CBufferUndo()
{
    // The streams go in the reverse order of their making: each one uses the next, down to the
    // buffer.
    delete m_modelStream;
    delete m_writeStream;
    delete m_buffer;
}

IModelStream *CBufferUndo::writeStream()
{
    if (m_modelStream)
        return m_modelStream;
    Q_ASSERT(!m_writeStream);
    // Append puts new values behind the data of an earlier round; without it the writing would
    // start over at the first byte.
    const QIODevice::OpenMode mode = m_buffer->isEmpty() ? QIODevice::OpenMode(QIODevice::WriteOnly)
                                                         : QIODevice::WriteOnly | QIODevice::Append;
    m_writeStream = new QDataStream(m_buffer, mode);
    m_modelStream = new CQtDataStream(m_writeStream);
    return m_modelStream;
}

// Frees the streams and the spare room of the buffer but keeps the data. A later writeStream()
// opens new streams, so pointers it returned earlier must not be used after this call.
void CBufferUndo::finishWriting()
{
    delete m_modelStream;
    m_modelStream = nullptr;
    delete m_writeStream;
    m_writeStream = nullptr;
    m_buffer->squeeze();
}

void CBufferUndo::appendData(const QByteArray &bytes)
{
    if (m_buffer->isEmpty()) {
        // A copy of its own, as long as the data: what squeezing the buffer leaves.
        *m_buffer = QByteArray(bytes.constData(), bytes.size());
        return;
    }
    // Appending may leave room for growth, which the record would hold for its whole life.
    m_buffer->append(bytes);
    m_buffer->squeeze();
}

void CBufferUndo::apply(CDocumentBase *document)
{
    // A lent stream spares making one for this call. When none is to be had, the streams below
    // serve instead and end with the call.
    const DocModel::CLentReadStream lent(m_buffer);
    if (lent.stream()) {
        applyBuffer(lent.stream(), document);
        return;
    }
    QDataStream data(m_buffer, QIODevice::ReadOnly);
    CQtDataStream stream(&data);
    applyBuffer(&stream, document);
}

// Counts this class alone; fields that a subclass adds are not in the sum.
qint64 CBufferUndo::byteSize() const
{
    return DocModel::heapBlock(sizeof(CBufferUndo)) + DocModel::heapSize(text()) + bufferByteSize();
}

qint64 CBufferUndo::bufferByteSize() const
{
    qint64 size = DocModel::heapBlock(sizeof(QByteArray)) + DocModel::heapSize(*m_buffer);
    // Open streams count as long as they exist, so the size of a record drops with
    // finishWriting().
    if (m_writeStream) {
        size += DocModel::heapBlock(sizeof(QDataStream))
            + DocModel::heapBlock(sizeof(CQtDataStream)) + kBufferDeviceBytes;
    }
    return size;
}

// The stages build on each other: the first fetches the QByteArray object, and the second has to
// read that object to learn where the data lies and how long it is. Other stages do nothing here.
void CBufferUndo::prefetchBuffer(int stage) const
{
    if (stage == 1)
        DocModel::prefetchLine(m_buffer);
    else if (stage == 2)
        DocModel::prefetchBlock(m_buffer->constData(), std::size_t(m_buffer->size()));
}
