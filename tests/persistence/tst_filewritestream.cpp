// SPDX-License-Identifier: MIT
#include "fixtures.h"
#include "persistence/FileWriteStream.h"

#include <QtCore/QBuffer>
#include <QtTest/QtTest>

#include <functional>
#include <limits>

using Writer = std::function<void(IModelStream &)>;
// Lets a Writer be a test data column, which needs a type known to the meta-type system.
Q_DECLARE_METATYPE(Writer)

// Takes at most limit bytes, then refuses, as a full disk does.
class CLimitedDevice : public QIODevice
{
public:
    explicit CLimitedDevice(qint64 limit)
        : m_limit(limit)
    {
        // Opened here, as QIODevice refuses writes while it is closed.
        open(QIODevice::WriteOnly);
    }
    QByteArray bytes;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // With a limit of 10 and 7 bytes held, a write of 5 takes 3 and reports 3; the next one
        // finds no room and returns -1. A stream can thus meet a short write first and an error
        // after it.
        const qint64 taken = qMin(size, m_limit - bytes.size());
        if (taken <= 0)
            return -1;
        bytes.append(data, taken);
        return taken;
    }

private:
    qint64 m_limit;
};

class tst_FileWriteStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameBytesAsDataStream_data();
    void sameBytesAsDataStream();
    void largeOutput();
    void deviceFull();
    void readsFail();
};

void tst_FileWriteStream::sameBytesAsDataStream_data()
{
    QTest::addColumn<Writer>("writer");
    // The Writer parameter turns each lambda into a std::function. Put into the row directly, a
    // lambda would not match the column's type.
    auto row = [](const char *name, Writer writer) { QTest::newRow(name) << writer; };
    row("byte array", [](IModelStream &s) { s << QByteArray("a\0b", 3) << QByteArray(); });
    row("byte array latin-1", [](IModelStream &s) { s << QByteArray("\xe9\xff"); });
    row("strings", [](IModelStream &s) {
        s << QString() << QString(QLatin1String("")) << QStringLiteral("ab")
          << QString::fromUtf8("\xe2\x82\xac\xf0\x9f\x98\x80");
    });
    row("char strings", [](IModelStream &s) {
        s << static_cast<const char *>(nullptr) << ""
          << "ab";
    });
    row("floating point", [](IModelStream &s) {
        s << 1.0 << -0.0 << std::numeric_limits<double>::infinity() << 1.5f << 3.1f;
    });
    row("long", [](IModelStream &s) { s << 1L << -1L << 0x7fffffffUL << 0xffffffffUL; });
    row("64-bit", [](IModelStream &s) { s << quint64(1) << qint64(-2) << quint64(~0ULL); });
    row("32-bit", [](IModelStream &s) {
        s << quint32(0x80000000u) << qint32(-1) << qint32(1) << true << false;
    });
    row("16-bit", [](IModelStream &s) { s << quint16(0xfffe) << qint16(-3); });
    row("8-bit", [](IModelStream &s) { s << quint8(0xff) << qint8(-1); });
    row("raw", [](IModelStream &s) { s.writeRawData("xyz", 3).writeRawData("q", 0); });
    // Longer than the stream's block, after a few bytes so that neither starts at a boundary.
    row("long string",
        [](IModelStream &s) { s << quint8(1) << QString(100001, QChar(0x20ac)) << quint8(2); });
    row("long raw", [](IModelStream &s) {
        const QByteArray raw(200003, 'r');
        s << quint8(1);
        s.writeRawData(raw.constData(), int(raw.size())) << quint8(2);
    });
    row("version and record", [](IModelStream &s) {
        CStreamVersion(0, 0, 2).write(&s);
        IModelObject object;
        IProgressBase progress;
        object.write(&s, &progress, true);
    });
}

void tst_FileWriteStream::sameBytesAsDataStream()
{
    QFETCH(Writer, writer);
    // The same writer runs twice, here for the expected bytes and below through CFileWriteStream,
    // so it must give the same output each time.
    const QByteArray expected = written([&](IModelStream &stream) { writer(stream); });

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        CFileWriteStream stream(&buffer);
        writer(stream);
        // flush() comes before the buffer is looked at, since a stream that collects blocks may
        // still hold the last values. Its result also tells whether the device took them.
        QVERIFY(stream.flush());
        QVERIFY(!stream.isFailed());
    }
    QCOMPARE(buffer.data().toHex(' '), expected.toHex(' '));
}

void tst_FileWriteStream::largeOutput()
{
    // Many blocks, with values straddling the block boundaries.
    auto writer = [](IModelStream &stream) {
        for (qint32 i = 0; i < 100000; ++i) {
            stream << i << QStringLiteral("name %1").arg(i);
            // The single byte moves the four-byte integers and two-byte units between even and odd
            // offsets, so block ends split them in different places.
            if (i % 7 == 0)
                stream << quint8(i);
        }
    };
    const QByteArray expected = written(writer);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CFileWriteStream stream(&buffer);
    writer(stream);
    QVERIFY(stream.flush());
    QCOMPARE(buffer.data().size(), expected.size());
    QVERIFY(buffer.data() == expected);
}

void tst_FileWriteStream::deviceFull()
{
    CLimitedDevice device(100000);
    CFileWriteStream stream(&device);
    // Asks for 400000 bytes where 100000 fit, and goes on writing after the device refuses. The
    // refusal must still be known when flush() is called.
    for (qint32 i = 0; i < 100000; ++i)
        stream << i;
    QVERIFY(!stream.flush());
    QVERIFY(stream.isFailed());
    QVERIFY(device.bytes.size() <= 100000);
}

void tst_FileWriteStream::readsFail()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CFileWriteStream stream(&buffer);
    qint32 value = 7;
    stream >> value;
    // A read from the write stream gives 0. The starting value 7 proves that the variable was set
    // and not just left alone.
    QCOMPARE(value, 0);
    QVERIFY(stream.isFailed());
}

QTEST_GUILESS_MAIN(tst_FileWriteStream)
#include "tst_filewritestream.moc"
