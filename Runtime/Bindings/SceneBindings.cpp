// Internal calls of TavloEngine.SceneManagement: Scene (queries of one scene by its handle),
// SceneManager (the loaded scenes, loading, unloading, merging, moving roots) and SceneUtility
// (the build settings' scene list). A handle of 0 names no scene.
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/ScriptingAsyncOperation.h"
#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"

namespace
{
// The text passes through std::string, and the copy is made by data and size, so this last step
// does not stop at a zero character inside the text.
TavloStr ToEngineString(MonoString* text)
{
    const std::string converted = MonoStringToCpp(text);
    return TavloStr(converted.data(), converted.size());
}

// Common gate for the handles that scripts pass in: 0 is refused before the manager is asked, and
// a missing manager also gives null. Callers must test the result. The Scene queries turn null
// into a neutral answer, while the SceneManager calls that take a handle raise an exception.
TavloScene* FindScene(int handle)
{
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    return handle != 0 && manager != nullptr ? manager->GetScene(handle) : nullptr;
}

// The length is passed explicitly rather than left to be found from the terminator.
MonoString* NewString(const TavloStr& text)
{
    return scripting_string_new(text.c_str(), int(text.size()));
}

// Without build settings the count is 0, so the range test in
// SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByBuildIndex then refuses every index.
int BuildSceneCount()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? int(settings->scenes.size()) : 0;
}

// ---- Scene

bool Scene_CUSTOM_IsValidInternal(int handle)
{
    // Validity means only that the manager knows the handle; a scene that is not loaded still
    // counts as valid.
    return FindScene(handle) != nullptr;
}

MonoString* Scene_CUSTOM_GetPathInternal(int handle)
{
    TavloScene* scene = FindScene(handle);
    // An unknown handle gives a null string, which a caller can tell apart from the string of a
    // scene whose path is empty.
    return scene != nullptr ? NewString(scene->GetPath()) : nullptr;
}

MonoString* Scene_CUSTOM_GetNameInternal(int handle)
{
    TavloScene* scene = FindScene(handle);
    return scene != nullptr ? NewString(scene->GetName()) : nullptr;
}

void Scene_CUSTOM_SetNameInternal(int handle, MonoString* name)
{
    TavloScene* scene = FindScene(handle);
    // An unknown handle is ignored silently here, unlike in the SceneManager calls, which raise.
    if (scene == nullptr)
        return;
    // A non-empty path is what marks a scene as saved. The raise has to leave the function,
    // because SetName below would otherwise run on such a scene.
    if (!scene->GetPath().empty())
        Scripting::RaiseInvalidOperationException(
            "Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'",
            scene->GetPath().c_str());
    scene->SetName(ToEngineString(name));
}

bool Scene_CUSTOM_GetIsLoadedInternal(int handle)
{
    TavloScene* scene = FindScene(handle);
    // Any state other than kLoaded answers false, and so does an unknown handle.
    return scene != nullptr && scene->GetLoadingState() == TavloScene::kLoaded;
}

int Scene_CUSTOM_GetLoadingStateInternal(int handle)
{
    TavloScene* scene = FindScene(handle);
    // The enum crosses to managed code as its integer value, so renumbering the states would
    // change what scripts receive. The 0 for an unknown handle is a literal, not taken from the
    // enum.
    return scene != nullptr ? int(scene->GetLoadingState()) : 0;
}

// The handle is not looked at, so even one that names no scene answers false instead of raising.
bool Scene_CUSTOM_GetIsDirtyInternal(int)
{
    return false;
}

