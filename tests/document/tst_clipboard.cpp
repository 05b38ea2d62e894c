// SPDX-License-Identifier: MIT
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QMimeData>
#include <QtCore/QScopedPointer>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Doc
//   A           -> B1, Doc
//     A1 (extra) -> A2, X
//     A2 (B)     -> A1
//   B
//     B1        -> A, A
//   X (B)       -> A1
//   P
struct Source
{
    // Builds the tree drawn above and enables the undo stack last, so that a test starts with no
    // entry and can compare count() with small fixed numbers.
    Source()
    {
        document->newDocument();
        a = addNode(document, QStringLiteral("A"));
        a1 = addNode<CExtraNode>(a, QStringLiteral("A1"));
        a1->extra = 7;
        a2 = addNode<CNodeB>(a, QStringLiteral("A2"));
        b = addNode(document, QStringLiteral("B"));
        b1 = addNode(b, QStringLiteral("B1"));
        x = addNode<CNodeB>(document, QStringLiteral("X"));
        spare = addNode(document, QStringLiteral("P"));
        // Sets A apart from the other nodes, which exactTree() shows with #ff7a7a7a, so a copy
        // that loses its colour is noticed.
        a->setColor(0xff102030);
        a->addReference(b1, nullptr);
        a->addReference(document, nullptr);
        a1->addReference(a2, nullptr);
        a1->addReference(x, nullptr);
        a2->addReference(a1, nullptr);
        // The same target twice: a copy has to keep repeated references, not merge them.
        b1->addReference(a, nullptr);
        b1->addReference(a, nullptr);
        x->addReference(a1, nullptr);
        document->operationStack()->setEnabled(true);
    }

