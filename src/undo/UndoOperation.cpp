// SPDX-License-Identifier: MIT
#include <docmodel/UndoOperation.h>

#include "undo/RecordSize.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

#include <QtCore/QDataStream>
#include <QtCore/QHash>
#include <QtCore/QVector>

#include <utility>

namespace {

// The blocks kept per thread: up to kSpares of each heap chunk size up to kLargestSpare bytes.
// A record's size is rounded up to what the heap's chunk holds anyway (one word of header,
// 16-byte steps, as RecordSize.h counts them), so the blocks of one size class are alike and the
// heap the records count stays what they take.
const std::size_t kLargestSpare = 256;
const std::size_t kClasses = kLargestSpare / 16;
const int kSpares = 4;

struct CSpareBlocks
{
    void *blocks[kClasses][kSpares];
    int count[kClasses];
    // The thread is ending: blocks go back to the heap from now on.
    bool closed;
};

// Zero-initialised and trivially destructible: usable from any destructor at thread exit.
thread_local CSpareBlocks t_spares;

// Gives the kept blocks back when the thread ends.
struct CSpareRelease
{
    ~CSpareRelease()
    {
        CSpareBlocks &spares = t_spares;
        spares.closed = true;
        for (std::size_t c = 0; c < kClasses; ++c) {
            while (spares.count[c] > 0)
                ::operator delete(spares.blocks[c][--spares.count[c]]);
        }
    }
};

#if defined(__SANITIZE_ADDRESS__)
#define DOCMODEL_KEEP_SPARES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOCMODEL_KEEP_SPARES 0
#endif
#endif
#ifndef DOCMODEL_KEEP_SPARES
// The sanitizers see every block come and go.
#define DOCMODEL_KEEP_SPARES 1
#endif

// The size class of a record's size, and the bytes its blocks have.
std::size_t sizeClass(std::size_t size)
{
    return (size + sizeof(std::size_t) + 15) / 16 - 1;
}

std::size_t classBytes(std::size_t sizeClass)
{
    return (sizeClass + 1) * 16 - sizeof(std::size_t);
}

} // namespace

void *CUndoOperation::operator new(std::size_t size)
{
    const std::size_t c = sizeClass(size);
    if (!DOCMODEL_KEEP_SPARES || c >= kClasses)
        return ::operator new(size);
    CSpareBlocks &spares = t_spares;
    if (spares.count[c] > 0)
        return spares.blocks[c][--spares.count[c]];
    return ::operator new(classBytes(c));
}

void *CUndoOperation::operator new(std::size_t size, const std::nothrow_t &tag) noexcept
{
    const std::size_t c = sizeClass(size);
    if (!DOCMODEL_KEEP_SPARES || c >= kClasses)
        return ::operator new(size, tag);
    CSpareBlocks &spares = t_spares;
    if (spares.count[c] > 0)
        return spares.blocks[c][--spares.count[c]];
    return ::operator new(classBytes(c), tag);
}

void CUndoOperation::operator delete(void *block, std::size_t size) noexcept
{
    const std::size_t c = sizeClass(size);
    if (block && DOCMODEL_KEEP_SPARES && c < kClasses) {
        CSpareBlocks &spares = t_spares;
        if (spares.count[c] < kSpares && !spares.closed) {
            // The first kept block of a thread arranges their return at its end.
            static thread_local CSpareRelease release;
            (void)release;
            spares.blocks[c][spares.count[c]++] = block;
            return;
        }
    }
    ::operator delete(block);
}

void CUndoOperation::operator delete(void *block, const std::nothrow_t &) noexcept
{
    // Only for a nothrow new whose constructor threw: the block is not known to be a kept size,
    // and the heap takes any of its blocks back.
    ::operator delete(block);
}

CUndoOperation::CUndoOperation(const QString &text)
    : m_text(text)
{ }

CUndoOperation::CUndoOperation(QString &&text)
    : m_text(std::move(text))
{ }

CUndoOperation::~CUndoOperation() = default;

qint64 CUndoOperation::byteSize() const
{
    return DocModel::heapBlock(sizeof(CUndoOperation)) + DocModel::heapSize(m_text);
}

bool CUndoOperation::mergeWith(const CUndoOperation *)
{
    return false;
}

qint64 CUndoOperation::heapBlock(std::size_t bytes)
{
    return DocModel::heapBlock(bytes);
}

qint64 CUndoOperation::heapSize(const QString &text)
{
    return DocModel::heapSize(text);
}

qint64 CUndoOperation::heapSize(const QByteArray &bytes)
{
    return DocModel::heapSize(bytes);
}

bool CUndoOperation::writeJournal(QDataStream &) const
{
    return false;
}

namespace {

QHash<QByteArray, CUndoOperation::JournalReader> &journalReaders()
{
    static QHash<QByteArray, CUndoOperation::JournalReader> readers;
    return readers;
}

} // namespace

void CUndoOperation::registerJournalReader(const QByteArray &key, JournalReader reader)
{
    journalReaders().insert(key, reader);
}

CUndoOperation::JournalReader CUndoOperation::journalReader(const QByteArray &key)
{
    return journalReaders().value(key, nullptr);
}

void CUndoOperation::writeJournalObject(QDataStream &stream, const IModelObject *object)
{
    QVector<qint32> path;
    for (const IModelObject *at = object; at && at->parentObject(); at = at->parentObject())
        path.append(at->indexInParent());
    stream << qint32(path.size());
    for (int i = path.size() - 1; i >= 0; --i)
        stream << path.at(i);
}

IModelObject *CUndoOperation::readJournalObject(QDataStream &stream, CDocumentBase *document)
{
    qint32 depth = -1;
    stream >> depth;
    if (stream.status() != QDataStream::Ok || depth < 0 || !document)
        return nullptr;
    IModelObject *object = document;
    for (qint32 i = 0; i < depth; ++i) {
        qint32 index = -1;
        stream >> index;
        if (stream.status() != QDataStream::Ok || index < 0 || index >= object->childSize())
            return nullptr;
        object = object->child(index);
    }
    return object;
}
