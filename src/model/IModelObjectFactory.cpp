#include "IModelObjectFactory.h"

#include "IModelObject.h"
#include "IModelObjectFactoryCollection.h"

IModelObjectFactory::IModelObjectFactory()
{
    IModelObjectFactoryCollection::instance()->registerFactory(this);
}

IModelObjectFactory::IModelObjectFactory(const IModelObjectFactory &)
{ }

IModelObjectFactory &IModelObjectFactory::operator=(const IModelObjectFactory &)
{
    return *this;
}

IModelObject *IModelObjectFactory::create(const char *className)
{
    // The name a Qt 4 default codec would give: bytes taken as Latin-1.
    if (QString::fromLatin1(className) == QLatin1String("IModelObject"))
        return new IModelObject();
    return IModelObjectFactoryCollection::instance()->create(className);
}
