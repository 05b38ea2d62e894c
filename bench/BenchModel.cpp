// SPDX-License-Identifier: MIT
#include "BenchModel.h"

#include "FileHelpers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <unistd.h>

namespace {

// Builds trees of named, cross-referencing objects as flat records or as a live document, and
// writes the flat form to disk with a bare QDataStream. The flat and live grouped builders must
// agree on names, order and references, since the save floor benchmark compares the two resulting
// files byte for byte. The remaining functions give the benchmarks temporary paths, timing, memory
// readings and one process-wide map of results.
const quint32 kDefaultColor = 0xff7a7a7a;

void writeVersion(QDataStream &stream, qint32 major, qint32 minor, qint32 patch)
{
    stream << major << minor << patch;
}

} // namespace

bool writePlainDocument(const QString &path, const PlainDocument &document)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&file);
    stream << document.formatName;
    writeVersion(stream, 1, 0, 0);
    writeVersion(stream, 0, 0, 1);
    // Pre-order with each record's child count in front of its children: every child record
    // follows its class name directly, as a recursive write nests them.
    const int count = int(document.records.size());
    for (int i = 0; i < count; ++i) {
        const PlainRecord &record = document.records.at(i);
        // The root carries no class name; a reader creates it before reading its record.
        if (i > 0)
            stream << record.className;
        writeVersion(stream, 0, 0, 2);
        stream << record.name;
        // Each channel goes out as its own 32-bit integer, so 0xff7a7a7a becomes 122, 122, 122,
        // 255.
        stream << qint32(qRed(record.color)) << qint32(qGreen(record.color))
               << qint32(qBlue(record.color)) << qint32(qAlpha(record.color));
        stream << qint32(1) << record.childCount;
    }
    stream << QString();
    const qint32 *refs = document.refData.constData();
    // References form a second pass in the same record order. A record without any still writes
    // its version and a zero count, which keeps a reader in step.
    for (int i = 0; i < count; ++i) {
        const PlainRecord &record = document.records.at(i);
        writeVersion(stream, 0, 0, 1);
        stream << record.refCount;
        // Locations vary in length, so the pointer can only walk forward from refFirst: 2, 5, 1 is
        // one location of two indices.
        const qint32 *location = refs + record.refFirst;
        for (qint32 r = 0; r < record.refCount; ++r) {
            const qint32 length = *location++;
            stream << length;
            for (qint32 k = 0; k < length; ++k)
                stream << *location++;
        }
    }
    // Closing flushes buffered bytes, so the file error is checked only afterwards.
    file.close();
    return stream.status() == QDataStream::Ok && file.error() == QFileDevice::NoError;
}

QString nodeName(int index)
{
    return QStringLiteral("N") + QString::number(index);
}

static QString groupName(int index)
{
    return QStringLiteral("G") + QString::number(index);
}

PlainDocument plainGroupedDocument(int groups, int leaves, const QString &documentName)
{
    PlainDocument document;
    document.formatName = QStringLiteral("TestDocument");
    // Two groups of three leaves need 1 + 2 + 6 = 9 records and 2 * 2 + 3 * 6 = 22 integers.
    document.records.reserve(1 + groups + groups * leaves);
    document.refData.reserve(2 * groups + 3 * groups * leaves);
    const QString className = QStringLiteral("CNodeA");
    document.records.append({QString(), documentName, kDefaultColor, groups, 0, 0});
    for (int g = 0; g < groups; ++g) {
        // The modulo makes the last group refer to the first; a single group refers to itself.
        const int next = (g + 1) % groups;
        document.records.append(
            {className, groupName(g), kDefaultColor, leaves, 1, int(document.refData.size())});
        document.refData << 1 << next;
        for (int i = 0; i < leaves; ++i) {
            // refFirst is the size of refData before this record's integers are appended, so the
            // append must come first. Leaf numbers run on across groups: group 2, leaf 5 of 1000
            // is N2005.
            document.records.append({className, nodeName(g * leaves + i), kDefaultColor, 0, 1,
                                     int(document.refData.size())});
            document.refData << 2 << i << next;
        }
    }
    return document;
}

