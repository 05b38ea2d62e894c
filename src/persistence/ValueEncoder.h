// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_VALUEENCODER_H
#define DOCMODEL_VALUEENCODER_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace DocModel {

// How each value of a model stream is written, in one place for every writer of the library:
// CQtDataStream (undo records, the clipboard) and the stream that saves documents. A sink knows
// only the primitive forms: signed integers of 1, 2, 4 and 8 bytes, float, double, QString and raw
// bytes; every other value is written as one of them, so the two writers cannot drift apart.
template<typename Sink>
class CValueEncoder
{
public:
    // The Latin-1 characters up to the first zero byte (constData() is zero-terminated).
    static void write(Sink &sink, const QByteArray &value)
    {
        sink.putString(QString::fromLatin1(value.constData()));
    }
    static void write(Sink &sink, const QString &value) { sink.putString(value); }
    // The length counts the closing zero, which is written too; a null pointer is the length 0.
    static void write(Sink &sink, const char *value)
    {
        if (!value) {
            sink.putInt(qint32(0));
            return;
        }
        const quint32 length = quint32(qstrlen(value) + 1);
        sink.putInt(qint32(length));
        sink.putRaw(value, length);
    }
    static void write(Sink &sink, double value) { sink.putDouble(value); }
    static void write(Sink &sink, float value) { sink.putFloat(value); }
    // long is 4 or 8 bytes by platform; files hold 4 either way.
    static void write(Sink &sink, unsigned long value) { sink.putInt(qint32(value)); }
    static void write(Sink &sink, long value) { sink.putInt(qint32(value)); }
    static void write(Sink &sink, quint64 value) { sink.putInt(qint64(value)); }
    static void write(Sink &sink, qint64 value) { sink.putInt(value); }
    static void write(Sink &sink, quint32 value) { sink.putInt(qint32(value)); }
    static void write(Sink &sink, qint32 value) { sink.putInt(value); }
    static void write(Sink &sink, quint16 value) { sink.putInt(qint16(value)); }
    static void write(Sink &sink, qint16 value) { sink.putInt(value); }
    static void write(Sink &sink, quint8 value) { sink.putInt(qint8(value)); }
    static void write(Sink &sink, qint8 value) { sink.putInt(value); }
};

} // namespace DocModel

#endif // DOCMODEL_VALUEENCODER_H
