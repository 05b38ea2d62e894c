// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_IMODELOBJECTFACTORY_H
#define DOCMODEL_IMODELOBJECTFACTORY_H

#include <docmodel/docmodel_export.h>

class IModelObject;

/// Creates model objects by class name. A host derives one factory (or several) and constructs it
/// once; construction registers it and destruction takes it out of the registry again, so a
/// factory of a scope or of an unloaded plug-in is never asked after it is gone. Files are read
/// and deletions undone through create(), which finds only the factories alive then. The host
/// owns its factories; the registry keeps plain pointers and never deletes one.
///
///     class CFactory : public IModelObjectFactory {
///         IModelObject *createObject(const char *className) override {
///             if (qstrcmp(className, "CNode") == 0) return new CNode;
///             return nullptr;
///         }
///     };
///     static CFactory factory;
class DOCMODEL_EXPORT IModelObjectFactory
{
public:
    /// A copy is not registered; assignment changes nothing.
    ///@{
    IModelObjectFactory(const IModelObjectFactory &other);
    IModelObjectFactory &operator=(const IModelObjectFactory &other);
    ///@}
    /// Takes the factory out of the registry; a copy, never registered, changes nothing.
    virtual ~IModelObjectFactory();

    /// A new detached object of the named class, owned by the caller, or null when this factory
    /// does not know the class. className may be null.
    virtual IModelObject *createObject(const char *className) = 0;

    /// "IModelObject" gives a plain object; otherwise the factories are asked in the order they
    /// were constructed and the first answer that is not null wins.
    static IModelObject *create(const char *className);

protected:
    /// Registers the factory behind those constructed before it, for the rest of the process.
    IModelObjectFactory();
};

#endif // DOCMODEL_IMODELOBJECTFACTORY_H
