// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <QtCore/QBuffer>
#include <QtTest/QtTest>

namespace {

using Writer = void (*)(IModelStream &);
// Reads one value and describes it, so that rows of every type share one column.
using Reader = QString (*)(IModelStream &);

// Quotes keep an empty string apart from a null one: "" against <null>. Rows that test this
// difference would otherwise show the same text.
QString describe(const QString &text)
{
    return text.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + text + QLatin1Char('"');
}

// Bytes are shown as hex without separators, so "ab" becomes 6162 and control or high bytes stay
// readable. An empty array gives an empty string, and only a null array gives <null>.
QString describe(const QByteArray &bytes)
{
    return bytes.isNull() ? QStringLiteral("<null>") : QString::fromLatin1(bytes.toHex());
}

// Seventeen significant digits tell any two different doubles apart, so the value of 0.1f cannot
// pass for 0.1. The 'g' format drops trailing zeros, which is why 1.0 is expected as "1".
QString describe(double value)
{
    return QString::number(value, 'g', 17);
}

// Serves all the integer rows. The 8-bit and 16-bit types are promoted to int by QString::number,
// so a quint8 of 0xff prints as 255 and not as a character.
template<typename T>
QString readNumber(IModelStream &stream)
{
    // The start value differs from the zero expected after a failed read, so an operator that
    // leaves its target alone shows up as 42.
    T value = T(42);
    stream >> value;
    return QString::number(value);
}

QString readByteArray(IModelStream &stream)
{
    QByteArray value("junk");
    stream >> value;
    return describe(value);
}

QString readString(IModelStream &stream)
{
    QString value(QStringLiteral("junk"));
    stream >> value;
    return describe(value);
}

// Expects the stream to replace the pointer, either with null or with an array from new[] that the
// caller must release. The local array is only a recognisable start value and must never reach
// delete[].
QString readCharPointer(IModelStream &stream)
{
    char junk[] = "junk";
    char *value = junk;
    stream >> value;
    if (!value)
        return describe(QByteArray());
    // The description is a separate string, so it has to be built before the array it is taken
    // from is released.
    const QString text = describe(QByteArray(value));
    delete[] value;
    return text;
}

QString readDouble(IModelStream &stream)
{
    double value = 42.0;
    stream >> value;
    return describe(value);
}

// The float is widened before it is printed, so the text shows the float's exact value. Expected
// values must be widened the same way, as in describe(double(0.1f)).
QString readFloat(IModelStream &stream)
{
    float value = 42.0f;
    stream >> value;
    return describe(double(value));
}

// Past the end, Qt gives an empty string that may or may not be null.
QString readStringEmptiness(IModelStream &stream)
{
    QString value(QStringLiteral("junk"));
    stream >> value;
    // Only the null and empty cases are merged. Text that should not have arrived is still
    // described in full, so a failing row shows what was read.
    return value.isEmpty() ? QStringLiteral("<empty>") : describe(value);
}

QString readByteArrayEmptiness(IModelStream &stream)
{
    QByteArray value("junk");
    stream >> value;
    return value.isEmpty() ? QStringLiteral("<empty>") : describe(value);
}

QString readRaw3(IModelStream &stream)
{
    // A byte that the read does not fill stays 'x' and appears as 78 in the hex. The explicit
    // length of 3 below keeps a zero byte in the middle from ending the array.
    char data[3] = {'x', 'x', 'x'};
    stream.readRawData(data, 3);
    return describe(QByteArray(data, 3));
}

} // namespace

// Test columns hold their values as meta types, so each type used in addColumn and QFETCH has to
// be declared. The macro specialises a Qt template and therefore stands at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(QDataStream::Status)
Q_DECLARE_METATYPE(QDataStream::ByteOrder)
Q_DECLARE_METATYPE(QDataStream::FloatingPointPrecision)

class tst_QtDataStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a private slot once for each row filled in by the slot of the same name with
    // _data added. Slots without such a partner run once.
    void forms_data();
    void forms();
    void rawData();
    void readPastEnd_data();
    void readPastEnd();
    void failedFollowsStatus_data();
    void failedFollowsStatus();
    void setFailedMarksCorruptData();
    void keepsDataStreamSettings_data();
    void keepsDataStreamSettings();
    void progressDefaultsDoNothing();
};

