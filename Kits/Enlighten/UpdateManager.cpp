/*
 * Keeps a scene's lighting state and changes it through commands that run in the order queued, on
 * a command thread or, if that could not start, at once on the caller's thread. Most Enqueue
 * methods wrap one change in a command. The tables of systems, probe sets, cube maps and dynamic
 * objects change under m_SystemsMutex, so the host can look things up meanwhile; lights and
 * environments are touched inside commands and publish their counts through atomics. Update hands
 * over results and then queues a solve unless one is still pending. StopWorking lets queued
 * commands finish and refuses later ones, after which several methods do their work directly on
 * the caller's thread.
 */
#include "Kits/Enlighten/UpdateManager.h"

#include "Kits/Enlighten/CubeMap.h"
#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Enlighten
{
namespace
{
// The manager whose command thread this is, if any.
thread_local const MultithreadCpuUpdateManager* t_CommandThreadOf = nullptr;
} // namespace

// Replaces the list without a lock, so no worker may still be taking tasks. RunStage keeps to this
// by draining one stage before it sets the next.
void MultithreadCpuWorkerCommon::SetTasks(std::vector<Task> tasks)
{
    m_Tasks = std::move(tasks);
    m_Next.store(0);
}

bool MultithreadCpuWorkerCommon::DoNextTask(int threadIndex)
{
    // Each caller gets an index of its own, so no task runs twice and no lock is needed. With 3
    // tasks and 2 threads, indices 0 to 2 run a task, and the calls that get 3 and 4 return false.
    // The counter may run past the end; SetTasks sets it back to 0.
    const size_t index = m_Next.fetch_add(1);
    if (index >= m_Tasks.size())
        return false;
    m_Tasks[index](threadIndex);
    return true;
}

// Takes over the thread group in the properties, which the destructor releases. The second
// parameter is ignored. When the constructor returns, either the command thread is running or the
// host-thread mode is set up, and the manager keeps that mode for its whole life.
MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void*)
    : m_Properties(properties)
{
    m_CommandThread.SetName("EnlightenUpdate");
    // The new thread may run before this constructor returns; it can use the members because they
    // are all built before the body starts.
    if (m_CommandThread.Run(&CommandThreadEntry, this))
    {
        m_RingOpen.store(true, std::memory_order_relaxed);
        return;
    }
    // Thread::Run logged the refusal. Solving on the host's thread is slower but keeps the lighting.
    m_RunsOnHostThread = true;
    // No command thread will do this, so it is done here, before a first command can need the
    // processors. The flag makes StopWorking shut the group down again.
    InitThreadGroup();
    m_HostThreadGroupUp = true;
}

void* MultithreadCpuUpdateManager::CommandThreadEntry(void* manager)
{
    static_cast<MultithreadCpuUpdateManager*>(manager)->CommandThreadMain();
    return nullptr;
}

// Only for a manager created with new; one that lives on the stack is simply destroyed.
void MultithreadCpuUpdateManager::Release()
{
    delete this;
}

// The order matters: the command thread has to be gone before the objects its commands and solves
// use are released, and the thread group goes last. StopWorking may already have been called;
// calling it again does no harm.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    StopWorking();
    ReleaseAllSystems();
    if (m_ProbeSetManager != nullptr)
        m_ProbeSetManager->Release();
    m_ProbeSetManager = nullptr;
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

// Runs on the thread that will later run the stages: the command thread, or the host's thread when
// there is none. Without a group, m_Processors stays empty and RunStage does all the work itself.
void MultithreadCpuUpdateManager::InitThreadGroup()
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    if (group == nullptr)
        return;
    group->Init();
    // One processor for each thread of the group, so this has to come after Init. All of them
    // point at the same worker, and so draw from one list of tasks; only the thread index differs.
    m_Processors.resize(size_t(group->GetNumThreads()));
    for (size_t i = 0; i < m_Processors.size(); ++i)
    {
        m_Processors[i].m_Worker = &m_Worker;
        m_Processors[i].m_Limiter = m_Properties.m_Limiter;
        m_Processors[i].m_ThreadIndex = int32_t(i);
    }
}

// Runs batches of commands until the manager is stopped and the queue is empty. m_Mutex is held
// only while the queue and the counters are touched, never while a command runs, so commands may
// take it or queue more commands.
void MultithreadCpuUpdateManager::CommandThreadMain()
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    InitThreadGroup();
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Marks this thread as the one that reads the ring; HostMayWriteTheRing checks it.
    t_CommandThreadOf = this;
    for (;;)
    {
        // The condition is tested under the lock, so a command queued while a batch was running is
        // found even though its wake-up met no waiter. After a stop the loop still runs what is
        // queued and leaves only on an empty queue.
        m_QueueChanged.wait(lock, [this] { return !m_Queue.empty() || m_Stopping; });
        if (m_Queue.empty())
            break;
        // All that is queued runs as one batch: the host goes on queueing meanwhile without meeting
        // this thread at the lock for every command, and waiters are woken once a batch.
        m_Batch.swap(m_Queue);
        lock.unlock();
        for (Command& command : m_Batch)
            command();
        // Taken before the clear. The batch is emptied, and with it whatever the commands captured
        // is destroyed, before m_Executed grows, so FlushCommands returns only after that.
        const size_t count = m_Batch.size();
        m_Batch.clear();
        lock.lock();
        m_Executed += count;
        m_CommandDone.notify_all();
    }
    // The group is shut down on the thread that initialised it, without the lock, as the last
    // thing this thread does.
    lock.unlock();
    if (group != nullptr)
        group->Shutdown();
}

// Returns false once the manager is stopping; the command is then dropped without being run, and
// the caller has to deal with anything it was meant to take over. True means it has run already on
// the host's thread, or will run on the command thread.
bool MultithreadCpuUpdateManager::EnqueueCommand(Command command)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Stopping)
        return false;
    if (m_RunsOnHostThread)
    {
        // Both counters are kept in this mode too, so GetNumCommandsExecuted means the same. A
        // command queued from inside another one is counted as executed before the outer one.
        ++m_Queued;
        // Without the lock: commands take it themselves, and one that queues another runs it at once.
        lock.unlock();
        command();
        lock.lock();
        ++m_Executed;
        return true;
    }
    // A queue that already held commands has woken the thread, which takes them all at once.
    const bool wake = m_Queue.empty();
    m_Queue.push_back(std::move(command));
    ++m_Queued;
    if (wake)
        m_QueueChanged.notify_one();
    return true;
}

