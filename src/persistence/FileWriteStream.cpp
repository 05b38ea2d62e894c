#include "persistence/FileWriteStream.h"

#include <QtCore/QIODevice>
#include <QtCore/QtEndian>

#include <cstring>

namespace {

const qsizetype kBlockSize = 1 << 16;

} // namespace

CFileWriteStream::CFileWriteStream(QIODevice *device)
    : m_device(device)
    , m_buffer(new char[kBlockSize])
{ }

CFileWriteStream::~CFileWriteStream()
{
    flush();
}

bool CFileWriteStream::flush()
{
    if (m_used > 0 && !m_failed) {
        if (m_device->write(m_buffer.get(), m_used) != m_used)
            m_failed = true;
    }
    m_used = 0;
    return !m_failed;
}

char *CFileWriteStream::room(qsizetype size)
{
    if (kBlockSize - m_used < size)
        flush();
    return m_failed ? nullptr : m_buffer.get() + m_used;
}

void CFileWriteStream::append(const char *data, qsizetype size)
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
void CFileWriteStream::put(T value)
{
    if (char *target = room(sizeof(T))) {
        qToBigEndian(value, target);
        m_used += sizeof(T);
    }
}

IModelStream &CFileWriteStream::operator<<(const QByteArray &value)
{
    // constData() is zero-terminated, so the text ends at the first zero byte.
    return *this << QString::fromLatin1(value.constData());
}

IModelStream &CFileWriteStream::operator<<(const QString &value)
{
    if (value.isNull()) {
        put<quint32>(0xffffffff);
        return *this;
    }
    put<quint32>(quint32(value.size() * 2));
    const QChar *units = value.constData();
    qsizetype left = value.size();
    while (left > 0) {
        char *target = room(2);
        if (!target)
            break;
        const qsizetype count = qMin(left, (kBlockSize - m_used) / 2);
        qToBigEndian<quint16>(units, count, target);
        m_used += count * 2;
        units += count;
        left -= count;
    }
    return *this;
}

IModelStream &CFileWriteStream::operator<<(const char *value)
{
    if (!value) {
        put<quint32>(0);
        return *this;
    }
    const quint32 length = quint32(qstrlen(value) + 1);
    put<quint32>(length);
    append(value, length);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    put<quint64>(bits);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(float value)
{
    return *this << double(value);
}

IModelStream &CFileWriteStream::operator<<(unsigned long value)
{
    put<qint32>(qint32(value));
    return *this;
}

IModelStream &CFileWriteStream::operator<<(long value)
{
    put<qint32>(qint32(value));
    return *this;
}

IModelStream &CFileWriteStream::operator<<(quint64 value)
{
    put<quint64>(value);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(qint64 value)
{
    put<qint64>(value);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(quint32 value)
{
    put<quint32>(value);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(qint32 value)
{
    put<qint32>(value);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(quint16 value)
{
    put<quint16>(value);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(qint16 value)
{
    put<qint16>(value);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(quint8 value)
{
    append(reinterpret_cast<const char *>(&value), 1);
    return *this;
}

IModelStream &CFileWriteStream::operator<<(qint8 value)
{
    append(reinterpret_cast<const char *>(&value), 1);
    return *this;
}

IModelStream &CFileWriteStream::writeRawData(const char *data, int len)
{
    if (len > 0)
        append(data, len);
    return *this;
}

// A document is only written through this stream; a read here is a fault of the caller.

IModelStream &CFileWriteStream::failedRead()
{
    m_failed = true;
    return *this;
}

IModelStream &CFileWriteStream::operator>>(QByteArray &value)
{
    value.clear();
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(QString &value)
{
    value.clear();
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(char *&value)
{
    value = nullptr;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(double &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(float &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(unsigned long &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(long &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(quint64 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(qint64 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(quint32 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(qint32 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(quint16 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(qint16 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(quint8 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::operator>>(qint8 &value)
{
    value = 0;
    return failedRead();
}

IModelStream &CFileWriteStream::readRawData(char *, int)
{
    return failedRead();
}
