// Internal calls of TavloEngine.Application (quitting, identity and folders, command-line options,
// frame rate and background settings, screenshots, the log callback and stack-trace settings, scene
// streaming queries, user authorization) and of TavloEngine.WeakListenerBindings. Features of other
// kinds of player answer fixed values.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/ScriptingAsyncOperation.h"
#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/SystemInfo/ApplicationInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/LegacyNetwork/InternetReachability.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/UserAuthorizationManager.h"
#include "Runtime/Player/AdsIdHandler.h"
#include "Runtime/Player/ApplicationFolders.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kWebPlayerPlatforms[] = {3, 5};

std::string ToUTF8(MonoString* text)
{
    return MonoStringToCpp(text);
}

// The engine string of a managed argument: a new copy under the string label, or the shared empty
// string for empty text.
TavloStr ToEngineString(MonoString* text)
{
    const std::string converted = ToUTF8(text);
    return converted.empty() ? TavloStr() : TavloStr(converted.data(), converted.size());
}

MonoString* NewString(const std::string& text)
{
    return scripting_string_new(text.c_str(), int(text.size()));
}

MonoString* NewString(const TavloStr& text)
{
    return scripting_string_new(text.c_str(), int(text.size()));
}

MonoString* NewString(const core::string& text)
{
    return scripting_string_new(text.c_str(), int(text.size()));
}

int BuildSceneCount()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? int(settings->scenes.size()) : 0;
}

// ---- listeners

// Each method the handle lists is invoked on the target with the arguments; a listener's exception
// is logged and the next listener still runs.
void WeakListenerBindings_CUSTOM_InvokeCallbacks(MonoObject* target, intptr_t handle, MonoArray* arguments)
{
    if (target == nullptr)
        return;
    MonoArray* methods =
        reinterpret_cast<MonoArray*>(scripting_gchandle_get_target(ScriptingGCHandle(uint32_t(handle))));
    for (uint32_t i = 0; i < scripting_array_length_safe(methods); ++i)
    {
        MonoObject* methodInfo = Scripting::GetScriptingArrayObjectElementNoRefImpl(methods, int(i));
        if (methodInfo == nullptr)
            continue;
        // A reflection method object keeps the runtime's method first.
        MonoMethod* method =
            *reinterpret_cast<MonoMethod**>(reinterpret_cast<char*>(methodInfo) + kScriptingObjectHeaderSize);
        MonoObject* exception = nullptr;
        mono_runtime_invoke_array(method, target, arguments, &exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0, "Error Invoking TavloEvent");
    }
}

// ---- quitting

void Application_CUSTOM_Quit()
{
    GetInputManager().QuitApplication();
}

void Application_CUSTOM_CancelQuit()
{
    GetInputManager().CancelQuitApplication();
}

void Application_CUSTOM_Unload()
{
    DebugStringToFile("Application.Unload is only supported on iOS, Android and Windows Store apps.", 0, "", 118,
                      kLogModeScriptingWarning);
}

// ---- scenes and streaming

bool Application_Get_Custom_PropIsLoadingLevel()
{
    return GetPreloadManager().IsLoadingOrQueued();
}

float Application_CUSTOM_GetStreamProgressForLevelByName(MonoString*)
{
    return 1.0f;
}

float Application_CUSTOM_GetStreamProgressForLevel(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < BuildSceneCount() ? 1.0f : 0.0f;
}

int Application_Get_Custom_PropStreamedBytes()
{
    return 0;
}

bool Application_CUSTOM_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const std::string name = ToUTF8(levelName);
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings != nullptr && settings->GetSceneIndex(core::string(name.data(), name.size())) != -1)
        return true;
    TavloStr scenePath, levelPath;
    return GetHasLateBoundSceneFromAssetBundle(TavloStr(name.data(), name.size()), scenePath, levelPath);
}

bool Application_CUSTOM_CanStreamedLevelBeLoaded(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < BuildSceneCount();
}

void Application_CUSTOM_DontDestroyOnLoad(MonoObject* target)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(target);
    if (object != nullptr)
        GetSceneManager().DontDestroyOnLoad(*object);
}

// ---- identity, platform and folders

