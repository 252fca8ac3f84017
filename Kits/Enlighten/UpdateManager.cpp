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

void MultithreadCpuWorkerCommon::SetTasks(std::vector<Task> tasks)
{
    m_Tasks = std::move(tasks);
    m_Next.store(0);
}

bool MultithreadCpuWorkerCommon::DoNextTask(int threadIndex)
{
    const size_t index = m_Next.fetch_add(1);
    if (index >= m_Tasks.size())
        return false;
    m_Tasks[index](threadIndex);
    return true;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void*)
    : m_Properties(properties)
{
    m_CommandThread.SetName("EnlightenUpdate");
    if (m_CommandThread.Run(&CommandThreadEntry, this))
    {
        m_RingOpen.store(true, std::memory_order_relaxed);
        return;
    }
    // Thread::Run logged the refusal. Solving on the host's thread is slower but keeps the lighting.
    m_RunsOnHostThread = true;
    InitThreadGroup();
    m_HostThreadGroupUp = true;
}

void* MultithreadCpuUpdateManager::CommandThreadEntry(void* manager)
{
    static_cast<MultithreadCpuUpdateManager*>(manager)->CommandThreadMain();
    return nullptr;
}

void MultithreadCpuUpdateManager::Release()
{
    delete this;
}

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

void MultithreadCpuUpdateManager::InitThreadGroup()
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    if (group == nullptr)
        return;
    group->Init();
    m_Processors.resize(size_t(group->GetNumThreads()));
    for (size_t i = 0; i < m_Processors.size(); ++i)
    {
        m_Processors[i].m_Worker = &m_Worker;
        m_Processors[i].m_Limiter = m_Properties.m_Limiter;
        m_Processors[i].m_ThreadIndex = int32_t(i);
    }
}

void MultithreadCpuUpdateManager::CommandThreadMain()
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    InitThreadGroup();
    std::unique_lock<std::mutex> lock(m_Mutex);
    t_CommandThreadOf = this;
    for (;;)
    {
        m_QueueChanged.wait(lock, [this] { return !m_Queue.empty() || m_Stopping; });
        if (m_Queue.empty())
            break;
        // All that is queued runs as one batch: the host goes on queueing meanwhile without meeting
        // this thread at the lock for every command, and waiters are woken once a batch.
        m_Batch.swap(m_Queue);
        lock.unlock();
        for (Command& command : m_Batch)
            command();
        const size_t count = m_Batch.size();
        m_Batch.clear();
        lock.lock();
        m_Executed += count;
        m_CommandDone.notify_all();
    }
    lock.unlock();
    if (group != nullptr)
        group->Shutdown();
}

bool MultithreadCpuUpdateManager::EnqueueCommand(Command command)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Stopping)
        return false;
    if (m_RunsOnHostThread)
    {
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

bool MultithreadCpuUpdateManager::HostMayWriteTheRing() const
{
    // Open from a started command thread until StopWorking, both on the host's thread.
    return m_RingOpen.load(std::memory_order_relaxed) && t_CommandThreadOf != this;
}

bool MultithreadCpuUpdateManager::SignalRingCommand()
{
    if (EnqueueCommand([this] { RunRingCommand(true); }))
        return true;
    // Stopped meanwhile: the command thread is gone, so this thread reads the ring.
    RunRingCommand(false);
    return false;
}

void MultithreadCpuUpdateManager::RunRingCommand(bool execute)
{
    const Geo::RingBuffer::ReadContext context(m_CommandRing);
    auto* command = static_cast<UpdateLightCommand*>(context.GetPtr());
    if (command == nullptr)
        return;
    if (execute)
        command->Execute(this);
    command->~UpdateLightCommand();
}

void MultithreadCpuUpdateManager::FlushCommands()
{
    if (m_RunsOnHostThread)
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    const uint64_t target = m_Queued;
    m_CommandDone.wait(lock, [this, target] { return m_Executed >= target; });
}

void MultithreadCpuUpdateManager::StopWorking()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_RingOpen.store(false, std::memory_order_relaxed);
        m_QueueChanged.notify_one();
    }
    m_CommandThread.WaitForExit(false);
    m_CommandRing.Close();
    if (m_HostThreadGroupUp && m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Shutdown();
    m_HostThreadGroupUp = false;
}

