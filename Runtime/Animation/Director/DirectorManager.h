#pragma once
// The one process-wide runner of playable graphs. It advances the clocks of playing controllers
// (EarlyUpdate, and each fixed step for fixed-stage controllers), prepares every bound graph in its
// controller's prepare stage (graphs without managed callbacks on the job system's workers, the
// others on the main thread meanwhile), then calls each stage's player callbacks once with all
// bindings that registered them. Additions requested during a stage, removals and the deletion of
// destroyed playables wait for the start of the next stage, so nothing a stage walks goes away
// under it. It also pools the handle nodes of playables and caches which managed callbacks each
// script playable class overrides.
//
// Main thread, except Tick and the prepare traversals, which run on workers; the add, removal and
// destruction queues may be pushed from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Animation/Director/ConnectionPool.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

// The managed callbacks a script playable class overrides; a null method is one it does not.
struct PlayableScriptMethods
{
    enum Slot
    {
        kPrepareFrame = 0,
        kProcessFrame,
        kOnSetTime,
        kOnSetPlayState,
        kOnDestroy,
        kCount
    };
    ScriptingMethodMono methods[kCount];
};

class DirectorManager
{
public:
    // Nodes made at start-up carry this version, those made later HPlayable::kFirstNodeVersion.
    static constexpr uint32_t kPooledNodeVersion = 11;
    static constexpr int kPooledNodeCount = 128;

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // A node for playable: the last one freed (with its version), else a new one at
    // HPlayable::kFirstNodeVersion.
    HNode* AcquireNode(Playable* playable);
    // Back to the pool: the node forgets its playable and its version goes up, so every handle
    // made before reads invalid.
    void FreeNode(HNode* node);

    // Marks the playable and its whole input subtree, cuts it from the playable it feeds and
    // queues the controllers that play it for removal; all of them are deleted by the next stage.
    bool CanScheduleForDestruction(const Playable* playable) const;
    void ScheduleForDestruction(Playable* playable);
    void DestroyPendingPlayables();
    size_t GetPendingDestructionCount() const;

    // Outside a stage a controller is added at once, inside one at the next stage's start; a
    // removal always waits for the next stage.
    void ScheduleForAdd(PlayableController* controller);
    void ScheduleForRemoval(PlayableController* controller);
    void AddToManager(PlayableController* controller);
    void RemoveFromManager(PlayableController* controller);
    // At once: the controllers bound to this player only.
    void RemoveFromManager(DirectorPlayer* player);
    void AddScheduledPlayableControllers();
    // Applies queued removals and frees the controllers marked destroyed.
    void StopScheduledPlayableControllers();

    // The player-loop work: EarlyUpdate's clock step, a fixed step's clock step, one stage.
    void OnAdvanceTime();
    void OnFixedAdvanceTime();
    void ExecuteStage(DirectorStage stage);
    bool IsExecutingStage() const { return m_IsExecutingStage; }
    // Leaving play: queues drained, the class cache forgotten.
    void OnExitPlayMode();

    // 1 or more: the class's record; -1: the class overrides none of the callbacks.
    int16_t CacheScriptingMethodsForClass(MonoClass* klass);
    const PlayableScriptMethods& GetScriptMethods(int16_t index) const { return m_ScriptMethods[size_t(index - 1)]; }

    // Binds handle to the object, lets the playable keep a class object, then runs the object's
    // default constructor (an exception either call throws is logged). A value type takes the
    // handle as its first bytes (node address, then version), a class through its "SetHandle"
    // (version, node address) when it has one. False only for a null object.
    bool FinishConstruction(MonoObject* object, const HPlayable& handle);
    // A new generic playable (no script object) and its handle. The class is not used: such a
    // playable stands for the core Playable class.
    HPlayable ConstructPlayableOfClass(MonoClass* klass);
    // 1, 2, 3, ... for the life of the process; safe from any thread.
    static uint32_t GenerateUniqueId() { return s_NextUniqueId.fetch_add(1, std::memory_order_relaxed) + 1; }

    // What the stages hold, for tests and diagnostics.
    size_t GetAdvanceTimeControllerCount() const { return m_AdvanceTimeJobs.size(); }
    size_t GetFixedAdvanceTimeControllerCount() const { return m_FixedAdvanceTimeJobs.size(); }
    size_t GetPrepareJobCount(DirectorStage stage, bool onWorkers) const;
    size_t GetFreeNodeCount() const { return m_FreeNodes.size(); }
    ConnectionPool& GetConnectionPool() { return m_ConnectionPool; }

    // Fills (or empties) the director's nine player-loop slots.
    static void InitializeClass();
    static void CleanupClass();

private:
    struct ProcessFrameJobGroup
    {
        DirectorStageCallback m_Callback = nullptr;
        std::vector<DirectorJob> m_Jobs;
    };

    static void PrepareFrameJob(void* userData, unsigned index);
    static void AdvanceTimeJob(void* userData, unsigned index);
    static void FixedAdvanceTimeJob(void* userData, unsigned index);
    static void PrepareStep(DirectorJob& job);
    void ScheduleSubtreeForDestruction(Playable* playable);
    void RunForEach(std::vector<PlayableController*>& controllers, void (*function)(void*, unsigned));

    std::vector<DirectorJob> m_PrepareFrameJobs[kDirectorStageCount];
    std::vector<DirectorJob> m_MainThreadPrepareFrameJobs[kDirectorStageCount];
    std::vector<ProcessFrameJobGroup> m_ProcessFrameJobGroups[kDirectorStageCount];
    std::vector<PlayableController*> m_AdvanceTimeJobs;
    std::vector<PlayableController*> m_FixedAdvanceTimeJobs;
    std::map<MonoClass*, int16_t> m_ScriptMethodsIndices;
    std::vector<PlayableScriptMethods> m_ScriptMethods;
    bool m_IsExecutingStage = false;
    std::vector<DirectorJob> m_StageJobs; // a group's jobs while its callback runs

    mutable Mutex m_QueueMutex;
    std::vector<PlayableController*> m_PlayableControllersScheduledForAdd;
    std::vector<PlayableController*> m_PlayableControllersScheduledForRemoval;
    std::vector<Playable*> m_PlayablesBeingRemoved;

    std::vector<HNode*> m_AllNodes;
    std::vector<HNode*> m_FreeNodes;

    // Declared before the pending playables are deleted in the destructor's body, destroyed after.
    ConnectionPool m_ConnectionPool;

    static std::atomic<uint32_t> s_NextUniqueId;

    float m_DeltaTime = 0.0f;
    float m_DspTime = 0.0f;
    float m_UnscaledDeltaTime = 0.0f;
    float m_FixedDeltaTime = 0.0f;
};

DirectorManager& GetDirectorManager();
