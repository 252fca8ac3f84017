// Internal calls of TavloEngine.Resources: assets of the Resources folders by path (at once or in
// the background), every object of a type, the built-in resources by type and name, unloading.
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/ScriptingAsyncOperation.h"
#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingGetComponents.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/LoadResourceOperation.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/UnloadUnusedAssetsOperation.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
MonoObject* LookUpBuiltin(MonoObject* type, MonoString* path)
{
    return GetScriptingBuiltinResource(type, MonoStringToCpp(path));
}

// Raising unwinds past this frame, so the empty path is refused before anything is held.
MonoObject* Resources_CUSTOM_GetBuiltinResource(MonoObject* type, MonoString* path)
{
    if (path == nullptr || MonoStringLength(path) == 0)
        Scripting::RaiseArgumentException("Invalid path");
    return LookUpBuiltin(type, path);
}

// Scripts may write Windows separators; the container's keys use '/'.
TavloStr ResourcePath(MonoString* path)
{
    std::string text = MonoStringToCpp(path);
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    return TavloStr(text.data(), text.size());
}

// The object of an entry when it is live or can be read; null to skip the entry.
Object* EntryObject(const PPtr<Object>& reference)
{
    const int instanceID = reference.GetInstanceID();
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

// The object itself when its wrapper is of the class asked for, else, for a game object, its first
// component of that type on the object itself; null when neither.
MonoObject* MatchOf(const PPtr<Object>& reference, MonoClass* klass, MonoObject* type)
{
    Object* object = EntryObject(reference);
    if (object == nullptr)
        return nullptr;
    GetResourceManager().PreloadDependencies(reference.GetInstanceID());
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    if (wrapper == nullptr)
        return nullptr;
    MonoClass* wrapperClass = scripting_object_get_class(wrapper);
    if (wrapperClass == klass || scripting_class_is_subclass_of(wrapperClass, klass))
        return wrapper;
    GameObject* gameObject = dynamic_pptr_cast<GameObject>(object);
    if (gameObject == nullptr)
        return nullptr;
    ScriptingGetComponentsArgs args;
    args.gameObject = gameObject;
    args.type = type;
    args.firstOnly = true;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

// A loaded procedural material's textures are queued for generation: a script gets them made.
void WaitForProceduralTextures()
{
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->WaitFinished();
}

MonoObject* Resources_CUSTOM_Load(MonoString* path, MonoObject* type)
{
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtypeinstance(type);
    const ResourceManager* manager = GetResourceManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const ResourceManager::range entries = manager->GetPathRange(ResourcePath(path));
    MonoObject* match = nullptr;
    for (auto entry = entries.first; entry != entries.second && match == nullptr; ++entry)
        match = MatchOf(entry->second, klass, type);
    WaitForProceduralTextures();
    return match;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The key starts with the path (ASCII case folded) at a folder boundary: the key ends there, goes
// on with '/', or the path itself ends with '/'. The empty path is the root of every key.
bool KeyIsUnderPath(const TavloStr& key, const TavloStr& path)
{
    const size_t n = path.size();
    if (key.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        if (LowerAscii(key[i]) != LowerAscii(path[i]))
            return false;
    }
    return n == 0 || key.size() == n || key[n] == '/' || path[n - 1] == '/';
}

MonoArray* Resources_CUSTOM_LoadAll(MonoString* path, MonoObject* type)
{
    if (path == nullptr)
        Scripting::RaiseArgumentException("Input path is null.");
    Scripting::RaiseIfNull(type);
    MonoClass* klass = scripting_class_from_systemtypeinstance(type);
    const TavloStr folder = ResourcePath(path);
    std::vector<int> found;
    if (const ResourceManager* manager = GetResourceManagerPtr())
    {
        const ResourceManager::range entries = manager->GetAll();
        for (auto entry = entries.first; entry != entries.second; ++entry)
        {
            if (!KeyIsUnderPath(entry->first, folder))
                continue;
            if (MonoObject* match = MatchOf(entry->second, klass, type))
                found.push_back(Scripting::GetInstanceIDFor(match));
        }
    }
    WaitForProceduralTextures();
    MonoArray* result = scripting_array_new(GetCoreScriptingClasses().object, sizeof(MonoObject*), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(result, int(i),
                                                      Scripting::GetScriptingWrapperForInstanceID(found[i]));
    return result;
}

MonoObject* Resources_CUSTOM_LoadAsync(MonoString* path, MonoObject* type)
{
    AsyncOperation* operation = LoadResourceOperation::LoadResource(ResourcePath(path));
    return CreateScriptingResourceRequest(operation, path, type);
}

MonoArray* Resources_CUSTOM_FindObjectsOfTypeAll(MonoObject* type)
{
    return Scripting::FindObjectsOfType(type, Scripting::kFindAnything);
}

void Resources_CUSTOM_UnloadAsset(MonoObject* asset)
{
    Scripting::UnloadAssetFromScripting(Scripting::GetCachedPtrFromScriptingWrapper(asset));
}

MonoObject* Resources_CUSTOM_UnloadUnusedAssets()
{
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().asyncOperation,
                                         CreateUnloadUnusedAssetsOperation(true));
}

template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void ExportResourcesBindings()
{
    Add("TavloEngine.Resources::FindObjectsOfTypeAll", &Resources_CUSTOM_FindObjectsOfTypeAll);
    Add("TavloEngine.Resources::Load", &Resources_CUSTOM_Load);
    Add("TavloEngine.Resources::LoadAsync", &Resources_CUSTOM_LoadAsync);
    Add("TavloEngine.Resources::LoadAll", &Resources_CUSTOM_LoadAll);
    Add("TavloEngine.Resources::GetBuiltinResource", &Resources_CUSTOM_GetBuiltinResource);
    Add("TavloEngine.Resources::UnloadAsset", &Resources_CUSTOM_UnloadAsset);
    Add("TavloEngine.Resources::UnloadUnusedAssets", &Resources_CUSTOM_UnloadUnusedAssets);
}