void MultithreadCpuUpdateManager::Update()
{
    {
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
    if (m_SolveInFlight.exchange(true))
        return;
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
    m_Worker.SetTasks(std::move(tasks));
    if (IThreadGroup* group = m_Properties.m_ThreadGroup; group != nullptr && !m_Processors.empty())
        group->Run(m_Processors.data(), name);
    while (m_Worker.DoNextTask(0))
    {
    }
}

namespace
{
// Clusters or texel rows one task takes: small enough to spread a system over the workers, large
// enough that handing out tasks costs little.
constexpr size_t kClustersPerTask = 512;
constexpr size_t kRowsPerTask = 8;
constexpr size_t kProbesPerTask = 16;
constexpr float kPi = 3.14159265F;

template<class F>
void AddRangeTasks(std::vector<MultithreadCpuWorkerCommon::Task>& tasks, size_t count, size_t perTask, F f)
{
    for (size_t begin = 0; begin < count; begin += perTask)
    {
        const size_t end = std::min(count, begin + perTask);
        tasks.push_back([f, begin, end](int) { f(begin, end); });
    }
}

// Calls f(direction, colour) for every solved cluster facing the point at: the direction from the
// point towards the cluster (unit) and what the cluster sends there as a directional light of
// radiance × solid angle / π. Each cluster is a patch of kClusterArea facing its normal, sending its
// albedo's share of its solved output; a patch facing away sends nothing, and nothing is shadowed.
template<class F>
void ForEachPatchSeenFrom(const std::vector<CpuSystem*>& systems, const std::array<float, 4>& at, F f)
{
    for (const CpuSystem* system : systems)
    {
        const InputWorkspace* workspace = system->GetInputWorkspace();
        const std::vector<Rgb>& output = system->GetClusterOutput();
        const std::vector<Rgb>& albedo = system->GetAlbedo();
        if (workspace == nullptr || workspace->m_Clusters.size() != output.size())
            continue;
        for (size_t i = 0; i < output.size(); ++i)
        {
            const InputWorkspace::Cluster& cluster = workspace->m_Clusters[i];
            const Vec3 v{cluster.m_Position[0] - at[0], cluster.m_Position[1] - at[1], cluster.m_Position[2] - at[2]};
            const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            if (!(squared > 1e-8F))
                continue;
            const float distance = std::sqrt(squared);
            const Vec3 direction{v[0] / distance, v[1] / distance, v[2] / distance};
            const Vec3& n = cluster.m_Normal;
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float facing = -(n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2]) / length;
            if (!(facing > 0.0F))
                continue;
            // Solid angle of the patch, at most a hemisphere.
            const float weight = std::min(2.0F * kPi, kClusterArea * facing / squared) / kPi;
            const Rgb share = albedo.size() == output.size() ? albedo[i] : Rgb{1.0F, 1.0F, 1.0F};
            f(direction, Rgb{output[i][0] * weight * share[0], output[i][1] * weight * share[1],
                             output[i][2] * weight * share[2]});
        }
    }
}

// Where a system's output lands: its first texel, the image's row pitch, the rectangle's width in
// bytes and its rows (base null: none).
struct OutputRectangle
{
    const uint8_t* base = nullptr;
    ptrdiff_t pitch = 0;
    ptrdiff_t width = 0;
    ptrdiff_t rows = 0;
};

ptrdiff_t FloorDivide(ptrdiff_t a, ptrdiff_t b)
{
    const ptrdiff_t q = a / b;
    return q * b > a ? q - 1 : q;
}

// Whether two rectangles share a byte: only in one image (one pitch), when a row of one meets a
// row of the other.
bool Overlap(const OutputRectangle& a, const OutputRectangle& b)
{
    if (a.base == nullptr || b.base == nullptr || a.pitch != b.pitch || a.pitch <= 0 || a.rows <= 0 || b.rows <= 0)
        return false;
    const uint8_t* aEnd = a.base + (a.rows - 1) * a.pitch + a.width;
    const uint8_t* bEnd = b.base + (b.rows - 1) * b.pitch + b.width;
    if (aEnd <= b.base || bEnd <= a.base)
        return false;
    // Row j of b starts d + (j - i) × pitch bytes after row i of a; they meet when that lies
    // strictly between -b.width and a.width. Widths are at most a pitch, so a few row steps cover it.
    const ptrdiff_t d = b.base - a.base;
    const ptrdiff_t first = FloorDivide(-d - b.width, a.pitch);
    for (ptrdiff_t m = first; m <= first + 3; ++m)
    {
        const ptrdiff_t offset = d + m * a.pitch;
        if (m >= -(a.rows - 1) && m <= b.rows - 1 && offset > -b.width && offset < a.width)
            return true;
    }
    return false;
}

float LargestChange(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    float largest = 0.0F;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::fabs(a[i][c] - b[i][c]));
    return largest;
}
float Luminance(const Rgb& c)
{
    return (c[0] + c[1] + c[2]) / 3.0F;
}

// Light of that strength arriving from towards (unit) joins a cluster's dominant direction.
void AddTowards(std::array<float, 4>& sum, const Vec3& towards, float amount)
{
    if (!(amount > 0.0F))
        return;
    for (size_t c = 0; c < 3; ++c)
        sum[c] += towards[c] * amount;
    sum[3] += amount;
}

Vec3 TowardsLight(const InputLight& light, const Vec3& position)
{
    if (light.m_Type == INPUT_LIGHT_DIRECTIONAL)
        return {-light.m_Direction[0], -light.m_Direction[1], -light.m_Direction[2]};
    const Vec3 v{light.m_Position[0] - position[0], light.m_Position[1] - position[1],
                 light.m_Position[2] - position[2]};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return length > 0.0F ? Vec3{v[0] / length, v[1] / length, v[2] / length} : Vec3{0.0F, 0.0F, 0.0F};
}

