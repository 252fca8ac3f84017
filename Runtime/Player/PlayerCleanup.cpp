#include "Runtime/Player/PlayerCleanup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/Cursors.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/ScreenManager.h"

bool PlayerCleanup(bool force)
{
    SetPlayerPauseDirect(kPlayerPaused);
    if (!NotifyPlayerQuit(force))
    {
        SetPlayerPauseDirect(kPlayerRunning);
        return false;
    }
    GlobalCallbacks::Get().playerQuit.Invoke();
    // The loading thread is attached to the managed runtime, whose clean-up waits for it.
    ReleasePreloadManager();
    PlayerPrefs::Sync();
    CleanupEngine();
    // The runtime goes after the engine objects whose wrappers it holds.
    if (IsMonoInitialized())
        CleanupMono();
    return true;
}

bool CleanupEngine()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    CleanupEngineGraphics();
    // The settings record belongs to the managers, which go with the engine.
    SetPlayerSettingsPtr(nullptr);
    // Returns once every object handed to the thread is freed.
    CleanupBatchDelete();
    // The cursors live on the screen manager's connection: freed while it is still open.
    Cursors::CleanupCursors();
    ReleaseScreenManager();
    return true;
}
