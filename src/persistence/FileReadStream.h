// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_FILEREADSTREAM_H
#define DOCMODEL_FILEREADSTREAM_H

#include <docmodel/IModelStream.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtEndian>

#include <memory>

class QIODevice;

// A read-only stream that decodes values exactly as a QDataStream with its default settings does
// (big endian, floats read as doubles), failures and all: a value cut short reads as zero and
// fails the stream, a failed stream still reads on, and long strings and byte strings grow in
// steps as the data arrives, so that a hostile length costs no more than the data that is there.
// It takes the device's bytes in blocks of the size a QIODevice buffers, into a buffer of its
// own: a document file is millions of small values, and QDataStream pays a device call for each.
// Writes mark the stream failed. Internal.
class CFileReadStream final : public IModelStream
{
public:
    explicit CFileReadStream(QIODevice *device);
    ~CFileReadStream();

    // Whether every byte of the device has been read.
    bool atEnd() const;

    IModelStream &operator>>(QByteArray &value) override;
    IModelStream &operator>>(QString &value) override;
    IModelStream &operator>>(char *&value) override;
    IModelStream &operator>>(double &value) override;
    IModelStream &operator>>(float &value) override;
    IModelStream &operator>>(unsigned long &value) override;
    IModelStream &operator>>(long &value) override;
    IModelStream &operator>>(quint64 &value) override;
    IModelStream &operator>>(qint64 &value) override;
    IModelStream &operator>>(quint32 &value) override;
    IModelStream &operator>>(qint32 &value) override;
    IModelStream &operator>>(quint16 &value) override;
    IModelStream &operator>>(qint16 &value) override;
    IModelStream &operator>>(quint8 &value) override;
    IModelStream &operator>>(qint8 &value) override;
    IModelStream &readRawData(char *data, int len) override;

    // A document is only read through this stream; a write is a fault of the caller.
    IModelStream &operator<<(const QByteArray &) override { return failedWrite(); }
    IModelStream &operator<<(const QString &) override { return failedWrite(); }
    IModelStream &operator<<(const char *) override { return failedWrite(); }
    IModelStream &operator<<(double) override { return failedWrite(); }
    IModelStream &operator<<(float) override { return failedWrite(); }
    IModelStream &operator<<(unsigned long) override { return failedWrite(); }
    IModelStream &operator<<(long) override { return failedWrite(); }
    IModelStream &operator<<(quint64) override { return failedWrite(); }
    IModelStream &operator<<(qint64) override { return failedWrite(); }
    IModelStream &operator<<(quint32) override { return failedWrite(); }
    IModelStream &operator<<(qint32) override { return failedWrite(); }
    IModelStream &operator<<(quint16) override { return failedWrite(); }
    IModelStream &operator<<(qint16) override { return failedWrite(); }
    IModelStream &operator<<(quint8) override { return failedWrite(); }
    IModelStream &operator<<(qint8) override { return failedWrite(); }
    IModelStream &writeRawData(const char *, int) override { return failedWrite(); }

    bool isFailed() const override { return m_failed; }
    void setFailed() override { m_failed = true; }

private:
    Q_DISABLE_COPY(CFileReadStream)

    IModelStream &failedWrite()
    {
        m_failed = true;
        return *this;
    }

    // The next integer of sizeof(T) bytes; zero, with the stream failed, when fewer are left.
    template<typename T>
    T take()
    {
        if (m_end - m_next >= qsizetype(sizeof(T))) {
            T value;
            if constexpr (sizeof(T) == 1)
                value = T(*m_next);
            else
                value = qFromBigEndian<T>(m_next);
            m_next += sizeof(T);
            return value;
        }
        return takeAcross<T>();
    }
    template<typename T>
    Q_NEVER_INLINE T takeAcross();
    // Copies up to size bytes, as QIODevice::read() does, and fails the stream when fewer came.
    qint64 read(char *data, qint64 size);
    // A string of length UTF-16 units that the buffer does not hold whole.
    Q_NEVER_INLINE void readLongString(QString &value, quint32 length);

    QIODevice *m_device;
    std::unique_ptr<char[]> m_buffer;
    const char *m_next;
    const char *m_end;
    bool m_failed = false;
};

#endif // DOCMODEL_FILEREADSTREAM_H