// Every operation of the adapter: a row with a writer checks the bytes it produces, a row with a
// reader checks the value read from the bytes, which must use them all.
void tst_QtDataStream::forms_data()
{
    // Each row must supply its values in this column order and with these exact types, and QFETCH
    // finds a column by its name. Rename a column only together with the variable fetched from it.
    QTest::addColumn<Writer>("write");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QByteArray>("bytes");
    // A plain string literal streamed into a row is stored as a QString, so the expected texts
    // need no conversion.
    QTest::addColumn<QString>("value");

    // These typed nulls match the column types, which a bare nullptr would not. For the same
    // reason each lambda is wrapped in Writer(), which turns it into a function pointer; this
    // works only while the lambda captures nothing.
    const Writer noWrite = nullptr;
    const Reader noRead = nullptr;

    // Byte arrays travel as Latin-1 strings.
    QTest::newRow("byte array ab") << Writer([](IModelStream &s) { s << QByteArray("ab"); })
                                   << &readByteArray << fromHex("00000004 0061 0062") << "6162";
    // The explicit length puts the zero inside the array, yet only the "a" before it is written: a
    // byte count of 2 and one character. Since the "b" is lost, the row has no reader.
    QTest::newRow("byte array ends at zero")
        << Writer([](IModelStream &s) { s << QByteArray("a\0b", 3); }) << noRead
        << fromHex("00000002 0061") << QString();
    // Each byte widens to the UTF-16 unit with the same number, so e9 becomes 00e9. The leading
    // count is in bytes, not characters: two characters give 4.
    QTest::newRow("byte array high latin-1")
        << Writer([](IModelStream &s) { s << QByteArray("\xe9\xff"); }) << &readByteArray
        << fromHex("00000004 00e9 00ff") << "e9ff";
    // An empty array is written with a count of zero, not with the ffffffff that marks a null
    // string.
    QTest::newRow("byte array empty") << Writer([](IModelStream &s) { s << QByteArray(""); })
                                      << noRead << fromHex("00000000") << QString();
    QTest::newRow("byte array from one character")
        << noWrite << &readByteArray << fromHex("00000002 0061") << "61";
    // U+20AC has no Latin-1 counterpart, so reading it into a byte array gives a question mark,
    // 3f. No byte array would write this form, hence no writer.
    QTest::newRow("byte array from euro sign")
        << noWrite << &readByteArray << fromHex("00000002 20ac") << "3f";

    // A string is a 32-bit byte count followed by big-endian UTF-16 units.
    QTest::newRow("string ab") << Writer([](IModelStream &s) { s << QStringLiteral("ab"); })
                               << &readString << fromHex("00000004 0061 0062") << "\"ab\"";
    QTest::newRow("string euro sign")
        << Writer([](IModelStream &s) { s << QString(QChar(0x20ac)); }) << &readString
        << fromHex("00000002 20ac") << describe(QString(QChar(0x20ac)));
    // Null and empty strings must survive the trip as different values: null has the count
    // ffffffff and no data, while the empty string of the next row has the count 0.
    QTest::newRow("string null") << Writer([](IModelStream &s) { s << QString(); }) << &readString
                                 << fromHex("ffffffff") << "<null>";
    QTest::newRow("string empty") << Writer([](IModelStream &s) { s << QStringLiteral(""); })
                                  << &readString << fromHex("00000000") << "\"\"";
    // One character beyond U+FFFF takes two UTF-16 units. Here 0x1F600 minus 0x10000 is 0xF600,
    // whose upper ten bits give d83d and lower ten bits de00, so the count is 4.
    QTest::newRow("string surrogate pair")
        << Writer([](IModelStream &s) { s << QString::fromUcs4(U"\U0001F600", 1); }) << &readString
        << fromHex("00000004 d83d de00") << describe(QString::fromUcs4(U"\U0001F600", 1));

    // A char pointer has a form of its own: the count includes the terminating zero and the bytes
    // are not widened, so "ab" is 3 followed by 61 62 00.
    QTest::newRow("char* ab") << Writer([](IModelStream &s) { s << "ab"; }) << &readCharPointer
                              << fromHex("00000003 616200") << "6162";
    // Because the terminator is counted, an empty string has the count 1. That leaves the count 0
    // free to mean a null pointer, as in the next row.
    QTest::newRow("char* empty") << Writer([](IModelStream &s) { s << ""; }) << &readCharPointer
                                 << fromHex("00000001 00") << "";
    QTest::newRow("char* null") << Writer(
        [](IModelStream &s) { s << static_cast<const char *>(nullptr); })
                                << &readCharPointer << fromHex("00000000") << "<null>";

    // The bytes are the IEEE 754 double, highest byte first. For 1.0 the sign is 0, the biased
    // exponent 1023 is 3ff and the fraction is zero.
    QTest::newRow("double 1.0") << Writer([](IModelStream &s) { s << 1.0; }) << &readDouble
                                << fromHex("3ff00000 00000000") << "1";
    // -2.5 is -1.25 times 2, so the exponent is 1024 or 400, the sign bit turns it into c00, and
    // the fraction 0.25 gives the following 4.
    QTest::newRow("double -2.5") << Writer([](IModelStream &s) { s << -2.5; }) << &readDouble
                                 << fromHex("c0040000 00000000") << "-2.5";
    // With the default double precision a float also takes eight bytes, the same ones as the
    // double 1.0 above.
    QTest::newRow("float 1.0") << Writer([](IModelStream &s) { s << 1.0f; }) << &readFloat
                               << fromHex("3ff00000 00000000") << "1";
    QTest::newRow("float 0.1") << Writer([](IModelStream &s) { s << 0.1f; }) << &readFloat
                               << fromHex("3fb99999 a0000000") << describe(double(0.1f));
    // A float goes out as a double, so a double reads it back: the float's value, not 0.1.
    QTest::newRow("float 0.1 read as double")
        << Writer([](IModelStream &s) { s << 0.1f; }) << &readDouble << fromHex("3fb99999 a0000000")
        << describe(double(0.1f));

    // An unsigned long travels in four bytes even on platforms where it has eight in memory. This
    // is the largest value that fits the form.
    QTest::newRow("unsigned long max32")
        << Writer([](IModelStream &s) { s << static_cast<unsigned long>(0xffffffffUL); })
        << &readNumber<unsigned long> << fromHex("ffffffff") << "4294967295";
    QTest::newRow("unsigned long 1")
        << Writer([](IModelStream &s) { s << static_cast<unsigned long>(1); })
        << &readNumber<unsigned long> << fromHex("00000001") << "1";
    // The sign must be restored from 32 bits: where long has 64 bits, reading ffffffff without
    // sign extension would give 4294967295.
    QTest::newRow("long -1") << Writer([](IModelStream &s) { s << static_cast<long>(-1); })
                             << &readNumber<long> << fromHex("ffffffff") << "-1";
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit a 32-bit
    // long before the minus is applied.
    QTest::newRow("long min32") << Writer(
        [](IModelStream &s) { s << static_cast<long>(-2147483647L - 1); })
                                << &readNumber<long> << fromHex("80000000") << "-2147483648";

    // The highest bit is set, so a detour through a signed type would print a negative number. The
    // distinct hex digits also reveal swapped halves.
    QTest::newRow("quint64") << Writer([](IModelStream &s) {
        s << quint64(Q_UINT64_C(0xfedcba9876543210));
    }) << &readNumber<quint64> << fromHex("fedcba98 76543210")
                             << "18364758544493064720";
    QTest::newRow("qint64 -2") << Writer([](IModelStream &s) { s << qint64(-2); })
                               << &readNumber<qint64> << fromHex("ffffffff fffffffe") << "-2";
    QTest::newRow("quint32") << Writer([](IModelStream &s) { s << quint32(0x80000001u); })
                             << &readNumber<quint32> << fromHex("80000001") << "2147483649";
    QTest::newRow("qint32 1") << Writer([](IModelStream &s) { s << qint32(1); })
                              << &readNumber<qint32> << fromHex("00000001") << "1";
    QTest::newRow("qint32 -1") << Writer([](IModelStream &s) { s << qint32(-1); })
                               << &readNumber<qint32> << fromHex("ffffffff") << "-1";
    // A bool takes four bytes, the same as a qint32 of 1 or 0. These rows check writing only.
    QTest::newRow("bool true") << Writer([](IModelStream &s) { s << true; }) << noRead
                               << fromHex("00000001") << QString();
    QTest::newRow("bool false") << Writer([](IModelStream &s) { s << false; }) << noRead
                                << fromHex("00000000") << QString();
    // This row and the next have the same bytes, fffe. Only the type being read decides between
    // 65534 and -2; the 8-bit rows below do the same with ff.
    QTest::newRow("quint16") << Writer([](IModelStream &s) { s << quint16(0xfffe); })
                             << &readNumber<quint16> << fromHex("fffe") << "65534";
    QTest::newRow("qint16") << Writer([](IModelStream &s) { s << qint16(-2); })
                            << &readNumber<qint16> << fromHex("fffe") << "-2";
    QTest::newRow("quint8") << Writer([](IModelStream &s) { s << quint8(0xff); })
                            << &readNumber<quint8> << fromHex("ff") << "255";
    QTest::newRow("qint8") << Writer([](IModelStream &s) { s << qint8(-1); })
                           << &readNumber<qint8> << fromHex("ff") << "-1";

    // Raw data has no count in front, so the reader must know the length itself. The zero in the
    // middle passes through like any other byte.
    QTest::newRow("raw") << Writer([](IModelStream &s) { s.writeRawData("a\0c", 3); }) << &readRaw3
                         << fromHex("610063") << "610063";
    // Each operator must return the stream so that the next one can follow. The forms are joined
    // without padding: one byte, then four and two for the string, then two.
    QTest::newRow("chained") << Writer(
        [](IModelStream &s) { s << qint8(1) << QStringLiteral("a") << qint16(2); })
                             << noRead << fromHex("01 00000002 0061 0002") << QString();
}

