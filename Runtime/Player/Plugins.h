#pragma once
// Native plug-ins: the game's shared libraries that scripts call, that render into the engine's
// frames or that provide audio effects. A plug-in name is resolved to a library path once for the
// life of the process; the library is opened, its optional entry points looked up, and it is told
// about the graphics device and the render events the engine issues.
//
// Threads: plug-ins may be loaded from any thread (the scripting runtime resolves names where the
// script runs) while the render thread dispatches events. The name map is locked; the registry is
// published as immutable snapshots, so a dispatch walks a consistent list without a lock and
// without calling a plug-in under one. A library stays loaded until UnloadAllPlugins, which must
// not race a dispatch.
#include <string>

#include "Runtime/GfxDevice/TavloInterfaces.h"

extern "C"
{
    typedef void (*TavloSetGraphicsDeviceFunc)(void* device, int deviceType, int eventType);
    typedef void (*TavloRenderEventFunc)(int eventID);
    typedef int (*TavloGetAudioEffectDefinitionsFunc)(TavloAudioEffectDefinition*** definitions);
    typedef void (*TavloPluginLoadFunc)(ITavloInterfaces* interfaces);
    typedef void (*TavloPluginUnloadFunc)();
}

// The five entry points as found in a library (each null when the library does not export it).
struct TavloPluginFunctions
{
    TavloSetGraphicsDeviceFunc setGraphicsDeviceFunc = nullptr;
    TavloRenderEventFunc renderEventFunc = nullptr;
    TavloGetAudioEffectDefinitionsFunc getAudioEffectDefinitionsFunc = nullptr;
    TavloPluginLoadFunc pluginLoadFunc = nullptr;
    TavloPluginUnloadFunc pluginUnloadFunc = nullptr;
};

// The library path of a plug-in name, resolved on the first request and kept: the runtime folder
// of native libraries first, then the shell's plug-in folders, else the name itself. A path other
// than the name is opened and registered, and its handle stored through outHandle (null when
// nothing was opened). A name with a ".." component is never looked for in a folder: it maps to
// itself. The answer is owned by the name map and lives as long as the process.
const char* FindAndLoadTavloPlugin(const char* name, void** outHandle = nullptr);
// The address of an exported symbol; null when absent.
void* LoadPluginFunction(void* library, const char* name);
// Registers a library once (a second registration of the same handle does nothing), calls its
// load entry point with the engine's interfaces and, when a device exists, its device entry point
// with the initialise event.
void RegisterPlugin(void* library, const TavloPluginFunctions& functions);

// Device events from the graphics backends: event 0 (initialise) remembers the renderer.
void PluginsSetGraphicsDevice(void* device, int deviceType, int eventType);
// A plug-in render event, issued through the device; nothing without a device.
void PluginsRenderMarker(int eventID);
int PluginsGetCount();
// The count of audio effect definitions that plug-in `index` reports; 0 out of range or without
// that entry point.
int GetAudioEffectDefinitions(int index, TavloAudioEffectDefinition*** definitions);
// Unloads every plug-in in load order (its unload entry point, then the library) and forgets every
// name. The player does not call it.
void UnloadAllPlugins();

// The shell's answers for the name search (replaced by the platform shell; these defaults answer
// an empty folder and the name unchanged).
std::string GetApplicationNativeLibsPath();
std::string FindPluginExecutable(const std::string& name);
