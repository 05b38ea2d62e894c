// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELOPERATIONSTACK_H
#define DOCMODEL_MODELOPERATIONSTACK_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

class CDocumentBase;
class CModelOperation;
class CUndoOperation;
class QAction;

/// The undo and redo entries of one document, each the records of one outermost operation, and
/// the state at which the document was last saved or opened (the clean state). A document owns
/// one and creates it disabled: recording starts when the host calls setEnabled(true). The stack
/// owns its entries; an entry dropped by a limit, by a new edit (the redo entries) or by clear() is
/// deleted at once.
///
///     document->operationStack()->setEnabled(true);
///     object->setName(QStringLiteral("B"));         // one entry, "Rename \"A\""
///     document->operationStack()->undo();           // back to "A", one redo entry
///
/// An editor wires its Undo and Redo actions to the signals of each value (canUndoChanged(),
/// undoTextChanged(), ...), which come once per change, after the signals of the call that made it:
///
///     connect(stack, &CModelOperationStack::canUndoChanged, undoAction, &QAction::setEnabled);
///     connect(undoAction, &QAction::triggered, stack, &CModelOperationStack::undo);
///
/// or, with Qt 6, takes ready ones from createUndoAction() and createRedoAction(). The values are
/// properties as well, so QML binds to them directly:
///
///     Button { text: qsTr("Undo"); enabled: stack.canUndo; onClicked: stack.undo() }
class DOCMODEL_EXPORT CModelOperationStack : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CModelOperationStack)
    /// canUndo(), notified by canUndoChanged().
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    /// canRedo(), notified by canRedoChanged().
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    /// undoText(), notified by undoTextChanged().
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoTextChanged)
    /// redoText(), notified by redoTextChanged().
    Q_PROPERTY(QString redoText READ redoText NOTIFY redoTextChanged)
    /// index(), notified by indexChanged(); writing it calls setIndex().
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    /// count(), notified by countChanged().
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// isClean(), notified by cleanChanged().
    Q_PROPERTY(bool clean READ isClean NOTIFY cleanChanged)

public:
    /// What the stack is doing: waiting for edits, or applying an undo or a redo entry (the
    /// records made meanwhile become the entry of the other direction).
    enum State { STACK_WAIT = 0, STACK_UNDO = 1, STACK_REDO = 2 };

    /// Made by the document, which owns and deletes it; clean, enabled, with no entries.
    explicit CModelOperationStack(CDocumentBase *document);
    /// Deletes every entry; operations still pending end unbound and never reach it.
    ~CModelOperationStack() override;

    /// The document whose entries these are.
    CDocumentBase *document() const;
    /// Whether the current state is the clean one: the state of the last setClean(), which
    /// save() and open() call. An entry that is undone or redone without making any record is
    /// dropped; the states on both sides of it are one, so the clean state keeps its place.
    bool isClean() const;
    /// Whether edits make records; a disabled stack keeps its entries but cannot undo or redo.
    bool isEnabled() const;
    /// Whether moveTo(), appendChild(), sortChildren() and reorderChildren() inside the document
    /// are recorded edits ("Move %1", "Sort %1"); off by default, when they change the tree
    /// without an entry (and the document counts as modified).
    ///@{
    bool recordsMoves() const;
    void setRecordsMoves(bool on);
    ///@}
    /// Whether an operation has begun and not yet ended.
    bool hasPendingOperation() const;
    /// The outermost operation that has begun and not yet ended, or null.
    const CModelOperation *pendingOperation() const;
    /// Whether undo() (redo()) may be called: enabled, no operation pending, an entry on that
    /// side.
    ///@{
    bool canUndo() const;
    bool canRedo() const;
    ///@}
    /// The text of the entry undo() (redo()) would apply; empty while it cannot be called.
    ///@{
    QString undoText() const;
    QString redoText() const;
    ///@}

    /// The entries as one list, 0 the oldest: the undo entries, then the redo entries from the
    /// next to redo on. index() of them are on the undo side; the current state lies between
    /// entry index() - 1 and entry index().
    ///@{
    int count() const;
    int index() const;
    ///@}
    /// Entry index (0 the oldest, as text() counts), or null outside 0..count() - 1. The stack
    /// keeps owning it; it is valid until the stack changes.
    const CUndoOperation *entry(int index) const;
    /// The text of entry index, whether or not it can be undone or redone now; empty beyond the
    /// entries. A top-level addReference() or removeReference() files an entry with an empty
    /// text; a host names such an entry by grouping the edit: `COperation link(object,
    /// tr("Link"))`.
    QString text(int index) const;
    /// The index() at which the stack is clean, 0 .. count(), or -1 when no undo or redo reaches
    /// it any more (its entries were deleted); setClean() and clear() make the current state the
    /// clean one.
    int cleanIndex() const;

    /// At most limit entries on the undo side, the oldest deleted first; 0, the default, is no
    /// limit. A clean state that goes with them is lost until setClean().
    ///@{
    void setUndoLimit(int limit);
    int undoLimit() const;
    ///@}
    /// At most bytes of entries (their CUndoOperation::byteSize(), both sides together), the oldest
    /// undo entries deleted first; the top undo entry always stays. 0, the default, is no limit.
    ///@{
    void setMemoryLimit(qint64 bytes);
    qint64 memoryLimit() const;
    ///@}
    /// The byteSize() of every entry on both sides, added up as entries come and go. Until this or
    /// setMemoryLimit() is first called the stack counts nothing; then it counts the entries it
    /// holds once, and each entry that lands from then on.
    qint64 memoryUsage() const;
    /// An outermost operation (an edit, a group) that ends within milliseconds after the top undo
    /// entry landed or last merged, with one record as that entry has one, merges into that entry
    /// when the entry's record accepts (CUndoOperation::mergeWith()), the redo side is empty and
    /// the current state is not the clean one. The entry keeps its text; the newer record is
    /// deleted. 0, the default, merges nothing.
    ///@{
    void setMergeInterval(int milliseconds);
    int mergeInterval() const;
    ///@}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0) || defined(DOCMODEL_DOXYGEN)
    /// A QAction owned by parent that calls undo() (redo()) when triggered, with the standard
    /// shortcut (QKeySequence::Undo, QKeySequence::Redo), enabled while canUndo() (canRedo()) and
    /// showing "Undo %1" ("Redo %1", translated) with undoText() (redoText()), or the bare "Undo"
    /// ("Redo") when the entry has no text. A prefix replaces the word: "<prefix> <text>", or the
    /// bare prefix. Its text and enabled state follow canUndoChanged() and undoTextChanged()
    /// (canRedoChanged(), redoTextChanged()); once the stack is destroyed it stays disabled.
    ///
    /// Qt 6 only: with Qt 5, QAction belongs to QtWidgets, which the library does not link; a Qt 5
    /// host wires its own actions to the signals as shown above.
    ///@{
    QAction *createUndoAction(QObject *parent, const QString &prefix = QString());
    QAction *createRedoAction(QObject *parent, const QString &prefix = QString());
    ///@}
