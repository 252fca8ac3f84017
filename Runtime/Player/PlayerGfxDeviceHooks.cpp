// The player's answers to device start-up (Runtime/GfxDevice/GfxDeviceStartupHooks.h), installed
// before main so that every device, the tests' included, starts with them.
#include "Runtime/GfxDevice/GfxDeviceStartupHooks.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
const int32_t* BuiltRenderers(size_t* count)
{
    // Without build settings *count is left unset, so the caller may rely on it only when the
    // result is not null. The pointer goes into the settings' own array and holds only while that
    // array is unchanged.
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    *count = settings->m_GraphicsAPIs.size();
    return settings->m_GraphicsAPIs.data();
}

void ForceGraphicsJobs()
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->graphicsJobs = true;
}

void InstallEndGraphicsJobsLate(void (*endGraphicsJobsLate)())
{
    gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = endGraphicsJobsLate;
}

GfxDeviceStartupHooks PlayerHooks()
{
    GfxDeviceStartupHooks hooks;
    hooks.builtRenderers = &BuiltRenderers;
    hooks.forceGraphicsJobs = &ForceGraphicsJobs;
    hooks.installEndGraphicsJobsLate = &InstallEndGraphicsJobsLate;
    return hooks;
}

// The comma expression installs the hooks while statics are initialised and yields true; the
// variable exists to trigger the call.
const bool s_GfxDeviceStartupHooksInstalled = (SetGfxDeviceStartupHooks(PlayerHooks()), true);
} // namespace
