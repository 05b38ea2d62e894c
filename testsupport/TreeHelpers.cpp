// SPDX-License-Identifier: MIT
#include "TreeHelpers.h"

#include <QtCore/QHash>
#include <QtCore/QPair>

// Builds small trees and turns them into lists or text that a test can compare. The walks over
// whole trees keep a list of pending objects instead of recursing, so a very deep chain does not
// use up the call stack. The consistency check starts from the same pre-order list of objects and
// then compares what each object says about its parent, index, references and referrers with what
// the others say. Apart from the builders and the function that drops a child, the functions only
// read the tree.
IModelObject *newHostNode(int kind, qint32 extra)
{
    // A kind of 4 leaves 1 and gives a CNodeB; a negative remainder, as -1 leaves, falls to the
    // default and gives a CExtraNode.
    switch (kind % 3) {
    case 0:
        return new CNodeA;
    case 1:
        return new CNodeB;
    default: {
        auto *node = new CExtraNode;
        node->extra = extra;
        return node;
    }
    }
}

QStringList childNames(const IModelObject *parent)
{
    QStringList names;
    for (int i = 0; i < parent->childSize(); ++i)
        names.append(parent->child(i)->name());
    return names;
}

QStringList childClasses(const IModelObject *parent)
{
    QStringList classes;
    for (int i = 0; i < parent->childSize(); ++i)
        classes.append(QLatin1String(parent->child(i)->metaObject()->className()));
    return classes;
}

QStringList referenceNames(IModelObject *object)
{
    QStringList names;
    for (int i = 0; i < object->referenceSize(); ++i)
        names.append(object->reference(i)->name());
    return names;
}

QList<IModelObject *> referrersOf(const IModelObject *object)
{
    QList<IModelObject *> referrers;
    for (QListIterator<IModelObject *> it = object->referrers(); it.hasNext();)
        referrers.append(it.next());
    return referrers;
}

int referrerCount(const IModelObject *object, const IModelObject *referrer)
{
    int count = 0;
    for (QListIterator<IModelObject *> it = object->referrers(); it.hasNext();) {
        // next() has to stand first: it advances the iterator, and with the null test in front a
        // call without a referrer would skip it and never end.
        if (it.next() == referrer || !referrer)
            ++count;
    }
    return count;
}

IModelObject *deepestOf(IModelObject *object)
{
    while (object->childSize() > 0)
        object = object->child(0);
    return object;
}

IModelObject *appendChain(IModelObject *parent, int depth)
{
    IModelObject *deepest = nullptr;
    IModelObject *top = nullptr;
    for (int level = 0; level < depth; ++level) {
        auto *node = new CNodeA;
        // For depth 3 the first node becomes deepest, goes into the second, and the second into
        // the third; only the third is then put into parent. A depth of 0 leaves parent untouched
        // and returns null.
        if (top)
            top->insertInto(node, nullptr);
        else
            deepest = node;
        top = node;
    }
    if (top)
        top->insertInto(parent, nullptr);
    return deepest;
}

void dropFirstChild(IModelObject *parent)
{
    // Needs a parent with at least one child. The child is detached before the delete, so its
    // destruction happens outside the parent's tree.
    IModelObject *top = parent->child(0);
    top->moveTo(nullptr, nullptr);
    delete top;
}

QList<IModelObject *> objectsOf(IModelObject *root)
{
    QList<IModelObject *> objects;
    QList<IModelObject *> pending;
    pending.append(root);
    while (!pending.isEmpty()) {
        IModelObject *object = pending.takeLast();
        objects.append(object);
        // Children are pushed last to first because takeLast() takes from the end. With children A
        // and C, where A holds B, the list becomes C, A; A is taken, B is pushed, and the order
        // comes out as A, B, C.
        for (int c = object->childSize() - 1; c >= 0; --c)
            pending.append(object->child(c));
    }
    return objects;
}

QString treeFault(CDocumentBase *document)
{
    const QList<IModelObject *> objects = objectsOf(document);
    QHash<IModelObject *, int> live;
    for (IModelObject *object : objects) {
        // Only the keys of live matter; they serve as the set of objects in the tree for the
        // checks on references and referrers below.
        if (live.contains(object))
            return QStringLiteral("an object stands twice in the tree");
        live.insert(object, 0);
    }
    // Every (referrer, reference) pair must appear as often in the references as in the
    // back-links.
    QHash<QPair<IModelObject *, IModelObject *>, int> links;
    for (IModelObject *object : objects) {
        if (object->document() != document)
            return QStringLiteral("%1 is not in the document").arg(object->name());
        for (int c = 0; c < object->childSize(); ++c) {
            if (object->child(c)->parent() != object || object->child(c)->indexInParent() != c)
                return QStringLiteral("child %1 of %2 has another parent or index")
                    .arg(c)
                    .arg(object->name());
        }
        for (int r = 0; r < object->referenceSize(); ++r) {
            IModelObject *reference = object->reference(r);
            if (!live.contains(reference))
                return QStringLiteral("%1 refers to an object outside the tree")
                    .arg(object->name());
            // Each reference adds one to its pair and each back-link takes one away in the next
            // loop, so a sound pair ends at 0. Two references from R to X with a single back-link
            // leave 1.
            ++links[qMakePair(object, reference)];
        }
    }
    for (IModelObject *object : objects) {
        for (QListIterator<IModelObject *> it = object->referrers(); it.hasNext();) {
            IModelObject *referrer = it.next();
            if (!live.contains(referrer))
                return QStringLiteral("%1 has a referrer outside the tree").arg(object->name());
            // A back-link without a matching reference creates its pair at 0 and takes it to -1,
            // so that direction is caught too.
            --links[qMakePair(referrer, object)];
        }
    }
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        if (it.value() != 0)
            return QStringLiteral("references and referrers of %1 and %2 disagree")
                .arg(it.key().first->name(), it.key().second->name());
    }
    return QString();
}

QString describeTree(CDocumentBase *document)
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
            // Prepending turns the order of indices() round: 2 then 0 is written as ->/0/2.
            for (int index : location.indices())
                path.prepend(QString::number(index));
            text += QStringLiteral(" ->/") + path.join(QLatin1Char('/'));
        }
        text += QLatin1Char('\n');
        // Pushed in reverse so that the lines come out in child order, each child's subtree before
        // its next sibling.
        for (int c = object->childSize() - 1; c >= 0; --c)
            pending.append(qMakePair(object->child(c), depth + 1));
    }
    return text;
}

QStringList words(const char *text)
{
    // Empty parts are dropped, so doubled spaces add no empty words and an empty text gives an
    // empty list.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const IModelObject *rootOf(const IModelObject *object)
{
    while (const IModelObject *parent = object->parentObject())
        object = parent;
    return object;
}
