#pragma once
// The registry of the built-in resources: the objects of the one file of built-in resources that
// every game may use without storing them (the error and clear shaders, the default font with its
// material, texture and shader, the primitive meshes, the GUI skin and its textures, the splash
// logo, a few script classes). A (type, name) pair maps to the object's instance identifier in
// that file; the object is loaded on its first request. One instance exists between runtime
// start-up and clean-up. Main thread; no lock of its own (loads take the persistent manager's).
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/Type.h"

class Object;

// The file as the player names it; start-up remaps it into the application's resources folder.
extern const char* const kResourcePath;

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name; // a constant string: the entry neither copies nor frees it
        const Tavlo::Type* type;
        int64_t fileID;
        int32_t instanceID;
    };

    // Fills and sorts the table, then marks the resources initialised (graphics start-up).
    static void InitializeAllResources();
    static bool AreResourcesInitialized();
    static void StaticInitialize(void*);
    static void StaticDestroy(void*);

    void InitializeResources();
    void RegisterShader(int64_t fileID, const char* name);
    void RegisterResource(int64_t fileID, const char* name, const Tavlo::Type* type);
    // Reserves the instance identifier (nothing is opened) and adds the entry; after
    // InitializeResources the entry goes to its sorted place, so lookups stay valid.
    int RegisterResourceInternal(int64_t fileID, const char* name, const Tavlo::Type* type);

    // 0 when the table has no entry of exactly that name and type (a null type matches only an
    // entry without type). Loads nothing.
    int GetResourceInstanceID(const Tavlo::Type* type, const char* name) const;
    // The object, loaded on first use; null with "The resource <name> could not be loaded from the
    // resource file!" logged when it is missing, unloadable or of another class — once for each name
    // and type, since callers such as the GUI ask again every frame. Before initialisation null
    // without a message, except for "Soft.psd".
    Object* GetResource(const Tavlo::Type* type, const char* name);
    template<class T>
    T* GetResource(const char* name)
    {
        return static_cast<T*>(GetResource(TypeOf<T>(), name));
    }
    // One entry per table entry, in table order (null for entries that fail).
    std::vector<Object*> GetAllResources();
    // Destroys the loaded built-in objects (loading none) and empties the table; the path and the
    // initialised flag stay, so later lookups fail with the message above.
    void DestroyAllResources();

    const std::vector<Resource>& GetResources() const { return m_Resources; }
    const std::string& GetResourcePath() const { return m_ResourcePath; }

private:
    std::vector<Resource> m_Resources;
    std::string m_ResourcePath;
    bool m_Initialized = false;
    // The names and persistent types (-1 for none) already reported missing.
    std::mutex m_ReportedMutex;
    std::set<std::pair<std::string, int>> m_ReportedMissing;
};

// Null outside the runtime's life.
BuiltinResourceManager* GetBuiltinResourceManager();

// The script-side look-up: the managed wrapper of the built-in object named name whose engine type
// the managed System.Type stands for; null when there is none (after the manager's message) or
// when the wrapper is not of the requested class. An empty name raises the managed argument
// exception "Invalid path" (the call does not return). Main thread.
MonoObject* GetScriptingBuiltinResourceFromManager(BuiltinResourceManager& manager, MonoObject* systemType,
                                                   const std::string& name);
MonoObject* GetScriptingBuiltinResource(MonoObject* systemType, const std::string& name);
