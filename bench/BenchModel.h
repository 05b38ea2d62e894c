// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_BENCH_BENCHMODEL_H
#define DOCMODEL_BENCH_BENCHMODEL_H

// What the benchmarks share beyond the test support's host classes (their documents are
// CTestDocuments of CNodeA objects): plain-array writers of document files (the floors and the
// fixtures of the open cases), a few clocks and memory probes, and the results that the summary
// at the end turns into ratios.

#include "TestHosts.h"

#include <docmodel/docmodel.h>

#include <QtCore/QString>
#include <QtCore/QVector>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// The objects of a document file in pre-order, the document first, as plain data. Each record
// owns refCount locations in the flat refData array, starting at refFirst; a location there is
// its length followed by its indices, leaf first, as the file holds them.
struct PlainRecord
{
    QString className;
    QString name;
    quint32 color;
    qint32 childCount;
    qint32 refCount;
    qint32 refFirst;
};

struct PlainDocument
{
    QString formatName;
    QVector<PlainRecord> records;
    QVector<qint32> refData;
};

// Writes the bytes CDocumentBase::save writes for the same tree, with a bare QDataStream over a
// QFile. False when the file cannot be written.
bool writePlainDocument(const QString &path, const PlainDocument &document);

// A document of groups x leaves objects below the document, every object with a name and one
// reference (a leaf to the leaf of the same index in the next group, a group to the next group),
// all of class CNodeA: once as plain records and once as a live document.
PlainDocument plainGroupedDocument(int groups, int leaves, const QString &documentName);
CTestDocument *liveGroupedDocument(int groups, int leaves, const QString &documentName);

// A flat document of n CNodeA children, each with ten references to other children.
PlainDocument plainReferencingDocument(int n, const QString &documentName);

QString nodeName(int index);
// Names of a fixed pseudo-random permutation of 0 .. n - 1, zero-padded to the same width.
QVector<QString> shuffledNames(int n);

// Files go to tmpfs when there is one, so the disk does not take part.
QString benchFilePath(const QString &fileName);
bool sameFileContents(const QString &a, const QString &b);

double now();

// Resident set size and bytes handed out by malloc, after giving free pages back to the system.
struct MemoryProbe
{
    double residentBytes;
    double heapBytes;
};
MemoryProbe probeMemory();

// Recorded by the reporter as each benchmark finishes; read by the summary and by the scaling
// cases, which skip a size that the growth measured so far projects beyond the time budget.
struct Result
{
    double seconds = 0; // per iteration
    std::map<std::string, double> counters;
    bool skipped = false;
    std::string message;
    int rank = 0; // 0 one run, 1 median of repetitions, 2 fastest of repetitions
};
std::map<std::string, Result> &results();
// function name + "/" + args, e.g. "BM_ScaleInsert/100000"
const Result *findResult(const std::string &key);

// The fastest of the repetitions: on a shared machine the other runs mostly measure the neighbours.
double fastest(const std::vector<double> &values);

// Seconds a single size may be expected to take before it is skipped (DOCMODEL_BENCH_BUDGET).
double timeBudget();

#endif // DOCMODEL_BENCH_BENCHMODEL_H