bool Application_Get_Custom_PropIsPlaying()
{
    return IsWorldPlaying();
}

bool Application_Get_Custom_PropIsEditor()
{
    return false;
}

bool Application_Get_Custom_PropIsWebPlayer()
{
    const int platform = PlatformRuntimePlatform();
    for (int webPlayer : kWebPlayerPlatforms)
    {
        if (platform == webPlayer)
            return true;
    }
    return false;
}

int Application_Get_Custom_PropPlatform()
{
    return PlatformRuntimePlatform();
}

bool Application_Get_Custom_PropIsBatchmode()
{
    return IsBatchmode();
}

bool Application_Get_Custom_PropIsTestRun()
{
    return IsTestRun();
}

bool Application_Get_Custom_PropIsHumanControllingUs()
{
    return IsHumanControllingUs();
}

bool Application_CUSTOM_HasARGV(MonoString* name)
{
    return HasARGV(ToUTF8(name).c_str());
}

MonoString* Application_CUSTOM_GetValueForARGV(MonoString* name)
{
    const std::string option = ToUTF8(name);
    if (!HasARGV(option.c_str()))
        return NewString(std::string());
    const std::vector<std::string> values = GetValuesForARGV(option.c_str());
    return NewString(values.empty() ? std::string() : values.front());
}

MonoString* Application_Get_Custom_PropDataPath()
{
    return NewString(PlatformDataPath());
}

MonoString* Application_Get_Custom_PropStreamingAssetsPath()
{
    return NewString(GetStreamingAssetsPath());
}

MonoString* Application_Get_Custom_PropPersistentDataPath()
{
    return NewString(PlatformPersistentDataPath());
}

MonoString* Application_Get_Custom_PropTemporaryCachePath()
{
    return NewString(PlatformTemporaryCachePath());
}

MonoString* Application_Get_Custom_PropSrcValue()
{
    return NewString(GetPlayerSettings().srcValue);
}

MonoString* Application_Get_Custom_PropAbsoluteURL()
{
    return NewString(GetPlayerSettings().absoluteURL);
}

// Scripts of this player cannot reach a hosting page: the call is only logged.
void Application_CUSTOM_Internal_ExternalCall(MonoString* script)
{
    const std::string text = "External Call: " + ToUTF8(script);
    DebugStringToFile(text.c_str(), 0, "", 429, kLogModeLog);
}

MonoString* Application_Get_Custom_PropTavloVersion()
{
    return NewString(std::string(kTavloBuildVersion));
}

MonoString* Application_Get_Custom_PropVersion()
{
    return NewString(GetApplicationInfo()->GetVersion());
}

MonoString* Application_Get_Custom_PropInstallerName()
{
    return NewString(GetApplicationInfo()->GetInstallerName());
}

MonoString* Application_Get_Custom_PropBundleIdentifier()
{
    return NewString(GetApplicationInfo()->GetBundleIdentifier());
}

int Application_Get_Custom_PropInstallMode()
{
    return GetApplicationInfo()->GetInstallMode();
}

int Application_Get_Custom_PropSandboxType()
{
    return GetApplicationInfo()->GetSandboxType();
}

MonoString* Application_Get_Custom_PropProductName()
{
    return NewString(GetPlayerSettings().productName);
}

MonoString* Application_Get_Custom_PropCompanyName()
{
    return NewString(GetPlayerSettings().companyName);
}

MonoString* Application_Get_Custom_PropCloudProjectId()
{
    return NewString(GetPlayerSettings().cloudProjectId);
}

bool Application_CUSTOM_RequestAdvertisingIdentifierAsync(MonoObject* delegate)
{
    return GetAdsIdHandler()->RequestAdsIdAsync(scripting_gchandle_new(delegate));
}

bool Application_Get_Custom_PropWebSecurityEnabled()
{
    return false;
}

MonoString* Application_Get_Custom_PropWebSecurityHostUrl()
{
    return NewString(std::string());
}

void Application_CUSTOM_OpenURL(MonoString* url)
{
    PlatformOpenURL(ToUTF8(url));
}

