// The network settings a game stores: their class record, their stored form, and what loading them
// hands to the manager (refusing values and entries that cannot work).
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Input/InputManager.h"
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"
#include "Runtime/Persistence/TransferUtility.h"

namespace legacynettests
{
namespace
{
// The object goes through the factory with instance ID 0 and belongs to the caller; the tests here
// hand it straight to Keep, so TearDown destroys it.
NetworkManagerSettings* NewSettings()
{
    return static_cast<NetworkManagerSettings*>(
        Object::Produce(TypeOf<NetworkManagerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

TEST_F(NetworkManagerTest, TheStoredNetworkSettingsAreARealClassNotAStrippedOne)
{
    // The game's manager of class 149 was registered as stripped, so the game's settings never
    // loaded and every network instantiation was refused.
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(149);
    // Fatal on null, because the next checks dereference the type.
    ASSERT_NE(nullptr, type);
    EXPECT_FALSE(type->IsStripped());
    EXPECT_STREQ("NetworkManager", type->GetName());
    // Pointer equality ties the persistent ID 149 and the C++ class to one and the same type
    // record; a second record with the right name would still fail here.
    EXPECT_EQ(TypeOf<NetworkManagerSettings>(), type);
    EXPECT_TRUE(type->IsDerivedFrom(TypeOf<GlobalGameManager>()));
}

TEST_F(NetworkManagerTest, TheStoredNetworkSettingsKeepTheirFieldOrderAndComeBackWhole)
{
    GameObject& ship = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", nullptr);
    m_GameObjects.push_back(&ship);
    NetworkManagerSettings* settings = Keep(NewSettings());
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(0, settings->m_DebugLevel);
    EXPECT_EQ(15.0f, settings->m_Sendrate);
    settings->m_DebugLevel = 2;
    settings->m_Sendrate = 30.0f;
    // Four different words, so a swapped or repeated word of the GUID shows up in the comparison
    // after loading.
    settings->m_AssetToPrefab[TavloGUID(7, 8, 9, 10)] = PPtr<GameObject>(ship.GetInstanceID());

    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(*settings, bytes, kNoTransferInstructionFlags);
    // Debug level, send rate, the pair count, then the GUID's four words and the reference.
    ASSERT_GE(bytes.size(), 12u + 16u);
    int32_t level = 0, count = 0;
    float rate = 0;
    uint32_t words[4] = {};
    memcpy(&level, bytes.data(), 4);
    memcpy(&rate, bytes.data() + 4, 4);
    memcpy(&count, bytes.data() + 8, 4);
    memcpy(words, bytes.data() + 12, 16);
    EXPECT_EQ(2, level);
    EXPECT_EQ(30.0f, rate);
    EXPECT_EQ(1, count);
    EXPECT_EQ(7u, words[0]);
    EXPECT_EQ(10u, words[3]);

    // A fresh object starts at debug level 0 and rate 15, so the 2 and 30 expected below can have
    // come from nowhere but the bytes.
    NetworkManagerSettings* loaded = Keep(NewSettings());
    ReadObjectFromVector<false>(*loaded, bytes, kNoTransferInstructionFlags);
    EXPECT_EQ(2, loaded->m_DebugLevel);
    EXPECT_EQ(30.0f, loaded->m_Sendrate);
    ASSERT_EQ(1u, loaded->m_AssetToPrefab.size());
    EXPECT_EQ(TavloGUID(7, 8, 9, 10), loaded->m_AssetToPrefab.begin()->first);
    EXPECT_EQ(ship.GetInstanceID(), loaded->m_AssetToPrefab.begin()->second.GetInstanceID());
}

TEST_F(NetworkManagerTest, LoadedNetworkSettingsLetAListedPrefabBeInstantiated)
{
    GameObject& ship = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", "NetworkView", nullptr);
    // Kept by instance ID, not by pointer: TearDown looks the ID up and skips an object that no
    // longer exists.
    m_NetworkedObjects.push_back(ship.GetInstanceID());
    GameObject& rock = CreateGameObjectWithHideFlags("Rock", false, 0, "Transform", nullptr);
    m_GameObjects.push_back(&rock);
    NetworkManagerSettings* settings = Keep(NewSettings());
    settings->m_DebugLevel = 1;
    settings->m_Sendrate = 20.0f;
    settings->m_AssetToPrefab[TavloGUID(1, 0, 0, 0)] = PPtr<GameObject>(ship.GetInstanceID());

    EventRecordingManager server;
    settings->ApplyTo(server);
    EXPECT_EQ(1, server.GetDebugLevel());
    EXPECT_EQ(20.0f, server.m_Sendrate);
    StartServer(server);
    Object* copy = server.Instantiate(ship, Vector3f(1, 2, 3), Quaternionf::identity(), 0);
    ASSERT_NE(nullptr, copy);
    m_NetworkedObjects.push_back(copy->GetInstanceID());
    EXPECT_NE(&ship, copy);

    LogCapture log;
    // Rock was never put into m_AssetToPrefab, and that is the difference from the ship that
    // matters here: the call returns null and the log names the object.
    EXPECT_EQ(nullptr, server.Instantiate(rock, Vector3f(), Quaternionf::identity(), 0));
    EXPECT_NE(std::string::npos, log.Text().find("The object Rock must be a prefab in the project view."));
}

TEST_F(NetworkManagerTest, StoredNetworkSettingsThatCannotWorkAreRefusedEachWithOneError)
{
    GameObject& ship = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", nullptr);
    m_GameObjects.push_back(&ship);
    struct Case
    {
        float rate;
        bool refused;
    };
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), true},
                          {std::numeric_limits<float>::infinity(), true},
                          {0.0f, true},
                          {-5.0f, true},
                          {60.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        NetworkManagerSettings* settings = Keep(NewSettings());
        settings->m_Sendrate = c.rate;
        // Manager and log are new in each pass, so neither an earlier rate nor an earlier error
        // can leak into this one's result.
        EventRecordingManager manager;
        LogCapture log;
        settings->ApplyTo(manager);
        EXPECT_EQ(c.refused ? 1u : 0u, log.Count()) << log.Text();
        // A refused rate leaves the manager at its own 15: -5 gives 15, while 60 gives 60. The NaN
        // case also compares against 15, since NaN equals nothing, itself included.
        EXPECT_EQ(c.refused ? 15.0f : c.rate, manager.m_Sendrate);
    }

    // Two entries that name no object: one error for both; the listed one still counts.
    NetworkManagerSettings* settings = Keep(NewSettings());
    // The three entries need different GUIDs, as an equal key would overwrite the one before and
    // change the count of 2 expected in the message.
    settings->m_AssetToPrefab[TavloGUID(1, 0, 0, 0)] = PPtr<GameObject>();
    settings->m_AssetToPrefab[TavloGUID(2, 0, 0, 0)] = PPtr<GameObject>(0);
    settings->m_AssetToPrefab[TavloGUID(3, 0, 0, 0)] = PPtr<GameObject>(ship.GetInstanceID());
    EventRecordingManager manager;
    LogCapture log;
    settings->ApplyTo(manager);
    EXPECT_EQ(1u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("2 network prefab entries"));
    StartServer(manager);
    Object* copy = manager.Instantiate(ship, Vector3f(), Quaternionf::identity(), 0);
    ASSERT_NE(nullptr, copy);
    m_NetworkedObjects.push_back(copy->GetInstanceID());
}

TEST_F(NetworkManagerTest, AStoredPrefabEntryOfAnotherClassIsRefusedWhenAPeerNamesIt)
{
    // The entry names the prefab's Transform: resolving it as a game object finds none.
    GameObject& ship = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", nullptr);
    m_GameObjects.push_back(&ship);
    NetworkManagerSettings* settings = Keep(NewSettings());
    // The pointer is built from a bare instance ID, so a Transform's ID fits into a
    // PPtr<GameObject>; the mismatch shows when the entry is resolved.
    settings->m_AssetToPrefab[TavloGUID(5, 0, 0, 0)] =
        PPtr<GameObject>(ship.QueryComponent<Transform>()->GetInstanceID());
    EventRecordingManager server;
    settings->ApplyTo(server);
    StartServer(server);

    std::vector<uint8_t> payload;
    {
        BitstreamPacker out(payload);
        uint32_t group = 0, count = 0;
        TavloGUID guid(5, 0, 0, 0);
        uint8_t component = 255;
        Vector3f position;
        Quaternionf rotation = Quaternionf::identity();
        // The order of these writes is the message layout the manager reads: group, the GUID's
        // four words, component, position, rotation, count.
        out.Serialize(group);
        for (uint32_t& word : guid.data)
            out.Serialize(word);
        out.Serialize(component);
        out.Serialize(position, 0);
        out.Serialize(rotation, 0);
        out.Serialize(count);
    }
    LogCapture log;
    // The payload goes straight into the handler with the server's own address as sender, so no
    // second peer has to join.
    EXPECT_EQ(nullptr,
              server.NetworkInstantiateImpl(payload.data(), payload.size(), server.GetPeer().GetInternalID(), 0));
    EXPECT_EQ(1u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("found asset is not a prefab"));
}

TEST_F(NetworkManagerTest, StoredNetworkSettingsInTheManagerSlotPumpTheLayersManagerAndEndItAtQuit)
{
    // Once the game's settings sat in the network manager's slot, the player loop pumped them
    // instead of the layer's manager, which then never received anything.
    NetworkManagerSettings* settings = Keep(NewSettings());
    EventRecordingManager server, client;
    SetNetworkManager(&server);
    StartServer(server);
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, ""));
    const uint64_t deadline = GetRakTime() + 10000;
    // The loop is written out because PumpUntil would call NetworkUpdate on the server itself.
    // Here the server is reached through the settings alone, so the join succeeds only if they
    // forward the update to the manager set above.
    while (!(client.IsClient() && server.GetConnectionCount() == 1) && GetRakTime() < deadline)
    {
        settings->NetworkUpdate();
        client.NetworkUpdate();
        // Waits briefly for a datagram rather than spinning.
        client.GetPeer().WaitForDatagram(2);
    }
    // Checked again, since the loop also ends when its ten seconds run out.
    EXPECT_TRUE(client.IsClient());
    EXPECT_EQ(1, server.GetConnectionCount());
    // The quit must be requested first: without it NetworkOnApplicationQuit leaves the session
    // running.
    GetInputManager().QuitApplication();
    settings->NetworkOnApplicationQuit();
    // The input manager is shared, so the request is withdrawn before other tests run.
    GetInputManager().CancelQuitApplication();
    EXPECT_FALSE(server.IsServer());
    // The server is a local of this test, so the global slot must let go of it before it is
    // destroyed.
    SetNetworkManager(nullptr);
}
} // namespace legacynettests