// Runs one row in up to two independent halves. The reader gets the expected bytes and not the
// written ones, so matching mistakes in writing and reading cannot cancel out.
void tst_QtDataStream::forms()
{
    QFETCH(Writer, write);
    QFETCH(Reader, read);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, value);

    // Both sides are compared as spaced hex, so a mismatch prints as readable bytes.
    if (write)
        QCOMPARE(written(write).toHex(' '), bytes.toHex(' '));

    if (read) {
        QDataStream data(bytes);
        CQtDataStream stream(&data);
        QCOMPARE(read(stream), value);
        QCOMPARE(data.status(), QDataStream::Ok);
        QVERIFY(!stream.isFailed());
        // A value can be right although bytes are left over, and those would shift every later
        // read, so the end of the data is checked separately.
        QVERIFY2(data.atEnd(), "the read must take every byte of its form");
    }
}

void tst_QtDataStream::rawData()
{
    QByteArray bytes("ab", 2);
    {
        // Append keeps the "ab" already in the array; with WriteOnly alone the buffer would be
        // truncated on opening.
        QDataStream data(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        CQtDataStream stream(&data);
        stream.writeRawData("xyz", 3);
    }
    QCOMPARE(bytes, QByteArray("abxyz"));

    // Three asked at the end of two: the two arrive, the third byte stays as it was.
    QByteArray two("pq", 2);
    QDataStream data(two);
    CQtDataStream stream(&data);
    // The dashes show which places the read filled: with two bytes available the result is "pq-".
    char buffer[3] = {'-', '-', '-'};
    IModelStream &result = stream.readRawData(buffer, 3);
    // The addresses are compared to prove that the call returns the very stream it was made on, so
    // that calls can be chained.
    QCOMPARE(&result, static_cast<IModelStream *>(&stream));
    QCOMPARE(QByteArray(buffer, 3), QByteArray("pq-"));
    QVERIFY(data.atEnd());
}

// Reads past the end give zeros, empty strings and null pointers, and fail the stream.
void tst_QtDataStream::readPastEnd_data()
{
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("value");

    // The three bytes that did arrive are not made into a number: the result is 0, neither 1 nor
    // the reader's start value 42.
    QTest::newRow("qint32 of 3 bytes") << &readNumber<qint32> << fromHex("000001") << "0";
    QTest::newRow("quint32 of nothing") << &readNumber<quint32> << QByteArray() << "0";
    QTest::newRow("long of 2 bytes") << &readNumber<long> << fromHex("0101") << "0";
    QTest::newRow("unsigned long of 2 bytes")
        << &readNumber<unsigned long> << fromHex("0101") << "0";
    QTest::newRow("qint64 of 4 bytes") << &readNumber<qint64> << fromHex("00000001") << "0";
    QTest::newRow("quint64 of 7 bytes")
        << &readNumber<quint64> << fromHex("01010101 010101") << "0";
    QTest::newRow("qint16 of 1 byte") << &readNumber<qint16> << fromHex("01") << "0";
    QTest::newRow("quint16 of nothing") << &readNumber<quint16> << QByteArray() << "0";
    QTest::newRow("qint8 of nothing") << &readNumber<qint8> << QByteArray() << "0";
    QTest::newRow("quint8 of nothing") << &readNumber<quint8> << QByteArray() << "0";
    QTest::newRow("double of 4 bytes") << &readDouble << fromHex("3ff00000") << "0";
    QTest::newRow("float of nothing") << &readFloat << QByteArray() << "0";
    // The count promises four bytes but only two follow. The "a" that arrived must not be returned
    // as a shortened string.
    QTest::newRow("string of short data")
        << &readStringEmptiness << fromHex("00000004 0061") << "<empty>";
    QTest::newRow("string of nothing") << &readStringEmptiness << QByteArray() << "<empty>";
    // Here even the four-byte count is cut off, so the length itself cannot be read.
    QTest::newRow("string of 3 bytes") << &readStringEmptiness << fromHex("000000") << "<empty>";
    QTest::newRow("byte array of short data")
        << &readByteArrayEmptiness << fromHex("00000004 0061") << "<empty>";
    // The count of 3 includes the terminator, which is absent. The pointer must come back null,
    // and readCharPointer then returns before it reaches delete[].
    QTest::newRow("char* of short data")
        << &readCharPointer << fromHex("00000003 6162") << "<null>";
}

void tst_QtDataStream::readPastEnd()
{
    QFETCH(Reader, read);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, value);

    QDataStream data(bytes);
    CQtDataStream stream(&data);
    // The stream must not count as failed before the read, even over an empty array: reaching the
    // end is no failure until something is asked for.
    QVERIFY(!stream.isFailed());
    QCOMPARE(read(stream), value);
    QCOMPARE(data.status(), QDataStream::ReadPastEnd);
    QVERIFY(stream.isFailed());
}

