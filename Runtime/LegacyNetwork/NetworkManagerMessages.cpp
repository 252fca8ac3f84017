#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/ConnectionTester.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkView.h"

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
        return ConnectionAccepted(sender);
    case ID_CONNECTION_ATTEMPT_FAILED:
        return ConnectionAttemptFailed(
            id,
            Format("The connection request to %s failed. Are you sure the server can be connected to?", from.c_str()));
    case ID_ALREADY_CONNECTED:
        NetworkError(0, Format("Failed to connect to %s because this system is already connected. This can occur "
                               "when the network connection is disconnected too quickly for the remote system to "
                               "receive the disconnect notification, for example when using Network.Disconnect(0).",
                               from.c_str()));
        SendToAllNetworkViews(MessageIdentifier::kConnectionAttemptFailed, id);
        return;
    case ID_NEW_INCOMING_CONNECTION:
        // The connection tester connecting back: incoming connections work.
        if (m_ConnectionTester != nullptr && sender == m_ConnectionTester->GetAddress() &&
            m_ConnectionTester->GetTestMode() == 2)
        {
            m_ConnectionTester->ReportTestSucceeded();
            m_ConnTesterStatus = 2;
            return;
        }
        if (IsServer())
            return NetworkInfo(0, Format("New connection established (%s)", from.c_str()));
        m_Peer.CloseConnection(sender, true);
        return NetworkError(0, "New incoming connection but not a server.");
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        return ConnectionAttemptFailed(id, "The system we attempted to connect to is not accepting new connections.");
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        return ConnectionClosed(id, sender);
    case ID_RSA_PUBLIC_KEY_MISMATCH:
        return ConnectionAttemptFailed(
            id, "We preset an RSA public key which does not match what the system we connected to is using.");
    case ID_CONNECTION_BANNED:
        return ConnectionAttemptFailed(id, "We are banned from the system we attempted to connect to.");
    case ID_INVALID_PASSWORD:
        if (sender == m_ProxyAddress)
            return ConnectionAttemptFailed(id, "The proxy server is using a password and has refused our connection "
                                               "because we did not set it correctly.");
        return ConnectionAttemptFailed(id, "The remote system is using a password and has refused our connection "
                                           "because we did not set the correct password.");
    case ID_MODIFIED_PACKET:
        ErrorString("A packet has been tampered with in transit.");
        return;
    case ID_PONG:
        NetworkLog(0, Format("Received pong from %s", from.c_str()));
        if (m_PingConnectPending)
        {
            m_PingConnectPending = false;
            ConnectStep(sender.ToString(false), sender.port, m_ConnectPassword.Get());
        }
        return;
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_CONNECTION_TO_TARGET_LOST:
    case ID_NAT_PUNCHTHROUGH_FAILED:
    case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        // Only the facilitator speaks of punch-throughs.
        if (sender == m_FacilitatorAddress)
            return MsgNatPunchthrough(id, packet);
        break;
    case kViewStateUpdate:
    case kInitialState:
        return MsgStateUpdate(packet);
    case kClientInit:
        if (!IsServer() && sender == (m_UseProxy ? m_ProxyAddress : m_ServerAddress))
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
            return MsgNewConnection(packet, UNASSIGNED_SYSTEM_ADDRESS, data.data() + 1, data.size() - 1);
        break;
    case kProxyRelayed:
        if (IsServer() && m_UseProxy && sender == m_ProxyAddress)
            return MsgRelayed(packet);
        break;
    case kProxyServerInit:
        if (IsServer() && m_UseProxy && sender == m_ProxyAddress)
            return MsgProxyServerInit(packet);
        break;
    case kMasterServerRedirect:
        if (sender == GetMasterServerInterface().GetMasterServerAddress())
        {
            GetMasterServerInterface().HandleRedirect(packet, *this);
            return;
        }
        break;
    default:
        break;
    }
    NetworkError(0, Format("Unhandled message %d from %s", int(data[0]), from.c_str()));
}