// Where a system's directional output goes: its writable texture, or null.
IGpuTextureUpdater* OutputUpdater(const CpuSystem& system, OutputTextureType type)
{
    const CpuSystemSolutionSpace* space = system.GetSolutionSpace();
    IGpuTexture* texture = space != nullptr ? space->GetTexture(type) : nullptr;
    IGpuTextureUpdater* updater = texture != nullptr ? texture->GetUpdater() : nullptr;
    return updater != nullptr && updater->IsFormat(TEXTURE_FORMAT_RGBM) &&
                   updater->GetCpuAccessiblePointer(0) != nullptr &&
                   updater->GetRowPitch() >= int(system.GetCore().m_OutputWidth * 4)
               ? updater
               : nullptr;
}

// A texel's dominant direction of arriving light as bytes: the unit direction at 0.5 + 0.5 in
// r, g, b; in a how much of the light comes from it (1: all from one way; 0: none, or evenly from
// all around).
std::array<uint8_t, 4> EncodeDirection(const std::array<float, 4>& sum)
{
    const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (!(length > 0.0F) || !(sum[3] > 0.0F))
        return {128, 128, 128, 0};
    const auto byte = [](float unit) { return uint8_t(std::clamp(unit, 0.0F, 1.0F) * 255.0F + 0.5F); };
    return {byte(sum[0] / length * 0.5F + 0.5F), byte(sum[1] / length * 0.5F + 0.5F),
            byte(sum[2] / length * 0.5F + 0.5F), byte(length / sum[3])};
}
// Row tasks writing every texel of the system's output rectangle (row pitch in bytes) from the
// clusters it is made of.
template<class Encode>
void AddTexelTasks(std::vector<MultithreadCpuWorkerCommon::Task>& tasks, const RadSystemCore& core, uint8_t* base,
                   int pitch, Encode encode)
{
    const RadSystemCore* system = &core;
    AddRangeTasks(tasks, core.m_OutputHeight, kRowsPerTask,
                  [system, base, pitch, encode](size_t begin, size_t end)
                  {
                      for (size_t y = begin; y < end; ++y)
                      {
                          uint8_t* row = base + y * size_t(pitch);
                          for (size_t x = 0; x < system->m_OutputWidth; ++x)
                          {
                              const std::array<uint8_t, 4> texel =
                                  encode(system->m_TexelWeights[y * system->m_OutputWidth + x]);
                              std::copy(texel.begin(), texel.end(), row + x * 4);
                          }
                      }
                  });
}
} // namespace