    // Searches the document itself and what is below it and returns the first match. Once a copy
    // is pasted, two objects share a name and this finds the one that comes first in the tree. An
    // unknown name gives null.
    IModelObject *byName(const QString &name)
    {
        for (IModelObject *object : objectsOf(document)) {
            if (object->name() == name)
                return object;
        }
        return nullptr;
    }
    // Keeps the order and the repeats of the given names: "B1 B1" yields the same pointer twice.
    // Tests rely on this to hand over selections that are unordered or hold duplicates.
    QList<IModelObject *> byNames(const QString &names)
    {
        QList<IModelObject *> objects;
        for (const QString &name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            objects.append(byName(name));
        return objects;
    }

    // Declared before document, which is initialised from it; members are initialised in the order
    // of their declaration.
    DocumentHolder holder;
    CTestDocument *document = holder.document;
    IModelObject *a, *a2, *b, *b1, *x, *spare;
    CExtraNode *a1;
};

// The stack records from the start, unlike in Source, where it is enabled after the tree is built.
// A test that adds nodes to such a document therefore reads the entry count just before the step
// it checks.
CTestDocument *newRecordingDocument(const QString &name)
{
    auto *document = new CTestDocument(name);
    document->newDocument();
    document->operationStack()->setEnabled(true);
    return document;
}

// checkCopies() needs these bytes to be equal for an original and its copy although their
// references lead to different objects, which is why it compares the references apart.
QByteArray recordBytes(IModelObject *object)
{
    return written([object](IModelStream &stream) {
        IProgressBase progress;
        object->write(&stream, &progress, true);
    });
}

// The objects below (and including) tops, in pre-order.
QList<IModelObject *> subtrees(const QList<IModelObject *> &tops)
{
    // Tops that overlap are not merged: A together with A1 gives A, A1, A2, A1. Where positions
    // are compared, the tops must not contain one another.
    QList<IModelObject *> objects;
    for (IModelObject *top : tops)
        objects += objectsOf(top);
    return objects;
}

// Compares copies with originals: the same records (host fields included), the references
// among the originals mapped to the copies, those to outside objects kept when keepOutside and
// otherwise listed by droppedReferences(), exactly.
void checkCopies(CDocumentBase *target, const QList<IModelObject *> &originals,
                 const QList<IModelObject *> &copies, bool keepOutside)
{
    // The macros return from this function alone, so after a failure here the calling test still
    // runs on, already marked as failed.
    QCOMPARE(copies.size(), originals.size());
    for (int i = 0; i < copies.size(); ++i) {
        QCOMPARE(copies.at(i)->document(), target);
        QCOMPARE(recordBytes(copies.at(i)), recordBytes(originals.at(i)));
    }
    // Both lists are in pre-order, so the object at position i of one is the counterpart of
    // position i of the other. The mapping of the references below rests on this.
    const QList<IModelObject *> from = subtrees(originals);
    const QList<IModelObject *> to = subtrees(copies);
    QCOMPARE(to.size(), from.size());
    QStringList expectedDrops;
    for (int i = 0; i < from.size(); ++i) {
        QList<IModelObject *> expected;
        for (int r = 0; r < from.at(i)->referenceSize(); ++r) {
            IModelObject *reference = from.at(i)->reference(r);
            // For a copy of A the list is A, A1, A2. A1 refers to A2, found at position 2, so its
            // copy must refer to the third copy; its other reference, X, is not found and counts
            // as outside.
            const int inside = from.indexOf(reference);
            if (inside != -1)
                expected.append(to.at(inside));
            else if (keepOutside)
                expected.append(reference);
            else
                expectedDrops.append(QStringLiteral("%1[%2]>%3")
                                         .arg(to.at(i)->name())
                                         .arg(r)
                                         .arg(reference->name()));
        }
        QList<IModelObject *> actual;
        for (int r = 0; r < to.at(i)->referenceSize(); ++r)
            actual.append(to.at(i)->reference(r));
        // Compared as lists, so order and repeats count. An outside reference that was dropped
        // leaves no gap: in another document the copy of A1 has A2 alone.
        QCOMPARE(actual, expected);
    }
    QStringList drops;
    // The report must follow the copies in pre-order and, within one, the order of its references.
    // The index is the place in the original's list: A copied to another document is expected to
    // yield A[0]>B1, A[1]>Document and A1[1]>X.
    for (const CDroppedReference &dropped : target->droppedReferences()) {
        QVERIFY(dropped.object);
        drops.append(QStringLiteral("%1[%2]>%3")
                         .arg(dropped.object->name())
                         .arg(dropped.index)
                         .arg(dropped.name));
    }
    // With keepOutside nothing was added to expectedDrops, so this also demands an empty report.
    QCOMPARE(drops, expectedDrops);
    QCOMPARE(treeFault(target), QString());
}

// One entry; undo gives back the bytes before, redo the bytes after, twice over.
void checkOneEntry(CDocumentBase *document, const QByteArray &before, int entriesBefore,
                   const QString &text)
{
    // Expects to be called right after the operation, with before and entriesBefore taken just
    // ahead of it. It ends on a redo, so the document is left as the operation made it and the
    // caller can go on from there.
    CModelOperationStack *stack = document->operationStack();
    const QByteArray after = snapshot(document);
    QCOMPARE(stack->count(), entriesBefore + 1);
    QCOMPARE(stack->undoText(), text);
    // The second round checks that undo and redo leave the entry itself fit for use again.
    for (int round = 0; round < 2; ++round) {
        stack->undo();
        QCOMPARE(snapshot(document), before);
        QCOMPARE(treeFault(document), QString());
        stack->redo();
        QCOMPARE(snapshot(document), after);
        QCOMPARE(treeFault(document), QString());
    }
}

// The caller owns the result. It holds nothing but the bytes under one type, as data from another
// program would.
QMimeData *mimeFrom(const QByteArray &bytes, const QString &type = CDocumentBase::mimeType())
{
    auto *data = new QMimeData;
    data->setData(type, bytes);
    return data;
}

} // namespace

class tst_Clipboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this ahead of the data functions too, so testFactory() has been called before
    // refused_data() builds its Source.
    void initTestCase() { testFactory(); }

    void paste_data();
    void paste();
    void exactTree();
    void cut_data();
    void cut();
    void duplicate_data();
    void duplicate();
    void staleOutsideReference();
    void texts_data();
    void texts();
    void nothingToCopy();
    void refused_data();
    void refused();
    void parentThatRefuses_data();
    void parentThatRefuses();
    void damagedBytes();
};

