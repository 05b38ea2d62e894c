// SPDX-License-Identifier: MIT
#include "StreamReading.h"

// Runs an object's own read functions over a byte array and takes the result from the stream and
// its device afterwards.
ReadResult readRecord(IModelObject *object, const QByteArray &bytes, IProgressBase *progress)
{
    // Stands in when progress is null, so read() gets a reporter either way.
    IProgressBase silent;
    ByteReader reader(bytes);
    object->read(&reader.stream, CStreamVersion(1, 0, 0), progress ? progress : &silent);
    return {reader.stream.isFailed(), reader.position(), reader.data.atEnd()};
}

ReadResult readReferenceSections(IModelObject *object, const QByteArray &bytes)
{
    ByteReader reader(bytes);
    object->readReferences(&reader.stream, CStreamVersion(1, 0, 0));
    return {reader.stream.isFailed(), reader.position(), reader.data.atEnd()};
}
