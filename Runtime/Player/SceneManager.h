#pragma once
// RuntimeSceneManager: the scenes the player holds. It owns the list of scenes (in order of
// creation) and the list of scenes waiting for their load to be activated, knows the active scene
// (where new objects go and whose level game managers are current), starts scene loads and unloads
// through the preload manager, finds scenes by handle, name, path or build index, keeps the objects
// that survive single loads, and tells scripts when scenes are loaded, unloaded or made active.
//
// The scene list and the waiting list each hold one reference on their scenes. Main thread only.
#include <set>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/TavloGUID.h"

class AsyncOperation;
class GameManager;
class LoadSceneOperation;
class Object;
class TavloScene;
struct GarbageCollectorThreadState;

// Where a scene's files are: its path, its level file, its shared-assets file (whose local
// identifier 1 is its preload table) and its build index (-1 when it is no build scene).
struct SceneBuildInfo
{
    TavloStr scenePath;
    TavloStr levelFile;
    TavloStr sharedAssetsFile;
    int buildIndex = -1;
};

// The phase timings of one scene load, in milliseconds.
struct SceneLoadTiming
{
    float performTime;
    float integrateMainThreadTime;
    float integrateTimeSlicedTime;
    float totalTime;
};

class RuntimeSceneManager
{
public:
    enum LoadingMode
    {
        kLoadSceneSingle = 0,
        kLoadSceneAdditive = 1,
        kLoadSceneFirstScene = 2
    };

    // Listeners of every finished scene load (the telemetry registers here); at most 64.
    using SceneTimingFunction = void (*)(const SceneLoadTiming& timing, const char* debugName);
    using SceneTimingFunctionUserData = void (*)(void* userData, const SceneLoadTiming& timing, const char* debugName);
    struct SceneTimingListeners
    {
        enum
        {
            kMaxListeners = 64
        };
        struct Entry
        {
            void* function;
            void* userData;
            bool hasUserData;
        };
        Entry entries[kMaxListeners];
        unsigned count;

        bool Register(SceneTimingFunction function);
        bool Register(SceneTimingFunctionUserData function, void* userData);
        void Unregister(SceneTimingFunction function);
        void Unregister(SceneTimingFunctionUserData function, void* userData);
        void Invoke(const SceneLoadTiming& timing, const char* debugName) const;
    };
    static SceneTimingListeners sceneTiming;

    // Registers the script notifications on the global callback lists; the destructor removes them.
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // The first scene of the list with that handle, or null.
    virtual TavloScene* GetScene(int handle);
    // Moves the source's roots after the destination's, then unloads the source (UnloadScene).
    virtual bool MergeScenes(TavloScene& source, TavloScene& destination);

    // ---- loading

    // Loads at once (the caller waits for every queued operation) and answers the new scene.
    TavloScene* LoadScene(const TavloStr& path, const TavloStr& levelFile, const TavloStr& sharedAssetsFile,
                          const TavloGUID& guid, int buildIndex, LoadingMode mode);
    // A new scene, appended to the list and handed out, loaded in the background. The caller owns
    // one reference on the operation.
    LoadSceneOperation* LoadSceneAsync(const TavloStr& path, const TavloStr& levelFile,
                                       const TavloStr& sharedAssetsFile, const TavloGUID& guid, int buildIndex,
                                       LoadingMode mode, bool mustCompleteNextFrame, TavloScene** outScene);
    LoadSceneOperation* LoadSceneAsyncInto(TavloScene& scene, const TavloStr& levelFile, LoadingMode mode,
                                           bool mustCompleteNextFrame);
    // Scripts' entry (mode 0 or 1): null, after one error, when the name or index names no scene.
    LoadSceneOperation* LoadSceneAsyncByNameOrBuildIndex(const TavloStr& name, int buildIndex, LoadingMode mode,
                                                         bool mustCompleteNextFrame);
    // An empty loaded scene with four new level game managers.
    TavloScene* CreateScene();
    // A new empty scene made active, for the objects made before the first scene loads.
    void PrepareNewBootstrapScene();

    // ---- the active scene

