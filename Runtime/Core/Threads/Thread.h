#pragma once
// Named engine thread with a priority and its own temporary allocator size, started through one
// wrapper that sets these up and tears them down. Run, WaitForExit and SetPriority belong to the
// owning thread; SignalQuit, IsQuitSignaled and IsRunning may be called from any thread.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/ThreadHelper.h"

using ThreadId = pthread_t;

// Every thread of the engine and its kits is asked of the system here: 0, or the error the system
// gave (the caller reports it as its own failure). A refusal is an answer like any other, for the
// system refuses threads when the address space or the process's thread quota runs out.
int CreateSystemThread(pthread_t* handle, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument);

// Tests: after the next allowFirst thread starts, count are refused with EAGAIN, as an exhausted
// address space refuses them; a count of 0 ends the refusals. Any thread; the counts are the
// process's.
void RefuseNextThreadStartsForTests(int count, int allowFirst = 0);
// Refusals set up and not yet used.
int GetPendingThreadStartRefusalsForTests();

enum ThreadPriority : int32_t
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4
};

class PlatformThread
{
public:
    // Starts the operating-system thread; false (and no handle) when it could not be created.
    bool Create(Thread* thread, uint32_t stackSize, int processor);
    void UpdatePriority(const Thread* thread) const;
    void Enter(const Thread* thread) const;
    void Exit(const Thread*, void*) const {}
    void Join(const Thread* thread);
    static ThreadId GetCurrentThreadID() { return pthread_self(); }

    // Called first by the new thread: returns once Create has stored the handle and applied the
    // priority, so a body that joins or reprioritises its own thread finds it set up.
    void WaitUntilPublished() const;
    bool HasHandle() const { return m_HasHandle; }
    pthread_t GetHandle() const { return m_Thread; }
    int GetDefaultPriority() const { return m_DefaultPriority; }
    int GetProcessor() const { return m_Processor; }

private:
    void ApplyPriority(ThreadPriority priority) const;

    pthread_t m_Thread{};
    bool m_HasHandle = false;
    int m_DefaultPriority = 0;
    int m_Processor = -1;
    std::atomic<bool> m_Published{false};
};

class Thread
{
public:
    using EntryFunction = void* (*)(void*);

    Thread() = default;
    // Does not join: owners call WaitForExit first.
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(userData) on a new thread. A stack size of 0 is the platform default; processor
    // values are accepted and ignored. False (logged, not running) when the thread could not start.
    bool Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    // Optionally signals quit, then joins and clears the running flag.
    void WaitForExit(bool signalQuit = true);
    void SignalQuit() { m_ShouldQuit.store(true, std::memory_order_seq_cst); }
    bool IsQuitSignaled() const { return m_ShouldQuit.load(std::memory_order_seq_cst); }
    bool IsRunning() const { return m_Running.load(std::memory_order_seq_cst); }

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }
    // The name is borrowed: it must outlive the thread.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void SetTempAllocatorSize(uint64_t size) { m_TempAllocatorSize = size; }
    uint64_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    const PlatformThread& GetPlatformThread() const { return m_Thread; }

    static void Sleep(double seconds) { ThreadHelper::SleepInSeconds(seconds); }
    static void YieldProcessor() { ThreadHelper::YieldProcessor(); }
    static ThreadId GetCurrentThreadID() { return PlatformThread::GetCurrentThreadID(); }
    static bool EqualsCurrentThreadID(ThreadId id) { return pthread_equal(id, pthread_self()) != 0; }
    static bool CurrentThreadIsMainThread() { return EqualsCurrentThreadID(mainThreadId); }
    static void SetCurrentThreadProcessor(int processor) { ThreadHelper::SetThreadProcessor(nullptr, processor); }
    static double GetThreadRunningTime(ThreadId thread) { return ThreadHelper::GetThreadRunningTime(thread); }

    // Start routine of every engine thread.
    static void* RunThreadWrapper(void* thread);

    // The thread that ran the static initialisers.
    static ThreadId mainThreadId;

private:
    PlatformThread m_Thread;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_ShouldQuit{false};
    ThreadPriority m_Priority = kNormalPriority;
    uint64_t m_TempAllocatorSize = 65536;
    const char* m_Name = nullptr;
};
