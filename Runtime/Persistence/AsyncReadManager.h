#pragma once
// Background file reads on the "AsyncReadManager" thread. A client fills an AsyncReadCommand, hands
// it over with AsyncReadRequest and later waits with AsyncReadWaitDone. Commands are served one at
// a time in request order (but for reads their waiter took back, see ServeOrWaitDone), by the
// thread or by a client that waits in place while the thread is idle; the last five files read
// stay open. Request and WaitDone may be called from any thread; a command must
// not be freed or reused while its status is kQueued. The thread starts with the first request
// that hands it work: a manager nobody asks, or whose clients only read in place, runs none.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Persistence/FileSystem/File.h"

struct AsyncReadCommand
{
    enum Status
    {
        kCompleted = 0,
        kQueued = 1,
        kFailed = 2,
        kNotRequested = 3
    };
    enum RequestKind
    {
        kRead = 0,
        kCloseFile = 1,
        kCloseAllFiles = 2
    };

    AsyncReadCommand() { doneSemaphore.Create(); }
    ~AsyncReadCommand() { doneSemaphore.Destroy(); }
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    Status GetStatus() const { return Status(status.load(std::memory_order_acquire) & kStatusMask); }

    std::string fileName;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // The status, and kWaiterBit while a waiter sleeps on doneSemaphore: one word, so the read thread
    // learns whether to wake anyone in the same step that publishes the final status.
    std::atomic<uint32_t> status{kNotRequested};
    uint32_t requestKind = kRead;
    void* userData = nullptr; // the client's, never touched by the manager
    static constexpr uint32_t kStatusMask = 3;
    static constexpr uint32_t kWaiterBit = 4;
    PlatformSemaphore doneSemaphore;
};

// The thread's files: five slots, the least recently used one reused first.
class OpenFileCache
{
public:
    static constexpr int kCacheSize = 5;
    ~OpenFileCache() { ForceCloseAll(); }
    // An open file for path, or null after logging "Could not open file %s for read".
    File* OpenCached(const std::string& path);
    void ForceClose(const std::string& path);
    void ForceCloseAll();

private:
    File m_Files[kCacheSize];
    std::string m_Paths[kCacheSize];
    uint32_t m_Stamps[kCacheSize] = {};
    uint32_t m_UseCounter = 0;
};

class AsyncReadManagerThreaded
{
public:
    AsyncReadManagerThreaded();
    // Commands still queued are failed (status kFailed) and their waiters woken.
    ~AsyncReadManagerThreaded();
    AsyncReadManagerThreaded(const AsyncReadManagerThreaded&) = delete;
    AsyncReadManagerThreaded& operator=(const AsyncReadManagerThreaded&) = delete;

