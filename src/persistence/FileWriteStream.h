// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_FILEWRITESTREAM_H
#define DOCMODEL_FILEWRITESTREAM_H

#include "persistence/ValueEncoder.h"

#include <docmodel/IModelStream.h>

#include <QtCore/QByteArray>

#include <memory>

class QIODevice;

// A write-only stream that encodes values exactly as a QDataStream with its default settings
// does (big endian, doubles for floats) into a buffer of its own and hands the device large
// blocks: a document file is millions of small values, and QDataStream pays a device call for
// each. Reads mark the stream failed. Internal.
class CFileWriteStream final : public IModelStream
{
public:
    explicit CFileWriteStream(QIODevice *device);
    ~CFileWriteStream();

    // Writes what is still buffered; false when the device took less.
    bool flush();

    // The values in the forms of CValueEncoder.
    IModelStream &operator<<(const QByteArray &value) override { return encode(value); }
    IModelStream &operator<<(const QString &value) override { return encode(value); }
    IModelStream &operator<<(const char *value) override { return encode(value); }
    IModelStream &operator<<(double value) override { return encode(value); }
    IModelStream &operator<<(float value) override { return encode(value); }
    IModelStream &operator<<(unsigned long value) override { return encode(value); }
    IModelStream &operator<<(long value) override { return encode(value); }
    IModelStream &operator<<(quint64 value) override { return encode(value); }
    IModelStream &operator<<(qint64 value) override { return encode(value); }
    IModelStream &operator<<(quint32 value) override { return encode(value); }
    IModelStream &operator<<(qint32 value) override { return encode(value); }
    IModelStream &operator<<(quint16 value) override { return encode(value); }
    IModelStream &operator<<(qint16 value) override { return encode(value); }
    IModelStream &operator<<(quint8 value) override { return encode(value); }
    IModelStream &operator<<(qint8 value) override { return encode(value); }
    IModelStream &writeRawData(const char *data, int len) override;

    // A document is only written through this stream; a read is a fault of the caller.
    IModelStream &operator>>(QByteArray &value) override { return failedRead(value); }
    IModelStream &operator>>(QString &value) override { return failedRead(value); }
    IModelStream &operator>>(char *&value) override { return failedRead(value); }
    IModelStream &operator>>(double &value) override { return failedRead(value); }
    IModelStream &operator>>(float &value) override { return failedRead(value); }
    IModelStream &operator>>(unsigned long &value) override { return failedRead(value); }
    IModelStream &operator>>(long &value) override { return failedRead(value); }
    IModelStream &operator>>(quint64 &value) override { return failedRead(value); }
    IModelStream &operator>>(qint64 &value) override { return failedRead(value); }
    IModelStream &operator>>(quint32 &value) override { return failedRead(value); }
    IModelStream &operator>>(qint32 &value) override { return failedRead(value); }
    IModelStream &operator>>(quint16 &value) override { return failedRead(value); }
    IModelStream &operator>>(qint16 &value) override { return failedRead(value); }
    IModelStream &operator>>(quint8 &value) override { return failedRead(value); }
    IModelStream &operator>>(qint8 &value) override { return failedRead(value); }
    IModelStream &readRawData(char *, int) override;

    bool isFailed() const override { return m_failed; }
    void setFailed() override { m_failed = true; }

private:
    Q_DISABLE_COPY(CFileWriteStream)

    friend class DocModel::CValueEncoder<CFileWriteStream>;

    template<typename T>
    IModelStream &encode(const T &value)
    {
        DocModel::CValueEncoder<CFileWriteStream>::write(*this, value);
        return *this;
    }
    template<typename T>
    IModelStream &failedRead(T &value)
    {
        value = T();
        m_failed = true;
        return *this;
    }

    // The primitive forms of a QDataStream with its default settings.
    template<typename T>
    void putInt(T value);
    void putFloat(float value) { putDouble(double(value)); }
    void putDouble(double value);
    void putString(const QString &value);
    void putRaw(const char *data, qsizetype size);
    // Room for at least size bytes at the end of the buffer, or null once the stream failed.
    char *room(qsizetype size);

    QIODevice *m_device;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
    bool m_failed = false;
};

#endif // DOCMODEL_FILEWRITESTREAM_H
