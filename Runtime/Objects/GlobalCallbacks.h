#pragma once
// The engine-wide event lists. Modules register in their initialisation and unregister in their
// clean-up; the code that raises an event calls the list in registration order. The record exists
// from static initialisation to process exit. Thread rules: see CallbackArray.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Logging/LogCallbacks.h"

class AwakeFromLoadQueue;
class BaseRenderer;
class Camera;
class Matrix4x4f;
class RendererCullData;
class TavloScene;
struct ActiveLights;
struct CullingOutput;
struct GarbageCollectorThreadState;
struct LocalLightCullingParameters;
struct CullResults;

enum
{
    kRendererTypeCount = 10
};

struct GlobalCallbacks
{
    constexpr GlobalCallbacks() = default;
    static GlobalCallbacks& Get();

    CallbackArray resetRandomAfterLevelLoad;
    CallbackArray didReloadMonoDomain;
    // Scene handle.
    CallbackArray1<int> sceneUnloaded;
    // After a single or first-scene load.
    CallbackArray didLoadLevel;
    CallbackArray didDestroyWorld;
    CallbackArray loadingThreadWakeUp;
    CallbackArray3<int, AwakeFromLoadQueue&, int> sceneLoadedBeforeAwake;
    CallbackArray3<int, AwakeFromLoadQueue&, int> sceneLoadedAfterAwake;
    CallbackArray1<GarbageCollectorThreadState&> collectSharedAssetDependencies;
    CallbackArray cleanupAfterLoad;
    CallbackArray initializedPreloadedPlugins;
    CallbackArray beforeInitializeEngineGraphics;
    CallbackArray initializedEngineGraphics;
    CallbackArray loadedGlobalGameManagers;
    CallbackArray graphicsCapsChanged;
    // Raised at shutdown before any object is destroyed.
    CallbackArray beginCleanupAllObjects;
    CallbackArray midCleanupAllObjects;
    CallbackArray beforeUnloadDomain;
    CallbackArray audioConfigurationChanged;
    CallbackArray3<uint32_t, uint64_t, uint64_t> playerSessionStateChanged;
    CallbackArray1<bool> playerPauseChanged;
    CallbackArray whilePaused;
    CallbackArray playerQuit;
    CallbackArray enterPlayModePreAwake;
    CallbackArray exitPlayModeAfterOnEnableInEditMode;
    CallbackArray playerLoadFirstScenePreAwake;
    CallbackArray1<Camera*> beginCameraRender;
    CallbackArray1<Camera*> beginCameraStandaloneRender;
    // A camera's cull has its visible lists (before OnWillRenderObject and the per-type lists); the
    // renderer scene turns them into became-visible notices.
    CallbackArray2<const CullingOutput*, const RendererCullData*> afterCullingOutputReady;
    // A light's shadow casters are culled: its visible lists, and the renderer lists they index.
    CallbackArray2<const CullingOutput*, const RendererCullData*> sceneCullingOutputReady;
    CallbackArray4<BaseRenderer**, uint64_t, const Camera*, const Matrix4x4f&>
        rendererCullingOutputReady[kRendererTypeCount];
    // message, stack trace, log type, logged on the main thread: the logger's own list
    LogCallbackArray& logCallback = g_LogCallbacks;
    CallbackArray2<TavloScene*, TavloScene*> activeSceneChanged;
    // After each visible local-light group (spot, then point) of a cull: append lights of that type
    // and count them in the counter.
    CallbackArray5<const LocalLightCullingParameters&, const CullResults&, ActiveLights&, int&, int> addCustomLights;
    CallbackArray lightProbesUpdated;
    CallbackArray1<int> gfxDeviceEvent;
};
