// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_DOCUMENTFIXTURES_H
#define DOCMODEL_TESTSUPPORT_DOCUMENTFIXTURES_H

// Documents that are emptied or deleted however a test ends, so that a failed check does not
// leave a populated document to assert in its destructor.

#include "TestHosts.h"

// Owns a heap document (a fresh CTestDocument unless one is given) and disposes of it.
struct DocumentHolder
{
    explicit DocumentHolder(CTestDocument *document = new CTestDocument)
        : document(document)
    { }
    ~DocumentHolder() { CTestDocument::dispose(document); }
    Q_DISABLE_COPY(DocumentHolder)

    CTestDocument *document;
};

// A logging document on the stack. The tree is built with recording off; record() switches it
// on for the edits under test.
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

#endif // DOCMODEL_TESTSUPPORT_DOCUMENTFIXTURES_H
