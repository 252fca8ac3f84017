#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkView.h"

void NetworkManager::RegisterRPC(const char* name, RPCFunction handler)
{
    m_Peer.RegisterAsRemoteProcedureCall(name, handler, this);
}

bool NetworkManager::SendRPCTo(const std::string& name, const std::vector<uint8_t>& block, const SystemAddress& to,
                               const uint64_t* timestamp)
{
    if (name.size() > 255)
        return false;
    return SendEngineMessage(RakPeer::MakeRPCMessage(name.c_str(), block.data(), block.size(), timestamp), to);
}

bool NetworkManager::SendProxiedRPC(const std::string& name, const std::vector<uint8_t>& block, uint8_t proxyType,
                                    const SystemAddress& finalTarget, const uint64_t* timestamp)
{
    if (name.size() > 255)
        return false;
    std::vector<uint8_t> call = RakPeer::MakeRPCMessage(name.c_str(), block.data(), block.size(), timestamp);
    if (proxyType == kProxyToClient)
    {
        PlayerTable target;
        target.address = finalTarget;
        target.relayed = true;
        return SendToPlayer(call, target);
    }
    call.insert(call.begin(), uint8_t(kProxyToServer));
    StampInProxyClock(call, 1);
    return m_Peer.Send(call.data(), call.size(), m_ProxyAddress);
}

void NetworkManager::BroadcastRPC(const std::string& name, const std::vector<uint8_t>& block,
                                  const SystemAddress& excluded, const uint64_t* timestamp, unsigned group)
{
    // A copy: a failed send may not change the table, but the walk must not depend on that.
    const std::vector<PlayerTable> players = m_Players;
    for (const PlayerTable& listed : players)
    {
        if (listed.address == excluded)
            continue;
        const PlayerTable* player = GetPlayerEntry(listed.address);
        if (player == nullptr)
        {
            NetworkInfo(0, Format("NetworkPlayer instance not found for address %s, probably not connected",
                                  listed.address.ToString().c_str()));
            continue;
        }
        if ((player->sendingGroups & GroupBit(group)) == 0 || player->disconnected)
            continue;
        if (player->relayed)
        {
            if (!SendProxiedRPC(name, block, kProxyToClient, player->address, timestamp))
                NetworkError(0, Format("Couldn't send RPC function '%s' through proxy\n", name.c_str()));
        }
        else if (!SendRPCTo(name, block, player->address, timestamp))
            NetworkError(0, Format("Couldn't send RPC function '%s'\n", name.c_str()));
    }
}

void NetworkManager::PerformRPC(const std::string& name, int mode, const std::vector<uint8_t>& block,
                                const NetworkViewID& id, unsigned group)
{
    const uint64_t timestamp = GetTimestamp();
    if (IsServer())
    {
        BroadcastRPC(name, block, UNASSIGNED_SYSTEM_ADDRESS, &timestamp, group);
        NetworkInfo(0, Format("Sent RPC call '%s' to all connected clients\n", name.c_str()));
        if ((mode & 4) != 0)
            AddRPC(name, m_PlayerID, id, group, block);
    }
    else if (IsClient() && m_UseProxy)
    {
        const PlayerTable* server = GetPlayerEntry(m_ServerAddress);
        if (server == nullptr)
            return NetworkInfo(0, Format("NetworkPlayer instance not found for address %s, probably not connected",
                                         m_ServerAddress.ToString().c_str()));
        // The server's entry does not take the group: the call is dropped, as a direct one would be.
        if ((server->sendingGroups & GroupBit(group)) == 0)
            return;
        NetworkLog(
            0, Format("Performing proxied RPC '%s' to server %s", name.c_str(), m_ServerAddress.ToString().c_str()));
        if (!SendProxiedRPC(name, block, kProxyToServer, m_ServerAddress, &timestamp))
            NetworkError(0, Format("Couldn't send proxied RPC function '%s' to proxy server\n", name.c_str()));
    }
    else if (IsClient() && !SendRPCTo(name, block, m_ServerAddress, &timestamp))
        NetworkError(0, Format("Couldn't send RPC function '%s' to server\n", name.c_str()));
}

