// SPDX-License-Identifier: MIT
// Saving and opening a document of a million objects, against floors that move the same bytes
// with a bare QDataStream: from a plain array of structs when writing, into plain QObjects with a
// QString name when reading.

#include "BenchModel.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <utility>

namespace {

const int kGroups = 1000;
const int kLeaves = 1000;
const int kObjects = 1 + kGroups + kGroups * kLeaves; // the document included

// The document is named after its file, so saving it again writes the same bytes.
QString libraryFile()
{
    return benchFilePath(QStringLiteral("save.dm"));
}

QString floorFile()
{
    return benchFilePath(QStringLiteral("floor.dm"));
}

CTestDocument *&sharedDocument()
{
    static CTestDocument *document = nullptr;
    return document;
}

CTestDocument *savedDocument()
{
    CTestDocument *&document = sharedDocument();
    if (!document)
        document = liveGroupedDocument(kGroups, kLeaves, QFileInfo(libraryFile()).fileName());
    return document;
}

const PlainDocument &plainDocument()
{
    static const PlainDocument document
        = plainGroupedDocument(kGroups, kLeaves, QFileInfo(libraryFile()).fileName());
    return document;
}

// Whether this run has written the library's file (a file left by another build does not count).
bool &libraryFileWritten()
{
    static bool written = false;
    return written;
}

bool ensureLibraryFile()
{
    IProgressBase progress;
    if (!libraryFileWritten())
        libraryFileWritten() = savedDocument()->save(libraryFile(), &progress);
    return libraryFileWritten();
}

// What a host with a QProgressDialog does: a percentage for the bar, whether it was cancelled,
// the steps. It also checks that the percentage only rises and ends at 100.
class CBarProgress : public IProgressBase
{
public:
    void step(int count) override { m_steps += count; }
    void progressed(qint64 done, qint64 total) override
    {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent < m_percent)
            m_fell = true;
        m_percent = percent;
    }
    bool wasCanceled() const override { return m_canceled; }

    // Whether the last run rose monotonically to 100 with one step per record.
    bool sound(int records) const { return !m_fell && m_percent == 100 && m_steps == records; }
    void reset()
    {
        m_percent = -1;
        m_steps = 0;
        m_fell = false;
    }

private:
    int m_percent = -1;
    int m_steps = 0;
    bool m_fell = false;
    bool m_canceled = false;
};

void saveLibraryFile(benchmark::State &state, bool reporting)
{
    CTestDocument *document = savedDocument();
    IProgressBase plain;
    CBarProgress bar;
    for (auto _ : state) {
        bar.reset();
        const double start = now();
        const bool saved = document->save(libraryFile(), reporting ? &bar : &plain);
        state.SetIterationTime(now() - start);
        if (!saved)
            state.SkipWithError("save failed");
        if (reporting && !bar.sound(kObjects))
            state.SkipWithError("the percentage did not rise to 100 with a step per record");
        libraryFileWritten() = saved;
    }
    state.counters["objects"] = kObjects;
    state.counters["MB"] = double(QFileInfo(libraryFile()).size()) / 1e6;
}

void BM_Save_docmodel(benchmark::State &state)
{
    saveLibraryFile(state, false);
}

void BM_Save_progress(benchmark::State &state)
{
    saveLibraryFile(state, true);
}

void BM_Save_floor(benchmark::State &state)
{
    const PlainDocument &plain = plainDocument();
    if (!ensureLibraryFile()) {
        state.SkipWithError("the library's file could not be written");
        return;
    }
    for (auto _ : state) {
        const double start = now();
        const bool saved = writePlainDocument(floorFile(), plain);
        state.SetIterationTime(now() - start);
        if (!saved)
            state.SkipWithError("write failed");
    }
    // The floor only counts if it wrote what the library writes.
    if (!sameFileContents(floorFile(), libraryFile()))
        state.SkipWithError("the floor's bytes differ from the library's file");
    state.counters["MB"] = double(QFileInfo(floorFile()).size()) / 1e6;
}

// open() of the million-object file, with an item model following the document when withModel,
// and a reporter that keeps a percentage when reporting.
void openLibraryFile(benchmark::State &state, bool withModel, bool reporting = false)
{
    if (!ensureLibraryFile()) {
        state.SkipWithError("the library's file could not be written");
        return;
    }
    // The saved document is not needed any more; its memory would blur the probes.
    if (CTestDocument *&document = sharedDocument()) {
        document->close();
        document = nullptr;
    }
    CModelItemModel model;
    for (auto _ : state) {
        auto *document = new CTestDocument(QStringLiteral("Untitled"));
        if (withModel)
            model.setDocument(document);
        const MemoryProbe before = probeMemory();
        const double start = now();
        CBarProgress bar;
        const bool opened = document->open(libraryFile(), reporting ? &bar : nullptr);
        state.SetIterationTime(now() - start);
        const MemoryProbe after = probeMemory();
        if (reporting && !bar.sound(kObjects))
            state.SkipWithError("the percentage did not rise to 100 with a step per record");
        if (!opened || document->objectCount(true) != kObjects
            || document->child(kGroups - 1)->child(kLeaves - 1)->reference(0)
                != document->child(0)->child(kLeaves - 1)) {
            state.SkipWithError("open did not rebuild the document");
        }
        if (withModel && model.rowCount() != kGroups)
            state.SkipWithError("the model does not show the opened document");
        state.counters["rss_B_per_object"]
            = (after.residentBytes - before.residentBytes) / double(kObjects);
        state.counters["heap_B_per_object"]
            = (after.heapBytes - before.heapBytes) / double(kObjects);
        CTestDocument::dispose(document);
    }
}

