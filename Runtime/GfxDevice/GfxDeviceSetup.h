#pragma once
// Choosing and creating the graphics device at start-up, and destroying it at shutdown. The
// command line is read once by ParseGfxDeviceArgs; InitializeGfxDevice(0) makes the main device.
// Main thread. A client sits in front of a threadable real device unless "force-gfx-direct" is
// given: with a render thread when a person runs the player on two or more processors, or with
// "force-gfx-mt"; without one in batch or automated runs, on one processor, or with "force-gfx-st".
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

// Chooses and creates the device: a forced renderer the build lists (or any with
// "force-gfx-without-build"), then the build settings' graphics APIs in their order, then OpenGL core;
// null when no device could be created. With flags 0 the result becomes the main device, the back
// buffer the active target and the texture and render-texture maps are made.
GfxDevice* InitializeGfxDevice(uint32_t flags);
// The caller's flags with the threading bits the command line, batch mode and processor count call
// for: threaded when forced, or unless forced single-threaded when a human runs the player on at
// least two processors; direct when forced direct.
uint32_t GetGfxDeviceWorkingFlags(uint32_t flags);
// Tests stand in a maker of real devices (null restores the real one).
void SetRealGfxDeviceFactoryForTesting(GfxDevice* (*factory)(int renderer));
GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags);
// Renderer 4 makes the null device, 8, 11 and 17 the OpenGL device (null when no GL context is
// current or its version is too old); anything else is null.
GfxDevice* CreateRealGfxDevice(int renderer, bool threaded);
// True exactly for 1, 2, 8, 11, 12, 13, 14, 16, 17, 20 and 21.
bool IsThreadableGfxDevice(int renderer);
void DestroyGfxDevice();
// Completes every asynchronous device job of the frame on the calling thread's device (the jobs that
// may still read what the caller is about to delete).
void GfxDeviceWaitForAllRenderJobsToComplete();

namespace GfxDeviceSetupDetail
{
// Each thread's current device; a plain thread-local read, since nearly every draw asks for it. The
// engine library is loaded with the program, never opened later, so the static TLS model holds.
extern __thread GfxDevice* t_ThreadGfxDevice __attribute__((tls_model("initial-exec")));
// Asserts and answers the device that draws nothing (kept out of the callers' way).
GfxDevice& DeviceOfAThreadWithoutOne();
} // namespace GfxDeviceSetupDetail

// The calling thread's device. A thread that never had one set must not draw: asking logs an
// assert and answers a device that draws nothing (read the slot with GetThreadedGfxDevice to test
// for one).
inline GfxDevice& GetGfxDevice()
{
    GfxDevice* device = GfxDeviceSetupDetail::t_ThreadGfxDevice;
    if (__builtin_expect(device != nullptr, 1))
        return *device;
    return GfxDeviceSetupDetail::DeviceOfAThreadWithoutOne();
}
// The calling thread's device, or the main device when the thread has none.
GfxDevice* GetUncheckedGfxDevice();
// Only the calling thread's slot (a job thread is given its own client this way).
GfxDevice* GetThreadedGfxDevice();
void SetThreadedGfxDevice(GfxDevice* device);
GfxDevice* GetMainThreadGfxDevice();
bool IsGfxDevice();
// Sets the main device and the calling thread's slot.
void SetGfxDevice(GfxDevice* device);
// The device that talks to the GPU: the real device when one is set, else the main device.
GfxDevice& GetRealGfxDevice();
GfxDevice* GetUncheckedRealGfxDevice();
// Sets the real device and records the calling thread as its owner.
void SetRealGfxDevice(GfxDevice* device);
// Destroys and frees the real device when one is set.
void DestroyRealGfxDevice();
// True when no real device is set, else whether the calling thread owns the real device.
bool IsRealGfxDeviceThreadOwner();
void SetRealGfxDeviceThreadOwnership();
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
    GfxDevice* m_Device = nullptr;
    bool m_Acquired = false;
};
void SetGfxThreadingMode(int mode);
