#include "Kits/Enlighten/UpdateManager.h"

#include <algorithm>
#include <cmath>

namespace Enlighten
{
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
    m_CommandThread = std::thread([this] { CommandThreadMain(); });
}

void MultithreadCpuUpdateManager::Release()
{
    delete this;
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    StopWorking();
    ReleaseAllSystems();
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

void MultithreadCpuUpdateManager::CommandThreadMain()
{
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    if (group != nullptr)
    {
        group->Init();
        m_Processors.resize(size_t(group->GetNumThreads()));
        for (size_t i = 0; i < m_Processors.size(); ++i)
        {
            m_Processors[i].m_Worker = &m_Worker;
            m_Processors[i].m_Limiter = m_Properties.m_Limiter;
            m_Processors[i].m_ThreadIndex = int32_t(i);
        }
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_QueueChanged.wait(lock, [this] { return !m_Queue.empty() || m_Stopping; });
        if (m_Queue.empty())
            break;
        Command command = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        command();
        lock.lock();
        ++m_Executed;
        m_CommandDone.notify_all();
    }
    lock.unlock();
    if (group != nullptr)
        group->Shutdown();
}

bool MultithreadCpuUpdateManager::EnqueueCommand(Command command)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Stopping)
        return false;
    m_Queue.push_back(std::move(command));
    ++m_Queued;
    m_QueueChanged.notify_one();
    return true;
}

void MultithreadCpuUpdateManager::FlushCommands()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    const uint64_t target = m_Queued;
    m_CommandDone.wait(lock, [this, target] { return m_Executed >= target; });
}

void MultithreadCpuUpdateManager::StopWorking()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_QueueChanged.notify_one();
    }
    if (m_CommandThread.joinable())
        m_CommandThread.join();
}

void MultithreadCpuUpdateManager::Update()
{
    ForEachSystem([](CpuSystem& system) { system.UpdateGpuTexture(); });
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

template<class F>
void AddRangeTasks(std::vector<MultithreadCpuWorkerCommon::Task>& tasks, size_t count, size_t perTask, F f)
{
    for (size_t begin = 0; begin < count; begin += perTask)
    {
        const size_t end = std::min(count, begin + perTask);
        tasks.push_back([f, begin, end](int) { f(begin, end); });
    }
}

float LargestChange(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    float largest = 0.0F;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::fabs(a[i][c] - b[i][c]));
    return largest;
}
} // namespace

void MultithreadCpuUpdateManager::Solve()
{
    // Only this thread adds or removes systems, so the list stays valid without the lock.
    std::vector<CpuSystem*> systems;
    {
        std::lock_guard<std::mutex> lock(m_SystemsMutex);
        systems = m_Systems;
    }
    const float bounceScale = m_WorkerProperties.m_BounceScale;
    const float outputScale = m_WorkerProperties.m_IndirectOutputScale;
    // The threshold counts steps of 1/255 of output.
    const float threshold = m_WorkerProperties.m_TemporalCoherenceThreshold / 255.0F;

    // What leaves each cluster before any bounce: the direct light it receives plus its emission.
    std::vector<MultithreadCpuWorkerCommon::Task> tasks;
    for (CpuSystem* system : systems)
    {
        const RadSystemCore& core = system->GetCore();
        system->m_Source.resize(core.m_Clusters.size());
        system->m_Output.resize(core.m_Clusters.size());
        AddRangeTasks(tasks, core.m_Clusters.size(), kClustersPerTask,
                      [system](size_t begin, size_t end)
                      {
                          const RadSystemCore& core = system->GetCore();
                          const std::vector<Rgb>& direct = system->m_InputLighting;
                          for (size_t i = begin; i < end; ++i)
                              for (size_t c = 0; c < 3; ++c)
                                  system->m_Source[i][c] =
                                      core.m_Clusters[i].m_Emission[c] + (direct.empty() ? 0.0F : direct[i][c]);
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
                          Rgb* output = system->m_Output.data();
                          for (size_t i = begin; i < end; ++i)
                          {
                              float r = 0.0F, g = 0.0F, b = 0.0F;
                              for (const RadSystemCore::Link& link : core.m_Clusters[i].m_FormFactors)
                              {
                                  const Rgb& from = source[link.m_Cluster];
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

    // The texels of every system whose counter asks for it or whose lighting moved far enough.
    tasks.clear();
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
        AddRangeTasks(tasks, core.m_OutputHeight, kRowsPerTask,
                      [system, base, pitch](size_t begin, size_t end)
                      {
                          const RadSystemCore& core = system->GetCore();
                          for (size_t y = begin; y < end; ++y)
                          {
                              uint8_t* row = base + y * size_t(pitch);
                              for (size_t x = 0; x < core.m_OutputWidth; ++x)
                              {
                                  Rgb colour{};
                                  for (const RadSystemCore::Link& link : core.m_TexelWeights[y * core.m_OutputWidth + x])
                                      for (size_t c = 0; c < 3; ++c)
                                          colour[c] += link.m_Weight * system->m_Output[link.m_Cluster][c];
                                  const std::array<uint8_t, 4> texel = EncodeRgbm(colour, kRgbmRange);
                                  std::copy(texel.begin(), texel.end(), row + x * 4);
                              }
                          }
                      });
    }
    RunStage(std::move(tasks), "Output");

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
    auto* space = Geo::GeoNew<CpuSystemSolutionSpace>("CpuSystemSolutionSpace", core, textures[0], textures[1],
                                                      outputFormat);
    if (space == nullptr)
        for (int i = 0; i < 2; ++i)
            if (textures[i] != nullptr)
                textures[i]->Release();
    return space;
}

void MultithreadCpuUpdateManager::EnqueueAddSystem(CpuSystem* system)
{
    if (system == nullptr)
        return;
    const bool queued = EnqueueCommand(
        [this, system]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            const bool known = std::any_of(m_Systems.begin(), m_Systems.end(),
                                           [system](CpuSystem* s) { return s->GetGuid() == system->GetGuid(); });
            if (known)
                system->Release();
            else
                m_Systems.push_back(system);
        });
    if (!queued)
        system->Release();
}

void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& guid, int)
{
    EnqueueCommand(
        [this, guid]
        {
            std::lock_guard<std::mutex> lock(m_SystemsMutex);
            auto it = std::find_if(m_Systems.begin(), m_Systems.end(),
                                   [&guid](CpuSystem* s) { return s->GetGuid() == guid; });
            if (it == m_Systems.end())
                return;
            (*it)->Release();
            m_Systems.erase(it);
        });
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
    return std::any_of(m_Systems.begin(), m_Systems.end(), [&guid](CpuSystem* s) { return s->GetGuid() == guid; });
}

int MultithreadCpuUpdateManager::GetNumSystems() const
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    return int(m_Systems.size());
}

void MultithreadCpuUpdateManager::ReleaseAllSystems()
{
    std::lock_guard<std::mutex> lock(m_SystemsMutex);
    for (CpuSystem* system : m_Systems)
        system->Release();
    m_Systems.clear();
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
} // namespace Enlighten
