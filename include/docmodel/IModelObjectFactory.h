#ifndef DOCMODEL_IMODELOBJECTFACTORY_H
#define DOCMODEL_IMODELOBJECTFACTORY_H

#include <docmodel/docmodel_export.h>

class IModelObject;

/// Creates model objects by class name. A host derives one factory (or several) and constructs it
/// once; construction registers it for the life of the process, so it must outlive every call of
/// create(). Files are read and deletions undone through create(). The host owns its factories;
/// the registry keeps plain pointers and never deletes one.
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
