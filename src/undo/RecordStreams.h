// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_RECORDSTREAMS_H
#define DOCMODEL_RECORDSTREAMS_H

#include <QtCore/QByteArray>

class IModelStream;

// A QDataStream over a byte array makes a QBuffer with a private part of about a kilobyte, and
// a record that writes its data piece by piece grows the array a few times over. A deletion or
// its undo over many objects makes and applies one record each: these lend each thread one
// write stream over a scratch array and one read stream, to one record at a time, so that a
// record costs the allocation of its data alone. Used on one thread; internal.
namespace DocModel {

// Writes into the thread's scratch array until release(). Inactive when another record holds it.
class CLentWriteStream
{
public:
    CLentWriteStream();
    ~CLentWriteStream();
    CLentWriteStream(const CLentWriteStream &) = delete;
    CLentWriteStream &operator=(const CLentWriteStream &) = delete;

    // Null when inactive.
    IModelStream *stream() const { return m_stream; }
    // What was written since the stream was lent.
    const QByteArray &bytes() const;
    // Gives the stream back; bytes() is no longer valid.
    void release();

private:
    IModelStream *m_stream;
};

// Reads data from its start until it goes. Inactive when another record holds it.
class CLentReadStream
{
public:
    explicit CLentReadStream(QByteArray *data);
    ~CLentReadStream();
    CLentReadStream(const CLentReadStream &) = delete;
    CLentReadStream &operator=(const CLentReadStream &) = delete;

    // Null when inactive.
    IModelStream *stream() const { return m_stream; }

private:
    IModelStream *m_stream;
};

} // namespace DocModel

#endif // DOCMODEL_RECORDSTREAMS_H