// The originals column says what a selection comes down to: document order, no repeats, nothing
// whose ancestor is selected as well. So "B A" becomes "A B", "A1 A" becomes "A" and "B1 B1"
// becomes "B1". Seven selections times five targets give 35 rows.
void tst_Clipboard::paste_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("originals");
    QTest::addColumn<QString>("target");

    const struct
    {
        const char *name;
        const char *selection;
        const char *originals;
    } selections[] = {
        {"leaf", "A2", "A2"},
        {"subtree", "A", "A"},
        {"siblings", "B A", "A B"},
        {"parent and child", "A1 A", "A"},
        {"cycle", "A2 A1", "A1 A2"},
        {"twice in one list", "B1 B1", "B1"},
        {"outside and document", "X", "X"},
    };
    // The first target has no branch in paste(): it is what the initial values of document, parent
    // and before stand for.
    const char *targets[]
        = {"same parent", "other parent", "other document", "empty document", "other process"};
    for (const auto &selection : selections) {
        for (const char *target : targets)
            QTest::addRow("%s, %s", selection.name, target)
                << QString::fromLatin1(selection.selection)
                << QString::fromLatin1(selection.originals) << QString::fromLatin1(target);
    }
}

void tst_Clipboard::paste()
{
    QFETCH(QString, selection);
    QFETCH(QString, originals);
    QFETCH(QString, target);

    Source source;
    const QList<IModelObject *> tops = source.byNames(originals);
    QScopedPointer<QMimeData> data(source.document->copy(source.byNames(selection)));
    QVERIFY(data);
    QVERIFY(data->hasFormat(QStringLiteral("application/x-docmodel")));

    CTestDocument *document = source.document;
    // For the leaf A2 this is A, for A and B the document. The branches below replace it for the
    // other targets.
    IModelObject *parent = tops.first()->parentObject();
    IModelObject *before = nullptr;
    DocumentHolder other(nullptr);
    if (target == QLatin1String("other parent")) {
        parent = source.spare;
    } else if (target == QLatin1String("other document")) {
        document = other.document = newRecordingDocument(QStringLiteral("Other"));
        IModelObject *first = addNode(document, QStringLiteral("first"));
        // The reference from last to first spans the place of insertion, so the snapshots also
        // cover a reference whose owner is moved by the paste.
        addNode(document, QStringLiteral("last"))->addReference(first, nullptr);
        parent = document;
        // The child "last", so the copies have to land between the two nodes instead of at the
        // end.
        before = document->child(1);
    } else if (target == QLatin1String("empty document")) {
        document = other.document = newRecordingDocument(QStringLiteral("Empty"));
        parent = document;
    } else if (target == QLatin1String("other process")) {
        // Only the bytes travel; the source may be gone by the time they are pasted.
        const QByteArray bytes = data->data(CDocumentBase::mimeType());
        data.reset(mimeFrom(bytes));
        document = other.document = newRecordingDocument(QStringLiteral("Process"));
        parent = addNode(document, QStringLiteral("holder"));
    }
    // Objects outside the copy can be referred to only where they live. In another document those
    // references have to be dropped and reported.
    const bool home = document == source.document;
    // Taken once the target is prepared, so that the nodes added above count neither as a change
    // nor as entries of the paste.
    const QByteArray before_ = snapshot(document);
    const int entries = document->operationStack()->count();

    QVERIFY(document->canPaste(data.data()));
    const QList<IModelObject *> pasted = document->paste(data.data(), parent, before);
    QCOMPARE(pasted.size(), tops.size());
    for (int i = 0; i < pasted.size(); ++i) {
        QCOMPARE(pasted.at(i)->parentObject(), parent);
        // Both indexes are read after the paste. Two copies put before "last" give first, copy,
        // copy, last: "last" is at 3, so the copies belong at 3 - 2 + 0 = 1 and at 2. Without
        // before they are the final children: one copy among three belongs at 3 - 1 + 0 = 2.
        const int at = before ? parent->childIndex(before) - pasted.size() + i
                              : parent->childSize() - pasted.size() + i;
        QCOMPARE(pasted.at(i)->indexInParent(), at);
    }
    checkCopies(document, tops, pasted, home);
    // The number in the text is that of the pasted tops, not of the selection or of their
    // children: "B1 B1" gives "Paste B1".
    const QString text = pasted.size() == 1 ? QStringLiteral("Paste %1").arg(pasted.first()->name())
                                            : QStringLiteral("Paste %1 objects").arg(pasted.size());
    checkOneEntry(document, before_, entries, text);
}

