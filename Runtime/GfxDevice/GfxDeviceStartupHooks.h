#pragma once
// What device start-up (InitializeGfxDevice) needs of the player, which lives above the device:
// the renderers the build lists, the "force-gfx-jobs" switch's effect on the player settings, and
// the player loop's late end of the frame's graphics jobs. The player installs these hooks from a
// static initialiser (Runtime/Player/PlayerGfxDeviceHooks.cpp); a hook that is missing does nothing
// and a missing list reads as none. Main thread.
#include <cstddef>
#include <cstdint>

struct GfxDeviceStartupHooks
{
    // The build's graphics APIs in their order (count set); null when there are no build settings.
    const int32_t* (*builtRenderers)(size_t* count) = nullptr;
    // "force-gfx-jobs" was given: the player settings (when they exist) turn graphics jobs on.
    void (*forceGraphicsJobs)() = nullptr;
    // The main device started: the player loop calls endGraphicsJobsLate late in each frame.
    void (*installEndGraphicsJobsLate)(void (*endGraphicsJobsLate)()) = nullptr;
};

void SetGfxDeviceStartupHooks(const GfxDeviceStartupHooks& hooks);
