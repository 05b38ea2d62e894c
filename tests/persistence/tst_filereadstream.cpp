// SPDX-License-Identifier: MIT
#include "fixtures.h"
#include "persistence/FileReadStream.h"

#include <QtCore/QBuffer>
#include <QtTest/QtTest>

#include <limits>

// Every read below goes through both streams, whose logs must agree: each value as it came out,
// with whether the stream had failed after it.
namespace {

QString state(const IModelStream &stream)
{
    return stream.isFailed() ? QStringLiteral(" failed") : QString();
}

QString described(const QString &text)
{
    // Null is tested before the size because a null QString also has size 0 and would be logged
    // like an empty one. Here null gives the word null and an empty text gives a pair of quotes.
    if (text.isNull())
        return QStringLiteral("null");
    // Keeps the log of a long string short: 100001 units become a count and a hash. Both streams
    // run in one process, so equal texts hash alike. A text of 16 units is still quoted in full.
    if (text.size() > 16)
        return QStringLiteral("%1 units, hash %2").arg(text.size()).arg(qHash(text));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

template<typename T>
QString readNumber(IModelStream &stream)
{
    // Starts at 7 so that a stream that leaves the variable alone logs something other than one
    // that sets it to 0.
    T value = T(7);
    stream >> value;
    return QString::number(value);
}

// Reads by plan, one letter a step: a QByteArray, s QString, c char *, d double, f float,
// L unsigned long, l long, Q quint64, q qint64, I quint32, i qint32, H quint16, h qint16,
// B quint8, b qint8; r raw data of 5 bytes, z of 0, n of -1, m of -5; F setFailed(); w a write.
QStringList readByPlan(IModelStream &stream, const QByteArray &plan)
{
    QStringList log;
    for (const char step : plan) {
        QString value;
        switch (step) {
        case 'a': {
            // Holds a byte beforehand, as an untouched array would then be logged as 78. Null gets
            // its own word, since the hex of an empty array is empty too.
            QByteArray bytes("x");
            stream >> bytes;
            value = bytes.isNull() ? QStringLiteral("null") : QString::fromLatin1(bytes.toHex());
            break;
        }
        case 's': {
            QString text = QStringLiteral("old");
            stream >> text;
            value = described(text);
            break;
        }
        case 'c': {
            char *text = nullptr;
            stream >> text;
            value = text ? QString::fromLatin1(QByteArray(text).toHex()) : QStringLiteral("null");
            // The string arrives in memory allocated with new[], as QDataStream does it, and
            // belongs to the caller. After a null result delete[] does nothing.
            delete[] text;
            break;
        }
        case 'd': {
            double number = 7;
            stream >> number;
            // Seventeen digits tell any two doubles apart. The sign is added from signbit, so -0.0
            // and 0.0 differ however the number is printed.
            value = QString::number(number, 'g', 17) + (std::signbit(number) ? "-" : "+");
            break;
        }
        case 'f': {
            float number = 7;
            stream >> number;
            value = QString::number(double(number), 'g', 9);
            break;
        }
        case 'L':
            value = readNumber<unsigned long>(stream);
            break;
        case 'l':
            value = readNumber<long>(stream);
            break;
        case 'Q':
            value = readNumber<quint64>(stream);
            break;
        case 'q':
            value = readNumber<qint64>(stream);
            break;
        case 'I':
            value = readNumber<quint32>(stream);
            break;
        case 'i':
            value = readNumber<qint32>(stream);
            break;
        case 'H':
            value = readNumber<quint16>(stream);
            break;
        case 'h':
            value = readNumber<qint16>(stream);
            break;
        case 'B':
            value = readNumber<quint8>(stream);
            break;
        case 'b':
            value = readNumber<qint8>(stream);
            break;
        case 'r':
        case 'z':
        case 'n':
        case 'm': {
            const int length = step == 'r' ? 5 : step == 'z' ? 0 : step == 'n' ? -1 : -5;
            // The dots show what a read left untouched: each one remains as 2e in the log, so a
            // cut read can be told from a full one.
            char raw[5] = {'.', '.', '.', '.', '.'};
            stream.readRawData(raw, length);
            value = QString::fromLatin1(QByteArray(raw, 5).toHex());
            break;
        }
        case 'F':
            stream.setFailed();
            break;
        case 'w':
            stream << qint32(1);
            break;
        default:
            // Ends the run at a mistyped letter. Skipped on both sides, it would leave the logs
            // equal and the test passing.
            qFatal("unknown step %c", step);
        }
        log << QString::fromLatin1(&step, 1) + QLatin1Char(' ') + value + state(stream);
    }
    return log;
}

struct Reading
{
    QStringList log;
    // Taken after the last step. It tells apart two streams that logged the same values though one
    // of them still has bytes left.
    bool atEnd;
};

Reading throughDataStream(const QByteArray &bytes, const QByteArray &plan)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream data(&buffer);
    CQtDataStream stream(&data);
    Reading reading;
    reading.log = readByPlan(stream, plan);
    reading.atEnd = data.atEnd();
    return reading;
}

Reading throughFileReadStream(const QByteArray &bytes, const QByteArray &plan)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CFileReadStream stream(&buffer);
    Reading reading;
    reading.log = readByPlan(stream, plan);
    // Asked of the stream and not of the buffer: a stream that fetches whole blocks may have
    // drained the buffer while values still wait to be read.
    reading.atEnd = stream.atEnd();
    return reading;
}

