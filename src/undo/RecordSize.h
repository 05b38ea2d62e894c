// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_RECORDSIZE_H
#define DOCMODEL_RECORDSIZE_H

// The heap of a record's members, for CUndoOperation::byteSize(). The undo stack's memory limit
// adds these up, so they estimate what deleting a record gives back to the allocator: each block
// as the allocator takes it, Qt's array data with its header. Implicitly shared data counts in
// full for each holder (a count that depended on the other holders would change under a record
// that sits still on the stack); members shared with many other records are left out where the
// record counts itself.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtCore/qarraydata.h>

#include <algorithm>
#include <cstddef>

namespace DocModel {

// The block a typical malloc hands out for bytes: one word of header, rounded up to 16 bytes, at
// least 32 (glibc's chunks).
inline qint64 heapBlock(std::size_t bytes)
{
    if (bytes == 0)
        return 0;
    const std::size_t chunk = (bytes + sizeof(std::size_t) + 15) & ~std::size_t(15);
    return qint64(std::max<std::size_t>(chunk, 32));
}

// Qt's array data: the header, then capacity elements. Static and null data (literals, empty
// values) report no capacity and cost nothing.
inline qint64 arrayBlock(qsizetype capacity, std::size_t elementSize)
{
    return capacity > 0 ? heapBlock(sizeof(QArrayData) + std::size_t(capacity) * elementSize) : 0;
}

// Strings and byte arrays keep room for their terminating zero beyond their capacity.
inline qint64 heapSize(const QString &text)
{
    return text.capacity() > 0 ? arrayBlock(text.capacity() + 1, sizeof(QChar)) : 0;
}

inline qint64 heapSize(const QByteArray &bytes)
{
    return bytes.capacity() > 0 ? arrayBlock(bytes.capacity() + 1, 1) : 0;
}

// A QVector (Qt 6: a QList) or a QStack of values that own nothing themselves, such as pointers or
// indices; the elements a pointer leads to are their owner's to count.
template<typename T>
qint64 heapSize(const QVector<T> &values)
{
    return arrayBlock(values.capacity(), sizeof(T));
}

} // namespace DocModel

#endif // DOCMODEL_RECORDSIZE_H