// One case written out in full: the tree and every reference list as they stand after pasting
// the subtree A into X, and after undo and redo.
void tst_Clipboard::exactTree()
{
    Source source;
    QScopedPointer<QMimeData> data(source.document->copy({source.a}));
    const QByteArray before = snapshot(source.document);
    source.document->paste(data.data(), source.x, nullptr);
    // A path after an arrow lists child positions from the document, which is "/" itself. The
    // pasted A stands at /2/0, so its A1 refers to the new A2 at /2/0/1 instead of /0/1, while its
    // reference to X stays /2 and those of A stay /1/0 and "/".
    QCOMPARE(describeTree(source.document),
             QStringLiteral("CTestDocument \"Document\" #ff7a7a7a\n"
                            "  CNodeA \"A\" #ff102030 ->/1/0 ->/\n"
                            "    CExtraNode \"A1\" #ff7a7a7a ->/0/1 ->/2\n"
                            "    CNodeB \"A2\" #ff7a7a7a ->/0/0\n"
                            "  CNodeA \"B\" #ff7a7a7a\n"
                            "    CNodeA \"B1\" #ff7a7a7a ->/0 ->/0\n"
                            "  CNodeB \"X\" #ff7a7a7a ->/0/0\n"
                            "    CNodeA \"A\" #ff102030 ->/1/0 ->/\n"
                            "      CExtraNode \"A1\" #ff7a7a7a ->/2/0/1 ->/2\n"
                            "      CNodeB \"A2\" #ff7a7a7a ->/2/0/0\n"
                            "  CNodeA \"P\" #ff7a7a7a\n"));
    source.document->operationStack()->undo();
    QCOMPARE(snapshot(source.document), before);
}

// The text counts what is cut as a top: "A A1" is one object, since A1 goes with its parent, while
// the siblings "A1 A2" are two.
void tst_Clipboard::cut_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("text");
    QTest::newRow("leaf") << "A2"
                          << "Cut A2";
    QTest::newRow("subtree") << "A"
                             << "Cut A";
    QTest::newRow("siblings") << "A B"
                              << "Cut 2 objects";
    QTest::newRow("parent and child") << "A A1"
                                      << "Cut A";
    QTest::newRow("cycle") << "A1 A2"
                           << "Cut 2 objects";
    QTest::newRow("outside before") << "B1"
                                    << "Cut B1";
}

