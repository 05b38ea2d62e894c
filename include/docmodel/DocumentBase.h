// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_DOCUMENTBASE_H
#define DOCMODEL_DOCUMENTBASE_H

#include <docmodel/IModelObject.h>
#include <docmodel/StreamVersion.h>

#include <QtCore/QStringList>

#include <memory>

class CModelOperationStack;
class IProgressBase;
class IModelObserver;
class QMimeData;
struct CDroppedReference;
namespace DocModel {
struct CDocumentState;
}

/// The root of an object tree and the base of the host's document classes. It owns the undo
/// stack (created with recording off), knows whether it is open, remembers its file and writes
/// and reads document files. The host supplies the format through initialize(), formatName() and
/// fileVersion().
///
///     auto *document = new CMyDocument;
///     document->newDocument();                      // or open(path, &progress)
///     document->operationStack()->setEnabled(true);
///     ...
///     document->save(path, &progress);
///     document->close();                            // destroys the tree and the document
///
/// The host creates the document with new and ends it with close(), which deletes it; the
/// document owns its stack and, through the QObject parent relation, its whole tree. Every
/// outermost operation on its stack is announced by onBeginOperation() and onEndOperation(),
/// whether or not the stack records.
class DOCMODEL_EXPORT CDocumentBase : public IModelObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CDocumentBase)
    /// isModified(), notified by modifiedChanged(): a QML window's marker binds to it.
    Q_PROPERTY(bool modified READ isModified NOTIFY modifiedChanged)