void tst_QtDataStream::failedFollowsStatus_data()
{
    QTest::addColumn<QDataStream::Status>("status");
    QTest::addColumn<bool>("failed");

    QTest::newRow("ok") << QDataStream::Ok << false;
    QTest::newRow("read past end") << QDataStream::ReadPastEnd << true;
    QTest::newRow("read corrupt data") << QDataStream::ReadCorruptData << true;
    QTest::newRow("write failed") << QDataStream::WriteFailed << true;
}

void tst_QtDataStream::failedFollowsStatus()
{
    QFETCH(QDataStream::Status, status);
    QFETCH(bool, failed);

    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::ReadWrite);
    // The status is set before the adapter exists, so isFailed has to report the state of the data
    // stream it was given, not just failures that happen through the adapter.
    data.setStatus(status);
    CQtDataStream stream(&data);
    QCOMPARE(stream.isFailed(), failed);
    // Failing again keeps the stream failed and the first cause recorded.
    stream.setFailed();
    QVERIFY(stream.isFailed());
    // QDataStream keeps the first status other than Ok. A row starting with ReadPastEnd therefore
    // still has it after setFailed, while the Ok row ends up with ReadCorruptData.
    QCOMPARE(data.status(), failed ? status : QDataStream::ReadCorruptData);
}