bool MultithreadCpuUpdateManager::IsWorkerThreadRunning() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_RunsOnHostThread && !m_Stopping;
}

// Asks whether the calling thread may put a light into the ring. The command thread may not: it is
// the one that makes room, so if it waited on a full ring it would wait for itself. A command of
// another manager still may, as the mark names one manager.
bool MultithreadCpuUpdateManager::HostMayWriteTheRing() const
{
    // Open from a started command thread until StopWorking, both on the host's thread.
    return m_RingOpen.load(std::memory_order_relaxed) && t_CommandThreadOf != this;
}

// Called after a record was written to the ring. Each record gets one queued command, which reads
// one record, so lights run in their place among all other commands. False means the manager had
// stopped and the record was thrown away.
bool MultithreadCpuUpdateManager::SignalRingCommand()
{
    if (EnqueueCommand([this] { RunRingCommand(true); }))
        return true;
    // Stopped meanwhile: the command thread is gone, so this thread reads the ring.
    RunRingCommand(false);
    return false;
}

// Takes the oldest record from the ring. With execute false it is only destroyed, which still
// removes it, so that a stopped manager leaves no record behind.
void MultithreadCpuUpdateManager::RunRingCommand(bool execute)
{
    const Geo::RingBuffer::ReadContext context(m_CommandRing);
    auto* command = static_cast<UpdateLightCommand*>(context.GetPtr());
    if (command == nullptr)
        return;
    if (execute)
        command->Execute(this);
    // The record was built in the ring's memory, so its destructor is called by hand and nothing
    // is deleted. The read context goes out of scope only after this.
    command->~UpdateLightCommand();
}

// Waits for the commands queued up to now; later ones don't prolong the wait. Example: with 12
// queued and 9 executed the target is 12, and a 13th command doesn't matter. It must not be called
// from a command on the command thread: a batch is counted only when it has ended, so that wait
// would never finish.
void MultithreadCpuUpdateManager::FlushCommands()
{
    // Each command ran inside its EnqueueCommand call, so there is nothing to wait for.
    if (m_RunsOnHostThread)
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    const uint64_t target = m_Queued;
    m_CommandDone.wait(lock, [this, target] { return m_Executed >= target; });
}

// Refuses new commands, lets the queued ones finish and waits for the thread to end. It can be
// called again, as the destructor does.
void MultithreadCpuUpdateManager::StopWorking()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_RingOpen.store(false, std::memory_order_relaxed);
        m_QueueChanged.notify_one();
    }
    m_CommandThread.WaitForExit(false);
    // Closed only after the thread has ended, as the commands it still had to run may read records
    // from the ring.
    m_CommandRing.Close();
    // Only the host-thread mode shuts the group down here; the command thread does it for itself
    // before it exits. Clearing the flag keeps a second call from doing it twice.
    if (m_HostThreadGroupUp && m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Shutdown();
    m_HostThreadGroupUp = false;
}

// Called by the host, typically once a frame. What it hands over comes from solves that ran
// earlier; the solve queued below shows in a later call.
void MultithreadCpuUpdateManager::Update()
{
    {
        // Keeps commands from adding or removing objects while the loops go over the tables.
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        for (CpuSystem* system : m_Systems)
            system->UpdateGpuTexture();
        for (CpuProbeSet* probeSet : m_ProbeSets)
            probeSet->HandOver();
        for (CpuCubeMap* cubeMap : m_CubeMaps)
            cubeMap->UpdateGpuTexture();
        for (CpuDynamicObject* dynamicObject : m_DynamicObjects)
            dynamicObject->UpdateGpuTexture();
    }
    // Tests and sets the flag in one step, so at most one solve is pending. A host that is faster
    // than the solver still gets its results handed over above, but queues nothing more.
    if (m_SolveInFlight.exchange(true))
        return;
    // A refused solve will never run, so the flag is taken back here.
    if (!EnqueueCommand([this] { Solve(); }))
        m_SolveInFlight.store(false);
}

void MultithreadCpuUpdateManager::RunStage(std::vector<MultithreadCpuWorkerCommon::Task> tasks, const char* name)
{
    // Every worker takes part in every stage that has work, so that a stage always ends with all of
    // them done; an empty stage wakes none (a scene without systems solves every frame); without a
    // thread group the command thread does the work.
    if (tasks.empty())
        return;
    // Reached only after the stage before has been drained, which is what SetTasks needs.
    m_Worker.SetTasks(std::move(tasks));
    if (IThreadGroup* group = m_Properties.m_ThreadGroup; group != nullptr && !m_Processors.empty())
        group->Run(m_Processors.data(), name);
    // Takes whatever tasks the group left, or all of them when there is no group. They run with
    // thread index 0, so this loop must not overlap with the group's own thread 0; it starts after
    // Run has returned.
    while (m_Worker.DoNextTask(0))
    {
    }
}

CpuSystem* MultithreadCpuUpdateManager::AllocateSystemInternal(const RadSystemCore& core)
{
    return Geo::GeoNew<CpuSystem>("CpuSystem", core);
}

// Takes over both textures, whatever the outcome: if the space can't be made they are released
// here, and the caller must not release them again. Either of them may be null.
CpuSystemSolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore& core,
                                                                                 IGpuTexture* textures[2],
                                                                                 int outputFormat)
{
    auto* space =
        Geo::GeoNew<CpuSystemSolutionSpace>("CpuSystemSolutionSpace", core, textures[0], textures[1], outputFormat);
    if (space == nullptr)
        for (int i = 0; i < 2; ++i)
            if (textures[i] != nullptr)
                textures[i]->Release();
    return space;
}

// Takes over the system in every case. It is released here if the queue refuses it, and in the
// command if its guid is already in the table, so the first one added stays. After a false result
// the pointer must not be used.
bool MultithreadCpuUpdateManager::EnqueueAddSystem(CpuSystem* system)
{
    if (system == nullptr)
        return false;
    const bool queued = EnqueueCommand(
        [this, system]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            if (!m_Systems.Insert(system->GetGuid(), system))
                system->Release();
            else
            {
                // The lights were stored before this system came, so their own commands could not
                // mark it; without this it would not be solved for them.
                if (!m_Lights.empty() && system->m_Workspace != nullptr)
                    system->MarkInputLightingChanged();
            }
        });
    if (!queued)
        system->Release();
    return queued;
}

