// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_FUZZ_HOST_H
#define DOCMODEL_FUZZ_HOST_H

// What the fuzz targets and the corpus generator add to the test support's host classes: their
// document, and checks that abort at the first fault so that libFuzzer keeps the input.

#include "ByteHelpers.h"
#include "TestHosts.h"
#include "TreeHelpers.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdio>
#include <cstdlib>

// A document named "Fuzz". With a default child, initialize() leaves a CNodeA named "default"
// behind, so that reading reuses it where the file agrees.
inline CTestDocument *newFuzzDocument(bool withDefault)
{
    auto *document = new CTestDocument(QStringLiteral("Fuzz"));
    if (withDefault)
        document->initialChild = QStringLiteral("default");
    return document;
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

// Aborts unless parents and children agree, every object belongs to the document, and the
// references and back-links agree, with multiplicity.
inline void checkTree(CDocumentBase *document)
{
    const QString fault = treeFault(document);
    if (!fault.isEmpty())
        fail(qPrintable(fault));
}

#endif // DOCMODEL_FUZZ_HOST_H
