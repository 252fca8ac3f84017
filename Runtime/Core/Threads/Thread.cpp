/*
 * Starts, names, prioritises and joins engine threads on top of pthreads. Thread::Run stores the
 * entry point and flags, then PlatformThread::Create asks the system for a thread that begins in
 * RunThreadWrapper. The wrapper waits until Create has published the handle, sets up the thread's
 * memory, runs the body and tears down again. WaitForExit joins and gives up the handle, after
 * which the object can be run again. Starts go through CreateSystemThread, where tests can inject
 * refusals.
 */
#include "Runtime/Core/Threads/Thread.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// Set by a call at start-up, not by a constant, so static initialisers in other source files may
// run before it holds a value.
ThreadId Thread::mainThreadId = pthread_self();

namespace
{
// Test refusals: the lock (constant-initialised, usable from static initialisers) keeps the two
// counts together; a start looks at it only while refusals are set up.
std::mutex s_RefusalMutex;
std::atomic<int> s_RefusedThreadStarts{0};
std::atomic<int> s_AllowedBeforeRefusals{0};

// Low and unlisted priorities give the minimum. With a range of 1 to 99 and a default of 50, below
// normal gives 1 + 49 / 2 = 25. Where minimum and maximum are equal, as for Linux's ordinary
// policy, all levels come out the same.
int TargetPriority(ThreadPriority priority, int defaultPriority, int minimum, int maximum)
{
    switch (priority)
    {
    case kHighPriority:
        return maximum;
    case kBelowNormalPriority:
        return minimum + (defaultPriority - minimum) / 2;
    case kNormalPriority:
        return defaultPriority;
    default:
        return minimum;
    }
}
}

int CreateSystemThread(pthread_t* handle, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument)
{
    if (s_RefusedThreadStarts.load(std::memory_order_relaxed) > 0)
    {
        // The counts are read again under the lock, since another start may have used the last
        // refusal after the check above.
        std::lock_guard<std::mutex> lock(s_RefusalMutex);
        const int allowed = s_AllowedBeforeRefusals.load(std::memory_order_relaxed);
        const int pending = s_RefusedThreadStarts.load(std::memory_order_relaxed);
        // Allowed starts are used up before refusals: with a count of 2 and allowFirst of 1, the
        // first start succeeds, the next two get EAGAIN and the fourth succeeds.
        if (allowed > 0)
            s_AllowedBeforeRefusals.store(allowed - 1, std::memory_order_relaxed);
        else if (pending > 0)
        {
            s_RefusedThreadStarts.store(pending - 1, std::memory_order_relaxed);
            return EAGAIN;
        }
    }
    return pthread_create(handle, attributes, entry, argument);
}

void RefuseNextThreadStartsForTests(int count, int allowFirst)
{
    std::lock_guard<std::mutex> lock(s_RefusalMutex);
    // New counts replace the old ones and are not added to them. A count of zero or less clears
    // both, so no allowance is left over for a later set-up.
    s_AllowedBeforeRefusals.store(count > 0 && allowFirst > 0 ? allowFirst : 0, std::memory_order_relaxed);
    s_RefusedThreadStarts.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

int GetPendingThreadStartRefusalsForTests()
{
    return s_RefusedThreadStarts.load(std::memory_order_relaxed);
}

bool PlatformThread::Create(Thread* thread, uint32_t stackSize, int processor)
{
    m_Processor = processor;
    m_DefaultPriority = 0;
    pthread_attr_t attributes;
    pthread_attr_t* usedAttributes = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackSize);
        usedAttributes = &attributes;
    }
    // The handle goes to a local first: the new thread may run before pthread_create returns, and
    // it reads the member only after the publication below.
    m_Published.store(false, std::memory_order_relaxed);
    pthread_t handle{};
    const int error = CreateSystemThread(&handle, usedAttributes, &Thread::RunThreadWrapper, thread);
    if (usedAttributes != nullptr)
        pthread_attr_destroy(usedAttributes);
    // No thread exists in this case, so nobody is waiting for the publication and it can stay
    // false.
    if (error != 0)
    {
        m_Thread = pthread_t{};
        m_HasHandle = false;
        char message[160];
        snprintf(message, sizeof(message), "Could not create thread '%s': %s (%d)",
                 thread->GetName() != nullptr ? thread->GetName() : "", strerror(error), error);
        ErrorString(message);
        return false;
    }
    m_Thread = handle;
    m_HasHandle = true;
    // The priority the new thread starts with becomes its normal level, from which later changes
    // are worked out. If the query fails it stays 0.
    int policy = 0;
    sched_param parameter{};
    if (pthread_getschedparam(m_Thread, &policy, &parameter) == 0)
        m_DefaultPriority = parameter.sched_priority;
    // A priority chosen before Run was only stored, as there was no thread yet; it takes effect
    // here.
    if (thread->GetPriority() != kNormalPriority)
        ApplyPriority(thread->GetPriority());
    // The release store pairs with the acquire in WaitUntilPublished, so the new thread sees the
    // handle and default priority written above.
    m_Published.store(true, std::memory_order_release);
    m_Published.notify_one();
    return true;
}

