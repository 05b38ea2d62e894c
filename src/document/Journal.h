// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_JOURNAL_H
#define DOCMODEL_JOURNAL_H

#include "undo/DocumentState.h"

#include <docmodel/IModelObserver.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <memory>
#include <vector>

class CDocumentBase;
class CUndoOperation;
class IModelObject;
class IProgressBase;
class QFile;
class QLockFile;

namespace DocModel {
class CJournalSync;
}

// The journal of one document: every finished operation, undo, redo, save and unrecorded change
// is appended to a file as it ends, so that recover() rebuilds the document and its history after
// the process died. It hears the tree's changes as an observer (what they did, with the places
// they did it at) and the records that operations push (host records that the changes alone do
// not rebuild); recovery replays the changes through the ordinary edits, which record the
// library's own records anew.
class CJournal final : public IModelObserver, public DocModel::IHistoryJournal
{
public:
    // Starts a journal at path for document, which is open; null with a reason in error when the
    // file cannot be written or is locked by another journal.
    static CJournal *start(CDocumentBase *document, const QString &path, int syncInterval,
                           QString *error);
    ~CJournal() override;

    const QString &path() const { return m_path; }
    void setSyncInterval(int milliseconds);
    // The interval the sync thread runs at, which every journal a save or recovery starts keeps.
    int syncInterval() const;

    // Hooks of the stack and the document.
    void recordPushed(CUndoOperation *record) override;
    void operationFinished(bool filed, bool merged) override;
    void beginApply() override;
    void endApply(bool undo) override;
    void beginIndex() override;
    void endIndex(int index) override;
    void cleared() override;
    void cleaned() override;
    void documentTextChanged();
    // Before save() writes and after it succeeded: the journal starts again against the file.
    void beforeSave();
    void saved(const QString &path);

    // Replays the journal at path into document, which is closed. False with a reason in error;
    // the document is then closed and empty.
    static bool recover(CDocumentBase *document, const QString &path, IProgressBase *progress,
                        int syncInterval, QString *error);
    // The journals in directory that no live process holds.
    static bool isJournal(const QString &path);

    // IModelObserver
    void afterInsert(IModelObject *parent, int first, int last) override;
    void beforeRemove(IModelObject *parent, int first, int last) override;
    void beforeMove(IModelObject *sourceParent, int sourceRow, IModelObject *destinationParent,
                    int destinationRow) override;
    void beforeReorder(IModelObject *parent) override;
    void afterReorder(IModelObject *parent) override;
    void objectChanged(IModelObject *object, ChangeKind kind) override;

    struct Replay;

private:
    CJournal(CDocumentBase *document, const QString &path);
    bool open(QString *error);
    // Replaces the file by head and body, and appends to it from there on.
    bool writeFile(const QByteArray &head, const QByteArray &body, QString *error);
    void closeFile();
    // Room in the map for size more bytes; false when the file cannot be mapped or grown.
    bool reserve(qint64 size);
    // The events since the base, read back from the journal itself.
    QByteArray body() const;
    void startSync();
    // Appends the event write() puts in place, in at most room bytes.
    template<typename Write>
    void append(qint64 room, const Write &write);
    bool listening() const;
    void flushSnapshot();
    QByteArray header() const;
    // Adds the step write() puts in place, in at most room bytes, to the pending operation.
    template<typename Write>
    void step(qint64 room, const Write &write);
    void step(const QByteArray &bytes);
    void stepWritten();
    // Room for size more bytes at the end of the steps, which count as written.
    char *stepRoom(qint64 size);
    void clearSteps();
    QByteArray documentBytes() const;

    CDocumentBase *m_document;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<DocModel::CJournalSync> m_sync;
    int m_syncInterval = 1000;
    // Where the journal starts: a file that must be unchanged, or the bytes of the state itself.
    QString m_basePath;
    QByteArray m_baseBytes;
    QString m_baseName;
    QString m_baseFilePath;
    bool m_baseClean = true;
    // The file is appended to through a shared map of it: the page cache keeps what a killed
    // process wrote, and an event costs a copy, no system call. Past m_end the file is zeros,
    // where recovery stops.
    char *m_map = nullptr;
    qint64 m_mapSize = 0;
    qint64 m_end = 0;
    qint64 m_bodyStart = 0;
    // The steps of the pending operation: the first m_stepsSize bytes, in a buffer kept from one
    // operation to the next.
    std::vector<char> m_steps;
    qint64 m_stepsSize = 0;
    qint32 m_stepCount = 0;
    bool m_historyBroken = false;
    IModelObject *m_snapshotPending = nullptr;
    QVector<IModelObject *> m_reorderBefore;
    bool m_saving = false;
    int m_applying = 0;
    bool m_settingIndex = false;
};

#endif // DOCMODEL_JOURNAL_H
