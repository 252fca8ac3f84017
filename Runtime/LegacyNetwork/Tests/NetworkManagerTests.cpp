// Network managers talking to each other over loopback in one process: connections and their
// events, calls of network views by mode with the buffer for late joiners, view identifier batches,
// state synchronisation, and engine messages that lie about their contents.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The object model the program's tests run in.
class LegacyNetworkEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RuntimeInitialize();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
        if (MessageIdentifier::GetRegisteredMessages() == nullptr)
            MessageIdentifier::StaticInitialize(nullptr);
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        MessageHandler::Get().ResolveCallbacks();
    }
    void TearDown() override
    {
        TypeManager::Get().CleanupAllTypes();
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
        RuntimeCleanup();
    }
};
const testing::Environment* const s_LegacyNetworkEnvironment =
    testing::AddGlobalTestEnvironment(new LegacyNetworkEnvironment());

// Records the connection events that a manager tells every object of.
class EventRecordingManager : public NetworkManager
{
public:
    std::vector<std::string> events;
    bool Heard(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

protected:
    void SendToAllNetworkViews(const MessageIdentifier& message, int argument) override
    {
        events.push_back(std::string(message.messageName) + " " + std::to_string(argument));
    }
};

// Pumps every manager until the condition holds; false after a generous bound.
bool PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done, int boundMs = 10000)
{
    const uint64_t deadline = GetRakTime() + uint64_t(boundMs);
    for (;;)
    {
        for (NetworkManager* manager : managers)
            manager->NetworkUpdate();
        if (done())
            return true;
        if (GetRakTime() > deadline)
            return false;
        managers.front()->GetPeer().WaitForDatagram(2);
    }
}

struct Call
{
    const NetworkView* view;
    std::string name;
    std::vector<uint8_t> parameters;
    int sender;
    NetworkViewID viewID;
};
std::vector<Call> s_Calls;

bool RecordCall(NetworkView& view, const std::string& name, const uint8_t* parameters, size_t size,
                const NetworkMessageInfo& info)
{
    s_Calls.push_back({&view, name, std::vector<uint8_t>(parameters, parameters + size), info.sender, info.viewID});
    return true;
}

std::vector<std::string> CallsOn(const NetworkView& view)
{
    std::vector<std::string> names;
    for (const Call& call : s_Calls)
        if (call.view == &view)
            names.push_back(call.name);
    return names;
}

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

NetworkView* MakeView(NetworkManager& manager, NetworkViewID id, Transform* observed = nullptr)
{
    NetworkView* view = Produce<NetworkView>();
    view->SetViewID(id);
    view->SetObserved(observed);
    manager.AddNetworkView(*view);
    return view;
}

class NetworkManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        RPCScriptLayer layer;
        layer.invoke = &RecordCall;
        SetRPCScriptLayer(layer);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        for (int id : m_NetworkedObjects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        SetRPCScriptLayer(RPCScriptLayer());
    }
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    void StartServer(EventRecordingManager& server, int connections = 8)
    {
        ASSERT_EQ(kNoError, server.InitializeServer(connections, 0, false));
        ASSERT_NE(0, server.GetPort());
    }
    void Join(EventRecordingManager& client, EventRecordingManager& server, const std::string& password = "")
    {
        const int before = server.GetConnectionCount();
        ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, password));
        ASSERT_TRUE(PumpUntil({&client, &server},
                              [&] { return client.IsClient() && server.GetConnectionCount() == before + 1; }));
    }
    // The Transform of a new inactive game object.
    Transform* NewTransform()
    {
        GameObject& go = CreateGameObjectWithHideFlags("Observed", false, 0, "Transform", nullptr);
        m_GameObjects.push_back(&go);
        return go.QueryComponent<Transform>();
    }
    // An inactive game object whose network view has the identifier and is known to the manager;
    // the game object's instance ID, so that a test can see whether it still exists.
    int NetworkedObject(NetworkManager& manager, NetworkViewID id)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Networked", false, 0, "Transform", "NetworkView", nullptr);
        m_NetworkedObjects.push_back(go.GetInstanceID());
        NetworkView* view = go.QueryComponent<NetworkView>();
        view->SetViewID(id);
        manager.AddNetworkView(*view);
        return go.GetInstanceID();
    }
    static bool Exists(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    std::vector<int> m_NetworkedObjects;
};
} // namespace

TEST_F(NetworkManagerTest, AClientWithThePasswordJoinsAsTheNextPlayerAndEverySideHearsEachStep)
{
    LogCapture log;
    EventRecordingManager server, wrong, first, second;
    server.SetIncomingPassword("swordfish");
    StartServer(server, 4);
    EXPECT_TRUE(server.IsServer());
    EXPECT_EQ(0, server.GetPlayerID());
    EXPECT_EQ(std::vector<std::string>{"OnServerInitialized 0"}, server.events);

    ASSERT_EQ(kNoError, wrong.Connect("127.0.0.1", server.GetPort(), 0, "sword fish"));
    ASSERT_TRUE(PumpUntil({&wrong, &server}, [&] { return !wrong.events.empty(); }));
    EXPECT_EQ(std::vector<std::string>{"OnFailedToConnect 23"}, wrong.events);
    EXPECT_EQ(kDisconnected, wrong.GetPeerType());
    EXPECT_EQ(0, server.GetConnectionCount());

    Join(first, server, "swordfish");
    Join(second, server, "swordfish");
    EXPECT_EQ(1, first.GetPlayerID());
    EXPECT_EQ(2, second.GetPlayerID());
    EXPECT_EQ(std::vector<std::string>{"OnConnectedToServer 0"}, first.events);
    EXPECT_EQ((std::vector<std::string>{"OnServerInitialized 0", "OnPlayerConnected 1", "OnPlayerConnected 2"}),
              server.events);
    std::vector<int32_t> players(size_t(server.GetConnectionCount()));
    server.GetConnections(players.data());
    EXPECT_EQ((std::vector<int32_t>{1, 2}), players);
    EXPECT_EQ("127.0.0.1", first.GetIPAddress(0));
    EXPECT_EQ(server.GetPort(), first.GetPort(0));
    EXPECT_EQ(first.GetGUID(), server.GetGUID(1));
    EXPECT_EQ(first.GetPort(), server.GetPort(1));
    EXPECT_EQ("0", server.GetGUID(7));
    EXPECT_EQ("", server.GetIPAddress(7));

    // A client that leaves is gone from the server's table; the other stays.
    first.Disconnect(200, true);
    EXPECT_TRUE(first.Heard("OnDisconnectedFromServer 19"));
    EXPECT_EQ(-1, first.GetPlayerID());
    ASSERT_TRUE(PumpUntil({&server, &second}, [&] { return server.Heard("OnPlayerDisconnected 1"); }));
    ASSERT_EQ(1, server.GetConnectionCount());
    server.GetConnections(players.data());
    EXPECT_EQ(2, players[0]);

    // A server that shuts down takes its clients with it.
    server.Disconnect(200, true);
    ASSERT_TRUE(PumpUntil({&second}, [&] { return second.Heard("OnDisconnectedFromServer 19"); }));
    EXPECT_EQ(kDisconnected, second.GetPeerType());
    EXPECT_EQ(0, second.GetConnectionCount());

    // Neither password ever reached the log.
    EXPECT_EQ(std::string::npos, log.Text().find("swordfish"));
    EXPECT_EQ(std::string::npos, log.Text().find("sword fish"));
}

TEST_F(NetworkManagerTest, ServersOnAPortInUseAndConnectionsToNothingFailAndSayWhy)
{
    LogCapture log;
    EventRecordingManager server, another, client;
    StartServer(server);
    EXPECT_EQ(kCreateSocketOrThreadFailure,
              another.InitializeServer(4, static_cast<unsigned short>(server.GetPort()), false));
    EXPECT_NE(std::string::npos,
              log.Text().find("Failed to initialize network interface. Is the listen port already in use?"));
    EXPECT_EQ(kDisconnected, another.GetPeerType());

    EXPECT_EQ(kIncorrectParameters, client.Connect("no.such.host", 25000, 0, ""));
    EXPECT_EQ(kEmptyConnectTarget, client.Connect(std::vector<std::string>{}, 25000, 0, ""));

    // Of several hosts, the one that answers the ping is connected to.
    ASSERT_EQ(kNoError, client.Connect(std::vector<std::string>{"127.0.0.1", "127.0.0.1"}, server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.IsClient(); }));
    EXPECT_EQ(1, server.GetConnectionCount());
}

TEST_F(NetworkManagerTest, SimulationsSetThePeersLinkAndStatisticsNameTheConnectionAsked)
{
    EventRecordingManager server, client;
    struct Case
    {
        NetworkSimulation simulation;
        double rate;
        unsigned ping, variance;
    };
    for (const Case& c : {Case{kBroadband, 1000000, 20, 0}, Case{kDSL, 700000, 40, 0}, Case{kISDN, 128000, 60, 0},
                          Case{kDialUp, 56000, 150, 100}, Case{NetworkSimulation(7), 0, 0, 0},
                          Case{kNoSimulation, 0, 0, 0}})
    {
        client.SetSimulation(kDialUp);
        client.SetSimulation(c.simulation);
        const RakPeer::NetworkSimulator& link = client.GetPeer().GetNetworkSimulator();
        EXPECT_EQ(c.rate, link.maxSendBPS) << c.simulation;
        EXPECT_EQ(c.ping, link.minExtraPingMs) << c.simulation;
        EXPECT_EQ(c.variance, link.extraPingVarianceMs) << c.simulation;
    }

    EXPECT_EQ("", server.GetStats(0)); // neither server nor client
    StartServer(server);
    EXPECT_EQ("", server.GetStats(0)); // nobody connected
    // A client on a simulated broadband link still joins, and its traffic is counted on both sides.
    client.SetSimulation(kBroadband);
    Join(client, server);
    const std::string onServer = server.GetStats(0);
    EXPECT_EQ(0u, onServer.find("Player 0\nMessages sent: ")) << onServer;
    EXPECT_EQ(std::string::npos, onServer.find("Messages received: 0\n")) << onServer;
    EXPECT_EQ("", server.GetStats(1));
    EXPECT_EQ("", server.GetStats(-1));
    const std::string onClient = client.GetStats(5);
    EXPECT_EQ(0u, onClient.find("Messages sent: ")) << onClient;
    EXPECT_NE(std::string::npos, onClient.find("Datagrams lost by the simulator: 0\n")) << onClient;
    client.Disconnect(0, true);
    EXPECT_EQ("", client.GetStats(0));
}