void MultithreadCpuUpdateManager::Solve()
{
    // Only this thread adds or removes systems, so the list stays valid without the lock.
    std::vector<CpuSystem*> lit;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        lit.assign(m_Systems.begin(), m_Systems.end());
    }
    // The systems this solve lights; every system with an output still lights the probes.
    std::vector<CpuSystem*> systems;
    for (CpuSystem* system : lit)
        if (!system->IsStatic() && system->AllocateSystemBuffers())
            systems.push_back(system);
    const float bounceScale = m_WorkerProperties.m_BounceScale;
    const float outputScale = m_WorkerProperties.m_IndirectOutputScale;
    // The threshold counts steps of 1/255 of output.
    const float threshold = m_WorkerProperties.m_TemporalCoherenceThreshold / 255.0F;

    // What leaves each cluster before any bounce: the direct light it receives (given by the host,
    // and from the kit's lights where the system has a workspace) plus its emission.
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (CpuSystem* system : systems)
    {
        const RadSystemCore& core = system->GetCore();
        const InputWorkspace* workspace = system->m_Workspace;
        const bool placed = workspace != nullptr && workspace->m_Clusters.size() == core.m_Clusters.size();
        const bool lit = placed && !m_Lights.empty();
        const EmissiveEnvironment* environment = placed ? FindEnvironment(system->m_EnvironmentGuid) : nullptr;
        const PrecomputedVisibilityData* visibility =
            placed && system->m_Visibility != nullptr &&
                    system->m_Visibility->m_Clusters.size() == core.m_Clusters.size()
                ? system->m_Visibility
                : nullptr;
        AddRangeTasks(tasks, core.m_Clusters.size(), kClustersPerTask,
                      [this, system, workspace, lit, environment, visibility](size_t begin, size_t end)
                      {
                          const RadSystemCore& core = system->GetCore();
                          const std::vector<Rgb>& direct = system->m_InputLighting;
                          for (size_t i = begin; i < end; ++i)
                          {
                              // The same sums without the emission, kept apart so that the
                              // source's own order of additions stays.
                              Rgb source = core.m_Clusters[i].m_Emission;
                              if (!system->m_DynamicEmission.empty())
                                  for (size_t c = 0; c < 3; ++c)
                                      source[c] += system->m_DynamicEmission[i][c];
                              const Rgb emitted = source;
                              Rgb received{};
                              const auto add = [&source, &received](const Rgb& value, float weight)
                              {
                                  for (size_t c = 0; c < 3; ++c)
                                  {
                                      source[c] += value[c] * weight;
                                      received[c] += value[c] * weight;
                                  }
                              };
                              if (!direct.empty())
                                  add(direct[i], 1.0F);
                              if (lit && system->IsReachedByLights(i))
                                  for (const auto& light : m_Lights)
                                      add(LightArriving(light.second, workspace->m_Clusters[i].m_Position,
                                                        workspace->m_Clusters[i].m_Normal,
                                                        visibility != nullptr ? &visibility->m_Clusters[i] : nullptr),
                                          1.0F);
                              if (environment != nullptr)
                              {
                                  // The sky is shut out the same way as the lights.
                                  const Vec3& n = workspace->m_Clusters[i].m_Normal;
                                  const std::array<float, 6>* open =
                                      visibility != nullptr ? &visibility->m_Clusters[i] : nullptr;
                                  for (size_t t = 0; t < environment->m_Directions.size(); ++t)
                                  {
                                      const Vec3& d = environment->m_Directions[t];
                                      const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                                      if (facing > 0.0F)
                                          add(environment->m_Weighted[t],
                                              open != nullptr ? facing * VisibilityTowards(*open, d) : facing);
                                  }
                              }
                              system->m_Direct[i] = received;
                              system->m_Source[i] = source;
                              if (!system->m_Leaving.empty())
                              {
                                  const Rgb& albedo = system->m_Albedo[i];
                                  for (size_t c = 0; c < 3; ++c)
                                      system->m_Leaving[i][c] = emitted[c] + albedo[c] * received[c];
                              }
                          }
                      });
    }
    RunStage(std::move(tasks), "Source");

    // One bounce through the albedo-weighted form factors, then the output scale.
    tasks.clear();
    for (CpuSystem* system : systems)
    {
        const RadSystemCore& core = system->GetCore();
        AddRangeTasks(tasks, core.m_Clusters.size(), kClustersPerTask,
                      [system, bounceScale, outputScale](size_t begin, size_t end)
                      {
                          const RadSystemCore& core = system->GetCore();
                          // Read through plain pointers: the writes below cannot move the vectors.
                          const Rgb* source = system->m_Source.data();
                          const Rgb* leaving = system->m_Leaving.empty() ? source : system->m_Leaving.data();
                          Rgb* output = system->m_Output.data();
                          for (size_t i = begin; i < end; ++i)
                          {
                              float r = 0.0F, g = 0.0F, b = 0.0F;
                              for (const RadSystemCore::Link& link : core.m_Clusters[i].m_FormFactors)
                              {
                                  const Rgb& from = leaving[link.m_Cluster];
                                  r += link.m_Weight * from[0];
                                  g += link.m_Weight * from[1];
                                  b += link.m_Weight * from[2];
                              }
                              output[i][0] = (source[i][0] + bounceScale * r) * outputScale;
                              output[i][1] = (source[i][1] + bounceScale * g) * outputScale;
                              output[i][2] = (source[i][2] + bounceScale * b) * outputScale;
                          }
                      });
    }
    RunStage(std::move(tasks), "Bounce");

    // The dominant direction of the light arriving at each cluster, for the systems that have a
    // directional output and a workspace to place their clusters: the lights, the sky and the
    // bounce from the clusters it comes from; the host's input lighting along the normal.
    tasks.clear();
    for (CpuSystem* system : systems)
    {
        const RadSystemCore& core = system->GetCore();
        const InputWorkspace* workspace = system->m_Workspace;
        system->m_Dominant.clear();
        if (!system->m_DirectionalVisibility || OutputUpdater(*system, ENLIGHTEN_OUTPUT_DIRECTIONAL) == nullptr ||
            workspace == nullptr || workspace->m_Clusters.size() != core.m_Clusters.size())
            continue;
        system->m_Dominant.assign(core.m_Clusters.size(), {0.0F, 0.0F, 0.0F, 0.0F});
        const EmissiveEnvironment* environment = FindEnvironment(system->m_EnvironmentGuid);
        const PrecomputedVisibilityData* visibility =
            system->m_Visibility != nullptr && system->m_Visibility->m_Clusters.size() == core.m_Clusters.size()
                ? system->m_Visibility
                : nullptr;
        AddRangeTasks(
            tasks, core.m_Clusters.size(), kClustersPerTask,
            [this, system, workspace, environment, visibility, bounceScale](size_t begin, size_t end)
            {
                const RadSystemCore& core = system->GetCore();
                const std::vector<Rgb>& leaving = system->m_Leaving.empty() ? system->m_Source : system->m_Leaving;
                for (size_t i = begin; i < end; ++i)
                {
                    const InputWorkspace::Cluster& cluster = workspace->m_Clusters[i];
                    const std::array<float, 6>* open = visibility != nullptr ? &visibility->m_Clusters[i] : nullptr;
                    std::array<float, 4> sum{};
                    if (!system->m_InputLighting.empty())
                        AddTowards(sum, cluster.m_Normal, Luminance(system->m_InputLighting[i]));
                    for (const auto& light : m_Lights)
                        AddTowards(sum, TowardsLight(light.second, cluster.m_Position),
                                   Luminance(LightArriving(light.second, cluster.m_Position, cluster.m_Normal, open)));
                    if (environment != nullptr)
                        for (size_t t = 0; t < environment->m_Directions.size(); ++t)
                        {
                            const Vec3& d = environment->m_Directions[t];
                            const Vec3& n = cluster.m_Normal;
                            const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                            if (facing > 0.0F)
                                AddTowards(sum, d,
                                           Luminance(environment->m_Weighted[t]) *
                                               (open != nullptr ? facing * VisibilityTowards(*open, d) : facing));
                        }
                    for (const RadSystemCore::Link& link : core.m_Clusters[i].m_FormFactors)
                    {
                        const Vec3& from = workspace->m_Clusters[link.m_Cluster].m_Position;
                        const Vec3 v{from[0] - cluster.m_Position[0], from[1] - cluster.m_Position[1],
                                     from[2] - cluster.m_Position[2]};
                        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                        if (length > 0.0F)
                            AddTowards(sum, {v[0] / length, v[1] / length, v[2] / length},
                                       bounceScale * link.m_Weight * Luminance(leaving[link.m_Cluster]));
                    }
                    system->m_Dominant[i] = sum;
                }
            });
    }
    RunStage(std::move(tasks), "Directions");

    SolveProbeSets(lit, m_WorkerProperties.m_ProbeCoherenceThreshold / 255.0F);
    SolveCubeMaps(lit, m_WorkerProperties.m_ProbeCoherenceThreshold / 255.0F);
    SolveDynamicObjects(lit);

    // The texels of every system whose counter asks for it or whose lighting moved far enough. Two
    // systems whose rectangles share texels (a terrain's chunks share their edges) are written one
    // after the other, the later in guid order last, so that a shared texel is always the later one's.
    std::vector<std::vector<MultithreadCpuWorkerCommon::Task>> waves;
    std::vector<std::pair<OutputRectangle, size_t>> written;
    for (CpuSystem* system : systems)
    {
        system->m_WriteThisSolve = false;
        CpuSystemSolutionSpace* space = system->m_SolutionSpace;
        IGpuTexture* texture = space != nullptr ? space->GetTexture(ENLIGHTEN_OUTPUT_IRRADIANCE) : nullptr;
        IGpuTextureUpdater* updater = texture != nullptr ? texture->GetUpdater() : nullptr;
        if (updater == nullptr || !updater->IsFormat(TEXTURE_FORMAT_RGBM))
            continue;
        auto* base = static_cast<uint8_t*>(updater->GetCpuAccessiblePointer(0));
        const int pitch = updater->GetRowPitch();
        const RadSystemCore& core = system->GetCore();
        if (base == nullptr || pitch < int(core.m_OutputWidth * 4))
            continue;
        if (system->GetUpdateCounter() == 0 && system->m_HasWritten &&
            !(LargestChange(system->m_Output, system->m_Written) >= threshold))
            continue;
        system->m_WriteThisSolve = true;
        IGpuTextureUpdater* directional =
            system->m_Dominant.empty() ? nullptr : OutputUpdater(*system, ENLIGHTEN_OUTPUT_DIRECTIONAL);
        const ptrdiff_t width = ptrdiff_t(core.m_OutputWidth) * 4, rows = ptrdiff_t(core.m_OutputHeight);
        OutputRectangle rectangles[2] = {{base, pitch, width, rows}, {}};
        if (directional != nullptr)
            rectangles[1] = {static_cast<const uint8_t*>(directional->GetCpuAccessiblePointer(0)),
                             directional->GetRowPitch(), width, rows};
        size_t wave = 0;
        for (const auto& [other, otherWave] : written)
            for (const OutputRectangle& mine : rectangles)
                if (Overlap(mine, other))
                    wave = std::max(wave, otherWave + 1);
        for (const OutputRectangle& mine : rectangles)
            if (mine.base != nullptr)
                written.emplace_back(mine, wave);
        if (waves.size() <= wave)
            waves.resize(wave + 1);
        std::vector<MultithreadCpuWorkerCommon::Task>& tasks = waves[wave];
        const Rgb* output = system->m_Output.data();
        AddTexelTasks(tasks, core, base, pitch,
                      [output](const std::vector<RadSystemCore::Link>& links)
                      {
                          Rgb colour{};
                          for (const RadSystemCore::Link& link : links)
                              for (size_t c = 0; c < 3; ++c)
                                  colour[c] += link.m_Weight * output[link.m_Cluster][c];
                          return EncodeRgbm(colour, kRgbmRange);
                      });
        if (directional == nullptr)
            continue;
        const std::array<float, 4>* dominant = system->m_Dominant.data();
        AddTexelTasks(tasks, core, static_cast<uint8_t*>(directional->GetCpuAccessiblePointer(0)),
                      directional->GetRowPitch(),
                      [dominant](const std::vector<RadSystemCore::Link>& links)
                      {
                          std::array<float, 4> sum{};
                          for (const RadSystemCore::Link& link : links)
                              for (size_t c = 0; c < 4; ++c)
                                  sum[c] += link.m_Weight * dominant[link.m_Cluster][c];
                          return EncodeDirection(sum);
                      });
    }
    for (std::vector<MultithreadCpuWorkerCommon::Task>& wave : waves)
        RunStage(std::move(wave), "Output");

    for (CpuSystem* system : systems)
    {
        // The solve ran for every system, written or not: a counter counts solves, so that a host
        // waiting for it to reach 0 is not kept waiting by a system with nowhere to write.
        // Counting down must not lose a counter the host set meanwhile.
        int32_t counter = system->m_UpdateCounter.load();
        while (counter > 0 && !system->m_UpdateCounter.compare_exchange_weak(counter, counter - 1))
        {
        }
        system->m_InputLightingChanged.store(false);
        system->m_SolvedOnce.store(true);
        if (!system->m_WriteThisSolve)
            continue;
        system->m_Written = system->m_Output;
        system->m_HasWritten = true;
        system->m_TextureUpdateTicks.fetch_add(1);
        system->m_SolutionSpace->MarkTexturesWritten();
    }
    m_NumSolves.fetch_add(1);
    m_SolveInFlight.store(false);
}

