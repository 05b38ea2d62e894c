// SPDX-License-Identifier: MIT
#include "model/IModelObjectFactoryCollection.h"

#include <docmodel/IModelObjectFactory.h>

// Turns a class name into an object by asking the registered factories in the order they were
// appended; the first non-null answer wins. A factory registered twice is listed twice, and each
// unregistering takes out one entry.
IModelObjectFactoryCollection *IModelObjectFactoryCollection::m_instance = nullptr;

IModelObjectFactoryCollection::IModelObjectFactoryCollection()
{
    // Holds for instance() too, which sets m_instance only after this constructor has returned.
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

void IModelObjectFactoryCollection::unregisterFactory(IModelObjectFactory *factory)
{
    m_factories.removeOne(factory);
}

IModelObject *IModelObjectFactoryCollection::create(const char *className)
{
    // By index: a factory may go while another one creates.
    for (qsizetype i = 0; i < m_factories.size(); ++i) {
        if (IModelObject *object = m_factories.at(i)->createObject(className))
            return object;
    }
    return nullptr;
}
