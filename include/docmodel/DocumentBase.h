#ifndef DOCMODEL_DOCUMENTBASE_H
#define DOCMODEL_DOCUMENTBASE_H

#include <docmodel/IModelObject.h>
#include <docmodel/StreamVersion.h>

#include <memory>

class CModelOperationStack;
class IModelObserver;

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
    /// deleted. Nothing is recorded. Observers hear beforeReset() and nothing after it. The
    /// document must be open.
    ///
    /// Called while the document is inside its own call (an operation pending, such as a
    /// COperation of the host, or a call of its stack, with its signals and hooks, an observer's
    /// notification among them), close() only asks: the document closes when the outermost such
    /// call has ended, after that call's entry has landed and its signals have come. The caller
    /// must not use the document after the call that asked returns.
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

    /// Observers hear every change of the tree and data (IModelObserver). Not owned: an observer
    /// removes itself before it is deleted. Adding one twice adds it once. They are told in the
    /// order they were added; one may remove itself or another while it is told.
    ///@{
    void addObserver(IModelObserver *observer);
    void removeObserver(IModelObserver *observer);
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
    const std::unique_ptr<Private> m_private;
};

#endif // DOCMODEL_DOCUMENTBASE_H