#endif

    /// What the stack keeps behind its members: its entries, the clean state, the chain of pending
    /// operations, its limits and the values its signals last reported; opaque.
    struct Private;

Q_SIGNALS:
    /// The clean state was reached or left (an edit, undo, redo, setClean(), clear(), a limit).
    void cleanChanged(bool clean);
    /// An entry was filed, undone or redone, or the entries or the recording changed; after the
    /// cleanChanged() of the same call.
    void changed();
    /// The outermost operation began (before any of its records) / ended (after changed()); the
    /// document re-emits them as onBeginOperation() and onEndOperation().
    ///@{
    void operationStarted();
    void operationFinished();
    ///@}

    /// Each once when the value of its query has changed, compared at the end of every call that
    /// can change it (an edit or group of edits, undo(), redo(), setIndex(), clear(), setClean(),
    /// setEnabled(), a limit or the merge interval), after that call's other signals. While an
    /// operation is pending nothing is reported: its end compares.
    ///@{
    void indexChanged(int index);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void undoTextChanged(const QString &text);
    void redoTextChanged(const QString &text);
    ///@}

    /// Which entries came, went or changed, numbered as count(), entry() and text() number them,
    /// each as soon as the entries hold the change and before the other signals of the step that
    /// made it: an edit's entry comes after the redo entries it drops and before its
    /// cleanChanged(); a limit's drops at the oldest end follow the change that went over it; an
    /// undo or redo announces its entry after its operationFinished() and before its changed(),
    /// with entryChanged() when the entry of the other side bears another text and
    /// entriesRemoved() when it made no records and is lost; clear() announces all before its
    /// changed(). Emitted only once something is connected to one of them; a stack nobody follows
    /// this way emits what it did before. A receiver that applies them in order holds the stack's
    /// texts; it must not change the stack from them.
    ///@{
    /// Entries first to last have come.
    void entriesInserted(int first, int last);
    /// The entries that were first to last have gone; those after them moved down.
    void entriesRemoved(int first, int last);
    /// Entry index is another one or has changed in place: a later edit merged into it, or an
    /// undo or redo moved it to the other side under another text.
    void entryChanged(int index);
    ///@}

    /// count() has changed, compared as the signals of each value are and emitted after them;
    /// only once something is connected to it.
    void countChanged(int count);

public Q_SLOTS:
    /// Applies the top undo (redo) entry in an operation that bears its text and deletes it; the
    /// records made meanwhile become the entry of the other side. Only while canUndo()
    /// (canRedo()).
    ///@{
    void undo();
    void redo();
    ///@}
    /// Makes the current state the clean one; emits cleanChanged(true) when it was not. Inside
    /// an operation that has recorded something, the clean state is the one that operation's
    /// entry lands in, unless something is recorded or announced after this call within the
    /// operation: then no state is clean until the next setClean().
    void setClean();
    /// Switches recording on or off (not while an entry is applied); emits changed() when it
    /// changes.
    void setEnabled(bool on);
    /// Deletes every entry, emits changed(), then makes the current state clean. The document's
    /// changes stay: when it was modified, it stays modified (CDocumentBase::isModified()) until
    /// it is saved, opened or new again, and no undo or redo makes it unmodified. An operation
    /// pending meanwhile lands as an edit after the cleared state.
    void clear();
    /// Undoes or redoes entry by entry, each step as undo() or redo(), as many steps as lie
    /// between index() and index (bounded to 0 .. count()) at the call: the state of that row.
    /// Where a limit drops the oldest entries on the way, index() ends lower by as many. As a slot
    /// wired to a view it is safe to call at any time: while the stack is disabled, an operation is
    /// pending or an entry is applied, it does nothing, and it stops where a slot between its steps
    /// leaves the stack unable to go on.
    void setIndex(int index);

protected:
    /// Starts comparing the value of a signal of each value once it has a receiver, and emitting
    /// changed(), operationStarted() and operationFinished() once they have one, so that a stack
    /// that nobody watches pays one test per call.
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class CModelOperation;

    // Called by CModelOperation as operations begin and end. The outermost one's end files its
    // records as one entry (a CCompositeUndo that the stack owns), deletes the redo entries when
    // it waits for edits, then emits changed() and operationFinished().
    void beginOperation(CModelOperation *operation);
    void endOperation(CModelOperation *operation);

    const std::unique_ptr<Private> m_private;
};

#endif // DOCMODEL_MODELOPERATIONSTACK_H
