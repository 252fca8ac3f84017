/*
 * Keeps the list of scene records and takes each scene from loading through activation to
 * unloading. A load creates a record, puts it on the scene list and the waiting list and queues an
 * operation; EndIntegrateMainThread later marks it loaded, takes it off the waiting list and makes
 * it active if no scene is. Each of the two lists owns one reference to its scenes, while the
 * active scene pointer owns none and must be cleared before its record goes. The loading state
 * decides what is allowed: only loaded scenes can become active, and scenes that are loading or
 * unloading cannot be unloaded.
 */
#include "Runtime/Player/SceneManager.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Player/UnloadSceneOperation.h"
#include "Runtime/Player/UnloadUnusedAssetsOperation.h"

// Static and zeroed, so the listener count starts at 0 and registrations do not depend on a
// manager existing.
RuntimeSceneManager::SceneTimingListeners RuntimeSceneManager::sceneTiming = {};

namespace
{
RuntimeSceneManager* g_RuntimeSceneManager = nullptr;

void StaticInitializeSceneManager(void*)
{
    // GetSceneManager may have made the manager before start-up reaches this point; the test keeps
    // that one and its scenes.
    if (g_RuntimeSceneManager == nullptr)
        g_RuntimeSceneManager = TAVLO_NEW(RuntimeSceneManager, kMemSceneManager)();
}

void StaticDestroySceneManager(void*)
{
    if (g_RuntimeSceneManager == nullptr)
        return;
    // The lists' references go with the manager, so no scene record outlives the runtime (their
    // objects are the object model's to destroy).
    g_RuntimeSceneManager->ReleaseAllScenes();
    TAVLO_DELETE(g_RuntimeSceneManager, kMemSceneManager);
    g_RuntimeSceneManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SceneManagerCallbacks(&StaticInitializeSceneManager,
                                                            &StaticDestroySceneManager, 0);

TavloStr ToTavloStr(const std::string& text)
{
    return TavloStr(text.data(), text.size());
}

TavloStr ToTavloStr(const core::string& text)
{
    return TavloStr(text.data(), text.size());
}

std::string LastComponent(const TavloStr& text)
{
    return GetLastPathNameComponent(std::string_view(text.data(), text.size()));
}

// The managed side of the scene notifications.
void CallManagedSceneManager(const char* method, const int32_t* arguments, int count)
{
    ScriptingStaticCall call;
    call.assemblyName = "TavloEngine.dll";
    call.nameSpace = "TavloEngine.SceneManagement";
    call.className = "SceneManager";
    call.methodName = method;
    // Only the pointer is handed on; the callers' arrays are locals that live until the call
    // returns.
    call.arguments = arguments;
    call.argumentCount = count;
    CallStaticManagedMethod(call);
}

void SceneWasLoaded(int handle, AwakeFromLoadQueue&, int mode)
{
    const int32_t arguments[] = {handle, mode};
    CallManagedSceneManager("Internal_SceneLoaded", arguments, 2);
}

void SceneWasUnloaded(int handle)
{
    const int32_t arguments[] = {handle};
    CallManagedSceneManager("Internal_SceneUnloaded", arguments, 1);
}

void ActiveSceneChanged(TavloScene* previous, TavloScene* scene)
{
    // A handle of 0 stands for no scene, for example as the previous scene when the first one is
    // activated.
    const int32_t arguments[] = {previous != nullptr ? previous->GetHandle() : 0,
                                 scene != nullptr ? scene->GetHandle() : 0};
    CallManagedSceneManager("Internal_ActiveSceneChanged", arguments, 2);
}

void MarkSceneLevelGameManagerDependencies(GarbageCollectorThreadState& state)
{
    // Asks for the pointer so that a collection running without a manager does not create one.
    if (RuntimeSceneManager* manager = GetSceneManagerPtr())
        manager->MarkLevelGameManagerDependencies(state);
}
} // namespace

// ---- timing listeners

bool RuntimeSceneManager::SceneTimingListeners::Register(SceneTimingFunction function)
{
    // The table has a fixed size: once count reaches kMaxListeners, the registration is refused
    // with an error and the listeners already there are untouched.
    if (count >= kMaxListeners)
    {
        ErrorString("Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    // Both kinds of function are stored as a plain pointer. The flag records which signature it
    // had, and Invoke relies on it to cast back to the right one.
    entries[count++] = Entry{reinterpret_cast<void*>(function), nullptr, false};
    return true;
}

bool RuntimeSceneManager::SceneTimingListeners::Register(SceneTimingFunctionUserData function, void* userData)
{
    if (count >= kMaxListeners)
    {
        ErrorString("Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    entries[count++] = Entry{reinterpret_cast<void*>(function), userData, true};
    return true;
}

// Removes one entry at most, so a function registered twice needs two calls. An unknown function
// changes nothing.
void RuntimeSceneManager::SceneTimingListeners::Unregister(SceneTimingFunction function)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (entries[i].function == reinterpret_cast<void*>(function) && !entries[i].hasUserData)
        {
            // Later entries move down one place, which keeps the calling order. With four entries
            // and i = 1, entries 2 and 3 move to 1 and 2 and count becomes 3.
            std::copy(entries + i + 1, entries + count, entries + i);
            --count;
            return;
        }
    }
}

// The first entry of the function that carries no user data or this one.
void RuntimeSceneManager::SceneTimingListeners::Unregister(SceneTimingFunctionUserData function, void* userData)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (entries[i].function == reinterpret_cast<void*>(function) &&
            (!entries[i].hasUserData || entries[i].userData == userData))
        {
            std::copy(entries + i + 1, entries + count, entries + i);
            --count;
            return;
        }
    }
}

void RuntimeSceneManager::SceneTimingListeners::Invoke(const SceneLoadTiming& timing, const char* debugName) const
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (entries[i].hasUserData)
            reinterpret_cast<SceneTimingFunctionUserData>(entries[i].function)(entries[i].userData, timing, debugName);
        else
            reinterpret_cast<SceneTimingFunction>(entries[i].function)(timing, debugName);
    }
}

