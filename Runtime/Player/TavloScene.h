#pragma once
// TavloScene: one scene held by the player: the handle scripts use, its path and name, the file of
// its preload table, its build index, its loading state, the list of its root transforms (an
// intrusive list through each root's TransformSceneNode, iterated from the first appended) and its
// four level game managers (manager-context slots 24-27).
//
// Reference-counted: the scene manager's scene list, its waiting list and a load operation each
// hold one; the last Release destroys the record. Destroying a scene touches neither its objects
// nor its transforms: the scene manager unloads or clears the roots first. Main thread only, except
// the reference count.
#include <cstddef>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Objects/Transform.h"

class AwakeFromLoadQueue;
class GameManager;
struct GarbageCollectorThreadState;

class TavloScene : public ThreadSharedObject
{
public:
    enum LoadingState
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3
    };
    enum
    {
        kFirstLevelManagerSlot = 24,
        kLevelManagerCount = 4
    };

    TavloScene(int handle = 0, const TavloStr& path = TavloStr(), const TavloStr& sharedAssetsPath = TavloStr(),
               const TavloGUID& guid = TavloGUID(), int buildIndex = -1);
    ~TavloScene() override;

    // The name becomes the path's last component without its extension.
    void SetPathAndGUID(const TavloStr& path, const TavloGUID& guid);
    void SetName(const TavloStr& name) { m_Name = name; }
    void SetLoadingState(LoadingState state) { m_LoadingState = state; }

    int GetHandle() const { return m_Handle; }
    const TavloStr& GetPath() const { return m_Path; }
    const TavloStr& GetName() const { return m_Name; }
    const TavloStr& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const TavloGUID& GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    LoadingState GetLoadingState() const { return m_LoadingState; }

    // Appends the root unless it already is in a root list, and sets its scene.
    static void AddRootToScene(TavloScene& scene, Transform& transform);
    // Unlinks the root when it is in a list and clears its scene; the flag is not used.
    static void RemoveRootFromScene(Transform& transform, bool);
    void ClearRoots();
    // Moves every root of source to the end of this scene's list, in order; source is left empty.
    void TakeRootsFrom(TavloScene& source);

    bool IsEmpty() const { return m_Roots.next == &m_Roots; }
    size_t GetRootCount() const;
    // The roots in list order.
    template<class F>
    void ForEachRoot(F&& function) const
    {
        for (const TransformSceneNode* node = m_Roots.next; node != &m_Roots; node = node->next)
            function(*node->owner);
    }

    // Destroys the game objects of the roots, first added first. A destruction that is refused (or
    // that leaves its root in place) does not stop the walk: whatever is still listed afterwards is
    // unlinked, so no transform keeps pointing at the unloaded scene.
    void UnloadSceneObjects();

    // Level game managers, by manager slot 24-27.
    GameManager* GetLevelGameManager(int slot) const;
    int GetLevelGameManagerInstanceID(int slot) const { return m_LevelGameManagers[slot - kFirstLevelManagerSlot]; }
    bool HasLevelGameManager(const GameManager* manager) const;
    void MarkLevelGameManagerDependencies(GarbageCollectorThreadState& state) const;
    // Slots whose object exists go into the manager context; the others keep what it held.
    void RegisterLevelGameManagersWithManagerContext() const;
    // Takes each slot's manager from the queue's game-manager group (the first of exactly the slot's
    // type); a slot left without one gets a new manager.
    void ExtractLevelGameManagers(AwakeFromLoadQueue& queue);
    void CreateLevelGameManagers();
    void UnloadLevelGameManagers();

private:
    int m_Handle;
    TavloStr m_Path;
    TavloStr m_Name;
    TavloStr m_SharedAssetsPath;
    TavloGUID m_GUID;
    int m_BuildIndex;
    LoadingState m_LoadingState = kNotLoaded;
    int m_LevelGameManagers[kLevelManagerCount] = {};
    TransformSceneNode m_Roots; // sentinel
};
