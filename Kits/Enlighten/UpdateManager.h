#pragma once
// The GI kit's multithreaded update manager. The host's thread (the main thread) queues commands;
// the manager's own command thread executes them one at a time in the order they were queued and
// runs each solve's parallel stages on the host's thread group. When the system refuses the command
// thread (logged), the host's thread runs each command as it is queued, and the group's stages with
// it. Everything public is called from the host's thread only, except what a comment says otherwise;
// the counters are atomics because the command thread writes them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "Kits/Enlighten/CubeMap.h"
#include "Kits/Enlighten/DynamicObject.h"
#include "Kits/Enlighten/GeoKeyValueArray.h"
#include "Kits/Enlighten/GeoRingBuffer.h"
#include "Kits/Enlighten/IUpdateManager.h"
#include "Kits/Enlighten/KitCommand.h"
#include "Kits/Enlighten/LightCommands.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/Core/Threads/Thread.h"

namespace Enlighten
{
// Lets a host cut a stage short; null in most configurations.
class ILimiter
{
public:
    virtual void Release() = 0;
    virtual ~ILimiter() = default;
    virtual void BeginStage() = 0;
    virtual void EndStage() = 0;
    // True when the worker asking should stop taking tasks.
    virtual bool ShouldStop() = 0;
};

// The tasks of one parallel stage, handed out one at a time to whichever worker asks. DoNextTask may
// be called from any number of threads at once.
class MultithreadCpuWorkerCommon
{
public:
    using Task = std::function<void(int threadIndex)>;

    // Only while no worker runs the stage.
    void SetTasks(std::vector<Task> tasks);
    // Runs the next task not yet taken; false when none is left.
    bool DoNextTask(int threadIndex);
    size_t GetNumTasks() const { return m_Tasks.size(); }

private:
    std::vector<Task> m_Tasks;
    std::atomic<size_t> m_Next{0};
};

// What one worker runs in a stage.
struct TaskProcessor
{
    MultithreadCpuWorkerCommon* m_Worker = nullptr;
    ILimiter* m_Limiter = nullptr;
    int32_t m_ThreadIndex = 0;
};

// The host's threads. The command thread calls Init when it starts, Run for every parallel stage
// and Shutdown when it stops; the manager calls Release when it is destroyed.
class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() = default;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual int GetNumThreads() const = 0;
    // Runs processors[i] on worker i for every worker and returns when all are done.
    virtual void Run(TaskProcessor* processors, const char* stageName) = 0;
};

enum OutputFormat
{
    OUTPUT_FORMAT_FP16 = 0,
    OUTPUT_FORMAT_LRB = 3,
    OUTPUT_FORMAT_RGBM = 6
};

struct UpdateManagerProperties
{
    uint64_t m_Reserved0 = 0;
    uint64_t m_Reserved1 = 0;
    int32_t m_IrradianceOutputFormat = OUTPUT_FORMAT_FP16;
    int32_t m_CubemapOutputFormat = OUTPUT_FORMAT_FP16;
    int32_t m_OutputFormatByteOrder = 0;
    int32_t m_SolveType = 0;
    int32_t m_MaxSolveTasks = 4;
    int32_t m_Reserved2 = 0;
    void* m_StatsProfile = nullptr;
    // Owned by the manager from its construction on.
    IThreadGroup* m_ThreadGroup = nullptr;
    ILimiter* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    uint64_t m_WorkerThreadAffinity = ~uint64_t(0);
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
};

class MultithreadCpuUpdateManager;

// A command that calls one of the manager's own functions with a copied parameter record.
template<class Parameter>
class WorkerFunctionParameterCommand
{
public:
    using Function = void (MultithreadCpuUpdateManager::*)(const Parameter&);
    WorkerFunctionParameterCommand(Function function, const Parameter& parameter)
        : m_Function(function), m_Parameter(parameter)
    {
    }
    virtual ~WorkerFunctionParameterCommand() = default;
    void Execute(MultithreadCpuUpdateManager* worker) const { (worker->*m_Function)(m_Parameter); }

private:
    Function m_Function;
    Parameter m_Parameter;
};

