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
        if (IsServer())
        {
            // The services this server left behind after a redirect.
            if (sender == m_OldMasterServerAddress || sender == m_OldFacilitatorAddress)
                return;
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
