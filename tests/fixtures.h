#ifndef DOCMODEL_TESTS_FIXTURES_H
#define DOCMODEL_TESTS_FIXTURES_H

// Small host classes shared by the tests: a document, three object classes (one persisting a
// field of its own), their factory, and helpers for byte-level checks.

#include <docmodel/docmodel.h>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtCore/QStringList>

class CTestDocument : public CDocumentBase
{
    Q_OBJECT

public:
    explicit CTestDocument(const QString &name = QStringLiteral("Document"))
        : CDocumentBase(name, QImage())
    { }
    // Deletes whatever the test left in an unopened document, so a failing test does not assert.
    static void dispose(CTestDocument *document)
    {
        if (!document)
            return;
        if (document->isOpen()) {
            document->close();
            return;
        }
        document->operationStack()->setEnabled(false);
        document->removeAll();
        delete document;
    }

    void initialize() override { ++initializeCount; }
    QString formatName() override { return format; }
    CStreamVersion fileVersion() override { return version; }

    int initializeCount = 0;
    QString format = QStringLiteral("TestDocument");
    CStreamVersion version = CStreamVersion(1, 0, 0);
};

class CNodeA : public IModelObject
{
    Q_OBJECT

public:
    CNodeA() = default;
    explicit CNodeA(const QString &name)
        : IModelObject(name, QImage())
    { }
};

class CNodeB : public IModelObject
{
    Q_OBJECT

public:
    CNodeB() = default;
};

// Persists one qint32 after the base record.
class CExtraNode : public IModelObject
{
    Q_OBJECT

public:
    CExtraNode() = default;

    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override
    {
        IModelObject::write(stream, progress, recursive);
        *stream << extra;
    }
    void read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress) override
    {
        IModelObject::read(stream, version, progress);
        *stream >> extra;
    }

    qint32 extra = 0;
};

// Creates the three classes above; counts what it is asked.
class CTestFactory : public IModelObjectFactory
{
public:
    IModelObject *createObject(const char *className) override
    {
        ++calls;
        const QByteArray name(className);
        if (name == "CNodeA")
            return new CNodeA;
        if (name == "CNodeB")
            return new CNodeB;
        if (name == "CExtraNode")
            return new CExtraNode;
        return nullptr;
    }

    int calls = 0;
};

// The one factory of every test program; constructed on first use.
inline CTestFactory &testFactory()
{
    static CTestFactory factory;
    return factory;
}

// Counts step() calls.
class CCountingProgress : public IProgressBase
{
public:
    void step(int count) override
    {
        ++steps;
        last = count;
    }

    int steps = 0;
    int last = 0;
};

inline QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Bytes written by fn(stream) through a CQtDataStream over a fresh buffer.
template<typename Fn>
QByteArray written(Fn fn)
{
    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::WriteOnly);
    CQtDataStream stream(&data);
    fn(stream);
    return bytes;
}

// Logs the removals that reach the document ("child C", "ref R>X") and the sources of display
// changes.
class CLogDocument : public CTestDocument
{
    Q_OBJECT

public:
    void displayChanged(IModelObject *source) override
    {
        CTestDocument::displayChanged(source);
        displaySources.append(source);
    }
    void childRemoved(IModelObject *source, IModelObject *child) override
    {
        CTestDocument::childRemoved(source, child);
        log.append(QStringLiteral("child ") + child->name());
    }
    void referenceRemoved(IModelObject *source, IModelObject *reference) override
    {
        CTestDocument::referenceRemoved(source, reference);
        log.append(QStringLiteral("ref %1>%2").arg(source->name(), reference->name()));
    }

    QList<IModelObject *> displaySources;
    QStringList log;
};

// A document of that kind that is emptied however the test ends. The tree is built with
// recording off; record() switches it on.
struct TreeFixture
{
    ~TreeFixture()
    {
        stack()->setEnabled(false);
        document.removeAll();
    }
    CModelOperationStack *stack() const { return document.operationStack(); }
    void record() { stack()->setEnabled(true); }

    template<typename T = CNodeA>
    T *add(IModelObject *parent, const QString &name)
    {
        auto *object = new T;
        object->setName(name);
        object->insertInto(parent, nullptr);
        return object;
    }

    CLogDocument document;
};

// Disposes of the document however the test ends, so that a failed check does not leave a
// populated document to assert in its destructor.
struct DocumentHolder
{
    DocumentHolder()
        : document(new CTestDocument)
    { }
    ~DocumentHolder() { CTestDocument::dispose(document); }
    Q_DISABLE_COPY(DocumentHolder)

    CTestDocument *document;
};

// Serialized state of a document: its record with the whole tree, then every references section.
inline QByteArray snapshot(CDocumentBase *document)
{
    return written([&](IModelStream &stream) {
        IProgressBase progress;
        document->write(&stream, &progress, true);
        document->writeReferences(&stream);
    });
}

#endif // DOCMODEL_TESTS_FIXTURES_H
