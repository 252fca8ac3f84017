#include "Runtime/Core/Modules/ModuleInterfaces.h"

#define TAVLO_MODULE_INTERFACE_SLOT(Type, getter, setter)                                                              \
    Type* g_##Type = nullptr;                                                                                          \
    void setter(Type* value)                                                                                           \
    {                                                                                                                  \
        g_##Type = value;                                                                                              \
    }

TAVLO_MODULE_INTERFACE_SLOTS(TAVLO_MODULE_INTERFACE_SLOT)

namespace TextRendering
{
TAVLO_MODULE_INTERFACE_SLOT(ITextRendering, GetITextRendering, SetITextRendering)
}
