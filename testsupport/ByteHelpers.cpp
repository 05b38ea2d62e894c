// SPDX-License-Identifier: MIT
#include "ByteHelpers.h"

// Turns spaced hex text or a live document into bytes; both document writes share the one stream
// from written().
QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

QByteArray snapshot(CDocumentBase *document)
{
    return written([&](IModelStream &stream) {
        IProgressBase progress;
        document->write(&stream, &progress, true);
        document->writeReferences(&stream);
    });
}
