/*
 * Owns the hosts and the reactor that serves them, and routes each call from a host id to the
 * right host. Hosts live in a table indexed by id, while web socket traffic goes to a single
 * separate host under kWsHostId. Adding or removing a host is a handoff: the manager sets the
 * host's state, queues an order, and DispatchHosts later collects the result and finishes the
 * change. Calls into a table host run under that host's own lock. Waiting callers are woken
 * through a generation counter that the reactor's event callback advances.
 */
#include "Runtime/Transport/NetLibraryManager.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/Socket.h"
#include "Runtime/Transport/BroadcastDiscovery.h"
#include "Runtime/Transport/Reactor.h"
#include "Runtime/Transport/TopologyCheck.h"
#include "Runtime/Transport/TransportTime.h"
#include "Runtime/Transport/WsHost.h"

namespace SKIV
{
namespace
{
// Drops the pointer from the list without freeing the host; a host that is not listed changes
// nothing.
void Erase(std::vector<ServedHost*>& list, ServedHost* host)
{
    list.erase(std::remove(list.begin(), list.end(), host), list.end());
}

// Lets callers pass null when they do not want the error code.
void SetError(uint8_t* error, uint8_t value)
{
    if (error != nullptr)
        *error = value;
}
} // namespace

NetLibraryManager::NetLibraryManager() : NetLibraryManager(SKIVGlobalProfile())
{
}

NetLibraryManager::NetLibraryManager(const SKIVGlobalProfile& profile)
    : m_Profile(profile), m_Reactor(new Reactor(profile))
{
    m_Started = true;
    // The listener is set before the thread starts, so no event can be raised without one.
    m_Reactor->SetEventListener(&NetLibraryManager::OnEvents, this);
    // Unknown interfaces (-1) leave nothing to broadcast to.
    m_BroadcastCount = std::max(0, GetHostBroadcastAddresses(m_BroadcastAddresses, 16));
    // The poll model needs no thread and counts as running at once. Otherwise a failed start
    // leaves m_Running false, and AddHost and AddWsHost then return -1.
    m_Running = m_Reactor->GetModel() == kPollReactor || m_Reactor->StartThread();
}

NetLibraryManager::~NetLibraryManager()
{
    // The reactor goes first because it holds pointers to the hosts and to the discovery object,
    // which are freed after it.
    m_Reactor->Stop();
    delete m_Reactor;
    delete m_WsHost;
    // These lists merely borrow their hosts. The table owns them, so deleting through it frees
    // each one once; empty entries are null, which delete accepts.
    m_AddList.clear();
    m_RemoveList.clear();
    m_ActiveList.clear();
    for (ServedHost* host : m_Table)
        delete host;
    m_Table.clear();
    delete m_Discovery;
    m_Started = false;
}

// Sets a flag and zeroes the message counters. The reactor and the hosts are bound to the
// manager's lifetime, not to this call or to NetworkCleanup.
void NetLibraryManager::NetworkInitialize()
{
    m_Started = true;
    ResetStatistic();
}

void NetLibraryManager::NetworkCleanup()
{
    m_Started = false;
}

bool NetLibraryManager::IsRunning() const
{
    return m_Running;
}

// The reactor's callback; self is the manager passed in the constructor. Raising the generation
// under m_WaitLock means WaitForEvent cannot miss an event between its check and its sleep.
void NetLibraryManager::OnEvents(void* self)
{
    NetLibraryManager& manager = *static_cast<NetLibraryManager*>(self);
    {
        std::lock_guard<std::mutex> guard(manager.m_WaitLock);
        ++manager.m_EventGeneration;
    }
    manager.m_WaitSignal.notify_all();
}

bool NetLibraryManager::CheckTopology(const SKIVHostTopology& topology) const
{
    return SKIV::CheckTopology(topology, GlobalConfig(m_Profile));
}

// Returns the new host's id, or -1 with nothing kept. The id is valid on return even if the
// reactor has not taken the host yet, since activation is completed by a later DispatchHosts.
int NetLibraryManager::AddHost(const SKIVHostTopology& topology, const char* ip, int port, int minDelay, int maxDelay)
{
    // The thread's refusal was logged when the manager was made.
    if (!m_Running)
        return -1;
    // Default and special connections share one limit: 10 defaults and 2 special configurations
    // count as 12. The sum is made in size_t so it cannot overflow a narrower type.
    const size_t connections = size_t(topology.DefaultMaxConnections) + topology.SpecialConfigs.size();
    if (connections < 1 || connections > 65534)
    {
        ErrorString("Number of connections should be > 0 and < 65535");
        return -1;
    }
    if (!CheckTopology(topology))
        return -1;
    // Collects finished removals first, so that their table entries count as free in the check
    // below.
    DispatchHosts();
    // The table never shrinks while running, so its size alone does not mean it is full; a null
    // entry can still be reused.
    if (m_Table.size() >= size_t(kMaxHosts) && std::find(m_Table.begin(), m_Table.end(), nullptr) == m_Table.end())
    {
        ErrorString(Format("maximum hosts cannot exceed {%d}", kMaxHosts).c_str());
        return -1;
    }
    ServedHost* served = new ServedHost;
    // The host is opened before it gets a table entry, so a failure here only has to delete it.
    served->host.reset(new Host(topology, ip, port, GetCurrentTimeStamp()));
    if (!served->host->IsOpen())
    {
        delete served;
        return -1;
    }
    if (minDelay != 0 || maxDelay != 0)
    {
        delete served;
        ErrorString("network simulation allowed only for editor or developer build or in debug mode only");
        return -1;
    }
    // Set before the order is queued, because the reactor may hand the host back at once and
    // DispatchHosts activates only hosts in this state.
    served->state.store(kHostAddRequested, std::memory_order_seq_cst);
    // The lowest free entry is taken first: a table of host, null, host yields id 1, and a full
    // one of three yields id 3. An id can therefore name a different host after a removal.
    const auto empty = std::find(m_Table.begin(), m_Table.end(), nullptr);
    if (empty != m_Table.end())
    {
        served->id = int(empty - m_Table.begin());
        *empty = served;
    }
    else
    {
        served->id = int(m_Table.size());
        m_Table.push_back(served);
    }
    // With no active host the reactor may be suspended, and a queued order would then wait until
    // it is resumed.
    const bool noneActive = m_ActiveList.empty();
    if (m_Reactor->AddOrder(served))
    {
        if (noneActive)
            m_Reactor->Resume();
    }
    else
    {
        // A refused order is not a failure of AddHost. The host goes back to kHostCreated and
        // waits in m_AddList, where DispatchHosts tries again.
        served->state.store(kHostCreated, std::memory_order_seq_cst);
        m_AddList.push_back(served);
    }
    DispatchHosts();
    return served->id;
}

int NetLibraryManager::AddWsHost(const SKIVHostTopology& topology, const char* ip, int port)
{
    if (!m_Running)
        return -1;
    // One web socket host can exist at a time, since it has a fixed id instead of a table entry.
    if (m_WsHost != nullptr)
    {
        ErrorString("web socket server has been already existed");
        return -1;
    }
    // Only the default connections are counted here, so a topology made up of special
    // configurations alone is refused.
    if (topology.DefaultMaxConnections < 1)
    {
        ErrorString("Number of connections should be > 0 and < 65535");
        return -1;
    }
    if (!CheckTopology(topology))
        return -1;
    DispatchHosts();
    VirtualWsUserHost* host = new VirtualWsUserHost(topology, GetWsMaxMessageSize());
    if (!host->Init(ip, port))
    {
        delete host;
        ErrorString("Cannot initialize web socket server");
        return -1;
    }
    // The host gets its id and is stored in m_WsHost before the reactor learns of it.
    host->SetHostId(kWsHostId);
    m_WsHost = host;
    m_Reactor->SetWsHost(host);
    if (m_ActiveList.empty())
        m_Reactor->Resume();
    return kWsHostId;
}

// The reactor has to let go of the host before it is deleted. Without a running thread the pointer
// is cleared directly; otherwise the thread is woken and this call blocks until it has let go.
void NetLibraryManager::DestroyWsHost()
{
    VirtualWsUserHost* host = m_WsHost;
    if (host == nullptr)
        return;
    // The poll model has no thread to let go of it: this thread is the reactor's.
    if (m_Reactor->GetModel() == kPollReactor || !m_Reactor->IsThreadRunning())
        m_Reactor->SetWsHost(nullptr);
    else
    {
        // A sleeping reactor must wake to let go of it.
        m_Reactor->Resume();
        host->WaitForRemoving();
    }
    m_WsHost = nullptr;
    delete host;
}

// Returns null after logging when there is no web socket host; setting the error code is left to
// the caller.
VirtualWsUserHost* NetLibraryManager::CheckWsHost()
{
    if (m_WsHost == nullptr)
        ErrorString("web socket host doesn't exist");
    return m_WsHost;
}

// Frees a host and removes it from each list that could still point to it. Call it only when the
// reactor does not hold the host: either it never accepted it, or it has handed it back after a
// removal order.
void NetLibraryManager::DeleteHost(ServedHost* host)
{
    Erase(m_AddList, host);
    Erase(m_RemoveList, host);
    const auto active = std::find(m_ActiveList.begin(), m_ActiveList.end(), host);
    if (active != m_ActiveList.end())
    {
        const size_t index = size_t(active - m_ActiveList.begin());
        m_ActiveList.erase(active);
        // Keeps the turn with the same host when an earlier one leaves. With three hosts and
        // position 2, deleting index 0 moves the position to 1, which is still the third host.
        // Deleting index 2 instead leaves the position past the end, so it returns to 0.
        if (m_PopPosition > index)
            --m_PopPosition;
        if (m_PopPosition >= m_ActiveList.size())
            m_PopPosition = 0;
    }
    // The entry is set to null rather than erased, because erasing would shift the ids of all
    // later hosts.
    if (host->id >= 0 && size_t(host->id) < m_Table.size() && m_Table[size_t(host->id)] == host)
        m_Table[size_t(host->id)] = nullptr;
    delete host;
}

// Completes orders the reactor has finished, then retries those it refused earlier. Hosts change
// state for good here, so the calls that add, remove, read or wait run it first. Returns false
// only when it has just suspended the reactor because nothing is left to serve.
bool NetLibraryManager::DispatchHosts()
{
    bool tookOrder = false;
    while (ServedHost* done = m_Reactor->GetOrderResult())
    {
        tookOrder = true;
        const uint32_t state = done->state.load(std::memory_order_seq_cst);
        // The state set before the order tells which order was finished: a removal ends in
        // deletion, an addition puts the host into the list PopData reads from.
        if (state == kHostRemoveRequested)
            DeleteHost(done);
        else if (state == kHostAddRequested)
        {
            done->state.store(kHostActive, std::memory_order_seq_cst);
            m_ActiveList.push_back(done);
        }
    }
    // tookOrder limits the suspension to a call that has just collected a result. Later calls with
    // nothing to do return true.
    if (tookOrder && m_ActiveList.empty() && m_AddList.empty() && m_RemoveList.empty() && m_WsHost == nullptr)
    {
        m_Reactor->Suspend();
        return false;
    }
    // The index moves on only after a refusal, since erasing an accepted host brings the next one
    // to the same index.
    for (size_t i = 0; i < m_AddList.size();)
    {
        ServedHost* h = m_AddList[i];
        // As in AddHost, the state precedes the order and is rolled back when the order is
        // refused.
        h->state.store(kHostAddRequested, std::memory_order_seq_cst);
        if (m_Reactor->AddOrder(h))
        {
            m_AddList.erase(m_AddList.begin() + long(i));
            m_Reactor->Resume();
        }
        else
        {
            h->state.store(kHostCreated, std::memory_order_seq_cst);
            ++i;
        }
    }
    for (size_t i = 0; i < m_RemoveList.size();)
    {
        ServedHost* h = m_RemoveList[i];
        // A host still on its way in is ordered out once the reactor has handed it back.
        if (h->state.load(std::memory_order_seq_cst) == kHostAddRequested)
        {
            ++i;
            continue;
        }
        h->state.store(kHostRemoveRequested, std::memory_order_seq_cst);
        if (m_Reactor->AddOrder(h))
            m_RemoveList.erase(m_RemoveList.begin() + long(i));
        else
        {
            // Back to kHostActive and still listed, so the next pass orders the removal again.
            h->state.store(kHostActive, std::memory_order_seq_cst);
            ++i;
        }
    }
    return true;
}

// True means the removal was accepted, not that the host is gone: unless it was still unordered,
// it is freed when the reactor returns it through DispatchHosts.
bool NetLibraryManager::RemoveHost(int hostId)
{
    DispatchHosts();
    if (hostId == kWsHostId)
    {
        if (CheckWsHost() == nullptr)
            return false;
        DestroyWsHost();
        DispatchHosts();
        return true;
    }
    if (m_Table.empty())
    {
        ErrorString(Format("host id out of bound id {%d} no host exists", hostId).c_str());
        return false;
    }
    if (hostId < 0 || size_t(hostId) >= m_Table.size())
    {
        ErrorString(Format("host id out of bound id {%d} max id {%d}", hostId, int(m_Table.size()) - 1).c_str());
        return false;
    }
    ServedHost* h = m_Table[size_t(hostId)];
    if (h == nullptr)
    {
        ErrorString(Format("host id {%d} has been already deleted", hostId).c_str());
        return false;
    }
    bool removed = true;
    switch (h->state.load(std::memory_order_seq_cst))
    {
    // The reactor never accepted this host, so there is nothing to wait for and it can be deleted
    // right here.
    case kHostCreated:
        DeleteHost(h);
        break;
    // The add order is already with the reactor and cannot be recalled, so the removal waits in
    // m_RemoveList. The mark makes CheckHost refuse the host from now on, and the search keeps a
    // repeated call from listing it twice.
    case kHostAddRequested:
        h->markedForRemoval = true;
        if (std::find(m_RemoveList.begin(), m_RemoveList.end(), h) == m_RemoveList.end())
            m_RemoveList.push_back(h);
        break;
    // The removal order is already under way; a second one would hand the same host back twice.
    case kHostRemoveRequested:
        h->markedForRemoval = true;
        WarningString(
            Format("host id {%d} has been already in removed queue, wait for notification please", hostId).c_str());
        removed = false;
        break;
    default:
        h->state.store(kHostRemoveRequested, std::memory_order_seq_cst);
        h->markedForRemoval = true;
        // Taken out of the active list now, so PopData stops reading from it before the reactor
        // has finished.
        Erase(m_ActiveList, h);
        if (m_PopPosition >= m_ActiveList.size())
            m_PopPosition = 0;
        if (!m_Reactor->AddOrder(h))
        {
            h->state.store(kHostActive, std::memory_order_seq_cst);
            m_RemoveList.push_back(h);
        }
        break;
    }
    // Collects the result at once if the reactor has already finished, instead of leaving it to
    // the next call.
    DispatchHosts();
    return removed;
}

// Runs the reactor's work on the calling thread. The other models have their own thread for it, so
// the call is refused there.
void NetLibraryManager::Update()
{
    if (m_Reactor->GetModel() != kPollReactor)
    {
        ErrorString("This function should be called with kPollReactor model only");
        return;
    }
    m_Reactor->ThreadRun();
}

// The gate for calls that work on a table host: it returns null, after logging the reason, for the
// web socket id, an id out of range, an empty entry or a host marked for removal. The pointer
// stays good until DispatchHosts or RemoveHost deletes the host.
ServedHost* NetLibraryManager::CheckHost(int hostId)
{
    if (hostId == kWsHostId)
    {
        ErrorString(m_WsHost != nullptr ? "the function called has not been supported for web sockets communication"
                                        : "web socket host doesn't exist");
        return nullptr;
    }
    if (hostId >= 0 && size_t(hostId) < m_Table.size())
    {
        ServedHost* h = m_Table[size_t(hostId)];
        if (h != nullptr && !h->markedForRemoval)
            return h;
        ErrorString(Format("host id {%d} has been already deleted", hostId).c_str());
        return nullptr;
    }
    ErrorString(Format("host id out of bound id {%d} max id should be greater 0 and less than {%d}", hostId,
                       int(m_Table.size()))
                    .c_str());
    return nullptr;
}

// Looks into the table directly instead of using CheckHost, so an unknown id quietly gives 0 and a
// host marked for removal still reports its port.
int NetLibraryManager::GetHostPort(int hostId)
{
    if (hostId == kWsHostId)
        return m_WsHost != nullptr ? m_WsHost->GetPort() : 0;
    if (hostId < 0 || size_t(hostId) >= m_Table.size() || m_Table[size_t(hostId)] == nullptr)
        return 0;
    ServedHost* h = m_Table[size_t(hostId)];
    std::lock_guard<std::mutex> guard(h->lock);
    return h->host->GetPort();
}

// Returns the connection's slot, or 0 for a bad host. The fourth argument is ignored.
int NetLibraryManager::Connect(int hostId, const char* ip, int port, int, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return 0;
    }
    // The result goes into a local first because the caller's error pointer may be null.
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const uint16_t slot = h->host->Connect(ip, port, &result);
    SetError(error, result);
    return slot;
}