CpuSystem* MultithreadCpuUpdateManager::AllocateSystemInternal(const RadSystemCore& core)
{
    return Geo::GeoNew<CpuSystem>("CpuSystem", core);
}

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
                for (CpuSystem* system : m_Systems)
                    if (system->m_SolutionSpace == space)
                        system->m_SolutionSpace = nullptr;
                Geo::GeoDelete(space, "CpuSystemSolutionSpace");
            }
        });
}

CpuSystem* MultithreadCpuUpdateManager::DetachSystem(const Geo::GeoGuid& guid)
{
    CpuSystem* detached = nullptr;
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
            m_Systems.GetValueAt(index)->Release();
            m_Systems.RemoveAt(index);
        });
}

void MultithreadCpuUpdateManager::CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    *info.m_Output = nullptr;
    const CpuSystem* system = FindObject(info.m_SystemId, static_cast<CpuSystem*>(nullptr));
    if (system == nullptr || system->m_Direct.empty())
        return;
    const std::vector<Rgb>& direct = system->m_Direct;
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

void MultithreadCpuUpdateManager::EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    const WorkerFunctionParameterCommand<CopyInputLightingBufferInfo> command(
        &MultithreadCpuUpdateManager::CopyInputLightingBuffer, info);
    // With the command thread gone nothing else touches the systems.
    if (!EnqueueCommand([this, command] { command.Execute(this); }))
        command.Execute(this);
}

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