class MultithreadCpuUpdateManager : public BaseUpdateManager
{
public:
    // Starts the command thread, which initialises the thread group (the host's thread does when the
    // command thread cannot start). logHandler may be null.
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void* logHandler);
    void Release() override;
    // Stops working and releases the thread group.
    ~MultithreadCpuUpdateManager() override;
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    // Hands every system's new texels and every probe set's new coefficients to the host
    // (CpuSystem::UpdateGpuTexture, CpuProbeSet::HandOver), then queues one solve
    // unless one is still running (then nothing is queued).
    void Update() override;
    // Returns once every command queued before the call has run.
    void FlushCommands() override;
    // Runs what is queued, then ends the command thread (which shuts the thread group down). Later
    // commands are dropped. Idempotent.
    void StopWorking() override;
    // True while a queued solve has not finished.
    bool IsUpdateLimited() const override { return m_SolveInFlight.load(); }
    // False when the command thread could not start and the host's thread runs the commands.
    bool HasCommandThread() const { return !m_RunsOnHostThread; }
    // True while the command thread runs (it started and StopWorking has not been called).
    bool IsWorkerThreadRunning() const;
    // The ring the host's light commands travel in to the command thread (its counters may be read
    // from any thread).
    const Geo::RingBuffer& GetCommandRing() const { return m_CommandRing; }
    static constexpr size_t kCommandRingBytes = 64 * 1024;

    // A system over data the host keeps alive while the system lives; null when it cannot be had. The
    // host sets its solution space and adds it, or releases it.
    CpuSystem* AllocateSystem(const RadSystemCore& core) override { return AllocateSystemInternal(core); }
    // Owns the textures from here on (also when null is returned).
    CpuSystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore& core, IGpuTexture* textures[2],
                                                        int outputFormat) override;
    // The kit owns the system from here on; one whose guid is already in is released instead. False
    // (the system released at once) after StopWorking.
    bool EnqueueAddSystem(CpuSystem* system) override;
    // Removal mode kRemovalModeDisable keeps the system in the kit with its updates disabled and its
    // solver memory freed (CpuSystem::DisableUpdatesAndFreeMemory); any other releases it.
    static constexpr int kRemovalModeDisable = 1;
    void EnqueueRemoveSystem(const Geo::GeoGuid& guid, int removalMode) override;
    // In order with the other commands, the spaces are freed with their textures; a system holding
    // one is left without output (it stays in the kit, solved, writing no texel). Nulls are skipped.
    void EnqueueReleaseSystemSolutionSpaces(CpuSystemSolutionSpace* const* spaces, int count) override;
    // In order with the other commands, each space is taken from the system holding it, which stays
    // in the kit writing no texel; the spaces are the host's again from then on (after
    // FlushCommands it frees them with ReleaseSystemSolutionSpace). Nulls are skipped.
    void EnqueueRemoveSystemSolutionSpaces(CpuSystemSolutionSpace* const* spaces, int count) override;
    // Takes the system (or probe set) of the guid out of the kit without releasing it, once every
    // command queued before has run: the host owns what is returned (null for a guid not in).
    CpuSystem* DetachSystem(const Geo::GeoGuid& guid) override;
    CpuProbeSet* DetachProbeSet(const Geo::GeoGuid& guid) override;
    // The direct light arriving at each of the system's clusters (its cluster count of values).
    void EnqueueSetInputLighting(const Geo::GeoGuid& guid, std::vector<Rgb> lighting);
    // In order with the other commands, *out becomes a copy of the direct light of the system of the
    // guid as its last solve took it (null for a guid the kit does not hold or a system not solved
    // yet, or when the block cannot be had); after StopWorking the copy is made at once. The host
    // reads *out after FlushCommands.
    struct CopyInputLightingBufferInfo
    {
        Geo::GeoGuid m_SystemId;
        InputLightingBuffer** m_Output = nullptr;
    };
    void EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info);
    // Command thread (or the host's once the thread is gone): the copy itself.
    void CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info);
    // What the command thread has added so far.
    bool HasSystem(const Geo::GeoGuid& guid) const override;
    // The kit holds the system (probe set) and has nothing new to solve for it: it was solved and
    // nothing that lights it changed since, or it is a static system solved once (for a probe set:
    // its last solve moved no coefficient).
    bool IsSystemStatic(const Geo::GeoGuid& guid) const override;
    bool IsProbeSetStatic(const Geo::GeoGuid& guid) const override;
    // The solver reads each system's precomputed visibility on the CPU, so the host must keep it
    // in memory (SetVisibilityData) for the system's life.
    bool RequiresVisibilityDataOnCpu() const override { return true; }
    int GetNumSystems() const override;
    // Calls f on every system while none can be added or removed; the host's thread.
    template<class F>
    void ForEachSystem(F f) const
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        for (CpuSystem* system : m_Systems)
            f(*system);
    }

    // The kit's lights, by guid (one already in is replaced). A light reaches the clusters of every
    // system that has an input workspace, added to the input lighting the host gave it.
    void EnqueueAddLight(const Geo::GeoGuid& guid, const InputLight& light);
    // The host's light record, copied into the command: the light of the info's guid is made or its
    // record replaced when the command runs. False after StopWorking.
    // While the command thread runs, the command is constructed in the command ring (waiting while the
    // ring is full, until the command thread has run enough of the lights before it) and a queued
    // command runs it from there, so it keeps its place among the other commands.
    template<class LightRecord>
    bool EnqueueUpdateLight(const UpdateLightCommandGeneric<LightRecord>& command)
    {
        using Generic = UpdateLightCommandGeneric<LightRecord>;
        static_assert(alignof(Generic) <= Geo::RingBuffer::kAlignment);
        bool published = false;
        if (HostMayWriteTheRing())
        {
            // The context publishes the command when it goes, before the signal.
            Geo::RingBuffer::WriteContext context(m_CommandRing, sizeof(Generic));
            if (context.GetPtr() != nullptr)
            {
                ::new (context.GetPtr()) Generic(command);
                published = true;
            }
        }
        if (published)
            return SignalRingCommand();
        // No command thread (or no ring memory): the queue carries a copy, or runs it at once.
        return EnqueueCommand([this, command] { command.Execute(this); });
    }
    // Command thread: converts the info's record into the kit's light under its guid; a record of an
    // unknown kind (or none) changes nothing.
    virtual void UpdateLight(const UpdateLightInfo& info);
    void EnqueueRemoveLight(const Geo::GeoGuid& guid) override;
    void EnqueueRemoveAllLights() override;
    // In order with the other commands, the clusters of the system of the guid the kit's lights
    // reach (see CpuSystem::SetLightVisibilityBits); a guid the kit does not hold does nothing.
    void EnqueueSetVisibilityBits(const Geo::GeoGuid& systemGuid, std::vector<uint8_t> bits) override;
    // The same from a visibility image over the system's output rectangle (see
    // CpuSystem::SetLightVisibilityTexture), copied here.
    void EnqueueSetVisibilityTexture(const Geo::GeoGuid& systemGuid, std::vector<uint8_t> texels) override;
    // The kit's lights form one bank (kNumLightBanks), which reaches the systems that have an input
    // workspace: in order with the other commands, those systems take the counter (see
    // CpuSystem); a bank the kit does not have changes nothing.
    static constexpr int32_t kNumLightBanks = 1;
    void EnqueueSetLightBankUpdateCounter(int32_t bank, int32_t counter) override;
    // Lights the command thread holds; any thread.
    int GetNumLights() const { return m_NumLights.load(); }

    // A probe set over a core the host keeps alive, writing 27 floats a probe to output from the
    // host's thread in Update; null when the order is not kProbeShCoefficients, the positions are
    // not the core's count, output is null or memory cannot be had. The host adds it or releases it.
    CpuProbeSet* AllocateProbeSet(const RadProbeSetCore& core, bool entireProbeSetSolver,
                                  const std::array<float, 4>* positions, int order, float* output) override;
    // The kit owns the set from here on; false (the host keeps it) after StopWorking. One whose guid
    // is already in is released instead.
    bool EnqueueAddProbeSet(CpuProbeSet* probeSet) override;
    void EnqueueRemoveProbeSet(const Geo::GeoGuid& guid, int removalMode) override;
    bool HasProbeSet(const Geo::GeoGuid& guid) const override;
    // In order with the other commands: the probe set of the guid is solved where the matrix (see
    // CpuProbeSet::SetTransform) puts its probes from the next solve on.
    // The coefficients of the probe set of the guid as the host's Update last handed them over (27
    // floats a probe); null for a guid the command thread has not added. The second form answers
    // null as well when no hand-over happened since the count the caller keeps, and updates it.
    const float* GetProbeOutput(const Geo::GeoGuid& guid) const override;
    const float* GetProbeOutputIfUpdated(const Geo::GeoGuid& guid, uint64_t& handOvers) const override;
    // The same coefficients as bytes, four a colour channel a probe (12 a probe): the constant term
    // over kRgbmRange, then the y, z and x terms each relative to the constant one (128 + 127 ×
    // term / constant; 128 with no light), every byte rounded and clamped. False, bytes left as they
    // are, for a guid the command thread has not added.
    bool GetU8ProbeOutput(const Geo::GeoGuid& guid, std::vector<uint8_t>& bytes) const override;
    void EnqueueSetProbeSetTransform(const Geo::GeoGuid& guid, const std::array<float, 16>& matrix) override;
    // From the next solve on, the manager picks the probe sets solved (null: all of them); the kit
    // owns it from here and releases the one it replaces (at once after StopWorking).
    void EnqueueSetProbeSetManager(IProbeSetManager* probeSetManager) override;
    int GetNumProbeSets() const override;

    // A cube map over a copy of the core, writing into the texture (see CpuCubeMap), which it owns
    // from here on (also when null is returned); null when the resolution is 0 or above
    // kMaxCubeMapResolution, the position is not finite, the texture's updater does not take RGBM
    // or its rows (pitch) cannot hold a face's, or memory cannot be had. The host's image must hold
    // six faces of rows. The host adds it or releases it.
    CpuCubeMap* AllocateCubeMap(const RadCubeMapCore& core, IGpuTexture* texture) override;
    // The kit owns the cube map from here on; false (the cube map released) after StopWorking. One
    // whose guid is already in is released instead.
    bool EnqueueAddCubeMap(CpuCubeMap* cubeMap) override;
    void EnqueueRemoveCubeMap(const Geo::GeoGuid& guid, int removalMode) override;
    // As DetachSystem.
    CpuCubeMap* DetachCubeMap(const Geo::GeoGuid& guid) override;
    // What the command thread has added so far.
    bool HasCubeMap(const Geo::GeoGuid& guid) const override;
    int GetNumCubeMaps() const override;
    // Held, written, and its last solve changed no texel by the probe coherence threshold.
    bool IsCubeMapStatic(const Geo::GeoGuid& guid) const override;
    // The texture the cube map of the guid writes; null for a guid not added.
    IGpuTexture* GetCubeMapTexture(const Geo::GeoGuid& guid) const override;

    // A dynamic object over a copy of the box, writing its volume into the texture (see
    // CpuDynamicObject; null: none), which it owns from here on (also when null is returned); null
    // when a resolution is 0 or above kMaxDynamicObjectResolution, the box is not finite or has no
    // extent on an axis, the texture's updater does not take RGBM or its rows cannot hold a row of
    // cells, or memory cannot be had. The host's image must hold y × z rows. The host adds it or
    // releases it.
    CpuDynamicObject* AllocateDynamicObject(const RadDynamicObject& object, IGpuTexture* texture) override;
    // As EnqueueAddCubeMap, EnqueueRemoveCubeMap and DetachCubeMap.
    bool EnqueueAddDynamicObject(CpuDynamicObject* dynamicObject) override;
    void EnqueueRemoveDynamicObject(const Geo::GeoGuid& guid, int removalMode) override;
    CpuDynamicObject* DetachDynamicObject(const Geo::GeoGuid& guid) override;
    bool HasDynamicObject(const Geo::GeoGuid& guid) const override;
    int GetNumDynamicObjects() const override;
    // Of the dynamic object of the guid: null or false for one the command thread has not added.
    IGpuTexture* GetDynamicObjectTexture(const Geo::GeoGuid& guid) const override;
    bool GetWorldToUvwMatrix(const Geo::GeoGuid& guid, std::array<float, 16>& matrix) const override;
    // The light at its centre as its last solve found it (27 coefficients; zero before).
    bool GetDynamicObjectShCoeff(const Geo::GeoGuid& guid,
                                 std::array<float, kProbeShFloats>& coefficients) const override;
    // How open it is to the environment (9 coefficients, see UnshadowedEnvironmentVisibility).
    bool
    GetDynamicObjectEnvironmentVisibilityShCoeff(const Geo::GeoGuid& guid,
                                                 std::array<float, kProbeShCoefficients>& coefficients) const override;

    // An emissive environment by guid (one already in is replaced): six faces (+X, -X, +Y, -Y, +Z,
    // -Z) of resolution² linear RGBA texels, rows inside a face, copied here. Its light reaches the
    // clusters of the systems bound to it that have an input workspace, by their normals.
    void EnqueueUpdateEmissiveEnvironment(const Geo::GeoGuid& guid, int resolution, const float* data) override;
    void EnqueueRemoveEmissiveEnvironment(const Geo::GeoGuid& guid) override;
    // Every system is solved anew by the next solve.
    void EnqueueSetDoFullSolveNextFrame() override;
    // Environments the command thread holds; any thread.
    int GetNumEnvironments() const { return m_NumEnvironments.load(); }

    void EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties) override;
    void EnqueueSetAllUpdateCounters(int32_t counter) override;
    bool EnqueueCommand(Command command) override;

    // The properties and counter the command thread last applied; read them after FlushCommands.
    UpdateManagerWorkerProperties GetWorkerProperties() const;
    int32_t GetAllUpdateCounters() const { return m_AllUpdateCounters.load(); }
    // Commands the command thread has run; read it after FlushCommands.
    uint64_t GetNumCommandsExecuted() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Executed;
    }
    // Solves finished; any thread.
    uint64_t GetNumSolves() const { return m_NumSolves.load(); }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    IThreadGroup* GetThreadGroup() const { return m_Properties.m_ThreadGroup; }