int NetLibraryManager::ConnectSockAddr(int hostId, const void* address, int length, int, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return 0;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    // A negative length is passed as 0; cast directly, -1 would become the largest size_t.
    const uint16_t slot = h->host->ConnectSockAddr(address, length > 0 ? size_t(length) : 0, &result);
    SetError(error, result);
    return slot;
}

bool NetLibraryManager::Disconnect(int hostId, int connectionId, uint8_t* error)
{
    SetError(error, kErrorNone);
    if (hostId == kWsHostId)
    {
        VirtualWsUserHost* ws = CheckWsHost();
        if (ws == nullptr)
        {
            SetError(error, kErrorBadHost);
            return false;
        }
        return ws->Disconnect(connectionId, error);
    }
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    // Checked before narrowing to 16 bits, where 65537 would otherwise turn into connection 1.
    if (connectionId < 0 || connectionId > 0xFFFF)
    {
        SetError(error, kErrorBadConnection);
        return false;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const bool done = h->host->Disconnect(uint16_t(connectionId), &result);
    SetError(error, result);
    return done;
}

// Exactly kMaxMessageSize is still accepted. Once this returns true, the size is positive and can
// be cast to size_t.
bool NetLibraryManager::CheckSize(int size, uint8_t* error) const
{
    if (size == 0)
    {
        ErrorString("Cannot send message of 0 bytes length");
        SetError(error, kErrorMalformedMessage);
        return false;
    }
    // A negative size is no length at all: refused as a malformed message, never turned unsigned.
    if (size < 0)
    {
        ErrorString(Format("Cannot send message of negative length %d", size).c_str());
        SetError(error, kErrorMalformedMessage);
        return false;
    }
    if (size > kMaxMessageSize)
    {
        ErrorString(Format("Max message size cannot be greater than %d", kMaxMessageSize).c_str());
        SetError(error, kErrorMessageTooLarge);
        return false;
    }
    return true;
}

bool NetLibraryManager::Send(int hostId, int connectionId, int channelId, const void* data, int size, uint8_t* error)
{
    SetError(error, kErrorNone);
    // The size is checked before the host, so an empty message to an unknown host reports
    // kErrorMalformedMessage, not kErrorBadHost.
    if (!CheckSize(size, error))
        return false;
    if (hostId == kWsHostId)
    {
        VirtualWsUserHost* ws = CheckWsHost();
        if (ws == nullptr)
        {
            SetError(error, kErrorBadHost);
            return false;
        }
        if (channelId < 0 || channelId > 0xFF)
        {
            SetError(error, kErrorBadChannel);
            return false;
        }
        const bool sent = ws->Send(connectionId, channelId, data, size, error);
        if (sent)
            AddOutgoingMessage();
        return sent;
    }
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    if (connectionId < 0 || connectionId > 0xFFFF)
    {
        SetError(error, kErrorBadConnection);
        return false;
    }
    if (channelId < 0 || channelId > 0xFF)
    {
        SetError(error, kErrorBadChannel);
        return false;
    }
    uint8_t result = kErrorNone;
    bool sent;
    {
        // The lock covers just the host's call; the error code and the message count are written
        // after it is released. Only messages the host accepted are counted.
        std::lock_guard<std::mutex> guard(h->lock);
        sent = h->host->Send(uint16_t(connectionId), uint8_t(channelId), data, size_t(size), &result);
    }
    SetError(error, result);
    if (sent)
        AddOutgoingMessage();
    return sent;
}

// Flushes one connection at the current time. Bad ids are ignored without a log or an error code,
// and connection 0 is among them.
void NetLibraryManager::SendNow(int hostId, int connectionId)
{
    if (hostId < 0 || size_t(hostId) >= m_Table.size() || m_Table[size_t(hostId)] == nullptr || connectionId <= 0 ||
        connectionId > 0xFFFF)
        return;
    ServedHost* h = m_Table[size_t(hostId)];
    std::lock_guard<std::mutex> guard(h->lock);
    h->host->FlushConnection(uint16_t(connectionId), GetCurrentTimeStamp());
}

// Opens a multicast: the channel and data are given here, SendMulticast then names one connection
// per call, and FinishSendMulticast closes it. Each of the three takes the host lock separately,
// so other calls can reach the host in between.
bool NetLibraryManager::StartSendMulticast(int hostId, int channelId, const void* data, int size, uint8_t* error)
{
    SetError(error, kErrorNone);
    if (!CheckSize(size, error))
        return false;
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr || channelId < 0 || channelId > 0xFF)
    {
        // When both the host and the channel are bad, the host's error is the one reported.
        SetError(error, h == nullptr ? kErrorBadHost : kErrorBadChannel);
        return false;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const bool done = h->host->StartSendMulticast(uint8_t(channelId), data, size_t(size), &result);
    SetError(error, result);
    return done;
}

bool NetLibraryManager::SendMulticast(int hostId, int connectionId, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr || connectionId < 0 || connectionId > 0xFFFF)
    {
        SetError(error, h == nullptr ? kErrorBadHost : kErrorBadConnection);
        return false;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const bool done = h->host->SendMulticast(uint16_t(connectionId), &result);
    SetError(error, result);
    return done;
}

bool NetLibraryManager::FinishSendMulticast(int hostId, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const bool done = h->host->FinishSendMulticast(&result);
    SetError(error, result);
    return done;
}

namespace
{
// Takes one event from a host. The output pointers may each be null; those given are written even
// when there was no event.
int PopFrom(ServedHost& h, int* connectionId, int* channelId, void* buffer, uint16_t bufferSize, int* receivedSize,
            uint8_t* error)
{
    uint16_t slot = 0, received = 0;
    uint8_t channel = 0, result = kErrorNone;
    HostEventKind kind;
    {
        // The lock is held just for the pop into locals and the buffer; the caller's variables are
        // filled afterwards.
        std::lock_guard<std::mutex> guard(h.lock);
        kind = h.host->PopData(&slot, &channel, buffer, bufferSize, &received, &result);
    }
    if (connectionId != nullptr)
        *connectionId = slot;
    if (channelId != nullptr)
        *channelId = channel;
    if (receivedSize != nullptr)
        *receivedSize = received;
    SetError(error, result);
    return kind;
}
} // namespace

int NetLibraryManager::PopDataFromHost(int hostId, int* connectionId, int* channelId, void* buffer, uint16_t bufferSize,
                                       int* receivedSize, uint8_t* error)
{
    SetError(error, kErrorNone);
    // False means the last host has just gone and the reactor sleeps, so there is nothing to read;
    // the error stays kErrorNone.
    if (!DispatchHosts())
        return kHostNothing;
    if (hostId == kWsHostId)
    {
        VirtualWsUserHost* ws = CheckWsHost();
        if (ws == nullptr)
        {
            SetError(error, kErrorBadHost);
            return kHostNothing;
        }
        return ws->PopData(connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return kHostNothing;
    }
    return PopFrom(*h, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

// Returns one event from whichever host has one, asking the web socket host first and then the
// active hosts in turn. When nothing is found, hostId is left unwritten.
int NetLibraryManager::PopData(int* hostId, int* connectionId, int* channelId, void* buffer, uint16_t bufferSize,
                               int* receivedSize, uint8_t* error)
{
    SetError(error, kErrorNone);
    if (!DispatchHosts())
        return kHostNothing;
    if (m_WsHost != nullptr)
    {
        const int kind = m_WsHost->PopData(connectionId, channelId, buffer, bufferSize, receivedSize, error);
        // A failed read without an event still ends the search, so that the caller learns which
        // host failed. With a null error pointer such a failure cannot be told from an empty host,
        // and the search goes on.
        if (kind != kHostNothing || (error != nullptr && *error != kErrorNone))
        {
            if (hostId != nullptr)
                *hostId = kWsHostId;
            return kind;
        }
    }
    const size_t count = m_ActiveList.size();
    for (size_t k = 0; k < count; ++k)
    {
        // Starts at the remembered position and wraps: with three hosts and position 2 the order
        // is 2, 0, 1. With no active host the loop does not run, so there is no modulo by zero.
        const size_t index = (m_PopPosition + k) % count;
        ServedHost* h = m_ActiveList[index];
        const int kind = PopFrom(*h, connectionId, channelId, buffer, bufferSize, receivedSize, error);
        if (kind == kHostNothing && (error == nullptr || *error == kErrorNone))
            continue;
        if (hostId != nullptr)
            *hostId = h->id;
        // The next call starts one past the host just served, so a busy host cannot starve the
        // others.
        m_PopPosition = (index + 1) % count;
        return kind;
    }
    return kHostNothing;
}

// Blocks until the given host has an event or the time is up, without taking the event. An id that
// matches no host has no events and waits out the full time. The host is looked up once, so it
// must not be removed during the wait.
void NetLibraryManager::WaitForEvent(int hostId, uint32_t maxMilliseconds)
{
    // One fixed deadline on a steady clock: wake-ups caused by other hosts do not extend the wait,
    // and neither do changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMilliseconds);
    DispatchHosts();
    ServedHost* h = hostId >= 0 && size_t(hostId) < m_Table.size() ? m_Table[size_t(hostId)] : nullptr;
    VirtualWsUserHost* ws = hostId == kWsHostId ? m_WsHost : nullptr;
    const auto hasEvent = [h, ws]()
    {
        if (ws != nullptr)
            return ws->HasEvents();
        if (h == nullptr)
            return false;
        std::lock_guard<std::mutex> guard(h->lock);
        return h->host->GetEventCount() > 0;
    };
    // Held from the check to the sleep. OnEvents needs the same lock, so its signal cannot fall
    // between the two.
    std::unique_lock<std::mutex> wait(m_WaitLock);
    while (!hasEvent())
    {
        if (m_Reactor->GetModel() == kPollReactor)
        {
            // Released because Update runs the reactor on this thread, and an event raised there
            // calls OnEvents, which locks m_WaitLock; holding it would deadlock.
            wait.unlock();
            Update();
            wait.lock();
            // Tested after the update, so even a wait of 0 milliseconds does one pass of the
            // reactor.
            if (hasEvent() || std::chrono::steady_clock::now() >= deadline)
                return;
            continue;
        }
        // The generation is shared by all hosts, so a change means some host had an event. The
        // loop then checks this one again, and the comparison also filters out spurious wake-ups.
        const uint64_t seen = m_EventGeneration;
        if (!m_WaitSignal.wait_until(wait, deadline, [&] { return m_EventGeneration != seen; }))
            return;
    }
}

bool NetLibraryManager::ConnectAsNetworkHost(int hostId, const char* ip, int port, uint64_t networkId,
                                             uint64_t sourceId, uint16_t nodeId, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        ErrorString("Host doesn't exist");
        SetError(error, kErrorBadHost);
        return false;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const bool done = h->host->ConnectAsNetworkHost(ip, port, networkId, sourceId, nodeId, &result);
    SetError(error, result);
    return done;
}

int NetLibraryManager::ConnectToNetworkPeer(int hostId, const char* ip, int port, int, int relaySlot,
                                            uint64_t networkId, uint64_t sourceId, uint16_t nodeId, int bytesPerSecond,
                                            float bucketSizeFactor, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    // The relay slot must fit in 16 bits before it is narrowed below.
    if (h == nullptr || relaySlot < 0 || relaySlot > 0xFFFF)
    {
        SetError(error, h == nullptr ? kErrorBadHost : kErrorInvalidOperation);
        return 0;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    // A negative rate is passed as 0 instead of wrapping to a huge unsigned one.
    const uint16_t slot =
        h->host->ConnectToNetworkPeer(ip, port, uint16_t(relaySlot), networkId, sourceId, nodeId,
                                      uint32_t(std::max(bytesPerSecond, 0)), bucketSizeFactor, &result);
    SetError(error, result);
    return slot;
}

bool NetLibraryManager::DisconnectNetworkHost(int hostId, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const bool done = h->host->DisconnectNetworkHost(&result);
    SetError(error, result);
    return done;
}

// Does not run DispatchHosts, unlike PopData, so it neither activates nor deletes hosts.
int NetLibraryManager::PopRelayHostData(int hostId, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return kHostNothing;
    }
    uint8_t result = kErrorNone;
    std::lock_guard<std::mutex> guard(h->lock);
    const int kind = h->host->PopRelayHostData(&result);
    SetError(error, result);
    return kind;
}

// Prepares the broadcast packet and lets the reactor send it. Parameters are checked before
// anything is created, and the state is switched to running as the very last step.
bool NetLibraryManager::StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion,
                                                const void* payload, int size, int interval, uint8_t* error)
{
    SetError(error, kErrorNone);
    // Accepts ports 1 to 65534, and zero or more for the other three, which are cast to unsigned
    // further down.
    if (broadcastPort <= 0 || broadcastPort >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        ErrorString("check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, "
                    "subversion < 0xFFFFFFFF");
        SetError(error, kErrorInvalidOperation);
        return false;
    }
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    if (m_BroadcastCount == 0)
    {
        ErrorString("By some reason host doesn't have broadcast addreses");
        SetError(error, kErrorInvalidOperation);
        return false;
    }
    // Without a payload the given size means nothing, so just the header is sent.
    if (payload == nullptr)
        size = 0;
    // A negative size would pass the upper limit below and then turn into an enormous size_t.
    if (size < 0)
    {
        ErrorString(Format("Broadcast message size cannot be negative: %d", size).c_str());
        SetError(error, kErrorMalformedMessage);
        return false;
    }
    // Both terms are converted to int so that the subtraction cannot wrap as an unsigned one
    // would.
    if (size > int(m_Profile.MaxPacketSize) - int(kBroadcastHeaderSize))
    {
        ErrorString("Broadcast message is too long to be sent");
        SetError(error, kErrorMessageTooLarge);
        return false;
    }
    // Made at the first start and kept until the manager is destroyed. m_Discovery is set only
    // after a successful open, so a failed start can simply be tried again.
    if (m_Discovery == nullptr)
    {
        LocalBroadcastDiscoveryHost* discovery = new LocalBroadcastDiscoveryHost;
        if (!discovery->Open())
        {
            delete discovery;
            SetError(error, kErrorNoResources);
            return false;
        }
        m_Discovery = discovery;
        m_Reactor->SetBroadcastDiscovery(m_Discovery, m_BroadcastAddresses, m_BroadcastCount);
    }
    // The fields below are plain and may be written only while discovery is idle. After a stop
    // request the state is not idle yet, so a restart is refused until it is.
    if (m_Discovery->state.load(std::memory_order_seq_cst) != kBroadcastIdle)
    {
        ErrorString("Broadcast discovery has been already running. Stop discovery first before repeat this call");
        SetError(error, kErrorInvalidOperation);
        return false;
    }
    uint16_t ownPort;
    {
        std::lock_guard<std::mutex> guard(h->lock);
        ownPort = h->host->GetPort();
    }
    m_Discovery->port = uint16_t(broadcastPort);
    // Backdated by one interval so the first broadcast is due at once: at time 5000 with an
    // interval of 1000, lastSend becomes 4000.
    m_Discovery->lastSend = GetCurrentTimeStamp() - uint32_t(std::max(interval, 0));
    m_Discovery->interval = uint32_t(std::max(interval, 0));
    WriteBroadcastPacket(m_Discovery->packet, ownPort, uint32_t(key), uint32_t(version), uint32_t(subversion), payload,
                         size_t(size));
    // Stored last, so whoever sees the running state also sees the port, times and packet written
    // above.
    m_Discovery->state.store(kBroadcastRunning, std::memory_order_seq_cst);
    return true;
}

// Asks for the stop and returns without waiting for it.
void NetLibraryManager::StopBroadcastDiscovery()
{
    if (m_Discovery == nullptr)
    {
        ErrorString("Broadcasting socket doesn't exist");
        return;
    }
    uint32_t running = kBroadcastRunning;
    // Changes the state only if it is running; an idle discovery or one already asked to stop
    // stays as it is.
    m_Discovery->state.compare_exchange_strong(running, kBroadcastStopRequested);
}

// Also true while a requested stop has not been carried out, which is when StartBroadcastDiscovery
// would still refuse.
bool NetLibraryManager::IsBroadcastDiscoveryRunning() const
{
    return m_Discovery != nullptr && m_Discovery->state.load(std::memory_order_seq_cst) != kBroadcastIdle;
}

// Replaces the addresses found at construction, at most 16. Call it before the first
// StartBroadcastDiscovery, because the count is handed to the reactor when the discovery object is
// made. A count of 0 makes that start fail.
void NetLibraryManager::SetBroadcastAddressesForTests(const uint32_t* addresses, int count)
{
    m_BroadcastCount = std::clamp(count, 0, 16);
    std::copy(addresses, addresses + m_BroadcastCount, m_BroadcastAddresses);
}

bool NetLibraryManager::SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    std::lock_guard<std::mutex> guard(h->lock);
    h->host->SetBroadcastCredentials(uint32_t(key), uint32_t(version), uint32_t(subversion));
    return true;
}

bool NetLibraryManager::GetBroadcastConnectionInfo(int hostId, char* text, size_t textSize, int* port, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    uint16_t from = 0;
    uint8_t result = kErrorNone;
    bool done;
    {
        std::lock_guard<std::mutex> guard(h->lock);
        done = h->host->GetBroadcastConnectionInfo(text, textSize, &from, &result);
    }
    if (port != nullptr)
        *port = from;
    SetError(error, result);
    return done;
}

bool NetLibraryManager::GetBroadcastConnectionMessage(int hostId, void* buffer, int size, int* received, uint8_t* error)
{
    SetError(error, kErrorNone);
    // Refused before the cast to size_t, which would make a negative size look like a huge buffer.
    if (size < 0)
    {
        SetError(error, kErrorMalformedMessage);
        return false;
    }
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    uint16_t length = 0;
    uint8_t result = kErrorNone;
    bool done;
    {
        std::lock_guard<std::mutex> guard(h->lock);
        done = h->host->GetBroadcastConnectionMessage(buffer, size_t(size), &length, &result);
    }
    if (received != nullptr)
        *received = length;
    SetError(error, result);
    return done;
}

// Covers the message counters; the packet counts have their own ClearCurrentPacketCount. Relaxed
// order is enough because no other data depends on the counter.
void NetLibraryManager::ResetStatistic()
{
    m_IncomingMessages.store(0, std::memory_order_relaxed);
    m_OutgoingMessages = 0;
}

// Overwrites the count for one index instead of adding to it. Direction 0 is incoming and 1
// outgoing; another direction, or an index outside 0 to 254, changes nothing.
void NetLibraryManager::SetPacketStat(int direction, int index, int value, int)
{
    if (index < 0 || index > 254)
        return;
    if (direction == 0)
        m_IncomingPackets[index] = uint32_t(value);
    else if (direction == 1)
        m_OutgoingPackets[index] = uint32_t(value);
}

int NetLibraryManager::GetCurrentPacketCountIncoming(int index) const
{
    return index >= 0 && index <= 254 ? int(m_IncomingPackets[index]) : 0;
}

int NetLibraryManager::GetCurrentPacketCountOutgoing(int index) const
{
    return index >= 0 && index <= 254 ? int(m_OutgoingPackets[index]) : 0;
}

void NetLibraryManager::ClearCurrentPacketCount()
{
    std::fill(std::begin(m_IncomingPackets), std::end(m_IncomingPackets), 0u);
    std::fill(std::begin(m_OutgoingPackets), std::end(m_OutgoingPackets), 0u);
}

int NetLibraryManager::GetNetIOTimeuS() const
{
    // Scales the reactor's figure by 1000 and drops the fraction, so 1.5 becomes 1500.
    return int(m_Reactor->GetDispatchTime() * 1000.0);
}

int NetLibraryManager::GetCurrentRtt(int hostId, int connectionId, uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return 0;
    }
    std::lock_guard<std::mutex> guard(h->lock);
    // The slot count is read under the lock and is an exclusive bound: with 11 slots, connections
    // 1 to 10 are valid. Slot 0 is refused.
    if (connectionId <= 0 || connectionId >= h->host->GetSlotCount())
    {
        SetError(error, kErrorBadConnection);
        return 0;
    }
    return int(h->host->GetRoundTripTime(uint16_t(connectionId)));
}

// Copies a connection's figures under the host lock, so the getters below can compute from the
// copy without it. The figures may be used only when this returns true.
bool NetLibraryManager::ConnectionFiguresOf(int hostId, int connectionId, Host::ConnectionFigures* figures,
                                            uint8_t* error)
{
    SetError(error, kErrorNone);
    ServedHost* h = CheckHost(hostId);
    if (h == nullptr)
    {
        SetError(error, kErrorBadHost);
        return false;
    }
    std::lock_guard<std::mutex> guard(h->lock);
    if (connectionId <= 0 || connectionId > 0xFFFF || !h->host->GetConnectionFigures(uint16_t(connectionId), figures))
    {
        SetError(error, kErrorBadConnection);
        return false;
    }
    return true;
}

namespace
{
// Scales a count over an interval in milliseconds to one second: 30 packets in 500 give 60.
// Working in double keeps the product from overflowing 32 bits, and an interval of 0 gives 0.
int PacketsPerSecond(uint32_t packets, uint32_t interval)
{
    return interval != 0 ? int(double(packets) * 1000.0 / double(interval)) : 0;
}
} // namespace

int NetLibraryManager::GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t* error)
{
    Host::ConnectionFigures f;
    return ConnectionFiguresOf(hostId, connectionId, &f, error) ? int(f.packetsLostTotal) : 0;
}

