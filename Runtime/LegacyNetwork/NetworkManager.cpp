#include "Runtime/LegacyNetwork/NetworkManager.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/LegacyNetwork/Ping.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"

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

namespace
{
NetworkManager* s_InstalledManager = nullptr;
const unsigned short kDefaultFacilitatorPort = 50005;
const char kRequestViewIDBatch[] = "__RPCRequestViewIDBatch";
const char kReceiveViewIDBatch[] = "__RPCReceiveViewIDBatch";
const char kNetworkDestroy[] = "__RPCNetworkDestroy";
const char kNetworkInstantiate[] = "__RPCNetworkInstantiate";
const uint8_t kWholeGameObject = 255;
// Group, GUID, component index, position, rotation and the identifier count.
const size_t kInstantiateHeaderSize = 4 + 16 + 1 + 12 + 16 + 4;
// Far more batches than any game allocates; it keeps allocated numbers far below 2^29.
const uint32_t kMaxViewIDBatches = 1u << 20;
const uint32_t kMaxClientInitBatches = 4096;

uint32_t GroupBit(unsigned group)
{
    return 1u << (group % 32);
}

void PutInt(std::vector<uint8_t>& out, uint32_t value)
{
    BitstreamPacker packer(out);
    packer.Serialize(value);
}

void Log(uint32_t mode, int instanceID, const std::string& text)
{
    DebugStringToFile(text.c_str(), 0, "", __LINE__, mode, instanceID);
}
} // namespace

namespace
{
// Script call names, added from any thread; each manager takes them over on its own thread.
struct ScriptRPCNames
{
    std::mutex mutex;
    std::set<std::string> names;
    std::atomic<uint64_t> generation{0};
};
ScriptRPCNames& ScriptRPCs()
{
    static ScriptRPCNames names;
    return names;
}
} // namespace

NetworkManager::NetworkManager()
{
    m_Peer.RegisterAsRemoteProcedureCall(kRequestViewIDBatch, &EngineRPC, this);
    m_Peer.RegisterAsRemoteProcedureCall(kReceiveViewIDBatch, &EngineRPC, this);
    m_Peer.RegisterAsRemoteProcedureCall(kNetworkDestroy, &EngineRPC, this);
    m_Peer.RegisterAsRemoteProcedureCall(kNetworkInstantiate, &EngineRPC, this);
    m_Peer.SetDefaultRemoteProcedureCall(&ViewRPC, this);
    RegisterNewScriptRPCs();
}

void NetworkManager::RegisterNewScriptRPCs()
{
    ScriptRPCNames& registry = ScriptRPCs();
    if (registry.generation.load(std::memory_order_acquire) == m_ScriptRPCGeneration)
        return;
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const std::string& name : registry.names)
        m_Peer.RegisterAsRemoteProcedureCall(name.c_str(), &ViewRPC, this);
    m_ScriptRPCGeneration = registry.generation.load(std::memory_order_relaxed);
}

void NetworkManager::RegisterScriptRPC(const char* name)
{
    if (name == nullptr || strncmp(name, "__RPC", 5) == 0)
        return;
    const size_t length = strlen(name);
    if (length == 0 || length > 255)
        return;
    for (size_t i = 0; i < length; ++i)
        if (name[i] < 0x20 || name[i] > 0x7E)
            return;
    ScriptRPCNames& registry = ScriptRPCs();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (registry.names.insert(name).second)
        registry.generation.fetch_add(1, std::memory_order_release);
}

bool NetworkManager::IsScriptRPCRegistered(const std::string& name)
{
    ScriptRPCNames& registry = ScriptRPCs();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.names.count(name) != 0;
}

NetworkManager::~NetworkManager()
{
    // The peers hear that this one leaves instead of waiting for the time-out.
    m_Peer.Shutdown(1);
    for (NetworkView* view : m_Views)
        view->SetManager(nullptr);
    if (s_InstalledManager == this)
        s_InstalledManager = nullptr;
}

void NetworkManager::NetworkError(int instanceID, const std::string& text) const
{
    if (m_DebugLevel >= 0)
        Log(kLogModeError, instanceID, text);
}

void NetworkManager::NetworkWarning(int instanceID, const std::string& text) const
{
    if (m_DebugLevel >= 0)
        Log(kLogModeError, instanceID, text);
}

void NetworkManager::NetworkInfo(int instanceID, const std::string& text) const
{
    if (m_DebugLevel >= 1)
        Log(kLogModeLog, instanceID, text);
}

void NetworkManager::NetworkLog(int instanceID, const std::string& text) const
{
    if (m_DebugLevel >= 2)
        Log(kLogModeLog, instanceID, text);
}

void NetworkManager::SendToAllNetworkViews(const MessageIdentifier& message, int argument)
{
    MessageData data;
    if (message.parameterType != nullptr)
        data.SetData(argument, message.parameterType);
    SendMessageToEveryone(message, data);
}

bool NetworkManager::StartPeer(unsigned short connections, unsigned short port)
{
    if (!m_Peer.Startup(connections, port))
        return false;
    const std::string& password = m_IncomingPassword.Get();
    m_Peer.SetIncomingPassword(password.data(), password.size());
    return true;
}

int NetworkManager::InitializeServer(int connections, unsigned short listenPort, bool useNat)
{
    Disconnect(200, false);
    connections = std::clamp(connections, 0, 65533);
    m_MaxConnections = connections;
    if (useNat != m_UseNat)
        SetUseNat(useNat);
    if (!StartPeer(static_cast<unsigned short>(connections + 2), listenPort))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    m_Peer.SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    m_SendingGroups = ~0u;
    m_ViewIDAllocator.Clear(50, m_MinimumAllocatableViewIDs, 0, -1);
    m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(0));
    m_PeerType = kServer;
    NetworkInfo(0, "Running as server. Player ID is 0.");
    if (m_UseNat)
        NetworkError(0, "NAT punch-through is not available in this player; the server is reachable directly only.");
    if (m_UseProxy)
        NetworkError(0, "Proxy servers are not available in this player; the server is reachable directly only.");
    SendToAllNetworkViews(MessageIdentifier::kServerInitialized, m_PlayerID);
    return kNoError;
}

int NetworkManager::Connect(const std::string& ip, int remotePort, int listenPort, const std::string& password)
{
    Disconnect(200, true);
    if (!StartPeer(2, static_cast<unsigned short>(listenPort)))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    return ConnectStep(ip, remotePort, password);
}

int NetworkManager::ConnectStep(const std::string& ip, int remotePort, const std::string& password)
{
    if (m_UseNat)
        SetUseNat(false);
    if (m_UseProxy)
    {
        ErrorString("Proxy servers are not available in this player.");
        return kCreateSocketOrThreadFailure;
    }
    if (!m_Peer.Connect(ip.c_str(), static_cast<unsigned short>(remotePort), password.data(), password.size()))
    {
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                    "existing connections.");
        return kIncorrectParameters;
    }
    NetworkInfo(0, "Running as client. No player ID set yet.");
    return kNoError;
}

