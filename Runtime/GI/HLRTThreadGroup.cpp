/*
 * Runs the kit's task stages on a fixed set of engine threads, with a start and a done semaphore
 * for each worker. Init allocates threads and entries in two parallel arrays, where equal indices
 * belong together, and starts them; Run hands processor i to worker i and returns once every share
 * is finished; Shutdown and the destructor join and free them. Run therefore belongs between Init
 * and Shutdown, and its array must hold one processor for each worker.
 */
#include "Runtime/GI/HLRTThreadGroup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
// Works through one worker's share until DoNextTask reports nothing more. The limiter is asked
// only after a task, so one task is attempted even if the limiter already wants to stop.
void RunProcessor(Enlighten::TaskProcessor& processor)
{
    if (processor.m_Worker == nullptr)
        return;
    while (processor.m_Worker->DoNextTask(processor.m_ThreadIndex))
    {
        if (processor.m_Limiter != nullptr && processor.m_Limiter->ShouldStop())
            break;
    }
}
} // namespace

HLRTThreadGroup* HLRTThreadGroup::Create(int count)
{
    HLRTThreadGroup* group = TAVLO_NEW(HLRTThreadGroup, kMemGI)();
    group->m_ThreadCount = count;
    return group;
}

void HLRTThreadGroup::Release()
{
    TAVLO_DELETE(this, kMemGI);
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    ClearData();
}

void HLRTThreadGroup::Init()
{
    // Init may follow an earlier Init: the old threads are joined and freed first, since resizing
    // the arrays before that could drop pointers to live threads.
    ClearData();
    m_Threads.resize_initialized(size_t(GetNumThreads()), nullptr);
    m_ThreadData.resize_initialized(size_t(GetNumThreads()), nullptr);
    AllocData();
    StartupThreads();
}

void HLRTThreadGroup::Shutdown()
{
    ClearData();
}

void HLRTThreadGroup::AllocData()
{
    for (Thread*& thread : m_Threads)
        thread = TAVLO_NEW(Thread, kMemGI)();
    for (ThreadGroupEntry*& entry : m_ThreadData)
    {
        entry = TAVLO_NEW(ThreadGroupEntry, kMemGI)();
        entry->m_StartSemaphore.Create();
        entry->m_DoneSemaphore.Create();
    }
}

void HLRTThreadGroup::StartupThreads()
{
    printf_console("Setting up %d worker threads for Enlighten.\n", GetNumThreads());
    bool refused = false;
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        ThreadGroupEntry& entry = *m_ThreadData[i];
        entry.m_TaskProcessor.store(nullptr);
        entry.m_Thread = m_Threads[i];
        entry.m_StartSemaphore.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        // Thread::Run logs a thread it could not start; Run then does that worker's share itself. A
        // system that refused one refuses the next: the rest are not asked for.
        entry.m_Started = !refused && m_Threads[i]->Run(&TUpdateFunction, &entry, 0, -1);
        refused = !entry.m_Started;
    }
    // Every worker is named and has taken its priority before the group is used: a solve whose
    // stages are all empty never runs it.
    for (ThreadGroupEntry* entry : m_ThreadData)
    {
        if (entry->m_Started)
            entry->m_DoneSemaphore.WaitForSignal();
    }
}

void HLRTThreadGroup::Run(Enlighten::TaskProcessor* processors, const char*)
{
    for (size_t i = 0; i < m_ThreadData.size(); ++i)
    {
        ThreadGroupEntry& entry = *m_ThreadData[i];
        // Unstarted entries come after all the started ones, so the started workers are already
        // busy when the caller does a share itself. If 2 of 4 workers started, 0 and 1 are
        // signalled and the caller then runs 2 and 3.
        if (!entry.m_Started)
        {
            RunProcessor(processors[i]);
            continue;
        }
        // The processor must be in place and the done semaphore reset before start is signalled. A
        // fast worker could otherwise find no processor, or have its done signal wiped, and the
        // wait below would hang.
        entry.m_TaskProcessor.store(&processors[i]);
        entry.m_DoneSemaphore.Reset();
        entry.m_StartSemaphore.Signal();
    }
    for (ThreadGroupEntry* entry : m_ThreadData)
    {
        if (entry->m_Started)
            entry->m_DoneSemaphore.WaitForSignal();
    }
}

void* HLRTThreadGroup::TUpdateFunction(void* userData)
{
    ThreadGroupEntry& entry = *static_cast<ThreadGroupEntry*>(userData);
    Thread& thread = *entry.m_Thread;
    thread.SetPriority(kBelowNormalPriority);
    printf_console("  Thread -> id: %llx -> priority: %d \n",
                   static_cast<unsigned long long>(Thread::GetCurrentThreadID()), int(thread.GetPriority()));
    entry.m_DoneSemaphore.Signal();
    while (!thread.IsQuitSignaled())
    {
        entry.m_StartSemaphore.WaitForSignal();
        // The wake-up may come from ExitThreads, so quit is tested again before a processor is
        // looked for.
        if (thread.IsQuitSignaled())
            break;
        if (Enlighten::TaskProcessor* processor = entry.m_TaskProcessor.load())
        {
            RunProcessor(*processor);
            // Done is signalled last because it releases Run, and the next Run may store a
            // processor and signal start at once. Clearing either one after that would lose the
            // new work.
            entry.m_TaskProcessor.store(nullptr);
            entry.m_StartSemaphore.Reset();
            entry.m_DoneSemaphore.Signal();
        }
    }
    return nullptr;
}

void HLRTThreadGroup::ExitThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        // Quit is flagged before the wake-up: a worker woken first could see neither quit nor a
        // processor and go back to waiting with no further signal to come.
        thread->SignalQuit();
        if (m_ThreadData[i] != nullptr)
            m_ThreadData[i]->m_StartSemaphore.Signal();
        if (m_ThreadData[i] != nullptr && m_ThreadData[i]->m_Started)
            thread->WaitForExit(true);
        if (m_ThreadData[i] != nullptr)
            m_ThreadData[i]->m_Started = false;
    }
}

void HLRTThreadGroup::ClearData()
{
    // Workers use the entries and their semaphores, so they are joined before anything is freed.
    // Setting the slots to null lets this run again, as when the destructor follows Shutdown.
    ExitThreads();
    for (Thread*& thread : m_Threads)
    {
        if (thread != nullptr)
            TAVLO_DELETE(thread, kMemGI);
        thread = nullptr;
    }
    for (ThreadGroupEntry*& entry : m_ThreadData)
    {
        if (entry == nullptr)
            continue;
        entry->m_StartSemaphore.Destroy();
        entry->m_DoneSemaphore.Destroy();
        TAVLO_DELETE(entry, kMemGI);
        entry = nullptr;
    }
}

int HLRTThreadGroup::GetNumRunningThreads() const
{
    int running = 0;
    for (const Thread* thread : m_Threads)
        running += thread != nullptr && thread->IsRunning() ? 1 : 0;
    return running;
}
