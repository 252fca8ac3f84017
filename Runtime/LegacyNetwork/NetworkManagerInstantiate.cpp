#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const uint8_t kWholeGameObject = 255;
// Group, GUID, component index, position, rotation and the identifier count.
const size_t kInstantiateHeaderSize = 4 + 16 + 1 + 12 + 16 + 4;
} // namespace

namespace
{
// Walks the network views of a hierarchy, the game object's components before its children's,
// depth first. Counting (assign false) adds one to count per view. Assigning gives each view the
// next of count identifiers at cursor; a view met when none is left makes count -1, and it and every
// later one keep the identifiers they were copied with.
void GetSetNetworkViewIDs(Transform& transform, const NetworkViewID*& cursor, int& count, bool assign)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            NetworkView* view = dynamic_cast<NetworkView*>(go->GetComponentPtrAtIndex(i));
            if (view == nullptr)
                continue;
            if (!assign)
                ++count;
            else if (count <= 0)
                count = -1;
            else
            {
                view->SetViewID(*cursor++);
                --count;
            }
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        GetSetNetworkViewIDs(transform.GetChild(i), cursor, count, assign);
}

// The network views of a hierarchy in the walk's order.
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
    const NetworkViewID* noCursor = nullptr;
    int viewCount = 0;
    GetSetNetworkViewIDs(*root, noCursor, viewCount, false);
    std::vector<NetworkViewID> ids;
    for (int i = 0; i < viewCount; ++i)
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
    return NetworkInstantiateImpl(payload.data(), payload.size(), m_Peer.GetInternalID(), GetTimestamp());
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
    // Loaded when it is not in memory yet; an object of another class reads as null.
    GameObject* prefab = PPtr<GameObject>(listed->second).GetPtr();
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
    int left = int(ids.size());
    if (root != nullptr)
    {
        const NetworkViewID* cursor = ids.data();
        GetSetNetworkViewIDs(*root, cursor, left, true);
        CollectNetworkViews(*root, views);
    }
    // Views beyond the identifiers keep the ones they were copied with; the copy stays.
    if (left != 0)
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
    PeformRPCRelayAll(kNetworkInstantiate, 2 | 4, NetworkViewID(), group, parameters.remoteTimestamp, sender, block);
}
