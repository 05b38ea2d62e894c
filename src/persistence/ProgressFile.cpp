// SPDX-License-Identifier: MIT
#include "persistence/ProgressFile.h"

#include <docmodel/IProgressBase.h>

CProgressFile::CProgressFile(const QString &path, IProgressBase *progress)
    : QFile(path)
    , m_progress(progress)
{ }

bool CProgressFile::openForReading()
{
    if (!open(QIODevice::ReadOnly))
        return false;
    // The total has to be known before the first block is read, because readData() caps its count
    // at it.
    m_total = size();
    report();
    if (m_canceled) {
        close();
        return false;
    }
    return true;
}

void CProgressFile::finish()
{
    if (m_canceled)
        return;
    m_done = m_total;
    // After a read to the end m_reported already equals the total, so the last report is not made
    // twice.
    if (m_reported != m_done)
        report();
}

qint64 CProgressFile::readData(char *data, qint64 maxSize)
{
    if (m_canceled)
        return -1;
    const qint64 read = QFile::readData(data, maxSize);
    if (read > 0) {
        // A file that grows while it is read still counts up to its size, never past it.
        m_done = qMin(m_total, m_done + read);
        report();
        // The block just read is given up as well: the cancel turns its byte count into -1.
        if (m_canceled)
            return -1;
    }
    return read;
}

void CProgressFile::report()
{
    m_progress->progressed(m_done, m_total);
    m_reported = m_done;
    m_canceled = m_progress->wasCanceled();
}