void MultithreadCpuUpdateManager::SolveProbeSets(const std::vector<CpuSystem*>& systems, float threshold)
{
    std::vector<CpuProbeSet*> probeSets;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        for (CpuProbeSet* probeSet : m_ProbeSets)
            if (m_ProbeSetManager == nullptr || m_ProbeSetManager->IsProbeSetActive(probeSet->GetGuid()))
                probeSets.push_back(probeSet);
    }
    // Each probe sees every cluster with a workspace as a patch of kClusterArea facing its normal,
    // sending the cluster's solved light; a patch facing away sends none. The environment of its set
    // reaches every probe from all around, unshadowed.
    std::vector<std::vector<float>> solved(probeSets.size());
    std::vector<std::array<float, kProbeShFloats>> environments(probeSets.size());
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (size_t s = 0; s < probeSets.size(); ++s)
    {
        const CpuProbeSet* probeSet = probeSets[s];
        solved[s].assign(probeSet->GetPositions().size() * kProbeShFloats, 0.0F);
        float* out = solved[s].data();
        float* environment = environments[s].data();
        environments[s].fill(0.0F);
        if (const EmissiveEnvironment* sky = FindEnvironment(probeSet->GetEmissiveEnvironment()))
            for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                AddDirectionalLightToProbe(environment, sky->m_Directions[t], sky->m_Weighted[t]);
        AddRangeTasks(tasks, probeSet->GetPositions().size(), kProbesPerTask,
                      [probeSet, out, environment, &systems](size_t begin, size_t end)
                      {
                          for (size_t p = begin; p < end; ++p)
                          {
                              const std::array<float, 4>& at = probeSet->GetPositions()[p];
                              float* coefficients = out + p * kProbeShFloats;
                              std::copy(environment, environment + kProbeShFloats, coefficients);
                              ForEachPatchSeenFrom(systems, at,
                                                   [coefficients](const Vec3& direction, const Rgb& colour)
                                                   { AddDirectionalLightToProbe(coefficients, direction, colour); });
                          }
                      });
    }
    RunStage(std::move(tasks), "Probes");
    for (size_t s = 0; s < probeSets.size(); ++s)
        probeSets[s]->SetSolved(std::move(solved[s]), threshold);
}

void MultithreadCpuUpdateManager::MarkLitSystemsChanged()
{
    for (CpuSystem* system : m_Systems)
        if (system->m_Workspace != nullptr)
            system->MarkInputLightingChanged();
}

void MultithreadCpuUpdateManager::EnqueueUpdateEmissiveEnvironment(const Geo::GeoGuid& guid, int resolution,
                                                                   const float* data)
{
    if (data == nullptr || resolution <= 0 || resolution > 256)
        return;
    const size_t texels = size_t(6) * size_t(resolution) * size_t(resolution);
    EmissiveEnvironment environment;
    environment.m_Directions.reserve(texels);
    environment.m_Weighted.reserve(texels);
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
                const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                const float length = std::sqrt(lengthSquared);
                for (float& c : d)
                    c /= length;
                // The texel's solid angle: its area on the unit cube seen from the centre.
                const float solidAngle = step * step / (lengthSquared * length);
                const float* texel =
                    data + ((size_t(face) * size_t(resolution) + size_t(y)) * size_t(resolution) + size_t(x)) * 4;
                Rgb weighted{};
                for (int c = 0; c < 3; ++c)
                    weighted[size_t(c)] = std::isfinite(texel[c]) ? texel[c] * solidAngle * kInvPi : 0.0F;
                environment.m_Directions.push_back(d);
                environment.m_Weighted.push_back(weighted);
            }
    EnqueueCommand(
        [this, guid, environment = std::move(environment)]() mutable
        {
            auto it = std::find_if(m_Environments.begin(), m_Environments.end(),
                                   [&guid](const auto& e) { return e.first == guid; });
            if (it != m_Environments.end())
                it->second = std::move(environment);
            else
                m_Environments.emplace_back(guid, std::move(environment));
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
            m_Environments.erase(it);
            m_NumEnvironments.store(int(m_Environments.size()));
            MarkEnvironmentSystemsChanged(guid);
        });
}