void tst_QtDataStream::setFailedMarksCorruptData()
{
    // There are two integers but only the first is read, so unread data remains and the position
    // can be checked: 4 of 8 bytes.
    const QByteArray bytes = fromHex("00000007 00000008");
    QDataStream data(bytes);
    CQtDataStream stream(&data);
    qint32 first = 0;
    stream >> first;
    QCOMPARE(first, 7);
    stream.setFailed();
    QCOMPARE(data.status(), QDataStream::ReadCorruptData);
    QVERIFY(stream.isFailed());
    // The data stream is not touched otherwise: its position stays where the reader left it.
    QCOMPARE(data.device()->pos(), qint64(4));

    // A reader that has nothing but the interface sees the same.
    IModelStream &base = stream;
    QVERIFY(base.isFailed());
}

// The adapter takes the data stream as the caller set it up; it neither resets nor overrides.
void tst_QtDataStream::keepsDataStreamSettings_data()
{
    // The version is an int column because QDataStream itself takes and returns it as an int.
    QTest::addColumn<int>("version");
    QTest::addColumn<QDataStream::ByteOrder>("byteOrder");
    QTest::addColumn<QDataStream::FloatingPointPrecision>("precision");
    QTest::addColumn<QByteArray>("bytes");

    // qint32 1, then float 1.0, then double 1.0
    QTest::newRow("default") << int(QDataStream().version()) << QDataStream::BigEndian
                             << QDataStream::DoublePrecision
                             << fromHex("00000001 3ff0000000000000 3ff0000000000000");
    // Each value is reversed within its own bytes while the order of the values stays: 00000001
    // becomes 01000000, and the f03f of each 1.0 moves to the end.
    QTest::newRow("little endian")
        << int(QDataStream::Qt_5_15) << QDataStream::LittleEndian << QDataStream::DoublePrecision
        << fromHex("01000000 000000000000f03f 000000000000f03f");
    // The precision setting applies to both types, so the double 1.0 shrinks to the same four
    // bytes as the float.
    QTest::newRow("single precision")
        << int(QDataStream::Qt_5_15) << QDataStream::BigEndian << QDataStream::SinglePrecision
        << fromHex("00000001 3f800000 3f800000");
    // Before Qt 4.6 the precision setting does not apply: floats 4 bytes, doubles 8.
    QTest::newRow("qt 4.0") << int(QDataStream::Qt_4_0) << QDataStream::BigEndian
                            << QDataStream::DoublePrecision
                            << fromHex("00000001 3f800000 3ff0000000000000");
}