TEST_F(NetworkManagerTest, ScriptCallNamesReachEveryPeerButTheEnginesOwnNamesStayTheEngines)
{
    NetworkManager before;
    // From another thread, as a script class may be cached while loading: a manager takes the name
    // over at its next update.
    std::thread loader([] { NetworkManager::RegisterScriptRPC("Jump"); });
    loader.join();
    NetworkManager after;
    before.NetworkUpdate();
    EXPECT_TRUE(before.GetPeer().IsRemoteProcedureCallRegistered("Jump"));
    EXPECT_TRUE(after.GetPeer().IsRemoteProcedureCallRegistered("Jump"));
    for (const char* refused : {"__RPCNetworkDestroy", "__RPCNetworkInstantiate", "bad\nname", ""})
    {
        NetworkManager::RegisterScriptRPC(refused);
        EXPECT_FALSE(NetworkManager::IsScriptRPCRegistered(refused)) << refused;
    }
    NetworkManager::RegisterScriptRPC(nullptr);
    EXPECT_FALSE(after.GetPeer().IsRemoteProcedureCallRegistered("bad\nname"));

    // A registered name reaches the view as an unregistered one does.
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    const NetworkViewID id{0, 4, NetworkViewID::kSceneID};
    NetworkView* target = Keep(MakeView(server, id));
    NetworkView* sender = Keep(MakeView(client, id));
    sender->SendRPC("Jump", 0, {});
    sender->SendRPC("Duck", 0, {});
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return CallsOn(*target).size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"Jump", "Duck"}), CallsOn(*target));
}

TEST_F(NetworkManagerTest, ACallsBlockPacksItsViewIDModeAndRelayBitBeforeItsParameterBytes)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    const NetworkViewID id{0, 1, NetworkViewID::kSceneID}; // compact: 00 04
    NetworkView* onServer = Keep(MakeView(server, id));
    NetworkView* onClient = Keep(MakeView(client, id));
    // The call blocks of the RPC messages leaving the client (after the datagram's six header bytes,
    // the message's identifier, flags, its time stamp when flagged, and the name's length and text).
    std::vector<std::vector<uint8_t>> blocks;
    client.GetPeer().SetSendFilter(
        [&blocks](std::vector<uint8_t>& datagram)
        {
            if (datagram.size() < 18 || datagram[1] != 6 || datagram[6] != ID_RPC)
                return 1;
            const size_t name = (datagram[7] & 1) != 0 ? 16 : 8;
            blocks.emplace_back(datagram.begin() + ptrdiff_t(name + 1 + datagram[name]), datagram.end());
            return 1;
        });
    onClient->SendRPC("Hit", 0, {0xAB});
    onClient->SendRPCToPlayer("Hit", 0, {0xAB});
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return CallsOn(*onServer).size() == 2; }));
    ASSERT_GE(blocks.size(), 2u); // (a resend repeats a block later)
    // Mode 000, then 1010 1011: 000 10101 | 011 padding.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x04, 0x15, 0x60}), blocks[0]);
    // Mode 011, relay bit 0, then the byte: 0110 1010 | 1011 padding.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x04, 0x6A, 0xB0}), blocks[1]);
    for (const Call& call : s_Calls)
        EXPECT_EQ(std::vector<uint8_t>{0xAB}, call.parameters);
}

TEST_F(NetworkManagerTest, CallsReachTheViewsTheirModeNamesInOrderAndBufferedOnesReachALateJoiner)
{
    EventRecordingManager server, a, b, late;
    StartServer(server);
    Join(a, server);
    Join(b, server);
    const NetworkViewID sceneView{0, 1, NetworkViewID::kSceneID};
    NetworkView* onServer = Keep(MakeView(server, sceneView));
    NetworkView* onA = Keep(MakeView(a, sceneView));
    NetworkView* onB = Keep(MakeView(b, sceneView));
    const std::vector<NetworkManager*> all = {&server, &a, &b};

    // To the server only, in the order sent.
    for (int i = 0; i < 10; ++i)
        onA->SendRPC("ToServer", 0, {uint8_t(i), 0xEE});
    ASSERT_TRUE(PumpUntil(all, [&] { return CallsOn(*onServer).size() == 10; }));
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ((std::vector<uint8_t>{uint8_t(i), 0xEE}), s_Calls[size_t(i)].parameters);
        EXPECT_EQ(1, s_Calls[size_t(i)].sender);
        EXPECT_EQ(sceneView, s_Calls[size_t(i)].viewID);
    }
    s_Calls.clear();

    // To all: here first, then on every other peer through the server.
    onA->SendRPC("ToAll", 2, {7});
    EXPECT_EQ(std::vector<std::string>{"ToAll"}, CallsOn(*onA));
    ASSERT_TRUE(PumpUntil(all, [&] { return CallsOn(*onServer).size() == 1 && CallsOn(*onB).size() == 1; }));
    for (const Call& call : s_Calls)
    {
        // The server heard it from the first client, the second client from the server.
        if (call.view != onA)
        {
            EXPECT_EQ(call.view == onServer ? 1 : 0, call.sender);
        }
    }
    // A client's call for another client goes through the server, which does not run it.
    onA->SendRPCToPlayer("ToB", b.GetPlayerID(), {5});
    ASSERT_TRUE(PumpUntil(all, [&] { return CallsOn(*onB).size() == 2; }));
    EXPECT_EQ("ToB", CallsOn(*onB).back());
    EXPECT_EQ(std::vector<uint8_t>{5}, s_Calls.back().parameters);
    EXPECT_EQ(std::vector<std::string>{"ToAll"}, CallsOn(*onServer));
    s_Calls.clear();

    // A buffered call to the others reaches the clients now and a player who joins later.
    onServer->SendRPC("Buffered", 1 | 4, {9, 9});
    onServer->SendRPC("NotBuffered", 1, {});
    EXPECT_EQ(1u, server.GetBufferedRPCCount());
    ASSERT_TRUE(PumpUntil(all, [&] { return CallsOn(*onA).size() == 2 && CallsOn(*onB).size() == 2; }));
    EXPECT_TRUE(CallsOn(*onServer).empty());
    NetworkView* onLate = Keep(MakeView(late, sceneView));
    Join(late, server);
    ASSERT_TRUE(PumpUntil({&server, &late}, [&] { return !CallsOn(*onLate).empty(); }));
    EXPECT_EQ(std::vector<std::string>{"Buffered"}, CallsOn(*onLate));
    EXPECT_EQ(0, s_Calls.back().sender);

    // A client removes only its own buffered calls; the server may remove any.
    a.RemoveRPCs(-1, NetworkViewID::GetUnassignedViewID(), ~0u);
    onA->SendRPC("Marker", 0, {});
    ASSERT_TRUE(PumpUntil(all, [&] { return CallsOn(*onServer).size() == 1; }));
    EXPECT_EQ(1u, server.GetBufferedRPCCount());
    server.RemoveRPCs(-1, NetworkViewID::GetUnassignedViewID(), ~0u);
    EXPECT_EQ(0u, server.GetBufferedRPCCount());

    // Without a connection nothing is sent, and the log says why.
    LogCapture log;
    EventRecordingManager alone;
    NetworkView* offline = Keep(MakeView(alone, sceneView));
    offline->SendRPC("Nowhere", 0, {});
    EXPECT_EQ(0u, log.Text().find("Can't send RPC function since no connection was started."));
}

TEST_F(NetworkManagerTest, ViewIDsComeFromEachPlayersBatchesAndARunDryClientGetsNoneUntilMoreArrive)
{
    LogCapture log;
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);

    const NetworkViewID first = server.AllocateViewID();
    EXPECT_EQ(1u, first.m_ID);
    EXPECT_EQ(0, server.GetNetworkViewIDOwner(first));

    // The client's initialisation brought two batches of 50: a hundred identifiers it owns.
    std::vector<NetworkViewID> ids;
    for (int i = 0; i < 100; ++i)
        ids.push_back(client.AllocateViewID());
    for (const NetworkViewID& id : ids)
    {
        ASSERT_NE(0u, id.m_ID);
        EXPECT_TRUE(client.WasViewIdAllocatedByMe(id));
        EXPECT_EQ(1, server.GetNetworkViewIDOwner(id));
        EXPECT_FALSE(server.WasViewIdAllocatedByMe(id));
    }
    EXPECT_EQ(ids.size(), size_t(std::unique(ids.begin(), ids.end()) - ids.begin()));
    // Their batches were asked for but have not arrived: the client has none left.
    log.Clear();
    EXPECT_EQ(NetworkViewID::GetUnassignedViewID(), client.AllocateViewID());
    EXPECT_NE(std::string::npos, log.Text().find("Failed to allocate view id because no NetworkView's were available"));
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.m_ViewIDAllocator.GetPendingBatchRequests() == 0; }));
    const NetworkViewID more = client.AllocateViewID();
    ASSERT_NE(0u, more.m_ID);
    EXPECT_EQ(1, server.GetNetworkViewIDOwner(more));
}

