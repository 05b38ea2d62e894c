// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_CLASSFACTORY_H
#define DOCMODEL_TESTSUPPORT_CLASSFACTORY_H

// A factory for a test's own object classes, so that reading and undoing can recreate them.

#include <docmodel/docmodel.h>

#include <QtCore/QByteArray>

// Creates each of Classes by the class name its meta-object gives, which is the name written to
// streams. The registry keeps every factory, so one lives for the whole program:
//
//     static CClassFactory<CShownNode, CHookNode> factory;
template<typename... Classes>
class CClassFactory : public IModelObjectFactory
{
public:
    IModelObject *createObject(const char *className) override
    {
        IModelObject *object = nullptr;
        ((object = object ? object : create<Classes>(className)), ...);
        return object;
    }

private:
    template<typename T>
    static IModelObject *create(const char *className)
    {
        return qstrcmp(className, T::staticMetaObject.className()) == 0 ? new T : nullptr;
    }
};

#endif // DOCMODEL_TESTSUPPORT_CLASSFACTORY_H
