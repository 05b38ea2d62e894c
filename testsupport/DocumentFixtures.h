// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_DOCUMENTFIXTURES_H
#define DOCMODEL_TESTSUPPORT_DOCUMENTFIXTURES_H

// Documents that are emptied or deleted however a test ends, so that a failed check does not
// leave a populated document to assert in its destructor.

#include "TestHosts.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <cstddef>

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
    // New CNodeA objects named names, appended to parent's children in that order:
    //     const auto [holder, a, b] = f.addAll(&f.document, {"H", "A", "B"});
    template<std::size_t N>
    std::array<IModelObject *, N> addAll(IModelObject *parent, const char *const (&names)[N])
    {
        std::array<IModelObject *, N> objects;
        for (std::size_t i = 0; i < N; ++i)
            objects[i] = add(parent, QString::fromLatin1(names[i]));
        return objects;
    }
    // Switches recording on and renames object to each of names in turn: an entry for each.
    void recordRenames(IModelObject *object, const QStringList &names)
    {
        record();
        for (const QString &name : names)
            object->setName(name);
    }

    CLogDocument document;
};

#endif // DOCMODEL_TESTSUPPORT_DOCUMENTFIXTURES_H
