// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_FUZZ_PASTE_TARGET_H
#define DOCMODEL_FUZZ_PASTE_TARGET_H

// The document that fuzz_paste pastes into and the seed corpus copies from: a few objects of
// each class, with references among them, across branches and to the document.

#include "fuzz_host.h"

inline CTestDocument *newPasteTarget()
{
    CTestDocument *document = newFuzzDocument(false);
    document->newDocument();
    auto *group = addNode<CNodeA>(document, QStringLiteral("group"));
    auto *node = addNode<CNodeB>(group, QStringLiteral("node"));
    auto *shape = addNode<CExtraNode>(group, QStringLiteral("shape"));
    shape->extra = 7;
    auto *other = addNode<CNodeA>(document, QStringLiteral("other"));
    node->addReference(shape, nullptr);
    node->addReference(other, nullptr);
    shape->addReference(node, nullptr);
    shape->addReference(document, nullptr);
    other->addReference(shape, nullptr);
    other->addReference(shape, nullptr);
    document->operationStack()->setEnabled(true);
    return document;
}

#endif // DOCMODEL_FUZZ_PASTE_TARGET_H
