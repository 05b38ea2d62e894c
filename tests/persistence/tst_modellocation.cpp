// SPDX-License-Identifier: MIT
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtTest/QtTest>

#include <utility>
#include <vector>

namespace {

// document
//   c0
//     c00
//     c01
//     c02
//       c020
//   c1
void buildShape(CTestDocument *document)
{
    // The order of the calls gives the indices used below: c0 is 0 and c1 is 1 in the document,
    // c02 is 2 in c0. Changing it breaks the expected paths.
    IModelObject *c0 = addNode(document, QStringLiteral("c0"));
    addNode(c0, QStringLiteral("c00"));
    addNode(c0, QStringLiteral("c01"));
    IModelObject *c02 = addNode(c0, QStringLiteral("c02"));
    addNode(c02, QStringLiteral("c020"));
    addNode(document, QStringLiteral("c1"));
}

// Walks from the document down, root first.
IModelObject *walk(IModelObject *object, const QVector<int> &route)
{
    // The route must fit the tree, since each step uses the child found by the one before. {0, 2}
    // goes to c0 and then to c02.
    for (int index : route)
        object = object->child(index);
    return object;
}

} // namespace

class tst_ModelLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void paths_data();
    void paths();
    void locationsInAnyOrder();
    void readCounts_data();
    void readCounts();
    void readAppends();
    void resolveAfterDeletion_data();
    void resolveAfterDeletion();
    void resolveMisfit_data();
    void resolveMisfit();
};

void tst_ModelLocation::initTestCase()
{
    testFactory();
}

void tst_ModelLocation::paths_data()
{
    // The same path in two orders: route runs from the document down, indices from the object up,
    // and bytes holds the count and then the indices as four-byte numbers. c02 has route {0, 2}
    // and indices {2, 0}.
    QTest::addColumn<QVector<int>>("route");
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<QByteArray>("bytes");

    // The document has no place in a parent, so its path is empty and just the zero count is
    // written.
    QTest::newRow("document") << QVector<int> {} << QVector<int> {} << fromHex("00000000");
    QTest::newRow("first child") << QVector<int> {0} << QVector<int> {0}
                                 << fromHex("00000001 00000000");
    QTest::newRow("second child") << QVector<int> {1} << QVector<int> {1}
                                  << fromHex("00000001 00000001");
    QTest::newRow("third child of first child")
        << QVector<int> {0, 2} << QVector<int> {2, 0} << fromHex("00000002 00000002 00000000");
    QTest::newRow("second child of first child")
        << QVector<int> {0, 1} << QVector<int> {1, 0} << fromHex("00000002 00000001 00000000");
    // This path reads the same both ways; the two-level rows are the ones that fix the order.
    QTest::newRow("three levels") << QVector<int> {0, 2, 0} << QVector<int> {0, 2, 0}
                                  << fromHex("00000003 00000000 00000002 00000000");
}

void tst_ModelLocation::paths()
{
    QFETCH(QVector<int>, route);
    QFETCH(QVector<int>, indices);
    QFETCH(QByteArray, bytes);

    DocumentHolder holder;
    buildShape(holder.document);
    IModelObject *object = walk(holder.document, route);

    const CModelLocation location(object);
    QCOMPARE(location.indices(), indices);
    QCOMPARE(location.resolve(holder.document), object);
    // Resolving does not use the path up.
    QCOMPARE(location.resolve(holder.document), object);
    const CModelLocation copy(location);
    QCOMPARE(copy.indices(), indices);

    const QByteArray out = written([&](IModelStream &s) { location.write(&s); });
    QCOMPARE(out.toHex(' '), bytes.toHex(' '));

    // Reads the row's bytes and not those just written, so reading and writing are checked apart.
    QDataStream data(bytes);
    CQtDataStream stream(&data);
    CModelLocation read;
    read.read(&stream, CStreamVersion(1, 0, 0));
    QVERIFY(!stream.isFailed());
    QVERIFY(data.atEnd());
    QCOMPARE(read.indices(), indices);
    QCOMPARE(read.resolve(holder.document), object);

    // A document of the same shape gives its own object at the same place.
    DocumentHolder other;
    buildShape(other.document);
    IModelObject *there = read.resolve(other.document);
    QCOMPARE(there, walk(other.document, route));
    // Tells a path from a remembered pointer: a location that held on to the object it found first
    // would return that one here.
    QVERIFY(there != object);
    QCOMPARE(there->name(), object->name());
}