void MultithreadCpuUpdateManager::EnqueueReleaseSystemSolutionSpaces(CpuSystemSolutionSpace* const* spaces, int count)
{
    if (spaces == nullptr || count <= 0)
        return;
    // The pointers are copied out of the caller's array, which need not outlive the call. Nulls
    // are skipped, and a space given twice is kept once, as it would otherwise be deleted twice.
    std::vector<CpuSystemSolutionSpace*> released;
    for (int i = 0; i < count; ++i)
        if (spaces[i] != nullptr && std::find(released.begin(), released.end(), spaces[i]) == released.end())
            released.push_back(spaces[i]);
    EnqueueCommand(
        [this, released]
        {
            // Under the lock: the host's Update hands texels over through the systems' spaces.
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            for (CpuSystemSolutionSpace* space : released)
            {
                // Cleared in every system that uses the space before it is deleted, so that no
                // later solve or hand-over follows a dead pointer.
                for (CpuSystem* system : m_Systems)
                    if (system->m_SolutionSpace == space)
                        system->m_SolutionSpace = nullptr;
                Geo::GeoDelete(space, "CpuSystemSolutionSpace");
            }
        });
}

// Takes a system out of the table without releasing it and gives it to the caller, who owns it
// from then on. Null if no system has the guid. It waits for the command thread, so it must not be
// called from a command there.
CpuSystem* MultithreadCpuUpdateManager::DetachSystem(const Geo::GeoGuid& guid)
{
    CpuSystem* detached = nullptr;
    // Writes to a local of this call through a reference. That works only because the call doesn't
    // return before the command has run, which the flush below sees to.
    auto take = [this, guid, &detached]
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        const int index = m_Systems.Find(guid);
        if (index < 0)
            return;
        detached = m_Systems.GetValueAt(index);
        m_Systems.RemoveAt(index);
    };
    // After StopWorking no command runs: the table is taken from here, under its lock.
    if (EnqueueCommand(take))
        FlushCommands();
    else
        take();
    return detached;
}

// Works as DetachSystem does, for probe sets: the caller owns what comes back, null means an
// unknown guid, and the call waits until the commands before it have run.
CpuProbeSet* MultithreadCpuUpdateManager::DetachProbeSet(const Geo::GeoGuid& guid)
{
    CpuProbeSet* detached = nullptr;
    auto take = [this, guid, &detached]
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        const int index = m_ProbeSets.Find(guid);
        if (index < 0)
            return;
        detached = m_ProbeSets.GetValueAt(index);
        m_ProbeSets.RemoveAt(index);
    };
    // After StopWorking no command runs: the table is taken from here, under its lock.
    if (EnqueueCommand(take))
        FlushCommands();
    else
        take();
    return detached;
}

// The disable mode keeps the system in the table, so HasSystem still finds it, but frees its
// memory. Any other mode releases it and removes it. An unknown guid does nothing.
void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& guid, int removalMode)
{
    EnqueueCommand(
        [this, guid, removalMode]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            const int index = m_Systems.Find(guid);
            if (index < 0)
                return;
            if (removalMode == kRemovalModeDisable)
            {
                m_Systems.GetValueAt(index)->DisableUpdatesAndFreeMemory();
                return;
            }
            // The table holds a dead pointer between these two calls; the lock keeps the host from
            // seeing it.
            m_Systems.GetValueAt(index)->Release();
            m_Systems.RemoveAt(index);
        });
}

// Copies a system's direct light into one newly allocated block, which passes to the caller
// through m_Output. The output is set to null first, so it stays null if the system is unknown,
// has no direct light, or the allocation fails. It takes no lock: it runs as a command, or after
// the command thread has ended.
void MultithreadCpuUpdateManager::CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    *info.m_Output = nullptr;
    const CpuSystem* system = FindObject(info.m_SystemId, static_cast<CpuSystem*>(nullptr));
    if (system == nullptr || system->m_Direct.empty())
        return;
    const std::vector<Rgb>& direct = system->m_Direct;
    // Header and values share one block, with four floats for each cluster: 10 clusters need the
    // header and 160 bytes. As it comes from Geo::AlignedMalloc, it has to go back through
    // Geo::AlignedFree.
    void* block =
        Geo::AlignedMalloc(sizeof(InputLightingBuffer) + direct.size() * 4 * sizeof(float), 16, "InputLightingBuffer");
    if (block == nullptr)
        return;
    auto* buffer = new (block) InputLightingBuffer();
    buffer->m_SystemId = info.m_SystemId;
    buffer->m_NumClusters = uint32_t(direct.size());
    float* values = buffer->GetValues();
    for (size_t i = 0; i < direct.size(); ++i)
    {
        values[i * 4] = direct[i][0];
        values[i * 4 + 1] = direct[i][1];
        values[i * 4 + 2] = direct[i][2];
        values[i * 4 + 3] = 0.0F;
    }
    *info.m_Output = buffer;
}

// The info is copied into the command, but the pointer inside it is not followed until the command
// runs. The caller has to keep the place m_Output points to alive until then, for example by
// flushing.
void MultithreadCpuUpdateManager::EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    const WorkerFunctionParameterCommand<CopyInputLightingBufferInfo> command(
        &MultithreadCpuUpdateManager::CopyInputLightingBuffer, info);
    // With the command thread gone nothing else touches the systems.
    if (!EnqueueCommand([this, command] { command.Execute(this); }))
        command.Execute(this);
}

// The loop may move the vector out because a guid is in the table once, so no second system can
// match and get an empty one.
void MultithreadCpuUpdateManager::EnqueueSetInputLighting(const Geo::GeoGuid& guid, std::vector<Rgb> lighting)
{
    EnqueueCommand(
        [this, guid, lighting = std::move(lighting)]() mutable
        {
            for (CpuSystem* system : m_Systems)
                if (system->GetGuid() == guid)
                    system->SetInputLighting(std::move(lighting));
        });
}

// Sees the table as it is now. A system whose add command has not run yet is not found; flush
// first to be sure.
bool MultithreadCpuUpdateManager::HasSystem(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return m_Systems.Find(guid) >= 0;
}

int MultithreadCpuUpdateManager::GetNumSystems() const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return int(m_Systems.size());
}

