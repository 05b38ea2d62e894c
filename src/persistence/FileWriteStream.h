#ifndef DOCMODEL_FILEWRITESTREAM_H
#define DOCMODEL_FILEWRITESTREAM_H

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

    IModelStream &operator<<(const QByteArray &value) override;
    IModelStream &operator<<(const QString &value) override;
    IModelStream &operator<<(const char *value) override;
    IModelStream &operator<<(double value) override;
    IModelStream &operator<<(float value) override;
    IModelStream &operator<<(unsigned long value) override;
    IModelStream &operator<<(long value) override;
    IModelStream &operator<<(quint64 value) override;
    IModelStream &operator<<(qint64 value) override;
    IModelStream &operator<<(quint32 value) override;
    IModelStream &operator<<(qint32 value) override;
    IModelStream &operator<<(quint16 value) override;
    IModelStream &operator<<(qint16 value) override;
    IModelStream &operator<<(quint8 value) override;
    IModelStream &operator<<(qint8 value) override;

    IModelStream &readRawData(char *data, int len) override;
    IModelStream &writeRawData(const char *data, int len) override;

    bool isFailed() const override { return m_failed; }
    void setFailed() override { m_failed = true; }

private:
    Q_DISABLE_COPY(CFileWriteStream)

    template<typename T>
    void put(T value);
    void append(const char *data, qsizetype size);
    // Room for at least size bytes at the end of the buffer, or null once the stream failed.
    char *room(qsizetype size);
    IModelStream &failedRead();

    QIODevice *m_device;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
    bool m_failed = false;
};

#endif // DOCMODEL_FILEWRITESTREAM_H
