#include "Runtime/GfxDevice/GfxDevice.h"

GfxDevice::GfxDevice() = default;

GfxDevice::~GfxDevice() = default;

void GfxDevice::InvalidateState()
{
    // The base caches no state yet; the backends forget theirs in their own overrides.
}