int NetworkManager::Connect(const std::vector<std::string>& ips, int remotePort, int listenPort,
                            const std::string& password)
{
    if (ips.empty())
    {
        ErrorString("Empty host IP list given in Connect\n");
        return kEmptyConnectTarget;
    }
    if (ips.size() == 1)
        return Connect(ips[0], remotePort, listenPort, password);
    // Every host is pinged; the first that answers is connected to (ProcessPacket, ID_PONG).
    if (!password.empty())
        m_ConnectPassword.Set(password);
    for (const std::string& ip : ips)
    {
        if (ip.empty())
            continue;
        if (!m_Peer.IsActive() && !StartPeer(2, static_cast<unsigned short>(listenPort)))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return kCreateSocketOrThreadFailure;
        }
        m_Peer.Ping(ip.c_str(), static_cast<unsigned short>(remotePort));
        m_PingConnectPending = true;
        m_PingConnectStart = GetTimeSinceStartup();
    }
    return kNoError;
}

int NetworkManager::Connect(RakNetGUID, int, const std::string&)
{
    ErrorString(
        Format("Failed to connect to NAT facilitator at %s\n", GetFacilitatorAddress(true).ToString().c_str()).c_str());
    return kCreateSocketOrThreadFailure;
}

void NetworkManager::Disconnect(int timeout, bool resetParameters)
{
    const bool wasConnected = m_PeerType == kServer || m_PeerType == kClient;
    m_Peer.Shutdown(timeout > 0 ? unsigned(timeout) : 0);
    if (wasConnected)
        SendToAllNetworkViews(MessageIdentifier::kDisconnectedFromServer, ID_DISCONNECTION_NOTIFICATION);
    if (resetParameters)
    {
        m_IncomingPassword.Set("");
        m_Peer.SetIncomingPassword(nullptr, 0);
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    m_RPCBuffer.clear();
    m_ServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.Set("");
    m_LastPlayerID = 0;
    m_PlayerID = -1;
    m_LastSendTime = -1;
    m_PingConnectPending = false;
    m_InitIndices.clear();
    for (NetworkView* view : m_Views)
        view->ClearInitState();
}

void NetworkManager::CloseConnection(int player, bool sendDisconnectionNotification)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    if (entry == nullptr)
    {
        ErrorString("Couldn't close connection because the player is not connected.");
        return;
    }
    const SystemAddress address = entry->address;
    m_Peer.CloseConnection(address, sendDisconnectionNotification);
    // The peer reports no event for a connection it closes itself.
    if (IsServer())
        MsgClientDidDisconnect(address);
    else
        ClientConnectionDisconnected(ID_DISCONNECTION_NOTIFICATION);
}

void NetworkManager::InitializeSecurity()
{
    if (m_Peer.IsActive())
        return ErrorString("You may not be connected when initializing security layer.");
    // The peer's connections are checked by the password's challenge but not encrypted.
    ErrorString("Secure connections are not available in this player; connections stay unencrypted.");
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    m_IncomingPassword.Set(password);
    m_Peer.SetIncomingPassword(password.data(), password.size());
}

// ---- players

