/*
 * Loads a scene in two halves. Perform, on the loading thread, reads the preload list, the shared
 * assets and the level file, and sorts the results into two queues, the time-sliced one and
 * m_AwakeQueue. On the main thread IntegrateTimeSliced drains the first, then IntegrateMainThread
 * activates the scene by its loading mode and awakes the second. m_SceneInstanceIDs carries the
 * level's identifiers from Perform to the world unload. The scene pointer holds until
 * IntegrateMainThread releases it, so whatever reads m_Scene has to run before that.
 */
#include "Runtime/Player/LoadSceneOperation.h"

#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/SaveAndLoadHelper.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
std::string ToStd(const TavloStr& text)
{
    return std::string(text.data(), text.size());
}
} // namespace

LoadSceneOperation::LoadSceneOperation(TavloScene& scene, const TavloStr& levelPath,
                                       RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame)
    : m_Scene(&scene), m_LevelPath(levelPath), m_AwakeQueue(kMemSerialization), m_LoadingMode(mode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    scene.Retain();
}

LoadSceneOperation::~LoadSceneOperation()
{
    ReleaseScene();
}

// Runs at the end of integration and again from the destructor; clearing the pointer makes the
// second call do nothing, so the constructor's Retain is matched by one Release.
void LoadSceneOperation::ReleaseScene()
{
    if (m_Scene != nullptr)
        m_Scene->Release();
    m_Scene = nullptr;
}

void LoadSceneOperation::Perform()
{
    if (SubstanceSystem* substance = GetSubstanceSystemPtr())
        substance->loadCount.fetch_add(1, std::memory_order_relaxed);
    PersistentManager& manager = GetPersistentManager();
    const std::string sharedAssetsPath = ToStd(m_Scene->GetSharedAssetsPath());
    const std::string levelPath = ToStd(m_LevelPath);

    // The preload table (local identifier 1 of the shared assets) and what its bundles add.
    dynamic_array<int>& preload = m_InstanceIDsToLoad;
    preload.clear();
    if (!sharedAssetsPath.empty())
    {
        const int tableID = manager.GetInstanceIDFromPathAndFileID(sharedAssetsPath, 1);
        LockObjectCreation();
        Object* table = Object::IDToPointer(tableID);
        UnlockObjectCreation();
        // A table already in memory is used as it is; otherwise it is read from the file. An
        // object of another type leaves the preload list empty.
        if (table == nullptr)
            table = manager.ReadObjectThreaded(tableID);
        if (PreloadData* preloadData = dynamic_pptr_cast<PreloadData>(table))
        {
            preloadData->GetInstanceIDArray(preload);
            GetAssetBundleManager().CollectPreloadDataDependencies(nullptr, preloadData->m_Dependencies, false,
                                                                   preload);
        }
    }

    const std::string loadError = manager.GetLoadErrorMessageFromPath(levelPath);
    if (!loadError.empty())
        ErrorString(loadError.c_str());

    // The level file's objects in stored order, without global managers; the awake queue gets the
    // known types that are not left to time-sliced integration.
    dynamic_array<long long> fileIDs(kMemTempAlloc);
    dynamic_array<const Tavlo::Type*> types(kMemTempAlloc);
    manager.Lock();
    manager.GetAllFileIDsAndTypesFromPath(levelPath, fileIDs, types);
    manager.Unlock();
    dynamic_array<long long> toLoad(kMemTempAlloc);
    dynamic_array<int> awakePositions(kMemTempAlloc);
    toLoad.reserve(fileIDs.size());
    for (size_t i = 0; i < fileIDs.size(); ++i)
    {
        // An entry without a known type is still loaded, but gets no position in awakePositions.
        const Tavlo::Type* type = i < types.size() ? types[i] : nullptr;
        if (type != nullptr && type->IsDerivedFrom<GlobalGameManager>())
            continue;
        // The position is the index the object is about to take in toLoad. With a global manager,
        // a plain object, a time-slicable asset and another plain object, toLoad keeps the last
        // three and awakePositions holds 0 and 2.
        if (type != nullptr && !IsTimeslicableSceneAsset(type))
            awakePositions.push_back(int(toLoad.size()));
        toLoad.push_back(fileIDs[i]);
    }

    // 30 preloads and 70 level objects give a total of 100. Shared-assets objects outside the
    // preload list are not counted in it; the clamp in ItemProcessed keeps such extras from
    // passing 0.9.
    LoadProgress progress(GetProgressTarget(), 0.9f, float(preload.size() + toLoad.size()));
    progress.AddCallback(AddToTimeSliceAwakeFromLoadQueueProgressCallback, &m_TimeSliceAwakeQueue);
    manager.LoadObjectsThreaded(preload.data(), int(preload.size()), progress);
    if (!sharedAssetsPath.empty())
    {
        manager.LoadFileCompletelyThreaded(sharedAssetsPath, nullptr, nullptr, -1, false, progress);
        manager.ExtractTimeSliceAwakeFromLoadQueue(m_TimeSliceAwakeQueue);
    }

    manager.Lock();
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    // Entries the read leaves unfilled stay zero, and PlayerLoadSceneFromThread skips zeros.
    instanceIDs.resize_initialized(toLoad.size(), 0);
    // With preallocation: the scene's objects take one block of identifiers and are read as not
    // persistent, so its game objects can be active once awake (stored objects never are).
    if (!toLoad.empty())
        manager.LoadFileCompletelyThreaded(levelPath, toLoad.data(), instanceIDs.data(), int(toLoad.size()), true,
                                           progress);
    m_SceneInstanceIDs.assign(instanceIDs.begin(), instanceIDs.end());
    dynamic_array<int> awakeIDs(kMemTempAlloc);
    awakeIDs.reserve(awakePositions.size());
    // instanceIDs runs parallel to toLoad, so positions 0 and 2 pick the identifiers of its first
    // and third objects.
    for (int position : awakePositions)
        awakeIDs.push_back(instanceIDs[size_t(position)]);
    manager.ExtractAwakeFromLoadQueue(awakeIDs.data(), int(awakeIDs.size()), m_AwakeQueue);
    manager.ExtractTimeSliceAwakeFromLoadQueue(m_TimeSliceAwakeQueue);
    UnloadStreams(false);
    manager.Unlock();
    preload.clear_dealloc();
    // The last tenth is left for IntegrateMainThread, which sets 1 after activation.
    SetProgress(0.9f);
}

