#pragma once
// The GI kit's workers on engine threads named "EnlightenWorker", below normal priority. The kit's
// command thread calls Init, Run and Shutdown; each worker waits on its start semaphore, runs the
// processor handed to it and signals its done semaphore. Nothing spins between stages.
#include <atomic>

#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"

struct ThreadGroupEntry
{
    Thread* m_Thread = nullptr;
    // Written by the thread calling Run before it signals start, cleared by the worker before done.
    std::atomic<Enlighten::TaskProcessor*> m_TaskProcessor{nullptr};
    PlatformSemaphore m_StartSemaphore;
    PlatformSemaphore m_DoneSemaphore;
    // Set when the thread really started; Run does the share of a worker that did not itself.
    bool m_Started = false;
};

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    // A group of count workers (memory label GI); no thread starts before Init.
    static HLRTThreadGroup* Create(int count);

    void Release() override;
    ~HLRTThreadGroup() override;
    void Init() override;
    void Shutdown() override;
    int GetNumThreads() const override { return m_ThreadCount; }
    void Run(Enlighten::TaskProcessor* processors, const char* stageName) override;

    // Threads currently started and not yet joined (any thread).
    int GetNumRunningThreads() const;

private:
    HLRTThreadGroup() = default;
    void AllocData();
    void StartupThreads();
    void ExitThreads();
    void ClearData();
    static void* TUpdateFunction(void* userData);

    int m_ThreadCount = 1;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<ThreadGroupEntry*> m_ThreadData;
};