TEST_F(NetworkManagerTest, AnObservedTransformFollowsItsOwnerAndNobodyElse)
{
    EventRecordingManager server, owner, other;
    StartServer(server);
    Join(owner, server);
    Join(other, server);
    server.m_Sendrate = 1000;
    owner.m_Sendrate = 1000;
    other.m_Sendrate = 1000;

    // A view the server owns (a scene view) and one the first client allocated.
    const NetworkViewID sceneID{0, 3, NetworkViewID::kSceneID};
    const NetworkViewID ownedID = owner.AllocateViewID();
    Transform* sceneOnServer = NewTransform();
    Transform* sceneOnOwner = NewTransform();
    Transform* ownedOnOwner = NewTransform();
    Transform* ownedOnServer = NewTransform();
    Transform* ownedOnOther = NewTransform();
    Keep(MakeView(server, sceneID, sceneOnServer));
    Keep(MakeView(owner, sceneID, sceneOnOwner));
    Keep(MakeView(owner, ownedID, ownedOnOwner));
    Keep(MakeView(server, ownedID, ownedOnServer));
    Keep(MakeView(other, ownedID, ownedOnOther));
    Transform* sceneOnOther = NewTransform();
    Keep(MakeView(other, sceneID, sceneOnOther));

    sceneOnServer->SetLocalPosition(Vector3f(1, 2, 3));
    ownedOnOwner->SetLocalPosition(Vector3f(-4, 5, 6));
    ownedOnOwner->SetLocalScale(Vector3f(2, 2, 2));
    const std::vector<NetworkManager*> all = {&server, &owner, &other};
    ASSERT_TRUE(PumpUntil(all,
                          [&]
                          {
                              return sceneOnOwner->GetLocalPosition() == Vector3f(1, 2, 3) &&
                                     sceneOnOther->GetLocalPosition() == Vector3f(1, 2, 3) &&
                                     ownedOnServer->GetLocalPosition() == Vector3f(-4, 5, 6) &&
                                     ownedOnOther->GetLocalPosition() == Vector3f(-4, 5, 6);
                          }));
    EXPECT_EQ(Vector3f(2, 2, 2), ownedOnOther->GetLocalScale());

    // Moving the copy on a peer that does not own the view changes nothing elsewhere.
    ownedOnOther->SetLocalPosition(Vector3f(100, 0, 0));
    ownedOnOwner->SetLocalPosition(Vector3f(7, 7, 7));
    ASSERT_TRUE(PumpUntil(all, [&] { return ownedOnOther->GetLocalPosition() == Vector3f(7, 7, 7); }));
    EXPECT_EQ(Vector3f(7, 7, 7), ownedOnServer->GetLocalPosition());
}

TEST_F(NetworkManagerTest, AReliableViewSendsOnlyWhatChangedAfterItsInitialStateAndAnUnreliableOneSendsItWhole)
{
    const NetworkViewID id{0, 1, NetworkViewID::kSceneID}; // compact: 2 bytes
    Transform* moved = NewTransform();
    moved->SetLocalPosition(Vector3f(1, 2, 3));
    NetworkView* view = Keep(MakeView(GetNetworkManager(), id, moved));
    std::vector<uint8_t> message;

    // Mode 1: the initial state sends the values that are not zero; an update only the changes.
    view->SetStateSynchronization(1);
    view->PackStateMessage(kInitialState, message);
    view->CommitSentState();
    // Three position values and the rotation's w and three scale values: 7 × 33 bits and 3 markers.
    EXPECT_EQ(3u + (7 * 33 + 3 + 7) / 8, message.size());
    EXPECT_EQ(kInitialState, message[0]);
    EXPECT_FALSE(view->PackStateMessage(kViewStateUpdate, message));
    EXPECT_EQ(3u + 2, message.size()); // ten markers
    moved->SetLocalPosition(Vector3f(1, 2.5f, 3));
    EXPECT_TRUE(view->PackStateMessage(kViewStateUpdate, message));
    EXPECT_EQ(3u + (33 + 9 + 7) / 8, message.size());
    const std::vector<uint8_t> update = message;

    // A copy decodes it against its own last state, but only after an initial state.
    Transform* copy = NewTransform();
    NetworkView* copyView = Keep(MakeView(GetNetworkManager(), id, copy));
    NetworkMessageInfo info;
    {
        LogCapture log;
        copyView->UnpackStateMessage(kViewStateUpdate, update.data() + 3, update.size() - 3, info);
        EXPECT_NE(std::string::npos, log.Text().find("but no initial state has ever been sent"));
        EXPECT_EQ(Vector3f(0, 0, 0), copy->GetLocalPosition());
    }
    moved->SetLocalPosition(Vector3f(1, 2, 3));
    view->PackStateMessage(kInitialState, message);
    copyView->UnpackStateMessage(kInitialState, message.data() + 3, message.size() - 3, info);
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetLocalPosition());
    copyView->UnpackStateMessage(kViewStateUpdate, update.data() + 3, update.size() - 3, info);
    EXPECT_EQ(Vector3f(1, 2.5f, 3), copy->GetLocalPosition());
    EXPECT_EQ(Vector3f(1, 1, 1), copy->GetLocalScale());

    // Mode 2: every update is the whole state, and is taken without an initial state.
    view->SetStateSynchronization(2);
    EXPECT_TRUE(view->PackStateMessage(kViewStateUpdate, message));
    EXPECT_EQ(3u + 40, message.size());
    Transform* other = NewTransform();
    NetworkView* otherView = Keep(MakeView(GetNetworkManager(), id, other));
    otherView->SetStateSynchronization(2);
    otherView->UnpackStateMessage(kViewStateUpdate, message.data() + 3, message.size() - 3, info);
    EXPECT_EQ(Vector3f(1, 2, 3), other->GetLocalPosition());
}

TEST_F(NetworkManagerTest, UnreliableViewsUpdatesTravelUnreliablyAndTheirInitialStateReliably)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    server.m_Sendrate = 1000;
    const NetworkViewID id{0, 2, NetworkViewID::kSceneID};
    Transform* onServer = NewTransform();
    Transform* onClient = NewTransform();
    NetworkView* sent = Keep(MakeView(server, id, onServer));
    NetworkView* received = Keep(MakeView(client, id, onClient));
    sent->SetStateSynchronization(2);
    received->SetStateSynchronization(2);
    // Which datagram kind (reliable 6, unreliable 12) carried each state message.
    std::vector<std::pair<int, int>> kinds;
    server.GetPeer().SetSendFilter(
        [&kinds](std::vector<uint8_t>& datagram)
        {
            if (datagram.size() > 6 && (datagram[6] == kInitialState || datagram[6] == kViewStateUpdate))
                kinds.emplace_back(datagram[1], datagram[6]);
            return 1;
        });
    onServer->SetLocalPosition(Vector3f(4, 4, 4));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return onClient->GetLocalPosition() == Vector3f(4, 4, 4); }));
    onServer->SetLocalPosition(Vector3f(5, 5, 5));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return onClient->GetLocalPosition() == Vector3f(5, 5, 5); }));
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ((std::pair<int, int>(6, kInitialState)), kinds.front());
    int updates = 0;
    for (const auto& [kind, message] : kinds)
    {
        // (A resent initial state is reliable too.)
        EXPECT_EQ(message == kInitialState ? 6 : 12, kind) << message;
        updates += message == kViewStateUpdate;
    }
    EXPECT_GT(updates, 0);
}

TEST_F(NetworkManagerTest, ADestroyReachesEveryPeerAndAClientDestroysOnlyWhatItOwns)
{
    // Objects go in the frame's delayed-call pass, as a script's destroy does.
    DelayedCallManager* calls = Produce<DelayedCallManager>();
    Object* const installedCalls = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
    struct Restore
    {
        Object* installed;
        DelayedCallManager* calls;
        ~Restore()
        {
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, installed);
            DestroySingleObject(calls);
        }
    } restore{installedCalls, calls};
    const auto frame = [calls] { calls->Update(DelayedCallManager::kRunDynamicFrameRate); };

    EventRecordingManager server, a, b;
    StartServer(server);
    Join(a, server);
    Join(b, server);
    // Pumps the peers and runs frames until the condition holds.
    const auto PumpFramesUntil = [&](const std::function<bool()>& done)
    {
        return PumpUntil({&server, &a, &b},
                         [&]
                         {
                             frame();
                             return done();
                         });
    };
    const NetworkViewID ofServer = server.AllocateViewID();
    const NetworkViewID ofA = a.AllocateViewID();
    const NetworkViewID ofB = b.AllocateViewID();
    ASSERT_EQ(a.GetPlayerID(), server.GetNetworkViewIDOwner(ofA));
    struct Copies
    {
        int server, a, b;
    };
    const auto everywhere = [&](NetworkViewID id)
    { return Copies{NetworkedObject(server, id), NetworkedObject(a, id), NetworkedObject(b, id)}; };
    const Copies serverObject = everywhere(ofServer), aObject = everywhere(ofA), bObject = everywhere(ofB);

    // A client asking for another's object loses its own copy only: the server refuses the rest.
    {
        LogCapture log;
        a.DestroyDelayed(ofServer);
        EXPECT_TRUE(Exists(serverObject.a));
        frame();
        EXPECT_FALSE(Exists(serverObject.a));
        ASSERT_TRUE(PumpFramesUntil([&] { return log.Text().find("who does not own it") != std::string::npos; }));
        EXPECT_TRUE(Exists(serverObject.server));
        EXPECT_TRUE(Exists(serverObject.b));
        a.DestroyPlayerObjects(b.GetPlayerID());
        EXPECT_NE(std::string::npos, log.Text().find("A client can only destroy his own player objects"));
        EXPECT_TRUE(Exists(bObject.a));
    }
    // A client's own objects go on every peer, through the server.
    a.DestroyPlayerObjects(a.GetPlayerID());
    frame();
    EXPECT_FALSE(Exists(aObject.a));
    ASSERT_TRUE(PumpFramesUntil([&] { return !Exists(aObject.server) && !Exists(aObject.b); }));
    // The server may destroy any object; the player's other objects stay.
    server.DestroyPlayerObjects(b.GetPlayerID());
    frame();
    EXPECT_FALSE(Exists(bObject.server));
    ASSERT_TRUE(PumpFramesUntil([&] { return !Exists(bObject.a) && !Exists(bObject.b); }));
    EXPECT_TRUE(Exists(serverObject.server));
    EXPECT_TRUE(Exists(serverObject.b));
    {
        LogCapture log;
        server.DestroyPlayerObjects(a.GetPlayerID());
        EXPECT_NE(std::string::npos, log.Text().find("No objects for the given player ID were deleted 1"));
        frame();
        server.DestroyDelayed(ofA);
        EXPECT_NE(std::string::npos, log.Text().find("associate network view was not found"));
    }
}