CTestDocument *liveGroupedDocument(int groups, int leaves, const QString &documentName)
{
    auto *document = new CTestDocument(documentName);
    document->newDocument();
    QVector<IModelObject *> groupNodes;
    groupNodes.reserve(groups);
    for (int g = 0; g < groups; ++g) {
        auto *group = CNodeA::withStoredName(groupName(g));
        group->insertInto(document, nullptr);
        groupNodes.append(group);
        for (int i = 0; i < leaves; ++i)
            CNodeA::withStoredName(nodeName(g * leaves + i))->insertInto(group, nullptr);
    }
    // References wait for a second pass because each group but the last points to one created
    // after it.
    for (int g = 0; g < groups; ++g) {
        IModelObject *group = groupNodes.at(g);
        IModelObject *next = groupNodes.at((g + 1) % groups);
        group->addReference(next, nullptr);
        for (int i = 0; i < leaves; ++i)
            group->child(i)->addReference(next->child(i), nullptr);
    }
    return document;
}

// Needs n of at least 1, or the range of the distribution is invalid. Each child takes 20
// integers, ten pairs of length 1 and an index, so child 3 starts at 60. Picks may repeat or hit
// the child itself.
PlainDocument plainReferencingDocument(int n, const QString &documentName)
{
    PlainDocument document;
    document.formatName = QStringLiteral("TestDocument");
    document.records.reserve(1 + n);
    document.refData.reserve(20 * n);
    const QString className = QStringLiteral("CNodeA");
    document.records.append({QString(), documentName, kDefaultColor, n, 0, 0});
    // The fixed seed repeats the same references on every run with the same standard library.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int i = 0; i < n; ++i) {
        document.records.append(
            {className, nodeName(i), kDefaultColor, 0, 10, int(document.refData.size())});
        for (int r = 0; r < 10; ++r)
            document.refData << 1 << pick(random);
    }
    return document;
}

QVector<QString> shuffledNames(int n)
{
    QVector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(4242));
    QVector<QString> names;
    names.reserve(n);
    // Padding to eight digits, 42 to 00000042, makes text order match numeric order.
    for (int value : order)
        names.append(QStringLiteral("%1").arg(value, 8, 10, QLatin1Char('0')));
    return names;
}

QString benchFilePath(const QString &fileName)
{
    const QString shm = QStringLiteral("/dev/shm");
    // A missing directory is not writable either, so both cases fall back to the temporary path.
    const QString dir = QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    // The process id keeps runs that share the machine apart.
    return dir + QStringLiteral("/docmodel_bench_%1_").arg(QCoreApplication::applicationPid())
        + fileName;
}

bool sameFileContents(const QString &a, const QString &b)
{
    const QByteArray bytes = fileBytes(a);
    // An empty first file never counts as a match, even against another empty one.
    return !bytes.isEmpty() && bytes == fileBytes(b);
}

// The clock is monotonic with an arbitrary epoch, so only differences between two calls mean
// anything.
double now()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

MemoryProbe probeMemory()
{
    malloc_trim(0);
    MemoryProbe probe {0, 0};
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        long resident = 0;
        // The second field counts resident pages: 1000 pages of 4096 bytes give 4,096,000. If
        // reading fails, the value stays 0.
        if (std::fscanf(statm, "%ld %ld", &size, &resident) == 2)
            probe.residentBytes = double(resident) * double(sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps separately are counted only in hblkhd, hence the sum.
    probe.heapBytes = double(info.uordblks) + double(info.hblkhd);
    return probe;
}

std::map<std::string, Result> &results()
{
    static std::map<std::string, Result> all;
    return all;
}

// The pointer stays valid while other results are added, because map insertions do not move
// entries.
const Result *findResult(const std::string &key)
{
    const auto it = results().find(key);
    return it == results().end() ? nullptr : &it->second;
}

double fastest(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double timeBudget()
{
    if (const char *value = std::getenv("DOCMODEL_BENCH_BUDGET")) {
        // Text that is not a number parses as 0, so it falls back to 60 seconds just as zero and
        // negative values do.
        const double seconds = std::atof(value);
        if (seconds > 0)
            return seconds;
    }
    return 60.0;
}
