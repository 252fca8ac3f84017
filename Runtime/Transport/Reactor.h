#pragma once
// The transport's network thread ("SKIV") and its scheduler. One reactor serves every host of its
// library manager: each cycle it takes the manager's orders to add or remove a host, lets the
// served hosts read their sockets and send what is due, and hands finished orders back. Model 0
// waits on the sockets with select (at most ThreadAwakeTimeout ms, so sends are never later than
// that), model 1 runs at a fixed rate and model 2 has no thread: the caller runs the cycles.
//
// The caller and the reactor meet in two lock-free single-producer queues (orders in, results
// back), the hosts' states, the active and stopping flags and the wake-up semaphore. A served
// host's calls from the caller's thread and the reactor's passes over it take the host's lock in
// turn; the reactor holds none while it waits.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Transport/BroadcastDiscovery.h"
#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/SpscQueue.h"

namespace SKIV
{
enum ServedHostState : uint32_t
{
    kHostCreated = 0,
    kHostAddRequested = 1,
    kHostRemoveRequested = 2,
    kHostActive = 3,
};

enum ReactorModel : uint8_t
{
    kSelectReactor = 0,
    kFixedRateReactor = 1,
    kPollReactor = 2,
};

// A host as the manager and the reactor see it: the transport host, its lock and its state.
struct ServedHost
{
    std::unique_ptr<Host> host;
    std::mutex lock;
    std::atomic<uint32_t> state{kHostCreated};
    bool markedForRemoval = false;
    int id = -1;
};

class VirtualWsUserHost;

class Reactor
{
public:
    explicit Reactor(const SKIVGlobalProfile& profile);
    ~Reactor();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    bool StartThread();
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    uint8_t GetModel() const { return m_Model; }

    // Caller: hands a host in state 1 (add) or 2 (remove) over; false when no node could be had.
    bool AddOrder(ServedHost* host);
    // Caller: the next host the reactor is done with, or null.
    ServedHost* GetOrderResult();

    // The discovery host and the addresses its packet goes to (both the caller's, set before the
    // host first runs and kept until the reactor is destroyed).
    void SetBroadcastDiscovery(LocalBroadcastDiscoveryHost* discovery, const uint32_t* addresses, int count);

    // Caller: the WebSocket host to serve each cycle (published with a full barrier), or null.
    void SetWsHost(VirtualWsUserHost* host) { m_WsHost.store(host, std::memory_order_seq_cst); }
    bool HasWsHost() const { return m_WsHost.load(std::memory_order_seq_cst) != nullptr; }

    void Suspend();
    void Resume();
    void Stop();

    // One cycle: orders, then the hosts' receive and send passes by model.
    void Run();
    // One step of the thread loop: a cycle when active, then a wait on the semaphore when not
    // stopping and inactive or without hosts.
    void ThreadRun();

    // Exponential average of the time a cycle spends after its wait, in milliseconds.
    double GetDispatchTime() const { return m_DispatchTime.load(std::memory_order_relaxed); }
    // Cycles run so far and the times every host was given a send pass (any thread).
    uint64_t GetCycleCount() const { return m_Cycles.load(std::memory_order_relaxed); }
    uint64_t GetSendPassCount() const { return m_SendPasses.load(std::memory_order_relaxed); }
    // Times the thread went to sleep on the semaphore.
    uint64_t GetSleepCount() const { return m_Sleeps.load(std::memory_order_relaxed); }
    // Times the fixed-rate model slept out the rest of its period.
    uint64_t GetRateSleepCount() const { return m_RateSleeps.load(std::memory_order_relaxed); }
    bool IsSleeping() const { return m_Sleeping.load(std::memory_order_seq_cst); }

    // Called on the reactor's thread after a receive pass that left events waiting in a host.
    using EventListener = void (*)(void* user);
    void SetEventListener(EventListener listener, void* user)
    {
        m_Listener = listener;
        m_ListenerUser = user;
    }

    // Tests: called on the reactor's thread in each dispatch, before the hosts' passes (its time counts
    // as dispatch time).
    using DispatchHook = void (*)(void* user);
    void SetDispatchHookForTests(DispatchHook hook, void* user)
    {
        m_DispatchHook = hook;
        m_DispatchHookUser = user;
    }

private:
    static void* ThreadFunc(void* self);
    void TakeOrders();
    void ReceiveHost(ServedHost& h, uint32_t now, uint16_t& budget);
    void SendAll(uint32_t now);
    void DispatchSelect();
    void DispatchFixRate();
    void DispatchInMainThread();
    void Smooth(double started);
    void UpdateBroadcastSend();
    void UpdateWsHost();

    uint32_t m_AwakeTimeout;
    uint16_t m_ReceiveBudget;
    std::vector<ServedHost*> m_Hosts;
    SpscQueue<ServedHost> m_Orders;
    SpscQueue<ServedHost> m_Results;
    std::atomic<uint8_t> m_Stopping{0};
    std::atomic<uint8_t> m_Active{0};
    std::atomic<bool> m_Sleeping{false};
    Thread m_Thread;
    PlatformSemaphore m_Semaphore;
    int32_t m_TimeLeft = 10000;
    uint32_t m_ReferenceTime;
    bool m_SendPassStarted = false;
    uint32_t m_LastSendPass = 0;
    std::atomic<double> m_DispatchTime{0.0};
    uint8_t m_Model;
    std::atomic<LocalBroadcastDiscoveryHost*> m_Discovery{nullptr};
    std::atomic<VirtualWsUserHost*> m_WsHost{nullptr};
    const uint32_t* m_BroadcastAddresses = nullptr;
    std::atomic<int> m_BroadcastCount{0};
    std::atomic<uint64_t> m_Cycles{0};
    std::atomic<uint64_t> m_SendPasses{0};
    std::atomic<uint64_t> m_Sleeps{0};
    std::atomic<uint64_t> m_RateSleeps{0};
    EventListener m_Listener = nullptr;
    void* m_ListenerUser = nullptr;
    DispatchHook m_DispatchHook = nullptr;
    void* m_DispatchHookUser = nullptr;
};
} // namespace SKIV
