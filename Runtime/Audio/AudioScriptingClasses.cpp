/*
 * Keeps one record of the managed methods and classes that audio code uses. The first request
 * fills it and registers the fill and cleanup functions with the scripting runtime, which
 * afterwards replaces the record as assemblies come and go; references to it must therefore not be
 * kept across a reload.
 */
#include "Runtime/Audio/AudioScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

namespace
{
AudioScriptingClasses* s_AudioScriptingClasses = nullptr;
// The runtime keeps module callbacks for the process's life: one pair, handed over once.
bool s_AudioScriptingClassesRegistered = false;

constexpr const char* kEngineAssembly = "TavloEngine.dll";
constexpr const char* kEngineNamespace = "TavloEngine";
} // namespace

void InitializeAudioScriptingClasses()
{
    // Frees the previous record first, so a refill neither leaks it nor mixes old methods with new
    // ones.
    CleanupAudioScriptingClasses();
    AudioScriptingClasses* record = TAVLO_NEW(AudioScriptingClasses, kMemScriptManager)();
    record->invokePCMReaderCallback =
        RequireMethod(kEngineAssembly, kEngineNamespace, "AudioClip", "InvokePCMReaderCallback_Internal");
    record->invokePCMSetPositionCallback =
        RequireMethod(kEngineAssembly, kEngineNamespace, "AudioClip", "InvokePCMSetPositionCallback_Internal");
    record->invokeOnAudioConfigurationChanged =
        RequireMethod(kEngineAssembly, kEngineNamespace, "AudioSettings", "InvokeOnAudioConfigurationChanged");
    record->webCamDevice = OptionalType(kEngineAssembly, kEngineNamespace, "WebCamDevice");
    s_AudioScriptingClasses = record;
    // The flag takes the registration's result, so a failed attempt is repeated at the next fill.
    if (!s_AudioScriptingClassesRegistered)
        s_AudioScriptingClassesRegistered =
            SetupModuleScriptingClasses(&InitializeAudioScriptingClasses, &CleanupAudioScriptingClasses);
}

void CleanupAudioScriptingClasses()
{
    if (s_AudioScriptingClasses != nullptr)
        TAVLO_DELETE(s_AudioScriptingClasses, kMemScriptManager);
    // Null makes the next GetAudioScriptingClasses call build a new record.
    s_AudioScriptingClasses = nullptr;
}

AudioScriptingClasses& GetAudioScriptingClasses()
{
    if (s_AudioScriptingClasses == nullptr)
        InitializeAudioScriptingClasses();
    return *s_AudioScriptingClasses;
}

AudioScriptingClasses* GetAudioScriptingClassesPtr()
{
    return s_AudioScriptingClasses;
}
