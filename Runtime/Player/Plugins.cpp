/*
 * Resolves plug-in names to library paths, opens the libraries and passes device, render and audio
 * requests on to the entry points found in them. FindAndLoadTavloPlugin keeps the path in the name
 * map and hands an opened library to RegisterPlugin, which publishes a longer list and then runs
 * the plug-in's load and device callbacks. The dispatchers take one snapshot and walk it without a
 * lock; the graphics device reaches them through hooks installed during static initialization. The
 * name map and the registry have a lock each, and the code here releases one before it takes the
 * other.
 */
#include "Runtime/Player/Plugins.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginEventHooks.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

namespace
{
// One loaded plug-in: the library and its entry points.
struct Plugin
{
    void* library;
    TavloPluginFunctions functions;
};
using PluginList = std::vector<Plugin>;

// The registry: the current snapshot, replaced (never changed) under the lock by each
// registration. Snapshots that were current once stay alive until UnloadAllPlugins, so a
// dispatcher that loaded one keeps walking valid memory.
std::atomic<const PluginList*> s_Plugins{nullptr};
Mutex s_RegistryLock;
std::vector<const PluginList*>* s_RetiredPlugins = nullptr;

// The name map: requested name to resolved path, under its own lock.
Mutex gPathNameMapLock;
std::map<std::string, std::string>* gPathNameMap = nullptr;

void StaticInitializePlugins(void*)
{
    AutoLock lock(gPathNameMapLock);
    // FindAndLoadTavloPlugin may have made the map already; the names in it are then kept.
    if (gPathNameMap == nullptr)
        gPathNameMap = new std::map<std::string, std::string>();
}

// Frees the bookkeeping only: unlike UnloadAllPlugins, it calls no unload entry point and closes
// no library.
void StaticCleanupPlugins(void*)
{
    {
        AutoLock lock(gPathNameMapLock);
        delete gPathNameMap;
        gPathNameMap = nullptr;
    }
    AutoLock lock(s_RegistryLock);
    delete s_Plugins.exchange(nullptr, std::memory_order_acq_rel);
    if (s_RetiredPlugins != nullptr)
        for (const PluginList* list : *s_RetiredPlugins)
            delete list;
    delete s_RetiredPlugins;
    s_RetiredPlugins = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PluginsInitializer(&StaticInitializePlugins, &StaticCleanupPlugins, 0);

const PluginList* Snapshot()
{
    // Acquire pairs with the release store in RegisterPlugin, so a thread that sees the new
    // pointer also sees the filled list. Null until the first registration.
    return s_Plugins.load(std::memory_order_acquire);
}

// Compares whole components between slashes: "a/../b" has a parent component, "..a/b" has none
// because its first component is three characters long.
bool HasParentComponent(const char* name)
{
    const char* component = name;
    for (;;)
    {
        const char* end = strchr(component, '/');
        const size_t length = end != nullptr ? size_t(end - component) : strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return true;
        if (end == nullptr)
            return false;
        component = end + 1;
    }
}

std::string ResolvePluginPath(const std::string& name)
{
    // A name that climbs out of a folder is not joined onto one.
    if (HasParentComponent(name.c_str()))
        return name;
    const std::string candidate = AppendPathName(GetApplicationNativeLibsPath(), name);
    std::string path = candidate != name && IsFileCreated(candidate) ? candidate : name;
    // Still the bare name, so the folder gave no file: the shell's search is asked next, and it
    // may answer the name again.
    if (path == name)
        path = FindPluginExecutable(name);
    return path;
}

bool IsOpenGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}
} // namespace

__attribute__((weak)) std::string GetApplicationNativeLibsPath()
{
    return std::string();
}

__attribute__((weak)) std::string FindPluginExecutable(const std::string& name)
{
    return name;
}

void* LoadPluginFunction(void* library, const char* name)
{
    // On glibc a null handle means RTLD_DEFAULT, and dlsym would then search the whole process
    // instead of one library.
    return library != nullptr ? dlsym(library, name) : nullptr;
}

