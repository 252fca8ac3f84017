#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/LegacyNetwork/ConnectionTester.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeTavloGUID.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

namespace
{
NetworkManager* s_InstalledManager = nullptr;
const unsigned short kDefaultFacilitatorPort = 50005;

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
    RegisterRPC(kRequestViewIDBatch, &EngineRPC);
    RegisterRPC(kReceiveViewIDBatch, &EngineRPC);
    RegisterRPC(kNetworkDestroy, &EngineRPC);
    RegisterRPC(kNetworkInstantiate, &EngineRPC);
    m_Peer.SetOccasionalPing(true);
    RegisterNewScriptRPCs();
}

void NetworkManager::RegisterNewScriptRPCs()
{
    ScriptRPCNames& registry = ScriptRPCs();
    if (registry.generation.load(std::memory_order_acquire) == m_ScriptRPCGeneration)
        return;
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const std::string& name : registry.names)
        RegisterRPC(name.c_str(), &NetworkViewRPCCallScript);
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
    for (const std::vector<NetworkView*>* list : {&m_Views, &m_NonSyncViews, &m_AllViews})
        for (NetworkView* view : *list)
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
    ::SendToAllNetworkViews(message, argument);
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
    if (m_UseNat && !m_Peer.IsConnected(m_FacilitatorAddress))
    {
        ResolveFacilitatorAddress();
        if (!m_Peer.Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0))
            ErrorString("Failed to connect to NAT facilitator\n");
    }
    if (!m_UseProxy)
    {
        SendToAllNetworkViews(MessageIdentifier::kServerInitialized, m_PlayerID);
        return kNoError;
    }
    // The scripts hear of the server when the proxy has answered with a relay port.
    ResolveProxyAddress();
    const std::string& proxyPassword = m_ProxyPassword.Get();
    if (!m_Peer.Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, proxyPassword.data(),
                        proxyPassword.size()))
        ErrorString(Format("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str()).c_str());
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
        ResolveProxyAddress();
        const std::string& proxyPassword = m_ProxyPassword.Get();
        if (!m_Peer.Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, proxyPassword.data(),
                            proxyPassword.size()))
        {
            ErrorString(Format("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()).c_str());
            return kCreateSocketOrThreadFailure;
        }
        NetworkInfo(0, Format("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str()));
        // The game server is named to the proxy once the proxy has accepted the connection.
        m_ServerAddress.SetBinaryAddress(ip.c_str());
        m_ServerAddress.port = static_cast<uint16_t>(remotePort);
        if (!password.empty())
            m_ConnectPassword.Set(password);
        NetworkInfo(0, "Running as client. No player ID set yet.");
        return kNoError;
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

int NetworkManager::Connect(RakNetGUID guid, int listenPort, const std::string& password)
{
    if (!m_UseNat)
        SetUseNat(true);
    Disconnect(200, true);
    if (!StartPeer(2, static_cast<unsigned short>(listenPort)))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    ResolveFacilitatorAddress();
    const std::string facilitator = m_FacilitatorAddress.ToString();
    if (!m_Peer.Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0))
    {
        ErrorString(Format("Failed to connect to NAT facilitator at %s\n", facilitator.c_str()).c_str());
        return kCreateSocketOrThreadFailure;
    }
    NetworkInfo(0, Format("Sent connect request to facilitator at %s\n", facilitator.c_str()));
    // Kept for the connection to the target once the punch-through has succeeded.
    if (!password.empty())
        m_ConnectPassword.Set(password);
    m_NatTargetGUID = guid;
    return kNoError;
}

void NetworkManager::ResolveFacilitatorAddress()
{
    GetFacilitatorAddress(true);
    ResolveAddress(m_FacilitatorAddress, kDefaultFacilitatorHost, kDefaultFacilitatorHost,
                   "Cannot resolve facilitator address, make sure you are connected to the internet before connecting "
                   "to a server with NAT punchthrough enabled");
}

void NetworkManager::ResolveProxyAddress()
{
    ResolveAddress(m_ProxyAddress, kDefaultProxyHost, kDefaultProxyHost,
                   "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a "
                   "server.");
}

void NetworkManager::Disconnect(int timeout, bool resetParameters)
{
    // The master-server interface works through the installed manager alone.
    if (&GetNetworkManager() == this)
    {
        GetMasterServerInterface().UnregisterHost();
        GetMasterServerInterface().Disconnect();
    }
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
    m_BufferShares.clear();
    m_ServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.Set("");
    m_LastPlayerID = 0;
    m_PlayerID = -1;
    m_LastSendTime = -1;
    m_PingConnectPending = false;
    m_RelayPort = 0;
    m_InitIndices.clear();
    m_MissedViewIDs.clear();
    for (const std::vector<NetworkView*>* list : {&m_Views, &m_NonSyncViews})
        for (NetworkView* view : *list)
            view->ClearInitStateAndOwner();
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

SystemAddress NetworkManager::GetSystemAddressFromIndex(int player) const
{
    const PlayerTable* entry = GetPlayerEntry(player);
    return entry != nullptr ? entry->address : UNASSIGNED_SYSTEM_ADDRESS;
}

bool NetworkManager::MaySendToPlayer(const SystemAddress& address, unsigned group) const
{
    const PlayerTable* entry = GetPlayerEntry(address);
    if (entry == nullptr)
    {
        NetworkInfo(0, Format("NetworkPlayer instance not found for address %s, probably not connected",
                              address.ToString().c_str()));
        return false;
    }
    return (entry->sendingGroups & GroupBit(group)) != 0;
}

bool NetworkManager::MayReceiveFromPlayer(const SystemAddress& address, unsigned group) const
{
    const PlayerTable* entry = GetPlayerEntry(address);
    return entry != nullptr && (entry->receivingGroups & GroupBit(group)) != 0;
}

SystemAddress NetworkManager::GetPlayerAddress() const
{
    return m_Peer.IsActive() ? m_Peer.GetInternalID() : UNASSIGNED_SYSTEM_ADDRESS;
}

std::string NetworkManager::GetIPAddress()
{
    return m_Peer.IsActive() ? m_Peer.GetInternalID().ToString(false) : "";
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
    for (const std::vector<NetworkView*>* list : {&m_Views, &m_NonSyncViews})
        for (NetworkView* view : *list)
        {
            view->SetInitState(int(index), false);
            view->ResetScope(int(index));
        }
    return int(index);
}

void NetworkManager::SetMaxConnections(int connections)
{
    if (connections == -1)
        connections = int(m_Players.size());
    connections = std::clamp(connections, 0, 65535);
    m_Peer.SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
    m_MaxConnections = connections;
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

// ---- per frame

void NetworkManager::NetworkUpdate()
{
    RegisterNewScriptRPCs();
    if (m_MessageQueueRunning)
    {
        while (Packet* packet = m_Peer.ReceiveIgnoreRPC())
        {
            // The master server's traffic over this peer is the master-server interface's.
            if (packet->systemAddress == GetMasterServerInterface().GetMasterServerAddress())
                GetMasterServerInterface().ProcessPacket(*packet);
            else
                ProcessPacket(*packet);
            m_Peer.DeallocatePacket(packet);
            if (!m_MessageQueueRunning)
                break;
        }
    }
    else
        m_Peer.Update();
    if (m_ConnectionTester != nullptr)
        m_ConnTesterStatus = m_ConnectionTester->Update();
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
    // Every view's state to a player packs into as few datagrams as fit.
    RakPeer::SendPass pass(m_Peer);
    for (NetworkView* view : m_Views)
    {
        if (view->m_StateSynchronization == 0 || view->GetObserved() == nullptr || !MaySend(view->m_Group))
            continue;
        // A client sends only what it owns.
        if (IsClient() && GetNetworkViewIDOwner(view->GetViewID()) != m_PlayerID)
            continue;
        if (!view->GetViewID().FitsCompactForm())
        {
            NetworkError(view->GetInstanceID(), Format("The state of view ID '%s' cannot be sent: its identifier has no "
                                                       "compact form.",
                                                       view->GetViewID().ToString().c_str()));
            continue;
        }
        if (IsClient())
            view->Send(m_ServerAddress, false);
        else
            view->SendToAllButOwner();
    }
}

int NetworkManager::TestConnection(bool natTest, bool forceTest)
{
    if (m_ConnTesterStatus != -1 && !forceTest)
        return m_ConnTesterStatus;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnTesterAddress);
    m_ConnTesterStatus = m_ConnectionTester->RunTest(natTest);
    return m_ConnTesterStatus;
}

void NetworkManager::SetConnTesterAddress(const SystemAddress& address)
{
    m_ConnTesterAddress = address;
    // Made after the address is stored, so an address set here is never looked up.
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnTesterAddress);
    m_ConnectionTester->SetAddress(address);
    m_ConnTesterStatus = -1;
}

void NetworkManager::NetworkOnApplicationQuit()
{
    // Only a quit that goes ahead ends the session: a script that cancels the quit clears the input
    // manager's flags, and the game goes on connected.
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr || !input->m_QuitRequested || !input->m_QuitPending)
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    m_ViewIDAllocator.SetMinimumViewIDs(100);
    SetUseNat(false);
    m_FacilitatorAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectionTester.reset();
    m_ConnTesterStatus = -1;
    m_ConnTesterAddress = SystemAddress(0, kDefaultConnTesterPort);
    m_MaxConnections = 0;
    WaitForPingThread();
    m_ProxyAddress = SystemAddress(0, kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.Set("");
}

void NetworkManager::SwapFacilitatorID(const SystemAddress& newFacilitator)
{
    // The peer forgets a connection it closes at once, so whether it was up is asked first.
    const bool wasConnected = m_Peer.IsConnected(m_FacilitatorAddress);
    m_Peer.CloseConnection(m_FacilitatorAddress, true);
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = newFacilitator;
    if (wasConnected && !m_Peer.Connect(newFacilitator.ToString(false).c_str(), newFacilitator.port, nullptr, 0))
        ErrorString("Internal problem connecting to new facilitator address");
}

SystemAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (resolve && m_FacilitatorAddress == UNASSIGNED_SYSTEM_ADDRESS)
        m_FacilitatorAddress =
            SystemAddress(GetMasterServerInterface().GetMasterServerAddress().binaryAddress, kDefaultFacilitatorPort);
    return m_FacilitatorAddress;
}

bool NetworkManager::NamesTheProxy(int player) const
{
    return player == kProxyPlayerID && m_PeerType == kServer && m_UseProxy;
}

std::string NetworkManager::GetIPAddress(int player)
{
    if (NamesTheProxy(player))
        return m_ProxyAddress.ToString(false);
    const PlayerTable* entry = GetPlayerEntry(player);
    return entry != nullptr ? entry->address.ToString(false) : "";
}

int NetworkManager::GetPort(int player)
{
    if (NamesTheProxy(player))
        return m_RelayPort;
    const PlayerTable* entry = GetPlayerEntry(player);
    return entry != nullptr ? entry->address.port : 0;
}

std::string NetworkManager::GetGUID(int player)
{
    if (NamesTheProxy(player))
        return m_Peer.GetGuidFromSystemAddress(m_ProxyAddress).ToString();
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
    return double(m_Peer.GetLocalTime()) / 1000.0;
}

NetworkManager* GetNetworkManagerPtr()
{
    return s_InstalledManager;
}

NetworkManager& GetNetworkManager()
{
    static NetworkManager withoutTransport;
    return s_InstalledManager != nullptr ? *s_InstalledManager : withoutTransport;
}

void NetworkManager::SetUseNat(bool enabled)
{
    if (enabled == m_UseNat)
        return;
    m_UseNat = enabled;
    if (enabled)
        m_NatPunchthrough.OnAttach(&m_Peer);
    else
        m_NatPunchthrough.OnDetach();
}

void SetNetworkManager(NetworkManager* manager)
{
    s_InstalledManager = manager;
}

TAVLO_IMPLEMENT_CLASS(NetworkManagerSettings, "NetworkManager", "", 149, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NetworkManagerSettings)

template<class TransferFunction>
void NetworkManagerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

void NetworkManagerSettings::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

void NetworkManagerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplyTo(GetNetworkManager());
}

void NetworkManagerSettings::NetworkUpdate()
{
    GetNetworkManager().NetworkUpdate();
}

void NetworkManagerSettings::NetworkOnApplicationQuit()
{
    GetNetworkManager().NetworkOnApplicationQuit();
    GetNetworkManager().Disconnect(100, true);
}

void NetworkManagerSettings::ApplyTo(NetworkManager& manager) const
{
    manager.SetDebugLevel(m_DebugLevel);
    // The state sends are paced by its inverse: a rate that is not a positive finite number would
    // stop them or send every frame.
    if (std::isfinite(m_Sendrate) && m_Sendrate > 0)
        manager.m_Sendrate = m_Sendrate;
    else
        manager.NetworkError(0, Format("Ignored the stored network send rate %g; it stays %g.", double(m_Sendrate),
                                       double(manager.m_Sendrate)));
    // The references are resolved (loaded, and their class checked) only when an instantiation
    // names them; an entry without one could never be instantiated.
    std::map<TavloGUID, int> prefabs;
    size_t empty = 0;
    for (const auto& [guid, prefab] : m_AssetToPrefab)
    {
        if (prefab.GetInstanceID() == 0)
            ++empty;
        else
            prefabs[guid] = prefab.GetInstanceID();
    }
    if (empty != 0)
        manager.NetworkError(0, Format("Ignored %zu network prefab entries that name no object.", empty));
    manager.SetAssetToPrefab(prefabs);
}
