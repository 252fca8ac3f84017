#include "Runtime/Player/PlayerStartup.h"

#include "Platform/Linux/TavloDisplayManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderBufferManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
const char kGlobalGameManagersPath[] = "globalgamemanagers";
const char kGlobalGameManagersAssetPath[] = "globalgamemanagers.assets";
const char kPlayerDataBundleFilename[] = "data.tavlo3d";
bool g_sIsEngineGraphicsInitialized = false;
bool s_EngineClassesInitialized = false;
// Whether the managers come from the files: only once the manager classes exist.
bool s_ManagersFromFiles = false;

// Whether every class that PlayerLoadSettingsAndInput requires exists in this program; the settings
// come from the file only then (while one is missing, the player runs on default settings).
bool AreSettingsManagerClassesPresent()
{
    const int slots[] = {ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
                         ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
                         ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager};
    for (int slot : slots)
        if (GetManagerContext().m_ManagerTypes[slot] == nullptr)
            return false;
    return true;
}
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
    // The classes are registered and numbered once per process; a second engine start in the same
    // process (tests) keeps them.
    if (!s_EngineClassesInitialized)
    {
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        ManagerContextInitializeClasses();
        RenderBufferManager::InitRenderBufferManager();
        ModuleManager::Get()->Load();
        ModuleManager::Get()->GetInitializeCallbacks().Invoke();
        TavloDisplayManager_Initialize();
        InitFloatExceptions();
        TypeManager::Get().CallInitializeTypes();
        s_EngineClassesInitialized = true;
    }
    // Before any scene: destroyed hierarchies and unloaded assets are freed on its thread.
    InitializeBatchDelete();
    InitPlayerLoopCallbacks();
    InitScreenManager();
    PlatformInputInit();
    return true;
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationContentsFolder)
{
    // Every later relative path resolves inside the data folder.
    GetFileSystem().SetCurrentDirectory(dataFolder);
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
    // The settings managers load once their classes exist (the manager context then knows the
    // class of the settings slot; tests bind one). Until then the player runs on default settings.
    s_ManagersFromFiles = AreSettingsManagerClassesPresent();
    if (s_ManagersFromFiles)
    {
        const std::string error = PlayerLoadSettingsAndInput(kGlobalGameManagersPath);
        if (!error.empty())
        {
            printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
            return false;
        }
    }
    if (GetPlayerSettingsPtr() == nullptr)
        SetPlayerSettingsPtr(&GetDefaultPlayerSettings());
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
    // Worker threads start here; a job system someone started earlier is kept. It outlives the
    // graphics engine: the background job queue returns its nodes to the job pools when the
    // process's statics are cleaned up, so the pools must still exist then.
    if (!JobQueueCreated())
        CreateJobSystem();
    BuiltinResourceManager::InitializeAllResources();
    TypeManager::Get().CallPostInitializeTypes();
    MessageHandler::Get().ResolveCallbacks();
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
    if (s_ManagersFromFiles)
    {
        const std::string error =
            PlayerLoadGlobalManagers(kGlobalGameManagersPath, kGlobalGameManagersAssetPath, 0xffffffffu);
        if (!error.empty())
        {
            printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
            return false;
        }
    }
    // Data whose managers were not read, or hold no script manager, still run the engine's scripts.
    CreateMonoManagerIfMissing();
    GlobalCallbacks::Get().loadedGlobalGameManagers.Invoke();
    return true;
}

bool CleanupEngineGraphics()
{
    if (!g_sIsEngineGraphicsInitialized)
        return true;
    if (GetBuiltinResourceManager() != nullptr)
        GetBuiltinResourceManager()->DestroyAllResources();
    DestroyGfxDevice();
    g_sIsEngineGraphicsInitialized = false;
    return true;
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
    // "OnApplicationPause" and "OnApplicationFocus" go to every object once scripts exist; an
    // unfocused player starts with its input reset.
    PlatformResetInput();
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