void NetworkManager::ConnectionAccepted(const SystemAddress& sender)
{
    const std::string from = sender.ToString();
    if (sender == m_FacilitatorAddress && m_UseNat && !IsServer())
    {
        NetworkInfo(0, Format("Connected to facilitator at %s\n", from.c_str()));
        NetworkInfo(0, Format("Doing NAT punch through to %s using %s\n", m_NatTargetGUID.ToString().c_str(),
                              from.substr(0, 32).c_str()));
        if (!m_NatPunchthrough.OpenNAT(m_NatTargetGUID, sender))
            ErrorString(Format("Failed to connect to NAT facilitator at %s\n", from.c_str()).c_str());
        return;
    }
    if (sender == m_FacilitatorAddress && IsServer())
        return NetworkInfo(0, Format("Connected to facilitator at %s\n", from.c_str()));
    if (sender == m_ProxyAddress && IsServer())
    {
        if (!m_UseProxy)
            return ErrorString("Connected to proxy server but proxy support not enabled.");
        std::vector<uint8_t> request(1, kProxyServerInit);
        PutInt(request, 1);
        if (!m_Peer.Send(request.data(), request.size(), sender))
            return ErrorString("Failed to send server init to proxy server.");
        return NetworkInfo(0, Format("Sending init req. to proxy server at %s", from.c_str()));
    }
    if (m_UseProxy)
    {
        const std::vector<uint8_t> request = MakeProxyClientInit(m_ServerAddress, m_ConnectPassword.Get(), m_UseNat);
        NetworkInfo(0, Format("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str()));
        if (!m_Peer.Send(request.data(), request.size(), m_ProxyAddress))
            ErrorString("Failed to send client init to server.");
    }
    else
    {
        m_ServerAddress = sender;
        std::vector<uint8_t> request(1, kRequestClientInit);
        PutInt(request, 1);
        if (!m_Peer.Send(request.data(), request.size(), sender))
            ErrorString("Failed to send client init to server.");
    }
    NetworkInfo(0, Format("Connected to %s\n", from.c_str()));
}

void NetworkManager::ConnectionClosed(uint8_t id, const SystemAddress& sender)
{
    const std::string from = sender.ToString();
    // The services this peer left behind after a redirect, and the connection tester.
    if ((IsServer() && (sender == m_OldMasterServerAddress || sender == m_OldFacilitatorAddress)) ||
        (m_ConnectionTester != nullptr && sender == m_ConnectionTester->GetAddress()))
        return;
    if (sender == m_FacilitatorAddress && IsServer())
    {
        if (!m_Peer.Connect(sender.ToString(false).c_str(), sender.port, nullptr, 0))
            ErrorString(Format("Failed to reconnect to NAT facilitator at %s\n", from.c_str()).c_str());
        else
            LogString("Connection lost to NAT facilitator, reconnecting.\n");
        return;
    }
    if (sender == m_ProxyAddress)
    {
        NetworkLog(0, Format("Lost connection to proxy server at %s", from.c_str()));
        if (IsClient())
            ClientConnectionDisconnected(id);
        return;
    }
    if (IsServer())
    {
        NetworkInfo(0, Format("A client has disconnected from this server. Player ID %d, IP %s",
                              GetIndexFromSystemAddress(sender), from.c_str()));
        return MsgClientDidDisconnect(sender);
    }
    LogString("The server has disconnected from the client. Most likely the server has shut down.");
    ClientConnectionDisconnected(id);
}

void NetworkManager::MsgNatPunchthrough(uint8_t id, const Packet& packet)
{
    const std::vector<uint8_t>& data = packet.data;
    BitstreamPacker in(data.data() + 1, data.size() - 1);
    const auto readGuid = [&in]
    {
        uint32_t high = 0, low = 0;
        in.Serialize(high);
        in.Serialize(low);
        RakNetGUID guid;
        guid.g = (uint64_t(high) << 32) | low;
        return guid;
    };
    const std::string from = packet.systemAddress.ToString();
    switch (id)
    {
    case ID_NAT_TARGET_NOT_CONNECTED:
    {
        const RakNetGUID target = readGuid();
        return ConnectionAttemptFailed(
            id, Format("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(), from.c_str()));
    }
    case ID_NAT_CONNECTION_TO_TARGET_LOST:
    {
        const RakNetGUID target = readGuid();
        return ConnectionAttemptFailed(id, Format("Connection to target %s lost\n", target.ToString().c_str()));
    }
    case ID_NAT_PUNCHTHROUGH_FAILED:
    {
        bool initiated = false;
        in.Serialize(initiated);
        if (!in.HasReadPastEnd() && initiated)
            return ConnectionAttemptFailed(id, Format("Initiating NAT punchthrough attempt to target %s failed\n",
                                                      packet.guid.ToString().c_str()));
        ErrorString(Format("Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str())
                        .c_str());
        return;
    }
    default:
        break;
    }
    // Succeeded: the second byte says whether this side initiated.
    if (data.size() < 2 || data[1] == 0)
        return NetworkInfo(0, Format("Successfully accepted NAT punchthrough connection from %s\n", from.c_str()));
    // The punched target's address follows when the facilitator names it; else it is the sender.
    SystemAddress target = packet.systemAddress;
    BitstreamPacker named(data.data() + 2, data.size() - 2);
    if (data.size() >= 8 && !ReadSystemAddress(named, target))
        target = packet.systemAddress;
    NetworkInfo(0, Format("Successfully performed NAT punchthrough to %s\n", target.ToString().c_str()));
    m_ServerAddress = target;
    const std::string& password = m_ConnectPassword.Get();
    if (!m_Peer.Connect(m_ServerAddress.ToString(false).c_str(), m_ServerAddress.port, password.data(),
                        password.size()))
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                    "existing connections.");
}

void NetworkManager::MsgProxyServerInit(const Packet& packet)
{
    BitstreamPacker in(packet.data.data() + 1, packet.data.size() - 1);
    uint32_t version = 0;
    short port = 0;
    in.Serialize(version);
    in.Serialize(port);
    if (in.HasReadPastEnd())
        return NetworkError(
            0, Format("Ignored a broken proxy server answer from %s", packet.systemAddress.ToString().c_str()));
    NetworkLog(0, Format("Proxy version %d", int(version)));
    m_RelayPort = uint16_t(port);
    if (m_RelayPort != 0)
    {
        NetworkLog(0, Format("Successfully initialized relay service from proxy server. Using port %u.",
                             unsigned(m_RelayPort)));
        return SendToAllNetworkViews(MessageIdentifier::kServerInitialized, -2);
    }
    NetworkLog(0, "Failed to initialize relay service from proxy server. No available ports reported.");
    SendToAllNetworkViews(MessageIdentifier::kServerInitialized, -1);
}

void NetworkManager::StampInProxyClock(std::vector<uint8_t>& wrapped, size_t at) const
{
    int64_t proxyAhead = 0;
    if (at < wrapped.size() && m_Peer.GetClockDifferential(m_ProxyAddress, proxyAhead))
        RakPeer::MoveTimestamp(wrapped.data() + at, wrapped.size() - at, uint64_t(proxyAhead));
}

void NetworkManager::StampFromProxyClock(std::vector<uint8_t>& wrapped, size_t at) const
{
    int64_t proxyAhead = 0;
    if (at < wrapped.size() && m_Peer.GetClockDifferential(m_ProxyAddress, proxyAhead))
        RakPeer::MoveTimestamp(wrapped.data() + at, wrapped.size() - at, uint64_t(0) - uint64_t(proxyAhead));
}

void NetworkManager::MsgRelayed(const Packet& packet)
{
    std::vector<uint8_t> data = packet.data;
    BitstreamPacker in(data.data() + 1, data.size() - 1);
    SystemAddress client;
    // The client's message begins at byte 7, after its address.
    if (!ReadSystemAddress(in, client) || data.size() < 8)
        return NetworkError(
            0, Format("Ignored a broken relayed message from %s", packet.systemAddress.ToString().c_str()));
    const size_t at = 7;
    StampFromProxyClock(data, at);
    uint8_t id = data[at];
    if (id == ID_TIMESTAMP && data.size() >= at + 10)
        id = data[at + 9];
    switch (id)
    {
    case ID_RPC:
    {
        const std::string error = m_Peer.HandleRPCPacket(data.data() + at, data.size() - at, client);
        if (!error.empty())
            NetworkError(0, Format("Error receiving proxy RPC: %s", error.c_str()));
        return;
    }
    case ID_DISCONNECTION_NOTIFICATION:
        NetworkInfo(0, Format("A proxied client has disconnected from this server. Player ID %d, IP %s",
                              GetIndexFromSystemAddress(client), client.ToString().c_str()));
        return MsgClientDidDisconnect(client);
    case kViewStateUpdate:
    case kInitialState:
    {
        NetworkLog(0, Format("State update from client %s, through proxy", client.ToString().c_str()));
        Packet inner;
        inner.systemAddress = client;
        inner.guid = packet.guid;
        inner.data.assign(data.begin() + at, data.end());
        return MsgStateUpdate(inner);
    }
    case kRequestClientInit:
    {
        // The proxy's version, then the client's protocol version.
        BitstreamPacker request(data.data() + at + 1, data.size() - at - 1);
        uint32_t version = 0;
        request.Serialize(version);
        if (request.HasReadPastEnd())
            break;
        NetworkLog(0, Format("Proxy version %d", int(version)));
        return MsgNewConnection(packet, client, data.data() + at + 5, data.size() - at - 5);
    }
    default:
        break;
    }
    NetworkError(0, Format("Unhandled relayed message %d from %s", int(id), packet.systemAddress.ToString().c_str()));
}

bool NetworkManager::SendToPlayer(const std::vector<uint8_t>& message, const PlayerTable& player)
{
    if (!player.relayed)
        return m_Peer.Send(message.data(), message.size(), player.address);
    std::vector<uint8_t> wrapped(1, kProxyToClient);
    {
        BitstreamPacker out(wrapped);
        WriteSystemAddress(out, player.address);
    }
    const size_t at = wrapped.size();
    wrapped.insert(wrapped.end(), message.begin(), message.end());
    StampInProxyClock(wrapped, at);
    return m_Peer.Send(wrapped.data(), wrapped.size(), m_ProxyAddress);
}

bool NetworkManager::SendEngineMessage(const std::vector<uint8_t>& message, const SystemAddress& to,
                                       PacketReliability reliability)
{
    if (IsServer())
        if (const PlayerTable* player = GetPlayerEntry(to); player != nullptr && player->relayed)
            return SendToPlayer(message, *player);
    if (IsClient() && m_UseProxy && to == m_ProxyAddress)
    {
        std::vector<uint8_t> wrapped(1, kProxyToServer);
        wrapped.insert(wrapped.end(), message.begin(), message.end());
        StampInProxyClock(wrapped, 1);
        return m_Peer.Send(wrapped.data(), wrapped.size(), to, false, reliability);
    }
    return m_Peer.Send(message.data(), message.size(), to, false, reliability);
}

void NetworkManager::MsgNewConnection(const Packet& packet, const SystemAddress& proxiedClient, const uint8_t* body,
                                      size_t size)
{
    const bool relayed = proxiedClient != UNASSIGNED_SYSTEM_ADDRESS;
    const SystemAddress address = relayed ? proxiedClient : packet.systemAddress;
    if (FindPlayer(address) != nullptr)
        return NetworkError(0, Format("Ignored a second initialisation request from %s", address.ToString().c_str()));
    BitstreamPacker in(body, size);
    uint32_t version = 0;
    in.Serialize(version);
    NetworkLog(0, Format("Network protocol version %d connected", int(version)));

    PlayerTable entry;
    entry.playerID = ++m_LastPlayerID;
    entry.initIndex = GetValidInitIndex();
    entry.address = address;
    entry.relayed = relayed;
    entry.guid = packet.guid.ToString();
    if (relayed)
        NetworkInfo(0, Format("Registering new proxied client %s", address.ToString().c_str()));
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
    if (SendToPlayer(message, entry))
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
    // The count is checked against the bytes that arrived, and every index against the allocator's
    // limit, before anything is read by it or fed.
    bool sound = !in.HasReadPastEnd() && batchSize != 0 && batchSize <= 65536 && count <= kMaxClientInitBatches &&
                 size - header == size_t(count) * sizeof(uint32_t);
    std::vector<uint32_t> batches;
    if (sound)
        batches.reserve(count);
    for (uint32_t i = 0; sound && i < count; ++i)
    {
        uint32_t batch = 0;
        in.Serialize(batch);
        sound = batch < kMaxViewIDBatches && uint64_t(batch + 1) * batchSize <= (uint64_t(1) << 29);
        batches.push_back(batch);
    }
    if (!sound)
    {
        // A server that lies about what it sent is not one to stay with.
        NetworkError(0,
                     Format("Ignored a broken client initialisation from %s", packet.systemAddress.ToString().c_str()));
        m_Peer.CloseConnection(packet.systemAddress, true);
        return ClientConnectionDisconnected(ID_DISCONNECTION_NOTIFICATION);
    }
    m_ViewIDAllocator.Clear(int32_t(batchSize), m_MinimumAllocatableViewIDs, int32_t(server), int32_t(own));
    for (const uint32_t batch : batches)
        m_ViewIDAllocator.FeedAvailableBatchOnClient(batch);
    m_PlayerID = int(own);
    PlayerTable entry;
    entry.playerID = int(server);
    entry.initIndex = 0;
    entry.address = packet.systemAddress;
    m_Players.push_back(entry);
    m_PeerType = kClient;
    m_SendingGroups = ~0u;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendToAllNetworkViews(MessageIdentifier::kConnectedToServer, 0);
    NetworkInfo(0, Format("Set player ID to %d\n", m_PlayerID));
}

void NetworkManager::MsgStateUpdate(const Packet& packet)
{
    const SystemAddress& sender = packet.systemAddress;
    // Peers stamp their state; a message without the stamp is taken too, with no time known.
    const std::vector<uint8_t>& data = packet.data;
    const bool stamped = !data.empty() && data[0] == ID_TIMESTAMP;
    const size_t offset = stamped ? kStateTimestampHeaderSize : 0;
    if (data.size() < offset + 1)
        return NetworkError(
            0, Format("Ignored a state update too short to name its view from %s", sender.ToString().c_str()));
    double timestamp = -1.0;
    if (stamped)
    {
        uint64_t milliseconds = 0;
        for (size_t byte = 1; byte < kStateTimestampHeaderSize; ++byte)
            milliseconds = (milliseconds << 8) | data[byte];
        timestamp = double(milliseconds) / 1000.0;
    }
    BitstreamPacker in(data.data() + offset + 1, data.size() - offset - 1);
    NetworkViewID id;
    in.Serialize(id);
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
    info.timestamp = timestamp;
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
