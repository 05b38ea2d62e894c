// SPDX-License-Identifier: MIT
#include "undo/RecordStreams.h"

#include <docmodel/QtDataStream.h>

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>

namespace DocModel {

namespace {

// The room the scratch array keeps between records; a larger subtree's data is let go after it.
const int kScratchKept = 64 * 1024;
const int kScratchReserved = 1024;

// Each member works on the one declared before it, so the declaration order is also the order of
// construction, and destruction runs in reverse.
class CScratchWriter
{
public:
    CScratchWriter()
        : m_device(&m_bytes)
        , m_data(&m_device)
        , m_stream(&m_data)
    {
        // Reserved, so that emptying the array keeps its room (Qt 5 frees it otherwise).
        m_bytes.reserve(kScratchReserved);
        m_device.open(QIODevice::WriteOnly);
    }
    Q_DISABLE_COPY(CScratchWriter)

    IModelStream *take()
    {
        // One borrower at a time: a nested request gets null and leaves the outer record's bytes
        // alone.
        if (m_taken)
            return nullptr;
        m_taken = true;
        // Rewinds before emptying, so the next write starts at byte 0 and not at the last record's
        // end.
        m_device.seek(0);
        m_bytes.resize(0);
        // An error status sticks to a QDataStream and would carry over into the next record.
        m_data.resetStatus();
        return &m_stream;
    }

    void giveBack()
    {
        m_taken = false;
        // Tests the capacity, not the size: after a 100 KiB record the array shrinks back to 1024
        // bytes, while one of 40 KiB stays for reuse.
        if (m_bytes.capacity() > kScratchKept) {
            m_device.seek(0);
            m_bytes = QByteArray();
            m_bytes.reserve(kScratchReserved);
        }
    }

    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QBuffer m_device;
    QDataStream m_data;
    CQtDataStream m_stream;
    bool m_taken = false;
};

class CScratchReader
{
public:
    CScratchReader()
        : m_data(&m_device)
        , m_stream(&m_data)
    { }
    Q_DISABLE_COPY(CScratchReader)

    IModelStream *take(QByteArray *data)
    {
        if (m_taken)
            return nullptr;
        m_taken = true;
        // The buffer keeps the pointer, so data must outlive the loan. QBuffer ignores setBuffer()
        // while open, which is why giveBack() closes first.
        m_device.setBuffer(data);
        m_device.open(QIODevice::ReadOnly);
        m_data.resetStatus();
        return &m_stream;
    }

    void giveBack()
    {
        m_device.close();
        m_device.setBuffer(nullptr);
        m_taken = false;
    }

private:
    QBuffer m_device;
    QDataStream m_data;
    CQtDataStream m_stream;
    bool m_taken = false;
};

thread_local CScratchWriter t_writer;
thread_local CScratchReader t_reader;

} // namespace

CLentWriteStream::CLentWriteStream()
    : m_stream(t_writer.take())
{ }

CLentWriteStream::~CLentWriteStream()
{
    release();
}

const QByteArray &CLentWriteStream::bytes() const
{
    return t_writer.bytes();
}

void CLentWriteStream::release()
{
    // Makes a second call harmless, as when the destructor follows an explicit release(), and
    // keeps an inactive instance from ending another's loan.
    if (!m_stream)
        return;
    m_stream = nullptr;
    t_writer.giveBack();
}

CLentReadStream::CLentReadStream(QByteArray *data)
    : m_stream(t_reader.take(data))
{ }

CLentReadStream::~CLentReadStream()
{
    if (m_stream)
        t_reader.giveBack();
}

} // namespace DocModel
