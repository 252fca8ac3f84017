#pragma once
// Opens a frame on the device when none is open and ends that frame again on every way out; a frame
// that was already open is drawn into as it is. Main thread.
#include "Runtime/GfxDevice/GfxDevice.h"

struct ScopedDeviceFrame
{
    explicit ScopedDeviceFrame(GfxDevice& target) : device(target)
    {
        if (!device.IsInsideFrame())
        {
            device.BeginFrame();
            begun = true;
        }
    }
    ~ScopedDeviceFrame()
    {
        if (begun)
            device.EndFrame();
    }
    ScopedDeviceFrame(const ScopedDeviceFrame&) = delete;
    ScopedDeviceFrame& operator=(const ScopedDeviceFrame&) = delete;

    GfxDevice& device;
    // Whether this scope opened the frame.
    bool begun = false;
};