int NetLibraryManager::GetPacketSentRate(int hostId, int connectionId, uint8_t* error)
{
    // pingTimeout serves as the length of the interval the packets were counted over, here and in
    // GetPacketReceivedRate.
    Host::ConnectionFigures f;
    return ConnectionFiguresOf(hostId, connectionId, &f, error)
               ? PacketsPerSecond(f.packetsSentLastInterval, f.pingTimeout)
               : 0;
}

int NetLibraryManager::GetPacketReceivedRate(int hostId, int connectionId, uint8_t* error)
{
    Host::ConnectionFigures f;
    return ConnectionFiguresOf(hostId, connectionId, &f, error)
               ? PacketsPerSecond(f.packetsReceivedLastInterval, f.pingTimeout)
               : 0;
}

int NetLibraryManager::GetRemotePacketReceivedRate(int hostId, int connectionId, uint8_t* error)
{
    // The peer reports no figure of its own: what was sent to it stands for it.
    return GetPacketSentRate(hostId, connectionId, error);
}

// Estimates how long ago the peer sent something, given the peer's own timestamp. A result of 0
// can also mean failure, so the error code has to be read.
int NetLibraryManager::GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, uint8_t* error)
{
    Host::ConnectionFigures f;
    if (!ConnectionFiguresOf(hostId, connectionId, &f, error))
        return 0;
    // Without a round trip the peer's clock is not known.
    if (f.minRtt == 0xFFFFFFFFu)
    {
        SetError(error, kErrorInvalidOperation);
        return 0;
    }
    const uint32_t now = GetCurrentTimeStamp();
    // Moves the peer's time onto the local clock: remote time 1000 with offset 500 is 1500, and at
    // local time 1540 the delay is 40. Unsigned addition lets negative offsets and clock wrap work
    // out.
    const uint32_t sent = uint32_t(remoteTime) + f.clockOffset;
    // A send time that is not behind the local clock gives 0 instead of a wrapped difference.
    return SkivGtrThen32(now, sent) ? int(now - sent) : 0;
}

