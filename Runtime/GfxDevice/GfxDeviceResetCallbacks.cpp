#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"

namespace
{
CallbackArray s_ResetCallbacks;
}

CallbackArray& GetResetGfxDeviceDynamicResourcesCallbacks()
{
    return s_ResetCallbacks;
}
