/*
 * Holds the three callback lists with internal linkage; the getters return references, so
 * registering and invoking code work on the same list.
 */
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"

namespace
{
CallbackArray s_ResetCallbacks;
CallbackArray s_InitializeCallbacks;
CallbackArray s_CleanupCallbacks;
} // namespace

CallbackArray& GetResetGfxDeviceDynamicResourcesCallbacks()
{
    return s_ResetCallbacks;
}

CallbackArray& GetInitializeGfxDeviceResourcesCallbacks()
{
    return s_InitializeCallbacks;
}

CallbackArray& GetCleanupGfxDeviceResourcesCallbacks()
{
    return s_CleanupCallbacks;
}