void MultithreadCpuUpdateManager::EnqueueSetDoFullSolveNextFrame()
{
    EnqueueCommand(
        [this]
        {
            for (CpuSystem* system : m_Systems)
                system->MarkInputLightingChanged();
        });
}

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

CpuSystem* MultithreadCpuUpdateManager::FindObject(const Geo::GeoGuid& guid, CpuSystem*)
{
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

void MultithreadCpuUpdateManager::EnqueueAddLight(const Geo::GeoGuid& guid, const InputLight& light)
{
    EnqueueCommand([this, guid, light] { StoreLight(guid, light); });
}

void MultithreadCpuUpdateManager::UpdateLight(const UpdateLightInfo& info)
{
    if (info.m_Light == nullptr)
        return;
    int32_t kind = -1;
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
        const auto& directional = *static_cast<const DirectionalLight*>(info.m_Light);
        light.m_Type = INPUT_LIGHT_DIRECTIONAL;
        light.m_Colour = toRgb(directional.m_Colour);
        light.m_Direction = toVec3(directional.m_Direction);
        break;
    }
    default:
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
            m_LightIndex.erase(found);
            m_Lights.erase(m_Lights.begin() + std::ptrdiff_t(index));
            for (size_t i = index; i < m_Lights.size(); ++i)
                m_LightIndex[m_Lights[i].first] = i;
            m_NumLights.store(int(m_Lights.size()));
            MarkLitSystemsChanged();
        });
}

const float* MultithreadCpuUpdateManager::GetProbeOutput(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_ProbeSets.Find(guid);
    return index >= 0 ? m_ProbeSets.GetValueAt(index)->GetOutput() : nullptr;
}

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
            if (m_Lights.empty())
                return;
            m_Lights.clear();
            m_LightIndex.clear();
            m_NumLights.store(0);
            MarkLitSystemsChanged();
        });
}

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
        for (CpuSystem* system : m_Systems)
            if (std::find(removed.begin(), removed.end(), system->m_SolutionSpace) != removed.end())
                system->m_SolutionSpace = nullptr;
    };
    // After StopWorking no solve runs: the spaces are taken from here.
    if (!EnqueueCommand(take))
        take();
}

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

CpuCubeMap* MultithreadCpuUpdateManager::AllocateCubeMap(const RadCubeMapCore& core, IGpuTexture* texture)
{
    const int resolution = int(core.m_Resolution);
    IGpuTextureUpdater* updater = texture != nullptr ? texture->GetUpdater() : nullptr;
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

IGpuTexture* MultithreadCpuUpdateManager::GetCubeMapTexture(const Geo::GeoGuid& guid) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_CubeMaps.Find(guid);
    return index >= 0 ? m_CubeMaps.GetValueAt(index)->GetTexture() : nullptr;
}

void MultithreadCpuUpdateManager::SolveCubeMaps(const std::vector<CpuSystem*>& systems, float threshold)
{
    std::vector<CpuCubeMap*> cubeMaps;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        cubeMaps.assign(m_CubeMaps.begin(), m_CubeMaps.end());
    }
    // Each texel takes what a surface at the centre facing its direction receives: the environment's
    // texels and the clusters' light by the cosine towards them.
    std::vector<std::vector<Rgb>> solved(cubeMaps.size());
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (size_t m = 0; m < cubeMaps.size(); ++m)
    {
        const RadCubeMapCore& core = cubeMaps[m]->GetCore();
        const int resolution = int(core.m_Resolution);
        solved[m].assign(6 * size_t(resolution) * size_t(resolution), Rgb{});
        Rgb* out = solved[m].data();
        const EmissiveEnvironment* sky = FindEnvironment(cubeMaps[m]->GetEmissiveEnvironment());
        const std::array<float, 4> at{core.m_Position[0], core.m_Position[1], core.m_Position[2], 1.0F};
        AddRangeTasks(tasks, 6 * size_t(resolution), kRowsPerTask,
                      [out, sky, at, resolution, &systems](size_t begin, size_t end)
                      {
                          for (size_t row = begin; row < end; ++row)
                              for (int x = 0; x < resolution; ++x)
                              {
                                  const Vec3 n = CubeMapTexelDirection(int(row) / resolution, x, int(row) % resolution,
                                                                       resolution);
                                  Rgb sum{};
                                  const auto add = [&sum, &n](const Vec3& d, const Rgb& colour)
                                  {
                                      const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                                      if (facing > 0.0F)
                                          for (size_t c = 0; c < 3; ++c)
                                              sum[c] += colour[c] * facing;
                                  };
                                  if (sky != nullptr)
                                      for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                                          add(sky->m_Directions[t], sky->m_Weighted[t]);
                                  ForEachPatchSeenFrom(systems, at, add);
                                  out[row * size_t(resolution) + size_t(x)] = sum;
                              }
                      });
    }
    RunStage(std::move(tasks), "CubeMaps");
    for (size_t m = 0; m < cubeMaps.size(); ++m)
        cubeMaps[m]->SetSolved(solved[m], threshold);
}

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
    if (!HasDynamicObject(guid))
        return false;
    coefficients = UnshadowedEnvironmentVisibility();
    return true;
}