void LoadSceneOperation::UnloadStreams(bool)
{
    PersistentManager& manager = GetPersistentManager();
    for (const std::string& path : {ToStd(m_LevelPath), ToStd(m_Scene->GetSharedAssetsPath())})
    {
        if (!path.empty() && !manager.HasMemoryOrCachedSerializedFile(path))
            manager.UnloadStream(path, true);
    }
}

bool LoadSceneOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (!LoadOperation::IntegrateTimeSliced(budgetMilliseconds))
        return false;
    if (m_TimeSlicedIntegrationFinished || GetStatus() != kStatusPerformed)
        return true;
    // The first call that finds the work done after Perform sets the flag and returns false; the
    // next one passes the test above and returns true. Before the performed status is reached,
    // finished work returns true at once.
    m_TimeSlicedIntegrationFinished = true;
    return false;
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.BeginIntegrateMainThread(*m_Scene);
    LoadOperation::IntegrateMainThread();
    switch (m_LoadingMode)
    {
    case RuntimeSceneManager::kLoadSceneSingle:
        PlayerLoadSceneFromThread();
        break;
    case RuntimeSceneManager::kLoadSceneAdditive:
        m_AwakeQueue.RegisterObjectInstanceIDs();
        CompleteAwakeSequence();
        break;
    case RuntimeSceneManager::kLoadSceneFirstScene:
        PlayerLoadSceneFromThread();
        if (Object* physics = GetGameManagerIfExists(ManagerContext::kPhysicsManager))
            physics->AwakeFromLoad(kDefaultAwakeFromLoad);
        break;
    }
    scenes.EndIntegrateMainThread(*m_Scene);
    // EndIntegrateMainThread needs the scene, so the reference goes only after it; GetScene
    // returns null from here on.
    ReleaseScene();
    CleanupMemory();
    SetProgress(1.0f);
}