// ---- the manager

RuntimeSceneManager::RuntimeSceneManager() : m_DontDestroyOnLoad(kMemSceneManager)
{
    // These four registrations are mirrored one for one in the destructor; one added here must be
    // removed there too.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedAfterAwake.Register(&SceneWasLoaded);
    callbacks.sceneUnloaded.Register(&SceneWasUnloaded);
    callbacks.activeSceneChanged.Register(&ActiveSceneChanged);
    callbacks.collectSharedAssetDependencies.Register(&MarkSceneLevelGameManagerDependencies);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedAfterAwake.Unregister(&SceneWasLoaded);
    callbacks.sceneUnloaded.Unregister(&SceneWasUnloaded);
    callbacks.activeSceneChanged.Unregister(&ActiveSceneChanged);
    callbacks.collectSharedAssetDependencies.Unregister(&MarkSceneLevelGameManagerDependencies);
}

// Returns a borrowed pointer, or null for a handle that is not on the scene list. Scenes leave the
// list when they are unloaded, so their handles stop resolving.
TavloScene* RuntimeSceneManager::GetScene(int handle)
{
    for (TavloScene* scene : m_Scenes)
    {
        if (scene->GetHandle() == handle)
            return scene;
    }
    return nullptr;
}

bool RuntimeSceneManager::MergeScenes(TavloScene& source, TavloScene& destination)
{
    // The roots move first, so that unloading the source does not take them with it. The returned
    // value is that of the unload alone.
    destination.TakeRootsFrom(source);
    return UnloadScene(source);
}

