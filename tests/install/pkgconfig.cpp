// Compiled and linked with nothing but the flags pkg-config gives.
#include <docmodel/docmodel.h>

int main()
{
    IModelObject *object = IModelObjectFactory::create("IModelObject");
    const bool ok = object && object->childSize() == 0;
    delete object;
    return ok ? 0 : 1;
}