    // Fails the command (kFailed, nothing queued) once the manager is stopping. When the system
    // refuses the read thread (started by the first request; logged, asked for once), the calling
    // thread makes the read before it returns, in turn with the other clients' reads in place.
    void Request(AsyncReadCommand* command);
    // Returns once the command is no longer queued; at once for a command never requested.
    void WaitDone(AsyncReadCommand* command);
    // As WaitDone, except that a read the thread has not taken yet is taken back and read on the
    // calling thread (through a file opened for it, not the thread's cached one): the caller never
    // waits for the thread to wake up, or to finish other clients' reads. A client that only
    // waits for its own reads in request order (the texture streaming) keeps the thread's
    // read-ahead and loses nothing when the thread is slow to wake.
    void ServeOrWaitDone(AsyncReadCommand* command);
    // A read the thread has not taken yet is taken back and read on the calling thread, as
    // ServeOrWaitDone does (true); anything else is left alone (false), without waiting.
    bool ServeHere(AsyncReadCommand* command);
    // Request followed by WaitDone, except that when the thread is serving nothing the calling
    // thread serves the queue itself up to and including this read, in request order and through
    // the thread's own open files, instead of handing it over and waiting for the thread to come
    // to it. Otherwise the read is queued and waited for as usual.
    void RequestAndWaitInPlace(AsyncReadCommand* command);
    // WaitDone, except that a command still queued while the thread is serving nothing is served
    // here the same way: the queue up to and including it, in order.
    void WaitDoneInPlace(AsyncReadCommand* command);
    // Return once the file (or every file) the thread's reads opened is closed, after every earlier
    // read: served in place as RequestAndWaitInPlace serves a read, so that closing the files of
    // reads that were all made in place starts no thread.
    void ForceCloseFile(const std::string& path);
    void ForceCloseAllFiles();
    // True while the thread sleeps (or is about to) until the next request wakes it.
    bool IsAsleep() const;

private:
    static void* StaticThreadEntry(void* self);
    void ThreadEntry();
    void Serve(AsyncReadCommand* command);
    // Removes the command from the queue when the thread has not taken it yet.
    bool TakeBack(AsyncReadCommand* command);
    void SetStatusInternal(AsyncReadCommand* command, AsyncReadCommand::Status status);
    void RequestAndWait(AsyncReadCommand* command);
    // With m_Mutex held and no one serving: takes the first count queued commands for the calling
    // thread to serve and makes it the server. Returns false, taking nothing, when count is more
    // than it serves in place.
    bool TakeServerAndCommands(size_t count, AsyncReadCommand** taken);
    // Serves the taken commands (and the last one, when given) on the calling thread, then gives
    // the right to serve back, waking the thread for what was queued meanwhile.
    void ServeTakenAndRelease(AsyncReadCommand** taken, size_t count, AsyncReadCommand* last);
    // Something is queued and no one serves it.
    bool HasUnservedWork() const;
    // With m_Mutex held and m_State not kRunning: starts the read thread unless the manager is
    // stopping. False when there is no thread to hand work to.
    bool StartThread();
    // Without m_Mutex, once the thread was refused: serves the command here as soon as no other
    // client serves.
    void ServeWithoutThread(AsyncReadCommand* command);

    std::deque<AsyncReadCommand*> m_Queue;
    // m_Queue.size(), written under m_Mutex: the thread watches it for a moment before sleeping.
    std::atomic<size_t> m_QueuedCount{0};
    // Set by the thread before it sleeps on m_WakeUp; the request that clears it signals.
    std::atomic<bool> m_Asleep{false};
    // Who serves commands (and so uses m_Files): at most one side at a time, taken under m_Mutex
    // together with the commands it serves, so that commands are served one at a time in request
    // order whichever thread serves them. Given back by the side holding it.
    enum Server : uint32_t
    {
        kNoServer = 0,
        kThreadServes = 1,
        kClientServes = 2
    };
    static constexpr size_t kMostServedInPlace = 8;
    std::atomic<uint32_t> m_Server{kNoServer};
    Mutex m_Mutex;
    Thread m_Thread;
    PlatformSemaphore m_WakeUp;
    OpenFileCache m_Files;
    // Guarded by m_Mutex. kNotStarted until the first request that hands the thread work,
    // kRefused once the system refused it, kStopped from the destructor on.
    enum State : uint32_t
    {
        kNotStarted = 0,
        kRunning = 1,
        kStopped = 2,
        kRefused = 3
    };
    State m_State = kNotStarted;
};

struct StreamedResource
{
    std::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
};

void InitializeAsyncReadManager();
void CleanupAsyncReadManager();
AsyncReadManagerThreaded* GetAsyncReadManager();
void AsyncReadRequest(AsyncReadCommand* command);
void AsyncReadWaitDone(AsyncReadCommand* command);
// AsyncReadManagerThreaded::ServeOrWaitDone; without a manager the request has failed it already.
void AsyncReadServeOrWaitDone(AsyncReadCommand* command);
// AsyncReadManagerThreaded::ServeHere; false without a manager.
bool AsyncReadServeHere(AsyncReadCommand* command);
// AsyncReadManagerThreaded::RequestAndWaitInPlace and WaitDoneInPlace; without a manager the
// request fails, and waiting returns at once.
void AsyncReadRequestAndWaitInPlace(AsyncReadCommand* command);
void AsyncReadWaitDoneInPlace(AsyncReadCommand* command);
void AsyncReadForceCloseFile(const std::string& path);
void AsyncReadForceCloseAllFiles();
// A client that streams (it follows each read with the next one within a fraction of a
// millisecond, such as the texture upload while it has textures outstanding) says so while it
// does: the thread then watches longer for the next request before it sleeps, since on an idle
// machine waking it again costs more than the read. Counted; any thread.
void AsyncReadBeginStreaming();
void AsyncReadEndStreaming();