void PlatformThread::WaitUntilPublished() const
{
    m_Published.wait(false, std::memory_order_acquire);
}

void PlatformThread::ApplyPriority(ThreadPriority priority) const
{
    // Without a handle there is nothing to change; Create applies the stored priority later.
    if (!m_HasHandle)
        return;
    int policy = 0;
    sched_param parameter{};
    if (pthread_getschedparam(m_Thread, &policy, &parameter) != 0)
        return;
    const int target = TargetPriority(priority, m_DefaultPriority, sched_get_priority_min(policy),
                                      sched_get_priority_max(policy));
    // The system is asked only when the value really changes.
    if (target != parameter.sched_priority)
    {
        parameter.sched_priority = target;
        pthread_setschedparam(m_Thread, policy, &parameter);
    }
}

void PlatformThread::UpdatePriority(const Thread* thread) const
{
    ApplyPriority(thread->GetPriority());
}

void PlatformThread::Enter(const Thread* thread) const
{
    ThreadHelper::SetThreadProcessor(thread, m_Processor);
}

void PlatformThread::Join(const Thread* thread)
{
    // The handle is compared only when there is one, since an empty pthread_t identifies no
    // thread.
    const bool self = m_HasHandle && pthread_equal(m_Thread, pthread_self());
    if (self)
    {
        char message[256];
        snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***",
                 thread->GetName() != nullptr ? thread->GetName() : "");
        ErrorString(message);
    }
    // A thread that never started or was already joined ends here, so a repeated WaitForExit does
    // not join twice.
    if (!m_HasHandle)
        return;
    // Joining itself fails with EDEADLK; the system is not asked, because a thread sanitizer
    // forgets a thread that tried, and its owner could then not join it.
    const int error = self ? EDEADLK : pthread_join(m_Thread, nullptr);
    if (error != 0)
    {
        char message[64];
        snprintf(message, sizeof(message), "Error joining threads: %d", error);
        ErrorString(message);
    }
    m_Thread = pthread_t{};
    m_HasHandle = false;
}

bool Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    // Clearing the quit flag lets the same object run again after an earlier stop.
    m_ShouldQuit.store(false, std::memory_order_seq_cst);
    m_EntryPoint = entry;
    m_UserData = userData;
    // Set before the thread exists: a short body could otherwise finish and clear the flag first,
    // and setting it afterwards would report a finished thread as running.
    m_Running.store(true, std::memory_order_seq_cst);
    if (!m_Thread.Create(this, stackSize, processor))
    {
        m_Running.store(false, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

// Quit is only a request; the join lasts until the body returns, so a body that loops has to poll
// IsQuitSignaled.
void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    // The join is made even when the body has already finished, because the system keeps an ended
    // thread's resources until it is joined.
    m_Thread.Join(this);
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    if (IsRunning())
        m_Thread.UpdatePriority(this);
}

// The order matters: the handle must be published before the body can use it, and the thread's
// memory must be set up before the body runs and cleaned up after it.
void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    thread->m_Thread.WaitUntilPublished();
    GetMemoryManager().ThreadInitialize(size_t(thread->m_TempAllocatorSize));
    thread->m_Thread.Enter(thread);
    ThreadHelper::SetThreadName(thread);
    void* result = thread->m_EntryPoint(thread->m_UserData);
    // Cleared before the memory clean-up, so IsRunning can be false while the thread is still
    // finishing; only WaitForExit shows that it is gone.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    thread->m_Thread.Exit(thread, result);
    return result;
}