TEST_F(NetworkManagerTest, APlayerOutOfAViewsScopeGetsNoStateUntilItIsBackInScope)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    server.m_Sendrate = 1000;
    client.m_Sendrate = 1000;
    const NetworkViewID hiddenID{0, 1, NetworkViewID::kSceneID}, markerID{0, 2, NetworkViewID::kSceneID};
    Transform* hiddenOnServer = NewTransform();
    Transform* hiddenOnClient = NewTransform();
    Transform* markerOnServer = NewTransform();
    Transform* markerOnClient = NewTransform();
    NetworkView* hidden = Keep(MakeView(server, hiddenID, hiddenOnServer));
    Keep(MakeView(server, markerID, markerOnServer));
    Keep(MakeView(client, hiddenID, hiddenOnClient));
    Keep(MakeView(client, markerID, markerOnClient));
    {
        LogCapture log;
        EXPECT_FALSE(hidden->SetPlayerScope(7, false));
        EXPECT_NE(std::string::npos, log.Text().find("Player index 7 not found when setting scope"));
        hidden->SetGroup(32);
        EXPECT_NE(std::string::npos, log.Text().find("Groups must be between 0 and 31."));
        EXPECT_EQ(0u, hidden->m_Group);
    }
    ASSERT_TRUE(hidden->SetPlayerScope(client.GetPlayerID(), false));

    // The hidden view comes first in each pass, so once the marker's state is there, the hidden one's
    // would have been too.
    hiddenOnServer->SetLocalPosition(Vector3f(1, 1, 1));
    markerOnServer->SetLocalPosition(Vector3f(2, 2, 2));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return markerOnClient->GetLocalPosition() == Vector3f(2, 2, 2); }));
    EXPECT_EQ(Vector3f(0, 0, 0), hiddenOnClient->GetLocalPosition());
    ASSERT_TRUE(hidden->SetPlayerScope(client.GetPlayerID(), true));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return hiddenOnClient->GetLocalPosition() == Vector3f(1, 1, 1); }));
}

TEST_F(NetworkManagerTest, APlayerBackInScopeGetsTheWholeStateNotChangesAgainstWhatItMissed)
{
    EventRecordingManager server, seen, hidden;
    StartServer(server);
    Join(seen, server);
    Join(hidden, server);
    server.m_Sendrate = 1000;
    const NetworkViewID id{0, 3, NetworkViewID::kSceneID};
    Transform* source = NewTransform();
    Transform* onSeen = NewTransform();
    Transform* onHidden = NewTransform();
    NetworkView* view = Keep(MakeView(server, id, source));
    Keep(MakeView(seen, id, onSeen));
    Keep(MakeView(hidden, id, onHidden));
    const std::vector<NetworkManager*> all = {&server, &seen, &hidden};
    source->SetLocalPosition(Vector3f(1, 1, 1));
    ASSERT_TRUE(PumpUntil(all, [&] { return onHidden->GetLocalPosition() == Vector3f(1, 1, 1); }));

    // While one player is out of scope the others get the changes.
    ASSERT_TRUE(view->SetPlayerScope(hidden.GetPlayerID(), false));
    source->SetLocalPosition(Vector3f(2, 2, 2));
    ASSERT_TRUE(PumpUntil(all, [&] { return onSeen->GetLocalPosition() == Vector3f(2, 2, 2); }));
    // Back in scope, with only y changing now: an update against the others' state would leave x and z
    // at what this player had before.
    ASSERT_TRUE(view->SetPlayerScope(hidden.GetPlayerID(), true));
    source->SetLocalPosition(Vector3f(2, 5, 2));
    ASSERT_TRUE(PumpUntil(all,
                          [&]
                          {
                              return onSeen->GetLocalPosition() == Vector3f(2, 5, 2) &&
                                     onHidden->GetLocalPosition().y == 5;
                          }));
    EXPECT_EQ(Vector3f(2, 5, 2), onHidden->GetLocalPosition());
}

TEST_F(NetworkManagerTest, AnInstantiatedPrefabAppearsOnEveryPeerWithItsOwnersViewIDs)
{
    // A listed prefab: a root with a network view and a child with another.
    GameObject& prefab = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", "NetworkView", nullptr);
    GameObject& turret = CreateGameObjectWithHideFlags("Turret", false, 0, "Transform", "NetworkView", nullptr);
    turret.QueryComponent<Transform>()->SetParent(prefab.QueryComponent<Transform>());
    m_NetworkedObjects.push_back(prefab.GetInstanceID());
    GameObject& unlisted = CreateGameObjectWithHideFlags("Rock", false, 0, "Transform", nullptr);
    m_NetworkedObjects.push_back(unlisted.GetInstanceID());
    const TavloGUID guid(1, 2, 3, 4);
    const std::map<TavloGUID, int> prefabs = {{guid, prefab.GetInstanceID()}};

    EventRecordingManager server, a, late;
    for (NetworkManager* manager : {&server, &a, &late})
        manager->SetAssetToPrefab(prefabs);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, a.Instantiate(prefab, Vector3f(), Quaternionf::identity(), 0));
        EXPECT_NE(std::string::npos, log.Text().find("Failed Network.Instantiate because we are not connected."));
    }
    StartServer(server);
    Join(a, server);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, a.Instantiate(unlisted, Vector3f(), Quaternionf::identity(), 0));
        EXPECT_NE(std::string::npos, log.Text().find("The object Rock must be a prefab in the project view."));
    }

    // The copy exists here at once; its views hold this player's identifiers, root first.
    Object* made = a.Instantiate(*prefab.QueryComponent<NetworkView>(), Vector3f(1, 2, 3), Quaternionf::identity(), 0);
    NetworkView* rootView = dynamic_cast<NetworkView*>(made);
    ASSERT_NE(nullptr, rootView);
    m_NetworkedObjects.push_back(rootView->GetGameObjectPtr()->GetInstanceID());
    const NetworkViewID rootID = rootView->GetViewID();
    const NetworkViewID childID{0, rootID.m_ID + 1, NetworkViewID::kAllocatedID};
    EXPECT_EQ(a.GetPlayerID(), server.GetNetworkViewIDOwner(rootID));
    EXPECT_EQ(rootView, a.ViewIDToNetworkView(rootID));
    EXPECT_NE(nullptr, a.ViewIDToNetworkView(childID));
    EXPECT_EQ(Vector3f(1, 2, 3), rootView->GetGameObjectPtr()->QueryComponent<Transform>()->GetLocalPosition());

    // The server makes its own copy and keeps the call for players who join later.
    const auto copyOn = [&](NetworkManager& manager) { return manager.ViewIDToNetworkView(rootID); };
    ASSERT_TRUE(PumpUntil({&server, &a}, [&] { return copyOn(server) != nullptr; }));
    m_NetworkedObjects.push_back(copyOn(server)->GetGameObjectPtr()->GetInstanceID());
    EXPECT_NE(nullptr, server.ViewIDToNetworkView(childID));
    EXPECT_EQ(Vector3f(1, 2, 3), copyOn(server)->GetGameObjectPtr()->QueryComponent<Transform>()->GetLocalPosition());
    Join(late, server);
    ASSERT_TRUE(PumpUntil({&server, &a, &late}, [&] { return copyOn(late) != nullptr; }));
    m_NetworkedObjects.push_back(copyOn(late)->GetGameObjectPtr()->GetInstanceID());
    EXPECT_NE(nullptr, late.ViewIDToNetworkView(childID));

    // A client may not create objects with identifiers it does not own.
    std::vector<uint8_t> forged;
    {
        BitstreamPacker out(forged);
        uint32_t group = 0, count = 1;
        TavloGUID named = guid;
        uint8_t whole = 255;
        Vector3f position;
        Quaternionf rotation = Quaternionf::identity();
        NetworkViewID serverOwned = server.AllocateViewID();
        out.Serialize(group);
        for (uint32_t& word : named.data)
            out.Serialize(word);
        out.Serialize(whole);
        out.Serialize(position, 0);
        out.Serialize(rotation, 0);
        out.Serialize(count);
        out.Serialize(serverOwned);
    }
    LogCapture log;
    Packet packet;
    packet.systemAddress = a.GetPeer().GetInternalID();
    packet.data = RakPeer::MakeRPCMessage("__RPCNetworkInstantiate", forged.data(), forged.size(), nullptr);
    server.ProcessPacket(packet);
    EXPECT_NE(std::string::npos, log.Text().find("which it does not own"));
}

TEST_F(NetworkManagerTest, ACopiedViewKeepsItsIdentifierModeAndObservesTheCopysOwnComponent)
{
    GameObject& go = CreateGameObjectWithHideFlags("Ship", false, 0, "Transform", "NetworkView", nullptr);
    m_NetworkedObjects.push_back(go.GetInstanceID());
    NetworkView* view = go.QueryComponent<NetworkView>();
    view->SetViewID({0, 7, NetworkViewID::kSceneID});
    view->SetStateSynchronization(2);
    view->SetObserved(go.QueryComponent<Transform>());

    GameObject* copy = dynamic_cast<GameObject*>(CloneObject(go));
    ASSERT_NE(nullptr, copy);
    m_NetworkedObjects.push_back(copy->GetInstanceID());
    const NetworkView* copied = copy->QueryComponent<NetworkView>();
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ((NetworkViewID{0, 7, NetworkViewID::kSceneID}), copied->GetViewID());
    EXPECT_EQ(2, copied->m_StateSynchronization);
    EXPECT_EQ(copy->QueryComponent<Transform>(), copied->GetObserved());
}

