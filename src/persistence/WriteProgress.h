// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_WRITEPROGRESS_H
#define DOCMODEL_WRITEPROGRESS_H

#include <docmodel/IProgressBase.h>

class IModelStream;

// The reporter save() hands to write(): every call goes on to the host's reporter as it came,
// and the records counted against the whole are reported through progressed() about a thousand
// times in all. A cancel marks the stream failed, which makes the rest of the write cheap and
// keeps the old file. Internal.
class CWriteProgress final : public IProgressBase
{
public:
    // total is the number of records the write steps; one more part is left for finish().
    CWriteProgress(IProgressBase *host, IModelStream *stream, qint64 total);

    // Reports 0 of the whole; false when the host has already cancelled.
    bool start();
    // Reports the whole, once the file is complete.
    void finish();
    bool canceled() const { return m_canceled; }

    void begin(int total) override;
    void step(int count) override;
    void end(int total) override;
    void progressed(qint64 done, qint64 total) override;
    bool wasCanceled() const override;

private:
    Q_DISABLE_COPY(CWriteProgress)

    void report(qint64 done);

    IProgressBase *m_host;
    IModelStream *m_stream;
    qint64 m_total;
    qint64 m_stride;
    qint64 m_done = 0;
    qint64 m_next = 0;
    bool m_canceled = false;
};

#endif // DOCMODEL_WRITEPROGRESS_H