const char* FindAndLoadTavloPlugin(const char* name, void** outHandle)
{
    // Cleared before the first return, so a caller's old handle never passes for a freshly opened
    // one.
    if (outHandle != nullptr)
        *outHandle = nullptr;
    if (name == nullptr)
        return nullptr;
    const char* answer;
    std::string path;
    {
        AutoLock lock(gPathNameMapLock);
        if (gPathNameMap == nullptr)
            gPathNameMap = new std::map<std::string, std::string>();
        auto found = gPathNameMap->find(name);
        // Resolved under the lock, so threads asking for one name at the same time search once. A
        // name that was not found is stored as itself and is not searched for again while the
        // entry exists.
        if (found == gPathNameMap->end())
            found = gPathNameMap->emplace(name, ResolvePluginPath(name)).first;
        answer = found->second.c_str(); // map nodes stay where they are
        // A copy, because the lock is gone by the time the library is opened.
        path = found->second;
    }
    if (path.empty() || path == name)
        return answer;
    // RTLD_NOW binds every function at once, so an unresolved one fails here and not in the middle
    // of a frame. For a library that is already open dlopen answers the same handle;
    // RegisterPlugin then returns early and outHandle is still filled.
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (library == nullptr)
    {
        // Read once into a variable: dlerror clears its message as it returns it.
        const char* error = dlerror();
        ErrorString(Format("Couldn't open %s, error: %s", path.c_str(), error != nullptr ? error : "").c_str());
        return answer;
    }
    TavloPluginFunctions functions;
    functions.setGraphicsDeviceFunc =
        reinterpret_cast<TavloSetGraphicsDeviceFunc>(LoadPluginFunction(library, "TavloSetGraphicsDevice"));
    functions.renderEventFunc = reinterpret_cast<TavloRenderEventFunc>(LoadPluginFunction(library, "TavloRenderEvent"));
    functions.getAudioEffectDefinitionsFunc = reinterpret_cast<TavloGetAudioEffectDefinitionsFunc>(
        LoadPluginFunction(library, "TavloGetAudioEffectDefinitions"));
    functions.pluginLoadFunc = reinterpret_cast<TavloPluginLoadFunc>(LoadPluginFunction(library, "TavloPluginLoad"));
    functions.pluginUnloadFunc =
        reinterpret_cast<TavloPluginUnloadFunc>(LoadPluginFunction(library, "TavloPluginUnload"));
    RegisterPlugin(library, functions);
    if (outHandle != nullptr)
        *outHandle = library;
    return answer;
}

void RegisterPlugin(void* library, const TavloPluginFunctions& functions)
{
    {
        AutoLock lock(s_RegistryLock);
        const PluginList* current = Snapshot();
        // Checked under the same lock as the publication, so two threads cannot both add one
        // handle. The return also skips the load and device callbacks below.
        if (current != nullptr)
            for (const Plugin& plugin : *current)
                if (plugin.library == library)
                    return;
        PluginList* next = current != nullptr ? new PluginList(*current) : new PluginList();
        next->push_back({library, functions});
        if (current != nullptr)
        {
            if (s_RetiredPlugins == nullptr)
                s_RetiredPlugins = new std::vector<const PluginList*>();
            // A dispatcher may still be walking the old list, so it is parked, not deleted. After
            // three registrations the lists of one and two plug-ins are retired and the list of
            // three is current.
            s_RetiredPlugins->push_back(current);
        }
        s_Plugins.store(next, std::memory_order_release);
    }
    // No lock is held while the plug-in runs.
    if (functions.pluginLoadFunc != nullptr)
    {
        GfxDeviceOwnershipScope ownership;
        functions.pluginLoadFunc(GetTavloInterfaces());
        // The plug-in may have changed the GL state behind the device's back.
        if (IsGfxDevice() && IsOpenGLRenderer(GetRealGfxDevice().GetRenderer()))
            GetRealGfxDevice().InvalidateState();
    }
    // A plug-in loaded after the device was made still receives the initialise event.
    if (IsGfxDevice() && functions.setGraphicsDeviceFunc != nullptr)
    {
        GfxDeviceOwnershipScope ownership;
        GfxDevice& device = GetRealGfxDevice();
        functions.setGraphicsDeviceFunc(device.GetNativeGfxDevice(), device.GetRenderer(), 0);
    }
}