TEST_F(NetworkManagerTest, SecurityIsRefusedWhileThePeerRunsAndReportedMissingOtherwise)
{
    EventRecordingManager server;
    {
        LogCapture log;
        server.InitializeSecurity();
        EXPECT_NE(std::string::npos, log.Text().find("Secure connections are not available in this player"));
    }
    StartServer(server);
    LogCapture log;
    server.InitializeSecurity();
    EXPECT_NE(std::string::npos, log.Text().find("You may not be connected when initializing security layer."));
}

TEST_F(NetworkManagerTest, RemovingBufferedCallsMatchesGroupViewAndSender)
{
    EventRecordingManager server;
    StartServer(server);
    const NetworkViewID first{0, 1, NetworkViewID::kSceneID}, second{0, 2, NetworkViewID::kSceneID};
    NetworkView* one = Keep(MakeView(server, first));
    NetworkView* two = Keep(MakeView(server, second));
    struct Case
    {
        int player;
        NetworkViewID view;
        unsigned mask;
        size_t left;
    };
    const NetworkViewID any = NetworkViewID::GetUnassignedViewID();
    for (const Case& c : std::vector<Case>{{-1, any, 0u, 3},
                                           {-1, any, ~0u, 0},
                                           {-1, first, ~0u, 1},
                                           {-1, any, 1u << 3, 2},
                                           {1, any, ~0u, 3},
                                           {0, second, 1u, 2},
                                           {0, first, 1u << 3, 2}})
    {
        server.RemoveRPCs(-1, any, ~0u);
        one->m_Group = 0;
        one->SendRPC("A", 1 | 4, {});
        one->m_Group = 3;
        one->SendRPC("B", 1 | 4, {});
        two->m_Group = 0;
        two->SendRPC("C", 1 | 4, {});
        ASSERT_EQ(3u, server.GetBufferedRPCCount());
        server.RemoveRPCs(c.player, c.view, c.mask);
        EXPECT_EQ(c.left, server.GetBufferedRPCCount())
            << "player " << c.player << ", " << c.view.ToString() << ", mask " << c.mask;
    }
}

TEST_F(NetworkManagerTest, SceneViewIDsAreNumberedAboveTheHighestAndDuplicatesOrZeroAreReplaced)
{
    NetworkManager manager;
    EXPECT_EQ((NetworkViewID{0, 1, NetworkViewID::kSceneID}), manager.AllocateSceneViewID());
    NetworkView* one = Keep(MakeView(manager, {0, 1, NetworkViewID::kSceneID}));
    Keep(MakeView(manager, {3, 2, NetworkViewID::kSceneID}));
    Keep(MakeView(manager, {0, 5, NetworkViewID::kSceneID}));
    Keep(MakeView(manager, {0, 90, NetworkViewID::kAllocatedID}));
    const NetworkViewID six{0, 6, NetworkViewID::kSceneID};
    EXPECT_EQ(six, manager.AllocateSceneViewID());
    NetworkView* fresh = Keep(MakeView(manager, {}));
    struct Case
    {
        NetworkViewID given;
        NetworkViewID expected;
        bool fixed;
    };
    const NetworkViewID seven{0, 7, NetworkViewID::kSceneID};
    for (const Case& c : std::vector<Case>{{seven, seven, false},
                                           {{0, 1, NetworkViewID::kSceneID}, six, true},
                                           {{0, 0, NetworkViewID::kSceneID}, six, true},
                                           {{0, 7, NetworkViewID::kAllocatedID}, six, true}})
    {
        LogCapture log;
        EXPECT_EQ(c.expected, manager.ValidateSceneViewID(*fresh, c.given)) << c.given.ToString();
        EXPECT_EQ(c.fixed, log.Text().find("Fixing invalid scene view ID") != std::string::npos);
    }
    // A view's own identifier is not a duplicate of itself.
    EXPECT_EQ(one->GetViewID(), manager.ValidateSceneViewID(*one, one->GetViewID()));

    // Loaded from a scene, a scene identifier takes the game's level prefix; a new view outside play
    // is numbered, and while playing nothing is numbered.
    manager.m_LevelPrefix = 4;
    fresh->SetViewID({0, 9, NetworkViewID::kSceneID});
    fresh->AwakeFromLoad(1);
    EXPECT_EQ((NetworkViewID{4, 9, NetworkViewID::kSceneID}), fresh->GetViewID());
    NetworkView* added = Keep(MakeView(manager, {}));
    added->SetupSceneViewID();
    EXPECT_EQ(NetworkViewID(), added->GetViewID());
    SetIsWorldPlaying(false);
    added->SetupSceneViewID();
    SetIsWorldPlaying(true);
    EXPECT_EQ((NetworkViewID{0, 10, NetworkViewID::kSceneID}), added->GetViewID());
}

TEST_F(NetworkManagerTest, EngineMessagesThatLieAboutTheirContentsAreRefusedUnderAnAllocationCeiling)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    const NetworkViewID sceneID{0, 1, NetworkViewID::kSceneID};
    Keep(MakeView(server, sceneID));
    Keep(MakeView(client, sceneID, NewTransform()));
    const SystemAddress fromServer = client.GetServerAddress();
    const SystemAddress fromClient = client.GetPeer().GetInternalID();
    ASSERT_NE(nullptr, server.GetPlayerEntry(fromClient));

    // An instantiation that claims a billion identifiers and carries one.
    std::vector<uint8_t> lyingCount(53 + 12, 0);
    lyingCount[49] = 0x00;
    lyingCount[50] = 0xCA;
    lyingCount[51] = 0x9A;
    lyingCount[52] = 0x3B;
    const auto rpc = [](const char* name, std::vector<uint8_t> block)
    { return RakPeer::MakeRPCMessage(name, block.data(), block.size(), nullptr); };
    struct Case
    {
        bool toServer;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        {false, {kViewStateUpdate, 0}, "Ignored a state update too short to name its view"},
        {false, {kViewStateUpdate, 0xC0, 0}, "Ignored a state update too short to name its view"},
        // Scene view 1 (compact 00 04): an update before any initial state, an initial state cut short.
        {false, {kViewStateUpdate, 0x00, 0x04, 0x80}, "but no initial state has ever been sent. Ignoring message."},
        {false, {kInitialState, 0x00, 0x04, 0xFF, 0xFF}, "was cut short"},
        {true, {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, kInitialState, 1}, "Ignored a state update too short"},
        {true, {ID_RPC, 0, 200, 'H'}, "RPC name runs past the end of the message"},
        {true, rpc("Hit", {1, 2}), "Ignored RPC 'Hit' too short to name its view"},
        // Scene view 1, mode 3 (011), relay bit 1, and 12 bits where the target player needs 32.
        {true, rpc("Hit", {0x00, 0x04, 0x70, 0x01}), "Ignored a broken relayed RPC 'Hit'"},
        {false, rpc("__RPCReceiveViewIDBatch", {1, 0}), "Failed receiving RPC batch index"},
        {true, rpc("__RPCReceiveViewIDBatch", {1, 0, 0, 0}), "Failed receiving RPC batch index"},
        {true, rpc("__RPCNetworkDestroy", {0, 0, 0, 0, 1, 0}), "Ignored a broken destroy request from"},
        {false, rpc("__RPCNetworkDestroy", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9}),
         "Ignored a broken destroy request from"},
        {true, rpc("__RPCNetworkInstantiate", std::vector<uint8_t>(53, 0)), "Network.Instantiate on the receiving"},
        {true, rpc("__RPCNetworkInstantiate", std::vector<uint8_t>(40, 0)), "Ignored a broken Network.Instantiate"},
        {true, rpc("__RPCNetworkInstantiate", std::vector<uint8_t>(54, 0)), "Ignored a broken Network.Instantiate"},
        {false, rpc("__RPCNetworkInstantiate", lyingCount), "Ignored a broken Network.Instantiate"},
        {true, {kRemoveBufferedRPCs, 1, 2}, "Ignored a broken request to remove buffered calls"},
        {false, {kRequestClientInit, 1, 0, 0, 0}, "Unhandled message 131 from"},
        {true, {200, 1, 2, 3}, "Unhandled message 200 from"},
    };
    const int result =
        RunUnderAddressSpaceCeiling(64u << 20,
                                    [&]
                                    {
                                        int index = 1;
                                        for (const Case& c : cases)
                                        {
                                            LogCapture log;
                                            Packet packet;
                                            packet.systemAddress = c.toServer ? fromClient : fromServer;
                                            packet.data = c.bytes;
                                            (c.toServer ? server : client).ProcessPacket(packet);
                                            if (log.Text().find(c.error) == std::string::npos)
                                                return index;
                                            ++index;
                                        }
                                        // Nothing of it took: the client keeps its player and its identifiers.
                                        if (!client.IsClient() || client.GetPlayerID() != 1 ||
                                            client.AllocateViewID().m_ID == 0 || server.GetConnectionCount() != 1)
                                            return 100;
                                        return 0;
                                    });
    if (result == -1)
        GTEST_SKIP() << "the address-space ceiling could not be set";
    EXPECT_EQ(0, result) << "case " << result << " did not give its error";
}

TEST_F(NetworkManagerTest, ADestroyedViewLeavesItsManagerInTheMainThreadStepBeforeItIsFreed)
{
    // Views added to a manager directly, as the copies of an inactive prefab are: one alone, one on a
    // game object destroyed the way scripts destroy it (its freeing may run on the deletion thread).
    EventRecordingManager manager;
    const NetworkViewID alone{0, 7, NetworkViewID::kSceneID}, onObject{0, 8, NetworkViewID::kSceneID};
    NetworkView* view = Produce<NetworkView>();
    view->SetViewID(alone);
    manager.AddNetworkView(*view);
    const int go = NetworkedObject(manager, onObject);
    ASSERT_EQ(view, manager.ViewIDToNetworkView(alone));

    delete_object_internal_step1(view);
    EXPECT_EQ(nullptr, manager.ViewIDToNetworkView(alone));
    delete_object_internal_step2(view);
    DestroyObjectHighLevel(Object::IDToPointer(go));
    EXPECT_EQ(nullptr, manager.ViewIDToNetworkView(onObject));
    EXPECT_FALSE(Exists(go));
}