// Called from commands when lights change. It walks the table without the lock, which is enough
// there, since the table itself changes only in commands while the command thread runs. Systems
// without a workspace are skipped.
void MultithreadCpuUpdateManager::MarkLitSystemsChanged()
{
    for (CpuSystem* system : m_Systems)
        if (system->m_Workspace != nullptr)
            system->MarkInputLightingChanged();
}

// Turns a cube map of four floats a texel into directions with weighted colours. This is done on
// the caller's thread, so the data need not outlive the call and the command thread only stores
// the result. Null data or a resolution outside 1 to 256 is ignored.
void MultithreadCpuUpdateManager::EnqueueUpdateEmissiveEnvironment(const Geo::GeoGuid& guid, int resolution,
                                                                   const float* data)
{
    if (data == nullptr || resolution <= 0 || resolution > 256)
        return;
    const size_t texels = size_t(6) * size_t(resolution) * size_t(resolution);
    EmissiveEnvironment environment;
    environment.m_Directions.reserve(texels);
    environment.m_Weighted.reserve(texels);
    // Each face spans -1 to 1, so this is a texel's width, and texel centres lie half a step in.
    // At resolution 4 the step is 0.5, and u runs over -0.75, -0.25, 0.25 and 0.75.
    const float step = 2.0F / float(resolution);
    constexpr float kInvPi = 0.31830988618F;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < resolution; ++y)
            for (int x = 0; x < resolution; ++x)
            {
                const float u = -1.0F + (float(x) + 0.5F) * step, v = -1.0F + (float(y) + 0.5F) * step;
                const float(&b)[3][3] = kCubeFaceBases[face];
                Vec3 d{u * b[0][0] + v * b[1][0] - b[2][0], u * b[0][1] + v * b[1][1] - b[2][1],
                       u * b[0][2] + v * b[1][2] - b[2][2]};
                // Measured before the direction is normalised below, as the solid angle needs the
                // distance to the point on the cube.
                const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                const float length = std::sqrt(lengthSquared);
                for (float& c : d)
                    c /= length;
                // The texel's solid angle: its area on the unit cube seen from the centre.
                const float solidAngle = step * step / (lengthSquared * length);
                // Faces follow one another, each row by row. At resolution 4, face 2, row 1,
                // column 3 starts at float ((2 * 4 + 1) * 4 + 3) * 4 = 156.
                const float* texel =
                    data + ((size_t(face) * size_t(resolution) + size_t(y)) * size_t(resolution) + size_t(x)) * 4;
                Rgb weighted{};
                // A channel that is infinite or not a number counts as black, as a single one
                // would spoil every sum it enters. The texel's fourth float is not read.
                for (int c = 0; c < 3; ++c)
                    weighted[size_t(c)] = std::isfinite(texel[c]) ? texel[c] * solidAngle * kInvPi : 0.0F;
                environment.m_Directions.push_back(d);
                environment.m_Weighted.push_back(weighted);
            }
    EnqueueCommand(
        [this, guid, environment = std::move(environment)]() mutable
        {
            // A guid that is already known gets its environment replaced in place, so each guid is
            // held once.
            auto it = std::find_if(m_Environments.begin(), m_Environments.end(),
                                   [&guid](const auto& e) { return e.first == guid; });
            if (it != m_Environments.end())
                it->second = std::move(environment);
            else
                m_Environments.emplace_back(guid, std::move(environment));
            // The list itself belongs to the commands; the count is atomic so that other threads
            // can read it without a lock.
            m_NumEnvironments.store(int(m_Environments.size()));
            MarkEnvironmentSystemsChanged(guid);
        });
}

void MultithreadCpuUpdateManager::EnqueueRemoveEmissiveEnvironment(const Geo::GeoGuid& guid)
{
    EnqueueCommand(
        [this, guid]
        {
            auto it = std::find_if(m_Environments.begin(), m_Environments.end(),
                                   [&guid](const auto& e) { return e.first == guid; });
            if (it == m_Environments.end())
                return;
            // Systems that use this environment are marked after it is gone, so their next solve
            // no longer finds it.
            m_Environments.erase(it);
            m_NumEnvironments.store(int(m_Environments.size()));
            MarkEnvironmentSystemsChanged(guid);
        });
}

// Marks every system, with or without a workspace, as if its input light had changed. The solve
// that does the work still has to come from Update.
void MultithreadCpuUpdateManager::EnqueueSetDoFullSolveNextFrame()
{
    EnqueueCommand(
        [this]
        {
            for (CpuSystem* system : m_Systems)
                system->MarkInputLightingChanged();
        });
}

// For commands only, as it takes no lock. The pointer must not be kept from one command to the
// next, since adding or removing an environment may move the others.
const MultithreadCpuUpdateManager::EmissiveEnvironment*
MultithreadCpuUpdateManager::FindEnvironment(const Geo::GeoGuid& guid) const
{
    for (const auto& [key, environment] : m_Environments)
        if (key == guid)
            return &environment;
    return nullptr;
}

void MultithreadCpuUpdateManager::MarkEnvironmentSystemsChanged(const Geo::GeoGuid& guid)
{
    for (CpuSystem* system : m_Systems)
        if (system->m_Workspace != nullptr && system->m_EnvironmentGuid == guid)
            system->MarkInputLightingChanged();
}

// The second parameter is never read; its type picks the overload, so that templated code can look
// up any kind of object by guid. None of the overloads takes the lock, so they are for commands,
// or for use after the command thread has ended.
CpuSystem* MultithreadCpuUpdateManager::FindObject(const Geo::GeoGuid& guid, CpuSystem*)
{
    // Gives the first index whose key is not below the guid, which is neither proof of a match nor
    // always inside the table. With keys 1, 3 and 5, looking for 4 gives index 2, where the key
    // differs, and looking for 9 gives 3, past the end; both return null.
    const int index = m_Systems.FindIndexToInsert(guid);
    return index < m_Systems.GetSize() && m_Systems.GetKeyAt(index) == guid ? m_Systems.GetValueAt(index) : nullptr;
}

CpuCubeMap* MultithreadCpuUpdateManager::FindObject(const Geo::GeoGuid& guid, CpuCubeMap*)
{
    const int index = m_CubeMaps.Find(guid);
    return index >= 0 ? m_CubeMaps.GetValueAt(index) : nullptr;
}

