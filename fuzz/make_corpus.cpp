// SPDX-License-Identifier: MIT
// Writes the seed corpora: document files made through the library (and damaged copies of a few
// of them) into corpus/open, edit programs into corpus/edits, clipboard data (and damaged copies)
// into corpus/paste, journals of seeded edit runs (and damaged copies) into corpus/journal.
//
//   fuzz_make_corpus <fuzz source dir>

#include "FileHelpers.h"
#include "fuzz_host.h"
#include "fuzz_journal.h"
#include "fuzz_paste_target.h"
#include "fuzz_program.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <initializer_list>

namespace {

// Every seed passes through store(), which puts it below the root that main() sets, and a failed
// write or read aborts the run through check(). Documents are built in memory, serialised by
// saved() and stored; clipboard seeds come from copy() on the paste target's document, and edit
// programs are plain byte lists. Journals are recorded by running edits with a journal attached,
// inside a temporary directory. Damaged seeds are cut or altered from bytes already produced, so
// the intact seed has to come first. The root is absolute and ends in a slash, because the journal
// writer changes the current directory while it stores.
QString g_root;

// The root already ends in a slash, so subdir is appended as it is and only the file name needs a
// separator. The result of mkpath() is not looked at: a directory that could not be made shows up
// as the failed write on the next line.
void store(const QString &subdir, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(g_root + subdir);
    check(writeFile(g_root + subdir + QLatin1Char('/') + name, bytes), "cannot write a seed");
}

// Turns a document into the bytes of its file by way of a scratch file, and ends by closing the
// document, so callers hand it over and do not touch it afterwards.
QByteArray saved(CTestDocument *document)
{
    // A document is named after its file and the name is part of what it saves, so one fixed file
    // name keeps the seeds from differing by a random temporary name.
    const QString path = QDir::tempPath() + QStringLiteral("/docmodel-seed.doc");
    check(document->save(path, nullptr), "cannot save a seed");
    const QByteArray bytes = fileBytes(path);
    check(!bytes.isEmpty(), "cannot read a seed");
    QFile::remove(path);
    document->close();
    return bytes;
}

// Starts without the "default" child, so a seed holds just the objects its block adds. The caller
// passes the result on to saved(), which closes it.
CTestDocument *newDocument()
{
    CTestDocument *document = newFuzzDocument(false);
    document->newDocument();
    return document;
}

void writeDocuments()
{
    store(QStringLiteral("open"), QStringLiteral("empty.doc"), saved(newDocument()));

    {
        CTestDocument *document = newDocument();
        // The class and the name match the child that initialize() leaves in the open target's
        // document, so reading this seed takes the path that reuses an existing object instead of
        // creating one.
        auto *group = addNode<CNodeA>(document, QStringLiteral("default"));
        addNode<CNodeB>(group, QStringLiteral("node"));
        auto *shape = addNode<CExtraNode>(document, QStringLiteral("shape"));
        shape->extra = 7;
        shape->setColor(0x80102030);
        // The open target checks that a refused file leaves the document text null. With a text in
        // this seed, a damaged copy that fails after the text was read can show whether it was
        // cleared again.
        document->setDocumentText(QStringLiteral("text"));
        store(QStringLiteral("open"), QStringLiteral("small.doc"), saved(document));
    }
    {
        // References to the document, to the object itself, twice to one object, and across
        // branches.
        CTestDocument *document = newDocument();
        auto *a = addNode<CNodeA>(document, QStringLiteral("a"));
        auto *b = addNode<CNodeB>(a, QStringLiteral("b"));
        auto *c = addNode<CExtraNode>(document, QStringLiteral("c"));
        auto *d = addNode<CNodeB>(c, QStringLiteral("d"));
        a->addReference(document, nullptr);
        a->addReference(d, nullptr);
        b->addReference(b, nullptr);
        d->addReference(c, nullptr);
        d->addReference(c, nullptr);
        document->addReference(b, nullptr);
        store(QStringLiteral("open"), QStringLiteral("references.doc"), saved(document));
    }
    {
        CTestDocument *document = newDocument();
        IModelObject *parent = document;
        // Each node becomes the parent of the next, giving 24 nested levels that alternate between
        // CNodeA on even levels and CExtraNode on odd ones. The casts give both branches of the
        // conditional one pointer type.
        for (int level = 0; level < 24; ++level) {
            IModelObject *node = level % 2 ? static_cast<IModelObject *>(new CExtraNode)
                                           : static_cast<IModelObject *>(new CNodeA);
            node->insertInto(parent, nullptr);
            parent = node;
        }
        // After the loop parent is the deepest node, at level 23, and it refers to the outermost
        // one, so the reference spans the whole depth of the chain.
        parent->addReference(document->child(0), nullptr);
        store(QStringLiteral("open"), QStringLiteral("chain.doc"), saved(document));
    }
    {
        CTestDocument *document = newDocument();
        // Twelve siblings cycle through three classes, with IModelObject itself at 0, 3, 6 and 9.
        for (int i = 0; i < 12; ++i) {
            IModelObject *node = i % 3 == 0 ? static_cast<IModelObject *>(new IModelObject)
                : i % 3 == 1                ? static_cast<IModelObject *>(new CNodeB)
                                            : static_cast<IModelObject *>(new CExtraNode);
            // The two escaped bytes are one non-ASCII letter in UTF-8, which puts names outside
            // ASCII into the file.
            node->setName(QString::fromUtf8("\xc3\xa4-%1").arg(i));
            node->insertInto(document, nullptr);
            // Has to follow insertInto(): i / 2 is never above i, so the target is already in the
            // document, but for i = 0 it is the node itself. Node 1 also refers to child 0, and
            // nodes 10 and 11 both refer to child 5, so each of the first six children is referred
            // to twice.
            node->addReference(document->child(i / 2), nullptr);
        }
        store(QStringLiteral("open"), QStringLiteral("wide.doc"), saved(document));
    }

    // Damaged copies of the small document.
    const QByteArray bytes = fileBytes(g_root + QStringLiteral("open/small.doc"));
    // The bytes are read back from the seed stored above, so small.doc must be written before this
    // point.
    check(!bytes.isEmpty(), "cannot read small.doc");
    // The format name takes 4 + 2 * 12 = 28 bytes and the format version 12. A cut at 10 therefore
    // breaks the name and the file counts as foreign, 40 ends exactly after the version with no
    // record following, 90 stops within the document's record, and the last one loses only the
    // final two bytes.
    for (int cut : {10, 40, 90, int(bytes.size()) - 2})
        store(QStringLiteral("open"), QStringLiteral("truncated-%1.doc").arg(cut), bytes.left(cut));
    // The explicit length is needed: built from the literal alone, the array would end at the
    // first zero byte and this seed would equal small.doc.
    store(QStringLiteral("open"), QStringLiteral("trailing.doc"),
          bytes + QByteArray("\0\0\0\0", 4));
    QByteArray foreign = bytes;
    // Bytes 0 to 3 hold the length of the format name and bytes 4 and 5 its first UTF-16 unit,
    // high byte first. Changing byte 5 turns the "T" into an "X" and keeps the length valid, so
    // the name reads well but does not match.
    foreign[5] = 'X';
    store(QStringLiteral("open"), QStringLiteral("foreign.doc"), foreign);

    // Records written by hand: an unknown class, a negative count, a location that does not fit,
    // an old record version and a record without children.
    auto document = [](const QByteArray &tree, const QByteArray &references) {
        QByteArray out;
        QDataStream data(&out, QIODevice::WriteOnly);
        CQtDataStream stream(&data);
        // The real format name and well-formed versions have to come first. Otherwise open() would
        // refuse these files as foreign and not reach the records that the seeds are about.
        stream << QStringLiteral("TestDocument");
        CStreamVersion(1, 0, 0).write(&stream);
        CStreamVersion(0, 0, 1).write(&stream);
        return out + tree + references;
    };
    // Stops just before the number of children, so each use must append that count itself: one for
    // a single child, or FFFFFFFF for the negative count.
    const QByteArray rootStart = fromHex("00000000 00000000 00000002 FFFFFFFF 0000007A 0000007A "
                                         "0000007A 000000FF 00000001");
    // QDataStream writes a null QString as this length with no characters after it, which keeps it
    // distinct from an empty one.
    const QByteArray noText = fromHex("FFFFFFFF");
    const QByteArray emptySection = fromHex("00000000 00000000 00000001 00000000");
    // "CNodeB" as a string, and the class name nobody creates.
    const QByteArray nodeClass = fromHex("0000000C 0043004E 006F0064 00650042");
    // The length is right for its four UTF-16 units, so the string itself reads without error and
    // the class lookup is what has to cope with it.
    const QByteArray unknownClass = fromHex("00000008 0055006E 006B006E");
    const QByteArray childRecord = fromHex("00000000 00000000 00000002 00000000 00000001 00000002 "
                                           "00000003 000000FF 00000001 00000000");
    store(QStringLiteral("open"), QStringLiteral("unknown-class.doc"),
          document(rootStart + fromHex("00000001") + unknownClass + childRecord + noText,
                   emptySection + emptySection));
    // Read as a signed 32-bit number, FFFFFFFF is -1.
    store(QStringLiteral("open"), QStringLiteral("negative-count.doc"),
          document(rootStart + fromHex("FFFFFFFF") + noText, emptySection));
    store(
        QStringLiteral("open"), QStringLiteral("bad-location.doc"),
        document(rootStart + fromHex("00000001") + nodeClass + childRecord + noText,
                 fromHex("00000000 00000000 00000001 00000001 00000001 00000005") + emptySection));
    store(QStringLiteral("open"), QStringLiteral("old-version.doc"),
          document(fromHex("00000000 00000000 00000001 00000000 00000001 00000002 00000003 "
                           "000000FF")
                       + noText,
                   emptySection + emptySection));
    // Ends in a zero word with no child count after it, where rootStart ends in a one that a count
    // has to follow.
    store(QStringLiteral("open"), QStringLiteral("flat-record.doc"),
          document(fromHex("00000000 00000000 00000002 00000000 00000001 00000002 00000003 "
                           "000000FF 00000000")
                       + noText,
                   emptySection + emptySection));
}

// An edit program from op bytes and their arguments.
QByteArray program(std::initializer_list<int> bytes)
{
    QByteArray out;
    // Conversion to char keeps the low eight bits and CProgram reads them back as unsigned, so
    // 0x80 arrives as 128. Op values lie below EDIT_OP_COUNT, so the modulo leaves them as they
    // are.
    for (int byte : bytes)
        out.append(char(byte));
    return out;
}

void writePrograms()
{
    // Steps have no separators, so an op's argument count decides where the next op starts; an
    // insert takes nine bytes in all. Object numbers count in pre-order at the moment a step runs:
    // in the first program the third insert goes under object 1, becomes object 2 itself and
    // pushes the second one to 3. The history then goes from 3 back to 1, forward to 2, is marked
    // clean there, and returns to 2 after one more undo and redo.
    const QString edits = QStringLiteral("edits");
    // insert under the document: parent 0, class, before 0, name, width (4 bytes)
    store(edits, QStringLiteral("inserts-undo-redo.bin"),
          program({OP_INSERT,
                   0,
                   0,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   OP_INSERT,
                   0,
                   2,
                   0,
                   3,
                   0,
                   0,
                   0,
                   9,
                   OP_INSERT,
                   1,
                   1,
                   0,
                   5,
                   0,
                   0,
                   0,
                   0,
                   OP_UNDO,
                   OP_UNDO,
                   OP_REDO,
                   OP_SET_CLEAN,
                   OP_UNDO,
                   OP_REDO}));
    // The second group opens inside the first, and both are closed before the first undo. The four
    // colour bytes are read big-endian as 0x80010203.
    store(edits, QStringLiteral("group-rename-color.bin"),
          program({OP_INSERT,
                   0,
                   0,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   OP_BEGIN_GROUP,
                   0,
                   OP_SET_NAME,
                   1,
                   3,
                   OP_SET_COLOR,
                   1,
                   0x80,
                   1,
                   2,
                   3,
                   OP_BEGIN_GROUP,
                   1,
                   OP_SET_NAME,
                   1,
                   4,
                   OP_END_GROUP,
                   OP_END_GROUP,
                   OP_UNDO,
                   OP_REDO,
                   OP_UNDO}));
    // The references go from 1 to the document, from 2 to 1 and from the document to 2. One is
    // then removed by index, and the destroy meets an object that still takes part in others.
    store(edits, QStringLiteral("references.bin"),
          program({OP_INSERT,
                   0,
                   1,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   OP_INSERT,
                   0,
                   2,
                   0,
                   3,
                   0,
                   0,
                   0,
                   1,
                   OP_ADD_REFERENCE,
                   1,
                   0,
                   0,
                   OP_ADD_REFERENCE,
                   2,
                   1,
                   0,
                   OP_ADD_REFERENCE,
                   0,
                   2,
                   0,
                   OP_REMOVE_REFERENCE,
                   1,
                   0,
                   OP_DESTROY,
                   1,
                   OP_UNDO,
                   OP_UNDO,
                   OP_REDO}));
    // The inserts go under 0, 1 and 2 in turn and build a chain. One reference runs up inside it,
    // from 3 to 1, and one enters it from the document at 3, so undoing a removal has to bring
    // back links of both kinds.
    store(edits, QStringLiteral("destroy-subtree.bin"),
          program({OP_INSERT,
                   0,
                   0,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   OP_INSERT,
                   1,
                   1,
                   0,
                   3,
                   0,
                   0,
                   0,
                   0,
                   OP_INSERT,
                   2,
                   2,
                   0,
                   4,
                   0,
                   0,
                   0,
                   5,
                   OP_ADD_REFERENCE,
                   3,
                   1,
                   0,
                   OP_ADD_REFERENCE,
                   0,
                   3,
                   0,
                   OP_DESTROY,
                   0,
                   OP_UNDO,
                   OP_REDO,
                   OP_UNDO,
                   OP_REMOVE_ALL,
                   0,
                   OP_UNDO}));
    // The first open has its low bit clear and only compares, so the undo after it still acts on
    // the document that was renamed. The second has the bit set and takes the opened document
    // over, and the last insert and undo run on that one.
    store(
        edits, QStringLiteral("save-open.bin"),
        program({OP_INSERT, 0, 2,       0,           2, 0, 0,       0, 3,       OP_ADD_REFERENCE, 1,
                 0,         0, OP_SAVE, OP_SET_NAME, 1, 3, OP_OPEN, 0, OP_UNDO, OP_OPEN,          1,
                 OP_INSERT, 0, 0,       0,           2, 0, 0,       0, 0,       OP_UNDO}));
    // The clean mark is set after two inserts and both are undone. The third insert then replaces
    // the history that could be redone, and with it the clean state, which no undo or redo can
    // reach any more.
    store(edits, QStringLiteral("clean-lost.bin"),
          program({OP_INSERT,
                   0,
                   0,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   OP_INSERT,
                   0,
                   0,
                   0,
                   3,
                   0,
                   0,
                   0,
                   0,
                   OP_SET_CLEAN,
                   OP_UNDO,
                   OP_UNDO,
                   OP_INSERT,
                   0,
                   1,
                   0,
                   4,
                   0,
                   0,
                   0,
                   0,
                   OP_UNDO,
                   OP_REDO}));
    store(edits, QStringLiteral("move-sort.bin"),
          program({OP_INSERT, 0,       0, 0, 3, 0,         0, 0,       0,       OP_INSERT, 0, 0, 0,
                   2,         0,       0, 0, 0, OP_INSERT, 1, 1,       0,       4,         0, 0, 0,
                   0,         OP_MOVE, 3, 0, 0, OP_SORT,   0, OP_UNDO, OP_UNDO, OP_REDO}));
    // Two objects that refer to each other: one leaves for the other document and comes back,
    // the other is detached, refers to itself there, is refused a reference across, and returns.
    store(edits, QStringLiteral("move-away.bin"),
          program({OP_INSERT,
                   0,
                   0,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   OP_INSERT,
                   0,
                   0,
                   0,
                   3,
                   0,
                   0,
                   0,
                   0,
                   OP_ADD_REFERENCE,
                   2,
                   3,
                   0,
                   OP_ADD_REFERENCE,
                   3,
                   2,
                   0,
                   OP_MOVE_AWAY,
                   2,
                   0,
                   0,
                   OP_BRING_BACK,
                   0,
                   0,
                   0,
                   OP_DETACH,
                   1,
                   OP_AWAY_REFERENCE,
                   0,
                   0,
                   OP_AWAY_REFERENCE,
                   0,
                   1,
                   OP_BRING_BACK,
                   0,
                   0,
                   0,
                   OP_SAVE,
                   OP_UNDO,
                   OP_UNDO}));
}

void writeClipboard()
{
    // The paste target builds the same objects, but these seeds carry the identity of the document
    // made here. Its second pass swaps in its own identity, so one seed covers data from another
    // document as well as its own.
    CTestDocument *document = newPasteTarget();
    IModelObject *group = document->child(0);
    // The selections differ in which references stay inside them. The leaf refers to two objects
    // that are both left out; the subtree keeps the pair that refer to each other but not "other";
    // the siblings leave out only the reference to the document; the cycle is that pair without
    // their parent.
    const QList<QPair<QString, QList<IModelObject *>>> selections = {
        {QStringLiteral("leaf.bin"), {group->child(0)}},
        {QStringLiteral("subtree.bin"), {group}},
        {QStringLiteral("siblings.bin"), {group, document->child(1)}},
        {QStringLiteral("cycle.bin"), {group->child(0), group->child(1)}},
    };
    QByteArray subtree;
    for (const auto &selection : selections) {
        // The caller owns what copy() returns, so the bytes are taken out before it is deleted.
        QMimeData *data = document->copy(selection.second);
        const QByteArray bytes = data->data(CDocumentBase::mimeType());
        delete data;
        if (selection.first == QLatin1String("subtree.bin"))
            subtree = bytes;
        store(QStringLiteral("paste"), selection.first, bytes);
    }
    document->close();
    // The layout version takes 12 bytes, the format name 28 and the format version 12, so the
    // identity fills bytes 52 to 67. A cut at 20 falls in the name and one at 60 halfway through
    // the identity.
    for (int cut : {20, 60, int(subtree.size()) - 2})
        store(QStringLiteral("paste"), QStringLiteral("truncated-%1.bin").arg(cut),
              subtree.left(cut));
    QByteArray foreign = subtree;
    // The format name's characters start at 16, after the layout version and the length, so byte
    // 17 is the low byte of the first one.
    foreign[17] = 'X';
    store(QStringLiteral("paste"), QStringLiteral("foreign.bin"), foreign);
}

} // namespace