// The connection notifications are the transport's own: a peer that sends their bytes as a
// message of its own, reliable or not, is heard as neither a disconnect nor a failed or accepted
// connection, on the server and on the client.
TEST_F(NetworkManagerTest, APeerCannotForgeTheTransportsConnectionNotifications)
{
    LogCapture log;
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    const std::vector<std::string> serverBefore = server.events;
    const std::vector<std::string> clientBefore = client.events;
    const uint8_t forged[] = {ID_CONNECTION_REQUEST_ACCEPTED,
                              ID_CONNECTION_ATTEMPT_FAILED,
                              ID_ALREADY_CONNECTED,
                              ID_NEW_INCOMING_CONNECTION,
                              ID_NO_FREE_INCOMING_CONNECTIONS,
                              ID_INVALID_PASSWORD,
                              ID_PONG,
                              ID_DISCONNECTION_NOTIFICATION,
                              ID_CONNECTION_LOST};
    const SystemAddress toServer = client.GetServerAddress();
    const SystemAddress toClient = client.GetPeer().GetInternalID();
    for (const PacketReliability reliability : {UNRELIABLE_SEQUENCED, RELIABLE_ORDERED})
        for (const uint8_t id : forged)
        {
            const uint8_t message[] = {id};
            ASSERT_TRUE(client.GetPeer().Send(message, 1, toServer, false, reliability));
            ASSERT_TRUE(server.GetPeer().Send(message, 1, toClient, false, reliability));
        }
    // A message each side reports, sent last on the reliable channel: everything before it has
    // been handled once both have reported it.
    const uint8_t marker[] = {201};
    ASSERT_TRUE(client.GetPeer().Send(marker, 1, toServer));
    ASSERT_TRUE(server.GetPeer().Send(marker, 1, toClient));
    ASSERT_TRUE(PumpUntil({&client, &server},
                          [&]
                          {
                              const std::string text = log.Text();
                              size_t count = 0;
                              for (size_t at = text.find("Unhandled message 201"); at != std::string::npos;
                                   at = text.find("Unhandled message 201", at + 1))
                                  ++count;
                              return count >= 2;
                          }));
    EXPECT_EQ(serverBefore, server.events);
    EXPECT_EQ(clientBefore, client.events);
    EXPECT_TRUE(server.IsServer());
    EXPECT_TRUE(client.IsClient());
    EXPECT_EQ(1, server.GetConnectionCount());
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_EQ(std::string::npos, log.Text().find("has disconnected")) << log.Text();
    EXPECT_EQ(std::string::npos, log.Text().find("Connected to ")) << log.Text();
}

// A connect to a list of hosts joins the first that answers its ping: a stranger's pong, sent
// before any pinged host could answer, is not an answer, and the client joins the server it pinged.
TEST_F(NetworkManagerTest, AStrangersPongDoesNotPickTheHostAPingConnectJoins)
{
    EventRecordingManager server, client;
    StartServer(server);
    ASSERT_EQ(kNoError, client.Connect(std::vector<std::string>{"127.0.0.1", "127.0.0.1"}, server.GetPort(), 0, ""));
    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(client.GetPeer().GetInternalID().port);
    const uint8_t pong[10] = {0xA7, 11, 1, 2, 3, 4, 5, 6, 7, 8}; // the peer's pong, echoing a time
    EXPECT_EQ(ssize_t(sizeof(pong)),
              sendto(stranger, pong, sizeof(pong), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
    close(stranger);
    EXPECT_TRUE(PumpUntil({&client, &server}, [&] { return client.IsClient() && server.GetConnectionCount() == 1; }));
    EXPECT_EQ(server.GetPort(), client.GetPort(0));
}

// Regression: a client initialisation whose batch count or indices lie was dropped with an error
// but the client stayed on the connection of the server that sent it.
TEST_F(NetworkManagerTest, ALyingClientInitialisationIsDroppedWithOneErrorAndClosesThatConnection)
{
    // i32 1, server player 0, new player 2, batch size 50, the count, then the indices.
    const auto clientInit = [](uint32_t count, std::vector<uint32_t> indices, uint32_t batchSize = 50)
    {
        std::vector<uint8_t> bytes(1, kClientInit);
        BitstreamPacker out(bytes);
        for (uint32_t value : {1u, 0u, 2u, batchSize, count})
            out.Serialize(value);
        for (uint32_t& index : indices)
            out.Serialize(index);
        return bytes;
    };
    const std::vector<uint8_t> cases[] = {
        clientInit(0x7FFFFFFFu, {1}),       // a count far beyond the indices that came
        clientInit(2, {1}),                 // one index short
        clientInit(1, {0xFFFFFFFFu}),       // an index beyond the allocator's limit
        clientInit(4097, {}),               // beyond the most batches a server hands out
        clientInit(1, {1}, 0),              // batches of no identifiers
        {kClientInit, 0, 0, 0, 1, 0, 0, 0}, // cut short in its header
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : cases)
    {
        SCOPED_TRACE(index++);
        EventRecordingManager server, client, honest;
        StartServer(server);
        Join(client, server);
        const NetworkViewID before = client.AllocateViewID();
        LogCapture log;
        Packet packet;
        packet.systemAddress = client.GetServerAddress();
        packet.data = bytes;
        client.ProcessPacket(packet);
        const std::string text = log.Text();
        const size_t first = text.find("Ignored a broken client initialisation from");
        ASSERT_NE(std::string::npos, first) << text;
        EXPECT_EQ(std::string::npos, text.find("Ignored a broken client initialisation from", first + 1)) << text;
        EXPECT_FALSE(client.IsClient());
        EXPECT_EQ(0, client.GetConnectionCount());
        EXPECT_EQ("OnDisconnectedFromServer 19", client.events.back());
        EXPECT_NE(0u, before.m_ID);
        // The server hears the client go and keeps serving an honest one.
        EXPECT_TRUE(PumpUntil({&server, &client}, [&] { return server.GetConnectionCount() == 0; }));
        Join(honest, server);
        EXPECT_TRUE(honest.IsClient());
    }
}

TEST_F(NetworkManagerTest, PlayerQueriesAnswerForConnectedPlayersAndGroupSwitchesGoModuloThirtyTwo)
{
    EventRecordingManager server, a, b, c, d;
    EXPECT_EQ("", server.GetIPAddress());
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, server.GetPlayerAddress());
    StartServer(server);
    EXPECT_FALSE(server.GetIPAddress().empty());
    EXPECT_EQ(server.GetPlayerAddress().ToString(false), server.GetIPAddress());
    EXPECT_EQ(server.GetPort(), server.GetPlayerAddress().port);
    Join(a, server);
    Join(b, server);
    Join(c, server);

    // The table in the order of connection, each address the one the peer itself has.
    const std::vector<PlayerTable> table = server.GetPlayerAddresses();
    ASSERT_EQ(3u, table.size());
    EXPECT_EQ(1, table[0].playerID);
    EXPECT_EQ(3, table[2].playerID);
    EXPECT_EQ(b.GetPort(), server.GetSystemAddressFromIndex(2).port);
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, server.GetSystemAddressFromIndex(9));
    EXPECT_EQ(server.GetPort(), a.GetSystemAddressFromIndex(0).port) << "a client's table holds the server";

    // Group 33 is group 1, for the player's sending switch; the receiving switch is its own.
    const SystemAddress ofB = server.GetSystemAddressFromIndex(2);
    EXPECT_TRUE(server.MaySendToPlayer(ofB, 1));
    server.SetSendingGroupEnabled(2, 33, false);
    EXPECT_FALSE(server.MaySendToPlayer(ofB, 1));
    EXPECT_TRUE(server.MaySendToPlayer(ofB, 2));
    EXPECT_TRUE(server.MayReceiveFromPlayer(ofB, 1));
    server.SetReceivingGroupEnabled(2, 4, false);
    EXPECT_FALSE(server.MayReceiveFromPlayer(ofB, 36));
    EXPECT_TRUE(server.MayReceiveFromPlayer(ofB, 1));

    // A player not connected: sending says so at the information level, receiving answers silently.
    const SystemAddress stranger(0x0100007Fu, 9);
    server.SetDebugLevel(1);
    {
        LogCapture log;
        EXPECT_FALSE(server.MaySendToPlayer(stranger, 0));
        EXPECT_NE(std::string::npos,
                  log.Text().find("NetworkPlayer instance not found for address 127.0.0.1:9, probably not connected"))
            << log.Text();
    }
    {
        LogCapture log;
        EXPECT_FALSE(server.MayReceiveFromPlayer(stranger, 0));
        EXPECT_EQ("", log.Text());
    }

    // The second leaves, a fourth joins: it takes the second one's init index.
    const int indexOfB = server.GetPlayerEntry(2)->initIndex;
    b.Disconnect(200, true);
    ASSERT_TRUE(PumpUntil({&server, &b}, [&] { return server.GetConnectionCount() == 2; }));
    Join(d, server);
    ASSERT_NE(nullptr, server.GetPlayerEntry(4));
    EXPECT_EQ(indexOfB, server.GetPlayerEntry(4)->initIndex);
    EXPECT_NE(server.GetPlayerEntry(1)->initIndex, server.GetPlayerEntry(4)->initIndex);
}

namespace
{
// A message of identifier and bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes)
{
    return std::vector<uint8_t>(bytes);
}

// Takes the next packet of a peer used as a stand-in service, pumping the managers meanwhile.
bool NextPacket(RakPeer& peer, const std::vector<NetworkManager*>& managers, Packet& out)
{
    Packet* packet = nullptr;
    const bool arrived = PumpUntil(managers, [&] { return (packet = peer.Receive()) != nullptr; });
    if (!arrived)
        return false;
    out = *packet;
    peer.DeallocatePacket(packet);
    return true;
}
} // namespace

