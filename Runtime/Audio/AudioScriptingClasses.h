#pragma once
// The managed methods and classes audio code calls, looked up in "TavloEngine.dll": made on first
// use and from then on refilled by the scripting runtime whenever it loads the script assemblies
// (and freed when it unloads them). Main thread only: code on the kit's threads takes copies of
// what it needs when its sound is made.
#include "Runtime/Mono/ScriptingBackend.h"

struct MonoClass;

struct AudioScriptingClasses
{
    ScriptingMethodMono invokePCMReaderCallback;           // AudioClip, required
    ScriptingMethodMono invokePCMSetPositionCallback;      // AudioClip, required
    ScriptingMethodMono invokeOnAudioConfigurationChanged; // AudioSettings, required
    MonoClass* webCamDevice = nullptr;                     // optional
};

// The record, made on first use.
AudioScriptingClasses& GetAudioScriptingClasses();
// The record; null until made, and after the runtime unloaded the assemblies.
AudioScriptingClasses* GetAudioScriptingClassesPtr();
// Makes the record anew (a missing required method is logged: "Unable to find method %s in
// [%s]%s.%s"). The first run hands itself and the cleanup to the runtime as the module's fill and
// clear callbacks; later runs (the runtime's refills) do not register again.
void InitializeAudioScriptingClasses();
void CleanupAudioScriptingClasses();
