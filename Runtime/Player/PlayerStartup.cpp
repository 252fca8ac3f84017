#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTextureMap.h"

namespace
{
const char kGlobalGameManagersPath[] = "globalgamemanagers";
const char kGlobalGameManagersAssetPath[] = "globalgamemanagers.assets";
const char kPlayerDataBundleFilename[] = "data.tavlo3d";
bool g_sIsEngineGraphicsInitialized = false;
bool s_EngineClassesInitialized = false;
// The classes' initialise hooks, the message tables and the modules: undone by the engine's
// clean-up, so a later start in the same process runs them again.
bool s_EngineTypesInitialized = false;

// The runtime's clean-up destroys the type registry and the module manager, and with them what an
// engine start made of them. A program that cleans up only the runtime (an early way out of the
// player, a test) has the class clean-up hooks run here, before the registry goes (clean-ups of a
// higher order run first), so their registrations do not pile up; the next start registers and
// initialises everything again instead of finding an empty registry.
void CleanupEngineStartWithTheRuntime(void*);
RegisterRuntimeInitializeAndCleanup s_EngineStartCleanup(nullptr, &CleanupEngineStartWithTheRuntime, 100);
} // namespace

void AddPathRemapsForBuiltinResources(const std::string& applicationContentsFolder)
{
    PersistentManager& manager = GetPersistentManager();
    manager.SetPathRemap("library/tavlo default resources",
                         AppendPathName(applicationContentsFolder, "Resources/tavlo default resources"));
    // Relative on purpose: the data folder is the current directory when the file is opened.
    manager.SetPathRemap(ToLower(std::string("Resources/tavlo_builtin_extra")), "Resources/tavlo_builtin_extra");
}