TEST_F(NetworkManagerTest, NotificationsOfTheTransportTheFacilitatorAndTheProxyGiveTheirTextsAndEvents)
{
    EventRecordingManager manager;
    StartServer(manager);
    const SystemAddress proxy(0x0200007Fu, 4000), facilitator(0x0300007Fu, 5000), other(0x0400007Fu, 6000);
    manager.m_ProxyAddress = proxy;
    manager.m_UseProxy = true;
    manager.GetFacilitatorAddress(false) = facilitator;
    manager.SetDebugLevel(2);
    struct Case
    {
        SystemAddress from;
        std::vector<uint8_t> bytes;
        const char* text;
        const char* event; // the last event heard, or null for none
    };
    const Case cases[] = {
        {other, Bytes({ID_RSA_PUBLIC_KEY_MISMATCH}),
         "We preset an RSA public key which does not match what the system we connected to is using.",
         "OnFailedToConnect 21"},
        {other, Bytes({ID_CONNECTION_BANNED}), "We are banned from the system we attempted to connect to.",
         "OnFailedToConnect 22"},
        {other, Bytes({ID_MODIFIED_PACKET}), "A packet has been tampered with in transit.", nullptr},
        {other, Bytes({ID_ALREADY_CONNECTED}),
         "because this system is already connected. This can occur when the network connection is disconnected too "
         "quickly for the remote system to receive the disconnect notification, for example when using "
         "Network.Disconnect(0).",
         "OnFailedToConnect 16"},
        {proxy, Bytes({ID_INVALID_PASSWORD}),
         "The proxy server is using a password and has refused our connection because we did not set it correctly.",
         "OnFailedToConnect 23"},
        {other, Bytes({ID_INVALID_PASSWORD}),
         "The remote system is using a password and has refused our connection because we did not set the correct "
         "password.",
         "OnFailedToConnect 23"},
        {facilitator, Bytes({ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 1, 2}),
         "NAT target 258 not connected to NAT facilitator 127.0.0.3:5000\n", "OnFailedToConnect 69"},
        {facilitator, Bytes({ID_NAT_CONNECTION_TO_TARGET_LOST, 0, 0, 0, 0, 0, 0, 0, 7}),
         "Connection to target 7 lost\n", "OnFailedToConnect 71"},
        {facilitator, Bytes({ID_NAT_PUNCHTHROUGH_FAILED, 0x80}), "Initiating NAT punchthrough attempt to target",
         "OnFailedToConnect 73"},
        {facilitator, Bytes({ID_NAT_PUNCHTHROUGH_FAILED, 0x00}), "Receiving NAT punchthrough attempt from target",
         nullptr},
        {facilitator, Bytes({ID_NAT_PUNCHTHROUGH_SUCCEEDED, 0}),
         "Successfully accepted NAT punchthrough connection from 127.0.0.3:5000\n", nullptr},
        // Only the facilitator speaks of punch-throughs.
        {other, Bytes({ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1}), "Unhandled message 74 from 127.0.0.4:6000", nullptr},
        // The proxy's answer: a relay port, none, or cut short.
        {proxy, Bytes({kProxyServerInit, 0, 0, 0, 3, 0x12, 0x34}),
         "Successfully initialized relay service from proxy server. Using port 4660.", "OnServerInitialized -2"},
        {proxy, Bytes({kProxyServerInit, 0, 0, 0, 3, 0, 0}),
         "Failed to initialize relay service from proxy server. No available ports reported.",
         "OnServerInitialized -1"},
        {proxy, Bytes({kProxyServerInit, 0, 0, 0, 3, 0}), "Ignored a broken proxy server answer from", nullptr},
        {other, Bytes({kProxyServerInit, 0, 0, 0, 3, 0x12, 0x34}), "Unhandled message 136 from", nullptr},
        // Relayed messages: the client's address inverted, then its message from byte 7.
        {proxy, Bytes({kProxyRelayed, 0x80, 0xFF, 0xFF, 0xFE, 0x00, 0x09, 200}),
         "Unhandled relayed message 200 from 127.0.0.2:4000", nullptr},
        {proxy, Bytes({kProxyRelayed, 0x80, 0xFF}), "Ignored a broken relayed message from", nullptr},
        {proxy, Bytes({kProxyRelayed, 0x80, 0xFF, 0xFF, 0xFE, 0x00, 0x09, ID_DISCONNECTION_NOTIFICATION}),
         "A client which was not in the connected player list disconnected.", nullptr},
        {proxy, Bytes({kProxyClientInit, 0}), "Unhandled message 132 from", nullptr},
        {proxy, Bytes({ID_CONNECTION_LOST}), "Lost connection to proxy server at 127.0.0.2:4000", nullptr},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(index++);
        manager.events.clear();
        LogCapture log;
        Packet packet;
        packet.systemAddress = c.from;
        packet.data = c.bytes;
        manager.ProcessPacket(packet);
        EXPECT_NE(std::string::npos, log.Text().find(c.text)) << log.Text();
        if (c.event != nullptr)
        {
            ASSERT_FALSE(manager.events.empty());
            EXPECT_EQ(c.event, manager.events.back());
        }
        else
            EXPECT_TRUE(manager.events.empty()) << manager.events.back();
    }
    EXPECT_TRUE(manager.IsServer());
}

// A stand-in proxy server: a plain peer that relays by hand what the managers wrap for it.
TEST_F(NetworkManagerTest, AServerBehindAProxyGetsItsRelayPortAndAClientJoinsThroughIt)
{
    RakPeer proxy;
    ASSERT_TRUE(proxy.Startup(8, 0));
    proxy.SetMaximumIncomingConnections(8);
    const std::string proxyPassword = "proxy-pass-7Q";
    proxy.SetIncomingPassword(proxyPassword.data(), proxyPassword.size());
    const SystemAddress proxyAddress(0x0100007Fu, proxy.GetInternalID().port); // 127.0.0.1
    EventRecordingManager server, client;
    for (EventRecordingManager* manager : {&server, &client})
    {
        manager->m_UseProxy = true;
        manager->m_ProxyAddress = proxyAddress;
        manager->m_ProxyPassword.Set(proxyPassword);
        manager->SetDebugLevel(2); // every message, so that a logged password would show
    }
    LogCapture log;
    ASSERT_EQ(kNoError, server.InitializeServer(8, 0, false));
    EXPECT_TRUE(server.events.empty()) << "the scripts hear of the server once the proxy has answered";

    // The server's request for a relay port, and the answer.
    Packet packet;
    do
        ASSERT_TRUE(NextPacket(proxy, {&server}, packet));
    while (packet.data[0] != kProxyServerInit);
    EXPECT_EQ(Bytes({kProxyServerInit, 0, 0, 0, 1}), packet.data);
    const SystemAddress serverAtProxy = packet.systemAddress;
    const std::vector<uint8_t> answer = Bytes({kProxyServerInit, 0, 0, 0, 2, 0x1F, 0x40});
    ASSERT_TRUE(proxy.Send(answer.data(), answer.size(), serverAtProxy));
    ASSERT_TRUE(PumpUntil({&server}, [&] { return !server.events.empty(); }));
    EXPECT_EQ("OnServerInitialized -2", server.events.back());
    EXPECT_EQ(8000, server.GetRelayPort());
    // Player -2 is the proxy: its address, the relay port it reserved and its GUID.
    EXPECT_EQ("127.0.0.1", server.GetIPAddress(NetworkManager::kProxyPlayerID));
    EXPECT_EQ(8000, server.GetPort(NetworkManager::kProxyPlayerID));
    EXPECT_EQ(proxy.GetMyGUID().ToString(), server.GetGUID(NetworkManager::kProxyPlayerID));

    // The client names the game server to the proxy, with its password.
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, "secret"));
    do
        ASSERT_TRUE(NextPacket(proxy, {&server, &client}, packet));
    while (packet.data[0] != kProxyClientInit);
    ProxyClientInitRequest request;
    ASSERT_TRUE(NetworkManager::ReadProxyClientInit(packet.data.data(), packet.data.size(), request));
    EXPECT_EQ(server.GetPort(), request.server.port);
    EXPECT_EQ("127.0.0.1", request.server.ToString(false));
    EXPECT_EQ("secret", request.password);
    EXPECT_FALSE(request.useNat);
    const SystemAddress clientAtProxy = packet.systemAddress;

    // Relayed to the server as the client's initialisation request: proxy version 2, protocol 1.
    std::vector<uint8_t> relayed(1, kProxyRelayed);
    {
        BitstreamPacker out(relayed);
        NetworkManager::WriteSystemAddress(out, clientAtProxy);
    }
    for (uint8_t byte : {uint8_t(kRequestClientInit), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(2), uint8_t(0),
                         uint8_t(0), uint8_t(0), uint8_t(1)})
        relayed.push_back(byte);
    ASSERT_TRUE(proxy.Send(relayed.data(), relayed.size(), serverAtProxy));

    // The server answers the proxied client wrapped for the proxy; the proxy hands it on unwrapped.
    do
        ASSERT_TRUE(NextPacket(proxy, {&server, &client}, packet));
    while (packet.data[0] != kProxyToClient);
    BitstreamPacker in(packet.data.data() + 1, packet.data.size() - 1);
    SystemAddress to;
    ASSERT_TRUE(NetworkManager::ReadSystemAddress(in, to));
    EXPECT_EQ(clientAtProxy, to);
    ASSERT_GT(packet.data.size(), 7u);
    EXPECT_EQ(kClientInit, packet.data[7]);
    ASSERT_TRUE(proxy.Send(packet.data.data() + 7, packet.data.size() - 7, clientAtProxy));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return client.IsClient(); }));
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_EQ(proxyAddress.port, client.GetServerAddress().port) << "a proxied client's server is the proxy";
    EXPECT_TRUE(client.Heard("OnConnectedToServer 0"));
    ASSERT_NE(nullptr, server.GetPlayerEntry(1));
    EXPECT_TRUE(server.GetPlayerEntry(1)->relayed);
    EXPECT_TRUE(server.Heard("OnPlayerConnected 1"));
    EXPECT_NE(std::string::npos, log.Text().find("relayed through proxy")) << log.Text();
    EXPECT_EQ(std::string::npos, log.Text().find("secret")) << "a password is never logged";
    EXPECT_EQ(std::string::npos, log.Text().find(proxyPassword)) << log.Text();

    // Calls both ways: the client's goes to the proxy wrapped for the server and arrives relayed;
    // the server's for the proxied client goes wrapped for that client and arrives unwrapped.
    const NetworkViewID sceneID{0, 1, NetworkViewID::kSceneID};
    NetworkView* onServer = Keep(MakeView(server, sceneID));
    NetworkView* onClient = Keep(MakeView(client, sceneID));
    onClient->SendRPC("Hit", 0, {0xAB});
    do
        ASSERT_TRUE(NextPacket(proxy, {&server, &client}, packet));
    while (packet.data[0] != kProxyToServer);
    ASSERT_GT(packet.data.size(), 1u);
    EXPECT_EQ(ID_RPC, packet.data[1]);
    std::vector<uint8_t> call(1, kProxyRelayed);
    {
        BitstreamPacker out(call);
        NetworkManager::WriteSystemAddress(out, clientAtProxy);
    }
    call.insert(call.end(), packet.data.begin() + 1, packet.data.end());
    ASSERT_TRUE(proxy.Send(call.data(), call.size(), serverAtProxy));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return !CallsOn(*onServer).empty(); }));
    EXPECT_EQ(1, s_Calls.back().sender) << "the relayed call is the proxied player's";
    EXPECT_EQ(std::vector<uint8_t>{0xAB}, s_Calls.back().parameters);

    onServer->SendRPC("Hit", 1, {0xCD});
    do
        ASSERT_TRUE(NextPacket(proxy, {&server, &client}, packet));
    while (packet.data[0] != kProxyToClient);
    BitstreamPacker callIn(packet.data.data() + 1, packet.data.size() - 1);
    ASSERT_TRUE(NetworkManager::ReadSystemAddress(callIn, to));
    EXPECT_EQ(clientAtProxy, to);
    ASSERT_TRUE(proxy.Send(packet.data.data() + 7, packet.data.size() - 7, clientAtProxy));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return !CallsOn(*onClient).empty(); }));
    EXPECT_EQ(std::vector<uint8_t>{0xCD}, s_Calls.back().parameters);
}

