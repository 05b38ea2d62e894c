#ifndef DOCMODEL_FUZZ_HOST_H
#define DOCMODEL_FUZZ_HOST_H

// The host classes the fuzz targets and the corpus generator share: a document whose
// initialize() leaves one child behind (so that reading reuses it where the file agrees), three
// object classes of which one persists a field of its own, their factory, and checks of the tree.

#include <docmodel/docmodel.h>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstdlib>

class CFuzzGroup : public IModelObject
{
    Q_OBJECT

public:
    CFuzzGroup() = default;
};

class CFuzzNode : public IModelObject
{
    Q_OBJECT

public:
    CFuzzNode() = default;
};

// Persists a width after the base record.
class CFuzzShape : public IModelObject
{
    Q_OBJECT

public:
    CFuzzShape() = default;

    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override
    {
        IModelObject::write(stream, progress, recursive);
        *stream << width;
    }
    void read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress) override
    {
        IModelObject::read(stream, version, progress);
        *stream >> width;
    }

    qint32 width = 1;
};

class CFuzzDocument : public CDocumentBase
{
    Q_OBJECT

public:
    explicit CFuzzDocument(bool withDefault)
        : CDocumentBase(QStringLiteral("Fuzz"), QImage())
        , m_withDefault(withDefault)
    { }

    void initialize() override
    {
        if (!m_withDefault)
            return;
        auto *group = new CFuzzGroup;
        group->setName(QStringLiteral("default"));
        group->insertInto(this, nullptr);
    }
    QString formatName() override { return QStringLiteral("FuzzDocument"); }
    CStreamVersion fileVersion() override { return CStreamVersion(1, 0, 0); }

    // Deletes a document that never opened, whatever it holds.
    static void discard(CFuzzDocument *document)
    {
        document->operationStack()->setEnabled(false);
        document->removeAll();
        delete document;
    }

private:
    bool m_withDefault;
};

class CFuzzFactory : public IModelObjectFactory
{
public:
    IModelObject *createObject(const char *className) override
    {
        const QByteArray name(className);
        if (name == "CFuzzGroup")
            return new CFuzzGroup;
        if (name == "CFuzzNode")
            return new CFuzzNode;
        if (name == "CFuzzShape")
            return new CFuzzShape;
        return nullptr;
    }
};

inline void fuzzFactory()
{
    static CFuzzFactory factory;
}

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "docmodel fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

// The document's record with the whole tree, then every references section.
inline QByteArray snapshot(CDocumentBase *document)
{
    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::WriteOnly);
    CQtDataStream stream(&data);
    IProgressBase progress;
    document->write(&stream, &progress, true);
    document->writeReferences(&stream);
    return bytes;
}

// The document followed by its descendants in pre-order.
inline QList<IModelObject *> objectsOf(CDocumentBase *document)
{
    QList<IModelObject *> objects;
    QList<IModelObject *> pending;
    pending.append(document);
    while (!pending.isEmpty()) {
        IModelObject *object = pending.takeLast();
        objects.append(object);
        for (int c = object->childSize() - 1; c >= 0; --c)
            pending.append(object->child(c));
    }
    return objects;
}

// Aborts unless parents and children agree, every object belongs to the document, and the
// references and back-links agree, with multiplicity.
inline void checkTree(CDocumentBase *document)
{
    const QList<IModelObject *> objects = objectsOf(document);
    QHash<IModelObject *, int> live;
    for (IModelObject *object : objects) {
        check(!live.contains(object), "an object stands twice in the tree");
        live.insert(object, 0);
    }
    QHash<QPair<IModelObject *, IModelObject *>, int> links;
    for (IModelObject *object : objects) {
        check(object->document() == document, "an object is not in its tree's document");
        for (int c = 0; c < object->childSize(); ++c) {
            check(object->child(c)->parent() == object, "a child has another parent");
            check(object->child(c)->indexInParent() == c, "a child is listed twice");
        }
        for (int r = 0; r < object->referenceSize(); ++r) {
            IModelObject *reference = object->reference(r);
            check(live.contains(reference), "a reference points outside the tree");
            ++links[qMakePair(object, reference)];
        }
    }
    for (IModelObject *object : objects) {
        QListIterator<IModelObject *> referrers = object->referrers();
        while (referrers.hasNext()) {
            IModelObject *referrer = referrers.next();
            check(live.contains(referrer), "a referrer lies outside the tree");
            --links[qMakePair(referrer, object)];
        }
    }
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        check(it.value() == 0, "references and referrers disagree");
}

// One line per object, indented by depth: class, name, colour and references as index paths.
inline QString describe(CDocumentBase *document)
{
    QString text;
    QList<QPair<IModelObject *, int>> pending;
    pending.append(qMakePair(static_cast<IModelObject *>(document), 0));
    while (!pending.isEmpty()) {
        const auto [object, depth] = pending.takeLast();
        text += QString(2 * depth, QLatin1Char(' '))
            + QLatin1String(object->metaObject()->className()) + QStringLiteral(" \"")
            + object->name() + QStringLiteral("\" #") + QString::number(object->color(), 16);
        for (int r = 0; r < object->referenceSize(); ++r) {
            QStringList path;
            const CModelLocation location(object->reference(r));
            for (int index : location.indices())
                path.prepend(QString::number(index));
            text += QStringLiteral(" ->/") + path.join(QLatin1Char('/'));
        }
        text += QLatin1Char('\n');
        for (int c = object->childSize() - 1; c >= 0; --c)
            pending.append(qMakePair(object->child(c), depth + 1));
    }
    return text;
}

#endif // DOCMODEL_FUZZ_HOST_H