// Values of every kind; read back by kEveryKindPlan.
QByteArray everyKind()
{
    return written([](IModelStream &s) {
        s << QByteArray("a\0b", 3) << QStringLiteral("ab") << QString()
          << QString(QLatin1String("")) << "xyz" << -0.0 << std::numeric_limits<double>::infinity()
          << 3.1f << 0xffffffffUL << -2L << quint64(~0ULL) << qint64(-3) << quint32(0x80000000u)
          << qint32(-1) << quint16(0xfffe) << qint16(-4) << quint8(0xff) << qint8(-5);
        s.writeRawData("12345", 5);
    });
}
// Nineteen letters in the order of the writes in everyKind. The bytes carry no type marks, so a
// letter of another size would make the later reads start at wrong offsets.
const char kEveryKindPlan[] = "assscddfLlQqIiHhBbr";

} // namespace

// Takes QDataStream, behind CQtDataStream, as the measure for CFileReadStream. No expected value
// is written down, so a row needs just bytes and a plan, and damaged input is tested in the same
// way as good input.
class tst_FileReadStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsDataStream_data();
    void sameAsDataStream();
    void cutShortEverywhere();
    void manyBlocks();
};

void tst_FileReadStream::sameAsDataStream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("plan");

    // A QString's length counts bytes, two to a unit, so 3 cannot be met. The two i steps then
    // show where each stream reads on.
    const QByteArray oddLength = QByteArray::fromHex("00000003 616263 00000009");
    // An even length of nearly 2 GiB with 8 bytes behind it. A string is therefore not refused for
    // an odd length; the data runs out instead.
    const QByteArray hostileLength = QByteArray::fromHex("7ffffffe 0041 0042 00000001");
    QTest::newRow("every kind") << everyKind() << QByteArray(kEveryKindPlan);
    QTest::newRow("every kind, then past the end")
        << everyKind() << QByteArray("assscddfLlQqIiHhBbrisr");
    QTest::newRow("odd string length, then reading on") << oddLength << QByteArray("sii");
    QTest::newRow("string of a hostile length") << hostileLength << QByteArray("si");
    QTest::newRow("char string of a hostile length") << hostileLength << QByteArray("ci");
    QTest::newRow("byte array of a hostile length") << hostileLength << QByteArray("ai");
    QTest::newRow("empty char string")
        << QByteArray::fromHex("00000000 00000005") << QByteArray("ci");
    // The steps after F compare whether a stream marked as failed still delivers the 2 and the
    // string behind it.
    QTest::newRow("reading on after setFailed")
        << QByteArray::fromHex("00000001 00000002 00000004 00610062") << QByteArray("iFis");
    // The first r finds its five bytes if z, n and m have consumed nothing; the second finds
    // three.
    QTest::newRow("raw data of no, negative and cut sizes")
        << QByteArray::fromHex("0102030405 060708") << QByteArray("znmrr");
    QTest::newRow("a write fails") << QByteArray::fromHex("00000001") << QByteArray("wi");
    QTest::newRow("nothing at all") << QByteArray() << QByteArray("sciBd");
    // Longer than a block, after a byte so that neither starts at a boundary.
    const QByteArray longString = written(
        [](IModelStream &s) { s << quint8(1) << QString(100001, QChar(0x20ac)) << quint8(2); });
    QTest::newRow("string over several blocks") << longString << QByteArray("BsB");
    // Dropping 3 bytes takes the closing quint8 and the last two-byte unit, so the length
    // announces 100001 units and 100000 are there.
    QTest::newRow("string over several blocks, cut short")
        << longString.left(longString.size() - 3) << QByteArray("BsB");
    // Longer than the step by which long strings grow.
    const QByteArray hugeString
        = written([](IModelStream &s) { s << QString(1100000, QChar(0x41)) << qint32(3); });
    QTest::newRow("string over the growth step") << hugeString << QByteArray("si");
    QTest::newRow("string over the growth step, cut short")
        << hugeString.left(2300000) << QByteArray("si");
    const QByteArray hugeChars
        = written([](IModelStream &s) { s << QByteArray(1100000, 'c').constData() << qint32(3); });
    QTest::newRow("char string over the growth step") << hugeChars << QByteArray("ci");
    QTest::newRow("char string over the growth step, cut short")
        << hugeChars.left(1100000) << QByteArray("ci");
}

