// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <QtTest/QtTest>

#include <limits>

// Lets versions be stored in test columns. The macro needs a public default constructor, copy
// constructor and destructor, so CStreamVersion has to keep them.
Q_DECLARE_METATYPE(CStreamVersion)

namespace {

const int kMin = std::numeric_limits<int>::min();
const int kMax = std::numeric_limits<int>::max();

// Goes through the three getters and not through toString, so checks built on it do not depend on
// the dotted form, which has a test of its own.
QString numbers(const CStreamVersion &v)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(v.majorVersion())
        .arg(v.minorVersion())
        .arg(v.patchVersion());
}

} // namespace

class tst_StreamVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The slots ending in _data fill the rows for the slot they are named after; the others run
    // once.
    void constructors();
    void copyAndAssign();
    void toString_data();
    void toString();
    void comparisons_data();
    void comparisons();
    void streamForm_data();
    void streamForm();
    void readOverwrites();
    void readPastEnd_data();
    void readPastEnd();
};

void tst_StreamVersion::constructors()
{
    const CStreamVersion unset;
    QCOMPARE(numbers(unset), QStringLiteral("(-1, -1, -1)"));
    QCOMPARE(numbers(CStreamVersion(3, 4, 5)), QStringLiteral("(3, 4, 5)"));
    // The constructor with two numbers sets the patch to 0, not to the -1 of an unset version.
    QCOMPARE(numbers(CStreamVersion(3, 4)), QStringLiteral("(3, 4, 0)"));
    // Any int is accepted and kept as given, negative numbers and both limits included; nothing is
    // clamped.
    QCOMPARE(numbers(CStreamVersion(-7, kMax, kMin)),
             QStringLiteral("(-7, %1, %2)").arg(kMax).arg(kMin));
    // The unset version is below every version without negative numbers.
    QVERIFY(unset < CStreamVersion(0, 0, 0));
    QVERIFY(unset < CStreamVersion(0, 0));
}

void tst_StreamVersion::copyAndAssign()
{
    const CStreamVersion original(1, 2, 3);
    CStreamVersion copy(original);
    QCOMPARE(numbers(copy), QStringLiteral("(1, 2, 3)"));
    CStreamVersion assigned;
    assigned = original;
    QCOMPARE(numbers(assigned), QStringLiteral("(1, 2, 3)"));
    assigned = CStreamVersion(9, 8);
    QCOMPARE(numbers(assigned), QStringLiteral("(9, 8, 0)"));
    // The copy was made from the same original, and the two assignments to the other object must
    // not have changed it.
    QCOMPARE(numbers(copy), QStringLiteral("(1, 2, 3)"));
}

void tst_StreamVersion::toString_data()
{
    QTest::addColumn<CStreamVersion>("version");
    QTest::addColumn<QString>("text");

    // An unset version has no special text. Its three -1 values print like other numbers, and a
    // minus sign may directly follow a dot.
    QTest::newRow("unset") << CStreamVersion() << "-1.-1.-1";
    QTest::newRow("two numbers") << CStreamVersion(1, 2) << "1.2.0";
    QTest::newRow("record") << CStreamVersion(0, 0, 2) << "0.0.2";
    QTest::newRow("multi-digit") << CStreamVersion(10, 200, 3000) << "10.200.3000";
    QTest::newRow("negatives") << CStreamVersion(-5, 0, -17) << "-5.0.-17";
    QTest::newRow("limits") << CStreamVersion(kMax, kMin, 0) << "2147483647.-2147483648.0";
}

void tst_StreamVersion::toString()
{
    QFETCH(CStreamVersion, version);
    QFETCH(QString, text);
    QCOMPARE(version.toString(), text);
}

// Each row names the true order of a and b; every operator is checked both ways round.
void tst_StreamVersion::comparisons_data()
{
    QTest::addColumn<CStreamVersion>("a");
    QTest::addColumn<CStreamVersion>("b");
    QTest::addColumn<int>("order"); // -1: a < b, 0: equal, 1: a > b

    QTest::newRow("unset < 0.0.0") << CStreamVersion() << CStreamVersion(0, 0, 0) << -1;
    QTest::newRow("unset == unset") << CStreamVersion() << CStreamVersion(-1, -1, -1) << 0;
    QTest::newRow("0.0.1 < 0.0.2") << CStreamVersion(0, 0, 1) << CStreamVersion(0, 0, 2) << -1;
    QTest::newRow("0.0.2 == 0.0.2") << CStreamVersion(0, 0, 2) << CStreamVersion(0, 0, 2) << 0;
    QTest::newRow("0.1.0 > 0.0.2") << CStreamVersion(0, 1, 0) << CStreamVersion(0, 0, 2) << 1;
    QTest::newRow("1.0.0 > 0.9.9") << CStreamVersion(1, 0, 0) << CStreamVersion(0, 9, 9) << 1;
    QTest::newRow("1.2 == 1.2.0") << CStreamVersion(1, 2) << CStreamVersion(1, 2, 0) << 0;
    // The numbers are compared from left to right and the first difference decides. Here 1 against
    // 0 settles it, however large the minor and patch of the other version are.
    QTest::newRow("major decides over larger rest")
        << CStreamVersion(1, 0, 0) << CStreamVersion(0, kMax, kMax) << 1;
    QTest::newRow("minor decides over larger patch")
        << CStreamVersion(2, 3, 0) << CStreamVersion(2, 2, 100) << 1;
    QTest::newRow("negative major") << CStreamVersion(-1, 5, 5) << CStreamVersion(0, 0, 0) << -1;
    // The majors are equal, so -1 against 0 decides, and the patches 9 and -5, which point the
    // other way, are not looked at.
    QTest::newRow("negative minor") << CStreamVersion(0, -1, 9) << CStreamVersion(0, 0, -5) << -1;
    QTest::newRow("negative patch") << CStreamVersion(1, 2, -3) << CStreamVersion(1, 2, 3) << -1;
    // The distance between the limits does not fit an int, so an order worked out by subtraction
    // would overflow here. The numbers have to be compared directly.
    QTest::newRow("int limits") << CStreamVersion(kMin, 0, 0) << CStreamVersion(kMax, 0, 0) << -1;
    QTest::newRow("patch limits") << CStreamVersion(0, 0, kMax) << CStreamVersion(0, 0, kMin) << 1;
}

