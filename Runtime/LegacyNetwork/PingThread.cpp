#include "Runtime/LegacyNetwork/NetworkManager.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/LegacyNetwork/Ping.h"

namespace
{
std::atomic<PingImplementation> s_PingImplementation{nullptr};

// The queue of the ping thread. The thread is joined before another starts and when the process
// ends, so that no measurement outlives the program's statics.
struct PingQueue
{
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Ping*> pending;
    bool running = false;
    Thread thread;

    ~PingQueue() { thread.WaitForExit(false); }
};

PingQueue& Queue()
{
    static PingQueue queue;
    return queue;
}

void MeasureWithoutPlatform(Ping* ping)
{
    ping->SetTime(-1);
    ping->SetIsDone(true);
    ping->Release();
}

void* PingThreadMain(void*)
{
    PingQueue& queue = Queue();
    for (;;)
    {
        Ping* ping = nullptr;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            if (queue.pending.empty())
            {
                queue.running = false;
                queue.idle.notify_all();
                return nullptr;
            }
            ping = queue.pending.front();
            queue.pending.pop_front();
        }
        const PingImplementation measure = s_PingImplementation.load(std::memory_order_acquire);
        (measure != nullptr ? measure : &MeasureWithoutPlatform)(ping);
    }
}
} // namespace

void SetPingImplementation(PingImplementation implementation)
{
    s_PingImplementation.store(implementation, std::memory_order_release);
}

void NetworkManager::PingWrapper(Ping* ping)
{
    if (ping == nullptr)
        return;
    ping->Retain();
    PingQueue& queue = Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.pending.push_back(ping);
    if (queue.running)
        return;
    // The last thread has left its loop (it cleared running under the lock), so joining it is quick.
    queue.thread.WaitForExit(false);
    queue.thread.SetName("Ping Thread");
    queue.running = queue.thread.Run(&PingThreadMain, nullptr);
    if (!queue.running)
    {
        queue.pending.pop_back();
        MeasureWithoutPlatform(ping);
    }
}

void NetworkManager::WaitForPingThread()
{
    PingQueue& queue = Queue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    queue.idle.wait(lock, [&queue] { return !queue.running; });
    // The thread has left its loop: joining it is quick, and leaves no thread behind.
    queue.thread.WaitForExit(false);
}