void PluginsSetGraphicsDevice(void* device, int deviceType, int eventType)
{
    // Recorded before the callbacks run, so one that asks for the renderer gets the new one.
    if (eventType == 0)
        SetTavloGraphicsRenderer(deviceType);
    InvokeTavloDeviceEventCallbacks(eventType);
    const PluginList* plugins = Snapshot();
    if (plugins == nullptr)
        return;
    for (const Plugin& plugin : *plugins)
        if (plugin.functions.setGraphicsDeviceFunc != nullptr)
            plugin.functions.setGraphicsDeviceFunc(device, deviceType, eventType);
}

void PluginsRenderMarker(int eventID)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    const PluginList* plugins = Snapshot();
    if (plugins == nullptr)
        return;
    for (const Plugin& plugin : *plugins)
    {
        if (plugin.functions.renderEventFunc == nullptr)
            continue;
        // The pair encloses each plug-in's call separately, so the device regains control between
        // two plug-ins.
        device->BeforePluginRender();
        plugin.functions.renderEventFunc(eventID);
        device->AfterPluginRender();
    }
}

namespace
{
// The device and its backends raise the plug-in events through hooks of their own: they live below.
GfxDevicePluginHooks PluginHooks()
{
    GfxDevicePluginHooks hooks;
    hooks.setGraphicsDevice = &PluginsSetGraphicsDevice;
    hooks.renderMarker = &PluginsRenderMarker;
    return hooks;
}

// The comma expression turns the call into an initializer, which runs before main or as the
// library loads.
const bool s_PluginHooksInstalled = (SetGfxDevicePluginHooks(PluginHooks()), true);
} // namespace

int PluginsGetCount()
{
    const PluginList* plugins = Snapshot();
    // Counts every registered plug-in, with or without audio effects; these are the valid indices
    // for GetAudioEffectDefinitions.
    return plugins != nullptr ? int(plugins->size()) : 0;
}

int GetAudioEffectDefinitions(int index, TavloAudioEffectDefinition*** definitions)
{
    const PluginList* plugins = Snapshot();
    if (plugins == nullptr || index < 0 || size_t(index) >= plugins->size())
        return 0;
    const TavloGetAudioEffectDefinitionsFunc function =
        (*plugins)[size_t(index)].functions.getAudioEffectDefinitionsFunc;
    return function != nullptr ? function(definitions) : 0;
}

void UnloadAllPlugins()
{
    const PluginList* plugins;
    std::vector<const PluginList*>* retired;
    {
        AutoLock lock(s_RegistryLock);
        // Detached under the lock, so the unload entry points below run without it.
        plugins = s_Plugins.exchange(nullptr, std::memory_order_acq_rel);
        retired = s_RetiredPlugins;
        s_RetiredPlugins = nullptr;
    }
    if (plugins != nullptr)
        for (const Plugin& plugin : *plugins)
        {
            // Must precede dlclose, which may unmap the function's code.
            if (plugin.functions.pluginUnloadFunc != nullptr)
                plugin.functions.pluginUnloadFunc();
            dlclose(plugin.library);
        }
    delete plugins;
    // Retired lists are only freed: each is a shorter copy of the current one, whose libraries
    // were closed above.
    if (retired != nullptr)
        for (const PluginList* list : *retired)
            delete list;
    delete retired;
    AutoLock lock(gPathNameMapLock);
    if (gPathNameMap != nullptr)
        gPathNameMap->clear();
}