// Journals of seeded edit runs from a new document and from the target's base file, with and
// without a save midway, written in a directory of their own as the target reads them.
void writeJournals()
{
    QTemporaryDir dir;
    check(dir.isValid(), "no temporary directory");
    const QString previous = QDir::currentPath();
    check(QDir::setCurrent(dir.path()), "cannot enter the temporary directory");
    // Written after entering the directory, because both the base and the journals are named by
    // relative paths. The journal target writes the same base into its own directory, where the
    // name stored in a seed finds it.
    writeJournalBase();
    const QString journal = QStringLiteral("seed.journal");
    QByteArray last;
    for (quint32 seed : {1u, 2u, 3u}) {
        for (const bool fromBase : {false, true}) {
            CTestDocument *document = newJournalDocument();
            if (fromBase) {
                document->close();
                document = new CTestDocument;
                // The file is opened before the stack is switched on and the journal is set, so
                // the journal records edits made on top of the base and not the loading.
                check(document->open(journalBasePath(), nullptr), "cannot open the base");
                document->operationStack()->setEnabled(true);
                document->operationStack()->setRecordsMoves(true);
            }
            check(document->setJournalPath(journal), "cannot start a seed journal");
            const int steps = 24;
            // Seeds 1 and 2 save at step 12. For seed 3 the value -1 matches no step from 0 to 23,
            // so those journals run through without a save.
            const int saveAt = seed == 3 ? -1 : steps / 2;
            // A fixed seed yields the same numbers on each run, so the generator can be run again
            // for the same choices.
            QRandomGenerator random(seed);
            for (int step = 0; step < steps; ++step)
                journalEditStep(document, random, step, saveAt, QStringLiteral("saved.doc"));
            // Must come before close(), which removes the journal file.
            last = journalWritten(journal);
            check(!last.isEmpty(), "cannot read a seed journal");
            store(QStringLiteral("journal"),
                  QStringLiteral("%1-%2.journal")
                      .arg(fromBase ? QStringLiteral("base") : QStringLiteral("new"))
                      .arg(seed),
                  last);
            document->close();
        }
    }
    // The loops end with seed 3 on the base, so both damaged journals derive from base-3.journal,
    // which has no save midway.
    QByteArray flipped = last;
    // The exclusive or flips a single bit of the middle byte, so the copy is certain to differ
    // from the original while its length stays the same.
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x10);
    store(QStringLiteral("journal"), QStringLiteral("flipped.journal"), flipped);
    // Multiplying first keeps the integer division exact enough: 1000 bytes leave 666.
    store(QStringLiteral("journal"), QStringLiteral("truncated.journal"),
          last.left(last.size() * 2 / 3));
    // The process has to be out of the directory before dir is destroyed at the end of the
    // function and removes it.
    check(QDir::setCurrent(previous), "cannot leave the temporary directory");
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz source dir>\n", argv[0]);
        return 2;
    }
    // Made absolute while the current directory is still the caller's; a relative root would send
    // the journal seeds into the temporary directory, to be deleted with it.
    g_root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QStringLiteral("/corpus/");
    testFactory();
    writeDocuments();
    writePrograms();
    writeClipboard();
    writeJournals();
    return 0;
}