void tst_QtDataStream::keepsDataStreamSettings()
{
    QFETCH(int, version);
    QFETCH(QDataStream::ByteOrder, byteOrder);
    QFETCH(QDataStream::FloatingPointPrecision, precision);
    QFETCH(QByteArray, bytes);

    QBuffer buffer;
    // The buffer is opened for both directions because the second half of the test reads back what
    // it has just written.
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    QDataStream data(&buffer);
    data.setVersion(version);
    data.setByteOrder(byteOrder);
    data.setFloatingPointPrecision(precision);

    // Captures by reference, so each call compares the settings as they are at that moment with
    // those of the row.
    const auto checkSettings = [&] {
        return data.version() == version && data.byteOrder() == byteOrder
            && data.floatingPointPrecision() == precision;
    };

    {
        CQtDataStream stream(&data);
        QVERIFY(checkSettings());
        stream << qint32(1) << 1.0f << 1.0;
        QVERIFY(checkSettings());
    }
    QCOMPARE(buffer.data().toHex(' '), bytes.toHex(' '));

    // Every other operation once each, written and read back.
    {
        // A second adapter on the same data stream goes on where the first stopped, so its output
        // lies directly behind the bytes already compared.
        CQtDataStream stream(&data);
        // The form holds no type marks, so the reads below must use the same types in the same
        // order. The value 2.0 is exact in single precision too, so the row with four-byte doubles
        // loses nothing.
        stream << QByteArray("a") << QStringLiteral("b") << "c" << 2.0 << 2.0f
               << static_cast<unsigned long>(3) << static_cast<long>(4) << quint64(5) << qint64(6)
               << quint32(7) << qint32(8) << quint16(9) << qint16(10) << quint8(11) << qint8(12);
        stream.writeRawData("r", 1);
        QVERIFY(checkSettings());

        // Skips the three values of the first adapter. The comparison above proved that they take
        // exactly bytes.size() bytes, for example 20 in the default row and 16 for Qt 4.0.
        buffer.seek(bytes.size());
        QByteArray a;
        QString b;
        char *c = nullptr;
        double d = 0;
        float f = 0;
        unsigned long ul = 0;
        long l = 0;
        quint64 u64 = 0;
        qint64 i64 = 0;
        quint32 u32 = 0;
        qint32 i32 = 0;
        quint16 u16 = 0;
        qint16 i16 = 0;
        quint8 u8 = 0;
        qint8 i8 = 0;
        char raw = 0;
        stream >> a >> b >> c >> d >> f >> ul >> l >> u64 >> i64 >> u32 >> i32 >> u16 >> i16 >> u8
            >> i8;
        stream.readRawData(&raw, 1);
        // Copies the text before the array is released. The array belongs to the caller once the
        // stream has handed it out.
        const QByteArray cText(c);
        delete[] c;
        QVERIFY(checkSettings());
        QVERIFY(!stream.isFailed());
        QVERIFY(data.atEnd());
        QCOMPARE(a, QByteArray("a"));
        QCOMPARE(b, QStringLiteral("b"));
        QCOMPARE(cText, QByteArray("c"));
        QCOMPARE(d, 2.0);
        QCOMPARE(f, 2.0f);
        QCOMPARE(ul, 3ul);
        QCOMPARE(l, 4l);
        QCOMPARE(u64, quint64(5));
        QCOMPARE(i64, qint64(6));
        QCOMPARE(u32, quint32(7));
        QCOMPARE(i32, qint32(8));
        QCOMPARE(u16, quint16(9));
        QCOMPARE(i16, qint16(10));
        QCOMPARE(u8, quint8(11));
        QCOMPARE(i8, qint8(12));
        QCOMPARE(raw, 'r');
    }

    // Neither adapter closed or released what it was given.
    QVERIFY(buffer.isOpen());
    QCOMPARE(data.device(), static_cast<QIODevice *>(&buffer));
    QCOMPARE(data.status(), QDataStream::Ok);
}

