#include "IModelObjectFactoryCollection.h"

#include <docmodel/IModelObjectFactory.h>

#include <utility>

IModelObjectFactoryCollection *IModelObjectFactoryCollection::m_instance = nullptr;

IModelObjectFactoryCollection::IModelObjectFactoryCollection()
{
    Q_ASSERT(m_instance == 0);
}

IModelObjectFactoryCollection::~IModelObjectFactoryCollection()
{
    m_instance = nullptr;
}

IModelObjectFactoryCollection *IModelObjectFactoryCollection::instance()
{
    if (!m_instance)
        m_instance = new IModelObjectFactoryCollection;
    return m_instance;
}

void IModelObjectFactoryCollection::registerFactory(IModelObjectFactory *factory)
{
    m_factories.append(factory);
}

IModelObject *IModelObjectFactoryCollection::create(const char *className)
{
    for (IModelObjectFactory *factory : std::as_const(m_factories)) {
        if (IModelObject *object = factory->createObject(className))
            return object;
    }
    return nullptr;
}
