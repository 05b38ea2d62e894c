// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_LOCATIONPATH_H
#define DOCMODEL_LOCATIONPATH_H

#include "persistence/ReadLimits.h"

#include <docmodel/IModelStream.h>

class CDocumentBase;
class IModelObject;

// The form of a location, shared by CModelLocation and by readers that keep many locations in
// one array of their own: a count, then the child indices, leaf first. Internal.
namespace DocModel {

// Appends the indices of the next location to indices; false once the stream failed. Grows with
// the data actually present, never with the count alone.
template<typename Indices>
bool readLocationPath(IModelStream *stream, Indices &indices)
{
    qint32 count = 0;
    if (!readCount(stream, count))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        qint32 index = 0;
        *stream >> index;
        if (stream->isFailed())
            return false;
        indices.append(index);
    }
    return true;
}

// The object that the count indices at indices (leaf first) name below document, or null.
IModelObject *resolveLocationPath(CDocumentBase *document, const int *indices, int count);

} // namespace DocModel

#endif // DOCMODEL_LOCATIONPATH_H
