// SPDX-License-Identifier: MIT
#include "persistence/WriteProgress.h"

#include <docmodel/IModelStream.h>

#include <QtCore/QtGlobal>

// A total of 5000 gives m_total 5001 and a stride of 5; below 2000 parts the stride is 1. The
// stride is computed from m_total, which is declared, and so set, before it.
CWriteProgress::CWriteProgress(IProgressBase *host, IModelStream *stream, qint64 total)
    : m_host(host)
    , m_stream(stream)
    , m_total(qMax<qint64>(0, total) + 1)
    , m_stride(qMax<qint64>(1, m_total / 1000))
{ }

bool CWriteProgress::start()
{
    report(0);
    return !m_canceled;
}

void CWriteProgress::finish()
{
    if (!m_canceled)
        report(m_total);
}

void CWriteProgress::begin(int total)
{
    m_host->begin(total);
}

void CWriteProgress::step(int count)
{
    m_host->step(count);
    // The steps are counted even after a cancel, but no longer reported.
    m_done += count;
    // A host's write() that steps more than its records never shows the file as complete early.
    if (m_done >= m_next && !m_canceled)
        report(qMin(m_done, m_total - 1));
}

void CWriteProgress::end(int total)
{
    m_host->end(total);
}

void CWriteProgress::progressed(qint64 done, qint64 total)
{
    m_host->progressed(done, total);
}

bool CWriteProgress::wasCanceled() const
{
    return m_host->wasCanceled();
}

void CWriteProgress::report(qint64 done)
{
    m_host->progressed(done, m_total);
    // Counts on from the value just reported, so one large step makes one report rather than a
    // burst.
    m_next = done + m_stride;
    if (m_host->wasCanceled()) {
        m_canceled = true;
        m_stream->setFailed();
    }
}