    // Refused for a scene that is not loaded or already active.
    bool SetActiveScene(TavloScene& scene);
    // The active scene; when there is none, the scene being integrated; else null.
    TavloScene* GetActiveScene() const;
    // Sets the pointer alone (no checks, no notification).
    void SetActiveSceneDirect(TavloScene* scene) { m_ActiveScene = scene; }
    // The scene whose activation runs (loaded objects' roots go into it), else the active scene.
    TavloScene* GetSceneForLoadedRoots() const;
    // The integration stack without its rules (Begin/EndIntegrateMainThread add them).
    void PushIntegratingScene(TavloScene* scene) { m_IntegrationStack.push_back(scene); }
    void PopIntegratingScene()
    {
        if (!m_IntegrationStack.empty())
            m_IntegrationStack.pop_back();
    }

    // ---- finding scenes (the first match in the list, whatever its state)

    TavloScene* FindSceneByPath(const TavloStr& path) const;
    TavloScene* FindSceneByName(const TavloStr& name) const;
    TavloScene* FindSceneByBuildIndex(int buildIndex) const;
    void GetScenes(const dynamic_array<int>& handles, std::vector<TavloScene*>& scenes);
    // Scenes in state 2.
    int GetLoadedSceneCount() const;
    // Scenes loading, loaded or unloading, in list order.
    void GetLoadedScenes(std::vector<TavloScene*>& scenes) const;
    int GetSceneCount() const { return int(m_Scenes.size()); }
    TavloScene* GetSceneAt(int index) const { return m_Scenes[size_t(index)]; }
    bool IsSceneWaitingForLoading(const TavloScene& scene) const;

    // ---- unloading

    bool CanUnloadScene(TavloScene& scene);
    // At once; false when refused.
    bool UnloadScene(TavloScene& scene);
    // Null when refused; the caller owns one reference on the operation.
    AsyncOperation* UnloadSceneAsync(TavloScene& scene);
    // Roots destroyed, scripts told, level game managers destroyed, state 0.
    void UnloadSceneInternal(TavloScene& scene);
    // Drops the list's reference; false when the scene is not in the list.
    bool RemoveAndDeleteScene(TavloScene& scene);
    // For the world unload: scripts hear of every loaded scene, which is then dropped with its
    // managers, its game objects left alive; scenes still loading stay; no scene stays active.
    void UnloadAllScenesWithoutDestroyingGameObjects();
    // For quitting: every scene waiting for its load is unloaded and dropped.
    void ClearAndUnloadWaitingForLoadingScenes();
    // Process clean-up: both lists drop their references; roots are unlinked, objects left alone.
    void ReleaseAllScenes();

    // ---- activation of a load

    void BeginIntegrateMainThread(TavloScene& scene);
    // The scene becomes loaded and leaves the waiting list; it becomes active when none is.
    void EndIntegrateMainThread(TavloScene& scene);
    void RemoveWaitingForLoadingScene(TavloScene& scene);

    // ---- objects that survive single loads

    // Root game objects (or a component of one) only; the object then belongs to no scene.
    bool DontDestroyOnLoad(Object& object);
    // The surviving objects and everything they reference; forgets destroyed ones.
    void CollectDontDestroyOnLoadObjects(std::set<int>& instanceIDs);
    void ClearDontDestroyOnLoadObjects();
    const dynamic_array<int>& GetDontDestroyOnLoadObjects() const { return m_DontDestroyOnLoad; }

    bool IsLevelManagerOwnedByScene(const GameManager* manager) const;
    void MarkLevelGameManagerDependencies(GarbageCollectorThreadState& state) const;

private:
    void ActivateScene(TavloScene* previous, TavloScene& scene);
    static bool RemoveFromList(std::vector<TavloScene*>& list, TavloScene& scene);

    std::vector<TavloScene*> m_Scenes;
    std::vector<TavloScene*> m_WaitingForLoading;
    TavloScene* m_ActiveScene = nullptr;
    std::vector<TavloScene*> m_IntegrationStack;
    dynamic_array<int> m_DontDestroyOnLoad;
};

// The process's scene manager; made by the runtime's start-up (or on first use before it).
RuntimeSceneManager& GetSceneManager();
RuntimeSceneManager* GetSceneManagerPtr();

// The files of a scene given by build index, or by name when the index is -1.
bool GetSceneBuildInfo(const TavloStr& name, int buildIndex, SceneBuildInfo& info);
// Whether a loaded asset bundle holds the scene and its level file is available.
bool GetHasLateBoundSceneFromAssetBundle(const TavloStr& name, TavloStr& scenePath, TavloStr& levelPath);
