/*
 * Runs the network cycle: Run takes the queued orders, dispatches the served hosts by the chosen
 * model, then serves the WebSocket host and the broadcast discovery. ThreadRun repeats that while
 * the reactor is active and parks the thread on the semaphore when it is suspended or has nothing
 * to serve, so an order given to a parked thread waits for a signal, such as the one from Resume.
 * The host list has no lock: it belongs to the thread that runs the cycles until Stop has joined
 * it. The three dispatches share ReceiveHost, SendAll and Smooth and differ in how they wait and
 * when they send.
 */
#include "Runtime/Transport/Reactor.h"

#include <sys/select.h>

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Transport/TransportTime.h"
#include "Runtime/Transport/WsHost.h"

namespace SKIV
{
// A model of 3 or more falls back to 0, the select model. m_Active starts at 0, so a started
// thread parks until Resume.
Reactor::Reactor(const SKIVGlobalProfile& profile)
    : m_AwakeTimeout(profile.ThreadAwakeTimeout), m_ReceiveBudget(profile.ReactorMaximumReceivedMessages),
      m_ReferenceTime(GetCurrentTimeStamp()), m_Model(profile.ReactorModel < 3 ? profile.ReactorModel : 0)
{
    m_Semaphore.Create();
    m_Thread.SetName("SKIV");
}

Reactor::~Reactor()
{
    // Joined first, because the thread still uses the host list and the semaphore. The list holds
    // plain pointers, so clearing it destroys no host.
    Stop();
    m_Hosts.clear();
    m_Semaphore.Destroy();
}

bool Reactor::StartThread()
{
    return m_Thread.Run(&Reactor::ThreadFunc, this);
}

bool Reactor::AddOrder(ServedHost* host)
{
    return m_Orders.Push(host);
}

ServedHost* Reactor::GetOrderResult()
{
    return m_Results.Pop();
}

void Reactor::SetBroadcastDiscovery(LocalBroadcastDiscoveryHost* discovery, const uint32_t* addresses, int count)
{
    m_BroadcastAddresses = addresses;
    m_BroadcastCount.store(count, std::memory_order_seq_cst);
    // Published last: a cycle that sees the pointer also sees the addresses and the count stored
    // before it.
    m_Discovery.store(discovery, std::memory_order_seq_cst);
}

void Reactor::UpdateBroadcastSend()
{
    LocalBroadcastDiscoveryHost* discovery = m_Discovery.load(std::memory_order_seq_cst);
    const int count = m_BroadcastCount.load(std::memory_order_seq_cst);
    if (discovery == nullptr || m_BroadcastAddresses == nullptr || count == 0)
        return;
    const uint32_t state = discovery->state.load(std::memory_order_seq_cst);
    if (state == kBroadcastStopRequested)
        discovery->state.store(kBroadcastIdle, std::memory_order_seq_cst);
    else if (state == kBroadcastRunning)
    {
        const uint32_t now = GetCurrentTimeStamp();
        if (now - discovery->lastSend >= discovery->interval)
        {
            discovery->Send(m_BroadcastAddresses, count);
            discovery->lastSend = now;
        }
    }
}

void Reactor::UpdateWsHost()
{
    VirtualWsUserHost* host = m_WsHost.load(std::memory_order_seq_cst);
    if (host == nullptr)
        return;
    if (host->IsMarkedForRemoval())
    {
        // Forgotten before the caller is let go: it destroys the host once signalled.
        m_WsHost.store(nullptr, std::memory_order_seq_cst);
        host->NotifyRemoved();
        return;
    }
    if (host->Update() && m_Listener != nullptr)
        m_Listener(m_ListenerUser);
}

void Reactor::Suspend()
{
    m_Active.store(0, std::memory_order_seq_cst);
}

void Reactor::Resume()
{
    m_Active.store(1, std::memory_order_seq_cst);
    m_Semaphore.Signal();
}

void Reactor::Stop()
{
    m_Active.store(1, std::memory_order_seq_cst);
    // Keeps ThreadRun off the semaphore. With the active flag alone, a thread without hosts could
    // use up the signal, run one cycle and park again, and the wait for its exit would not end.
    m_Stopping.store(1, std::memory_order_seq_cst);
    m_Semaphore.Signal();
    if (m_Thread.IsRunning())
        m_Thread.WaitForExit(true);
}

void* Reactor::ThreadFunc(void* self)
{
    Reactor& reactor = *static_cast<Reactor*>(self);
    while (!reactor.m_Thread.IsQuitSignaled())
        reactor.ThreadRun();
    return nullptr;
}

void Reactor::ThreadRun()
{
    if (m_Active.load(std::memory_order_seq_cst))
        Run();
    if (m_Stopping.load(std::memory_order_seq_cst))
        return;
    // The flag is read again because Suspend may have come during the cycle. A Resume between this
    // test and the wait is not lost: the semaphore keeps its signal.
    if (!m_Active.load(std::memory_order_seq_cst) || (m_Hosts.empty() && !HasWsHost()))
    {
        m_Sleeping.store(true, std::memory_order_seq_cst);
        m_Sleeps.fetch_add(1, std::memory_order_relaxed);
        m_Semaphore.WaitForSignal();
        m_Sleeping.store(false, std::memory_order_seq_cst);
    }
}

void Reactor::TakeOrders()
{
    // A result that cannot be handed back stays with the reactor: stop before the queue must grow
    // past what it already holds.
    while (true)
    {
        ServedHost* h = m_Orders.Pop();
        if (h == nullptr)
            return;
        const uint32_t state = h->state.load(std::memory_order_seq_cst);
        const auto linked = std::find(m_Hosts.begin(), m_Hosts.end(), h);
        if (state == kHostRemoveRequested)
        {
            if (linked != m_Hosts.end())
                m_Hosts.erase(linked);
            // The caller may be inside a call on this host, so the socket is closed under its
            // lock. The ServedHost itself is not freed.
            std::lock_guard<std::mutex> guard(h->lock);
            h->host->CloseSocket();
        }
        else if (state == kHostAddRequested)
        {
            // A host already in the list moves to the end instead of being listed twice, so a pass
            // still meets it once.
            if (linked != m_Hosts.end())
                m_Hosts.erase(linked);
            m_Hosts.push_back(h);
        }
        else
        {
            ErrorString(Format("Host is in the wrong state %d", int(state)).c_str());
            continue;
        }
        if (!m_Results.Push(h))
            ErrorString("Transport reactor cannot hand a host back: out of memory");
    }
}

void Reactor::Run()
{
    m_Cycles.fetch_add(1, std::memory_order_relaxed);
    // Taken before the dispatch, so a removed host gets no further pass in this cycle.
    TakeOrders();
    switch (m_Model)
    {
    case kFixedRateReactor:
        DispatchFixRate();
        break;
    case kPollReactor:
        DispatchInMainThread();
        break;
    default:
        DispatchSelect();
        break;
    }
    UpdateWsHost();
    UpdateBroadcastSend();
}

void Reactor::ReceiveHost(ServedHost& h, uint32_t now, uint16_t& budget)
{
    size_t before, after;
    {
        std::lock_guard<std::mutex> guard(h.lock);
        before = h.host->GetEventCount();
        h.host->UpdateReceive(now, budget);
        after = h.host->GetEventCount();
    }
    // Called after the lock is released, so a listener may take this host's lock without deadlock.
    // Only growth counts: 3 events before and 5 after call it once, 3 and 3 do not.
    if (after > before && m_Listener != nullptr)
        m_Listener(m_ListenerUser);
}

void Reactor::SendAll(uint32_t now)
{
    for (ServedHost* h : m_Hosts)
    {
        std::lock_guard<std::mutex> guard(h->lock);
        h->host->UpdateSend(now);
    }
    m_SendPasses.fetch_add(1, std::memory_order_relaxed);
}

void Reactor::Smooth(double started)
{
    const double spent = GetCurrentTimeStampDouble() - started;
    // An average of 10 ms and a cycle of 30 ms give 9.5 + 1.5 = 11 ms. The average starts at 0 and
    // climbs towards the real cost over many cycles.
    m_DispatchTime.store(0.95 * m_DispatchTime.load(std::memory_order_relaxed) + 0.05 * spent,
                         std::memory_order_relaxed);
}

void Reactor::DispatchSelect()
{
    const uint32_t awake = m_AwakeTimeout;
    // With only the WebSocket host, the select without sockets paces the cycles.
    if (m_Hosts.empty() && !HasWsHost())
        return;
    fd_set read;
    FD_ZERO(&read);
    int highest = -1;
    for (ServedHost* h : m_Hosts)
    {
        const int fd = h->host->GetSocket();
        // FD_SET at or beyond FD_SETSIZE would write outside the set. A host skipped here is not
        // read but still gets its send passes.
        if (fd >= 0 && fd < FD_SETSIZE)
        {
            FD_SET(fd, &read);
            highest = std::max(highest, fd);
        }
    }
    int32_t wait = m_TimeLeft;
    // m_TimeLeft counts down to the next send pass. It starts at 10000, so with a timeout of 10
    // the first cycle cuts it to 10 and starts the period.
    if (int64_t(awake) < int64_t(m_TimeLeft))
    {
        m_TimeLeft = int32_t(awake);
        m_ReferenceTime = GetCurrentTimeStamp();
        wait = int32_t(awake);
    }
    wait = std::max(wait, 0);
    timeval timeout;
    timeout.tv_sec = wait / 1000;
    timeout.tv_usec = (wait % 1000) * 1000;
    const int ready = select(highest + 1, &read, nullptr, nullptr, &timeout);
    const double started = GetCurrentTimeStampDouble();
    if (m_DispatchHook != nullptr)
        m_DispatchHook(m_DispatchHookUser);
    const uint32_t now = GetCurrentTimeStamp();
    // A timeout or a failed select leaves no socket to read, so the hosts get a send pass and a
    // new period starts.
    if (ready <= 0)
    {
        SendAll(now);
        m_TimeLeft = int32_t(awake);
        m_ReferenceTime = GetCurrentTimeStamp();
    }
    else
    {
        uint16_t budget = m_ReceiveBudget;
        int left = ready;
        for (size_t i = 0; i < m_Hosts.size() && budget != 0 && left > 0; ++i)
        {
            const int fd = m_Hosts[i]->host->GetSocket();
            if (fd < 0 || fd >= FD_SETSIZE || !FD_ISSET(fd, &read))
                continue;
            ReceiveHost(*m_Hosts[i], now, budget);
            --left;
        }
        m_TimeLeft = int32_t(int64_t(m_TimeLeft) - int64_t(started - double(m_ReferenceTime)));
        // Arriving packets end the waits early, so the period must be able to run out here too;
        // otherwise steady traffic would hold back the sends.
        if (m_TimeLeft < 0)
        {
            SendAll(GetCurrentTimeStamp());
            m_TimeLeft = int32_t(awake);
            m_ReferenceTime = GetCurrentTimeStamp();
        }
    }
    Smooth(started);
}

void Reactor::DispatchFixRate()
{
    const double started = GetCurrentTimeStampDouble();
    if (m_DispatchHook != nullptr)
        m_DispatchHook(m_DispatchHookUser);
    const uint32_t now = GetCurrentTimeStamp();
    uint16_t budget = m_ReceiveBudget;
    for (size_t i = 0; i < m_Hosts.size() && budget != 0; ++i)
        ReceiveHost(*m_Hosts[i], now, budget);
    SendAll(GetCurrentTimeStamp());
    Smooth(started);
    // A dispatch that overruns the period on average leaves no time to sleep.
    const int64_t sleep = int64_t(m_AwakeTimeout) - int64_t(GetDispatchTime());
    // Sleeps by the average, not by this cycle: a timeout of 10 and an average of 3.7 give 10 - 3
    // = 7 ms, passed on as 0.007. With nothing to serve it returns at once, so that ThreadRun can
    // park.
    if (sleep > 0 && (!m_Hosts.empty() || HasWsHost()))
    {
        m_RateSleeps.fetch_add(1, std::memory_order_relaxed);
        Thread::Sleep(double(sleep) / 1000.0);
    }
}

void Reactor::DispatchInMainThread()
{
    const double started = GetCurrentTimeStampDouble();
    if (m_DispatchHook != nullptr)
        m_DispatchHook(m_DispatchHookUser);
    const uint32_t now = GetCurrentTimeStamp();
    if (!m_SendPassStarted)
    {
        m_SendPassStarted = true;
        m_LastSendPass = now;
    }
    uint16_t budget = m_ReceiveBudget;
    for (size_t i = 0; i < m_Hosts.size() && budget != 0; ++i)
        ReceiveHost(*m_Hosts[i], now, budget);
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. The
    // test is strict, so a timeout of 10 sends at 11.
    if (now - m_LastSendPass > m_AwakeTimeout)
    {
        SendAll(now);
        m_LastSendPass = now;
    }
    Smooth(started);
}
} // namespace SKIV
