// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_UNDOOPERATION_H
#define DOCMODEL_UNDOOPERATION_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <new>

class CDocumentBase;
class IModelObject;
class QDataStream;

/// One reversible step. apply() performs the opposite change through the model's ordinary edits,
/// which record the step of the other direction into the operation open at that moment. A record
/// has one owner at a time: the edit that made it, then the operation it was pushed into, then
/// the undo stack; whoever pops a record to apply it deletes it right after apply() returns.
class DOCMODEL_EXPORT CUndoOperation
{
public:
    /// text is what the undo stack shows for an entry that this record names (it may be empty).
    explicit CUndoOperation(const QString &text);
    /// The same, taking text over.
    explicit CUndoOperation(QString &&text);
    virtual ~CUndoOperation();

    /// Performs the opposite change in document through the model's ordinary edits, inside the
    /// operation that is open, which records the way back. A record whose object is gone does
    /// nothing.
    virtual void apply(CDocumentBase *document) = 0;

    /// The heap this record holds, its own block included, as the undo stack's memory limit counts
    /// it. It must not change while the record is on the stack, except through mergeWith(). The
    /// default counts a bare record and its text; a record that owns more counts its own size
    /// (sizeof) and everything it owns instead.
    virtual qint64 byteSize() const;

    /// Whether this record now undoes both itself and newer, the record of the edit that followed
    /// it, alone; the stack then deletes newer. It changes nothing when it returns false, as it
    /// does by default. Asked of the record of the undo stack's top entry when the stack has a
    /// merge interval (CModelOperationStack::setMergeInterval()).
    virtual bool mergeWith(const CUndoOperation *newer);

    /// How a record takes part in the document's journal (CDocumentBase::setJournalPath()). The
    /// library's own records and CValueUndo come back by themselves; a host record of another
    /// type writes what rebuilds it, starting with the key it registered a reader under
    /// (registerJournalReader()), and returns true. The default returns false: the record cannot
    /// be kept, and a recovered history ends before the entry that holds it (the state still comes
    /// back). Called right after the record was pushed, before its change is made.
    virtual bool writeJournal(QDataStream &stream) const;

    /// Rebuilds a record from what writeJournal() wrote after key, in the state the record was
    /// pushed in; null when the data does not fit.
    using JournalReader = CUndoOperation *(*)(QDataStream &stream, CDocumentBase *document);
    /// Registers reader for records that write key first; a later registration of a key replaces
    /// the earlier one.
    static void registerJournalReader(const QByteArray &key, JournalReader reader);
    /// The reader registered for key, or null.
    static JournalReader journalReader(const QByteArray &key);
    /// An object as its place in document (the path of child indices), for journal data.
    ///@{
    static void writeJournalObject(QDataStream &stream, const IModelObject *object);
    static IModelObject *readJournalObject(QDataStream &stream, CDocumentBase *document);
    ///@}

    /// The text given to the constructor.
    const QString &text() const { return m_text; }

    /// Records come and go with every edit, undo and redo: the blocks of the last few deleted on
    /// a thread are kept there for the next records of the same size, which take them instead of
    /// asking the heap. The placement and nothrow forms are as the global ones.
    ///@{
    static void *operator new(std::size_t size);
    static void operator delete(void *block, std::size_t size) noexcept;
    static void *operator new(std::size_t size, const std::nothrow_t &) noexcept;
    static void operator delete(void *block, const std::nothrow_t &) noexcept;
    static void *operator new(std::size_t, void *place) noexcept { return place; }
    static void operator delete(void *, void *) noexcept { }
    ///@}

protected:
    /// For byteSize(): the block an allocator takes for bytes (its header and rounding
    /// included), and the heap of a string's or byte array's data.
    ///@{
    static qint64 heapBlock(std::size_t bytes);
    static qint64 heapSize(const QString &text);
    static qint64 heapSize(const QByteArray &bytes);
    ///@}

private:
    Q_DISABLE_COPY(CUndoOperation)
    // The stack hands the text of an entry it applies, and deletes right after, to the entry it
    // makes of the other direction.
    friend class CModelOperationStack;

    QString m_text;
};

#endif // DOCMODEL_UNDOOPERATION_H
