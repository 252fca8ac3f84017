/*
 * Turns each playable controller into flat job arrays and runs them stage by stage. AddToManager
 * files a controller in one clock list and each of its bindings in one prepare array, plus a
 * callback group for each stage its player registers; RemoveFromManager undoes this. The
 * player-loop slots lead to OnAdvanceTime, OnFixedAdvanceTime and ExecuteStage, which starts by
 * applying the queues of additions, removals and deletions in that order. Handle nodes are
 * recycled with a raised version, not deleted, until the manager itself goes.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Jobs/SharedIndexRun.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

const HPlayable HPlayable::Null = {nullptr, HPlayable::kFirstNodeVersion};

namespace
{
// Indexed by PlayableScriptMethods::Slot, so the order must follow that enum; two swapped names
// would file each method in the other's slot.
const char* const kScriptMethodNames[PlayableScriptMethods::kCount] = {"PrepareFrame", "ProcessFrame", "OnSetTime",
                                                                       "OnSetPlayState", "OnDestroy"};

// The last item overwrites the found one: removing b from {a, b, c, d} leaves {a, d, c}. One match
// at most goes, and false means there was none.
template<class T>
bool RemoveSwapBack(std::vector<T>& items, const T& item)
{
    auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end())
        return false;
    *found = items.back();
    items.pop_back();
    return true;
}

// Every job of the controller leaves, the last job taking its place: order is not kept.
void RemoveControllerFromArray(std::vector<DirectorJob>& jobs, const PlayableController* controller)
{
    for (size_t i = 0; i < jobs.size();)
    {
        if (jobs[i].m_PlayableController == controller)
        {
            // The index stays put, since the job just moved in from the back has not been checked
            // yet.
            jobs[i] = jobs.back();
            jobs.pop_back();
        }
        else
            ++i;
    }
}

// Picks the time step for one controller. A mode outside the three cases gets 0, so its Tick still
// runs but is given no time.
float StepFor(const PlayableController& controller, float dsp, float game, float unscaled)
{
    switch (controller.GetTimeUpdateMode())
    {
    case kDirectorUpdateModeDSPClock:
        return dsp;
    case kDirectorUpdateModeGameTime:
        return game;
    case kDirectorUpdateModeUnscaledGameTime:
        return unscaled;
    default:
        return 0.0f;
    }
}
} // namespace

DirectorManager::DirectorManager()
{
    m_ConnectionPool.InitializePool(0, 1.0f);
    m_AllNodes.reserve(kPooledNodeCount);
    for (int i = 0; i < kPooledNodeCount; ++i)
    {
        HNode* node = TAVLO_NEW(HNode, kMemDirector);
        node->m_Version = kPooledNodeVersion;
        // m_AllNodes keeps the node until the destructor deletes it; m_FreeNodes just says that it
        // is idle.
        m_AllNodes.push_back(node);
        m_FreeNodes.push_back(node);
    }
}

DirectorManager::~DirectorManager()
{
    // Does what the start of a next stage would have done, in the same order as ExecuteStage.
    AddScheduledPlayableControllers();
    StopScheduledPlayableControllers();
    DestroyPendingPlayables();
    // Nodes go last, because DestroyPendingPlayables still writes to them through FreeNode.
    for (HNode* node : m_AllNodes)
        TAVLO_DELETE(node, kMemDirector);
}

HNode* DirectorManager::AcquireNode(Playable* playable)
{
    HNode* node = nullptr;
    if (!m_FreeNodes.empty())
    {
        node = m_FreeNodes.back();
        m_FreeNodes.pop_back();
    }
    else
    {
        node = TAVLO_NEW(HNode, kMemDirector);
        node->m_Version = HPlayable::kFirstNodeVersion;
        m_AllNodes.push_back(node);
    }
    node->m_Playable = playable;
    return node;
}

void DirectorManager::FreeNode(HNode* node)
{
    if (node == nullptr)
        return;
    node->m_Playable = nullptr;
    // A handle taken at version 11 stops matching once the node reads 12, even when the node
    // serves another playable by then.
    ++node->m_Version;
    m_FreeNodes.push_back(node);
}

bool DirectorManager::CanScheduleForDestruction(const Playable* playable) const
{
    return playable != nullptr && !playable->IsScheduledForDestruction();
}

void DirectorManager::ScheduleSubtreeForDestruction(Playable* playable)
{
    if (!CanScheduleForDestruction(playable))
        return;
    // Marked before the recursion, so a playable reached by two paths is queued, and later
    // deleted, once.
    playable->m_Scheduled = true;
    for (size_t j = 0; j < playable->m_Connections->m_Inputs.size(); ++j)
    {
        Playable* input = playable->m_Connections->m_Inputs[j].input;
        if (input == nullptr)
            continue;
        // The input was read before this cut and is used after it, since the cut works on that
        // same slot.
        Playable::Disconnect(playable, int(j));
        ScheduleSubtreeForDestruction(input);
    }
    // Locked after the recursion, as each level takes the mutex for itself. Inputs are therefore
    // queued ahead of what they feed: for A with leaf inputs B and C the order is B, C, A.
    AutoLock lock(m_QueueMutex);
    m_PlayablesBeingRemoved.push_back(playable);
}

void DirectorManager::ScheduleForDestruction(Playable* playable)
{
    if (!CanScheduleForDestruction(playable))
        return;
    // Nothing may point at it when it is deleted: the input it feeds is emptied now, and the
    // controllers that play it leave before the next stage deletes it.
    playable->DisconnectOutputs();
    auto queueControllersOf = [&](const std::vector<PlayableController*>& controllers)
    {
        for (PlayableController* controller : controllers)
        {
            if (controller->DoesPlayableExists(playable))
                ScheduleForRemoval(controller);
        }
    };
    queueControllersOf(m_AdvanceTimeJobs);
    queueControllersOf(m_FixedAdvanceTimeJobs);
    // Controllers still waiting to be added are in neither clock list, so they are checked as
    // well. Working on a copy lets the lock go before ScheduleForRemoval takes the same mutex.
    std::vector<PlayableController*> adding;
    {
        AutoLock lock(m_QueueMutex);
        adding = m_PlayableControllersScheduledForAdd;
    }
    queueControllersOf(adding);
    ScheduleSubtreeForDestruction(playable);
}

void DirectorManager::DestroyPendingPlayables()
{
    // A destructor may schedule more (delete-on-disconnect): take the queue until it stays empty.
    for (;;)
    {
        std::vector<Playable*> pending;
        {
            // The swap empties the queue and releases the mutex before any destructor runs,
            // because a destructor may push to this queue again.
            AutoLock lock(m_QueueMutex);
            pending.swap(m_PlayablesBeingRemoved);
        }
        if (pending.empty())
            return;
        for (Playable* playable : pending)
        {
            // Runs while the playable still has its node; the node is given back just after.
            playable->DeallocateResources();
            if (playable->m_Node != nullptr)
            {
                FreeNode(playable->m_Node);
                // Cleared so that nothing run by Delete can reach a node that is already back in
                // the pool.
                playable->m_Node = nullptr;
            }
            Playable::Delete(playable);
        }
    }
}

size_t DirectorManager::GetPendingDestructionCount() const
{
    AutoLock lock(m_QueueMutex);
    return m_PlayablesBeingRemoved.size();
}

void DirectorManager::ScheduleForAdd(PlayableController* controller)
{
    // Outside a stage nothing walks the job arrays, so they may change at once. Inside one, a
    // push_back could move an array that workers or the callback loop are reading.
    if (!m_IsExecutingStage)
    {
        AddToManager(controller);
        return;
    }
    AutoLock lock(m_QueueMutex);
    m_PlayableControllersScheduledForAdd.push_back(controller);
}

void DirectorManager::ScheduleForRemoval(PlayableController* controller)
{
    AutoLock lock(m_QueueMutex);
    // One entry per controller: StopScheduledPlayableControllers deletes destroyed controllers as
    // it walks the list, and a second entry would lead it to freed memory.
    if (std::find(m_PlayableControllersScheduledForRemoval.begin(), m_PlayableControllersScheduledForRemoval.end(),
                  controller) == m_PlayableControllersScheduledForRemoval.end())
        m_PlayableControllersScheduledForRemoval.push_back(controller);
}

void DirectorManager::AddToManager(PlayableController* controller)
{
    // The prepare stage also decides the clock: fixed-update controllers tick with the fixed step,
    // those of other stages once a frame.
    const DirectorStage stage = controller->GetPrepareStage();
    if (stage == kDirectorFixedUpdate)
        m_FixedAdvanceTimeJobs.push_back(controller);
    else
        m_AdvanceTimeJobs.push_back(controller);

    std::vector<DirectorPlayer*> players;
    std::vector<Playable*> playables;
    std::vector<int> ports;
    // These arrays and the hashes run in parallel: entry i of each describes the same binding, so
    // none may be shorter than players.
    controller->GetBindingInfo(players, playables, ports);
    const std::vector<uint64_t>& hashes = controller->GetTopologyHashes();
    // The flag is read when the controller is added; changing it later does not move jobs already
    // filed.
    std::vector<DirectorJob>& prepare = controller->GetFrameData().m_IsMultithreadable
                                            ? m_PrepareFrameJobs[stage]
                                            : m_MainThreadPrepareFrameJobs[stage];
    std::vector<StageDesc> stages;
    for (size_t i = 0; i < players.size(); ++i)
    {
        // The hash stored here is the baseline that PrepareStep compares the graph with.
        const DirectorJob job{controller, players[i], ports[i], playables[i], hashes[i]};
        prepare.push_back(job);
        stages.clear();
        players[i]->GetStages(stages);
        for (const StageDesc& desc : stages)
        {
            std::vector<ProcessFrameJobGroup>& groups = m_ProcessFrameJobGroups[desc.m_Stage];
            // Groups are matched by callback pointer and new ones go to the end, so a stage calls
            // its callbacks in the order they were first registered. Two controllers with 2 and 3
            // bindings to one callback lead to a single call with 5 jobs.
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const ProcessFrameJobGroup& g) { return g.m_Callback == desc.m_Callback; });
            if (group == groups.end())
            {
                groups.push_back(ProcessFrameJobGroup{desc.m_Callback, {}});
                group = groups.end() - 1;
            }
            // The hash is 0 because PrepareStep, the one place that compares hashes, works on the
            // prepare arrays and not on these jobs.
            group->m_Jobs.push_back(DirectorJob{controller, players[i], ports[i], playables[i], 0});
        }
    }
}

void DirectorManager::RemoveFromManager(PlayableController* controller)
{
    const bool timed = RemoveSwapBack(m_AdvanceTimeJobs, controller);
    const bool fixed = RemoveSwapBack(m_FixedAdvanceTimeJobs, controller);
    // The clock lists double as the membership test: a controller in neither has no jobs to
    // remove, so removing it twice does no harm.
    if (!timed && !fixed)
        return;
    // Must still be the stage AddToManager saw, since no other stage's prepare arrays are
    // searched. Both arrays of that stage are, so the multithreading flag does not matter here.
    const DirectorStage stage = controller->GetPrepareStage();
    RemoveControllerFromArray(m_PrepareFrameJobs[stage], controller);
    RemoveControllerFromArray(m_MainThreadPrepareFrameJobs[stage], controller);
    // A player may register callbacks in several stages, so each stage is searched. Emptied groups
    // stay and keep their place in the call order; ExecuteStage skips them.
    for (std::vector<ProcessFrameJobGroup>& groups : m_ProcessFrameJobGroups)
    {
        for (ProcessFrameJobGroup& group : groups)
            RemoveControllerFromArray(group.m_Jobs, controller);
    }
}

void DirectorManager::RemoveFromManager(DirectorPlayer* player)
{
    // Collected first and removed afterwards, because a removal reorders the very lists being
    // walked.
    std::vector<PlayableController*> servingOnlyPlayer;
    for (const std::vector<PlayableController*>* list : {&m_AdvanceTimeJobs, &m_FixedAdvanceTimeJobs})
    {
        for (PlayableController* controller : *list)
        {
            const std::vector<DirectorPlayer*>& players = controller->GetPlayers();
            // all_of is true for an empty range, so without the first test a controller with no
            // players would match any player. One bound to {p, p} leaves with p, one bound to {p,
            // q} stays.
            if (!players.empty() &&
                std::all_of(players.begin(), players.end(), [&](const DirectorPlayer* p) { return p == player; }))
                servingOnlyPlayer.push_back(controller);
        }
    }
    for (PlayableController* controller : servingOnlyPlayer)
        RemoveFromManager(controller);
}

void DirectorManager::AddScheduledPlayableControllers()
{
    std::vector<PlayableController*> adding;
    {
        // Held just for the swap: AddToManager calls into controllers and players, which should
        // not happen under the queue lock.
        AutoLock lock(m_QueueMutex);
        adding.swap(m_PlayableControllersScheduledForAdd);
    }
    for (PlayableController* controller : adding)
        AddToManager(controller);
}

void DirectorManager::StopScheduledPlayableControllers()
{
    std::vector<PlayableController*> removing;
    {
        AutoLock lock(m_QueueMutex);
        removing.swap(m_PlayableControllersScheduledForRemoval);
    }
    for (PlayableController* controller : removing)
    {
        // Taken out of the job arrays before a possible delete, since these hold plain pointers to
        // the controller.
        RemoveFromManager(controller);
        if (controller->IsDestroyed())
            TAVLO_DELETE(controller, kMemDirector);
    }
}

namespace
{
constexpr int kMinimumGraphsPerJob = 4;
}

void DirectorManager::RunForEach(std::vector<PlayableController*>& controllers, void (*function)(void*, unsigned))
{
    if (controllers.empty())
        return;
    // Without a job queue the same function runs here, index by index, with the same arguments the
    // workers would get.
    if (!JobQueueCreated())
    {
        for (unsigned i = 0; i < controllers.size(); ++i)
            function(this, i);
        return;
    }
    RunSharedIndexRun(function, this, int(controllers.size()), kMinimumGraphsPerJob);
}

// Ticks one controller by index. The time steps were stored in the manager before the run started,
// so workers just read them, and each index has its own controller.
void DirectorManager::AdvanceTimeJob(void* userData, unsigned index)
{
    DirectorManager& manager = *static_cast<DirectorManager*>(userData);
    PlayableController& controller = *manager.m_AdvanceTimeJobs[index];
    controller.Tick(StepFor(controller, manager.m_DspTime, manager.m_DeltaTime, manager.m_UnscaledDeltaTime));
}

void DirectorManager::FixedAdvanceTimeJob(void* userData, unsigned index)
{
    DirectorManager& manager = *static_cast<DirectorManager*>(userData);
    // The controller's time update mode is not asked here: fixed-stage controllers tick by the
    // fixed step whatever it says.
    manager.m_FixedAdvanceTimeJobs[index]->Tick(manager.m_FixedDeltaTime);
}

void DirectorManager::OnAdvanceTime()
{
    // Every frame, with or without controllers: lists that ran dry last frame are made here.
    m_ConnectionPool.GrowEmptyBuckets();
    if (m_AdvanceTimeJobs.empty())
        return;
    const TimeManager& time = GetTimeManager();
    // Read once per frame, so that all controllers of one run step by the same values. The
    // DSP-clock step is set to the game delta.
    m_DeltaTime = time.GetDeltaTime();
    m_DspTime = m_DeltaTime;
    m_UnscaledDeltaTime = float(time.GetUnscaledDeltaTime());
    RunForEach(m_AdvanceTimeJobs, &AdvanceTimeJob);
}

void DirectorManager::OnFixedAdvanceTime()
{
    if (m_FixedAdvanceTimeJobs.empty())
        return;
    m_FixedDeltaTime = GetTimeManager().GetFixedDeltaTime();
    RunForEach(m_FixedAdvanceTimeJobs, &FixedAdvanceTimeJob);
}

// Prepares one binding and detects graph changes by comparing the hash PrepareFrame yields with
// the one kept in the job. An equal hash ends the work here; otherwise the frame data is flagged
// first, because the player receives it in the call that follows.
void DirectorManager::PrepareStep(DirectorJob& job)
{
    PlayableController& controller = *job.m_PlayableController;
    uint64_t hash = 0;
    controller.PrepareFrame(job.m_Playable, hash);
    if (hash == job.m_TopologyHash)
        return;
    FrameData& frame = controller.GetFrameData();
    frame.m_Flags |= FrameData::kTopologyChanged;
    job.m_Player->PostProcessTopologyChangeMultithreaded(frame, job.m_Playable, job.m_OutputPort);
    // Kept so that a change is reported once: with 7 stored and 9 computed the player is told now,
    // and another 9 next time passes as unchanged.
    job.m_TopologyHash = hash;
}

void DirectorManager::PrepareFrameJob(void* userData, unsigned index)
{
    PrepareStep((*static_cast<std::vector<DirectorJob>*>(userData))[index]);
}

void DirectorManager::ExecuteStage(DirectorStage stage)
{
    // Additions go first, so a controller queued for both is filed and then taken out. In reverse,
    // the removal would find no jobs, might delete the controller, and the addition would then
    // file a dangling pointer. Playables are deleted last, once the controllers removed for them
    // have left the arrays.
    AddScheduledPlayableControllers();
    StopScheduledPlayableControllers();
    DestroyPendingPlayables();
    // From here until the end of the stage ScheduleForAdd queues instead of changing the arrays.
    m_IsExecutingStage = true;

    std::vector<DirectorJob>& workerJobs = m_PrepareFrameJobs[stage];
    JobFence fence;
    // Lives on this stack frame together with the fence, so the scheduled work has to be completed
    // before the function returns.
    SharedIndexRun run;
    // Decided once and tested again below, so the wait or the inline loop matches what was really
    // scheduled.
    const bool onWorkers = !workerJobs.empty() && JobQueueCreated();
    // Several graphs a take: one job a graph keeps the workers in the queue.
    if (onWorkers)
        ScheduleSharedIndexRun(fence, run, &PrepareFrameJob, &workerJobs, int(workerJobs.size()), kMinimumGraphsPerJob);
    for (DirectorJob& job : m_MainThreadPrepareFrameJobs[stage])
        PrepareStep(job);
    // Workers must be finished before the callbacks: these expect prepared graphs, and they may
    // remove jobs from the array the workers walk.
    if (onWorkers)
        CompleteFenceInternal(fence);
    else
    {
        for (DirectorJob& job : workerJobs)
            PrepareStep(job);
    }

    // A callback may stop or destroy players, which takes their jobs out of the groups at once (a
    // manual update mode, a player's cleanup): it works on a copy of its group's jobs, into storage
    // kept from stage to stage.
    for (size_t g = 0; g < m_ProcessFrameJobGroups[stage].size(); ++g)
    {
        // Looked up by index on each pass and not used again once the callback has started, so
        // changes a callback makes to the groups leave no stale reference in use.
        const ProcessFrameJobGroup& group = m_ProcessFrameJobGroups[stage][g];
        if (group.m_Jobs.empty())
            continue;
        const DirectorStageCallback callback = group.m_Callback;
        m_StageJobs = group.m_Jobs;
        callback(m_StageJobs);
    }
    m_IsExecutingStage = false;
}

void DirectorManager::OnExitPlayMode()
{
    StopScheduledPlayableControllers();
    DestroyPendingPlayables();
    // The map holds positions in m_ScriptMethods, so both are cleared together; an index that
    // survived would point past the emptied array.
    m_ScriptMethodsIndices.clear();
    m_ScriptMethods.clear();
    m_ScriptMethods.shrink_to_fit();
}

size_t DirectorManager::GetPrepareJobCount(DirectorStage stage, bool onWorkers) const
{
    return onWorkers ? m_PrepareFrameJobs[stage].size() : m_MainThreadPrepareFrameJobs[stage].size();
}

int16_t DirectorManager::CacheScriptingMethodsForClass(MonoClass* klass)
{
    // 0 stands for no class at all. Neither 0 nor -1 may be passed to GetScriptMethods, which
    // subtracts 1 to find the record.
    if (klass == nullptr)
        return 0;
    auto known = m_ScriptMethodsIndices.find(klass);
    if (known != m_ScriptMethodsIndices.end())
        return known->second;
    // Climbs to the topmost ancestor, the class whose parent is null; both lookups below take it
    // as their last argument.
    MonoClass* root = klass;
    while (MonoClass* parent = scripting_class_get_parent(root))
        root = parent;
    // A generic subclass shares the record of its first non-generic ancestor.
    MonoClass* owner = Scripting::GetFirstNonGenericParentClass(klass, root);
    if (owner == nullptr)
        owner = klass;
    // Finds a record made earlier for the ancestor or for another generic subclass of it. When
    // owner is klass itself, this misses just as the first search did.
    known = m_ScriptMethodsIndices.find(owner);
    if (known != m_ScriptMethodsIndices.end())
        return known->second;

    PlayableScriptMethods methods;
    bool any = false;
    for (int slot = 0; slot < PlayableScriptMethods::kCount; ++slot)
    {
        methods.methods[slot] = Scripting::GetOverrideMethodOnly(kScriptMethodNames[slot], owner, root);
        any = any || methods.methods[slot].method != nullptr;
    }
    // The negative answer is stored too, so later calls for this class end at the first lookup
    // instead of searching five names again.
    if (!any)
    {
        m_ScriptMethodsIndices[owner] = -1;
        m_ScriptMethodsIndices[klass] = -1;
        return -1;
    }
    m_ScriptMethods.push_back(methods);
    // Taken after the push, which makes it 1-based: the first record sits at position 0 and gets
    // index 1.
    const int16_t index = int16_t(m_ScriptMethods.size());
    // Entered under both classes, so the next call with either one ends at the first lookup.
    m_ScriptMethodsIndices[owner] = index;
    m_ScriptMethodsIndices[klass] = index;
    return index;
}

std::atomic<uint32_t> DirectorManager::s_NextUniqueId{0};

HPlayable DirectorManager::ConstructPlayableOfClass(MonoClass*)
{
    Playable* playable = TAVLO_NEW(Playable, kMemDirector)(kDirectorPlayerTypeGeneric);
    return playable->Handle();
}

bool DirectorManager::FinishConstruction(MonoObject* object, const HPlayable& handle)
{
    if (object == nullptr)
        return false;
    MonoClass* klass = scripting_object_get_class(object);
    if (scripting_class_is_valuetype(klass))
    {
        // The boxed value starts with the node address and the version, as HPlayable does; a copy
        // of a handle is no script object of the playable.
        std::memcpy(scripting_object_unbox(object), &handle, sizeof(handle));
    }
    else
    {
        // A class takes its handle through its own "SetHandle" (version, node address).
        const ScriptingMethodMono setHandle = Scripting::GetMethodWithSearchOptions(
            klass, "SetHandle", ScriptingMethodFiltering::kInstanceMethodsOnly);
        if (setHandle.method != nullptr)
        {
            // The invoke call takes value arguments by address, so both locals must outlive it.
            // The version keeps its bits while passing as a signed integer.
            int32_t version = int32_t(handle.m_Version);
            HNode* node = handle.m_Node;
            void* arguments[] = {&version, &node};
            MonoObject* exception = nullptr;
            scripting_method_invoke(setHandle, object, arguments, &exception);
            if (exception != nullptr)
                Scripting::LogException(exception, 0);
        }
        // A handle that yields no playable skips the binding, but the constructor below still
        // runs.
        if (Playable* playable = handle.GetPlayable())
            playable->BindInstance(object);
    }
    // Comes last, so that constructor code already finds the handle in place. An object without a
    // parameterless constructor is left as it is, and one whose constructor throws still counts as
    // finished.
    const ScriptingMethodMono constructor = scripting_class_get_method_from_name(klass, ".ctor", 0);
    if (constructor.method != nullptr)
    {
        MonoObject* exception = nullptr;
        scripting_method_invoke(constructor, object, nullptr, &exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }
    return true;
}

DirectorManager& GetDirectorManager()
{
    // Built on the first call; the language guarantees a single construction even if several
    // threads arrive together.
    static DirectorManager s_Manager;
    return s_Manager;
}

// ---- player-loop slots

namespace
{
void AdvanceTime()
{
    GetDirectorManager().OnAdvanceTime();
}
void FixedAdvanceTime()
{
    if (IsWorldPlayingThisFrame())
        GetDirectorManager().OnFixedAdvanceTime();
}
// The player-loop slots take plain functions without arguments, so the stage is compiled into one
// function per stage.
template<DirectorStage stage>
void StageWhileWorldPlays()
{
    if (IsWorldPlayingThisFrame())
        GetDirectorManager().ExecuteStage(stage);
}
// Has no playing check, so the update and late-update stages also apply queued removals and
// deletions while the world is not playing.
template<DirectorStage stage>
void StageAlways()
{
    GetDirectorManager().ExecuteStage(stage);
}
// Needs rendering to be due and a valid graphics device. When this stage is skipped, the queues
// simply wait for whichever stage runs next.
void RenderImageStage()
{
    if (NeedToPerformRendering() && IsGfxDevice() && GetGfxDevice().IsValidState())
        GetDirectorManager().ExecuteStage(kDirectorRenderImage);
}

void InitializeDirector(void*)
{
    DirectorManager::InitializeClass();
}
void CleanupDirector(void*)
{
    DirectorManager::CleanupClass();
}
RegisterRuntimeInitializeAndCleanup s_DirectorCallbacks(InitializeDirector, CleanupDirector, 0);
} // namespace

void DirectorManager::InitializeClass()
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.EarlyUpdateDirectorAdvanceTime = &AdvanceTime;
    slots.FixedUpdateDirectorFixedAdvanceTime = &FixedAdvanceTime;
    slots.FixedUpdateDirectorFixedUpdate = &StageWhileWorldPlays<kDirectorFixedUpdate>;
    slots.FixedUpdateDirectorFixedUpdatePostPhysics = &StageWhileWorldPlays<kDirectorFixedUpdatePostPhysics>;
    slots.UpdateDirectorUpdate = &StageAlways<kDirectorUpdate>;
    slots.PreLateUpdateDirectorUpdateAnimationBegin = &StageWhileWorldPlays<kDirectorUpdateAnimationBegin>;
    slots.PreLateUpdateDirectorUpdateAnimationEnd = &StageWhileWorldPlays<kDirectorUpdateAnimationEnd>;
    slots.PostLateUpdateDirectorLateUpdate = &StageAlways<kDirectorLateUpdate>;
    slots.PostLateUpdateDirectorRenderImage = &RenderImageStage;
}

void DirectorManager::CleanupClass()
{
    // Drains removals and deletions before the slots are emptied, because the player loop starts
    // no further stage that would do it.
    GetDirectorManager().OnExitPlayMode();
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.EarlyUpdateDirectorAdvanceTime = nullptr;
    slots.FixedUpdateDirectorFixedAdvanceTime = nullptr;
    slots.FixedUpdateDirectorFixedUpdate = nullptr;
    slots.FixedUpdateDirectorFixedUpdatePostPhysics = nullptr;
    slots.UpdateDirectorUpdate = nullptr;
    slots.PreLateUpdateDirectorUpdateAnimationBegin = nullptr;
    slots.PreLateUpdateDirectorUpdateAnimationEnd = nullptr;
    slots.PostLateUpdateDirectorLateUpdate = nullptr;
    slots.PostLateUpdateDirectorRenderImage = nullptr;
}
