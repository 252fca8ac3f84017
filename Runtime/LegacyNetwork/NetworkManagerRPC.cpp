#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"

#include <algorithm>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkView.h"

bool NetworkManager::SendRPCTo(const std::string& name, const std::vector<uint8_t>& block, const SystemAddress& to)
{
    const uint64_t timestamp = GetRakTime();
    if (name.size() > 255)
        return false;
    // Through the proxy when the route goes through it (the peer's proxy-typed call).
    return SendEngineMessage(RakPeer::MakeRPCMessage(name.c_str(), block.data(), block.size(), &timestamp), to);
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
        if (SendEngineMessage(message, m_ServerAddress))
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
