#pragma once
// Choosing and creating the graphics device at start-up, and destroying it at shutdown. The
// command line is read once by ParseGfxDeviceArgs; InitializeGfxDevice(0) makes the main device.
// Main thread. No threaded client exists yet: every device is created direct, on the main thread.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// -1: no renderer forced; 3: no threading mode forced; 0: no OpenGL level forced.
extern int g_ForcedGfxRenderer;
extern int g_ForcedGfxThreadingMode;
extern int g_ForcedGLLevel;

// Reads the "force-gfx-*", "force-glcore*", "force-opengl" and "force-metal" options into the three
// values above; never clears a value it does not set.
void ParseGfxDeviceArgs();

// Chooses and creates the device (the forced renderer first, else the last resort); null when no
// device could be created. With flags 0 the result becomes the main device.
GfxDevice* InitializeGfxDevice(uint32_t flags);
GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags);
// Renderer 4 makes the null device, 8, 11 and 17 the OpenGL device (null when no GL context is
// current or its version is too old); anything else is null.
GfxDevice* CreateRealGfxDevice(int renderer, bool threaded);
// True exactly for 1, 2, 8, 11, 12, 13, 14, 16, 17, 20 and 21.
bool IsThreadableGfxDevice(int renderer);
void DestroyGfxDevice();

GfxDevice& GetGfxDevice();
// The device that talks to the GPU (the main device while no threaded client stands in front).
GfxDevice& GetRealGfxDevice();
// True when no device is set, else whether the calling thread owns the real device.
bool IsRealGfxDeviceThreadOwner();
void SetRealGfxDeviceThreadOwnership();
GfxDevice* GetUncheckedGfxDevice();
bool IsGfxDevice();
void SetGfxDevice(GfxDevice* device);
int GetGfxThreadingMode();

// Work on the device or the current GL context from a thread that does not own the real device
// holds the ownership for the scope's life; a caller that owns it already (or no device) keeps
// things as they are.
class GfxDeviceOwnershipScope
{
public:
    GfxDeviceOwnershipScope();
    ~GfxDeviceOwnershipScope();
    GfxDeviceOwnershipScope(const GfxDeviceOwnershipScope&) = delete;
    GfxDeviceOwnershipScope& operator=(const GfxDeviceOwnershipScope&) = delete;

private:
    bool m_Acquired;
};
void SetGfxThreadingMode(int mode);