bool NetLibraryManager::GetConnectionInfo(int hostId, int connectionId, char* address, size_t size, int* port,
                                          uint64_t* network, int* node, uint8_t* error)
{
    // The outputs are cleared first, so each failure below leaves an empty text and zeros rather
    // than old values.
    if (address != nullptr && size > 0)
        address[0] = 0;
    if (port != nullptr)
        *port = 0;
    if (network != nullptr)
        *network = 0;
    if (node != nullptr)
        *node = 0;
    if (hostId == kWsHostId)
    {
        SetError(error, kErrorInvalidOperation);
        return false;
    }
    Host::ConnectionFigures f;
    if (!ConnectionFiguresOf(hostId, connectionId, &f, error))
        return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &f.peer.sin_addr, text, sizeof text);
    if (address != nullptr && size > 0)
    {
        // Cuts the text to fit and always terminates it: 12 characters in a buffer of 8 become 7
        // and the terminator. The test for size above 0 keeps size - 1 from wrapping.
        const size_t length = std::min(std::strlen(text), size - 1);
        std::memcpy(address, text, length);
        address[length] = 0;
    }
    if (port != nullptr)
        *port = ntohs(f.peer.sin_port);
    if (network != nullptr)
        *network = f.relayNetworkId;
    if (node != nullptr)
        *node = f.peerRelaySlot;
    return true;
}

// Always fails with kErrorInvalidOperation, in line with AddHost, which refuses any simulated
// delay.
int NetLibraryManager::ConnectWithSimulator(uint8_t* error)
{
    ErrorString("network simulation allowed only for editor or developer build or in debug mode only");
    SetError(error, kErrorInvalidOperation);
    return 0;
}

uint32_t NetLibraryManager::GetNetworkTimestamp()
{
    return GetCurrentTimeStamp();
}
} // namespace SKIV
