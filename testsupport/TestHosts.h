// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_TESTHOSTS_H
#define DOCMODEL_TESTSUPPORT_TESTHOSTS_H

// The host classes of the tests, the benchmarks and the fuzz targets: a document, three object
// classes (one persisting a field of its own), their factory and a counting progress reporter.

#include <docmodel/docmodel.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class CTestDocument : public CDocumentBase
{
    Q_OBJECT

public:
    explicit CTestDocument(const QString &name = QStringLiteral("Document"));

    // Deletes the document whatever it holds: closes an open one, empties an unopened one first,
    // so that a test that stops half-way does not assert in the destructor.
    static void dispose(CTestDocument *document);

    // Counts the calls; leaves a CNodeA named initialChild behind when that is not null.
    void initialize() override;
    QString formatName() override { return format; }
    CStreamVersion fileVersion() override { return version; }

    int initializeCount = 0;
    QString initialChild;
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

    // A node whose stored name is set and whose object name stays empty, as for nodes read from
    // files; neither records nor announces anything.
    static CNodeA *withStoredName(const QString &name);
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

    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override;
    void read(IModelStream *stream, const CStreamVersion &version,
              IProgressBase *progress) override;

    qint32 extra = 0;
};

// Takes a CNodeA as a child and refuses a CNodeB; notes the class names it was asked about.
class CPickyNode : public IModelObject
{
    Q_OBJECT

public:
    CPickyNode() = default;

    bool acceptsChild(const IModelObject *child) const override
    {
        asked.append(QLatin1String(child->metaObject()->className()));
        return !qobject_cast<const CNodeB *>(child);
    }

    mutable QStringList asked;
};

// Creates the three classes above CPickyNode; counts what it is asked.
class CTestFactory : public IModelObjectFactory
{
public:
    IModelObject *createObject(const char *className) override;

    int calls = 0;
};

// The one factory of every program; constructed, and so registered, on first use.
CTestFactory &testFactory();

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

// Logs the removals that reach the document ("child C", "ref R>X") and the sources of display
// changes.
class CLogDocument : public CTestDocument
{
    Q_OBJECT

public:
    void displayChanged(IModelObject *source) override;
    void childRemoved(IModelObject *source, IModelObject *child) override;
    void referenceRemoved(IModelObject *source, IModelObject *reference) override;

    QList<IModelObject *> displaySources;
    QStringList log;
};

#endif // DOCMODEL_TESTSUPPORT_TESTHOSTS_H
