// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_PROGRESSFILE_H
#define DOCMODEL_PROGRESSFILE_H

#include <QtCore/QFile>

class IProgressBase;

// A file read for open(): each block the device's buffer takes from the disk reports the bytes
// read against the file's size, and a reporter that cancels makes that read and every later one
// fail, so the readers stop at their next check of the stream. Blocks, not records: the cost stays
// out of the loop over millions of values. Internal.
class CProgressFile final : public QFile
{
public:
    CProgressFile(const QString &path, IProgressBase *progress);

    // Opens the file for reading and reports 0 of its size; false when it cannot be opened or the
    // reporter has already cancelled.
    bool openForReading();
    // Reports the whole file once the read succeeded (a file read to its end has done so).
    void finish();

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    Q_DISABLE_COPY(CProgressFile)

    void report();

    IProgressBase *m_progress;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_reported = -1;
    bool m_canceled = false;
};

#endif // DOCMODEL_PROGRESSFILE_H