// Cut is one entry; its data pastes back into the same document with the references to the
// objects that stayed, found at the places they take once the cut objects are gone.
void tst_Clipboard::cut()
{
    QFETCH(QString, selection);
    QFETCH(QString, text);

    Source source;
    CTestDocument *document = source.document;
    // What the cut objects look like, kept in a twin document that is not cut.
    Source twin;
    // The objects of the first document are gone after the cut, so names, structure and references
    // are compared with the same objects of the twin.
    const QList<IModelObject *> originals = twin.byNames(selection);
    QScopedPointer<QMimeData> twinData(twin.document->copy(originals));
    const QByteArray before = snapshot(document);
    const int entries = document->operationStack()->count();

    QScopedPointer<QMimeData> data(document->cut(source.byNames(selection)));
    QVERIFY(data);
    // A name that is still found would mean that an object stayed behind, be it a top or a child
    // such as A1 under A.
    for (const QString &name : selection.split(QLatin1Char(' ')))
        QVERIFY(!source.byName(name));
    checkOneEntry(document, before, entries, text);

    // Pasted back at the end of the document, every outside reference still names the object of
    // that name.
    const QByteArray cutBytes = snapshot(document);
    // checkOneEntry() ended on a redo, so the objects are cut at this point and the paste brings
    // them back as new ones.
    const QList<IModelObject *> pasted = document->paste(data.data(), document, nullptr);
    QVERIFY(!pasted.isEmpty());
    // Cutting A moves B1 from /1/0 to /0/0 and X from /2 to /1. The references of A and A1 to them
    // still have to be found, so none may be reported as dropped.
    QVERIFY(document->droppedReferences().isEmpty());
    const QList<IModelObject *> from = subtrees(twin.byNames(selection));
    QList<IModelObject *> tops;
    for (IModelObject *object : twin.byNames(selection)) {
        // Leaves out an object whose parent is selected too, so that "A A1" has A as its one top.
        // Looking at the direct parent is enough for the selections used here.
        if (!twin.byNames(selection).contains(object->parentObject()))
            tops.append(object);
    }
    const QList<IModelObject *> to = subtrees(pasted);
    // Has to hold before the loop, which uses one index for both lists.
    QCOMPARE(to.size(), subtrees(tops).size());
    for (int i = 0; i < to.size(); ++i) {
        QCOMPARE(to.at(i)->name(), subtrees(tops).at(i)->name());
        // The twin's objects are other pointers, so references are compared by name, which is
        // unique within a Source.
        QStringList expected;
        for (int r = 0; r < subtrees(tops).at(i)->referenceSize(); ++r)
            expected.append(subtrees(tops).at(i)->reference(r)->name());
        QCOMPARE(referenceNames(to.at(i)), expected);
        // Copies refer to copies, and the others to the objects that stayed.
        for (int r = 0; r < to.at(i)->referenceSize(); ++r)
            QCOMPARE(to.contains(to.at(i)->reference(r)),
                     from.contains(subtrees(tops).at(i)->reference(r)));
    }
    QCOMPARE(treeFault(document), QString());
    // Takes back the paste alone: the document returns to its state after the cut, not to the one
    // before it.
    document->operationStack()->undo();
    QCOMPARE(snapshot(document), cutBytes);
}

void tst_Clipboard::duplicate_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("originals");
    QTest::addColumn<QString>("text");
    QTest::newRow("leaf") << "A2"
                          << "A2"
                          << "Duplicate A2";
    QTest::newRow("subtree") << "A"
                             << "A"
                             << "Duplicate A";
    QTest::newRow("adjacent siblings") << "B A"
                                       << "A B"
                                       << "Duplicate 2 objects";
    QTest::newRow("parent and child") << "A1 A"
                                      << "A"
                                      << "Duplicate A";
    QTest::newRow("cycle") << "A1 A2"
                           << "A1 A2"
                           << "Duplicate 2 objects";
    // The copies come back in document order although the selection is not: A2 below A, then B1
    // below B, then X.
    QTest::newRow("different parents") << "B1 A2 X"
                                       << "A2 B1 X"
                                       << "Duplicate 3 objects";
}

void tst_Clipboard::duplicate()
{
    QFETCH(QString, selection);
    QFETCH(QString, originals);
    QFETCH(QString, text);

    Source source;
    CTestDocument *document = source.document;
    const QList<IModelObject *> tops = source.byNames(originals);
    const QByteArray before = snapshot(document);
    const int entries = document->operationStack()->count();

    const QList<IModelObject *> copies = document->duplicate(source.byNames(selection));
    for (int i = 0; i < copies.size(); ++i) {
        QCOMPARE(copies.at(i)->parentObject(), tops.at(i)->parentObject());
        // Read after the call, when the earlier copies have already moved later originals.
        // Duplicating A and B gives A, A, B, B: the original B is now at 2 and its copy at 3.
        QCOMPARE(copies.at(i)->indexInParent(), tops.at(i)->indexInParent() + 1);
    }
    // Also compares the number of copies, which the loop above takes as given. The copies stay in
    // the document of their originals, so outside references are kept.
    checkCopies(document, tops, copies, true);
    checkOneEntry(document, before, entries, text);
}