void tst_FileReadStream::sameAsDataStream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, plan);
    const Reading expected = throughDataStream(bytes, plan);
    const Reading actual = throughFileReadStream(bytes, plan);
    QCOMPARE(actual.log, expected.log);
    QCOMPARE(actual.atEnd, expected.atEnd);
}

void tst_FileReadStream::cutShortEverywhere()
{
    // Every prefix of the values: each value cut at each of its bytes, and what follows it.
    const QByteArray bytes = everyKind();
    for (int size = 0; size <= bytes.size(); ++size) {
        const QByteArray prefix = bytes.left(size);
        const Reading expected = throughDataStream(prefix, kEveryKindPlan);
        const Reading actual = throughFileReadStream(prefix, kEveryKindPlan);
        QVERIFY2(actual.log == expected.log && actual.atEnd == expected.atEnd,
                 qPrintable(QStringLiteral("cut at %1: %2 against %3")
                                .arg(size)
                                .arg(actual.log.join(QLatin1Char(',')),
                                     expected.log.join(QLatin1Char(',')))));
    }
}

void tst_FileReadStream::manyBlocks()
{
    // Values straddling the block boundaries at every offset.
    QByteArray plan;
    const QByteArray bytes = written([&plan](IModelStream &stream) {
        for (qint32 i = 0; i < 20000; ++i) {
            stream << i << QStringLiteral("name %1").arg(i);
            plan += "is";
            if (i % 7 == 0) {
                // One odd-sized value in every seventh record shifts what follows between even and
                // odd offsets. The quint8 wraps, so i = 259 is written as 3.
                stream << quint8(i) << double(i);
                plan += "Bd";
            }
        }
    });
    const Reading expected = throughDataStream(bytes, plan);
    const Reading actual = throughFileReadStream(bytes, plan);
    QCOMPARE(actual.log.size(), expected.log.size());
    QVERIFY(actual.log == expected.log);
    QVERIFY(actual.atEnd);
    // Two streams failing in the same way would also have equal logs, so success is checked
    // separately.
    QVERIFY(!actual.log.last().endsWith(QLatin1String("failed")));
}

QTEST_GUILESS_MAIN(tst_FileReadStream)
#include "tst_filereadstream.moc"
