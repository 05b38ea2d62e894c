// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_QTDATASTREAM_H
#define DOCMODEL_QTDATASTREAM_H

#include <docmodel/IModelStream.h>

class QDataStream;

/// The model stream over a QDataStream, in the data stream's own byte forms (big-endian, strings
/// as UTF-16). Does not own the data stream and never changes its settings; the data stream must
/// outlive the adapter. Failure is the data stream's status.
///
///     QByteArray bytes;
///     QDataStream data(&bytes, QIODevice::WriteOnly);
///     CQtDataStream stream(&data);          // borrows data
///     IProgressBase progress;
///     object->write(&stream, &progress, true);
class DOCMODEL_EXPORT CQtDataStream final : public IModelStream
{
public:
    /// Wraps stream, which stays the caller's: the adapter never deletes, flushes or closes it.
    explicit CQtDataStream(QDataStream *stream);
    CQtDataStream(const CQtDataStream &) = delete;
    CQtDataStream &operator=(const CQtDataStream &) = delete;
    ~CQtDataStream() = default;

    /// Reads in the data stream's own forms, shown for its default settings: numbers big-endian
    /// in their own width, except long and unsigned long (4 bytes) and float (an 8-byte double);
    /// a QString as a 32-bit byte count and UTF-16, a QByteArray as such a string brought back
    /// through Latin-1 (characters above U+00FF become '?'); a character string as a 32-bit
    /// length that counts the closing zero, then its bytes. A read past the end leaves zero or
    /// an empty value and sets the data stream's status.
    ///@{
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
    ///@}

    /// Writes in the forms the matching operator>>() reads: numbers big-endian, long and
    /// unsigned long as 4 bytes, float widened to an 8-byte double; a
    /// QString as a 32-bit byte count (0xffffffff for a null string) and UTF-16; a QByteArray as
    /// the string of its Latin-1 characters up to the first zero byte; a character string with
    /// its closing zero, a null pointer as the length 0.
    ///@{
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
    ///@}

    /// Exactly len bytes, through QDataStream::readRawData() and writeRawData(); a short read
    /// sets the data stream's status.
    ///@{
    IModelStream &readRawData(char *data, int len) override;
    IModelStream &writeRawData(const char *data, int len) override;
    ///@}

    /// Whether the data stream's status is anything but QDataStream::Ok.
    bool isFailed() const override;
    /// Sets the data stream's status to QDataStream::ReadCorruptData, so that its owner sees the
    /// failure too.
    void setFailed() override;

    /// The data stream given to the constructor, still the caller's.
    QDataStream *dataStream() const { return m_stream; }

private:
    QDataStream *m_stream;
};

#endif // DOCMODEL_QTDATASTREAM_H