TavloScene* RuntimeSceneManager::LoadScene(const TavloStr& path, const TavloStr& levelFile,
                                           const TavloStr& sharedAssetsFile, const TavloGUID& guid, int buildIndex,
                                           LoadingMode mode)
{
    TavloScene* scene = nullptr;
    LoadSceneOperation* operation =
        LoadSceneAsync(path, levelFile, sharedAssetsFile, guid, buildIndex, mode, true, &scene);
    // This waits for every queued operation, not just this load, so work queued earlier is
    // completed here as well.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Drops the reference to the operation that the asynchronous call handed out. The scene that
    // is returned still belongs to the scene list.
    operation->Release();
    return scene;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const TavloStr& path, const TavloStr& levelFile,
                                                        const TavloStr& sharedAssetsFile, const TavloGUID& guid,
                                                        int buildIndex, LoadingMode mode, bool mustCompleteNextFrame,
                                                        TavloScene** outScene)
{
    // The list keeps the creator's reference.
    TavloScene* scene = TAVLO_NEW(TavloScene, kMemSceneManager)(AllocateNextLowestInstanceID(), path,
                                                                 sharedAssetsFile, guid, buildIndex);
    m_Scenes.push_back(scene);
    // Written before the operation is queued, so the caller has the scene while its load is still
    // pending.
    if (outScene != nullptr)
        *outScene = scene;
    return LoadSceneAsyncInto(*scene, levelFile, mode, mustCompleteNextFrame);
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncInto(TavloScene& scene, const TavloStr& levelFile,
                                                            LoadingMode mode, bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation = new LoadSceneOperation(scene, levelFile, mode, mustCompleteNextFrame);
    // From here CanUnloadScene refuses the scene and UnloadAllScenesWithoutDestroyingGameObjects
    // keeps it.
    scene.SetLoadingState(TavloScene::kLoading);
    // This reference belongs to the waiting list. RemoveWaitingForLoadingScene gives it back when
    // the load ends, or one of the clearing methods does.
    scene.Retain();
    m_WaitingForLoading.push_back(&scene);
    GetPreloadManager().AddToQueue(operation);
    // A single load replaces the world, so an operation for unused assets is made after the load
    // is queued. Nothing here waits for it, so the reference to it is dropped at once.
    if (mode == kLoadSceneSingle)
        CreateUnloadUnusedAssetsOperation(true)->Release();
    return operation;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncByNameOrBuildIndex(const TavloStr& name, int buildIndex,
                                                                          LoadingMode mode,
                                                                          bool mustCompleteNextFrame)
{
    SceneBuildInfo info;
    // The GUID is left at its default on this route, as the build information does not carry one.
    if (GetSceneBuildInfo(name, buildIndex, info))
        return LoadSceneAsync(info.scenePath, info.levelFile, info.sharedAssetsFile, TavloGUID(), info.buildIndex,
                              mode, mustCompleteNextFrame, nullptr);
    // The message follows the argument that was meant: index 7 gives the first, the name "Menu"
    // with index -1 the second, and an empty name with index -1 the third.
    if (buildIndex >= 0)
        ErrorString(Format("Scene with build index: %d couldn't be loaded because it has not been added to the build "
                           "settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
                           buildIndex)
                        .c_str());
    else if (!name.empty())
        ErrorString(Format("Scene '%s' couldn't be loaded because it has not been added to the build settings or the "
                           "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu "
                           "File->Build Settings...",
                           name.c_str())
                        .c_str());
    else
        ErrorString(
            Format("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex)
                .c_str());
    return nullptr;
}

TavloScene* RuntimeSceneManager::CreateScene()
{
    // The build index -1 marks a scene that does not come from the build settings; its path is
    // empty too.
    TavloScene* scene =
        TAVLO_NEW(TavloScene, kMemSceneManager)(AllocateNextLowestInstanceID(), TavloStr(), TavloStr(), TavloGUID(), -1);
    m_Scenes.push_back(scene);
    scene->CreateLevelGameManagers();
    // Marked loaded only once its level managers exist, because from then on SetActiveScene
    // accepts it. PrepareNewBootstrapScene depends on this.
    scene->SetLoadingState(TavloScene::kLoaded);
    return scene;
}

void RuntimeSceneManager::PrepareNewBootstrapScene()
{
    SetActiveScene(*CreateScene());
}

// ---- the active scene

void RuntimeSceneManager::ActivateScene(TavloScene* previous, TavloScene& scene)
{
    // The pointer and the level managers are switched before the notification, so a listener that
    // asks for the active scene gets the new one. The previous scene comes in as an argument
    // because this line overwrites it.
    m_ActiveScene = &scene;
    scene.RegisterLevelGameManagersWithManagerContext();
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous, &scene);
}

bool RuntimeSceneManager::SetActiveScene(TavloScene& scene)
{
    // Activating the scene that is already active returns false and sends no notification.
    if (scene.GetLoadingState() != TavloScene::kLoaded || m_ActiveScene == &scene)
        return false;
    ActivateScene(m_ActiveScene, scene);
    return true;
}

TavloScene* RuntimeSceneManager::GetActiveScene() const
{
    // While no scene is active, the one being integrated stands in for it, so code running during
    // the first load still gets a scene. The result is null when there is neither.
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_IntegrationStack.empty() ? nullptr : m_IntegrationStack.back();
}

TavloScene* RuntimeSceneManager::GetSceneForLoadedRoots() const
{
    // The reverse preference of GetActiveScene: the scene being integrated comes first, so objects
    // arriving in an additive load go to their own scene and not to the active one.
    if (!m_IntegrationStack.empty() && m_IntegrationStack.back() != nullptr)
        return m_IntegrationStack.back();
    return m_ActiveScene;
}

// ---- finding scenes

TavloScene* RuntimeSceneManager::FindSceneByPath(const TavloStr& path) const
{
    // The comparison is exact, including case, unlike the search by name. If two scenes share a
    // path, the one listed first is found.
    for (TavloScene* scene : m_Scenes)
    {
        if (scene->GetPath() == path)
            return scene;
    }
    return nullptr;
}

TavloScene* RuntimeSceneManager::FindSceneByName(const TavloStr& name) const
{
    const std::string last = LastComponent(name);
    // Equal lengths mean the name has no folder part. Then only last components are compared, so
    // "intro" finds "Levels/Intro"; a name such as "Levels/Intro" must match the whole scene name.
    // Case is ignored both ways.
    const bool bare = last.size() == name.size();
    for (TavloScene* scene : m_Scenes)
    {
        const bool match = bare ? StrICmp(LastComponent(scene->GetName()).c_str(), last.c_str()) == 0
                                : StrICmp(scene->GetName().c_str(), name.c_str()) == 0;
        if (match)
            return scene;
    }
    return nullptr;
}

TavloScene* RuntimeSceneManager::FindSceneByBuildIndex(int buildIndex) const
{
    for (TavloScene* scene : m_Scenes)
    {
        // Asking for -1 finds the first scene without a build index, such as one made by
        // CreateScene.
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    }
    return nullptr;
}

void RuntimeSceneManager::GetScenes(const dynamic_array<int>& handles, std::vector<TavloScene*>& scenes)
{
    for (int handle : handles)
    {
        // Handles that no longer resolve are left out, so the result can be shorter than the
        // input. Scenes are appended to what the vector already holds.
        if (TavloScene* scene = GetScene(handle))
            scenes.push_back(scene);
    }
}

int RuntimeSceneManager::GetLoadedSceneCount() const
{
    return int(std::count_if(m_Scenes.begin(), m_Scenes.end(), [](const TavloScene* scene) {
        return scene->GetLoadingState() == TavloScene::kLoaded;
    }));
}

void RuntimeSceneManager::GetLoadedScenes(std::vector<TavloScene*>& scenes) const
{
    for (TavloScene* scene : m_Scenes)
    {
        // Takes everything but kNotLoaded, so scenes that are loading or unloading are included;
        // GetLoadedSceneCount counts only kLoaded.
        if (scene->GetLoadingState() != TavloScene::kNotLoaded)
            scenes.push_back(scene);
    }
}

bool RuntimeSceneManager::IsSceneWaitingForLoading(const TavloScene& scene) const
{
    return std::find(m_WaitingForLoading.begin(), m_WaitingForLoading.end(), &scene) != m_WaitingForLoading.end();
}

// ---- unloading

bool RuntimeSceneManager::CanUnloadScene(TavloScene& scene)
{
    if (std::find(m_Scenes.begin(), m_Scenes.end(), &scene) == m_Scenes.end())
        return false;
    const TavloScene::LoadingState state = scene.GetLoadingState();
    // An operation is already at work on such a scene, and a second unload would interfere with
    // it.
    if (state == TavloScene::kLoading || state == TavloScene::kUnloading)
        return false;
    // Scenes still loading do not count: with one scene loaded and another loading, the loaded one
    // is refused. A scene in state kNotLoaded passes, since removing it leaves the count as it is.
    if (state == TavloScene::kLoaded && GetLoadedSceneCount() == 1)
    {
        WarningString(Format("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                             "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                             scene.GetPath().c_str(), scene.GetBuildIndex())
                          .c_str());
        return false;
    }
    return true;
}

bool RuntimeSceneManager::UnloadScene(TavloScene& scene)
{
    if (!CanUnloadScene(scene))
        return false;
    scene.SetLoadingState(TavloScene::kUnloading);
    UnloadSceneInternal(scene);
    // Must come last: it can free the record, so the caller may not use the scene after a true
    // result.
    RemoveAndDeleteScene(scene);
    return true;
}

AsyncOperation* RuntimeSceneManager::UnloadSceneAsync(TavloScene& scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    UnloadSceneOperation* operation = new UnloadSceneOperation(scene);
    // Set at once, not when the operation runs. With two scenes loaded, the count falls to 1 here,
    // so a request to unload the other one is refused and a repeated request for this one fails
    // too.
    scene.SetLoadingState(TavloScene::kUnloading);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void RuntimeSceneManager::UnloadSceneInternal(TavloScene& scene)
{
    // The active role passes on before anything is destroyed, so the level managers of another
    // scene are in place during the unload. The first other loaded scene in list order takes over;
    // if there is none, this one stays active until its record is removed.
    if (m_ActiveScene == &scene)
    {
        for (TavloScene* other : m_Scenes)
        {
            if (other != &scene && other->GetLoadingState() == TavloScene::kLoaded)
            {
                ActivateScene(&scene, *other);
                // Leaving the loop here also matters because listeners have just run and may have
                // changed the list being walked.
                break;
            }
        }
    }
    scene.UnloadSceneObjects();
    // Sent after the objects are gone but while the record is still listed, so listeners can still
    // resolve the handle.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(scene.GetHandle());
    scene.UnloadLevelGameManagers();
    scene.SetLoadingState(TavloScene::kNotLoaded);
}

// Only takes the pointer out and keeps the order of the rest. The list's reference is left for the
// caller to release, and the result tells whether there was one.
bool RuntimeSceneManager::RemoveFromList(std::vector<TavloScene*>& list, TavloScene& scene)
{
    auto found = std::find(list.begin(), list.end(), &scene);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

void RuntimeSceneManager::ReleaseAllScenes()
{
    // A scene on both lists holds two references, so it is released once in each loop. No unload
    // notifications are sent here.
    for (TavloScene* scene : m_WaitingForLoading)
        scene->Release();
    m_WaitingForLoading.clear();
    for (TavloScene* scene : m_Scenes)
    {
        scene->ClearRoots();
        scene->Release();
    }
    m_Scenes.clear();
    m_ActiveScene = nullptr;
    m_IntegrationStack.clear();
}

bool RuntimeSceneManager::RemoveAndDeleteScene(TavloScene& scene)
{
    if (!RemoveFromList(m_Scenes, scene))
        return false;
    // A scene that stays active after its unload (no other was loaded) must not be left behind
    // as a dangling active scene once its record goes.
    if (m_ActiveScene == &scene)
        m_ActiveScene = nullptr;
    // The list's reference goes last, after every use of the scene, because it may be the final
    // one.
    scene.Release();
    return true;
}

void RuntimeSceneManager::UnloadAllScenesWithoutDestroyingGameObjects()
{
    // Scripts may not change the list from here: the notifications go out over a copy.
    const std::vector<TavloScene*> scenes = m_Scenes;
    for (TavloScene* scene : scenes)
    {
        if (scene->GetLoadingState() == TavloScene::kLoaded)
            GlobalCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());
    }
    std::vector<TavloScene*> kept;
    // Example: with A loaded, B loading and C unloading, A loses its managers, roots and
    // reference, C only its reference, and B alone stays listed. B has to stay because its load
    // will still be integrated.
    for (TavloScene* scene : m_Scenes)
    {
        switch (scene->GetLoadingState())
        {
        case TavloScene::kLoaded:
            scene->UnloadLevelGameManagers();
            // The roots are only forgotten, not destroyed; destroying the objects is the caller's
            // work, done before this call.
            scene->ClearRoots();
            scene->Release();
            break;
        case TavloScene::kLoading:
            kept.push_back(scene);
            break;
        default:
            scene->Release();
            break;
        }
    }
    m_Scenes.swap(kept);
    // With no active scene, the next load to finish integrating becomes active in
    // EndIntegrateMainThread.
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::ClearAndUnloadWaitingForLoadingScenes()
{
    // Swapped out first, so the member list is already empty when the notifications sent during
    // the unloads run.
    std::vector<TavloScene*> waiting;
    waiting.swap(m_WaitingForLoading);
    for (TavloScene* scene : waiting)
    {
        // The scene list (or the load operation) still holds a reference while it is unloaded.
        const bool listed = std::find(m_Scenes.begin(), m_Scenes.end(), scene) != m_Scenes.end();
        if (listed)
        {
            // The waiting list's reference can go first, since the scene list still holds its own
            // until RemoveAndDeleteScene drops it.
            scene->Release();
            UnloadSceneInternal(*scene);
            RemoveAndDeleteScene(*scene);
        }
        else
        {
            // Off the scene list, the waiting list's reference may be the last, so it is kept
            // until the unload is done.
            UnloadSceneInternal(*scene);
            scene->Release();
        }
    }
}

// ---- activation of a load

void RuntimeSceneManager::BeginIntegrateMainThread(TavloScene& scene)
{
    PushIntegratingScene(&scene);
}

void RuntimeSceneManager::EndIntegrateMainThread(TavloScene& scene)
{
    if (m_IntegrationStack.empty())
        return;
    // The state goes to the scene on top of the stack, while the waiting list is searched for the
    // one passed in. Begin and end calls therefore have to nest properly.
    m_IntegrationStack.back()->SetLoadingState(TavloScene::kLoaded);
    RemoveWaitingForLoadingScene(scene);
    TavloScene* popped = m_IntegrationStack.back();
    m_IntegrationStack.pop_back();
    // Only the first scene to arrive becomes active by itself. An additive load that finishes
    // while another scene is active leaves that one in place.
    if (m_ActiveScene == nullptr && popped->GetLoadingState() == TavloScene::kLoaded)
        ActivateScene(nullptr, *popped);
}

void RuntimeSceneManager::RemoveWaitingForLoadingScene(TavloScene& scene)
{
    // Releases only if the scene was really listed, so calling this for a scene already removed
    // does not drop a reference that belongs to someone else.
    if (RemoveFromList(m_WaitingForLoading, scene))
        scene.Release();
}

// ---- objects that survive single loads

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    // Accepts a game object or a component, which stands for the game object it sits on. Anything
    // else leaves the pointer null and ends in the warning.
    GameObject* gameObject = dynamic_pptr_cast<GameObject>(&object);
    if (gameObject == nullptr)
    {
        if (Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(&object))
            gameObject = component->GetGameObjectPtr();
    }
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // Only a parent disqualifies the object; a game object without a Transform is accepted.
    if (gameObject == nullptr || (transform != nullptr && transform->GetParent() != nullptr))
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    const int instanceID = gameObject->GetInstanceID();
    // Each identifier is listed once. A repeated call adds nothing but still returns true.
    if (std::find(m_DontDestroyOnLoad.begin(), m_DontDestroyOnLoad.end(), instanceID) == m_DontDestroyOnLoad.end())
        m_DontDestroyOnLoad.push_back(instanceID);
    if (transform != nullptr)
        TavloScene::RemoveRootFromScene(*transform, false);
    return true;
}

// Replaces the contents of the set with what CollectPPtrs gathers from each listed object that is
// still alive, and tidies the list on the way.
void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(std::set<int>& instanceIDs)
{
    instanceIDs.clear();
    size_t i = 0;
    while (i < m_DontDestroyOnLoad.size())
    {
        if (Object* object = PPtr<Object>(m_DontDestroyOnLoad[i]).GetPtr())
        {
            CollectPPtrs(*object, instanceIDs);
            ++i;
            continue;
        }
        // Destroyed since: the last identifier takes its place and is examined next.
        m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
        // With 10, 11 and 12 listed and 10 destroyed, the list becomes 12, 11 and index 0 is
        // looked at again, so i must not advance. If the dead identifier is the last one, it is
        // copied onto itself and removed, which ends the loop.
        m_DontDestroyOnLoad.pop_back();
    }
}

void RuntimeSceneManager::ClearDontDestroyOnLoadObjects()
{
    // Forgets the identifiers and frees the list's memory. The objects are neither destroyed nor
    // put back among a scene's roots.
    m_DontDestroyOnLoad.clear_dealloc();
}

bool RuntimeSceneManager::IsLevelManagerOwnedByScene(const GameManager* manager) const
{
    return std::any_of(m_Scenes.begin(), m_Scenes.end(),
                       [manager](const TavloScene* scene) { return scene->HasLevelGameManager(manager); });
}

void RuntimeSceneManager::MarkLevelGameManagerDependencies(GarbageCollectorThreadState& state) const
{
    for (const TavloScene* scene : m_Scenes)
        scene->MarkLevelGameManagerDependencies(state);
}

RuntimeSceneManager& GetSceneManager()
{
    // Code that runs before the runtime's start-up (object-model tests) gets one made on first use.
    if (g_RuntimeSceneManager == nullptr)
        StaticInitializeSceneManager(nullptr);
    return *g_RuntimeSceneManager;
}

// Does not create a manager: the result is null before the first use and after
// StaticDestroySceneManager, so callers must test it.
RuntimeSceneManager* GetSceneManagerPtr()
{
    return g_RuntimeSceneManager;
}

// ---- build information

bool GetHasLateBoundSceneFromAssetBundle(const TavloStr& name, TavloStr& scenePath, TavloStr& levelPath)
{
    if (!GetAssetBundleManager().GetAssetBundleScenePaths(name, scenePath, levelPath))
        return false;
    // Being listed in a bundle is not enough; the level file must also be available to the
    // persistent manager. The two output strings may have been written even when this returns
    // false.
    return GetPersistentManager().HasMemoryOrCachedSerializedFile(std::string(levelPath.data(), levelPath.size()));
}

bool GetSceneBuildInfo(const TavloStr& name, int buildIndex, SceneBuildInfo& info)
{
    // Cleared first, so a reused structure carries nothing over and the test for empty strings
    // near the end can tell whether a scene was found.
    info.scenePath.clear();
    info.levelFile.clear();
    info.sharedAssetsFile.clear();
    info.buildIndex = -1;
    const BuildSettings* settings = GetBuildSettingsPtr();
    const int sceneCount = settings != nullptr ? int(settings->scenes.size()) : 0;
    // Reads the settings without a test, so it may run only with an index below sceneCount.
    // Without settings the count is 0 and no index gets that far.
    const auto fill = [&](int index) {
        info.scenePath = ToTavloStr(settings->scenes[size_t(index)]);
        info.levelFile = ToTavloStr(settings->GetScenePathName(index));
    };
    // Any index other than -1 decides alone and the name is ignored. With three scenes, 0 to 2 are
    // accepted while 3 and -2 fail.
    if (buildIndex != -1)
    {
        info.buildIndex = buildIndex;
        if (buildIndex < 0 || buildIndex >= sceneCount)
            return false;
        fill(buildIndex);
    }
    else
    {
        // Locals, so that a failed bundle lookup leaves the result empty for the build settings to
        // fill.
        TavloStr scenePath;
        TavloStr levelPath;
        // A bundle is asked before the build settings, so a bundled scene wins over a built-in one
        // of the same name. It keeps build index -1.
        if (GetHasLateBoundSceneFromAssetBundle(name, scenePath, levelPath))
        {
            info.scenePath = scenePath;
            info.levelFile = levelPath;
            info.sharedAssetsFile = levelPath + ".sharedAssets";
            // Returns here because the shared assets name further down is made from a build index,
            // which this scene does not have.
            return true;
        }
        if (settings != nullptr)
        {
            info.buildIndex = settings->GetSceneIndex(core::string(name.c_str()));
            if (info.buildIndex >= 0 && info.buildIndex < sceneCount)
                fill(info.buildIndex);
        }
    }
    if (info.scenePath.empty() && info.levelFile.empty())
        return false;
    // Build index 2 gives "sharedassets2.assets". The index is in range here, since the strings
    // are filled only after that check.
    info.sharedAssetsFile = ToTavloStr(Format("sharedassets%d.assets", info.buildIndex));
    return true;
}