// Notes each call as text in the order it comes, so a whole run can be compared with a list and an
// unexpected begin or end shows up as an extra entry.
class CRecordingProgress : public IProgressBase
{
public:
    void begin(int total) override { calls << QStringLiteral("begin %1").arg(total); }
    void step(int count) override { calls << QStringLiteral("step %1").arg(count); }
    void end(int total) override { calls << QStringLiteral("end %1").arg(total); }

    QStringList calls;
};

// The plain reporter is what the library builds when it has none: passing it changes nothing,
// and the library itself only ever calls step(1), never begin() or end().
void tst_QtDataStream::progressDefaultsDoNothing()
{
    // The base class can be created and called directly, so a reporter has to override only the
    // operations it needs.
    IProgressBase plain;
    plain.begin(3);
    plain.step(1);
    plain.end(3);

    // Builds a chain of root, child and grandchild. One step for each of the three objects gives
    // the three steps expected below.
    IModelObject root;
    auto *child = new CNodeA(QStringLiteral("child"));
    child->insertInto(&root, nullptr);
    auto *grandchild = new CNodeB;
    grandchild->insertInto(child, nullptr);

    CRecordingProgress recording;
    const QByteArray withPlain = written([&](IModelStream &s) { root.write(&s, &plain, true); });
    const QByteArray withRecording
        = written([&](IModelStream &s) { root.write(&s, &recording, true); });
    QCOMPARE(withPlain.toHex(' '), withRecording.toHex(' '));
    const QStringList threeSteps {QStringLiteral("step 1"), QStringLiteral("step 1"),
                                  QStringLiteral("step 1")};
    QCOMPARE(recording.calls, threeSteps);

    // The list still holds the steps from writing. Without clearing it the read would appear to
    // make six.
    recording.calls.clear();
    QDataStream data(withPlain);
    CQtDataStream stream(&data);
    root.read(&stream, CStreamVersion(1, 0, 0), &recording);
    QVERIFY(!stream.isFailed());
    QCOMPARE(recording.calls, threeSteps);

    // A reporter that keeps the base operations behaves as the plain one.
    class CBaseCalling : public IProgressBase
    {
    public:
        void step(int count) override
        {
            // Calling the base operation from an override must be harmless: the bytes stay equal
            // to those of the plain reporter, and the count still reaches 3.
            IProgressBase::step(count);
            ++steps;
        }
        int steps = 0;
    } baseCalling;
    QCOMPARE(written([&](IModelStream &s) { root.write(&s, &baseCalling, true); }).toHex(' '),
             withPlain.toHex(' '));
    QCOMPARE(baseCalling.steps, 3);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_QtDataStream)
#include "tst_qtdatastream.moc"