CpuDynamicObject* MultithreadCpuUpdateManager::FindObject(const Geo::GeoGuid& guid, CpuDynamicObject*)
{
    const int index = m_DynamicObjects.Find(guid);
    return index >= 0 ? m_DynamicObjects.GetValueAt(index) : nullptr;
}

CpuProbeSet* MultithreadCpuUpdateManager::FindObject(const Geo::GeoGuid& guid, CpuProbeSet*)
{
    const int index = m_ProbeSets.FindIndexToInsert(guid);
    return index < m_ProbeSets.GetSize() && m_ProbeSets.GetKeyAt(index) == guid ? m_ProbeSets.GetValueAt(index)
                                                                                : nullptr;
}

// Adds a light or replaces the one with the same guid. m_LightIndex maps each guid to its place in
// m_Lights, and the two must always agree. Runs in commands only, as neither has a lock.
void MultithreadCpuUpdateManager::StoreLight(const Geo::GeoGuid& guid, const InputLight& light)
{
    // try_emplace looks the guid up before it makes a node: most commands update a light it holds.
    const auto [at, added] = m_LightIndex.try_emplace(guid, m_Lights.size());
    if (added)
        m_Lights.emplace_back(guid, light);
    else
        m_Lights[at->second].second = light;
    m_NumLights.store(int(m_Lights.size()));
    MarkLitSystemsChanged();
}

// Goes through the plain queue with a copy of the light; an existing light with this guid is
// replaced, not doubled.
void MultithreadCpuUpdateManager::EnqueueAddLight(const Geo::GeoGuid& guid, const InputLight& light)
{
    EnqueueCommand([this, guid, light] { StoreLight(guid, light); });
}

// Translates a host light record into the solver's own form and stores it. Virtual, so a derived
// manager can watch each light; it has to call this one if the light is to be kept.
void MultithreadCpuUpdateManager::UpdateLight(const UpdateLightInfo& info)
{
    if (info.m_Light == nullptr)
        return;
    int32_t kind = -1;
    // Every light record begins with its type as a 32-bit number. It is read by copying the bytes,
    // before it is known which record type the pointer may be cast to.
    std::memcpy(&kind, info.m_Light, sizeof(kind));
    const auto toVec3 = [](const Geo::v128& v) { return Vec3{v.x, v.y, v.z}; };
    const auto toRgb = [](const Geo::v128& v) { return Rgb{v.x, v.y, v.z}; };
    InputLight light;
    switch (kind)
    {
    case LIGHT_TYPE_SPOT:
    {
        const auto& spot = *static_cast<const Spotlight*>(info.m_Light);
        light.m_Type = INPUT_LIGHT_SPOT;
        light.m_Colour = toRgb(spot.m_Colour);
        light.m_Position = toVec3(spot.m_Position);
        light.m_Direction = toVec3(spot.m_Direction);
        light.m_Range = spot.m_Range;
        // The record holds full cone angles while the solver compares cosines of half angles: a
        // cone of 60 degrees gives cos(30 degrees), about 0.866. The wider the cone, the smaller
        // the cosine.
        light.m_CosOuterAngle = std::cos(spot.m_ConeAngle * 0.5F);
        light.m_CosInnerAngle = std::cos(spot.m_InnerConeAngle * 0.5F);
        light.m_FalloffTable = spot.m_FalloffTable;
        break;
    }
    case LIGHT_TYPE_POINT:
    {
        const auto& point = *static_cast<const PointLight*>(info.m_Light);
        light.m_Type = INPUT_LIGHT_POINT;
        light.m_Colour = toRgb(point.m_Colour);
        light.m_Position = toVec3(point.m_Position);
        light.m_Range = point.m_Range;
        light.m_FalloffTable = point.m_FalloffTable;
        break;
    }
    case LIGHT_TYPE_DIRECTIONAL:
    {
        // Has no position, range or falloff; those fields keep their defaults.
        const auto& directional = *static_cast<const DirectionalLight*>(info.m_Light);
        light.m_Type = INPUT_LIGHT_DIRECTIONAL;
        light.m_Colour = toRgb(directional.m_Colour);
        light.m_Direction = toVec3(directional.m_Direction);
        break;
    }
    default:
        // A type not handled here changes nothing: a light already stored under the guid stays as
        // it was.
        return;
    }
    StoreLight(info.m_Guid, light);
}

template<class LightRecord>
void UpdateLightCommandGeneric<LightRecord>::Execute(MultithreadCpuUpdateManager* worker) const
{
    if (worker != nullptr)
        worker->UpdateLight(GetInfo());
}
// Execute is defined in this file, so each record type has to be instantiated here for other files
// to link against it. A new light type needs its own line, and its own case in UpdateLight.
template class UpdateLightCommandGeneric<Spotlight>;
template class UpdateLightCommandGeneric<PointLight>;
template class UpdateLightCommandGeneric<DirectionalLight>;

void MultithreadCpuUpdateManager::EnqueueRemoveLight(const Geo::GeoGuid& guid)
{
    EnqueueCommand(
        [this, guid]
        {
            const auto found = m_LightIndex.find(guid);
            if (found == m_LightIndex.end())
                return;
            // The lights keep their order (the solve sums them in it): the later ones move down one.
            const size_t index = found->second;
            // The index was copied out first, as this erase makes the iterator invalid.
            m_LightIndex.erase(found);
            m_Lights.erase(m_Lights.begin() + std::ptrdiff_t(index));
            // Brings the map back in line with the shifted list. Removing the light at 1 from four
            // moves those at 2 and 3 to 1 and 2, so entries from 1 on are written again and entry
            // 0 is left alone.
            for (size_t i = index; i < m_Lights.size(); ++i)
                m_LightIndex[m_Lights[i].first] = i;
            m_NumLights.store(int(m_Lights.size()));
            MarkLitSystemsChanged();
        });
}

// The lock covers the lookup, not what the caller later reads through the pointer; removing the
// probe set must not overlap with that reading.
const float* MultithreadCpuUpdateManager::GetProbeOutput(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_ProbeSets.Find(guid);
    return index >= 0 ? m_ProbeSets.GetValueAt(index)->GetOutput() : nullptr;
}

