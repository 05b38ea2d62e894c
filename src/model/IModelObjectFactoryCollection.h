// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_IMODELOBJECTFACTORYCOLLECTION_H
#define DOCMODEL_IMODELOBJECTFACTORYCOLLECTION_H

#include <QtCore/QList>

class IModelObject;
class IModelObjectFactory;

// The process-wide list of factories, created on first use and never destroyed. Internal.
class IModelObjectFactoryCollection
{
public:
    IModelObjectFactoryCollection();
    virtual ~IModelObjectFactoryCollection();

    static IModelObjectFactoryCollection *instance();
    // The registry, or null before the first registration or lookup.
    static IModelObjectFactoryCollection *existingInstance() { return m_instance; }

    void registerFactory(IModelObjectFactory *factory);
    // Nothing when factory is not registered (a copy).
    void unregisterFactory(IModelObjectFactory *factory);
    IModelObject *create(const char *className);
    int factoryCount() const { return int(m_factories.size()); }

private:
    Q_DISABLE_COPY(IModelObjectFactoryCollection)

    QList<IModelObjectFactory *> m_factories;
    static IModelObjectFactoryCollection *m_instance;
};

#endif // DOCMODEL_IMODELOBJECTFACTORYCOLLECTION_H