void Application_CUSTOM_ForceCrash(int mode)
{
    switch (mode)
    {
    case 0:
        printf_console("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
        raise(SIGSEGV);
        break;
    case 1:
        DebugStringToFile("Intentionally caused fatal error", 0, "", 582,
                          kLogModeError | kLogModeFatal | kLogModeReportBug);
        break;
    case 2:
        abort();
    default:
        break;
    }
}

int Application_Get_Custom_PropTargetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_Set_Custom_PropTargetFrameRate(int rate)
{
    SetTargetFrameRate(rate);
}

int Application_Get_Custom_PropSystemLanguage()
{
    return PlatformSystemLanguage();
}

// ---- logging

void LogCallbackImplementation(const std::string& message, const std::string& stackTrace, int logType,
                               bool isMainThread)
{
    if (GetMonoManagerPtr() == nullptr || scripting_domain_get() == nullptr)
        return;
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    if (classes == nullptr || classes->application_CallLogCallback.method == nullptr)
        return;
    ScriptingInvocation invocation(classes->application_CallLogCallback);
    invocation.AddString(message.c_str());
    invocation.AddString(stackTrace.c_str());
    invocation.AddInt(logType);
    invocation.AddBoolean(isMainThread);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

void Application_CUSTOM_SetLogCallbackDefined(bool defined)
{
    auto& callbacks = GlobalCallbacks::Get().logCallback;
    if (!defined)
    {
        callbacks.Unregister(&LogCallbackImplementation);
        return;
    }
    if (!callbacks.IsRegistered(&LogCallbackImplementation))
        callbacks.Register(&LogCallbackImplementation);
}

int Application_Get_Custom_PropStackTraceLogType()
{
    return int(GetStackTraceLogType(kLogTypeLog));
}

void Application_Set_Custom_PropStackTraceLogType(int value)
{
    SetStackTraceLogType(kLogTypeLog, StackTraceLogType(value));
}

int Application_CUSTOM_GetStackTraceLogType(int logType)
{
    return int(GetStackTraceLogType(LogType(logType)));
}

void Application_CUSTOM_SetStackTraceLogType(int logType, int value)
{
    SetStackTraceLogType(LogType(logType), StackTraceLogType(value));
}

int Application_Get_Custom_PropBackgroundLoadingPriority()
{
    return int(GetPreloadManager().GetThreadPriority());
}

void Application_Set_Custom_PropBackgroundLoadingPriority(int priority)
{
    GetPreloadManager().SetThreadPriority(ThreadPriority(priority));
}

int Application_Get_Custom_PropInternetReachability()
{
    return GetInternetReachability();
}

// ---- user authorization

MonoObject* Application_CUSTOM_RequestUserAuthorization(int mode)
{
    AsyncOperation* operation = GetUserAuthorizationManager().RequestUserAuthorization(mode);
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

bool Application_CUSTOM_HasUserAuthorization(int mode)
{
    return GetUserAuthorizationManager().HasUserAuthorization(mode);
}

void Application_CUSTOM_ReplyToUserAuthorizationRequest(bool granted, bool remember)
{
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(granted, remember);
}

int Application_CUSTOM_GetUserAuthorizationRequestMode_Internal()
{
    return GetUserAuthorizationManager().GetUserAuthorizationRequestMode();
}

bool Application_Get_Custom_PropSubmitAnalytics()
{
    return GetPlayerSettings().GetSubmitAnalytics();
}

bool Application_Get_Custom_PropIsShowingSplashScreen()
{
    return !IsSplashScreenFadeComplete();
}

void Application_CUSTOM_CaptureScreenshot(MonoString* fileName, int superSize)
{
    QueueScreenshot(ToEngineString(fileName), superSize);
}

bool Application_Get_Custom_PropRunInBackground()
{
    return GetPlayerSettingsRunInBackground();
}

void Application_Set_Custom_PropRunInBackground(bool value)
{
    SetPlayerSettingsRunInBackground(value);
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

const char* const s_Application_IcallNames[] = {"TavloEngine.WeakListenerBindings::InvokeCallbacks",
                                                "TavloEngine.Application::Quit",
                                                "TavloEngine.Application::CancelQuit",
                                                "TavloEngine.Application::Unload",
                                                "TavloEngine.Application::get_isLoadingLevel",
                                                "TavloEngine.Application::GetStreamProgressForLevelByName",
                                                "TavloEngine.Application::GetStreamProgressForLevel",
                                                "TavloEngine.Application::get_streamedBytes",
                                                "TavloEngine.Application::CanStreamedLevelBeLoadedByName",
                                                "TavloEngine.Application::CanStreamedLevelBeLoaded",
                                                "TavloEngine.Application::get_isPlaying",
                                                "TavloEngine.Application::get_isEditor",
                                                "TavloEngine.Application::get_isWebPlayer",
                                                "TavloEngine.Application::get_platform",
                                                "TavloEngine.Application::CaptureScreenshot",
                                                "TavloEngine.Application::get_runInBackground",
                                                "TavloEngine.Application::set_runInBackground",
                                                "TavloEngine.Application::get_isBatchmode",
                                                "TavloEngine.Application::get_isTestRun",
                                                "TavloEngine.Application::get_isHumanControllingUs",
                                                "TavloEngine.Application::HasARGV",
                                                "TavloEngine.Application::GetValueForARGV",
                                                "TavloEngine.Application::DontDestroyOnLoad",
                                                "TavloEngine.Application::get_dataPath",
                                                "TavloEngine.Application::get_streamingAssetsPath",
                                                "TavloEngine.Application::get_persistentDataPath",
                                                "TavloEngine.Application::get_temporaryCachePath",
                                                "TavloEngine.Application::get_srcValue",
                                                "TavloEngine.Application::get_absoluteURL",
                                                "TavloEngine.Application::Internal_ExternalCall",
                                                "TavloEngine.Application::get_tavloVersion",
                                                "TavloEngine.Application::get_version",
                                                "TavloEngine.Application::get_installerName",
                                                "TavloEngine.Application::get_bundleIdentifier",
                                                "TavloEngine.Application::get_installMode",
                                                "TavloEngine.Application::get_sandboxType",
                                                "TavloEngine.Application::get_productName",
                                                "TavloEngine.Application::get_companyName",
                                                "TavloEngine.Application::get_cloudProjectId",
                                                "TavloEngine.Application::RequestAdvertisingIdentifierAsync",
                                                "TavloEngine.Application::get_webSecurityEnabled",
                                                "TavloEngine.Application::get_webSecurityHostUrl",
                                                "TavloEngine.Application::OpenURL",
                                                "TavloEngine.Application::ForceCrash",
                                                "TavloEngine.Application::get_targetFrameRate",
                                                "TavloEngine.Application::set_targetFrameRate",
                                                "TavloEngine.Application::get_systemLanguage",
                                                "TavloEngine.Application::SetLogCallbackDefined",
                                                "TavloEngine.Application::get_stackTraceLogType",
                                                "TavloEngine.Application::set_stackTraceLogType",
                                                "TavloEngine.Application::GetStackTraceLogType",
                                                "TavloEngine.Application::SetStackTraceLogType",
                                                "TavloEngine.Application::get_backgroundLoadingPriority",
                                                "TavloEngine.Application::set_backgroundLoadingPriority",
                                                "TavloEngine.Application::get_internetReachability",
                                                "TavloEngine.Application::RequestUserAuthorization",
                                                "TavloEngine.Application::HasUserAuthorization",
                                                "TavloEngine.Application::ReplyToUserAuthorizationRequest",
                                                "TavloEngine.Application::GetUserAuthorizationRequestMode_Internal",
                                                "TavloEngine.Application::get_submitAnalytics",
                                                "TavloEngine.Application::get_isShowingSplashScreen",
                                                nullptr};

const void* const s_Application_IcallFuncs[] = {F_(&WeakListenerBindings_CUSTOM_InvokeCallbacks),
                                                F_(&Application_CUSTOM_Quit),
                                                F_(&Application_CUSTOM_CancelQuit),
                                                F_(&Application_CUSTOM_Unload),
                                                F_(&Application_Get_Custom_PropIsLoadingLevel),
                                                F_(&Application_CUSTOM_GetStreamProgressForLevelByName),
                                                F_(&Application_CUSTOM_GetStreamProgressForLevel),
                                                F_(&Application_Get_Custom_PropStreamedBytes),
                                                F_(&Application_CUSTOM_CanStreamedLevelBeLoadedByName),
                                                F_(&Application_CUSTOM_CanStreamedLevelBeLoaded),
                                                F_(&Application_Get_Custom_PropIsPlaying),
                                                F_(&Application_Get_Custom_PropIsEditor),
                                                F_(&Application_Get_Custom_PropIsWebPlayer),
                                                F_(&Application_Get_Custom_PropPlatform),
                                                F_(&Application_CUSTOM_CaptureScreenshot),
                                                F_(&Application_Get_Custom_PropRunInBackground),
                                                F_(&Application_Set_Custom_PropRunInBackground),
                                                F_(&Application_Get_Custom_PropIsBatchmode),
                                                F_(&Application_Get_Custom_PropIsTestRun),
                                                F_(&Application_Get_Custom_PropIsHumanControllingUs),
                                                F_(&Application_CUSTOM_HasARGV),
                                                F_(&Application_CUSTOM_GetValueForARGV),
                                                F_(&Application_CUSTOM_DontDestroyOnLoad),
                                                F_(&Application_Get_Custom_PropDataPath),
                                                F_(&Application_Get_Custom_PropStreamingAssetsPath),
                                                F_(&Application_Get_Custom_PropPersistentDataPath),
                                                F_(&Application_Get_Custom_PropTemporaryCachePath),
                                                F_(&Application_Get_Custom_PropSrcValue),
                                                F_(&Application_Get_Custom_PropAbsoluteURL),
                                                F_(&Application_CUSTOM_Internal_ExternalCall),
                                                F_(&Application_Get_Custom_PropTavloVersion),
                                                F_(&Application_Get_Custom_PropVersion),
                                                F_(&Application_Get_Custom_PropInstallerName),
                                                F_(&Application_Get_Custom_PropBundleIdentifier),
                                                F_(&Application_Get_Custom_PropInstallMode),
                                                F_(&Application_Get_Custom_PropSandboxType),
                                                F_(&Application_Get_Custom_PropProductName),
                                                F_(&Application_Get_Custom_PropCompanyName),
                                                F_(&Application_Get_Custom_PropCloudProjectId),
                                                F_(&Application_CUSTOM_RequestAdvertisingIdentifierAsync),
                                                F_(&Application_Get_Custom_PropWebSecurityEnabled),
                                                F_(&Application_Get_Custom_PropWebSecurityHostUrl),
                                                F_(&Application_CUSTOM_OpenURL),
                                                F_(&Application_CUSTOM_ForceCrash),
                                                F_(&Application_Get_Custom_PropTargetFrameRate),
                                                F_(&Application_Set_Custom_PropTargetFrameRate),
                                                F_(&Application_Get_Custom_PropSystemLanguage),
                                                F_(&Application_CUSTOM_SetLogCallbackDefined),
                                                F_(&Application_Get_Custom_PropStackTraceLogType),
                                                F_(&Application_Set_Custom_PropStackTraceLogType),
                                                F_(&Application_CUSTOM_GetStackTraceLogType),
                                                F_(&Application_CUSTOM_SetStackTraceLogType),
                                                F_(&Application_Get_Custom_PropBackgroundLoadingPriority),
                                                F_(&Application_Set_Custom_PropBackgroundLoadingPriority),
                                                F_(&Application_Get_Custom_PropInternetReachability),
                                                F_(&Application_CUSTOM_RequestUserAuthorization),
                                                F_(&Application_CUSTOM_HasUserAuthorization),
                                                F_(&Application_CUSTOM_ReplyToUserAuthorizationRequest),
                                                F_(&Application_CUSTOM_GetUserAuthorizationRequestMode_Internal),
                                                F_(&Application_Get_Custom_PropSubmitAnalytics),
                                                F_(&Application_Get_Custom_PropIsShowingSplashScreen),
                                                nullptr};
static_assert(sizeof(s_Application_IcallNames) == sizeof(s_Application_IcallFuncs), "one function per name");
} // namespace

void RegisterApplicationInternalCalls()
{
    RegisterInternalCallArrays(s_Application_IcallNames, s_Application_IcallFuncs);
}
