#include <docmodel/QtDataStream.h>

#include <QtCore/QDataStream>

CQtDataStream::CQtDataStream(QDataStream *stream)
    : m_stream(stream)
{ }

IModelStream &CQtDataStream::operator>>(QByteArray &value)
{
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
    value = static_cast<unsigned long>(static_cast<quint32>(v));
    return *this;
}

IModelStream &CQtDataStream::operator>>(long &value)
{
    qint32 v = 0;
    *m_stream >> v;
    value = v;
    return *this;
}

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

IModelStream &CQtDataStream::operator<<(const QByteArray &value)
{
    // constData() is zero-terminated, so the text ends at the first zero byte.
    *m_stream << QString::fromLatin1(value.constData());
    return *this;
}

IModelStream &CQtDataStream::operator<<(const QString &value)
{
    *m_stream << value;
    return *this;
}

IModelStream &CQtDataStream::operator<<(const char *value)
{
    *m_stream << value;
    return *this;
}

IModelStream &CQtDataStream::operator<<(double value)
{
    *m_stream << value;
    return *this;
}

IModelStream &CQtDataStream::operator<<(float value)
{
    *m_stream << value;
    return *this;
}

IModelStream &CQtDataStream::operator<<(unsigned long value)
{
    *m_stream << static_cast<qint32>(value);
    return *this;
}

IModelStream &CQtDataStream::operator<<(long value)
{
    *m_stream << static_cast<qint32>(value);
    return *this;
}

IModelStream &CQtDataStream::operator<<(quint64 value)
{
    *m_stream << static_cast<qint64>(value);
    return *this;
}

IModelStream &CQtDataStream::operator<<(qint64 value)
{
    *m_stream << value;
    return *this;
}

IModelStream &CQtDataStream::operator<<(quint32 value)
{
    *m_stream << static_cast<qint32>(value);
    return *this;
}

IModelStream &CQtDataStream::operator<<(qint32 value)
{
    *m_stream << value;
    return *this;
}

IModelStream &CQtDataStream::operator<<(quint16 value)
{
    *m_stream << static_cast<qint16>(value);
    return *this;
}

IModelStream &CQtDataStream::operator<<(qint16 value)
{
    *m_stream << value;
    return *this;
}

IModelStream &CQtDataStream::operator<<(quint8 value)
{
    *m_stream << static_cast<qint8>(value);
    return *this;
}

IModelStream &CQtDataStream::operator<<(qint8 value)
{
    *m_stream << value;
    return *this;
}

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

void CQtDataStream::setFailed()
{
    m_stream->setStatus(QDataStream::ReadCorruptData);
}
