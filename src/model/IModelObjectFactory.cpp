// SPDX-License-Identifier: MIT
#include <docmodel/IModelObjectFactory.h>

#include "model/IModelObjectFactoryCollection.h"

#include <docmodel/IModelObject.h>

// Registration happens in the base constructor, before the derived factory is built, so the
// collection must only keep the pointer at this point.
IModelObjectFactory::IModelObjectFactory()
{
    IModelObjectFactoryCollection::instance()->registerFactory(this);
}

IModelObjectFactory::IModelObjectFactory(const IModelObjectFactory &)
{ }

IModelObjectFactory::~IModelObjectFactory()
{
    if (IModelObjectFactoryCollection *registry = IModelObjectFactoryCollection::existingInstance())
        registry->unregisterFactory(this);
}

// Assignment copies nothing: registration belongs to the object's address, which stays the same.
IModelObjectFactory &IModelObjectFactory::operator=(const IModelObjectFactory &)
{
    return *this;
}

// The base class is answered here, without asking the collection.
IModelObject *IModelObjectFactory::create(const char *className)
{
    // Latin-1 maps bytes one to one, so comparing the bytes is comparing the names.
    if (qstrcmp(className, "IModelObject") == 0)
        return new IModelObject();
    return IModelObjectFactoryCollection::instance()->create(className);
}