void NetworkManager::PerformRPCSpecificTarget(const std::string& name, const PlayerTable& target,
                                              const std::vector<uint8_t>& block, unsigned group)
{
    const uint64_t timestamp = GetTimestamp();
    const PlayerTable* entry = GetPlayerEntry(target.address);
    if (entry == nullptr)
        return NetworkInfo(0, Format("NetworkPlayer instance not found for address %s, probably not connected",
                                     target.address.ToString().c_str()));
    if ((entry->sendingGroups & GroupBit(group)) == 0)
        return;
    bool sent = false;
    if (IsServer() && entry->relayed)
    {
        NetworkLog(0, Format("Server sending specific target RPC '%s' to %s", name.c_str(),
                             entry->address.ToString().c_str()));
        sent = SendProxiedRPC(name, block, kProxyToClient, entry->address, &timestamp);
    }
    else if (IsClient() && m_UseProxy)
    {
        NetworkLog(0, Format("Client sending specific target RPC '%s' to %s", name.c_str(),
                             entry->address.ToString().c_str()));
        sent = SendProxiedRPC(name, block, kProxyToServer, entry->address, &timestamp);
    }
    else
        sent = SendRPCTo(name, block, entry->address, &timestamp);
    if (!sent)
        NetworkError(0, Format("Couldn't send RPC function '%s'\n", name.c_str()));
}