void BM_Open_docmodel(benchmark::State &state)
{
    openLibraryFile(state, false);
}

void BM_Open_itemModel(benchmark::State &state)
{
    openLibraryFile(state, true);
}

void BM_Open_progress(benchmark::State &state)
{
    openLibraryFile(state, false, true);
}

// A plain QObject with a QString name: what the floor builds for every record.
class CPlainNode : public QObject
{
public:
    explicit CPlainNode(QObject *parent)
        : QObject(parent)
    { }
    QString name;
};

void readPlainRecord(QDataStream &in, CPlainNode *node, QList<CPlainNode *> &nodes)
{
    qint32 major = 0, minor = 0, patch = 0, red = 0, green = 0, blue = 0, alpha = 0;
    qint32 recursive = 0, count = 0;
    in >> major >> minor >> patch >> node->name >> red >> green >> blue >> alpha >> recursive
        >> count;
    nodes.append(node);
    QString className;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        in >> className;
        readPlainRecord(in, new CPlainNode(node), nodes);
    }
}

// Reads the file as the library does, into plain objects: the tree through QObject parents, the
// references resolved through QObject::children() into one flat list.
CPlainNode *readPlainDocument(const QString &path, QList<CPlainNode *> &nodes,
                              QList<QObject *> &references)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QDataStream in(&file);
    QString format;
    qint32 major = 0, minor = 0, patch = 0;
    in >> format >> major >> minor >> patch >> major >> minor >> patch;
    auto *root = new CPlainNode(nullptr);
    readPlainRecord(in, root, nodes);
    QString text;
    in >> text;
    QVector<qint32> indices;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        qint32 count = 0;
        in >> major >> minor >> patch >> count;
        for (qint32 r = 0; r < count && in.status() == QDataStream::Ok; ++r) {
            qint32 length = 0;
            in >> length;
            indices.resize(length);
            for (qint32 k = 0; k < length; ++k)
                in >> indices[k];
            QObject *target = root;
            for (qint32 k = length - 1; k >= 0 && target; --k) {
                const QObjectList &children = target->children();
                const qint32 index = indices.at(k);
                target = index >= 0 && index < children.size() ? children.at(index) : nullptr;
            }
            references.append(target);
        }
    }
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        delete root;
        return nullptr;
    }
    return root;
}

void BM_Open_floor(benchmark::State &state)
{
    if (!ensureLibraryFile()) {
        state.SkipWithError("the library's file could not be written");
        return;
    }
    for (auto _ : state) {
        QList<CPlainNode *> nodes;
        QList<QObject *> references;
        const MemoryProbe before = probeMemory();
        const double start = now();
        CPlainNode *root = readPlainDocument(libraryFile(), nodes, references);
        state.SetIterationTime(now() - start);
        const MemoryProbe after = probeMemory();
        if (!root || nodes.size() != kObjects || references.size() != kObjects - 1)
            state.SkipWithError("the floor did not read the file");
        state.counters["rss_B_per_object"]
            = (after.residentBytes - before.residentBytes) / double(kObjects);
        state.counters["heap_B_per_object"]
            = (after.heapBytes - before.heapBytes) / double(kObjects);
        delete root;
    }
}

} // namespace

void releaseFileBenchmarks()
{
    if (CTestDocument *&document = sharedDocument()) {
        document->close();
        document = nullptr;
    }
    QFile::remove(libraryFile());
    QFile::remove(floorFile());
}

namespace {

// Each of these runs once per repetition, five times, and reports its fastest.
void fiveTimes(benchmark::internal::Benchmark *run)
{
    run->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_Save_docmodel)->Apply(fiveTimes);
BENCHMARK(BM_Save_floor)->Apply(fiveTimes);
BENCHMARK(BM_Save_progress)->Apply(fiveTimes);
BENCHMARK(BM_Open_docmodel)->Apply(fiveTimes);
BENCHMARK(BM_Open_progress)->Apply(fiveTimes);
BENCHMARK(BM_Open_itemModel)->Apply(fiveTimes);
BENCHMARK(BM_Open_floor)->Apply(fiveTimes);
