#include "Runtime/Persistence/AsyncReadManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <sched.h>
#include <thread>

namespace
{
std::atomic<AsyncReadManagerThreaded*> gAsyncReadManager{nullptr};
alignas(AsyncReadManagerThreaded) unsigned char s_ManagerStorage[sizeof(AsyncReadManagerThreaded)];

// A block read from the page cache takes a few microseconds, far less than putting a thread to
// sleep and waking it. Both sides therefore watch for the other for a short, bounded time before
// they block; on a single processor that would only delay the other side. The watch stays short:
// a spinning thread loses the scheduler's wake-up preference, and on a machine with more runnable
// threads than processors long spins made every hand-off wait for time slices (tens of
// microseconds per read).
constexpr auto kWaiterSpin = std::chrono::microseconds(8);
constexpr auto kThreadSpin = std::chrono::microseconds(8);
// While a client streams, its next request comes after its own work on the last read (a texture
// upload: a few hundred microseconds, more for a large one); the thread yields the processor while
// it watches. A watch shorter than that work let the thread fall asleep between almost every two
// requests of an idle machine, where each wake-up costs as much as the read itself.
constexpr auto kStreamingThreadSpin = std::chrono::microseconds(1000);
// A streaming client waits for one block read (about a hundred microseconds for a texture): it
// watches that long too rather than pay a wake-up on top of it.
constexpr auto kStreamingWaiterSpin = std::chrono::microseconds(250);
std::atomic<int> s_StreamingClients{0};
// A read from the page cache copies a few gigabytes a second. The waiter for a large one watches
// about as long as the copy takes at 2 GB/s (up to a millisecond) rather than fall asleep while it
// runs and pay a wake-up after it: on a virtual machine whose processors idle, that wake-up costs
// as much as the copy of a megabyte.
constexpr uint64_t kWatchedBytesPerMicrosecond = 2048;
constexpr auto kLargestReadWatch = std::chrono::microseconds(1000);

bool IsStreaming()
{
    return s_StreamingClients.load(std::memory_order_relaxed) > 0;
}

bool SpinningHelps()
{
    static const bool s_Helps = std::thread::hardware_concurrency() > 1;
    return s_Helps;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// True once done() holds; false when the budget ran out first. The first few microseconds are a
// plain spin; after that each round yields the processor, so that on a busy machine the thread the
// waiter waits for (often the other side of this very hand-off) gets to run instead of the spinner.
// Without mayYield it only spins: for a watch whose waiter has something better to do than to give
// its processor away (on a busy machine a yield can cost a whole time slice of another program).
template<typename Done>
bool SpinUntil(Done done, std::chrono::microseconds budget, bool mayYield = true)
{
    if (!SpinningHelps())
        return done();
    constexpr uint32_t kPlainRounds = 128;
    // The clock is read first after 64 rounds: most hand-offs end before that, and a reading of
    // the clock costs as much as a dozen rounds. The budget counts from there.
    std::chrono::steady_clock::time_point start;
    for (uint32_t i = 1;; ++i)
    {
        if (done())
            return true;
        if (i < kPlainRounds || !mayYield)
            CpuRelax();
        else
            sched_yield();
        if ((i & 63) == 0)
        {
            const auto now = std::chrono::steady_clock::now();
            if (i == 64)
                start = now;
            else if (now - start > budget)
                return done();
        }
    }
}

void LogOpenFailure(const std::string& path)
{
    ErrorString(Format("Could not open file %s for read", path.c_str()).c_str());
}

bool ReadWhole(File& file, AsyncReadCommand& command)
{
    const size_t size = size_t(command.size);
    return size == command.size && file.Read(command.offset, command.buffer, size) == size;
}
} // namespace

File* OpenFileCache::OpenCached(const std::string& path)
{
    ++m_UseCounter;
    for (int i = 0; i < kCacheSize; ++i)
    {
        if (m_Stamps[i] != 0 && m_Paths[i] == path)
        {
            m_Stamps[i] = m_UseCounter;
            return &m_Files[i];
        }
    }
    int slot = 0;
    for (int i = 1; i < kCacheSize; ++i)
    {
        if (m_Stamps[i] < m_Stamps[slot])
            slot = i;
    }
    m_Files[slot].Close();
    if (!m_Files[slot].Open(path, kReadPermission))
    {
        LogOpenFailure(path);
        m_Stamps[slot] = 0;
        m_Paths[slot].clear();
        return nullptr;
    }
    m_Stamps[slot] = m_UseCounter;
    m_Paths[slot] = path;
    return &m_Files[slot];
}

void OpenFileCache::ForceClose(const std::string& path)
{
    for (int i = 0; i < kCacheSize; ++i)
    {
        if (m_Stamps[i] != 0 && m_Paths[i] == path)
        {
            m_Files[i].Close();
            m_Paths[i].clear();
            m_Stamps[i] = 0;
            return;
        }
    }
}

void OpenFileCache::ForceCloseAll()
{
    for (int i = 0; i < kCacheSize; ++i)
    {
        m_Files[i].Close();
        m_Paths[i].clear();
        m_Stamps[i] = 0;
    }
}

AsyncReadManagerThreaded::AsyncReadManagerThreaded()
{
    m_WakeUp.Create();
    m_Thread.SetName("AsyncReadManager");
}

AsyncReadManagerThreaded::~AsyncReadManagerThreaded()
{
    // A manager whose thread never started has nothing queued (every request that queues starts
    // it or fails), and stopping it here keeps a request made meanwhile from starting one now.
    m_Mutex.Lock();
    const bool running = m_State == kRunning;
    if (!running)
        m_State = kStopped;
    m_Mutex.Unlock();
    if (running)
    {
        m_Thread.SignalQuit();
        m_WakeUp.Signal();
        m_Thread.WaitForExit(true);
    }

    // Commands requested after the thread's last wake-up would never be served, and their
    // waiters would hang: fail them.
    std::deque<AsyncReadCommand*> left;
    m_Mutex.Lock();
    m_State = kStopped;
    left.swap(m_Queue);
    m_Mutex.Unlock();
    for (AsyncReadCommand* command : left)
        SetStatusInternal(command, AsyncReadCommand::kFailed);
    m_WakeUp.Destroy();
}

bool AsyncReadManagerThreaded::StartThread()
{
    if (m_State == kStopped || m_State == kRefused)
        return false;
    if (!m_Thread.Run(StaticThreadEntry, this))
    {
        // Asked for once: a refusal for every request would say the same for every read.
        m_State = kRefused;
        ErrorString("AsyncReadManager: the read thread could not start; reads are made by the threads that ask for "
                    "them");
        return false;
    }
    m_State = kRunning;
    return true;
}

void AsyncReadManagerThreaded::Request(AsyncReadCommand* command)
{
    m_Mutex.Lock();
    // Once the thread runs this is the only test a request makes before it queues.
    if (m_State != kRunning && !StartThread())
    {
        const bool refused = m_State == kRefused;
        m_Mutex.Unlock();
        if (refused)
            ServeWithoutThread(command);
        else
            SetStatusInternal(command, AsyncReadCommand::kFailed);
        return;
    }
    command->status.store(AsyncReadCommand::kQueued, std::memory_order_release);
    m_Queue.push_back(command);
    // Sequentially consistent with the load of m_Asleep below, as the thread's announcement is
    // with its look at the count: either this request sees the thread's announcement, or the
    // thread sees the command.
    m_QueuedCount.store(m_Queue.size(), std::memory_order_seq_cst);
    m_Mutex.Unlock();
    // An awake thread watches the count; only a sleeping one needs the semaphore, and of several
    // requests that see it asleep one signals.
    if (m_Asleep.load(std::memory_order_seq_cst) && m_Asleep.exchange(false, std::memory_order_seq_cst))
        m_WakeUp.Signal();
}

bool AsyncReadManagerThreaded::IsAsleep() const
{
    return m_Asleep.load(std::memory_order_acquire);
}

void AsyncReadManagerThreaded::WaitDone(AsyncReadCommand* command)
{
    auto budget = IsStreaming() ? kStreamingWaiterSpin : kWaiterSpin;
    if (command->requestKind == AsyncReadCommand::kRead)
        budget = std::max(budget, kWaiterSpin +
                                      std::min(kLargestReadWatch,
                                               std::chrono::microseconds(command->size / kWatchedBytesPerMicrosecond)));
    if (SpinUntil([command] { return command->GetStatus() != AsyncReadCommand::kQueued; }, budget))
        return;
    // Announce the sleep in the status word; fails when the status became final meanwhile.
    uint32_t expected = AsyncReadCommand::kQueued;
    if (!command->status.compare_exchange_strong(expected, AsyncReadCommand::kQueued | AsyncReadCommand::kWaiterBit,
                                                 std::memory_order_acq_rel, std::memory_order_acquire))
    {
        // Final already, or another waiter sleeps on the semaphore (one signal wakes one sleeper):
        // then this one waits for the status by yielding.
        while (command->GetStatus() == AsyncReadCommand::kQueued)
            sched_yield();
        return;
    }
    // The thread signals once it has published the final status; the manager may be shutting down
    // by then, so nothing of it is touched again.
    command->doneSemaphore.WaitForSignal();
}

bool AsyncReadManagerThreaded::TakeBack(AsyncReadCommand* command)
{
    m_Mutex.Lock();
    const auto found = std::find(m_Queue.begin(), m_Queue.end(), command);
    const bool taken = found != m_Queue.end();
    if (taken)
    {
        m_Queue.erase(found);
        m_QueuedCount.store(m_Queue.size(), std::memory_order_release);
    }
    m_Mutex.Unlock();
    return taken;
}

bool AsyncReadManagerThreaded::ServeHere(AsyncReadCommand* command)
{
    if (command->requestKind != AsyncReadCommand::kRead || command->GetStatus() != AsyncReadCommand::kQueued ||
        !TakeBack(command))
        return false;
    // The thread's signal for this request stays: it wakes to a shorter queue.
    AsyncReadCommand::Status status = AsyncReadCommand::kFailed;
    File file;
    if (!file.Open(command->fileName, kReadPermission))
        LogOpenFailure(command->fileName);
    else if (ReadWhole(file, *command))
        status = AsyncReadCommand::kCompleted;
    file.Close();
    SetStatusInternal(command, status);
    return true;
}

void AsyncReadManagerThreaded::ServeOrWaitDone(AsyncReadCommand* command)
{
    // A thread that is awake and idle takes a lone request within a moment; only then is the read
    // left to it. Asleep, or busy with earlier commands, it finds this one gone when it gets there.
    if (command->requestKind == AsyncReadCommand::kRead)
        SpinUntil(
            [this, command] {
                return command->GetStatus() != AsyncReadCommand::kQueued ||
                       m_QueuedCount.load(std::memory_order_acquire) == 0;
            },
            kWaiterSpin, false);
    if (!ServeHere(command))
        WaitDone(command);
}

void AsyncReadManagerThreaded::SetStatusInternal(AsyncReadCommand* command, AsyncReadCommand::Status status)
{
    // Once the status is final the client may free the command (WaitDone's unlocked test), so the
    // exchange that publishes it also tells whether a waiter sleeps; only then is the command
    // touched again, through the semaphore that waiter keeps alive.
    const uint32_t old = command->status.exchange(uint32_t(status), std::memory_order_acq_rel);
    if (old & AsyncReadCommand::kWaiterBit)
        command->doneSemaphore.Signal();
}

void AsyncReadManagerThreaded::RequestAndWait(AsyncReadCommand* command)
{
    Request(command);
    WaitDone(command);
}

void AsyncReadManagerThreaded::ForceCloseFile(const std::string& path)
{
    AsyncReadCommand command;
    command.fileName = path;
    command.requestKind = AsyncReadCommand::kCloseFile;
    RequestAndWaitInPlace(&command);
}

void AsyncReadManagerThreaded::ForceCloseAllFiles()
{
    AsyncReadCommand command;
    command.requestKind = AsyncReadCommand::kCloseAllFiles;
    RequestAndWaitInPlace(&command);
}

void* AsyncReadManagerThreaded::StaticThreadEntry(void* self)
{
    static_cast<AsyncReadManagerThreaded*>(self)->ThreadEntry();
    return nullptr;
}

void AsyncReadManagerThreaded::Serve(AsyncReadCommand* command)
{
    AsyncReadCommand::Status status = AsyncReadCommand::kFailed;
    switch (command->requestKind)
    {
    case AsyncReadCommand::kCloseAllFiles:
        m_Files.ForceCloseAll();
        status = AsyncReadCommand::kCompleted;
        break;
    case AsyncReadCommand::kCloseFile:
        m_Files.ForceClose(command->fileName);
        status = AsyncReadCommand::kCompleted;
        break;
    case AsyncReadCommand::kRead:
        if (File* file = m_Files.OpenCached(command->fileName))
        {
            if (ReadWhole(*file, *command))
                status = AsyncReadCommand::kCompleted;
        }
        break;
    default:
        break;
    }
    SetStatusInternal(command, status);
}

bool AsyncReadManagerThreaded::HasUnservedWork() const
{
    return m_QueuedCount.load(std::memory_order_seq_cst) != 0 &&
           m_Server.load(std::memory_order_seq_cst) == kNoServer;
}

void AsyncReadManagerThreaded::ThreadEntry()
{
    while (!m_Thread.IsQuitSignaled())
    {
        // The thread sleeps only after it has announced so in m_Asleep and found no work once
        // more; a request, or a client giving back the right to serve, signals only a thread that
        // announced its sleep. A signal of a request that saw the announcement of a thread that
        // then found its command is left over: it costs one empty round later.
        if (!SpinUntil([this] { return HasUnservedWork(); }, IsStreaming() ? kStreamingThreadSpin : kThreadSpin))
        {
            m_Asleep.store(true, std::memory_order_seq_cst);
            if (!HasUnservedWork())
                m_WakeUp.WaitForSignal();
            m_Asleep.store(false, std::memory_order_release);
        }
        // One command at a time, so that the ones behind the read in progress stay in the queue,
        // where their waiters can take them back. Files are opened and read without the mutex.
        // The count tells when the queue is empty without taking the mutex from the clients.
        while (m_QueuedCount.load(std::memory_order_acquire) != 0)
        {
            m_Mutex.Lock();
            if (m_Queue.empty() || m_Server.load(std::memory_order_acquire) != kNoServer)
            {
                m_Mutex.Unlock();
                break;
            }
            AsyncReadCommand* command = m_Queue.front();
            m_Queue.pop_front();
            m_QueuedCount.store(m_Queue.size(), std::memory_order_release);
            m_Server.store(kThreadServes, std::memory_order_relaxed);
            m_Mutex.Unlock();
            Serve(command);
            m_Server.store(kNoServer, std::memory_order_release);
        }
    }
}

bool AsyncReadManagerThreaded::TakeServerAndCommands(size_t count, AsyncReadCommand** taken)
{
    if (count > kMostServedInPlace || count > m_Queue.size())
        return false;
    if (count != 0)
    {
        std::copy(m_Queue.begin(), m_Queue.begin() + ptrdiff_t(count), taken);
        m_Queue.erase(m_Queue.begin(), m_Queue.begin() + ptrdiff_t(count));
        m_QueuedCount.store(m_Queue.size(), std::memory_order_release);
    }
    m_Server.store(kClientServes, std::memory_order_relaxed);
    return true;
}

void AsyncReadManagerThreaded::ServeTakenAndRelease(AsyncReadCommand** taken, size_t count, AsyncReadCommand* last)
{
    for (size_t i = 0; i < count; ++i)
        Serve(taken[i]);
    if (last != nullptr)
        Serve(last);
    // Sequentially consistent with the thread's announcement of its sleep and its look at the
    // server: either the thread sees the server given back, or this sees it asleep and wakes it.
    m_Server.store(kNoServer, std::memory_order_seq_cst);
    if (m_QueuedCount.load(std::memory_order_seq_cst) != 0 && m_Asleep.load(std::memory_order_seq_cst) &&
        m_Asleep.exchange(false, std::memory_order_seq_cst))
        m_WakeUp.Signal();
}

void AsyncReadManagerThreaded::ServeWithoutThread(AsyncReadCommand* command)
{
    // Nothing is ever queued without a thread: every read waits only for another client's read.
    for (;;)
    {
        m_Mutex.Lock();
        if (m_State == kStopped)
        {
            m_Mutex.Unlock();
            SetStatusInternal(command, AsyncReadCommand::kFailed);
            return;
        }
        if (m_Server.load(std::memory_order_acquire) == kNoServer && TakeServerAndCommands(0, nullptr))
        {
            command->status.store(AsyncReadCommand::kQueued, std::memory_order_release);
            m_Mutex.Unlock();
            ServeTakenAndRelease(nullptr, 0, command);
            return;
        }
        m_Mutex.Unlock();
        SpinUntil([this] { return m_Server.load(std::memory_order_acquire) == kNoServer; }, kWaiterSpin);
    }
}

void AsyncReadManagerThreaded::RequestAndWaitInPlace(AsyncReadCommand* command)
{
    AsyncReadCommand* taken[kMostServedInPlace];
    for (bool watched = false;; watched = true)
    {
        m_Mutex.Lock();
        const size_t ahead = m_Queue.size();
        const uint32_t server = m_Server.load(std::memory_order_acquire);
        if (m_State != kStopped && server == kNoServer && TakeServerAndCommands(ahead, taken))
        {
            command->status.store(AsyncReadCommand::kQueued, std::memory_order_release);
            m_Mutex.Unlock();
            ServeTakenAndRelease(taken, ahead, command);
            return;
        }
        m_Mutex.Unlock();
        // The thread busy with one read and nothing behind it (a read-ahead, most often) is done
        // within moments: watching for that costs less than handing this read over to it and
        // waiting for the hand-off back.
        if (watched || server != kThreadServes || ahead != 0 ||
            !SpinUntil([this] { return m_Server.load(std::memory_order_acquire) == kNoServer; }, kWaiterSpin,
                       false))
            break;
    }
    RequestAndWait(command);
}

void AsyncReadManagerThreaded::WaitDoneInPlace(AsyncReadCommand* command)
{
    if (command->GetStatus() != AsyncReadCommand::kQueued)
        return;
    AsyncReadCommand* taken[kMostServedInPlace];
    m_Mutex.Lock();
    if (m_Server.load(std::memory_order_acquire) == kNoServer)
    {
        const auto found = std::find(m_Queue.begin(), m_Queue.end(), command);
        const size_t count = size_t(found - m_Queue.begin()) + 1;
        if (found != m_Queue.end() && TakeServerAndCommands(count, taken))
        {
            m_Mutex.Unlock();
            ServeTakenAndRelease(taken, count, nullptr);
            return;
        }
    }
    m_Mutex.Unlock();
    WaitDone(command);
}

void InitializeAsyncReadManager()
{
    // In static storage: a process that ends without clean-up keeps it reachable.
    if (gAsyncReadManager.load() == nullptr)
        gAsyncReadManager.store(new (s_ManagerStorage) AsyncReadManagerThreaded());
}

void CleanupAsyncReadManager()
{
    if (AsyncReadManagerThreaded* manager = gAsyncReadManager.exchange(nullptr))
        manager->~AsyncReadManagerThreaded();
}

AsyncReadManagerThreaded* GetAsyncReadManager()
{
    return gAsyncReadManager.load(std::memory_order_acquire);
}

void AsyncReadRequest(AsyncReadCommand* command)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->Request(command);
    else
        command->status.store(AsyncReadCommand::kFailed, std::memory_order_release);
}