void NetworkManager::PeformRPCRelayAll(const std::string& name, int mode, const NetworkViewID& id, unsigned group,
                                       uint64_t timestamp, const SystemAddress& sender,
                                       const std::vector<uint8_t>& block)
{
    NetworkLog(0,
               Format("Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, sender.ToString().c_str()));
    if (!IsServer())
        return;
    if ((mode & 3) == 1 || (mode & 3) == 2)
        BroadcastRPC(name, block, sender, &timestamp, group);
    if ((mode & 4) != 0)
    {
        const PlayerTable* player = GetPlayerEntry(sender);
        AddRPC(name, player != nullptr ? player->playerID : -1, id, group, block);
    }
}

void NetworkManager::PerformRPCRelaySpecific(const std::string& name, const std::vector<uint8_t>& block, int target)
{
    const PlayerTable* to = GetPlayerEntry(target);
    if (to == nullptr)
        return NetworkError(
            0, Format("Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), target));
    const uint64_t timestamp = GetTimestamp();
    bool sent = false;
    if (to->relayed)
    {
        NetworkLog(0, Format("Server sending proxied relay specific target RPC '%s' to %s", name.c_str(),
                             to->address.ToString().c_str()));
        sent = SendProxiedRPC(name, block, kProxyToClient, to->address, &timestamp);
    }
    else
        sent = SendRPCTo(name, block, to->address, &timestamp);
    if (!sent)
        NetworkError(0, Format("Couldn't relay RPC call '%s'", name.c_str()));
}

void NetworkManager::AddRPC(const std::string& name, int sender, const NetworkViewID& id, unsigned group,
                            const std::vector<uint8_t>& block)
{
    if (block.size() > kMaxBufferedRPCBytesPerPlayer)
        return NetworkWarning(0, Format("RPC '%s' was not buffered: it is larger than a player's share of the RPC "
                                        "buffer.",
                                        name.c_str()));
    // Each sender's share of the buffer is bounded, so that a client buffering without end cannot
    // exhaust the server's memory: its oldest calls make way, the order of the rest is kept.
    BufferShare& share = m_BufferShares[sender];
    bool dropped = false;
    for (auto call = m_RPCBuffer.begin();
         call != m_RPCBuffer.end() &&
         (share.calls + 1 > kMaxBufferedRPCsPerPlayer || share.bytes + block.size() > kMaxBufferedRPCBytesPerPlayer);)
    {
        if (call->sender != sender)
        {
            ++call;
            continue;
        }
        share.calls -= 1;
        share.bytes -= call->block.size();
        call = m_RPCBuffer.erase(call);
        dropped = true;
    }
    if (dropped && share.warned == false)
    {
        share.warned = true;
        NetworkWarning(0, Format("The RPC buffer keeps at most %d calls (%d bytes) of player %d: its oldest buffered "
                                 "calls were dropped.",
                                 int(kMaxBufferedRPCsPerPlayer), int(kMaxBufferedRPCBytesPerPlayer), sender));
    }
    share.calls += 1;
    share.bytes += block.size();
    m_RPCBuffer.push_back({name, id, sender, group, block});
    NetworkInfo(0, Format("Added RPC '%s' to buffer.", name.c_str()));
}

void NetworkManager::SendRPCBuffer(const PlayerTable& player)
{
    // Every call carries the time of the replay, not the time it was first made; groups are not
    // consulted (the player's switches are new).
    const uint64_t timestamp = GetTimestamp();
    for (const BufferedRPC& call : m_RPCBuffer)
    {
        if (player.relayed)
        {
            if (!SendProxiedRPC(call.name, call.block, kProxyToClient, player.address, &timestamp))
                ErrorString("Couldn't send buffered RPCs to proxied client");
        }
        else if (!SendRPCTo(call.name, call.block, player.address, &timestamp))
            ErrorString("Couldn't send buffered RPCs to client");
    }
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
        if (SendEngineMessage(message, m_ServerAddress))
            NetworkInfo(0, "Sent remove RPCs player command to server");
        else
            NetworkError(0, "Failed to send remove RPCs command to network");
        return;
    }
    const NetworkViewID any = NetworkViewID::GetUnassignedViewID();
    int removed = 0;
    m_RPCBuffer.remove_if(
        [&](const BufferedRPC& call)
        {
            if ((channelMask & GroupBit(call.group)) == 0 || (id != any && call.viewID != id) ||
                (player != -1 && call.sender != player))
                return false;
            NetworkInfo(0, Format("RPC %s with %s, player ID %d and group %d, removed "
                                  "from RPC buffer.",
                                  call.name.c_str(), call.viewID.ToString().c_str(), call.sender, int(call.group)));
            ++removed;
            BufferShare& share = m_BufferShares[call.sender];
            share.calls -= 1;
            share.bytes -= call.block.size();
            return true;
        });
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
        if (self.SendRPCTo(kReceiveViewIDBatch, block, parameters->sender, nullptr))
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

void NetworkManager::NetworkViewRPCCallScript(RPCParameters* parameters, void* context)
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
    // Buffering is for calls to others or to all: a buffered call for the server or for one player
    // is no call a view makes.
    if (mode == 4 || mode == 7)
        return NetworkError(0, Format("Ignored RPC '%s' from %s with call mode %d, which no view sends", name,
                                      sender.ToString().c_str(), int(mode)));
    if (IsServer() && id.m_Type == NetworkViewID::kAllocatedID)
    {
        // A client names only views that exist for someone, and buffers (for every later player, under
        // its own name) only calls of views it owns itself.
        const int owner = GetNetworkViewIDOwner(id);
        if (owner == -1)
            return NetworkError(0, Format("Ignored RPC '%s' from player %d: view ID '%s' was never allocated", name,
                                          player->playerID, id.ToString().c_str()));
        if ((mode & 4) != 0 && !WasViewIdAllocatedByPlayer(id, player->playerID))
            return NetworkError(0, Format("Ignored buffered RPC '%s' from player %d on view ID '%s', which it does not "
                                          "own",
                                          name, player->playerID, id.ToString().c_str()));
    }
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
        std::vector<uint8_t> relayed;
        BitstreamPacker out(relayed);
        out.Serialize(id);
        out.WriteBits(mode, 3);
        out.WriteBits(0, 1);
        out.SerializeBytes(block.data(), block.size());
        if (out.HasWriteFailed())
            return NetworkError(0, Format("Couldn't relay RPC call '%s'", name));
        return PerformRPCRelaySpecific(name, relayed, int(target));
    }
    NetworkView* view = ViewIDToNetworkView(id);
    if (view == nullptr)
        return NetworkWarning(0, Format("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                                        name, id.ToString().c_str()));
    if (!MayReceiveFromPlayer(sender, view->m_Group))
        return NetworkInfo(view->GetInstanceID(),
                           Format("RPC %s is ignored since the group of the network view is disabled.", name));
    if (IsServer())
    {
        const std::vector<uint8_t> call(parameters.input, parameters.input + parameters.numberOfBytes);
        PeformRPCRelayAll(name, int(mode), id, view->m_Group, parameters.remoteTimestamp, sender, call);
    }
    NetworkMessageInfo info;
    info.timestamp = double(parameters.remoteTimestamp) / 1000.0;
    info.sender = player->playerID;
    info.viewID = id;
    view->InvokeRPC(name, block.data(), block.size(), info);
}

std::vector<std::pair<std::string, int>> NetworkManager::GetBufferedRPCs() const
{
    std::vector<std::pair<std::string, int>> calls;
    for (const BufferedRPC& call : m_RPCBuffer)
        calls.emplace_back(call.name, call.sender);
    return calls;
}