void MultithreadCpuUpdateManager::SolveDynamicObjects(const std::vector<CpuSystem*>& systems)
{
    std::vector<CpuDynamicObject*> objects;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        objects.assign(m_DynamicObjects.begin(), m_DynamicObjects.end());
    }
    struct Solved
    {
        std::array<float, kProbeShFloats> coefficients{};
        std::vector<Rgb> cells;
    };
    std::vector<Solved> solved(objects.size());
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (size_t o = 0; o < objects.size(); ++o)
    {
        const CpuDynamicObject* object = objects[o];
        const RadDynamicObject& box = object->GetObject();
        const EmissiveEnvironment* sky = FindEnvironment(object->GetEmissiveEnvironment());
        Solved* out = &solved[o];
        out->cells.assign(size_t(box.m_Resolution[0]) * box.m_Resolution[1] * box.m_Resolution[2], Rgb{});
        // The centre as a probe there sees it.
        tasks.push_back(
            [out, sky, &box, &systems](int)
            {
                float* coefficients = out->coefficients.data();
                if (sky != nullptr)
                    for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                        AddDirectionalLightToProbe(coefficients, sky->m_Directions[t], sky->m_Weighted[t]);
                const std::array<float, 4> at{box.m_Centre[0], box.m_Centre[1], box.m_Centre[2], 1.0F};
                ForEachPatchSeenFrom(systems, at,
                                     [coefficients](const Vec3& direction, const Rgb& colour)
                                     { AddDirectionalLightToProbe(coefficients, direction, colour); });
            });
        // Each slice's cells: the mean over the six axis directions of what a surface there facing
        // that way receives.
        for (uint32_t z = 0; z < box.m_Resolution[2]; ++z)
            tasks.push_back(
                [out, sky, object, z, &box, &systems](int)
                {
                    for (uint32_t y = 0; y < box.m_Resolution[1]; ++y)
                        for (uint32_t x = 0; x < box.m_Resolution[0]; ++x)
                        {
                            const std::array<float, 3> centre = object->GetCellCentre(x, y, z);
                            const std::array<float, 4> at{centre[0], centre[1], centre[2], 1.0F};
                            Rgb mean{};
                            for (int face = 0; face < 6; ++face)
                            {
                                const Vec3 n = CubeMapTexelDirection(face, 0, 0, 1);
                                const auto add = [&mean, &n](const Vec3& d, const Rgb& colour)
                                {
                                    const float facing = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
                                    if (facing > 0.0F)
                                        for (size_t c = 0; c < 3; ++c)
                                            mean[c] += colour[c] * facing / 6.0F;
                                };
                                if (sky != nullptr)
                                    for (size_t t = 0; t < sky->m_Directions.size(); ++t)
                                        add(sky->m_Directions[t], sky->m_Weighted[t]);
                                ForEachPatchSeenFrom(systems, at, add);
                            }
                            out->cells[(size_t(z) * box.m_Resolution[1] + y) * box.m_Resolution[0] + x] = mean;
                        }
                });
    }
    RunStage(std::move(tasks), "DynamicObjects");
    for (size_t o = 0; o < objects.size(); ++o)
        objects[o]->SetSolved(solved[o].coefficients, solved[o].cells);
}

bool MultithreadCpuUpdateManager::GetU8ProbeOutput(const Geo::GeoGuid& guid, std::vector<uint8_t>& bytes) const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    const int index = m_ProbeSets.Find(guid);
    if (index < 0)
        return false;
    const CpuProbeSet* probeSet = m_ProbeSets.GetValueAt(index);
    const float* output = probeSet->GetOutput();
    const size_t probes = probeSet->GetPositions().size();
    const auto byte = [](float value) { return uint8_t(std::lround(std::clamp(value, 0.0F, 255.0F))); };
    bytes.assign(probes * 12, 0);
    for (size_t p = 0; p < probes; ++p)
        for (size_t channel = 0; channel < 3; ++channel)
        {
            const float* sh = output + p * kProbeShFloats + channel * kProbeShCoefficients;
            uint8_t* out = bytes.data() + p * 12 + channel * 4;
            // A NaN clamps to 0.
            out[0] = byte(std::isnan(sh[0]) ? 0.0F : sh[0] / kRgbmRange * 255.0F);
            for (size_t k = 1; k < 4; ++k)
            {
                const float ratio = sh[0] > 0.0F ? sh[k] / sh[0] : 0.0F;
                out[k] = byte(std::isnan(ratio) ? 128.0F : 128.0F + 127.0F * ratio);
            }
        }
    return true;
}
} // namespace Enlighten
