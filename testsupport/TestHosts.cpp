// SPDX-License-Identifier: MIT
#include "TestHosts.h"

#include <QtCore/QLatin1String>

// Host classes that add a little observable state to the library's own behaviour: counters, a name
// for an initial child, one extra stored field and lists of notifications. Overrides that extend
// the base call it first and then do their own part, so the base record precedes the field and the
// base handling precedes the log entry.
CTestDocument::CTestDocument(const QString &name)
    : CDocumentBase(name, QImage())
{ }

void CTestDocument::dispose(CTestDocument *document)
{
    if (!document)
        return;
    if (document->isOpen()) {
        document->close();
        return;
    }
    // The stack goes off before the tree is emptied, and the emptying comes before the delete,
    // because the destructor asserts on a document that still holds objects.
    document->operationStack()->setEnabled(false);
    document->removeAll();
    delete document;
}

void CTestDocument::initialize()
{
    ++initializeCount;
    if (initialChild.isNull())
        return;
    auto *child = new CNodeA;
    child->setName(initialChild);
    child->insertInto(this, nullptr);
}

CNodeA *CNodeA::withStoredName(const QString &name)
{
    auto *node = new CNodeA;
    node->m_name = name;
    return node;
}

void CExtraNode::write(IModelStream *stream, IProgressBase *progress, bool recursive)
{
    // The field follows the base record; read() must take the two in this same order.
    IModelObject::write(stream, progress, recursive);
    *stream << extra;
}

void CExtraNode::read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress)
{
    IModelObject::read(stream, version, progress);
    *stream >> extra;
}

IModelObject *CTestFactory::createObject(const char *className)
{
    ++calls;
    // No allocation per call: the benchmarks open files of a million objects through it.
    const QLatin1String name(className);
    if (name == QLatin1String("CNodeA"))
        return new CNodeA;
    if (name == QLatin1String("CNodeB"))
        return new CNodeB;
    if (name == QLatin1String("CExtraNode"))
        return new CExtraNode;
    // A name outside the three, such as CPickyNode, gives null but still counts as a call.
    return nullptr;
}

CTestFactory &testFactory()
{
    static CTestFactory factory;
    return factory;
}

void CLogDocument::displayChanged(IModelObject *source)
{
    CTestDocument::displayChanged(source);
    displaySources.append(source);
}

void CLogDocument::childRemoved(IModelObject *source, IModelObject *child)
{
    // The child's name is read after the base handler, so the child must still be alive then.
    CTestDocument::childRemoved(source, child);
    log.append(QStringLiteral("child ") + child->name());
}

void CLogDocument::referenceRemoved(IModelObject *source, IModelObject *reference)
{
    CTestDocument::referenceRemoved(source, reference);
    log.append(QStringLiteral("ref %1>%2").arg(source->name(), reference->name()));
}