// A location that names another object by now (the original was deleted after the copy) is not
// taken for the original: the reference is dropped and reported.
void tst_Clipboard::staleOutsideReference()
{
    Source source;
    QScopedPointer<QMimeData> data(source.document->copy({source.a2}));
    // A2 refers to A1 at /0/0. With A1 gone A2 itself moves up to /0/0, so the location still
    // leads to an object, but to one of another class and name.
    source.a1->destroy();
    const QList<IModelObject *> pasted = source.document->paste(data.data(), source.b, nullptr);
    QCOMPARE(pasted.size(), 1);
    QCOMPARE(pasted.first()->referenceSize(), 0);
    const QList<CDroppedReference> dropped = source.document->droppedReferences();
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().object.data(), pasted.first());
    QCOMPARE(dropped.first().index, 0);
    // Class and name are those of the deleted A1, so they must have travelled with the data; the
    // document can no longer supply them.
    QCOMPARE(dropped.first().className, QStringLiteral("CExtraNode"));
    QCOMPARE(dropped.first().name, QStringLiteral("A1"));
    // Undo takes the pasted object; the list no longer points at it.
    source.document->operationStack()->undo();
    QVERIFY(!source.document->droppedReferences().first().object);
}

void tst_Clipboard::texts_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("paste");
    QTest::newRow("one") << "A2"
                         << "Paste A2";
    // The two objects have different parents and are still counted together.
    QTest::newRow("two") << "A2 B"
                         << "Paste 2 objects";
}

void tst_Clipboard::texts()
{
    QFETCH(QString, selection);
    QFETCH(QString, paste);
    Source source;
    QScopedPointer<QMimeData> data(source.document->copy(source.byNames(selection)));
    source.document->paste(data.data(), source.document, nullptr);
    QCOMPARE(source.document->operationStack()->undoText(), paste);
}

void tst_Clipboard::nothingToCopy()
{
    Source source;
    DocumentHolder other(newRecordingDocument(QStringLiteral("Other")));
    IModelObject *foreign = addNode(other.document, QStringLiteral("F"));
    // Belongs to no document at all, unlike foreign, which belongs to another one.
    CNodeA detached;
    QVERIFY(!source.document->copy({}));
    // A list in which nothing can be copied gives null, like an empty list, and not data with zero
    // objects. The document itself is no candidate either.
    QVERIFY(!source.document->copy({source.document, foreign, &detached, nullptr}));
    QVERIFY(!source.document->cut({foreign}));
    QVERIFY(source.document->duplicate({source.document}).isEmpty());
    // The refused cut and duplicate must not leave an empty entry behind.
    QCOMPARE(source.document->operationStack()->count(), 0);

    // A parent outside the document takes nothing.
    QScopedPointer<QMimeData> data(source.document->copy({source.a}));
    QVERIFY(source.document->paste(data.data(), foreign, nullptr).isEmpty());
    QVERIFY(source.document->paste(data.data(), nullptr, nullptr).isEmpty());
    // F is still the one child, so the refused paste added nothing to the other document.
    QCOMPARE(other.document->childSize(), 1);
}