// Locations made one after another, over more places than any few recent ones, with repeats
// near and far apart: each still names its own object.
void tst_ModelLocation::locationsInAnyOrder()
{
    DocumentHolder holder;
    buildShape(holder.document);
    // Grows while it is walked, so the loop goes by index. Each object adds its children, which
    // gives document, c0, c1, c00, c01, c02, c020: the 7 checked below.
    QList<IModelObject *> objects {holder.document};
    for (int i = 0; i < objects.size(); ++i) {
        for (int j = 0; j < objects.at(i)->childSize(); ++j)
            objects.append(objects.at(i)->child(j));
    }
    QCOMPARE(objects.size(), 7);

    std::vector<std::pair<IModelObject *, CModelLocation>> made;
    for (int step = 0; step < 60; ++step) {
        // Picks 0, 1, 4, 3, 3, 5, 3, 2 for the first eight steps, with an immediate repeat and one
        // two steps apart.
        IModelObject *object = objects.at((step * step + step / 3) % objects.size());
        made.emplace_back(object, CModelLocation(object));
    }
    // Checked after all are made, so a later location that disturbed an earlier one is noticed.
    for (const auto &entry : made) {
        int depth = 0;
        // The document has no parent, so it gets depth 0; each level below adds one index.
        for (const QObject *up = entry.first->parent(); up; up = up->parent())
            ++depth;
        QCOMPARE(entry.second.indices().size(), depth);
        QCOMPARE(entry.second.resolve(holder.document), entry.first);
    }
}

void tst_ModelLocation::readCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<bool>("failed");
    // Bytes taken by the read, which shows that it stops at the damage and leaves what follows
    // alone.
    QTest::addColumn<int>("consumed");

    // The 5 behind the count belongs to whatever comes next and must stay unread.
    QTest::newRow("zero count") << fromHex("00000000 00000005") << QVector<int> {} << false << 4;
    QTest::newRow("negative count") << fromHex("ffffffff 00000005") << QVector<int> {} << true << 4;
    QTest::newRow("most negative count")
        << fromHex("80000000 00000005 00000006") << QVector<int> {} << true << 4;
    QTest::newRow("count only") << fromHex("00000001") << QVector<int> {} << true << 4;
    QTest::newRow("count cut") << fromHex("000000") << QVector<int> {} << true << 3;
    QTest::newRow("second index missing")
        << fromHex("00000002 00000001") << QVector<int> {1} << true << 8;
    // Indices read before the data ends are kept: the location holds {1}, and the stream has
    // failed after 4 + 4 + 2 bytes.
    QTest::newRow("second index cut")
        << fromHex("00000002 00000001 0000") << QVector<int> {1} << true << 10;
    // The count alone does not size anything.
    QTest::newRow("huge count") << fromHex("7fffffff 00000003") << QVector<int> {3} << true << 8;
    // A negative index is no fault of the stream; it is refused when resolved, as resolveMisfit
    // checks.
    QTest::newRow("negative index kept")
        << fromHex("00000001 ffffffff") << QVector<int> {-1} << false << 8;
}

void tst_ModelLocation::readCounts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<int>, indices);
    QFETCH(bool, failed);
    QFETCH(int, consumed);

    QDataStream data(bytes);
    CQtDataStream stream(&data);
    CModelLocation location;
    location.read(&stream, CStreamVersion());
    QCOMPARE(location.indices(), indices);
    QCOMPARE(stream.isFailed(), failed);
    QCOMPARE(data.device()->pos(), qint64(consumed));
}

