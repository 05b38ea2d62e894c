// SPDX-License-Identifier: MIT
// Compiled and linked with nothing but the flags pkg-config gives.
#include <docmodel/docmodel.h>

#include <cstring>

static_assert(DOCMODEL_VERSION >= DOCMODEL_VERSION_CHECK(1, 0, 0), "the installed version header");

int main()
{
    IModelObject *object = IModelObjectFactory::create("IModelObject");
    const bool ok
        = object && object->childSize() == 0 && std::strncmp(DOCMODEL_VERSION_STR, "1.", 2) == 0;
    delete object;
    return ok ? 0 : 1;
}
