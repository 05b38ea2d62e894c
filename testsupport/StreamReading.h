// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_STREAMREADING_H
#define DOCMODEL_TESTSUPPORT_STREAMREADING_H

// Records and references sections read back from bytes.

#include <docmodel/docmodel.h>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

// A CQtDataStream over bytes, for reads that need the stream itself.
struct ByteReader
{
    explicit ByteReader(const QByteArray &bytes)
        : data(bytes)
        , stream(&data)
    { }
    Q_DISABLE_COPY(ByteReader)

    qint64 position() const { return data.device()->pos(); }

    QDataStream data;
    CQtDataStream stream;
};

// How a read from bytes ended: whether the stream failed, where it stopped, and whether that
// is the end of the bytes.
struct ReadResult
{
    bool failed;
    qint64 position;
    bool atEnd;
};

// object->read() from bytes, as a file of version 1.0.0 holds them; progress may be null.
ReadResult readRecord(IModelObject *object, const QByteArray &bytes,
                      IProgressBase *progress = nullptr);
// object->readReferences() from bytes, as a file of version 1.0.0 holds them.
ReadResult readReferenceSections(IModelObject *object, const QByteArray &bytes);

#endif // DOCMODEL_TESTSUPPORT_STREAMREADING_H
