// SPDX-License-Identifier: MIT
// Recovers the input as a journal against a small base file. A journal that recovers must leave
// a sound tree whose history undoes and redoes back to the same state and which saves and opens
// again to the same state; one that is refused leaves the document closed, with a reason.

#include "fuzz_journal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// Every event of a journal is a few bytes, and setIndex() events cost the length of the history:
// larger inputs only make slower runs.
constexpr std::size_t kMaxInput = 8192;

struct Directory
{
    Directory()
    {
        check(dir.isValid(), "no temporary directory");
        Inside inside(*this);
        writeJournalBase();
    }

    // The seed journals name the base by a relative path; libFuzzer's own paths may be relative
    // too, so the target is inside its directory only while it runs.
    struct Inside
    {
        explicit Inside(const Directory &directory)
            : previous(QDir::currentPath())
        {
            check(QDir::setCurrent(directory.dir.path()), "cannot enter the temporary directory");
        }
        ~Inside() { QDir::setCurrent(previous); }
        const QString previous;
    };

    QTemporaryDir dir;
};

int run(const std::uint8_t *data, std::size_t size);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxInput)
        return -1;
    static Directory directory;
    testFactory();
    const Directory::Inside inside(directory);
    return run(data, size);
}

namespace {

int run(const std::uint8_t *data, std::size_t size)
{
    const QString journal = QStringLiteral("in.journal");
    {
        QFile input(journal);
        check(input.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
        check(input.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
              "cannot write the input");
    }

    auto *document = newFuzzDocument(false);
    document->operationStack()->setEnabled(true);
    if (!document->recover(journal, nullptr)) {
        check(!document->isOpen(), "a refused journal left the document open");
        check(!document->journalError().isEmpty(), "a refused journal gave no reason");
        CTestDocument::dispose(document);
        return 0;
    }
    check(document->isOpen(), "a recovered document is not open");
    check(document->isModified(), "a recovered document is not modified");
    check(document->journalPath() == journal, "a recovered document keeps no journal");
    checkTree(document);

    const QByteArray state = snapshot(document);
    CModelOperationStack *stack = document->operationStack();
    const int index = stack->index();
    stack->setIndex(0);
    checkTree(document);
    stack->setIndex(stack->count());
    checkTree(document);
    stack->setIndex(index);
    check(stack->index() == index, "the recovered history does not come back to its index");
    check(snapshot(document) == state, "undoing and redoing the recovered history changed it");

    const QString saved = QStringLiteral("out.doc");
    check(document->saveCopy(saved), "a recovered document does not save");
    auto *copy = newFuzzDocument(false);
    if (!copy->open(saved, nullptr))
        fail("a recovered document's file does not open");
    // A document is named after its file.
    copy->setName(document->name());
    check(snapshot(copy) == state, "the recovered document's file differs");
    copy->close();
    document->close();
    check(!QFile::exists(journal), "closing left the journal behind");
    return 0;
}

} // namespace