void tst_Clipboard::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");

    Source source;
    // The intact data that the rows below spoil. It has two tops and, in pre-order, the four
    // objects A, A1, A2 and X.
    QScopedPointer<QMimeData> data(source.document->copy({source.a, source.x}));
    const QByteArray good = data->data(CDocumentBase::mimeType());
    const QString type = CDocumentBase::mimeType();
    // Writes the fields that precede the records, so a row can change one of them. Its length also
    // tells where the records of the intact data begin.
    const auto header = [](const QString &format, const CStreamVersion &version, qint32 count) {
        return written([&](IModelStream &stream) {
            CStreamVersion(0, 0, 1).write(&stream);
            stream << format;
            version.write(&stream);
            stream << quint32(1) << quint32(2) << quint32(3) << quint32(4) << count;
        });
    };
    const QString format = QStringLiteral("TestDocument");
    const QByteArray records = good.mid(header(format, CStreamVersion(1, 0, 0), 2).size());
    // Holds only if the intact data is at least as long as the header; otherwise mid() would have
    // returned nothing and the rows built on records would test little.
    QCOMPARE(header(format, CStreamVersion(1, 0, 0), 2).size() + records.size(), good.size());

    QTest::newRow("no data") << QByteArray() << type;
    // The bytes are intact, so the type alone has to be the reason for the refusal.
    QTest::newRow("another type") << good << QStringLiteral("application/x-docmodel-locations");
    QTest::newRow("foreign format")
        << header(QStringLiteral("Drawing"), CStreamVersion(1, 0, 0), 2) + records << type;
    QTest::newRow("newer format version")
        << header(format, CStreamVersion(1, 1, 0), 2) + records << type;
    // The layout version fills the first 12 bytes; they are replaced and the rest follows
    // unchanged.
    QTest::newRow("newer layout") << written([&](IModelStream &stream) {
                                         CStreamVersion(0, 1, 0).write(&stream);
                                     })
            + good.mid(12) << type;
    QTest::newRow("no objects") << header(format, CStreamVersion(1, 0, 0), 0) << type;
    QTest::newRow("negative count")
        << header(format, CStreamVersion(1, 0, 0), -1) + records << type;
    // The header promises three tops where two follow, so reading must stop at the end of the data
    // without keeping the two it found.
    QTest::newRow("count beyond the records")
        << header(format, CStreamVersion(1, 0, 0), 3) + records << type;
    // What is left over after the last object has to count as damage too.
    QTest::newRow("trailing byte") << good + QByteArray(1, '\0') << type;
    // The lengths are passed because the literals contain zero bytes, at which a plain C string
    // would end. Both are 12 bytes long, so what follows stays in place and the class name is all
    // that differs.
    QTest::newRow("unknown class")
        << QByteArray(good).replace("C\0N\0o\0d\0e\0A", 12, "C\0N\0o\0d\0e\0Z", 12) << type;
    // The last reference of X names position 1 of the copy (A1); past the end of the copy it
    // names nothing.
    QByteArray badPosition = good;
    // Hexadecimal 64 is position 100, while the four objects of the copy have positions 0 to 3.
    badPosition.replace(badPosition.size() - 4, 4, QByteArray::fromHex("00000064"));
    QTest::newRow("position outside the copy") << badPosition << type;
    QByteArray badKind = good;
    // The four bytes ahead of the position hold the kind of the same reference.
    badKind.replace(badKind.size() - 8, 4, QByteArray::fromHex("00000002"));
    QTest::newRow("unknown reference kind") << badKind << type;
    // The cuts range from no bytes at all to a single missing byte, with one in the middle of the
    // data.
    for (int size : {0, 1, 12, 40, int(good.size()) / 2, int(good.size()) - 1})
        QTest::addRow("truncated to %d", size) << good.left(size) << type;
}

void tst_Clipboard::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);

    Source source;
    QScopedPointer<QMimeData> data(mimeFrom(bytes, type));
    const QByteArray before = snapshot(source.document);
    // canPaste() and paste() are checked side by side: what one refuses the other must not accept.
    QVERIFY(!source.document->canPaste(data.data()));
    QVERIFY(source.document->paste(data.data(), source.document, nullptr).isEmpty());
    QVERIFY(source.document->droppedReferences().isEmpty());
    QCOMPARE(snapshot(source.document), before);
    // A refused paste leaves no entry, not even one that changes nothing.
    QCOMPARE(source.document->operationStack()->count(), 0);
    QVERIFY(!source.document->canPaste(nullptr));
}

