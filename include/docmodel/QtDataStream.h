#ifndef DOCMODEL_QTDATASTREAM_H
#define DOCMODEL_QTDATASTREAM_H

#include <docmodel/IModelStream.h>

class QDataStream;

/// The model stream over a QDataStream, in the data stream's own byte forms (big-endian, strings
/// as UTF-16). Does not own the data stream and never changes its settings; the data stream must
/// outlive the adapter. Failure is the data stream's status.
class DOCMODEL_EXPORT CQtDataStream final : public IModelStream
{
public:
    explicit CQtDataStream(QDataStream *stream);
    CQtDataStream(const CQtDataStream &) = delete;
    CQtDataStream &operator=(const CQtDataStream &) = delete;
    ~CQtDataStream() = default;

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

    bool isFailed() const override;
    void setFailed() override;

    QDataStream *dataStream() const { return m_stream; }

private:
    QDataStream *m_stream;
};

#endif // DOCMODEL_QTDATASTREAM_H