void LoadSceneOperation::PlayerLoadSceneFromThread()
{
    // What survives: the kept objects and everything they reference, shielded from the world unload
    // by the hide flag; only the objects that lacked it get it, and lose it again afterwards.
    std::set<int> kept;
    GetSceneManager().CollectDontDestroyOnLoadObjects(kept);
    std::vector<int> flagged;
    for (int instanceID : kept)
    {
        Object* object = PPtr<Object>(instanceID).GetPtr();
        // An object that already had the flag is left out of flagged, so the loop after the unload
        // does not strip it.
        if (object == nullptr || (object->GetHideFlags() & kWorldUnloadProtectedHideFlag) != 0)
            continue;
        // Straight into the flag word: a game object would pass its flags on to its components.
        object->Object::SetHideFlags(object->GetHideFlags() | kWorldUnloadProtectedHideFlag);
        flagged.push_back(instanceID);
    }
    // Objects of the new scene integrated before this (with what a damaged asset's broken links
    // made the loading queue integrate early) are not the old world's: unloaded, their hierarchies
    // would free children still waiting in this scene's queue.
    for (int instanceID : m_SceneInstanceIDs)
    {
        Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
        if (object == nullptr || !object->Is<GameObject>() || (object->GetHideFlags() & kWorldUnloadProtectedHideFlag) != 0)
            continue;
        object->Object::SetHideFlags(object->GetHideFlags() | kWorldUnloadProtectedHideFlag);
        flagged.push_back(instanceID);
    }
    if (IAudio* audio = GetIAudio())
        audio->PauseVideoTextures();
    UnloadGameScene();
    for (int instanceID : flagged)
    {
        // Looked up again by identifier, since an object may be gone after the unload and a stored
        // pointer would dangle.
        if (Object* object = Object::IDToPointer(instanceID))
            object->Object::SetHideFlags(object->GetHideFlags() & ~kWorldUnloadProtectedHideFlag);
    }
    PlatformResetInput();
    m_AwakeQueue.RegisterObjectInstanceIDs();
    CompleteAwakeSequence();
    CleanupAfterLoad();
    if (m_LoadingMode != RuntimeSceneManager::kLoadSceneFirstScene)
    {
        MessageData data;
        // The message carries the build index as an int and is sent only once the awake sequence
        // has run.
        data.SetData(m_Scene->GetBuildIndex(), GetBuiltinTypeRecord("int"));
        SendMessageToEveryone(MessageIdentifier::kLevelWasLoaded, data);
    }
    GlobalCallbacks::Get().didLoadLevel.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidFinishLoadingScene();
}

void LoadSceneOperation::CompleteAwakeSequence()
{
    m_Scene->ExtractLevelGameManagers(m_AwakeQueue);
    // An additive load leaves the current level managers in place; otherwise the new ones are
    // registered before the callbacks and the awake below run.
    if (m_LoadingMode != RuntimeSceneManager::kLoadSceneAdditive)
        m_Scene->RegisterLevelGameManagersWithManagerContext();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedBeforeAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, int(m_LoadingMode));
    m_AwakeQueue.PersistentManagerAwakeFromLoad();
    // Listeners get the same queue as before the awake, so it must keep its contents until
    // CleanupMemory.
    callbacks.sceneLoadedAfterAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, int(m_LoadingMode));
}

void LoadSceneOperation::CleanupMemory()
{
    m_AwakeQueue.Clear();
    // IntegrateMainThread has already freed these blocks through the base class, and the
    // destructor does so again, so FreeAllBlocks must accept a queue with none left.
    m_TimeSliceAwakeQueue.FreeAllBlocks();
}

void LoadSceneOperation::SetFinalTiming(float perform, float integrateMainThread, float integrateTimeSliced,
                                        float total)
{
    const SceneLoadTiming timing = {perform, integrateMainThread, integrateTimeSliced, total};
    // The name pointer belongs to this local string: a listener that keeps the name must copy it.
    const std::string name = GetDebugName();
    RuntimeSceneManager::sceneTiming.Invoke(timing, name.c_str());
}