void AsyncReadWaitDone(AsyncReadCommand* command)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->WaitDone(command);
}

void AsyncReadServeOrWaitDone(AsyncReadCommand* command)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->ServeOrWaitDone(command);
}

bool AsyncReadServeHere(AsyncReadCommand* command)
{
    AsyncReadManagerThreaded* manager = GetAsyncReadManager();
    return manager != nullptr && manager->ServeHere(command);
}

void AsyncReadRequestAndWaitInPlace(AsyncReadCommand* command)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->RequestAndWaitInPlace(command);
    else
        command->status.store(AsyncReadCommand::kFailed, std::memory_order_release);
}

void AsyncReadWaitDoneInPlace(AsyncReadCommand* command)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->WaitDoneInPlace(command);
}

void AsyncReadForceCloseFile(const std::string& path)
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->ForceCloseFile(path);
}

void AsyncReadForceCloseAllFiles()
{
    if (AsyncReadManagerThreaded* manager = GetAsyncReadManager())
        manager->ForceCloseAllFiles();
}

void AsyncReadBeginStreaming()
{
    s_StreamingClients.fetch_add(1, std::memory_order_relaxed);
}

void AsyncReadEndStreaming()
{
    s_StreamingClients.fetch_sub(1, std::memory_order_relaxed);
}