void tst_StreamVersion::comparisons()
{
    QFETCH(CStreamVersion, a);
    QFETCH(CStreamVersion, b);
    QFETCH(int, order);

    // The row's order is turned into the expected result of each operator. With -1, the operators
    // <, <= and != must hold and the other three must not.
    QCOMPARE(a < b, order < 0);
    QCOMPARE(a > b, order > 0);
    QCOMPARE(a <= b, order <= 0);
    QCOMPARE(a >= b, order >= 0);
    QCOMPARE(a == b, order == 0);
    QCOMPARE(a != b, order != 0);

    // With the operands swapped the expected order is reversed, so the row for 0.0.1 and 0.0.2
    // also checks that 0.0.2 is the greater one.
    QCOMPARE(b<a, order> 0);
    QCOMPARE(b > a, order < 0);
    QCOMPARE(b <= a, order >= 0);
    QCOMPARE(b >= a, order <= 0);
    QCOMPARE(b == a, order == 0);
    QCOMPARE(b != a, order != 0);

    // A version equals itself under every operator.
    QVERIFY(a == a && a <= a && a >= a && !(a != a) && !(a < a) && !(a > a));
}

void tst_StreamVersion::streamForm_data()
{
    QTest::addColumn<CStreamVersion>("version");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("0.0.2") << CStreamVersion(0, 0, 2) << fromHex("00000000 00000000 00000002");
    // The unset version is written as three ordinary -1 values and reads back as unset, without a
    // marker of its own.
    QTest::newRow("unset") << CStreamVersion() << fromHex("ffffffff ffffffff ffffffff");
    QTest::newRow("1.2.3") << CStreamVersion(1, 2, 3) << fromHex("00000001 00000002 00000003");
    // All twelve bytes are different, so exchanged fields and a wrong byte order would both be
    // visible.
    QTest::newRow("order of fields") << CStreamVersion(0x01020304, 0x05060708, 0x090a0b0c)
                                     << fromHex("01020304 05060708 090a0b0c");
    QTest::newRow("limits") << CStreamVersion(kMin, kMax, -2)
                            << fromHex("80000000 7fffffff fffffffe");
}

void tst_StreamVersion::streamForm()
{
    QFETCH(CStreamVersion, version);
    QFETCH(QByteArray, bytes);

    const QByteArray out = written([&](IModelStream &s) { version.write(&s); });
    QCOMPARE(out.toHex(' '), bytes.toHex(' '));

    QDataStream data(bytes);
    CQtDataStream stream(&data);
    // No row contains a 7, so a number the read failed to replace would stand out.
    CStreamVersion read(7, 7, 7);
    read.read(&stream);
    QCOMPARE(numbers(read), numbers(version));
    QVERIFY(read == version);
    QVERIFY(!stream.isFailed());
    // A version takes exactly twelve bytes. Reading more or fewer would misplace whatever follows
    // it in a stream.
    QVERIFY(data.atEnd());
}

void tst_StreamVersion::readOverwrites()
{
    // Zeros replace what was there, each number from its own four bytes.
    const QByteArray bytes = fromHex("00000000 00000000 00000000 00000004 00000005 00000006");
    QDataStream data(bytes);
    CQtDataStream stream(&data);
    CStreamVersion version(1, 2, 3);
    version.read(&stream);
    QCOMPARE(numbers(version), QStringLiteral("(0, 0, 0)"));
    // The second read goes on at byte 12, where the first one stopped, and takes the other three
    // numbers.
    version.read(&stream);
    QCOMPARE(numbers(version), QStringLiteral("(4, 5, 6)"));
    QVERIFY(data.atEnd());
}

void tst_StreamVersion::readPastEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("read");

    QTest::newRow("nothing") << QByteArray() << "(0, 0, 0)";
    QTest::newRow("major only") << fromHex("00000001") << "(1, 0, 0)";
    // The two bytes left for the minor number are not used in part. It becomes 0, and so does the
    // patch after it, while the major number already read is kept.
    QTest::newRow("minor cut") << fromHex("00000001 0002") << "(1, 0, 0)";
    QTest::newRow("patch cut") << fromHex("00000001 00000002 000003") << "(1, 2, 0)";
}

void tst_StreamVersion::readPastEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, read);

    QDataStream data(bytes);
    CQtDataStream stream(&data);
    // None of these start values may survive: a number that cannot be read becomes 0 and does not
    // keep its old value.
    CStreamVersion version(7, 8, 9);
    version.read(&stream);
    QCOMPARE(numbers(version), read);
    // The numbers alone do not reveal the failure, since empty input gives the same (0, 0, 0) as a
    // stored 0.0.0. Callers have to ask the stream.
    QVERIFY(stream.isFailed());
}

QTEST_GUILESS_MAIN(tst_StreamVersion)
#include "tst_streamversion.moc"