TEST_F(NetworkManagerTest, AProxyRequestRoundTripsAndOneThatLiesAboutItsPasswordIsRefusedUnderACeiling)
{
    const SystemAddress server(0x0A00007Fu, 25000);
    for (const std::string& password : {std::string(), std::string("pw"), std::string(1024, 'x')})
    {
        const std::vector<uint8_t> bytes = NetworkManager::MakeProxyClientInit(server, password, true);
        ProxyClientInitRequest back;
        ASSERT_TRUE(NetworkManager::ReadProxyClientInit(bytes.data(), bytes.size(), back)) << password.size();
        EXPECT_EQ(server, back.server);
        EXPECT_EQ(password, back.password);
        EXPECT_TRUE(back.useNat);
    }
    // A whole request without password: identifier, i32 1, the address's bytes inverted, its port,
    // bit 0 (no password), NAT bit 1, i32 1 from the third bit on.
    EXPECT_EQ(Bytes({kProxyClientInit, 0, 0, 0, 1, 0x80, 0xFF, 0xFF, 0xF5, 0x61, 0xA8, 0x40, 0, 0, 0, 0x40}),
              NetworkManager::MakeProxyClientInit(server, "", true));

    // Password present, then a u64 length (from the second bit of byte 11) that lies.
    const auto lying = [](uint64_t length, size_t extra)
    {
        std::vector<uint8_t> bytes = Bytes({kProxyClientInit, 0, 0, 0, 1, 0x80, 0xFF, 0xFF, 0xF5, 0x61, 0xA8});
        BitstreamPacker out(bytes);
        bool present = true;
        out.Serialize(present);
        uint32_t high = uint32_t(length >> 32), low = uint32_t(length);
        out.Serialize(high);
        out.Serialize(low);
        bytes.resize(bytes.size() + extra, 'p');
        return bytes;
    };
    const std::vector<std::vector<uint8_t>> cases = {
        lying(~uint64_t(0), 16),
        lying(uint64_t(1) << 40, 16),
        lying(1025, 2000),
        lying(40, 8),
        Bytes({kProxyClientInit, 0, 0}),
        Bytes({kProxyClientInit}),
        Bytes({kProxyToServer, 1, 2, 3}),
    };
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            int index = 1;
            for (const std::vector<uint8_t>& bytes : cases)
            {
                ProxyClientInitRequest request;
                request.password = "before";
                if (NetworkManager::ReadProxyClientInit(bytes.data(), bytes.size(), request) ||
                    !request.password.empty())
                    return index;
                ++index;
            }
            return 0;
        });
    if (result == -1)
        GTEST_SKIP() << "the address-space ceiling could not be set";
    EXPECT_EQ(0, result) << "case " << result << " was read";
}

// A stand-in facilitator: a plain peer that takes the client's punch-through request and names the
// server it was asked for.
TEST_F(NetworkManagerTest, AFacilitatorIntroducesAClientToTheServerItNamesByGUIDWithTheConnectPassword)
{
    RakPeer facilitator;
    ASSERT_TRUE(facilitator.Startup(4, 0));
    facilitator.SetMaximumIncomingConnections(4);
    EventRecordingManager server, client;
    StartServer(server);
    server.SetIncomingPassword("door");
    client.GetFacilitatorAddress(false) = SystemAddress(0x0100007Fu, facilitator.GetInternalID().port);
    client.SetDebugLevel(2);
    LogCapture log;
    RakNetGUID target;
    target.g = 0x0102030405060708ull;
    ASSERT_EQ(kNoError, client.Connect(target, 0, "door"));
    EXPECT_TRUE(client.GetUseNat());
    EXPECT_EQ(target.g, client.GetNatTargetGUID().g);

    Packet packet;
    do
        ASSERT_TRUE(NextPacket(facilitator, {&client, &server}, packet));
    while (packet.data[0] != ID_NAT_PUNCHTHROUGH_REQUEST);
    EXPECT_EQ(Bytes({ID_NAT_PUNCHTHROUGH_REQUEST, 1, 2, 3, 4, 5, 6, 7, 8}), packet.data);
    EXPECT_NE(std::string::npos, log.Text().find("Doing NAT punch through to 72623859790382856 using 127.0.0.1:"))
        << log.Text();

    // Punched: this side initiated, and the target is the server.
    std::vector<uint8_t> succeeded = Bytes({ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1});
    {
        BitstreamPacker out(succeeded);
        NetworkManager::WriteSystemAddress(out, SystemAddress(0x0100007Fu, uint16_t(server.GetPort())));
    }
    ASSERT_TRUE(facilitator.Send(succeeded.data(), succeeded.size(), packet.systemAddress));
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.IsClient(); }));
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_EQ(server.GetPort(), client.GetServerAddress().port);
    EXPECT_TRUE(server.Heard("OnPlayerConnected 1"));
    EXPECT_NE(std::string::npos, log.Text().find("Successfully performed NAT punchthrough to 127.0.0.1:"))
        << log.Text();
    EXPECT_EQ(std::string::npos, log.Text().find("door")) << "a password is never logged";
    // The password was kept for the second connection and goes with Disconnect: a connect to the
    // first of several hosts that answers, given none, is refused.
    client.Disconnect(200, true);
    client.events.clear();
    ASSERT_EQ(kNoError, client.Connect(std::vector<std::string>{"127.0.0.1", "127.0.0.1"}, server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !client.events.empty(); }));
    EXPECT_EQ("OnFailedToConnect 23", client.events.back());
}

TEST_F(NetworkManagerTest, AServerClosedToNewcomersRefusesTheNextAndAPasswordMakesItProtected)
{
    EventRecordingManager server, first, second;
    StartServer(server, 4);
    EXPECT_FALSE(server.IsPasswordProtected());
    server.SetIncomingPassword("gate");
    EXPECT_TRUE(server.IsPasswordProtected());
    server.SetIncomingPassword("");
    EXPECT_FALSE(server.IsPasswordProtected());
    Join(first, server);
    // -1: as many as are connected now.
    server.SetMaxConnections(-1);
    EXPECT_EQ(1, server.GetMaxConnections());
    ASSERT_EQ(kNoError, second.Connect("127.0.0.1", server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil({&second, &server}, [&] { return !second.events.empty(); }));
    EXPECT_EQ("OnFailedToConnect 18", second.events.back());
    EXPECT_EQ(1, server.GetConnectionCount());
}

TEST_F(NetworkManagerTest, QuittingLeavesTheSessionAndPutsEverySettingOfTheServicesBack)
{
    EventRecordingManager server;
    StartServer(server, 3);
    server.m_MinimumAllocatableViewIDs = 7;
    server.m_ProxyAddress = SystemAddress(0x0900007Fu, 99);
    server.m_ProxyPassword.Set("pw");
    server.m_UseProxy = true;
    server.SetUseNat(true);
    server.SetConnTesterAddress(SystemAddress(0x0800007Fu, 77));
    server.events.clear();
    server.NetworkOnApplicationQuit();
    EXPECT_FALSE(server.IsServer());
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer 19"}, server.events);
    EXPECT_EQ(0, server.GetPort()) << "the peer is shut down";
    EXPECT_EQ(100, server.m_MinimumAllocatableViewIDs);
    EXPECT_FALSE(server.GetUseNat());
    EXPECT_EQ(0, server.GetMaxConnections());
    EXPECT_EQ(nullptr, server.GetConnectionTester());
    EXPECT_EQ(SystemAddress(0, NetworkManager::kDefaultConnTesterPort), server.m_ConnTesterAddress);
    EXPECT_EQ(SystemAddress(0, NetworkManager::kDefaultProxyPort), server.m_ProxyAddress);
    EXPECT_FALSE(server.m_UseProxy);
    EXPECT_EQ("", server.m_ProxyPassword.Get());
}
