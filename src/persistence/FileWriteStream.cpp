// SPDX-License-Identifier: MIT
#include "persistence/FileWriteStream.h"

#include <QtCore/QIODevice>
#include <QtCore/QtEndian>

#include <cstring>

namespace {

// Also the limit from which putRaw() bypasses the buffer. Requests to room() must not exceed it,
// since flushing cannot free more.
const qsizetype kBlockSize = 1 << 16;

} // namespace

CFileWriteStream::CFileWriteStream(QIODevice *device)
    : m_device(device)
    , m_buffer(new char[kBlockSize])
{ }

CFileWriteStream::~CFileWriteStream()
{
    // The device must still be usable here. A failure at this point goes unreported, so call
    // flush() beforehand to learn the result.
    flush();
}

bool CFileWriteStream::flush()
{
    if (m_used > 0 && !m_failed) {
        if (m_device->write(m_buffer.get(), m_used) != m_used)
            m_failed = true;
    }
    // The buffer is emptied even after a failure, which drops its bytes; nothing is retried.
    m_used = 0;
    return !m_failed;
}

char *CFileWriteStream::room(qsizetype size)
{
    // With 65,533 bytes used, 3 are free, so an 8-byte value flushes first and starts at the
    // front. The caller advances m_used itself.
    if (kBlockSize - m_used < size)
        flush();
    return m_failed ? nullptr : m_buffer.get() + m_used;
}

void CFileWriteStream::putRaw(const char *data, qsizetype size)
{
    if (size >= kBlockSize) {
        // Too large for the buffer: what is buffered goes first, then the data as it is.
        if (flush() && m_device->write(data, size) != size)
            m_failed = true;
        return;
    }
    if (char *target = room(size)) {
        std::memcpy(target, data, size_t(size));
        m_used += size;
    }
}

template<typename T>
void CFileWriteStream::putInt(T value)
{
    if (char *target = room(sizeof(T))) {
        if constexpr (sizeof(T) == 1)
            *target = char(value);
        else
            qToBigEndian(value, target);
        m_used += sizeof(T);
    }
}

// The inline writers of the header reach these from other units too.
template void CFileWriteStream::putInt(qint8);
template void CFileWriteStream::putInt(qint16);
template void CFileWriteStream::putInt(qint32);
template void CFileWriteStream::putInt(qint64);

void CFileWriteStream::putDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    putInt(qint64(bits));
}

void CFileWriteStream::putString(const QString &value)
{
    if (value.isNull()) {
        // The length -1 reads back as 0xffffffff, which marks a null string as distinct from an
        // empty one.
        putInt(qint32(-1));
        return;
    }
    putInt(qint32(value.size() * 2));
    const QChar *units = value.constData();
    qsizetype left = value.size();
    while (left > 0) {
        char *target = room(2);
        if (!target)
            break;
        // Fills the buffer with whole units only: 5 free bytes take 2 units, and the odd byte left
        // makes the next room(2) flush.
        const qsizetype count = qMin(left, (kBlockSize - m_used) / 2);
        qToBigEndian<quint16>(units, count, target);
        m_used += count * 2;
        units += count;
        left -= count;
    }
}

IModelStream &CFileWriteStream::writeRawData(const char *data, int len)
{
    if (len > 0)
        putRaw(data, len);
    return *this;
}

IModelStream &CFileWriteStream::readRawData(char *, int)
{
    // This stream only writes, so a read fails it and leaves the caller's data untouched.
    m_failed = true;
    return *this;
}
