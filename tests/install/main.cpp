// SPDX-License-Identifier: MIT
// Derives a document and an object class, registers a factory, edits with undo, saves and
// opens: everything a host needs must be reachable through the installed headers and exports.

#include <docmodel/docmodel.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <cstdio>

// Q_OBJECT gives the class its own meta-object, so metaObject()->className() answers "CHostNode"
// and not the base class's name. The last check on the reopened tree compares that string, and the
// factory below answers to the same one.
class CHostNode : public IModelObject
{
    Q_OBJECT

public:
    // A field of the host's own, undoable through the installed template.
    void setSize(qint32 size)
    {
        // Setting the value it already has leaves before an edit exists and before anything is
        // announced.
        if (size == m_size)
            return;
        // Built while m_size still holds the old value and before the new one is stored, since
        // undo has to bring the old one back: main sets 4 and expects 0 again. The object's name
        // takes the place of %1, which gives Size "node".
        CValueEdit<CHostNode, qint32, &CHostNode::setSize> edit(this, m_size,
                                                                QT_TR_NOOP("Size \"%1\""));
        m_size = size;
        notifyGeometryChanged();
    }
    qint32 size() const { return m_size; }

private:
    qint32 m_size = 0;
};

class CHostDocument : public CDocumentBase
{
    Q_OBJECT

public:
    CHostDocument()
        : CDocumentBase(QStringLiteral("Host"), QImage())
    { }
    void initialize() override { }
    QString formatName() override { return QStringLiteral("Host"); }
    CStreamVersion fileVersion() override { return CStreamVersion(1, 0); }
};

class CHostFactory : public IModelObjectFactory
{
public:
    // An unknown class name yields null. The comparison is case-sensitive, and qstrcmp accepts a
    // null pointer.
    IModelObject *createObject(const char *className) override
    {
        return qstrcmp(className, "CHostNode") == 0 ? new CHostNode : nullptr;
    }
};

static int fail(const char *what)
{
    std::fprintf(stderr, "host: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CHostFactory factory;
    QTemporaryDir dir;

    auto *document = new CHostDocument;
    document->newDocument();
    document->operationStack()->setEnabled(true);
    auto *node = new CHostNode;
    node->insertInto(document, nullptr);
    node->setName(QStringLiteral("node"));
    node->destroy();
    document->operationStack()->undo();
    if (document->childSize() != 1 || document->child(0)->name() != QLatin1String("node"))
        return fail("undo of a deletion did not bring the node back");
    if (document->operationStack()->redoText() != QLatin1String("Delete node"))
        return fail("wrong redo text");

    // destroy() gave up the first node, so the pointer from before is not used again; the restored
    // object is fetched from the document.
    auto *shown = static_cast<CHostNode *>(document->child(0));
    shown->setSize(4);
    CModelItemModel model(document);
    if (document->operationStack()->undoText() != QLatin1String("Size \"node\"")
        || model.rowCount() != 1 || model.index(0, 0).data().toString() != QLatin1String("node"))
        return fail("a host field or the item model does not work from the installed package");
    document->operationStack()->undo();
    // Only the size is undone here. The insertion and the rename still stand, so the document has
    // to count as modified until the save below.
    if (shown->size() != 0 || !document->isModified())
        return fail("undo of a host field, or the modified flag");

    const QString path = dir.filePath(QStringLiteral("host.file"));
    IProgressBase progress;
    if (!document->save(path, &progress))
        return fail("save failed");
    auto *copy = new CHostDocument;
    if (!copy->open(path, &progress) || copy->childSize() != 1
        || copy->child(0)->metaObject()->className() != QByteArray("CHostNode"))
        return fail("open did not rebuild the tree");
    if (document->isModified())
        return fail("a saved document is modified");
    copy->close();
    document->close();
    std::puts("host: ok");
    return 0;
}

#include "main.moc"
