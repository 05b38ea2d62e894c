// SPDX-License-Identifier: MIT
#include <docmodel/QtDataStream.h>

#include "persistence/ValueEncoder.h"

#include <QtCore/QDataStream>

namespace {

// The primitive forms are the data stream's own, in its settings (byte order, precision, version).
class CDataStreamSink
{
public:
    // The data stream is borrowed: a sink lives for one encode() call and holds nothing but the
    // pointer.
    explicit CDataStreamSink(QDataStream *stream)
        : m_stream(stream)
    { }

    // T picks the overload of the data stream and so the number of bytes written; CValueEncoder
    // has cast the value to a signed type before it comes here.
    template<typename T>
    void putInt(T value)
    {
        *m_stream << value;
    }
    // The precision set on the data stream decides whether this takes 4 or 8 bytes.
    void putFloat(float value) { *m_stream << value; }
    void putDouble(double value) { *m_stream << value; }
    void putString(const QString &value) { *m_stream << value; }
    // Writes the bytes with no length before them; for a C string CValueEncoder has put the length
    // first.
    void putRaw(const char *data, qsizetype size) { m_stream->writeRawData(data, int(size)); }

private:
    QDataStream *m_stream;
};

template<typename T>
IModelStream &encode(QDataStream *stream, IModelStream *self, const T &value)
{
    CDataStreamSink sink(stream);
    DocModel::CValueEncoder<CDataStreamSink>::write(sink, value);
    return *self;
}

} // namespace

// Takes no copy of the stream, so the caller keeps it alive as long as this object is used.
CQtDataStream::CQtDataStream(QDataStream *stream)
    : m_stream(stream)
{ }

IModelStream &CQtDataStream::operator>>(QByteArray &value)
{
    // A byte array travels as a QString, the form CValueEncoder gives it, so it has to be read as
    // one and turned back into Latin-1.
    QString text;
    *m_stream >> text;
    value = text.toLatin1();
    return *this;
}

IModelStream &CQtDataStream::operator>>(QString &value)
{
    *m_stream >> value;
    return *this;
}

// The data stream allocates the text with new[], so the caller has to release it with delete[]. A
// stored length of 0 gives a null pointer.
IModelStream &CQtDataStream::operator>>(char *&value)
{
    *m_stream >> value;
    return *this;
}

IModelStream &CQtDataStream::operator>>(double &value)
{
    *m_stream >> value;
    return *this;
}

IModelStream &CQtDataStream::operator>>(float &value)
{
    *m_stream >> value;
    return *this;
}

IModelStream &CQtDataStream::operator>>(unsigned long &value)
{
    qint32 v = 0;
    *m_stream >> v;
    // The step through quint32 keeps the top bit from being extended where long has 8 bytes: FF FF
    // FF FF is read as -1 and becomes 4294967295.
    value = static_cast<unsigned long>(static_cast<quint32>(v));
    return *this;
}

IModelStream &CQtDataStream::operator>>(long &value)
{
    qint32 v = 0;
    *m_stream >> v;
    // Here the sign is meant to be extended: the same four bytes give -1 whatever the size of
    // long.
    value = v;
    return *this;
}

// The writer stored the value as a qint64. Reading it through a reference to the signed type of
// the same width, which C++ allows, restores the bits: the largest quint64 is stored as -1 and
// comes back as the largest quint64. The narrower unsigned reads work alike.
IModelStream &CQtDataStream::operator>>(quint64 &value)
{
    *m_stream >> reinterpret_cast<qint64 &>(value);
    return *this;
}

IModelStream &CQtDataStream::operator>>(qint64 &value)
{
    *m_stream >> value;
    return *this;
}

IModelStream &CQtDataStream::operator>>(quint32 &value)
{
    *m_stream >> reinterpret_cast<qint32 &>(value);
    return *this;
}

IModelStream &CQtDataStream::operator>>(qint32 &value)
{
    *m_stream >> value;
    return *this;
}

IModelStream &CQtDataStream::operator>>(quint16 &value)
{
    *m_stream >> reinterpret_cast<qint16 &>(value);
    return *this;
}

IModelStream &CQtDataStream::operator>>(qint16 &value)
{
    *m_stream >> value;
    return *this;
}

IModelStream &CQtDataStream::operator>>(quint8 &value)
{
    *m_stream >> reinterpret_cast<qint8 &>(value);
    return *this;
}

IModelStream &CQtDataStream::operator>>(qint8 &value)
{
    *m_stream >> value;
    return *this;
}

// Does not use the data stream's own QByteArray form, which operator>> could not read back. With
// default settings "ab" becomes the length 4 and two UTF-16 units, 8 bytes in all.
IModelStream &CQtDataStream::operator<<(const QByteArray &value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(const QString &value)
{
    return encode(m_stream, this, value);
}

// "ab" is written as the length 3 and the bytes a, b and zero, 7 bytes in all.
IModelStream &CQtDataStream::operator<<(const char *value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(double value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(float value)
{
    return encode(m_stream, this, value);
}

// The low 32 bits are what is stored, so a value has to stay below 4294967296 to come back the
// same.
IModelStream &CQtDataStream::operator<<(unsigned long value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(long value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(quint64 value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(qint64 value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(quint32 value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(qint32 value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(quint16 value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(qint16 value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(quint8 value)
{
    return encode(m_stream, this, value);
}

IModelStream &CQtDataStream::operator<<(qint8 value)
{
    return encode(m_stream, this, value);
}

// The number of bytes read is not returned; a short read shows in isFailed().
IModelStream &CQtDataStream::readRawData(char *data, int len)
{
    m_stream->readRawData(data, len);
    return *this;
}

IModelStream &CQtDataStream::writeRawData(const char *data, int len)
{
    m_stream->writeRawData(data, len);
    return *this;
}

bool CQtDataStream::isFailed() const
{
    return m_stream->status() != QDataStream::Ok;
}

// QDataStream keeps the first error until its status is reset, so a failure already noted, such as
// running past the end, is not replaced by this one.
void CQtDataStream::setFailed()
{
    m_stream->setStatus(QDataStream::ReadCorruptData);
}
