// SPDX-License-Identifier: MIT
#include "FileHelpers.h"
#include "StreamReading.h"
#include "TreeHelpers.h"
#include "fixtures.h"

#include "persistence/ReadLimits.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <algorithm>

// A chain as deep as a document may hold, one level deeper, and every operation that walks it.
// Each of them must run without exhausting the call stack. Opening a file one level too deep is
// among the refusals of tst_documentfiles.

namespace {

// The levels cycle through the three classes; an extra node keeps its level.
const char *classAt(int level)
{
    static const char *const names[] = {"CNodeA", "CNodeB", "CExtraNode"};
    return names[level % 3];
}

// Builds a chain of `depth` objects under document and returns the deepest, which lies `depth`
// levels below the document. It grows from the bottom and is inserted into the document last:
// every change announces itself to all ancestors, so growing it from the top would cost time
// proportional to the square of the depth.
IModelObject *buildChain(CDocumentBase *document, int depth)
{
    IModelObject *deepest = newHostNode(depth, depth);
    deepest->setName(QString::number(depth));
    IModelObject *top = deepest;
    for (int level = depth - 1; level >= 1; --level) {
        IModelObject *node = newHostNode(level, level);
        node->setName(QString::number(level));
        top->insertInto(node, nullptr);
        top = node;
    }
    top->insertInto(document, nullptr);
    return deepest;
}

// The deepest object refers to the document, the top one to the deepest.
void addChainReferences(CDocumentBase *document)
{
    IModelObject *top = document->child(0);
    IModelObject *deepest = deepestOf(top);
    deepest->addReference(document, nullptr);
    top->addReference(deepest, nullptr);
}

// Walks the chain without recursion and checks its shape: one child per level, the expected
// classes and names, parent links, the document at the bottom, and the references that
// addChainReferences() made.
void verifyChain(CDocumentBase *document, int depth)
{
    QCOMPARE(document->childSize(), 1);
    IModelObject *parent = document;
    for (int level = 1; level <= depth; ++level) {
        QCOMPARE(parent->childSize(), 1);
        IModelObject *node = parent->child(0);
        QCOMPARE(node->parent(), parent);
        QCOMPARE(node->name(), QString::number(level));
        QCOMPARE(QByteArray(node->metaObject()->className()), QByteArray(classAt(level)));
        if (auto *extra = qobject_cast<const CExtraNode *>(node))
            QCOMPARE(extra->extra, qint32(level));
        parent = node;
    }
    QCOMPARE(parent->childSize(), 0);
    QCOMPARE(parent->document(), document);
    IModelObject *top = document->child(0);
    QCOMPARE(top->referenceSize(), 1);
    QCOMPARE(top->reference(0), parent);
    QCOMPARE(parent->referenceSize(), 1);
    QCOMPARE(parent->reference(0), static_cast<IModelObject *>(document));
}

} // namespace

// One chain serves the tests in order, since every walk down it that changes the tree costs time
// proportional to the square of its depth: queries and refused saves leave it as it is, the
// deletion test takes it apart.
class tst_DeepTrees : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void queries();
    void locations();
    void saveRefusesTooDeep();
    void readAndOpen();
    void undoRedoDeletion();

private:
    QTemporaryDir m_dir;
    CTestDocument *m_document = nullptr;
    QByteArray m_snapshot;
};

static const int kDepth = DocModel::kMaxTreeDepth;

void tst_DeepTrees::initTestCase()
{
    QCOMPARE(kDepth, 10000);
    testFactory();
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    m_document = new CTestDocument;
    QVERIFY(m_document->newDocument());
    buildChain(m_document, kDepth);
    addChainReferences(m_document);
    verifyChain(m_document, kDepth);
    m_snapshot = snapshot(m_document);
}

void tst_DeepTrees::cleanupTestCase()
{
    CTestDocument::dispose(m_document);
}

void tst_DeepTrees::queries()
{
    IModelObject *top = m_document->child(0);
    IModelObject *deepest = deepestOf(top);
    QVERIFY(m_document->hasDescendant(deepest));
    QVERIFY(top->hasDescendant(deepest));
    QVERIFY(!deepest->hasDescendant(top));
    QVERIFY(!deepest->hasDescendant(deepest));
    QCOMPARE(m_document->objectCount(true), kDepth + 1);
    QCOMPARE(top->objectCount(true), kDepth);
    QCOMPARE(deepest->objectCount(false), 1);

    CCountingProgress progress;
    const QByteArray records = written([&](IModelStream &stream) {
        m_document->write(&stream, &progress, true);
        m_document->writeReferences(&stream);
    });
    QCOMPARE(progress.steps, kDepth + 1);
    QCOMPARE(records, m_snapshot);
}