// Lets a caller skip results it has already seen. It compares the set's number of hand-overs with
// the one the caller kept: with 3 kept and 4 now, the output is returned and the caller's number
// becomes 4; the next call gives null until Update hands over again. Null also stands for an
// unknown guid.
const float* MultithreadCpuUpdateManager::GetProbeOutputIfUpdated(const Geo::GeoGuid& guid, uint64_t& handOvers) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_ProbeSets.Find(guid);
    if (index < 0)
        return nullptr;
    const CpuProbeSet* probeSet = m_ProbeSets.GetValueAt(index);
    const uint64_t now = probeSet->GetNumHandOvers();
    if (now == handOvers)
        return nullptr;
    handOvers = now;
    return probeSet->GetOutput();
}

void MultithreadCpuUpdateManager::EnqueueSetProbeSetTransform(const Geo::GeoGuid& guid,
                                                              const std::array<float, 16>& matrix)
{
    EnqueueCommand(
        [this, guid, matrix]
        {
            // The solve reads the positions on this thread only; the lock keeps the table still.
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            const int index = m_ProbeSets.Find(guid);
            if (index >= 0)
                m_ProbeSets.GetValueAt(index)->SetTransform(matrix);
        });
}

void MultithreadCpuUpdateManager::EnqueueSetVisibilityBits(const Geo::GeoGuid& systemGuid, std::vector<uint8_t> bits)
{
    EnqueueCommand(
        [this, systemGuid, bits = std::move(bits)]() mutable
        {
            if (CpuSystem* system = FindObject(systemGuid, static_cast<CpuSystem*>(nullptr)))
                system->SetLightVisibilityBits(std::move(bits));
        });
}

void MultithreadCpuUpdateManager::EnqueueRemoveAllLights()
{
    EnqueueCommand(
        [this]
        {
            // With no lights there is nothing to undo, so the systems are not marked for a
            // needless solve.
            if (m_Lights.empty())
                return;
            m_Lights.clear();
            m_LightIndex.clear();
            m_NumLights.store(0);
            MarkLitSystemsChanged();
        });
}

// Returns null for anything but the one supported order, for missing arrays, for zero probes and
// for a position that is not finite. The positions are copied, so the caller's array may go. The
// bool parameter is ignored.
CpuProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore& core, bool,
                                                           const std::array<float, 4>* positions, int order,
                                                           float* output)
{
    if (order != kProbeShCoefficients || positions == nullptr || output == nullptr || core.m_NumProbes == 0)
        return nullptr;
    for (uint32_t i = 0; i < core.m_NumProbes; ++i)
        for (float value : positions[i])
            if (!std::isfinite(value))
                return nullptr;
    return Geo::GeoNew<CpuProbeSet>("CpuProbeSet", core,
                                    std::vector<std::array<float, 4>>(positions, positions + core.m_NumProbes), output);
}

bool MultithreadCpuUpdateManager::EnqueueAddProbeSet(CpuProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return false;
    return EnqueueCommand(
        [this, probeSet]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            // A guid that is already in the table keeps its first probe set; the new one is
            // released here, and pointers the caller kept to it are then dead.
            if (!m_ProbeSets.Insert(probeSet->GetGuid(), probeSet))
                probeSet->Release();
        });
}

void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const Geo::GeoGuid& guid, int)
{
    EnqueueCommand(
        [this, guid]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            const int index = m_ProbeSets.Find(guid);
            if (index < 0)
                return;
            m_ProbeSets.GetValueAt(index)->Release();
            m_ProbeSets.RemoveAt(index);
        });
}

bool MultithreadCpuUpdateManager::HasProbeSet(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return m_ProbeSets.Find(guid) >= 0;
}

int MultithreadCpuUpdateManager::GetNumProbeSets() const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return int(m_ProbeSets.size());
}

// Empties all four tables. It is not queued, so it must not overlap with a solve, which uses the
// objects; the destructor calls it after StopWorking.
void MultithreadCpuUpdateManager::ReleaseAllSystems()
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    for (CpuSystem* system : m_Systems)
        system->Release();
    m_Systems.Clear();
    for (CpuProbeSet* probeSet : m_ProbeSets)
        probeSet->Release();
    m_ProbeSets.Clear();
    for (CpuCubeMap* cubeMap : m_CubeMaps)
        cubeMap->Release();
    m_CubeMaps.Clear();
    for (CpuDynamicObject* dynamicObject : m_DynamicObjects)
        dynamicObject->Release();
    m_DynamicObjects.Clear();
}

// Taking m_Mutex inside the command works because commands run without it. The lock lets
// GetWorkerProperties copy the whole struct from any thread without seeing it half written.
void MultithreadCpuUpdateManager::EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    EnqueueCommand(
        [this, properties]
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_WorkerProperties = properties;
        });
}

void MultithreadCpuUpdateManager::EnqueueSetAllUpdateCounters(int32_t counter)
{
    EnqueueCommand(
        [this, counter]
        {
            m_AllUpdateCounters.store(counter);
            for (CpuSystem* system : m_Systems)
                system->SetUpdateCounter(counter);
        });
}

UpdateManagerWorkerProperties MultithreadCpuUpdateManager::GetWorkerProperties() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_WorkerProperties;
}
// Only detaches the spaces from the systems that use them and deletes none, so the caller still
// owns them. They may be in use until the command has run, so flush before freeing them.
void MultithreadCpuUpdateManager::EnqueueRemoveSystemSolutionSpaces(CpuSystemSolutionSpace* const* spaces, int count)
{
    if (spaces == nullptr || count <= 0)
        return;
    std::vector<CpuSystemSolutionSpace*> removed;
    for (int i = 0; i < count; ++i)
        if (spaces[i] != nullptr && std::find(removed.begin(), removed.end(), spaces[i]) == removed.end())
            removed.push_back(spaces[i]);
    auto take = [this, removed]
    {
        // Under the lock: the host's Update hands texels over through the systems' spaces.
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        // Systems without a space never match, as nulls were left out of the list.
        for (CpuSystem* system : m_Systems)
            if (std::find(removed.begin(), removed.end(), system->m_SolutionSpace) != removed.end())
                system->m_SolutionSpace = nullptr;
    };
    // After StopWorking no solve runs: the spaces are taken from here.
    if (!EnqueueCommand(take))
        take();
}

// True for a system that is static by itself and for one that counts as static since it was
// solved. False also for an unknown guid.
bool MultithreadCpuUpdateManager::IsSystemStatic(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_Systems.Find(guid);
    return index >= 0 && (m_Systems.GetValueAt(index)->IsStatic() || m_Systems.GetValueAt(index)->IsSolvedAndStatic());
}

