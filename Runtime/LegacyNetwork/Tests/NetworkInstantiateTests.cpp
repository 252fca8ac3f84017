// Copies made from received instantiation payloads: which prefab, which component, and which view
// takes which identifier.
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
namespace
{
std::vector<uint8_t> Payload(const TavloGUID& guid, uint8_t componentIndex, std::vector<NetworkViewID> ids)
{
    std::vector<uint8_t> payload;
    BitstreamPacker out(payload);
    uint32_t group = 0, count = uint32_t(ids.size());
    TavloGUID named = guid;
    Vector3f position(4, 5, 6);
    Quaternionf rotation = Quaternionf::identity();
    out.Serialize(group);
    for (uint32_t& word : named.data)
        out.Serialize(word);
    out.Serialize(componentIndex);
    out.Serialize(position, 0);
    out.Serialize(rotation, 0);
    out.Serialize(count);
    for (NetworkViewID& id : ids)
        out.Serialize(id);
    return payload;
}

NetworkViewID Allocated(uint32_t number)
{
    return {0, number, NetworkViewID::kAllocatedID};
}
} // namespace

TEST_F(NetworkManagerTest, AReceivedCopyTakesItsIdentifiersRootFirstAndRefusesWhatTheGameDidNotList)
{
    // A root with a view whose two children have one each, and a rock of four components.
    GameObject& ship = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", "NetworkView", nullptr);
    m_NetworkedObjects.push_back(ship.GetInstanceID());
    for (const char* name : {"Left", "Right"})
    {
        GameObject& child = CreateGameObjectWithHideFlags(name, false, 0, "Transform", "NetworkView", nullptr);
        child.QueryComponent<Transform>()->SetParent(ship.QueryComponent<Transform>());
    }
    GameObject& rock = CreateGameObjectWithHideFlags("Rock", false, 0, "Transform", "NetworkView", "NetworkView",
                                                     "NetworkView", nullptr);
    m_NetworkedObjects.push_back(rock.GetInstanceID());
    GameObject& bare = CreateGameObjectWithHideFlags("Bare", false, 0, "Transform", nullptr);
    m_NetworkedObjects.push_back(bare.GetInstanceID());
    const TavloGUID shipGUID(1, 0, 0, 0), rockGUID(2, 0, 0, 0), bareGUID(3, 0, 0, 0), goneGUID(4, 0, 0, 0),
        transformGUID(5, 0, 0, 0);
    EventRecordingManager server;
    server.SetAssetToPrefab({{shipGUID, ship.GetInstanceID()},
                             {rockGUID, rock.GetInstanceID()},
                             {bareGUID, bare.GetInstanceID()},
                             {goneGUID, 0x7FFFFFF0},
                             {transformGUID, ship.QueryComponent<Transform>()->GetInstanceID()}});
    StartServer(server);
    const SystemAddress sender = server.GetPeer().GetInternalID();
    const auto keep = [&](Object* copy)
    {
        GameObject* go = dynamic_cast<GameObject*>(copy);
        if (Tavlo::Component* component = dynamic_cast<Tavlo::Component*>(copy))
            go = component->GetGameObjectPtr();
        if (go != nullptr)
            m_NetworkedObjects.push_back(go->GetInstanceID());
        return go;
    };
    const auto viewsOf = [](GameObject& go)
    {
        std::vector<NetworkViewID> ids;
        Transform& root = *go.QueryComponent<Transform>();
        ids.push_back(go.QueryComponent<NetworkView>()->GetViewID());
        for (int i = 0; i < root.GetChildrenCount(); ++i)
            ids.push_back(root.GetChild(i).GetGameObject().QueryComponent<NetworkView>()->GetViewID());
        return ids;
    };

    // Three identifiers go to root, first child and second child in that order.
    {
        const std::vector<uint8_t> payload = Payload(shipGUID, 255, {Allocated(11), Allocated(12), Allocated(13)});
        LogCapture log;
        GameObject* copy = keep(server.NetworkInstantiateImpl(payload.data(), payload.size(), sender, 2500));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ((std::vector<NetworkViewID>{Allocated(11), Allocated(12), Allocated(13)}), viewsOf(*copy));
        EXPECT_EQ(Vector3f(4, 5, 6), copy->QueryComponent<Transform>()->GetLocalPosition());
        EXPECT_EQ(std::string::npos, log.Text().find("non-matching"));
    }
    // Two for three views: the copy stays, the second child keeps the identifier it was copied with.
    {
        const NetworkViewID copied = viewsOf(ship)[2];
        const std::vector<uint8_t> payload = Payload(shipGUID, 255, {Allocated(21), Allocated(22)});
        LogCapture log;
        GameObject* copy = keep(server.NetworkInstantiateImpl(payload.data(), payload.size(), sender, 0));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ((std::vector<NetworkViewID>{Allocated(21), Allocated(22), copied}), viewsOf(*copy));
        EXPECT_NE(std::string::npos,
                  log.Text().find("Network.Instantiate received non-matching number of view id's as contained in "
                                  "prefab"));
    }
    // A prefab without views takes none; a component index names the component copied.
    {
        const std::vector<uint8_t> payload = Payload(bareGUID, 255, {});
        EXPECT_NE(nullptr, keep(server.NetworkInstantiateImpl(payload.data(), payload.size(), sender, 0)));
        const std::vector<uint8_t> second = Payload(rockGUID, 2, {Allocated(31), Allocated(32), Allocated(33)});
        Object* copy = server.NetworkInstantiateImpl(second.data(), second.size(), sender, 0);
        GameObject* go = keep(copy);
        ASSERT_NE(nullptr, go);
        EXPECT_EQ(go->GetComponentPtrAtIndex(2), copy);
    }
    struct Refused
    {
        std::vector<uint8_t> payload;
        const char* text;
    };
    const std::vector<Refused> refused = {
        {Payload(TavloGUID(9, 9, 9, 9), 255, {}),
         "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"},
        {Payload(goneGUID, 255, {}), "Network.Instantiate sent component but found asset is not a prefab."},
        {Payload(transformGUID, 255, {}), "Network.Instantiate sent component but found asset is not a prefab."},
        {Payload(rockGUID, 9, {}), "Network.Instantiate component index is out of bounds."},
        {Payload(rockGUID, 4, {}), "Network.Instantiate component index is out of bounds."},
    };
    for (const Refused& r : refused)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, keep(server.NetworkInstantiateImpl(r.payload.data(), r.payload.size(), sender, 0)))
            << r.text;
        EXPECT_NE(std::string::npos, log.Text().find(r.text)) << r.text;
    }
}
} // namespace legacynettests
