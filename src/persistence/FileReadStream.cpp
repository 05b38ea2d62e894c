// SPDX-License-Identifier: MIT
#include "persistence/FileReadStream.h"

#include <QtCore/QIODevice>

#include <cstring>

namespace {

// What a QIODevice buffers at a time: the device reports progress once per block, as it does
// under a QDataStream.
const qint64 kBlockSize = 16384;
// Long strings grow by this many units (byte strings by this many bytes) as their data arrives,
// as a QDataStream's do.
const quint32 kGrowthStep = 1024 * 1024;

} // namespace

// Both pointers start at the front of a buffer that holds nothing yet, so the device is first read
// when a value is asked for.
CFileReadStream::CFileReadStream(QIODevice *device)
    : m_device(device)
    , m_buffer(new char[kBlockSize])
    , m_next(m_buffer.get())
    , m_end(m_buffer.get())
{ }

CFileReadStream::~CFileReadStream() = default;

bool CFileReadStream::atEnd() const
{
    // The device can be at its end while the last block still holds unread bytes, so both have to
    // be used up.
    return m_next == m_end && m_device->atEnd();
}

qint64 CFileReadStream::read(char *data, qint64 size)
{
    // Buffered bytes go first, which keeps the order. If size asks for more, this empties the
    // buffer, so the loop can refill it or read past it without skipping anything.
    qint64 done = qMin<qint64>(size, m_end - m_next);
    std::memcpy(data, m_next, size_t(done));
    m_next += done;
    while (done < size) {
        const qint64 left = size - done;
        if (left >= kBlockSize) {
            // As much as a block or more goes straight to its place, as QIODevice does it.
            const qint64 got = m_device->read(data + done, left);
            // Only one device call is made for a large rest: if it brings less than left, the read
            // counts as cut short.
            if (got > 0)
                done += got;
            break;
        }
        // With 8 bytes wanted and 3 buffered, the 3 are copied above, a new block is fetched, its
        // first 5 bytes complete the value, and m_next ends 5 bytes into the block.
        const qint64 got = m_device->read(m_buffer.get(), kBlockSize);
        if (got <= 0)
            break;
        m_next = m_buffer.get();
        m_end = m_next + got;
        const qint64 part = qMin(left, got);
        std::memcpy(data + done, m_next, size_t(part));
        m_next += part;
        done += part;
    }
    if (done != size)
        m_failed = true;
    return done;
}

// The slow path of take(), for an integer that the buffer does not hold whole. read() gathers its
// bytes across the block boundary and sets the failure, and a partial value is dropped for zero.
template<typename T>
T CFileReadStream::takeAcross()
{
    char bytes[sizeof(T)];
    if (read(bytes, sizeof(T)) != qint64(sizeof(T)))
        return T(0);
    if constexpr (sizeof(T) == 1)
        return T(bytes[0]);
    else
        return qFromBigEndian<T>(bytes);
}

// Byte arrays are stored as strings, two bytes per character, and narrowed to Latin-1 here.
IModelStream &CFileReadStream::operator>>(QByteArray &value)
{
    QString text;
    *this >> text;
    value = text.toLatin1();
    return *this;
}

IModelStream &CFileReadStream::operator>>(QString &value)
{
    // A length that could not be read counts as 0: the empty string, as a QDataStream reads it.
    const quint32 bytes = take<quint32>();
    if (bytes == 0xffffffff) {
        value = QString();
    } else if (bytes == 0) {
        value = QString(QLatin1String(""));
    } else if (bytes & 0x1) {
        // A UTF-16 unit takes two bytes, so an odd length is invalid. No data is skipped: the next
        // read continues right after the length.
        value.clear();
        m_failed = true;
    } else if (qint64(bytes) <= m_end - m_next) {
        // The stored length counts bytes: 10 bytes make 5 units, converted straight from the
        // buffer.
        const qsizetype length = qsizetype(bytes / 2);
        QString text(length, Qt::Uninitialized);
        qFromBigEndian<quint16>(m_next, length, text.data());
        m_next += bytes;
        value = text;
    } else {
        // Short strings come here too when they cross the end of the buffered block.
        readLongString(value, bytes / 2);
    }
    return *this;
}

void CFileReadStream::readLongString(QString &value, quint32 length)
{
    QString text;
    quint32 allocated = 0;
    while (allocated < length) {
        // A string of 2,500,000 units grows by 1,048,576 twice and then by 402,848; a false length
        // fails at the first step whose data is missing.
        const quint32 step = qMin(kGrowthStep, length - allocated);
        text.resize(qsizetype(allocated + step));
        char *const target = reinterpret_cast<char *>(text.data()) + qsizetype(allocated) * 2;
        if (read(target, qint64(step) * 2) != qint64(step) * 2) {
            value.clear();
            return;
        }
        allocated += step;
    }
    // The bytes were read as they stand in the file, so the units are converted in place once all
    // have arrived.
    qFromBigEndian<quint16>(text.constData(), qsizetype(length), text.data());
    value = text;
}

// The caller gets an array from new[] and has to release it with delete[]. A zero length or data
// cut short leaves the pointer null.
IModelStream &CFileReadStream::operator>>(char *&value)
{
    value = nullptr;
    const quint32 length = take<quint32>();
    if (length == 0)
        return *this;
    char *bytes = nullptr;
    quint32 allocated = 0;
    do {
        const quint32 step = qMin(kGrowthStep, length - allocated);
        // The extra byte leaves room for the terminator, which is written after the last step.
        char *const grown = new char[size_t(allocated) + step + 1];
        if (bytes) {
            std::memcpy(grown, bytes, allocated);
            delete[] bytes;
        }
        bytes = grown;
        if (read(bytes + allocated, step) != qint64(step)) {
            delete[] bytes;
            return *this;
        }
        allocated += step;
    } while (allocated < length);
    bytes[length] = '\0';
    value = bytes;
    return *this;
}

IModelStream &CFileReadStream::operator>>(double &value)
{
    const quint64 bits = take<quint64>();
    std::memcpy(&value, &bits, sizeof value);
    return *this;
}

IModelStream &CFileReadStream::operator>>(float &value)
{
    // A float takes eight bytes in the file, so reading only four would shift everything after it.
    double wide = 0;
    *this >> wide;
    value = float(wide);
    return *this;
}

IModelStream &CFileReadStream::operator>>(unsigned long &value)
{
    // Four bytes are read whatever the width of long on the platform, so files stay portable.
    value = static_cast<unsigned long>(take<quint32>());
    return *this;
}

IModelStream &CFileReadStream::operator>>(long &value)
{
    value = take<qint32>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(quint64 &value)
{
    value = take<quint64>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(qint64 &value)
{
    value = take<qint64>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(quint32 &value)
{
    value = take<quint32>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(qint32 &value)
{
    value = take<qint32>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(quint16 &value)
{
    value = take<quint16>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(qint16 &value)
{
    value = take<qint16>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(quint8 &value)
{
    value = take<quint8>();
    return *this;
}

IModelStream &CFileReadStream::operator>>(qint8 &value)
{
    value = take<qint8>();
    return *this;
}

IModelStream &CFileReadStream::readRawData(char *data, int len)
{
    // QIODevice refuses a negative size with -1, which a QDataStream takes for success only
    // when that is the size asked for.
    if (len < 0) {
        if (len != -1)
            m_failed = true;
        return *this;
    }
    // The count is dropped; a caller sees a shortfall only through isFailed().
    read(data, len);
    return *this;
}
