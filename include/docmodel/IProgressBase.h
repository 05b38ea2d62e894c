// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_IPROGRESSBASE_H
#define DOCMODEL_IPROGRESSBASE_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QtGlobal>

/// Progress of reading and writing: step(1) after each object record. The plain class reports
/// nothing and never cancels; derive from it to show progress. The library never calls begin()
/// or end().
///
/// CDocumentBase::open() and save() also report how far they are through progressed(), as parts
/// done of a known whole, and ask wasCanceled() as they go: a cancelled open() returns false with
/// the document as it was, a cancelled save() returns false and leaves the old file untouched.
/// The other readers and writers (undo, the clipboard, the journal) only step.
///
/// The reporter stays the caller's: the library calls it only during the call it is given to and
/// never keeps it.
///
///     class CDialogProgress : public IProgressBase {
///     public:
///         explicit CDialogProgress(QProgressDialog *dialog) : m_dialog(dialog) {}
///         void progressed(qint64 done, qint64 total) override
///         {
///             m_dialog->setValue(total > 0 ? int(done * 100 / total) : 100);
///         }
///         bool wasCanceled() const override { return m_dialog->wasCanceled(); }
///     private:
///         QProgressDialog *m_dialog;
///     };
///     QProgressDialog dialog(tr("Opening..."), tr("Cancel"), 0, 100, window);
///     dialog.setWindowModality(Qt::WindowModal);
///     CDialogProgress progress(&dialog);
///     document->open(path, &progress);
class DOCMODEL_EXPORT IProgressBase
{
public:
    IProgressBase() = default;
    virtual ~IProgressBase();

    /// For the host's own use before a long read or write; does nothing by default.
    virtual void begin(int total);
    /// Called with 1 after each object record written or read; does nothing by default.
    virtual void step(int count);
    /// For the host's own use after a long read or write; does nothing by default.
    virtual void end(int total);
    /// How far open() or save() is: done of total parts, done growing from 0 to total. open()
    /// counts the file's bytes read against its size; save() counts the object records written
    /// against objectCount(true) + 1, the last part once the file is complete. Does nothing by
    /// default.
    virtual void progressed(qint64 done, qint64 total);
    /// Asked by open() and save() each time they report progressed(); true makes them stop and
    /// return false. False by default.
    virtual bool wasCanceled() const;
};

#endif // DOCMODEL_IPROGRESSBASE_H