void tst_ModelLocation::readAppends()
{
    DocumentHolder holder;
    buildShape(holder.document);
    CModelLocation location(walk(holder.document, {0, 2}));
    QCOMPARE(location.indices(), (QVector<int> {2, 0}));

    const QByteArray bytes = fromHex("00000002 00000007 00000008");
    QDataStream data(bytes);
    CQtDataStream stream(&data);
    // Reading adds to the path already there, so a fresh path needs an empty location. {2, 0}
    // followed by 7 and 8 gives four indices.
    location.read(&stream, CStreamVersion());
    QCOMPARE(location.indices(), (QVector<int> {2, 0, 7, 8}));
}

// A location is a position: after a deletion it finds what stands there now, or nothing.
void tst_ModelLocation::resolveAfterDeletion_data()
{
    QTest::addColumn<int>("children");
    QTest::addColumn<QString>("found");

    // After c0 is destroyed, c1 stands at 0 and c2 at 1, so index 1 now leads to c2.
    QTest::newRow("a third child moves up") << 3 << "c2";
    // A null name stands for no object found; the test then takes its other branch.
    QTest::newRow("no second child left") << 2 << QString();
}

void tst_ModelLocation::resolveAfterDeletion()
{
    QFETCH(int, children);
    QFETCH(QString, found);

    DocumentHolder holder;
    for (int i = 0; i < children; ++i)
        addNode(holder.document, QStringLiteral("c%1").arg(i));
    const CModelLocation second(holder.document->child(1));
    QCOMPARE(second.resolve(holder.document)->name(), QStringLiteral("c1"));

    holder.document->child(0)->destroy();
    IModelObject *object = second.resolve(holder.document);
    if (found.isNull()) {
        QCOMPARE(object, static_cast<IModelObject *>(nullptr));
    } else {
        QVERIFY(object);
        QCOMPARE(object->name(), found);
    }
    QCOMPARE(second.indices(), QVector<int> {1});
}

// Paths that do not fit the tree, as a damaged file or a stale record gives them.
void tst_ModelLocation::resolveMisfit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("emptyDocument");

    QTest::newRow("index too big") << fromHex("00000001 00000005") << false;
    QTest::newRow("index one past the end") << fromHex("00000001 00000002") << false;
    QTest::newRow("negative index") << fromHex("00000001 ffffffff") << false;
    QTest::newRow("most negative index") << fromHex("00000001 80000000") << false;
    // Indices are stored from the object up, so the last one is applied first: 0 leads to c0,
    // whose children are 0 to 2, and 3 misses.
    QTest::newRow("deep index too big") << fromHex("00000002 00000003 00000000") << false;
    QTest::newRow("deep negative index") << fromHex("00000002 ffffffff 00000000") << false;
    // Index 1 leads to c1, which has no child 0.
    QTest::newRow("through a leaf") << fromHex("00000002 00000000 00000001") << false;
    // c0, c02 and c020 are found; the fourth step fails, as c020 has no children.
    QTest::newRow("through a deep leaf")
        << fromHex("00000004 00000000 00000000 00000002 00000000") << false;
    QTest::newRow("below a grandchild leaf")
        << fromHex("00000003 00000000 00000000 00000000") << false;
    QTest::newRow("child of an empty document") << fromHex("00000001 00000000") << true;
}

void tst_ModelLocation::resolveMisfit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, emptyDocument);

    DocumentHolder holder;
    if (!emptyDocument)
        buildShape(holder.document);

    QDataStream data(bytes);
    CQtDataStream stream(&data);
    CModelLocation location;
    location.read(&stream, CStreamVersion());
    // The damage is in the meaning of the path and not in its bytes, so reading succeeds and
    // resolve() is what gives null.
    QVERIFY(!stream.isFailed());
    QVERIFY(data.atEnd());
    QCOMPARE(location.resolve(holder.document), static_cast<IModelObject *>(nullptr));
    // The empty path still finds the document, whatever its shape.
    QCOMPARE(CModelLocation().resolve(holder.document),
             static_cast<IModelObject *>(holder.document));
}

QTEST_GUILESS_MAIN(tst_ModelLocation)
#include "tst_modellocation.moc"