PlayerTable* NetworkManager::FindPlayer(const SystemAddress& address)
{
    for (PlayerTable& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

PlayerTable* NetworkManager::FindPlayer(int player)
{
    for (PlayerTable& entry : m_Players)
        if (entry.playerID == player)
            return &entry;
    return nullptr;
}

const PlayerTable* NetworkManager::GetPlayerEntry(int player) const
{
    return const_cast<NetworkManager*>(this)->FindPlayer(player);
}

const PlayerTable* NetworkManager::GetPlayerEntry(const SystemAddress& address) const
{
    return const_cast<NetworkManager*>(this)->FindPlayer(address);
}

int NetworkManager::GetIndexFromSystemAddress(const SystemAddress& address) const
{
    const PlayerTable* entry = GetPlayerEntry(address);
    return entry != nullptr ? entry->playerID : -1;
}

void NetworkManager::GetConnections(int32_t* players)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        players[i] = m_Players[i].playerID;
}

int NetworkManager::GetValidInitIndex()
{
    size_t index = 0;
    while (index < m_InitIndices.size() && m_InitIndices[index])
        ++index;
    if (index == m_InitIndices.size())
        m_InitIndices.push_back(true);
    else
        m_InitIndices[index] = true;
    for (NetworkView* view : m_Views)
    {
        view->SetInitState(int(index), false);
        view->ResetScope(int(index));
    }
    return int(index);
}

void NetworkManager::SetReceivingGroupEnabled(int player, int group, bool enabled)
{
    PlayerTable* entry = FindPlayer(player);
    if (entry == nullptr)
    {
        ErrorString("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    entry->receivingGroups = enabled ? entry->receivingGroups | GroupBit(unsigned(group))
                                     : entry->receivingGroups & ~GroupBit(unsigned(group));
}

void NetworkManager::SetSendingGroupEnabled(int group, bool enabled)
{
    m_SendingGroups =
        enabled ? m_SendingGroups | GroupBit(unsigned(group)) : m_SendingGroups & ~GroupBit(unsigned(group));
}

void NetworkManager::SetSendingGroupEnabled(int player, int group, bool enabled)
{
    NetworkInfo(0,
                Format(enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d",
                       group, player));
    PlayerTable* entry = FindPlayer(player);
    if (entry == nullptr)
    {
        ErrorString("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    entry->sendingGroups =
        enabled ? entry->sendingGroups | GroupBit(unsigned(group)) : entry->sendingGroups & ~GroupBit(unsigned(group));
}

// ---- views and their identifiers

void NetworkManager::AddNetworkView(NetworkView& view)
{
    if (view.GetAddedManager() != nullptr && view.GetAddedManager() != this)
        view.GetAddedManager()->RemoveNetworkView(view);
    if (std::find(m_Views.begin(), m_Views.end(), &view) == m_Views.end())
        m_Views.push_back(&view);
    view.SetManager(this);
    for (size_t i = 0; i < m_InitIndices.size(); ++i)
        view.SetInitState(int(i), false);
}

void NetworkManager::RemoveNetworkView(NetworkView& view)
{
    m_Views.erase(std::remove(m_Views.begin(), m_Views.end(), &view), m_Views.end());
    view.SetManager(nullptr);
}

NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& id)
{
    for (NetworkView* view : m_Views)
        if (view->GetViewID() == id)
            return view;
    return nullptr;
}

int NetworkManager::GetNetworkViewIDOwner(const NetworkViewID& id)
{
    return m_ViewIDAllocator.FindOwner(id);
}

NetworkViewID NetworkManager::AllocateViewID()
{
    const int32_t batches = m_ViewIDAllocator.ShouldRequestMoreBatches();
    if (batches > 0 && IsClient())
    {
        m_ViewIDAllocator.AddPendingBatchRequests(batches);
        for (int32_t i = 0; i < batches; ++i)
            if (!SendRPCTo(kRequestViewIDBatch, {}, m_ServerAddress))
                ErrorString("Failed to request view id batch");
    }
    else if (batches > 0 && IsServer())
    {
        for (int32_t i = 0; i < batches; ++i)
            m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
    }
    const NetworkViewID id = m_ViewIDAllocator.AllocateViewID();
    if (id == NetworkViewID::GetUnassignedViewID())
        ErrorString("Failed to allocate view id because no NetworkView's were available to allocate from. You should "
                    "increase the minimum client NetworkViewID count.");
    NetworkInfo(0, Format("Allocating view ID %s.\n", id.ToString().c_str()));
    return id;
}

NetworkViewID NetworkManager::AllocateSceneViewID()
{
    uint32_t highest = 0;
    for (const NetworkView* view : m_Views)
        if (view->GetViewID().m_Type == NetworkViewID::kSceneID)
            highest = std::max(highest, view->GetViewID().m_ID);
    NetworkViewID id;
    id.m_ID = highest + 1;
    id.m_Type = NetworkViewID::kSceneID;
    return id;
}

NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id)
{
    bool usable = id.m_Type == NetworkViewID::kSceneID && id.m_ID != 0;
    for (const NetworkView* other : m_Views)
        if (usable && other != &view && other->GetViewID() == id)
            usable = false;
    if (usable)
        return id;
    LogString(Format("Fixing invalid scene view ID %s", id.ToString().c_str()).c_str());
    return AllocateSceneViewID();
}

void NetworkManager::DestroyViewObject(NetworkView& view)
{
    Object* target = view.GetGameObjectPtr();
    if (target == nullptr)
        target = &view;
    // A playing world destroys in the frame's delayed-call pass, as a script's destroy does; outside
    // play, or without that pass, at once.
    if (IsWorldPlaying() && GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) != nullptr)
        Scripting::DestroyObjectFromScripting(target, -1.0f);
    else
        DestroyObjectHighLevel(target);
}

void NetworkManager::DestroyDelayed(const NetworkViewID& id)
{
    if (m_DebugLevel >= 1)
        LogString(Format("Destroying object with view ID '%s'", id.ToString().c_str()).c_str());
    NetworkView* view = ViewIDToNetworkView(id);
    if (view == nullptr)
        return NetworkError(0, "Couldn't destroy object because the associate network view was not found");
    const unsigned group = view->m_Group;
    DestroyViewObject(*view);
    std::vector<uint8_t> block;
    NetworkViewID sent = id;
    BitstreamPacker packer(block);
    packer.Serialize(sent);
    if (packer.HasWriteFailed())
        return NetworkError(0, Format("Couldn't send the destruction of view ID '%s': it has no compact form.",
                                      id.ToString().c_str()));
    if (!IsClient())
        BroadcastRPC(kNetworkDestroy, block, UNASSIGNED_SYSTEM_ADDRESS, group);
    else if (const PlayerTable* server = GetPlayerEntry(0))
        PerformRPCSpecificTarget(kNetworkDestroy, *server, block, group);
}

void NetworkManager::DestroyPlayerObjects(int player)
{
    if (IsClient() && player != m_PlayerID)
        return NetworkError(0, Format("A client can only destroy his own player objects, %d is a remote player",
                                      player));
    NetworkInfo(0, Format("Destroying objects belonging to player %d", player));
    // The identifiers first: destroying an object takes its views (and its children's) off the list.
    std::vector<NetworkViewID> owned;
    for (const NetworkView* view : m_Views)
        if (GetNetworkViewIDOwner(view->GetViewID()) == player)
            owned.push_back(view->GetViewID());
    for (const NetworkViewID& id : owned)
        DestroyDelayed(id);
    if (owned.empty())
        LogString(Format("No objects for the given player ID were deleted %d", player).c_str());
}

void NetworkManager::ReceiveDestroy(const RPCParameters& parameters)
{
    const SystemAddress& sender = parameters.sender;
    BitstreamPacker in(parameters.input, parameters.numberOfBytes);
    NetworkViewID id;
    in.Serialize(id);
    if (in.HasReadPastEnd() || in.GetRemainingBits() != 0)
        return NetworkError(0, Format("Ignored a broken destroy request from %s", sender.ToString().c_str()));
    const PlayerTable* player = GetPlayerEntry(sender);
    if (player == nullptr || (IsClient() && sender != m_ServerAddress) || (!IsClient() && !IsServer()))
        return NetworkError(0, Format("Ignored a destroy request from %s, which is not a connected player",
                                      sender.ToString().c_str()));
    NetworkLog(0, Format("Network destroying view ID '%s'", id.ToString().c_str()));
    // A server destroys, and passes on, only what the asking client owns.
    const int asking = player->playerID;
    if (IsServer() && GetNetworkViewIDOwner(id) != asking)
        return NetworkError(0, Format("Refused to destroy view ID '%s' for player %d, who does not own it.",
                                      id.ToString().c_str(), asking));
    NetworkView* view = ViewIDToNetworkView(id);
    unsigned group = 0;
    if (view != nullptr)
    {
        group = view->m_Group;
        DestroyViewObject(*view);
    }
    else
        NetworkError(0, Format("Couldn't perform remote Network.Destroy because the network view '%s' could not be "
                               "located.",
                               id.ToString().c_str()));
    if (IsServer())
    {
        const std::vector<uint8_t> block(parameters.input, parameters.input + parameters.numberOfBytes);
        BroadcastRPC(kNetworkDestroy, block, sender, group);
    }
}

// ---- per frame

void NetworkManager::NetworkUpdate()
{
    RegisterNewScriptRPCs();
    if (m_MessageQueueRunning)
    {
        while (Packet* packet = m_Peer.Receive())
        {
            ProcessPacket(*packet);
            m_Peer.DeallocatePacket(packet);
            if (!m_MessageQueueRunning)
                break;
        }
    }
    else
        m_Peer.Update();
    if (m_PingConnectPending && GetTimeSinceStartup() - m_PingConnectStart >= 6.0)
    {
        m_PingConnectPending = false;
        NetworkError(0, "Unable to connect internally to NAT target(s), no response.");
        SendToAllNetworkViews(MessageIdentifier::kConnectionAttemptFailed, kInternalDirectConnectFailed);
    }
    if (!m_Peer.IsActive())
        return;
    const double now = GetTimeSinceStartup();
    if (now > 1.0 / m_Sendrate + m_LastSendTime && !m_Players.empty())
    {
        SendStates();
        m_LastSendTime = now;
    }
}

void NetworkManager::SendStates()
{
    for (NetworkView* view : m_Views)
    {
        if (view->m_StateSynchronization == 0 || view->GetObserved() == nullptr || !MaySend(view->m_Group))
            continue;
        const int owner = GetNetworkViewIDOwner(view->GetViewID());
        // A client sends only what it owns.
        if (IsClient() && owner != m_PlayerID)
            continue;
        if (!view->GetViewID().FitsCompactForm())
        {
            NetworkError(view->GetInstanceID(), Format("The state of view ID '%s' cannot be sent: its identifier has no "
                                                       "compact form.",
                                                       view->GetViewID().ToString().c_str()));
            continue;
        }
        std::vector<const PlayerTable*> updated, initial;
        for (const PlayerTable& player : m_Players)
        {
            // A client sends only what it owns, to the server; a server sends to all but the owner.
            if (IsClient() ? owner != m_PlayerID : player.playerID == owner)
                continue;
            if (player.disconnected)
                continue;
            if ((player.sendingGroups & GroupBit(view->m_Group)) == 0 || !view->CheckScope(player.initIndex))
            {
                // A player left out misses the changes sent meanwhile, against which later updates
                // are packed: it gets a whole initial state again once it is sent to.
                view->SetInitState(player.initIndex, false);
                continue;
            }
            (view->HasInitState(player.initIndex) ? updated : initial).push_back(&player);
        }
        const bool reliable = view->m_StateSynchronization == 1;
        std::vector<uint8_t> message;
        // Players that have the initial state get an update only when something changed: in mode 1
        // against the last state sent, reliably; otherwise whole and unreliably.
        if (!updated.empty() && view->PackStateMessage(kViewStateUpdate, message))
        {
            for (const PlayerTable* player : updated)
                if (!m_Peer.Send(message.data(), message.size(), player->address, false,
                                 reliable ? RELIABLE_ORDERED : UNRELIABLE_SEQUENCED))
                    NetworkError(view->GetInstanceID(), "Failed to send state update");
            view->CommitSentState();
            NetworkLog(view->GetInstanceID(), Format("Sending generic state update, broadcast %s, view ID '%s'\n",
                                                     IsServer() ? "on" : "off", view->GetViewID().ToString().c_str()));
        }
        // The others get the whole state, reliably, whether it changed or not.
        if (!initial.empty())
        {
            view->PackStateMessage(kInitialState, message);
            for (const PlayerTable* player : initial)
            {
                if (m_Peer.Send(message.data(), message.size(), player->address))
                    view->SetInitState(player->initIndex, true);
                else
                    NetworkError(view->GetInstanceID(), "Failed to send initial update");
            }
            view->CommitSentState();
            NetworkLog(view->GetInstanceID(), Format("Sending generic initial state update, broadcast %s, view ID '%s'\n",
                                                     IsServer() ? "on" : "off", view->GetViewID().ToString().c_str()));
        }
    }
}

// ---- dispatch

void NetworkManager::ConnectionAttemptFailed(int reason, const std::string& text)
{
    ErrorString(text.c_str());
    SendToAllNetworkViews(MessageIdentifier::kConnectionAttemptFailed, reason);
}

void NetworkManager::ProcessPacket(const Packet& packet)
{
    const std::vector<uint8_t>& data = packet.data;
    if (data.empty())
        return;
    uint8_t id = data[0];
    if (id == ID_TIMESTAMP && data.size() >= 10)
        id = data[9];
    const SystemAddress& sender = packet.systemAddress;
    const std::string from = sender.ToString();
    switch (id)
    {
    case ID_PING:
        return;
    case ID_RPC:
    {
        const std::string error = m_Peer.HandleRPCPacket(data.data(), data.size(), sender);
        if (!error.empty())
            NetworkError(0, error);
        return;
    }
    case ID_CONNECTION_REQUEST_ACCEPTED:
    {
        m_ServerAddress = sender;
        std::vector<uint8_t> request(1, kRequestClientInit);
        PutInt(request, 1);
        if (!m_Peer.Send(request.data(), request.size(), sender))
            ErrorString("Failed to send client init to server.");
        NetworkInfo(0, Format("Connected to %s\n", from.c_str()));
        return;
    }
    case ID_CONNECTION_ATTEMPT_FAILED:
        return ConnectionAttemptFailed(
            id,
            Format("The connection request to %s failed. Are you sure the server can be connected to?", from.c_str()));
    case ID_ALREADY_CONNECTED:
        NetworkError(0, Format("Failed to connect to %s because this system is already connected.", from.c_str()));
        SendToAllNetworkViews(MessageIdentifier::kConnectionAttemptFailed, id);
        return;
    case ID_NEW_INCOMING_CONNECTION:
        if (IsServer())
            return NetworkInfo(0, Format("New connection established (%s)", from.c_str()));
        m_Peer.CloseConnection(sender, true);
        return NetworkError(0, "New incoming connection but not a server.");
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        return ConnectionAttemptFailed(id, "The system we attempted to connect to is not accepting new connections.");
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        if (IsServer())
        {
            NetworkInfo(0, Format("A client has disconnected from this server. Player ID %d, IP %s",
                                  GetIndexFromSystemAddress(sender), from.c_str()));
            return MsgClientDidDisconnect(sender);
        }
        LogString("The server has disconnected from the client. Most likely the server has shut down.");
        return ClientConnectionDisconnected(id);
    case ID_INVALID_PASSWORD:
        return ConnectionAttemptFailed(id, "The remote system is using a password and has refused our connection "
                                           "because we did not set the correct password.");
    case ID_PONG:
        NetworkLog(0, Format("Received pong from %s", from.c_str()));
        if (m_PingConnectPending)
        {
            m_PingConnectPending = false;
            ConnectStep(sender.ToString(false), sender.port, m_ConnectPassword.Get());
        }
        return;
    case kViewStateUpdate:
    case kInitialState:
        return MsgStateUpdate(packet);
    case kClientInit:
        if (!IsServer() && sender == m_ServerAddress)
            return MsgClientInit(packet);
        break;
    case kRemoveBufferedRPCs:
        if (IsServer())
        {
            BitstreamPacker in(data.data() + 1, data.size() - 1);
            uint32_t player = 0, mask = 0;
            NetworkViewID view;
            in.Serialize(player);
            in.Serialize(view);
            in.Serialize(mask);
            const PlayerTable* entry = GetPlayerEntry(sender);
            if (in.HasReadPastEnd() || entry == nullptr)
                return NetworkError(0,
                                    Format("Ignored a broken request to remove buffered calls from %s", from.c_str()));
            // A client removes only its own buffered calls.
            return RemoveRPCs(entry->playerID, view, mask);
        }
        break;
    case kRequestClientInit:
        if (IsServer())
            return MsgNewConnection(packet);
        break;
    default:
        break;
    }
    NetworkError(0, Format("Unhandled message %d from %s", int(data[0]), from.c_str()));
}

void NetworkManager::MsgNewConnection(const Packet& packet)
{
    if (FindPlayer(packet.systemAddress) != nullptr)
        return NetworkError(
            0, Format("Ignored a second initialisation request from %s", packet.systemAddress.ToString().c_str()));
    BitstreamPacker in(packet.data.data() + 1, packet.data.size() - 1);
    uint32_t version = 0;
    in.Serialize(version);
    NetworkLog(0, Format("Network protocol version %d connected", int(version)));

    PlayerTable entry;
    entry.playerID = ++m_LastPlayerID;
    entry.initIndex = GetValidInitIndex();
    entry.address = packet.systemAddress;
    entry.guid = packet.guid.ToString();
    m_Players.push_back(entry);

    const int32_t minimum = std::max(m_MinimumAllocatableViewIDs, 1);
    const uint32_t batchSize = uint32_t(m_ViewIDAllocator.GetBatchSize());
    const uint32_t count = std::min<uint32_t>(uint32_t(minimum - 1) / batchSize + 1, kMaxClientInitBatches);
    std::vector<uint8_t> message(1, kClientInit);
    PutInt(message, 1);
    PutInt(message, uint32_t(m_PlayerID));
    PutInt(message, uint32_t(entry.playerID));
    PutInt(message, batchSize);
    PutInt(message, count);
    for (uint32_t i = 0; i < count; ++i)
        PutInt(message, m_ViewIDAllocator.AllocateBatch(entry.playerID));
    NetworkLog(0, Format("Allocated %d batches of size %d for player %d", int(count), int(batchSize), entry.playerID));
    if (m_Peer.Send(message.data(), message.size(), entry.address))
        NetworkInfo(0, Format("Sent initalization to player %d", entry.playerID));
    else
        ErrorString("Failed to send initialization message to new client");
    SendRPCBuffer(entry);
    SendToAllNetworkViews(MessageIdentifier::kPlayerConnected, entry.playerID);
}

void NetworkManager::MsgClientInit(const Packet& packet)
{
    const uint8_t* data = packet.data.data() + 1;
    const size_t size = packet.data.size() - 1;
    BitstreamPacker in(data, size);
    uint32_t version = 0, server = 0, own = 0, batchSize = 0, count = 0;
    in.Serialize(version);
    in.Serialize(server);
    in.Serialize(own);
    in.Serialize(batchSize);
    in.Serialize(count);
    const size_t header = 5 * sizeof(uint32_t);
    // The count is checked against the bytes that arrived before anything is read by it.
    if (in.HasReadPastEnd() || batchSize == 0 || batchSize > 65536 || count > kMaxClientInitBatches ||
        size - header != size_t(count) * sizeof(uint32_t))
        return NetworkError(
            0, Format("Ignored a broken client initialisation from %s", packet.systemAddress.ToString().c_str()));
    m_ViewIDAllocator.Clear(int32_t(batchSize), m_MinimumAllocatableViewIDs, int32_t(server), int32_t(own));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t batch = 0;
        in.Serialize(batch);
        if (batch < kMaxViewIDBatches)
            m_ViewIDAllocator.FeedAvailableBatchOnClient(batch);
    }
    m_PlayerID = int(own);
    PlayerTable entry;
    entry.playerID = int(server);
    entry.initIndex = 0;
    entry.address = packet.systemAddress;
    m_Players.push_back(entry);
    m_PeerType = kClient;
    m_SendingGroups = ~0u;
    SendToAllNetworkViews(MessageIdentifier::kConnectedToServer, 0);
    NetworkInfo(0, Format("Set player ID to %d\n", m_PlayerID));
}

void NetworkManager::MsgStateUpdate(const Packet& packet)
{
    size_t offset = packet.data[0] == ID_TIMESTAMP ? 9 : 0;
    BitstreamPacker in(packet.data.data() + offset + 1, packet.data.size() - offset - 1);
    NetworkViewID id;
    in.Serialize(id);
    const SystemAddress& sender = packet.systemAddress;
    if (in.HasReadPastEnd())
        return NetworkError(
            0, Format("Ignored a state update too short to name its view from %s", sender.ToString().c_str()));
    NetworkView* view = ViewIDToNetworkView(id);
    if (view == nullptr)
        return NetworkWarning(0, Format("Received state update for view id' %s' but the NetworkView doesn't exist",
                                        id.ToString().c_str()));
    const PlayerTable* player = GetPlayerEntry(sender);
    if (player == nullptr || (player->receivingGroups & GroupBit(view->m_Group)) == 0)
        return NetworkInfo(view->GetInstanceID(),
                           Format("Received state update for view '%s' and ignored it because the channel %d is "
                                  "disabled.\n",
                                  id.ToString().c_str(), int(view->m_Group)));
    const int owner = GetNetworkViewIDOwner(id);
    if (IsClient())
    {
        if (owner == m_PlayerID)
            return NetworkError(0, "State update for an object this players owns has been received. Packet was "
                                   "ignored.");
        if (sender != m_ServerAddress)
            return NetworkError(0, Format("State update was received from someone else than the server. Packet was "
                                          "ignored. Sender was %s",
                                          sender.ToString().c_str()));
    }
    else if (owner != player->playerID)
    {
        // A server takes a view's state only from the player that owns the view.
        return NetworkError(0, Format("State update for view '%s' from player %d, who does not own it, was ignored.",
                                      id.ToString().c_str(), player->playerID));
    }
    NetworkMessageInfo info;
    info.timestamp = GetTime();
    info.sender = player->playerID;
    info.viewID = id;
    // The view identifier ends on a byte: the state follows it.
    const size_t header = offset + 1 + in.GetReadBytes();
    view->UnpackStateMessage(packet.data[offset], packet.data.data() + header, packet.data.size() - header, info);
}

void NetworkManager::MsgClientDidDisconnect(const SystemAddress& address)
{
    PlayerTable* entry = FindPlayer(address);
    if (entry == nullptr || entry->playerID == -1)
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    entry->disconnected = true;
    const int player = entry->playerID;
    const int initIndex = entry->initIndex;
    SendToAllNetworkViews(MessageIdentifier::kPlayerDisconnected, player);
    if (initIndex >= 0 && size_t(initIndex) < m_InitIndices.size())
        m_InitIndices[size_t(initIndex)] = false;
    m_Players.erase(std::remove_if(m_Players.begin(), m_Players.end(),
                                   [&address](const PlayerTable& p) { return p.address == address; }),
                    m_Players.end());
}

void NetworkManager::ClientConnectionDisconnected(int reason)
{
    SendToAllNetworkViews(MessageIdentifier::kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

// ---- calls

bool NetworkManager::SendRPCTo(const std::string& name, const std::vector<uint8_t>& block, const SystemAddress& to)
{
    const uint64_t timestamp = GetRakTime();
    return m_Peer.RPC(name.c_str(), block.data(), block.size(), to, &timestamp);
}

void NetworkManager::BroadcastRPC(const std::string& name, const std::vector<uint8_t>& block,
                                  const SystemAddress& excluded, unsigned group)
{
    for (const PlayerTable& player : m_Players)
    {
        if (player.address == excluded || player.disconnected || (player.sendingGroups & GroupBit(group)) == 0)
            continue;
        if (!SendRPCTo(name, block, player.address))
            NetworkError(0, Format("Couldn't send RPC function '%s'\n", name.c_str()));
    }
}

void NetworkManager::PerformRPC(const std::string& name, int mode, const std::vector<uint8_t>& block,
                                const NetworkViewID& id, unsigned group)
{
    if (IsServer())
    {
        BroadcastRPC(name, block, UNASSIGNED_SYSTEM_ADDRESS, group);
        NetworkInfo(0, Format("Sent RPC call '%s' to all connected clients\n", name.c_str()));
        if ((mode & 4) != 0)
        {
            m_RPCBuffer.push_back({name, id, m_PlayerID, group, block});
            NetworkInfo(0, Format("Added RPC '%s' to buffer.", name.c_str()));
        }
    }
    else if (IsClient() && !SendRPCTo(name, block, m_ServerAddress))
        NetworkError(0, Format("Couldn't send RPC function '%s' to server\n", name.c_str()));
}

void NetworkManager::PerformRPCSpecificTarget(const std::string& name, const PlayerTable& target,
                                              const std::vector<uint8_t>& block, unsigned group)
{
    const PlayerTable* entry = GetPlayerEntry(target.address);
    if (entry == nullptr)
        return NetworkInfo(0, Format("NetworkPlayer instance not found for address %s, probably not connected",
                                     target.address.ToString().c_str()));
    if ((entry->sendingGroups & GroupBit(group)) == 0)
        return;
    if (!SendRPCTo(name, block, entry->address))
        NetworkError(0, Format("Couldn't send RPC function '%s'\n", name.c_str()));
}

void NetworkManager::SendRPCBuffer(const PlayerTable& player)
{
    for (const BufferedRPC& call : m_RPCBuffer)
        if ((player.sendingGroups & GroupBit(call.group)) != 0 && !SendRPCTo(call.name, call.block, player.address))
            NetworkError(0, Format("Couldn't send RPC function '%s'\n", call.name.c_str()));
}

void NetworkManager::RemoveRPCs(int player, const NetworkViewID& id, unsigned channelMask)
{
    if (IsClient())
    {
        std::vector<uint8_t> message(1, kRemoveBufferedRPCs);
        BitstreamPacker out(message);
        uint32_t who = uint32_t(player), mask = channelMask;
        NetworkViewID view = id;
        out.Serialize(who);
        out.Serialize(view);
        out.Serialize(mask);
        if (m_Peer.Send(message.data(), message.size(), m_ServerAddress))
            NetworkInfo(0, "Sent remove RPCs player command to server");
        else
            NetworkError(0, "Failed to send remove RPCs command to network");
        return;
    }
    const NetworkViewID any = NetworkViewID::GetUnassignedViewID();
    int removed = 0;
    m_RPCBuffer.erase(std::remove_if(m_RPCBuffer.begin(), m_RPCBuffer.end(),
                                     [&](const BufferedRPC& call)
                                     {
                                         if ((channelMask & GroupBit(call.group)) == 0 ||
                                             (id != any && call.viewID != id) ||
                                             (player != -1 && call.sender != player))
                                             return false;
                                         NetworkInfo(0, Format("RPC %s with %s, player ID %d and group %d, removed "
                                                               "from RPC buffer.",
                                                               call.name.c_str(), call.viewID.ToString().c_str(),
                                                               call.sender, int(call.group)));
                                         ++removed;
                                         return true;
                                     }),
                      m_RPCBuffer.end());
    NetworkInfo(0, Format("%d RPC function were removed with RemoveRPC", removed));
}

void NetworkManager::EngineRPC(RPCParameters* parameters, void* context)
{
    NetworkManager& self = *static_cast<NetworkManager*>(context);
    const std::string name = parameters->functionName;
    if (name == kNetworkDestroy)
        return self.ReceiveDestroy(*parameters);
    if (name == kNetworkInstantiate)
        return self.ReceiveInstantiate(*parameters);
    if (name == kRequestViewIDBatch)
    {
        const PlayerTable* player = self.IsServer() ? self.GetPlayerEntry(parameters->sender) : nullptr;
        if (player == nullptr || player->playerID == -1)
            return self.NetworkError(0, "Failed to send RPC batch to because he is not in the player list!");
        if (self.m_ViewIDAllocator.GetBatchCount() >= kMaxViewIDBatches)
            return self.NetworkError(
                0, Format("Refused a view id batch to player %d: no batches are left.", player->playerID));
        const uint32_t batch = self.m_ViewIDAllocator.AllocateBatch(player->playerID);
        std::vector<uint8_t> block;
        PutInt(block, batch);
        if (self.SendRPCTo(kReceiveViewIDBatch, block, parameters->sender))
            self.NetworkLog(0, Format("Sent batch %d of size %d to %d\n", int(batch),
                                      int(self.m_ViewIDAllocator.GetBatchSize()), player->playerID));
        else
            self.NetworkError(0, "Failed to send RPC batch to client!");
        return;
    }
    // The batch a client asked for.
    BitstreamPacker in(parameters->input, parameters->numberOfBytes);
    uint32_t batch = 0;
    in.Serialize(batch);
    if (in.HasReadPastEnd() || parameters->numberOfBytes != sizeof(batch) || !self.IsClient() ||
        parameters->sender != self.m_ServerAddress || batch >= kMaxViewIDBatches)
        return self.NetworkError(0, "Failed receiving RPC batch index");
    self.m_ViewIDAllocator.FeedAvailableBatchOnClient(batch);
    self.m_ViewIDAllocator.AddPendingBatchRequests(-1);
}

void NetworkManager::ViewRPC(RPCParameters* parameters, void* context)
{
    static_cast<NetworkManager*>(context)->ReceiveViewRPC(*parameters);
}

void NetworkManager::ReceiveViewRPC(const RPCParameters& parameters)
{
    const char* name = parameters.functionName;
    const SystemAddress& sender = parameters.sender;
    BitstreamPacker in(parameters.input, parameters.numberOfBytes);
    NetworkViewID id;
    uint32_t mode = 0;
    in.Serialize(id);
    in.ReadBits(mode, 3);
    if (in.HasReadPastEnd())
        return NetworkError(
            0, Format("Ignored RPC '%s' too short to name its view from %s", name, sender.ToString().c_str()));
    NetworkLog(0, Format("Received RPC '%s'- mode %d - sender %s", name, int(mode & 3), sender.ToString().c_str()));
    const PlayerTable* player = GetPlayerEntry(sender);
    if (player == nullptr || (IsClient() && sender != m_ServerAddress))
        return NetworkError(
            0, Format("Ignored RPC '%s' from %s, which is not a connected player", name, sender.ToString().c_str()));
    uint32_t relay = 0;
    uint32_t target = 0;
    if ((mode & 3) == 3)
    {
        if (!in.ReadBits(relay, 1))
            return NetworkError(0, Format("Ignored a broken RPC '%s'", name));
        if (relay != 0)
        {
            in.Serialize(target);
            if (in.HasReadPastEnd() || !IsServer())
                return NetworkError(0, Format("Ignored a broken relayed RPC '%s'", name));
        }
    }
    // The parameter block is whole bytes; what is left past them is the block's padding.
    std::vector<uint8_t> block(in.GetRemainingBytes());
    in.SerializeBytes(block.data(), block.size());
    if (relay != 0)
    {
        NetworkLog(0, Format("Relay RPC to specifc target - player ID %d", int(target)));
        const PlayerTable* to = GetPlayerEntry(int(target));
        if (to == nullptr)
            return NetworkError(0, Format("Couldn't relay RPC call '%s' because the player %d is not connected",
                                          name, int(target)));
        std::vector<uint8_t> relayed;
        BitstreamPacker out(relayed);
        out.Serialize(id);
        out.WriteBits(mode, 3);
        out.WriteBits(0, 1);
        out.SerializeBytes(block.data(), block.size());
        if (out.HasWriteFailed() || !SendRPCTo(name, relayed, to->address))
            NetworkError(0, Format("Couldn't relay RPC call '%s'", name));
        return;
    }
    NetworkView* view = ViewIDToNetworkView(id);
    if (view == nullptr)
        return NetworkWarning(0, Format("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                                        name, id.ToString().c_str()));
    if ((player->receivingGroups & GroupBit(view->m_Group)) == 0)
        return NetworkInfo(view->GetInstanceID(),
                           Format("RPC %s is ignored since the group of the network view is disabled.", name));
    if (IsServer())
    {
        const std::vector<uint8_t> call(parameters.input, parameters.input + parameters.numberOfBytes);
        if ((mode & 3) == 1 || (mode & 3) == 2)
            BroadcastRPC(name, call, sender, view->m_Group);
        if ((mode & 4) != 0)
        {
            m_RPCBuffer.push_back({name, id, player->playerID, view->m_Group, call});
            NetworkInfo(0, Format("Added RPC '%s' to buffer.", name));
        }
    }
    NetworkMessageInfo info;
    info.timestamp = double(parameters.remoteTimestamp) / 1000.0;
    info.sender = player->playerID;
    info.viewID = id;
    view->InvokeRPC(name, block.data(), block.size(), info);
}

namespace
{
// The network views of a hierarchy, the game object's before its children's, depth first.
void CollectNetworkViews(Transform& transform, std::vector<NetworkView*>& views)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (NetworkView* view = dynamic_cast<NetworkView*>(go->GetComponentPtrAtIndex(i)))
                views.push_back(view);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectNetworkViews(transform.GetChild(i), views);
}
} // namespace

void NetworkManager::SetAssetToPrefab(const std::map<TavloGUID, int>& prefabInstanceIDs)
{
    m_AssetToPrefab = prefabInstanceIDs;
    m_PrefabToAsset.clear();
    for (const auto& [guid, instanceID] : m_AssetToPrefab)
        m_PrefabToAsset[instanceID] = guid;
}

Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation,
                                    unsigned group)
{
    if (!IsServer() && !IsClient())
    {
        NetworkError(0, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* go = dynamic_cast<GameObject*>(&prefab);
    uint8_t componentIndex = kWholeGameObject;
    if (Tavlo::Component* component = dynamic_cast<Tavlo::Component*>(&prefab))
    {
        go = component->GetGameObjectPtr();
        const int index = go != nullptr ? go->GetComponentIndex(component) : -1;
        if (index < 0 || index >= kWholeGameObject)
            go = nullptr;
        componentIndex = uint8_t(index);
    }
    if (go == nullptr)
    {
        NetworkError(prefab.GetInstanceID(), Format("The prefab '%s' reference must be a component or game object.",
                                                    prefab.GetName()));
        return nullptr;
    }
    const auto listed = m_PrefabToAsset.find(go->GetInstanceID());
    Transform* root = go->QueryComponent<Transform>();
    if (listed == m_PrefabToAsset.end() || root == nullptr)
    {
        NetworkError(go->GetInstanceID(),
                     Format("The object %s must be a prefab in the project view.", go->GetName()));
        return nullptr;
    }
    std::vector<NetworkView*> views;
    CollectNetworkViews(*root, views);
    std::vector<NetworkViewID> ids;
    for (size_t i = 0; i < views.size(); ++i)
        ids.push_back(AllocateViewID());

    std::vector<uint8_t> payload;
    {
        BitstreamPacker out(payload);
        uint32_t groupValue = group;
        out.Serialize(groupValue);
        TavloGUID guid = listed->second;
        for (uint32_t& word : guid.data)
            out.Serialize(word);
        out.Serialize(componentIndex);
        Vector3f placed = position;
        Quaternionf turned = rotation;
        out.Serialize(placed, 0);
        out.Serialize(turned, 0);
        uint32_t count = uint32_t(ids.size());
        out.Serialize(count);
        for (NetworkViewID& id : ids)
            out.Serialize(id);
    }
    PerformRPC(kNetworkInstantiate, 2 | 4, payload, ids.empty() ? NetworkViewID() : ids.front(), group);
    return NetworkInstantiateImpl(payload.data(), payload.size(), m_Peer.GetInternalID(), GetRakTime());
}

Object* NetworkManager::NetworkInstantiateImpl(const uint8_t* payload, size_t size, const SystemAddress& sender,
                                               uint64_t timeMs)
{
    BitstreamPacker in(payload, size);
    uint32_t group = 0, count = 0;
    TavloGUID guid;
    uint8_t componentIndex = 0;
    Vector3f position;
    Quaternionf rotation;
    in.Serialize(group);
    for (uint32_t& word : guid.data)
        in.Serialize(word);
    in.Serialize(componentIndex);
    in.Serialize(position, 0);
    in.Serialize(rotation, 0);
    in.Serialize(count);
    // The count is checked against the bytes that arrived before anything is sized by it (each
    // identifier takes at least two), and the identifiers must end the payload.
    if (in.HasReadPastEnd() || count > in.GetRemainingBytes() / 2)
    {
        NetworkError(0, "Ignored a broken Network.Instantiate payload.");
        return nullptr;
    }
    std::vector<NetworkViewID> ids(count);
    for (NetworkViewID& id : ids)
        in.Serialize(id);
    if (in.HasReadPastEnd() || in.GetRemainingBits() != 0)
    {
        NetworkError(0, "Ignored a broken Network.Instantiate payload.");
        return nullptr;
    }

    const auto listed = m_AssetToPrefab.find(guid);
    if (listed == m_AssetToPrefab.end())
    {
        NetworkError(0, "Network.Instantiate on the receiving client failed because the asset couldn't be found in "
                        "the project");
        return nullptr;
    }
    GameObject* prefab = dynamic_cast<GameObject*>(Object::IDToPointer(listed->second));
    if (prefab == nullptr)
    {
        NetworkError(0, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (componentIndex != kWholeGameObject)
    {
        if (componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(0, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(componentIndex);
    }
    TempRemapTable copies;
    Object* copy = InstantiateObject(*source, nullptr, position, rotation, copies);
    if (copy == nullptr)
        return nullptr;
    GameObject* copiedObject = dynamic_cast<GameObject*>(copy);
    if (copiedObject == nullptr)
        if (Tavlo::Component* component = dynamic_cast<Tavlo::Component*>(copy))
            copiedObject = component->GetGameObjectPtr();
    Transform* root = copiedObject != nullptr ? copiedObject->QueryComponent<Transform>() : nullptr;
    std::vector<NetworkView*> views;
    if (root != nullptr)
        CollectNetworkViews(*root, views);
    // Views beyond the identifiers keep the ones they were copied with.
    for (size_t i = 0; i < views.size() && i < ids.size(); ++i)
        views[i]->SetViewID(ids[i]);
    if (views.size() != ids.size())
        NetworkError(0, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    AwakeAndActivateClonedObjects(copies);
    // The copies belong to the manager that made them (an active copy joins the installed one).
    for (NetworkView* view : views)
        AddNetworkView(*view);
    if (root != nullptr && GetRPCScriptLayer().instantiated != nullptr)
    {
        NetworkMessageInfo info;
        info.timestamp = double(timeMs) / 1000.0;
        info.sender = GetIndexFromSystemAddress(sender);
        if (sender == m_Peer.GetInternalID())
            info.sender = m_PlayerID;
        GetRPCScriptLayer().instantiated(*root, info);
    }
    return copy;
}

void NetworkManager::ReceiveInstantiate(const RPCParameters& parameters)
{
    const SystemAddress& sender = parameters.sender;
    const PlayerTable* player = GetPlayerEntry(sender);
    if (player == nullptr || (IsClient() && sender != m_ServerAddress) || (!IsClient() && !IsServer()))
        return NetworkError(0, Format("Ignored a Network.Instantiate from %s, which is not a connected player",
                                      sender.ToString().c_str()));
    BitstreamPacker in(parameters.input, parameters.numberOfBytes);
    uint32_t group = 0;
    in.Serialize(group);
    if (in.HasReadPastEnd() || parameters.numberOfBytes < kInstantiateHeaderSize)
        return NetworkError(0, "Ignored a broken Network.Instantiate payload.");
    if ((player->receivingGroups & GroupBit(group)) == 0)
        return NetworkInfo(0, "Network.Instantiate was ignored since the group of the network view is disabled.");
    if (IsServer())
    {
        // A client instantiates only with identifiers of its own.
        const size_t idBytes = parameters.numberOfBytes - kInstantiateHeaderSize;
        BitstreamPacker ids(parameters.input + kInstantiateHeaderSize, idBytes);
        while (ids.GetRemainingBits() != 0)
        {
            NetworkViewID id;
            ids.Serialize(id);
            if (ids.HasReadPastEnd())
                return NetworkError(0, "Ignored a broken Network.Instantiate payload.");
            if (GetNetworkViewIDOwner(id) != player->playerID)
                return NetworkError(0, Format("Refused Network.Instantiate from player %d with view ID '%s', which "
                                              "it does not own.",
                                              player->playerID, id.ToString().c_str()));
        }
    }
    if (NetworkInstantiateImpl(parameters.input, parameters.numberOfBytes, sender, parameters.remoteTimestamp) ==
            nullptr ||
        !IsServer())
        return;
    const std::vector<uint8_t> block(parameters.input, parameters.input + parameters.numberOfBytes);
    BroadcastRPC(kNetworkInstantiate, block, sender, group);
    m_RPCBuffer.push_back({kNetworkInstantiate, NetworkViewID(), player->playerID, group, block});
    NetworkInfo(0, Format("Added RPC '%s' to buffer.", kNetworkInstantiate));
}

int NetworkManager::TestConnection(bool, bool)
{
    return -2;
}

SystemAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (resolve && m_FacilitatorAddress == UNASSIGNED_SYSTEM_ADDRESS)
        m_FacilitatorAddress =
            SystemAddress(GetMasterServerInterface().GetMasterServerAddress().binaryAddress, kDefaultFacilitatorPort);
    return m_FacilitatorAddress;
}

std::string NetworkManager::GetIPAddress(int player)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    return entry != nullptr ? entry->address.ToString(false) : "";
}

int NetworkManager::GetPort(int player)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    return entry != nullptr ? entry->address.port : 0;
}

std::string NetworkManager::GetGUID(int player)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    return entry != nullptr ? entry->guid : "0";
}

std::string NetworkManager::GetExternalIP()
{
    return m_Peer.GetExternalID().ToString(false);
}

int NetworkManager::GetExternalPort()
{
    const SystemAddress external = m_Peer.GetExternalID();
    return external == UNASSIGNED_SYSTEM_ADDRESS ? 0 : external.port;
}

int NetworkManager::GetPort()
{
    return m_Peer.IsActive() ? m_Peer.GetInternalID().port : 0;
}

std::string NetworkManager::GetGUID()
{
    return m_Peer.IsActive() ? m_Peer.GetMyGUID().ToString() : RakNetGUID().ToString();
}

std::string NetworkManager::GetStats(int position)
{
    SystemAddress address;
    std::string text;
    if (IsClient())
        address = m_ServerAddress;
    else if (IsServer() && position >= 0 && size_t(position) < m_Players.size())
    {
        address = m_Players[size_t(position)].address;
        text = Format("Player %d\n", position);
    }
    else
        return "";
    RakNetStatistics statistics;
    if (!m_Peer.GetStatistics(address, statistics))
        return "";
    char buffer[8000];
    StatisticsToString(statistics, buffer, sizeof(buffer), 1);
    return text + buffer;
}

void NetworkManager::SetSimulation(NetworkSimulation simulation)
{
    switch (simulation)
    {
    case kBroadband:
        return m_Peer.ApplyNetworkSimulator(1000000, 20, 0);
    case kDSL:
        return m_Peer.ApplyNetworkSimulator(700000, 40, 0);
    case kISDN:
        return m_Peer.ApplyNetworkSimulator(128000, 60, 0);
    case kDialUp:
        return m_Peer.ApplyNetworkSimulator(56000, 150, 100);
    default:
        return m_Peer.ApplyNetworkSimulator(0, 0, 0);
    }
}

int NetworkManager::GetLastPing(int player)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    return entry != nullptr ? m_Peer.GetLastPing(entry->address) : -1;
}

double NetworkManager::GetTime()
{
    return double(GetRakTime()) / 1000.0;
}

NetworkManager& GetNetworkManager()
{
    static NetworkManager withoutTransport;
    return s_InstalledManager != nullptr ? *s_InstalledManager : withoutTransport;
}

void NetworkManager::SetUseNat(bool enabled)
{
    m_UseNat = enabled;
}

void SetNetworkManager(NetworkManager* manager)
{
    s_InstalledManager = manager;
}

namespace
{
bool IsLoopback(uint32_t hostOrder)
{
    return (hostOrder >> 24) == 127;
}

bool IsPrivateOrLocal(uint32_t a)
{
    return IsLoopback(a) || (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 || (a >> 16) == 0xA9FE ||
           a == 0;
}

template<class Visit>
void ForEachIPv4(Visit visit)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET)
            if (visit(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr))
                break;
    freeifaddrs(list);
}
} // namespace

std::string GetLocalIP()
{
    std::string found = "127.0.0.1";
    ForEachIPv4(
        [&found](uint32_t address)
        {
            if (IsLoopback(ntohl(address)))
                return false;
            found = SystemAddress(address, 0).ToString(false);
            return true;
        });
    return found;
}

bool CheckForPublicAddress()
{
    bool found = false;
    ForEachIPv4([&found](uint32_t address) { return found = !IsPrivateOrLocal(ntohl(address)); });
    return found;
}
