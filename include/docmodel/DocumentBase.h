#ifndef DOCMODEL_DOCUMENTBASE_H
#define DOCMODEL_DOCUMENTBASE_H

#include <docmodel/IModelObject.h>
#include <docmodel/StreamVersion.h>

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
class DOCMODEL_EXPORT CDocumentBase : public IModelObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CDocumentBase)

public:
    CDocumentBase(const QString &name, const QImage &icon);
    /// Only a closed, empty document may be deleted; an open one ends with close().
    ~CDocumentBase() override;

    /// The chain of change hooks ends here: each emits the document's signal and goes no further.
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

    /// The document's record: its own version, the object record, the document text.
    void read(IModelStream *stream, const CStreamVersion &version,
              IProgressBase *progress) override;
    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override;

    /// Fills a new document after initialize(); empty by default.
    virtual void createDefaults();
    /// Prepares the document before it is filled by newDocument() or open().
    virtual void initialize() = 0;
    virtual bool extensionDocumentCheck();
    /// Written first in every file; open() refuses a file that starts with another name.
    virtual QString formatName() = 0;
    virtual CStreamVersion fileVersion() = 0;

    /// Writes the document to path through a temporary file, so a failed save leaves the file
    /// that was there intact. On success the document is named after the file and marked clean.
    virtual bool save(const QString &path, IProgressBase *progress);
    /// Reads a closed document from path. False for a file that cannot be read, has another
    /// format name or does not hold a valid document; the document then stays closed and holds
    /// nothing that was read.
    virtual bool open(const QString &path, IProgressBase *progress);
    /// Destroys the tree and deletes the document; the caller's pointer is invalid afterwards.
    virtual void close();

    CModelOperationStack *operationStack() const { return m_operationStack; }
    bool isOpen() const { return m_open; }
    void setOpen() { m_open = true; }
    const QString &filePath() const { return m_filePath; }
    /// Renames the document after the file (undoable when recording).
    void setFilePath(const QString &path);
    const QString &documentText() const { return m_documentText; }
    void setDocumentText(const QString &text) { m_documentText = text; }

    bool newDocument();

    /// Whether the document differs from its file: false after newDocument(), a successful
    /// open() and a successful save(); true after any change that save() would write
    /// differently, recorded or not (icons are not saved), and after host calls of
    /// notifyStateChanged(), notifyPropertyChanged(), notifyGeometryChanged() and
    /// notifyParameterChanged(); false again when undo or redo brings the stack back to its clean
    /// state and nothing changed outside the stack's entries since the file was saved or opened.
    /// A window's modified marker follows it through modifiedChanged().
    bool isModified() const;

    /// Observers hear every change of the tree and data (IModelObserver). Not owned: an observer
    /// removes itself before it is deleted. Adding one twice adds it once.
    void addObserver(IModelObserver *observer);
    void removeObserver(IModelObserver *observer);

    /// What the document keeps beside the members above; opaque.
    struct Private;

Q_SIGNALS:
    void onBeginOperation();
    void onEndOperation();
    void closing();
    /// Emitted once each time isModified() changes.
    void modifiedChanged(bool modified);

private:
    Private *m_private;
    CModelOperationStack *m_operationStack;
    bool m_open;
    QString m_documentText;
    QString m_filePath;
};

#endif // DOCMODEL_DOCUMENTBASE_H