public:
    /// A closed, empty document named name, with its undo stack, which records nothing until the
    /// host calls setEnabled(true) on it.
    CDocumentBase(const QString &name, const QImage &icon);
    /// Only a closed, empty document may be deleted; an open one ends with close().
    ~CDocumentBase() override;

    /// The chain of change hooks ends here: each emits the document's signal and goes no further.
    /// The document's signal is the first of a change, since every level below emits after
    /// forwarding.
    ///@{
    void stateChanged(IModelObject *source) override;
    void displayChanged(IModelObject *source) override;
    void propertyChanged(IModelObject *source) override;
    void geometryChanged(IModelObject *source) override;
    void parameterChanged(IModelObject *source) override;
    void childInserted(IModelObject *source, IModelObject *child) override;
    void childRemoved(IModelObject *source, IModelObject *child) override;
    void referenceInserted(IModelObject *source, IModelObject *reference) override;
    void referenceRemoved(IModelObject *source, IModelObject *reference) override;
    void error(IModelObject *source, const QString &description) override;
    void warning(IModelObject *source, const QString &description) override;
    ///@}

    /// The document's record: its own version, the object record, the document text.
    ///@{
    void read(IModelStream *stream, const CStreamVersion &version,
              IProgressBase *progress) override;
    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override;
    ///@}

    /// Fills a new document after initialize(); empty by default.
    virtual void createDefaults();
    /// Prepares the document before it is filled by newDocument() or open().
    virtual void initialize() = 0;
    /// An extension point for derived documents; the library never calls it. True by default.
    virtual bool extensionDocumentCheck();
    /// Written first in every file; open() refuses a file that starts with another name.
    virtual QString formatName() = 0;
    /// The version of the host's format, written after the format name. open() does not compare
    /// the version it reads with it but hands that to read() and readReferences(); an undone
    /// deletion reads its objects back with this one.
    virtual CStreamVersion fileVersion() = 0;

    /// Writes the document to path through a temporary file, so a failed save leaves the file
    /// that was there intact. On success the document is named after the file and marked clean.
    /// The document must be open; progress may be null. Recording is off while it writes, and
    /// the whole save is one operation. A path that exists and is not a regular file (or a link
    /// to one), such as a directory, a device or a FIFO, is refused: false, and neither the path
    /// nor the document is touched.
    virtual bool save(const QString &path, IProgressBase *progress);
    /// Reads a closed document from path. False for a file that cannot be read, has another
    /// format name or does not hold a valid document; the document then stays closed and holds
    /// nothing that was read.
    ///
    /// initialize() runs once the file is open, before anything is read; progress may be null.
    /// Recording is off while it reads, the whole read is one operation and observers hear it as
    /// one reset. On success the document is open, named after the file and marked clean; the
    /// undo history stays.
    virtual bool open(const QString &path, IProgressBase *progress);
    /// Destroys the tree and deletes the document; the caller's pointer is invalid afterwards.
    ///
    /// closing() comes first, while the tree is whole; then recording goes off for good and the
    /// document is destroyed as destroy() does it: the children first to last, then the
    /// document's onDestroyed() and onEndOperation(), just before the document and its stack are
    /// deleted. While nothing below the document has a receiver of onDestroyed() or destroyed()
    /// and no plain QObject stands below its children, the objects, their hooks heard in that
    /// order, are deleted in the order of Qt's child lists (mostly the order they were put under
    /// their parents), which walks memory forward. Nothing is recorded. Observers hear
    /// beforeReset() and nothing after it. The document must be open.
    ///
    /// Called while the document is inside its own call (an operation pending, such as a
    /// COperation of the host, or a call of its stack, with its signals and hooks, an observer's
    /// notification among them, or the host's notifyStateChanged() and its siblings, with
    /// notifyError() and notifyWarning()), close() only asks: the document closes when the
    /// outermost such call has ended, after that call's entry has landed and its signals have
    /// come. The caller must not use the document after the call that asked returns. A close()
    /// from a slot on closing() or from the tree's destruction does nothing: the close under way
    /// goes on. The host's notifyChildInserted() and its siblings belong inside an operation; a
    /// close from their signals outside one is the caller's to avoid.
    virtual void close();

    /// The undo stack, owned by the document and deleted with it.
    CModelOperationStack *operationStack() const;
    /// Whether newDocument() or a successful open() made the document open; close() ends it.
    bool isOpen() const;
    /// Marks the document open and does nothing else; the library never calls it.
    void setOpen();
    /// The path of the last successful save() or open(), or of setFilePath(); null before.
    const QString &filePath() const;
    /// Renames the document after the file (undoable when recording).
    void setFilePath(const QString &path);
    /// A string of the document's own, saved after its object record. setDocumentText() is
    /// neither recorded nor announced; a new text makes the document modified. A null and an
    /// empty text are different texts here, as they are in the file.
    ///@{
    const QString &documentText() const;
    void setDocumentText(const QString &text);
    ///@}

    /// Makes a closed document open: initialize(), then createDefaults(), as one operation (one
    /// undo entry when the stack records and they record something). Observers hear it as one
    /// reset. Always returns true.
    bool newDocument();

    /// Whether the document differs from its file: false after newDocument(), a successful
    /// open() and a successful save(); true after any change that save() would write
    /// differently, recorded or not (icons are not saved), and after host calls of
    /// notifyStateChanged(), notifyPropertyChanged(), notifyGeometryChanged() and
    /// notifyParameterChanged(); false again when undo or redo brings the stack back to its clean
    /// state and nothing changed outside the stack's entries since the file was saved or opened.
    /// A window's modified marker follows it through modifiedChanged().
    ///
    /// clear() of the stack drops the history, not the changes: a document modified before it
    /// stays modified until the next save(), open() or newDocument(), whatever is undone or
    /// redone. A save() inside an operation writes the state at the save: when the operation's
    /// entry lands, the document is unmodified if nothing changed after the save within the
    /// operation (undoing the entry is then an edit), and modified with no clean state left if
    /// something did. Recorded defaults of newDocument() are part of the new document, so it is
    /// unmodified and undoing them is an edit.
    bool isModified() const;

    /// Recovery after a crash. While a journal path is set (empty, the default, is off), every
    /// finished operation, undo(), redo(), setIndex(), clear(), setClean(), save and unrecorded
    /// change reaches the journal file before the call returns; the disk is synced at most once
    /// per journalSyncInterval() off the editing thread. A successful save() starts the journal
    /// again against the saved file (keeping the history in it); close() removes it. A lock next
    /// to the file (path + ".lock") keeps a second document or process from writing it. The
    /// document must be open; false, with journalError(), when the journal cannot be written.
    ///
    /// A journal keeps the tree as save() writes it (host fields through the host's own write()
    /// and read(), taken after each notify...Changed() of the object) and the history: the
    /// library's records and CValueUndo records of types with QDataStream operators. Another
    /// host record takes part through CUndoOperation::writeJournal(); one that cannot be kept
    /// ends the recovered history at its entry. Entries that were on the stack when the journal
    /// started are not kept.
    ///@{
    bool setJournalPath(const QString &path);
    QString journalPath() const;
    void setJournalSyncInterval(int milliseconds);
    int journalSyncInterval() const;
    ///@}
    /// Like open(): rebuilds a closed document from the journal at journalPath (the file it
    /// started from, or a new document, and every whole operation after it) and goes on writing
    /// that journal. The document is then open, modified, with its file path and its history.
    /// False with journalError() when the journal is in use, damaged at its start, or its file
    /// has changed since; the document then stays closed.
    bool recover(const QString &journalPath, IProgressBase *progress);
    /// Why the last setJournalPath() or recover() failed, for the user; empty after success.
    QString journalError() const;
    /// The journals in directory that no live process holds, which recover() may take.
    static QStringList journalsIn(const QString &directory);
    /// Writes the document to path as save() does, without renaming it, marking it clean or
    /// touching the journal ("Save a Copy").
    bool saveCopy(const QString &path, IProgressBase *progress = nullptr);

    /// Observers hear every change of the tree and data (IModelObserver). Not owned: an observer
    /// removes itself before it is deleted. Adding one twice adds it once. They are told in the
    /// order they were added; one may remove itself or another while it is told.
    ///@{
    void addObserver(IModelObserver *observer);
    void removeObserver(IModelObserver *observer);
    ///@}

    /// The clipboard: objects travel as data of mimeType(), which another document of the same
    /// format, in this program or another, can paste. The data holds the format name and version,
    /// the records of the copied subtrees as save() writes them, the references among the copied
    /// objects as places within the copy, and each reference to an object outside the copy as its
    /// location in this document with this document's identity (random, made once per document).
    ///
    ///     clipboard->setMimeData(document->copy(selection));
    ///     if (document->canPaste(clipboard->mimeData()))
    ///         document->paste(clipboard->mimeData(), parent, nullptr);
    ///
    /// A paste keeps a reference to an outside object only in the document it was copied from,
    /// when an object of the same class and name still stands at that location; every other one
    /// is dropped and listed in droppedReferences(). Data of another format name, of a newer
    /// format version than fileVersion(), damaged or empty is refused: canPaste() is false and
    /// paste() changes nothing.
    ///
    /// Undo texts: "Paste name", "Cut name" and "Duplicate name" for one object, and for several
    /// "Paste 3 objects", "Cut 3 objects", "Duplicate 3 objects". Each call that changes the
    /// tree is one operation, so one entry when the stack records.
    ///@{
    /// "application/x-docmodel".
    static QString mimeType();
    /// New data, owned by the caller, holding the top-most of objects in tree order: an object
    /// listed with one of its ancestors, or twice, travels once. Objects of another document and
    /// the document itself are left out; null when nothing remains.
    QMimeData *copy(const QList<IModelObject *> &objects) const;
    /// Whether paste() would take data.
    bool canPaste(const QMimeData *data) const;
    /// Whether paste() would take data into parent: canPaste(data), parent stands in this
    /// document, the pasted tree would not be too deep there, and parent's acceptsChild() takes
    /// each object that would arrive.
    bool canPaste(const QMimeData *data, const IModelObject *parent) const;
    /// Inserts copies of the objects in data into parent (this document or an object in it), in
    /// front of before (at the end when before is null, first when it is not a child of parent),
    /// and returns them. Every reference among the copied objects points at the copies. Empty,
    /// with nothing changed, for data that canPaste() refuses, a parent outside this document or
    /// a parent whose acceptsChild() refuses one of the objects.
    QList<IModelObject *> paste(const QMimeData *data, IModelObject *parent, IModelObject *before);
    /// copy() and then destroys the copied objects, in one operation. The locations of outside
    /// references in the data are those the objects have once the cut ones are gone, so the data
    /// pastes back into this document with them.
    QMimeData *cut(const QList<IModelObject *> &objects);
    /// Copies of the top-most of objects, each right after its original, with the references
    /// among them pointing at the copies and the others kept; returns the copies.
    QList<IModelObject *> duplicate(const QList<IModelObject *> &objects);
    /// The references that the last paste() (or a drop of copied objects) dropped, in the order
    /// of the pasted objects and their lists; empty after one that dropped none or was refused.
    QList<CDroppedReference> droppedReferences() const;
    ///@}

    /// What the document keeps beside the members above; opaque.
    struct Private;

Q_SIGNALS:
    /// Emitted as the outermost operation on the document's stack begins and ends: once around
    /// each edit, group, undo or redo that no other operation encloses, whether or not the stack
    /// records. onEndOperation() comes after the operation's records are filed as an entry.
    ///@{
    void onBeginOperation();
    void onEndOperation();
    ///@}
    /// Emitted first thing in close(), while the tree is still whole.
    void closing();
    /// Emitted once each time isModified() changes, with isModified() already giving modified,
    /// at rest: at the end of the outermost call that changed it (an edit or group, undo(),
    /// redo(), setIndex(), save(), ...), after all the other signals of that call, when no
    /// operation is pending and no entry is being applied; a slot may save or edit then. A change
    /// outside any operation (setDocumentText()) reports at once.
    void modifiedChanged(bool modified);

private:
    friend struct DocModel::CDocumentState;

    bool writeFile(const QString &path, IProgressBase *progress);
    void removeJournal();

    const std::unique_ptr<Private> m_private;
    // What the edits reach on every change, read without a call: the part of Private that the
    // layers below the document see.
    DocModel::CDocumentState *const m_state;
};

#endif // DOCMODEL_DOCUMENTBASE_H
