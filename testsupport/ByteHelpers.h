// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_BYTEHELPERS_H
#define DOCMODEL_TESTSUPPORT_BYTEHELPERS_H

// Bytes as the library writes them: hex literals, what a writer puts out, and a document's
// serialized state.

#include <docmodel/docmodel.h>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

// "0000 00ff" and the like; spaces are for reading only.
QByteArray fromHex(const char *hex);

// Bytes written by fn(stream) through a CQtDataStream over a fresh buffer.
template<typename Fn>
QByteArray written(Fn fn)
{
    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::WriteOnly);
    CQtDataStream stream(&data);
    fn(stream);
    return bytes;
}

// Serialized state of a document: its record with the whole tree, then every references section.
QByteArray snapshot(CDocumentBase *document);

#endif // DOCMODEL_TESTSUPPORT_BYTEHELPERS_H
