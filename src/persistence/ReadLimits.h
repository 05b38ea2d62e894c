// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_READLIMITS_H
#define DOCMODEL_READLIMITS_H

#include <docmodel/IModelStream.h>

namespace DocModel {

// The deepest tree a file may hold: objects at most this many levels below the document. Reading
// nests one call per level, so the bound keeps hostile files from exhausting the call stack.
constexpr int kMaxTreeDepth = 10000;
// read() nesting that this allows: the document's own record plus one per level.
constexpr int kMaxReadNesting = kMaxTreeDepth + 1;

// Reads a count of things that follow. False, with the stream marked failed, when the data ran
// out or the count is negative; the things that follow are then not read either.
inline bool readCount(IModelStream *stream, qint32 &count)
{
    count = 0;
    *stream >> count;
    if (stream->isFailed())
        return false;
    if (count < 0) {
        stream->setFailed();
        return false;
    }
    return true;
}

} // namespace DocModel

#endif // DOCMODEL_READLIMITS_H
