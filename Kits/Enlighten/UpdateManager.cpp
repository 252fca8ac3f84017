#include "Kits/Enlighten/UpdateManager.h"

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
    if (m_SolveInFlight.exchange(true))
        return;
    if (!EnqueueCommand([this] { Solve(); }))
        m_SolveInFlight.store(false);
}

void MultithreadCpuUpdateManager::Solve()
{
    // No system is in the manager yet: the stage has no task, and every worker still takes part so
    // that a stage always ends with all of them done.
    m_Worker.SetTasks({});
    if (IThreadGroup* group = m_Properties.m_ThreadGroup; group != nullptr && !m_Processors.empty())
        group->Run(m_Processors.data(), "Solve");
    m_NumSolves.fetch_add(1);
    m_SolveInFlight.store(false);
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
    EnqueueCommand([this, counter] { m_AllUpdateCounters.store(counter); });
}

UpdateManagerWorkerProperties MultithreadCpuUpdateManager::GetWorkerProperties() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_WorkerProperties;
}
} // namespace Enlighten
