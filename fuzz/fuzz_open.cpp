// SPDX-License-Identifier: MIT
// Opens the input as a document file. A document that opens must save, open again from the saved
// file and save to the very same bytes; one that does not open must be left closed and empty.

#include "fuzz_host.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// Larger inputs only make slower runs: every object of a file costs work proportional to its
// depth, so a few kilobytes already reach every record kind at every nesting the file can hold.
constexpr std::size_t kMaxInput = 8192;

struct Files
{
    Files()
    {
        check(dir.isValid(), "no temporary directory");
        // The three files share a name: a document is named after its file, and the name is
        // part of what it saves.
        for (const char *sub : {"in", "first", "second"})
            check(QDir(dir.path()).mkdir(QString::fromLatin1(sub)), "cannot make a directory");
        input = dir.filePath(QStringLiteral("in/doc"));
        first = dir.filePath(QStringLiteral("first/doc"));
        second = dir.filePath(QStringLiteral("second/doc"));
    }

    QTemporaryDir dir;
    QString input;
    QString first;
    QString second;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "cannot read a saved file");
    return file.readAll();
}

// Whether the bytes start with the document's format name, the only way open() may fail and
// still keep what initialize() made.
bool hasFormatName(const QByteArray &bytes, CDocumentBase *document)
{
    QDataStream data(bytes);
    QString format;
    data >> format;
    return data.status() == QDataStream::Ok && format == document->formatName();
}

// Format name and version, as save() writes them before the document's record.
QByteArray header(CDocumentBase *document)
{
    return written([document](IModelStream &stream) {
        stream << document->formatName();
        document->fileVersion().write(&stream);
    });
}

void checkRefused(CTestDocument *document, const QByteArray &bytes)
{
    check(!document->isOpen(), "a refused file left the document open");
    check(document->name() == QStringLiteral("Fuzz"), "a refused file renamed the document");
    check(document->filePath().isEmpty(), "a refused file set the path");
    check(document->referenceSize() == 0, "a refused file left references");
    if (hasFormatName(bytes, document)) {
        check(document->childSize() == 0, "a refused file left children");
        check(document->documentText().isNull(), "a refused file left the document text");
        check(document->color() == 0xff7a7a7a, "a refused file left the colour");
    } else {
        // A foreign file is refused after initialize(), whose child stays.
        check(document->childSize() == 1, "a foreign file changed the tree");
    }
    checkTree(document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxInput)
        return -1;
    static Files files;
    testFactory();

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile input(files.input);
        check(input.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
        check(input.write(bytes) == qint64(bytes.size()), "cannot write the input");
    }

    static const bool verbose = qEnvironmentVariableIsSet("DOCMODEL_FUZZ_VERBOSE");
    auto *document = newFuzzDocument(true);
    const bool opened = document->open(files.input, nullptr);
    if (verbose)
        std::fprintf(stderr, "%s, %d objects\n", opened ? "opened" : "refused",
                     document->objectCount(true));
    if (!opened) {
        checkRefused(document, bytes);
        CTestDocument::dispose(document);
        return 0;
    }
    check(document->isOpen(), "an opened document is not open");
    check(document->operationStack()->isClean(), "an opened document is not clean");
    checkTree(document);

    const QByteArray state = snapshot(document);
    check(document->save(files.first, nullptr), "saving an opened document failed");
    const QByteArray firstBytes = contents(files.first);
    check(firstBytes == header(document) + state, "the saved file does not hold the document");

    auto *copy = newFuzzDocument(true);
    if (!copy->open(files.first, nullptr))
        fail("a saved file does not open");
    checkTree(copy);
    check(snapshot(copy) == state, "the reopened document differs");
    check(copy->save(files.second, nullptr), "saving the reopened document failed");
    check(contents(files.second) == firstBytes, "saving twice gave different files");

    copy->close();
    document->close();
    return 0;
}