void tst_Clipboard::parentThatRefuses_data()
{
    QTest::addColumn<QString>("copied");
    QTest::addColumn<bool>("accepted");
    // The parent is asked about the objects that arrive, not about their children: A brings a
    // CNodeB along.
    QTest::newRow("taken") << "A" << true;
    QTest::newRow("refused") << "X" << false;
    // B alone would be taken, but the objects arrive together or not at all.
    QTest::newRow("one of two refused") << "B X" << false;
}

void tst_Clipboard::parentThatRefuses()
{
    QFETCH(QString, copied);
    QFETCH(bool, accepted);

    Source source;
    auto *picky = new CPickyNode;
    // Recording is off while the node is added, so that the paste is the first entry and the
    // counts below can be 1 and 0.
    source.document->operationStack()->setEnabled(false);
    picky->insertInto(source.document, nullptr);
    source.document->operationStack()->setEnabled(true);
    QScopedPointer<QMimeData> data(source.document->copy(source.byNames(copied)));
    const QByteArray before = snapshot(source.document);

    // Without a parent the question is about the data alone, so the answer is yes even in the rows
    // that the picky node refuses.
    QVERIFY(source.document->canPaste(data.data()));
    QVERIFY(source.document->canPaste(data.data(), source.spare));
    QCOMPARE(source.document->canPaste(data.data(), picky), accepted);
    const QList<IModelObject *> pasted = source.document->paste(data.data(), picky, nullptr);
    QCOMPARE(!pasted.isEmpty(), accepted);
    // The node starts out empty, so this is 0 after a refusal: no object may have slipped in
    // before the refused one was met.
    QCOMPARE(picky->childSize(), pasted.size());
    if (accepted) {
        QCOMPARE(source.document->operationStack()->count(), 1);
        // After this both outcomes have to match the same snapshot.
        source.document->operationStack()->undo();
    } else {
        QVERIFY(source.document->droppedReferences().isEmpty());
        QCOMPARE(source.document->operationStack()->count(), 0);
    }
    QCOMPARE(snapshot(source.document), before);

    // No parent, or one of another document, takes nothing.
    DocumentHolder other;
    // Naming null as the parent is not the same as leaving the parent out, which was accepted
    // above.
    QVERIFY(!source.document->canPaste(data.data(), nullptr));
    QVERIFY(!source.document->canPaste(data.data(), other.document));
}

// Every single flipped byte: refused with nothing changed, or pasted into a sound tree that undo
// takes back exactly.
void tst_Clipboard::damagedBytes()
{
    Source source;
    // The copy has references of both sorts: those of B1 to A stay inside it, that of A1 to X
    // leads out. So bytes of either sort get damaged.
    QScopedPointer<QMimeData> data(source.document->copy({source.a, source.b1}));
    const QByteArray good = data->data(CDocumentBase::mimeType());
    const QByteArray before = snapshot(source.document);
    int refused = 0;
    for (int i = 0; i < good.size(); ++i) {
        QByteArray bytes = good;
        // Inverts all eight bits, so the byte is certain to change: 0x00 becomes 0xff and 0x01
        // becomes 0xfe.
        bytes[i] = char(bytes.at(i) ^ 0xff);
        QScopedPointer<QMimeData> damaged(mimeFrom(bytes));
        const bool accepted = source.document->canPaste(damaged.data());
        const QList<IModelObject *> pasted
            = source.document->paste(damaged.data(), source.x, nullptr);
        // Whatever the damage does, the forecast of canPaste() and the outcome of paste() must
        // agree.
        QCOMPARE(!pasted.isEmpty(), accepted);
        QCOMPARE(treeFault(source.document), QString());
        // The undo brings the document back to its first state, so one damaged byte cannot
        // influence the next round.
        if (accepted)
            source.document->operationStack()->undo();
        else
            ++refused;
        QCOMPARE(snapshot(source.document), before);
    }
    // Most bytes are structure: counts, versions, kinds, string lengths.
    QVERIFY2(refused > good.size() / 4, qPrintable(QString::number(refused)));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_Clipboard)

#include "tst_clipboard.moc"