bool MultithreadCpuUpdateManager::IsProbeSetStatic(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_ProbeSets.Find(guid);
    return index >= 0 && m_ProbeSets.GetValueAt(index)->IsStatic();
}

void MultithreadCpuUpdateManager::EnqueueSetVisibilityTexture(const Geo::GeoGuid& systemGuid,
                                                              std::vector<uint8_t> texels)
{
    EnqueueCommand(
        [this, systemGuid, texels = std::move(texels)]
        {
            if (CpuSystem* system = FindObject(systemGuid, static_cast<CpuSystem*>(nullptr)))
                system->SetLightVisibilityTexture(texels);
        });
}

void MultithreadCpuUpdateManager::EnqueueSetLightBankUpdateCounter(int32_t bank, int32_t counter)
{
    // A bank outside 0 to kNumLightBanks - 1 queues nothing.
    if (bank < 0 || bank >= kNumLightBanks)
        return;
    EnqueueCommand(
        [this, counter]
        {
            for (CpuSystem* system : m_Systems)
                if (system->m_Workspace != nullptr)
                    system->SetUpdateCounter(counter);
        });
}

// Takes over the new manager, which may be null, and releases the one before it. Setting the same
// one again must not release it, or the member would point to a dead object. The destructor
// releases the last one.
void MultithreadCpuUpdateManager::EnqueueSetProbeSetManager(IProbeSetManager* probeSetManager)
{
    auto replace = [this, probeSetManager]
    {
        IProbeSetManager* previous = std::exchange(m_ProbeSetManager, probeSetManager);
        if (previous != nullptr && previous != probeSetManager)
            previous->Release();
    };
    // With the command thread gone nothing else reads it.
    if (!EnqueueCommand(replace))
        replace();
}

// Takes over the texture in every case: the cube map gets it, or it is released here when null is
// returned. Unlike a dynamic object, a cube map can't do without one.
CpuCubeMap* MultithreadCpuUpdateManager::AllocateCubeMap(const RadCubeMapCore& core, IGpuTexture* texture)
{
    const int resolution = int(core.m_Resolution);
    IGpuTextureUpdater* updater = texture != nullptr ? texture->GetUpdater() : nullptr;
    // Everything is checked here once, before the cube map exists. RGBM takes four bytes a texel,
    // so at resolution 64 a row must span at least 256 bytes. A missing updater ends the chain
    // before it is used.
    bool sound = core.m_Resolution > 0 && core.m_Resolution <= kMaxCubeMapResolution && updater != nullptr &&
                 updater->IsFormat(TEXTURE_FORMAT_RGBM) && updater->GetCpuAccessiblePointer(0) != nullptr &&
                 updater->GetRowPitch() >= resolution * 4;
    for (float value : core.m_Position)
        sound = sound && std::isfinite(value);
    CpuCubeMap* cubeMap = sound ? Geo::GeoNew<CpuCubeMap>("CpuCubeMap", core, texture) : nullptr;
    if (cubeMap == nullptr && texture != nullptr)
        texture->Release();
    return cubeMap;
}

// Owns the cube map from the call on, as EnqueueAddSystem does a system: a refused queue or a
// duplicate guid releases it.
bool MultithreadCpuUpdateManager::EnqueueAddCubeMap(CpuCubeMap* cubeMap)
{
    if (cubeMap == nullptr)
        return false;
    const bool queued = EnqueueCommand(
        [this, cubeMap]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            if (!m_CubeMaps.Insert(cubeMap->GetGuid(), cubeMap))
                cubeMap->Release();
        });
    if (!queued)
        cubeMap->Release();
    return queued;
}

void MultithreadCpuUpdateManager::EnqueueRemoveCubeMap(const Geo::GeoGuid& guid, int)
{
    EnqueueCommand(
        [this, guid]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            const int index = m_CubeMaps.Find(guid);
            if (index < 0)
                return;
            m_CubeMaps.GetValueAt(index)->Release();
            m_CubeMaps.RemoveAt(index);
        });
}

// Gives the cube map to the caller without releasing it, or null for an unknown guid. Like the
// other Detach methods it waits for the queue and must not be called on the command thread.
CpuCubeMap* MultithreadCpuUpdateManager::DetachCubeMap(const Geo::GeoGuid& guid)
{
    CpuCubeMap* detached = nullptr;
    auto take = [this, guid, &detached]
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        const int index = m_CubeMaps.Find(guid);
        if (index < 0)
            return;
        detached = m_CubeMaps.GetValueAt(index);
        m_CubeMaps.RemoveAt(index);
    };
    // After StopWorking no command runs: the table is taken from here, under its lock.
    if (EnqueueCommand(take))
        FlushCommands();
    else
        take();
    return detached;
}

bool MultithreadCpuUpdateManager::HasCubeMap(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return m_CubeMaps.Find(guid) >= 0;
}

int MultithreadCpuUpdateManager::GetNumCubeMaps() const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return int(m_CubeMaps.size());
}

bool MultithreadCpuUpdateManager::IsCubeMapStatic(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_CubeMaps.Find(guid);
    return index >= 0 && m_CubeMaps.GetValueAt(index)->IsStatic();
}

// Null for an unknown guid. The lock is dropped on return, so the caller must not use the texture
// while the cube map may be removed.
IGpuTexture* MultithreadCpuUpdateManager::GetCubeMapTexture(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_CubeMaps.Find(guid);
    return index >= 0 ? m_CubeMaps.GetValueAt(index)->GetTexture() : nullptr;
}

// The texture is optional here; if there is one, it is taken over and released again on failure.
// Each axis needs its own resolution from 1 to kMaxDynamicObjectResolution, a finite centre and a
// half extent above zero.
CpuDynamicObject* MultithreadCpuUpdateManager::AllocateDynamicObject(const RadDynamicObject& object,
                                                                     IGpuTexture* texture)
{
    bool sound = true;
    for (size_t axis = 0; axis < 3; ++axis)
        sound = sound && object.m_Resolution[axis] > 0 && object.m_Resolution[axis] <= kMaxDynamicObjectResolution &&
                std::isfinite(object.m_Centre[axis]) && std::isfinite(object.m_HalfExtents[axis]) &&
                object.m_HalfExtents[axis] > 0.0F;
    if (texture != nullptr)
    {
        IGpuTextureUpdater* updater = texture->GetUpdater();
        // Rows run along the first axis, so only that resolution sets the smallest row pitch: 16
        // texels need 64 bytes.
        sound = sound && updater != nullptr && updater->IsFormat(TEXTURE_FORMAT_RGBM) &&
                updater->GetCpuAccessiblePointer(0) != nullptr &&
                updater->GetRowPitch() >= int(object.m_Resolution[0]) * 4;
    }
    CpuDynamicObject* dynamicObject =
        sound ? Geo::GeoNew<CpuDynamicObject>("CpuDynamicObject", object, texture) : nullptr;
    if (dynamicObject == nullptr && texture != nullptr)
        texture->Release();
    return dynamicObject;
}