bool InitializeEngineNoGraphics()
{
    // RuntimeInitialize recorded the main thread; threads started since (the read thread) read
    // that record, so it is not written again.
    // Before any scene: destroyed hierarchies and unloaded assets are freed on its thread.
    InitializeBatchDelete();
    // The classes are registered and numbered once per process; a second engine start in the same
    // process (tests) keeps them, and with them the manager slots' bindings, the loaded modules,
    // the display list and the floating-point set-up.
    const bool firstStart = !s_EngineClassesInitialized;
    if (firstStart)
    {
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
    }
    if (!s_EngineTypesInitialized)
    {
        ExecutionOrderManager::InitializeClass();
        ManagedAttributeManager::InitializeClass();
    }
    // The engine's clean-up stops the read thread with the persistent manager.
    InitializeAsyncReadManager();
    if (!s_EngineTypesInitialized)
    {
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        if (firstStart)
            ManagerContextInitializeClasses();
        RenderBufferManager::InitRenderBufferManager();
        if (firstStart)
            ModuleManager::Get()->Load();
        ModuleManager::Get()->GetInitializeCallbacks().Invoke();
    }
    InitScreenManager();
    if (firstStart)
    {
        TavloDisplayManager_Initialize();
        InitFloatExceptions();
    }
    PlatformInputInit();
    if (!s_EngineTypesInitialized)
        TypeManager::Get().CallInitializeTypes();
    s_EngineClassesInitialized = true;
    s_EngineTypesInitialized = true;
    InitPlayerLoopCallbacks();
    return true;
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationContentsFolder)
{
    // Acts only the first time and only when asked (the scripting runtime's start may have asked).
    GiveDebuggerChanceToAttachIfRequired();
    // Every later relative path resolves inside the data folder.
    GetFileSystem().SetCurrentDirectory(dataFolder);
    // Streamed texture bytes are read only from inside it (or from mounted archives).
    AsyncUploadManager::SetDataFolder(PathToAbsolutePath(dataFolder));
    // The path-name persistent manager is made on first use when none exists yet.
    AddPathRemapsForBuiltinResources(applicationContentsFolder);
    if (!InitializeEngineNoGraphics())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // With the archive in front of the disk, the files below may come from either.
    GetFileSystem().MountDataFolderFileSystem(dataFolder, AppendPathName(dataFolder, kPlayerDataBundleFilename));
    if (!IsFileCreated(AppendPathName(dataFolder, kGlobalGameManagersPath)))
    {
        printf_console("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    const std::string error = PlayerLoadSettingsAndInput(kGlobalGameManagersPath);
    if (!error.empty())
    {
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().initializedPreloadedPlugins.Invoke();
    return true;
}

bool InitializeEngineGraphics(bool)
{
    if (g_sIsEngineGraphicsInitialized)
        return true;
    printf_console("Initialize engine version: %s\n", kTavloBuildVersion);
    if (InitializeGfxDevice(0) == nullptr)
        return false;
    RenderTextureMap::Initialize();
    InitLumivex();
    ShaderPassContextInitialize();
    // Worker threads start here; a job system someone started earlier is kept. It outlives the
    // graphics engine: the background job queue returns its nodes to the job pools when the
    // process's statics are cleaned up, so the pools must still exist then.
    if (!JobQueueCreated())
        CreateJobSystem();
    TypeManager::Get().CallPostInitializeTypes();
    // Once per run; a new device only needs its built-in slots bound again.
    builtintex::GenerateBuiltinTextures();
    builtintex::ReinitBuiltinTextures();
    MessageHandler::Get().ResolveCallbacks();
    BuiltinResourceManager::InitializeAllResources();
    InitializeMeshVertexFormatManager();
    Shader::LoadDefaultShaders();
    // The global managers may not be loaded yet (the editor's start, tests): nothing to warm then.
    if (GraphicsSettings* graphicsSettings = GetGraphicsSettingsPtr())
        graphicsSettings->WarmupPreloadedShaders();
    // Renderers made for one frame only do not outlive a return to edit mode.
    CallbackArray& exitPlayMode = GlobalCallbacks::Get().exitPlayModeAfterOnEnableInEditMode;
    if (!exitPlayMode.IsRegistered(&RendererScene::ClearIntermediateRenderers))
        exitPlayMode.Register(&RendererScene::ClearIntermediateRenderers);
    g_sIsEngineGraphicsInitialized = true;
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return g_sIsEngineGraphicsInitialized;
}

bool PlayerInitEngineGraphics(bool batchmode)
{
    if (!InitializeEngineGraphics(batchmode))
    {
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const core::string unsupported = GetGraphicsCaps().CheckGPUSupported();
    if (!unsupported.empty())
    {
        printf_console("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    const std::string error =
        PlayerLoadGlobalManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetPath, 0xffffffffu);
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Data whose managers were not read, or hold no script manager, still run the engine's scripts.
    CreateMonoManagerIfMissing();
    GlobalCallbacks::Get().loadedGlobalGameManagers.Invoke();
    // The time values exist before the first camera renders.
    UpdateGlobalShaderProperties(-1.0f);
    return true;
}

void CleanupEngineTypes()
{
    if (!s_EngineTypesInitialized)
        return;
    ExecutionOrderManager::CleanupClass();
    ManagedAttributeManager::CleanupClass();
    MessageHandler::Get().Cleanup();
    TypeManager::Get().CleanupAllTypes();
    ModuleManager::Get()->Load();
    ModuleManager::Get()->GetCleanupCallbacks().Invoke();
    s_EngineTypesInitialized = false;
}

namespace
{
void CleanupEngineStartWithTheRuntime(void*)
{
    CleanupEngineTypes();
    s_EngineClassesInitialized = false;
}
} // namespace

bool CleanupEngineGraphics()
{
    if (!g_sIsEngineGraphicsInitialized)
        return true;
    CleanupShaders();
    if (GetBuiltinResourceManager() != nullptr)
        GetBuiltinResourceManager()->DestroyAllResources();
    ShaderPassContextCleanup();
    CleanupLumivex();
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
    ImageFilters::ReleaseBlitBuffers();
    ReleaseCubemapGPUBuffers();
    // The cached declarations belong to the device that goes now.
    CleanupMeshVertexFormatManager();
    RenderTextureMap::Cleanup();
    builtintex::CleanupBuiltinTextures();
    DestroyGfxDevice();
    g_sIsEngineGraphicsInitialized = false;
    return true;
}

const char kScreenWidthPreference[] = "Screenmanager Resolution Width";
const char kScreenHeightPreference[] = "Screenmanager Resolution Height";
const char kScreenFullscreenPreference[] = "Screenmanager Is Fullscreen mode";

StoredScreenMode ReadStoredScreenMode(int defaultWidth, int defaultHeight, bool defaultIsFullScreen,
                                      bool defaultIsNativeResolution)
{
    StoredScreenMode mode;
    mode.width = PlayerPrefs::GetInt(kScreenWidthPreference, defaultWidth);
    mode.height = PlayerPrefs::GetInt(kScreenHeightPreference, defaultHeight);
    mode.fullscreen = PlayerPrefs::GetInt(kScreenFullscreenPreference, defaultIsFullScreen ? 1 : 0) != 0;
    mode.nativeResolution =
        mode.fullscreen && defaultIsNativeResolution &&
        !(PlayerPrefs::HasKey(kScreenWidthPreference) && PlayerPrefs::HasKey(kScreenHeightPreference));
    return mode;
}

bool SwitchToStandaloneDefaultSettings()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return false;
    const PlayerSettings& settings =
        GetPlayerSettingsPtr() != nullptr ? *GetPlayerSettingsPtr() : GetDefaultPlayerSettings();
    StoredScreenMode mode = ReadStoredScreenMode(settings.defaultScreenWidth, settings.defaultScreenHeight,
                                                 settings.defaultIsFullScreen, settings.defaultIsNativeResolution);
    if (mode.nativeResolution)
    {
        const ScreenManager::Resolution current = screen->GetCurrentResolution();
        mode.width = current.width;
        mode.height = current.height;
    }
    const bool switched = screen->SetResolutionImmediate(mode.width, mode.height, mode.fullscreen, 0);
    screen->SetShowCursor(true);
    return switched;
}

void SwitchToBatchmode()
{
    // The chosen quality level is applied again for batch mode; the shell switches its own screen
    // manager.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void PlayerInitState()
{
    MessageData pause;
    pause.SetData(GetPlayerPause() == kPlayerPaused, MessageIdentifier::kPlayerPause.parameterType);
    SendMessageToEveryone(MessageIdentifier::kPlayerPause, pause);
    // A player without a window counts as focused.
    const ScreenManager* screen = GetScreenManagerPtr();
    const bool focused = screen == nullptr || screen->GetIsFocused();
    if (GetBuildSettingsPtr() == nullptr)
        return;
    if (!focused)
        PlatformResetInput();
    MessageData focus;
    focus.SetData(focused, MessageIdentifier::kPlayerFocus.parameterType);
    SendMessageToEveryone(MessageIdentifier::kPlayerFocus, focus);
}

LoadSceneOperation* PlayerLoadFirstScene(bool async)
{
    GetSceneManager().PrepareNewBootstrapScene();
    GlobalCallbacks::Get().playerLoadFirstScenePreAwake.Invoke();
    if (IVRDevice* device = GetIVRDevice(); device != nullptr && device->GetShowVRSplashScreen())
    {
        device->CreateVRSplashScreen();
        return nullptr;
    }
    return PlayerStartFirstScene(async);
}

LoadSceneOperation* PlayerStartFirstScene(bool async)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.ClearDontDestroyOnLoadObjects();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr || settings->scenes.empty())
    {
        ErrorString("No scene has been added to the build settings: there is no first scene to load.");
        return nullptr;
    }
    const core::string& path = settings->scenes[0];
    const TavloStr scenePath(path.data(), path.size());
    if (async)
        return scenes.LoadSceneAsync(scenePath, "level0", "sharedassets0.assets", TavloGUID(), 0,
                                     RuntimeSceneManager::kLoadSceneFirstScene, false, nullptr);
    scenes.LoadScene(scenePath, "level0", "sharedassets0.assets", TavloGUID(), 0,
                     RuntimeSceneManager::kLoadSceneFirstScene);
    return nullptr;
}

void CleanupAfterLoad()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Invoke();
    RenderBufferManager::GarbageCollect(0);
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    ClearRepeatingLogMessageState();
    if (IsMonoInitialized())
        scripting_gc_collect_unsafe(scripting_gc_maxgeneration());
    GetRenderManager().UpdateAllRenderers();
    if (Object* physics = GetGameManagerIfExists(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed =
            dynamic_pptr_cast<DelayedCallManager>(GetGameManagerIfExists(ManagerContext::kDelayedCallManager)))
        delayed->Update(16);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}
