// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_TREEHELPERS_H
#define DOCMODEL_TESTSUPPORT_TREEHELPERS_H

// Building small trees, reading them back as lists of names, and checking a whole tree.

#include "TestHosts.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

// A new T named name, appended to parent's children (parent may be null).
template<typename T = CNodeA>
T *addNode(IModelObject *parent, const QString &name = QString())
{
    auto *object = new T;
    object->setName(name);
    object->insertInto(parent, nullptr);
    return object;
}

// A new object of one of the three host classes by kind % 3: CNodeA, CNodeB, or a CExtraNode
// that holds extra.
IModelObject *newHostNode(int kind, qint32 extra);

// name() of each child, in order.
QStringList childNames(const IModelObject *parent);
// The most derived class name of each child, in order.
QStringList childClasses(const IModelObject *parent);
// name() of each reference, in order.
QStringList referenceNames(IModelObject *object);
// The back-links of object, in the order they were made.
QList<IModelObject *> referrersOf(const IModelObject *object);
// How many back-links object has, or only those of referrer when it is given.
int referrerCount(const IModelObject *object, const IModelObject *referrer = nullptr);

// The first object without children below object, following the first child at each level.
IModelObject *deepestOf(IModelObject *object);
// Hangs a chain of depth unnamed CNodeA objects below parent and returns its deepest object.
// Built from the bottom, so that no insertion announces itself along a long path.
IModelObject *appendChain(IModelObject *parent, int depth);
// Detaches the first child of parent and deletes it whole. Destroying a deep chain object by
// object announces every removal along the whole path, which takes seconds; a chain that holds
// no references leaves nothing dangling.
void dropFirstChild(IModelObject *parent);

// The top-most ancestor of object, or object itself: its document or the root of a loose tree.
const IModelObject *rootOf(const IModelObject *object);
// root followed by its descendants in pre-order.
QList<IModelObject *> objectsOf(IModelObject *root);
// Empty when parents and children agree, every object belongs to the document, and the
// references and back-links agree with multiplicity; otherwise what is wrong.
QString treeFault(CDocumentBase *document);
// One line per object, indented by depth: class, name, colour and references as index paths.
QString describeTree(CDocumentBase *document);

// The words of text, split at spaces: a short way to write a list of log lines.
QStringList words(const char *text);

#endif // DOCMODEL_TESTSUPPORT_TREEHELPERS_H