int Scene_CUSTOM_GetBuildIndexInternal(int handle)
{
    TavloScene* scene = FindScene(handle);
    // -1 stands for no scene because 0 is a usable build index.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int Scene_CUSTOM_GetRootCountInternal(int handle)
{
    TavloScene* scene = FindScene(handle);
    return scene != nullptr ? int(scene->GetRootCount()) : 0;
}

// The managed caller is meant to pass a loaded scene and a list that holds its roots; neither is
// trusted. A handle that names no loaded scene empties the list, and a list whose items array is
// too short gets a new one of the needed length, so nothing is written past the caller's array.
void Scene_CUSTOM_GetRootGameObjectsInternal(int handle, MonoObject* list)
{
    // The wrappers are gathered first because the list can be sized only once the number of roots
    // is known.
    std::vector<MonoObject*> wrappers;
    TavloScene* scene = FindScene(handle);
    if (scene != nullptr && scene->GetLoadingState() == TavloScene::kLoaded)
    {
        scene->ForEachRoot(
            [&](Transform& root)
            {
                GameObject* gameObject = root.GetGameObjectPtr();
                // Roots without a GameObject are skipped, so the count can be smaller than
                // GetRootCount reports for the same scene.
                if (gameObject != nullptr)
                    wrappers.push_back(Scripting::ScriptingWrapperFor(gameObject));
            });
    }
    // Taken from the gathered wrappers, not from the scene, so the size prepared, the elements
    // written and the size finished always agree. For an unknown or unloaded scene it is 0, and
    // the calls below still run to empty the list.
    const int count = int(wrappers.size());
    MonoArray* items = Scripting::PrepareListForFill(list, sizeof(MonoObject*), count);
    // With no items array there is nowhere to write, so the list is not finished either.
    if (items == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(items, i, wrappers[size_t(i)]);
    Scripting::FinishListFill(list, count, true);
}

// ---- SceneManager

void LoadedScenes(std::vector<TavloScene*>& scenes)
{
    // Without a manager the vector is left as it came. Both callers pass a fresh one and therefore
    // see no scenes.
    if (RuntimeSceneManager* manager = GetSceneManagerPtr())
        manager->GetLoadedScenes(scenes);
}

int SceneManager_Get_Custom_PropSceneCount()
{
    std::vector<TavloScene*> scenes;
    LoadedScenes(scenes);
    // Counts the same list that SceneManager_CUSTOM_INTERNAL_CALL_GetSceneAt indexes, so with 3
    // scenes the indices 0 to 2 are accepted there.
    return int(scenes.size());
}

int SceneManager_Get_Custom_PropSceneCountInBuildSettings()
{
    return BuildSceneCount();
}

// The reverse of FindScene: a null scene becomes handle 0, which FindScene turns back into null.
// The lookups below can thus report a miss without raising.
int HandleOf(const TavloScene* scene)
{
    return scene != nullptr ? scene->GetHandle() : 0;
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(int* handle)
{
    // The pointer form of the accessor tolerates a missing manager, and the caller then gets
    // handle 0.
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    *handle = HandleOf(manager != nullptr ? manager->GetActiveScene() : nullptr);
}

bool SceneManager_CUSTOM_INTERNAL_CALL_SetActiveScene(const int* handle)
{
    TavloScene* scene = FindScene(*handle);
    if (scene == nullptr)
        Scripting::RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    // Only kNotLoaded is refused here. A scene in any other state goes on to the manager, whose
    // bool result is returned to the script.
    if (scene->GetLoadingState() == TavloScene::kNotLoaded)
        Scripting::RaiseArgumentException(
            "SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
            scene->GetName().c_str());
    return GetSceneManager().SetActiveScene(*scene);
}

// The path goes to the manager as given; the conversion from a display path is done only in
// FindSceneToUnload.
void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByPath(MonoString* path, int* handle)
{
    *handle = HandleOf(GetSceneManager().FindSceneByPath(ToEngineString(path)));
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByName(MonoString* name, int* handle)
{
    *handle = HandleOf(GetSceneManager().FindSceneByName(ToEngineString(name)));
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByBuildIndex(int buildIndex, int* handle)
{
    // An index outside the build list is a caller's error and raises, while a valid index whose
    // scene the manager does not find gives handle 0. With 3 scenes in the list, 2 passes and 3
    // raises.
    if (buildIndex < 0 || buildIndex >= BuildSceneCount())
        Scripting::RaiseArgumentException("GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build "
                                          "settings use the menu File->Build Settings...",
                                          buildIndex);
    *handle = HandleOf(GetSceneManager().FindSceneByBuildIndex(buildIndex));
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneAt(int index, int* handle)
{
    std::vector<TavloScene*> scenes;
    LoadedScenes(scenes);
    // This test must come before the subscript below, which does no range check of its own.
    if (index < 0 || index >= int(scenes.size()))
        Scripting::RaiseOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *handle = HandleOf(scenes[size_t(index)]);
}

MonoObject* SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(MonoString* name, int buildIndex, bool additive,
                                                                bool mustCompleteNextFrame)
{
    const RuntimeSceneManager::LoadingMode mode =
        additive ? RuntimeSceneManager::kLoadSceneAdditive : RuntimeSceneManager::kLoadSceneSingle;
    // Name and index are both handed over, and the manager decides which one names the scene.
    AsyncOperation* operation = GetSceneManager().LoadSceneAsyncByNameOrBuildIndex(ToEngineString(name), buildIndex,
                                                                                   mode, mustCompleteNextFrame);
    // A null operation comes back to the script as a null object, so a load that could not start
    // needs no separate branch.
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

void SceneManager_CUSTOM_INTERNAL_CALL_CreateScene(MonoString* name, int* handle)
{
    // Null is tested on the managed string itself, before the conversion, so that it gets its own
    // exception type, distinct from the one for an empty name.
    if (name == nullptr)
        Scripting::RaiseArgumentNullException("The input scene name cannot be null");
    const TavloStr text = ToEngineString(name);
    if (text.empty())
        Scripting::RaiseArgumentException("The input scene name cannot be empty");
    RuntimeSceneManager& manager = GetSceneManager();
    // All checks come before CreateScene, so a refused name leaves no half-made scene behind in
    // the manager.
    if (manager.FindSceneByName(text) != nullptr)
        Scripting::RaiseArgumentException("Scene with name \"%s\" already exists", text.c_str());
    // The new scene is named only after it exists; the duplicate test above has already compared
    // the name with the scenes the manager knows.
    TavloScene* scene = manager.CreateScene();
    scene->SetName(text);
    *handle = scene->GetHandle();
}

// Picks one of three lookups: the build index unless it is -1, else the name when the text has no
// slash, else the path. The text "Main" is searched as a name, "Levels/Main" as a path. Null means
// no match, and the caller raises.
TavloScene* FindSceneToUnload(const TavloStr& name, int buildIndex)
{
    RuntimeSceneManager& manager = GetSceneManager();
    // An index other than -1 wins even when a name is given too, and the name is then ignored.
    if (buildIndex != -1)
        return manager.FindSceneByBuildIndex(buildIndex);
    if (name.find('/') == TavloStr::npos)
        return manager.FindSceneByName(name);
    // Converted first because the manager's lookup wants the scene path, not the display form. The
    // text changes string type on the way in and again on the way out.
    const core::string path = BuildSettings::ConvertDisplayScenePathToScenePath(core::string(name.data(), name.size()));
    return manager.FindSceneByPath(TavloStr(path.data(), path.size()));
}

MonoObject* SceneManager_CUSTOM_UnloadSceneNameIndexInternal(MonoString* name, int buildIndex, bool immediately,
                                                             bool* success)
{
    // Bit 0 of the restrictions is set during physics callbacks. Only the synchronous form is
    // refused; the asynchronous one passes even then.
    if (immediately && (GetExecutionRestrictions() & 1u) != 0)
        Scripting::RaiseInvalidOperationException(
            "Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)");
    TavloScene* scene = FindSceneToUnload(ToEngineString(name), buildIndex);
    if (scene == nullptr)
        Scripting::RaiseArgumentException("Scene to unload is invalid");
    // The synchronous form reports its outcome through success alone, since there is no operation
    // to hand back.
    if (immediately)
    {
        *success = GetSceneManager().UnloadScene(*scene);
        return nullptr;
    }
    *success = false;
    AsyncOperation* operation = GetSceneManager().UnloadSceneAsync(*scene);
    // On the asynchronous path success means that an unload was started, not that it has finished.
    // It stays false when the manager gives no operation.
    if (operation == nullptr)
        return nullptr;
    *success = true;
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

void SceneManager_CUSTOM_INTERNAL_CALL_MergeScenes(const int* sourceHandle, const int* destinationHandle)
{
    // The destination is checked in full before the source, so when both handles are bad the
    // script sees the destination's error.
    TavloScene* destination = FindScene(*destinationHandle);
    if (destination == nullptr)
        Scripting::RaiseArgumentException("DestinationScene is invalid");
    // Stricter than SetActiveScene and MoveGameObjectToScene: both scenes must be fully kLoaded,
    // not merely something other than kNotLoaded.
    if (destination->GetLoadingState() != TavloScene::kLoaded)
        Scripting::RaiseArgumentException("Destination scene is not loaded");
    TavloScene* source = FindScene(*sourceHandle);
    if (source == nullptr)
        Scripting::RaiseArgumentException("Source scene is invalid");
    if (source->GetLoadingState() != TavloScene::kLoaded)
        Scripting::RaiseArgumentException("Source scene is not loaded");
    // Merging a scene into itself does nothing. The test comes after the others, so a scene that
    // is invalid or not loaded still raises.
    if (source == destination)
        return;
    GetSceneManager().MergeScenes(*source, *destination);
}

void SceneManager_CUSTOM_INTERNAL_CALL_MoveGameObjectToScene(MonoObject* gameObjectWrapper, const int* handle)
{
    TavloScene* scene = FindScene(*handle);
    if (scene == nullptr)
        Scripting::RaiseArgumentException("Destination scene is not valid");
    // Only kNotLoaded is refused, so an object can be moved into a scene that has not yet reached
    // kLoaded.
    if (scene->GetLoadingState() == TavloScene::kNotLoaded)
        Scripting::RaiseArgumentException("Destination scene is not loaded");
    GameObject* gameObject =
        dynamic_pptr_cast<GameObject>(Scripting::GetCachedPtrFromScriptingWrapper(gameObjectWrapper));
    // The wrapper is passed along so that the exception can be raised about that very object.
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(gameObjectWrapper);
    Transform* transform = gameObject->QueryComponent<Transform>();
    // Scenes list only root transforms, so a child cannot be moved alone; its whole hierarchy
    // moves with the root.
    if (transform == nullptr || transform->GetParent() != nullptr)
        Scripting::RaiseArgumentException("Gameobject is not a root in a scene");
    // Removal comes before the add, so the transform is not listed in two scenes at once. All
    // checks are done by now, so a raised error leaves both scenes as they were.
    TavloScene::RemoveRootFromScene(*transform, true);
    TavloScene::AddRootToScene(*scene, *transform);
}

// ---- SceneUtility

MonoString* SceneUtility_CUSTOM_GetScenePathByBuildIndex(int buildIndex)
{
    SceneBuildInfo info;
    // Here the index is the search key; SceneUtility_CUSTOM_GetBuildIndexByScenePath uses the same
    // lookup with the path as key and -1 as the index. A failed lookup returns a string object
    // rather than null.
    if (!GetSceneBuildInfo(TavloStr(), buildIndex, info))
        return scripting_string_new("");
    return NewString(info.scenePath);
}

int SceneUtility_CUSTOM_GetBuildIndexByScenePath(MonoString* path)
{
    SceneBuildInfo info;
    if (!GetSceneBuildInfo(ToEngineString(path), -1, info))
        return -1;
    return info.buildIndex;
}

// Erases the function's type, so the compiler cannot check that its signature matches the managed
// declaration. Whoever changes a parameter must change both sides together.
template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterSceneInternalCalls()
{
    // Each name is namespace, class and method as the managed assembly declares them. A mistyped
    // name still compiles.
    Add("TavloEngine.SceneManagement.Scene::IsValidInternal", &Scene_CUSTOM_IsValidInternal);
    Add("TavloEngine.SceneManagement.Scene::GetPathInternal", &Scene_CUSTOM_GetPathInternal);
    Add("TavloEngine.SceneManagement.Scene::GetNameInternal", &Scene_CUSTOM_GetNameInternal);
    Add("TavloEngine.SceneManagement.Scene::SetNameInternal", &Scene_CUSTOM_SetNameInternal);
    Add("TavloEngine.SceneManagement.Scene::GetIsLoadedInternal", &Scene_CUSTOM_GetIsLoadedInternal);
    Add("TavloEngine.SceneManagement.Scene::GetLoadingStateInternal", &Scene_CUSTOM_GetLoadingStateInternal);
    Add("TavloEngine.SceneManagement.Scene::GetIsDirtyInternal", &Scene_CUSTOM_GetIsDirtyInternal);
    Add("TavloEngine.SceneManagement.Scene::GetBuildIndexInternal", &Scene_CUSTOM_GetBuildIndexInternal);
    Add("TavloEngine.SceneManagement.Scene::GetRootCountInternal", &Scene_CUSTOM_GetRootCountInternal);
    Add("TavloEngine.SceneManagement.Scene::GetRootGameObjectsInternal", &Scene_CUSTOM_GetRootGameObjectsInternal);
}

void RegisterSceneManagerInternalCalls()
{
    // C# names a property's getter with the prefix get_, so these two entries serve properties
    // rather than ordinary methods.
    Add("TavloEngine.SceneManagement.SceneManager::get_sceneCount", &SceneManager_Get_Custom_PropSceneCount);
    Add("TavloEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
        &SceneManager_Get_Custom_PropSceneCountInBuildSettings);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene",
        &SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_SetActiveScene",
        &SceneManager_CUSTOM_INTERNAL_CALL_SetActiveScene);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByPath",
        &SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByPath);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByName",
        &SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByName);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByBuildIndex",
        &SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByBuildIndex);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt",
        &SceneManager_CUSTOM_INTERNAL_CALL_GetSceneAt);
    Add("TavloEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
        &SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_CreateScene",
        &SceneManager_CUSTOM_INTERNAL_CALL_CreateScene);
    Add("TavloEngine.SceneManagement.SceneManager::UnloadSceneNameIndexInternal",
        &SceneManager_CUSTOM_UnloadSceneNameIndexInternal);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_MergeScenes",
        &SceneManager_CUSTOM_INTERNAL_CALL_MergeScenes);
    Add("TavloEngine.SceneManagement.SceneManager::INTERNAL_CALL_MoveGameObjectToScene",
        &SceneManager_CUSTOM_INTERNAL_CALL_MoveGameObjectToScene);
}

void RegisterSceneUtilityInternalCalls()
{
    Add("TavloEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex",
        &SceneUtility_CUSTOM_GetScenePathByBuildIndex);
    Add("TavloEngine.SceneManagement.SceneUtility::GetBuildIndexByScenePath",
        &SceneUtility_CUSTOM_GetBuildIndexByScenePath);
}