void tst_DeepTrees::locations()
{
    IModelObject *deepest = deepestOf(m_document);
    const CModelLocation location(deepest);
    QCOMPARE(int(location.indices().size()), kDepth);
    QVERIFY(std::all_of(location.indices().cbegin(), location.indices().cend(),
                        [](int index) { return index == 0; }));
    QCOMPARE(location.resolve(m_document), deepest);

    const QByteArray bytes = written([&](IModelStream &stream) { location.write(&stream); });
    QCOMPARE(bytes.size(), 4 * (kDepth + 1));
    ByteReader reader(bytes);
    CModelLocation readBack;
    readBack.read(&reader.stream, CStreamVersion(1, 0, 0));
    QVERIFY(!reader.stream.isFailed());
    QCOMPARE(readBack.indices(), location.indices());
    QCOMPARE(readBack.resolve(m_document), deepest);

    // One level further than the tree goes resolves to nothing.
    const QByteArray longer = written([&](IModelStream &stream) {
        stream << qint32(kDepth + 1);
        for (int i = 0; i <= kDepth; ++i)
            stream << qint32(0);
    });
    ByteReader longReader(longer);
    CModelLocation pastTheEnd;
    pastTheEnd.read(&longReader.stream, CStreamVersion(1, 0, 0));
    QVERIFY(!longReader.stream.isFailed());
    QCOMPARE(pastTheEnd.resolve(m_document), nullptr);
}

void tst_DeepTrees::saveRefusesTooDeep()
{
    const QString path = m_dir.filePath(QStringLiteral("too-deep.doc"));
    QVERIFY(writeFile(path, QByteArray("previous")));

    CModelOperationStack *stack = m_document->operationStack();
    auto *extra = new CNodeA;
    extra->insertInto(deepestOf(m_document), nullptr);
    stack->setEnabled(true);
    extra->setName(QStringLiteral("one too deep"));
    QVERIFY(!stack->isClean());

    QVERIFY(!m_document->save(path, nullptr));
    QCOMPARE(fileBytes(path), QByteArray("previous"));
    QCOMPARE(m_document->name(), QStringLiteral("Document"));
    QCOMPARE(m_document->filePath(), QString());
    QVERIFY(!stack->isClean());
    QVERIFY(stack->isEnabled());

    stack->setEnabled(false);
    extra->destroy();
    QCOMPARE(snapshot(m_document), m_snapshot);
}

void tst_DeepTrees::readAndOpen()
{
    // Reading the records into an empty document creates the whole chain.
    DocumentHolder holder;
    CTestDocument *copy = holder.document;
    ByteReader reader(m_snapshot);
    CCountingProgress progress;
    copy->read(&reader.stream, CStreamVersion(1, 0, 0), &progress);
    QVERIFY(!reader.stream.isFailed());
    copy->readReferences(&reader.stream, CStreamVersion(1, 0, 0));
    QVERIFY(!reader.stream.isFailed());
    QVERIFY(reader.data.atEnd());
    QCOMPARE(progress.steps, kDepth + 1);
    verifyChain(copy, kDepth);
    IModelObject *top = copy->child(0);
    IModelObject *deepest = deepestOf(top);
    QCOMPARE(snapshot(copy), m_snapshot);

    // The saved file holds the name the document had before the save.
    const QString path = m_dir.filePath(QStringLiteral("deep.doc"));
    QVERIFY(m_document->save(path, nullptr));
    QCOMPARE(m_document->name(), QStringLiteral("deep.doc"));
    const QByteArray header = written([](IModelStream &stream) {
        stream << QStringLiteral("TestDocument");
        CStreamVersion(1, 0, 0).write(&stream);
    });
    QCOMPARE(fileBytes(path), header + m_snapshot);

    // Opening it into the copy reuses every object, which already has the class the file names.
    QVERIFY(copy->open(path, nullptr));
    QVERIFY(copy->isOpen());
    QCOMPARE(copy->child(0), top);
    QCOMPARE(deepestOf(copy), deepest);
    QCOMPARE(copy->name(), QStringLiteral("deep.doc"));
    QCOMPARE(snapshot(copy), snapshot(m_document));

    copy->removeAll();
    QCOMPARE(copy->childSize(), 0);
    QCOMPARE(copy->referenceSize(), 0);
    m_snapshot = snapshot(m_document);
}

void tst_DeepTrees::undoRedoDeletion()
{
    const QByteArray empty = [] {
        CTestDocument bare(QStringLiteral("deep.doc"));
        return snapshot(&bare);
    }();

    CModelOperationStack *stack = m_document->operationStack();
    stack->setEnabled(true);
    m_document->child(0)->destroy();
    QCOMPARE(m_document->childSize(), 0);
    QCOMPARE(m_document->referenceSize(), 0);
    QCOMPARE(snapshot(m_document), empty);
    QCOMPARE(stack->undoText(), QStringLiteral("Delete 1"));

    stack->undo();
    verifyChain(m_document, kDepth);
    QCOMPARE(snapshot(m_document), m_snapshot);
    QVERIFY(stack->isClean());

    stack->redo();
    QCOMPARE(snapshot(m_document), empty);
    QVERIFY(!stack->isClean());
    QVERIFY(!stack->canRedo());
}

QTEST_GUILESS_MAIN(tst_DeepTrees)
#include "tst_deeptrees.moc"
