#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
bool Unlink(std::vector<NetworkView*>& list, const NetworkView& view)
{
    const auto found = std::find(list.begin(), list.end(), &view);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}
} // namespace

void NetworkManager::AdoptView(NetworkView& view)
{
    // A view belongs to one manager's lists at a time.
    if (view.GetAddedManager() != nullptr && view.GetAddedManager() != this)
        view.GetAddedManager()->ForgetView(view);
    view.SetManager(this);
}

void NetworkManager::ForgetView(NetworkView& view)
{
    Unlink(m_Views, view);
    Unlink(m_NonSyncViews, view);
    Unlink(m_AllViews, view);
    view.SetManager(nullptr);
}

void NetworkManager::ReleaseIfUnlisted(NetworkView& view)
{
    const auto listed = [&](const std::vector<NetworkView*>& list)
    { return std::find(list.begin(), list.end(), &view) != list.end(); };
    if (!listed(m_Views) && !listed(m_NonSyncViews) && !listed(m_AllViews))
        view.SetManager(nullptr);
}

void NetworkManager::AddNetworkView(NetworkView& view)
{
    AdoptView(view);
    Unlink(m_NonSyncViews, view);
    Unlink(m_Views, view);
    m_Views.push_back(&view);
    for (size_t i = 0; i < m_InitIndices.size(); ++i)
        view.SetInitState(int(i), false);
}

void NetworkManager::AddNonSyncNetworkView(NetworkView& view)
{
    AdoptView(view);
    Unlink(m_Views, view);
    Unlink(m_NonSyncViews, view);
    m_NonSyncViews.push_back(&view);
}

void NetworkManager::AddAllNetworkView(NetworkView& view)
{
    AdoptView(view);
    Unlink(m_AllViews, view);
    m_AllViews.push_back(&view);
}

void NetworkManager::RemoveNetworkView(NetworkView& view)
{
    Unlink(m_Views, view);
    Unlink(m_NonSyncViews, view);
    ReleaseIfUnlisted(view);
}

void NetworkManager::RemoveAllNetworkView(NetworkView& view)
{
    Unlink(m_AllViews, view);
    ReleaseIfUnlisted(view);
}

NetworkView* NetworkManager::FindView(const NetworkViewID& id) const
{
    for (const std::vector<NetworkView*>* list : {&m_Views, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    return nullptr;
}

NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& id)
{
    NetworkView* view = FindView(id);
    // Said once per identifier: a peer repeating an unknown one must not flood the log every frame.
    if (view == nullptr && m_MissedViewIDs.size() < kMaxMissedViewIDs && m_MissedViewIDs.insert(id).second)
        ErrorString(
            Format("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str()).c_str());
    return view;
}

NetworkViewID NetworkManager::NetworkViewToViewID(const NetworkView* view) const
{
    return view != nullptr ? view->GetViewID() : NetworkViewID();
}

bool NetworkManager::WasViewIdAllocatedByPlayer(const NetworkViewID& id, int player)
{
    return GetNetworkViewIDOwner(id) == player;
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
            if (!SendRPCTo(kRequestViewIDBatch, {}, m_ServerAddress, nullptr))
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
    // Every loaded view is on the all-views list; views added without loading count as well.
    for (const std::vector<NetworkView*>* list : {&m_AllViews, &m_Views, &m_NonSyncViews})
        for (const NetworkView* view : *list)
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
    for (const std::vector<NetworkView*>* list : {&m_Views, &m_NonSyncViews})
        for (const NetworkView* other : *list)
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
        BroadcastRPC(kNetworkDestroy, block, UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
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
    for (const std::vector<NetworkView*>* list : {&m_Views, &m_NonSyncViews})
        for (const NetworkView* view : *list)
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
        BroadcastRPC(kNetworkDestroy, block, sender, nullptr, group);
    }
}