// Takes over the object in every case; it is released if the queue refuses it or its guid is
// already in use.
bool MultithreadCpuUpdateManager::EnqueueAddDynamicObject(CpuDynamicObject* dynamicObject)
{
    if (dynamicObject == nullptr)
        return false;
    const bool queued = EnqueueCommand(
        [this, dynamicObject]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            if (!m_DynamicObjects.Insert(dynamicObject->GetGuid(), dynamicObject))
                dynamicObject->Release();
        });
    if (!queued)
        dynamicObject->Release();
    return queued;
}

void MultithreadCpuUpdateManager::EnqueueRemoveDynamicObject(const Geo::GeoGuid& guid, int)
{
    EnqueueCommand(
        [this, guid]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            const int index = m_DynamicObjects.Find(guid);
            if (index < 0)
                return;
            m_DynamicObjects.GetValueAt(index)->Release();
            m_DynamicObjects.RemoveAt(index);
        });
}

// The command writes to a local of this call, so the flush has to come before the return; the
// caller then owns the object.
CpuDynamicObject* MultithreadCpuUpdateManager::DetachDynamicObject(const Geo::GeoGuid& guid)
{
    CpuDynamicObject* detached = nullptr;
    auto take = [this, guid, &detached]
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        const int index = m_DynamicObjects.Find(guid);
        if (index < 0)
            return;
        detached = m_DynamicObjects.GetValueAt(index);
        m_DynamicObjects.RemoveAt(index);
    };
    // After StopWorking no command runs: the table is taken from here, under its lock.
    if (EnqueueCommand(take))
        FlushCommands();
    else
        take();
    return detached;
}

bool MultithreadCpuUpdateManager::HasDynamicObject(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return m_DynamicObjects.Find(guid) >= 0;
}

int MultithreadCpuUpdateManager::GetNumDynamicObjects() const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return int(m_DynamicObjects.size());
}

IGpuTexture* MultithreadCpuUpdateManager::GetDynamicObjectTexture(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_DynamicObjects.Find(guid);
    return index >= 0 ? m_DynamicObjects.GetValueAt(index)->GetTexture() : nullptr;
}

// Copies the matrix while the lock is held, so the result stays valid if the object is removed
// afterwards. False means an unknown guid and leaves the caller's matrix untouched.
bool MultithreadCpuUpdateManager::GetWorldToUvwMatrix(const Geo::GeoGuid& guid, std::array<float, 16>& matrix) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_DynamicObjects.Find(guid);
    if (index < 0)
        return false;
    matrix = m_DynamicObjects.GetValueAt(index)->GetWorldToUvwMatrix();
    return true;
}

bool MultithreadCpuUpdateManager::GetDynamicObjectShCoeff(const Geo::GeoGuid& guid,
                                                          std::array<float, kProbeShFloats>& coefficients) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_DynamicObjects.Find(guid);
    if (index < 0)
        return false;
    coefficients = m_DynamicObjects.GetValueAt(index)->GetShCoeff();
    return true;
}

bool MultithreadCpuUpdateManager::GetDynamicObjectEnvironmentVisibilityShCoeff(
    const Geo::GeoGuid& guid, std::array<float, kProbeShCoefficients>& coefficients) const
{
    // HasDynamicObject takes and drops the lock itself. It must not be held here as well, since
    // the mutex can't be locked twice by one thread. The values are the same for every object, so
    // none is needed after the check.
    if (!HasDynamicObject(guid))
        return false;
    coefficients = UnshadowedEnvironmentVisibility();
    return true;
}

// Packs each probe into 12 bytes: for each of three channels one byte for the first coefficient
// and three for the others relative to it. The lock is held throughout, so no hand-over can change
// the floats halfway. An unknown guid returns false and leaves the bytes alone.
bool MultithreadCpuUpdateManager::GetU8ProbeOutput(const Geo::GeoGuid& guid, std::vector<uint8_t>& bytes) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_ProbeSets.Find(guid);
    if (index < 0)
        return false;
    const CpuProbeSet* probeSet = m_ProbeSets.GetValueAt(index);
    const float* output = probeSet->GetOutput();
    const size_t probes = probeSet->GetPositions().size();
    // Rounds to the nearest whole number after cutting to 0 to 255. Callers sort out NaN first, as
    // it would pass through the clamp and have no defined rounding.
    const auto byte = [](float value) { return uint8_t(std::lround(std::clamp(value, 0.0F, 255.0F))); };
    bytes.assign(probes * 12, 0);
    for (size_t p = 0; p < probes; ++p)
        for (size_t channel = 0; channel < 3; ++channel)
        {
            // The floats are laid out by probe, then channel, then coefficient. Probe 2, channel 1
            // writes its four bytes from 2 * 12 + 4 = 28.
            const float* sh = output + p * kProbeShFloats + channel * kProbeShCoefficients;
            uint8_t* out = bytes.data() + p * 12 + channel * 4;
            // A NaN clamps to 0.
            out[0] = byte(std::isnan(sh[0]) ? 0.0F : sh[0] / kRgbmRange * 255.0F);
            for (size_t k = 1; k < 4; ++k)
            {
                // A first coefficient of zero or less, or NaN, gives ratio 0, which avoids a
                // division by zero and stores the neutral 128. Otherwise a ratio of 1 stores 255,
                // -1 stores 1, and 0.5 gives 191.5, rounded to 192; larger ratios are cut off.
                const float ratio = sh[0] > 0.0F ? sh[k] / sh[0] : 0.0F;
                out[k] = byte(std::isnan(ratio) ? 128.0F : 128.0F + 127.0F * ratio);
            }
        }
    return true;
}
} // namespace Enlighten