protected:
    // The factory of systems; a host returns its own kind, allocated with Geo::AlignedMalloc.
    virtual CpuSystem* AllocateSystemInternal(const RadSystemCore& core);

private:
    static void* CommandThreadEntry(void* manager);
    // Queues the command that runs the oldest command of the ring on the command thread; when the
    // queue refuses it, the ring's command is destroyed unrun and false returned.
    bool SignalRingCommand();
    // The command thread runs and the caller is not that thread (the ring has one writer: a
    // command queueing a light goes through the queue).
    bool HostMayWriteTheRing() const;
    // Command thread: runs and destroys the ring's oldest command (always an UpdateLightCommand).
    void RunRingCommand(bool execute);
    void CommandThreadMain();
    void InitThreadGroup();
    void Solve();
    void RunStage(std::vector<MultithreadCpuWorkerCommon::Task> tasks, const char* name);
    void ReleaseAllSystems();
    // Command thread: the lights reach the systems' clusters anew.
    void MarkLitSystemsChanged();
    void StoreLight(const Geo::GeoGuid& guid, const InputLight& light);
    void SolveProbeSets(const std::vector<CpuSystem*>& systems, float threshold);
    // Command thread: the system or probe set of the guid, or null.
    CpuSystem* FindObject(const Geo::GeoGuid& guid, CpuSystem*) override;
    CpuProbeSet* FindObject(const Geo::GeoGuid& guid, CpuProbeSet*) override;
    CpuCubeMap* FindObject(const Geo::GeoGuid& guid, CpuCubeMap*) override;
    CpuDynamicObject* FindObject(const Geo::GeoGuid& guid, CpuDynamicObject*) override;
    void SolveDynamicObjects(const std::vector<CpuSystem*>& systems);
    void SolveCubeMaps(const std::vector<CpuSystem*>& systems, float threshold);
    // Command thread: the systems bound to the environment are lit anew.
    void MarkEnvironmentSystemsChanged(const Geo::GeoGuid& guid);

    // An environment as the clusters take it: per texel its direction and its radiance times its
    // solid angle over pi, so a surface's irradiance is the sum over the texels it faces.
    struct EmissiveEnvironment
    {
        std::vector<Vec3> m_Directions;
        std::vector<Rgb> m_Weighted;
    };
    const EmissiveEnvironment* FindEnvironment(const Geo::GeoGuid& guid) const;

    UpdateManagerProperties m_Properties;
    MultithreadCpuWorkerCommon m_Worker;
    std::vector<TaskProcessor> m_Processors;

    mutable std::mutex m_Mutex;
    std::condition_variable m_QueueChanged;
    std::condition_variable m_CommandDone;
    std::vector<Command> m_Queue;
    // Written by the host's thread only, read by the command thread only.
    Geo::RingBuffer m_CommandRing{kCommandRingBytes};
    // The commands the command thread is running, taken from m_Queue at once (command thread only;
    // it keeps its capacity, so the queue needs no allocation once warm).
    std::vector<Command> m_Batch;
    uint64_t m_Queued = 0;
    uint64_t m_Executed = 0;
    bool m_Stopping = false;
    Thread m_CommandThread;
    // Whether the host may write light commands into the ring: only the host's thread changes it.
    std::atomic<bool> m_RingOpen{false};
    // Set once, in the constructor, when the command thread was refused.
    bool m_RunsOnHostThread = false;
    bool m_HostThreadGroupUp = false;

    // Changed by the command thread, read by the host's thread in Update.
    mutable std::mutex m_SystemsMutex;
    // By guid, in guid order.
    Geo::GeoKeyValueArray<Geo::GeoGuid, CpuSystem*> m_Systems;
    Geo::GeoKeyValueArray<Geo::GeoGuid, CpuProbeSet*> m_ProbeSets;
    Geo::GeoKeyValueArray<Geo::GeoGuid, CpuCubeMap*> m_CubeMaps;
    Geo::GeoKeyValueArray<Geo::GeoGuid, CpuDynamicObject*> m_DynamicObjects;
    // Command thread only.
    std::vector<std::pair<Geo::GeoGuid, InputLight>> m_Lights;
    struct GuidHash
    {
        size_t operator()(const Geo::GeoGuid& guid) const { return size_t(guid.A ^ (guid.B * 0x9E3779B97F4A7C15ULL)); }
    };
    // Where each light stands in m_Lights.
    std::unordered_map<Geo::GeoGuid, size_t, GuidHash> m_LightIndex;
    std::atomic<int> m_NumLights{0};
    std::vector<std::pair<Geo::GeoGuid, EmissiveEnvironment>> m_Environments;
    std::atomic<int> m_NumEnvironments{0};

    // Command thread only (the host's once the thread is gone).
    IProbeSetManager* m_ProbeSetManager = nullptr;

    UpdateManagerWorkerProperties m_WorkerProperties;
    std::atomic<bool> m_SolveInFlight{false};
    std::atomic<int32_t> m_AllUpdateCounters{-1};
    std::atomic<uint64_t> m_NumSolves{0};
};
} // namespace Enlighten
