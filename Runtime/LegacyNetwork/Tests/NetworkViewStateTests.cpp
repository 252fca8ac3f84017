// The observed components' state: a rigid body through the physics module, whole or not at all, a
// view's owner as the server knows it, and the time stamps of state and calls in the receiver's clock,
// directly, through the server's relay and through a proxy.
#include <cmath>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
namespace
{
// Hands out one body's state and records what is applied.
class RecordingBodyPhysics : public IPhysics
{
public:
    RigidBodyState held;
    std::vector<RigidBodyState> applied;
    void GetRigidBodyState(Tavlo::Component&, RigidBodyState& state) override { state = held; }
    void SetRigidBodyState(Tavlo::Component&, const RigidBodyState& state) override { applied.push_back(state); }
    void* CreateNxMeshFromNxStream(bool, const uint8_t*, uint32_t) override { return nullptr; }
};

class NetworkViewStateTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        m_Saved = GetIPhysics();
        SetIPhysics(&m_Physics);
    }
    void TearDown() override
    {
        SetIPhysics(m_Saved);
        NetworkManagerTest::TearDown();
    }
    Tavlo::Component* NewRigidbody()
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByName("Rigidbody");
        if (type == nullptr)
            return nullptr;
        Object* body = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        return Keep(static_cast<Tavlo::Component*>(body));
    }
    RecordingBodyPhysics m_Physics;
    IPhysics* m_Saved = nullptr;
};

// A manager whose state messages carry the time it is told, not its clock's.
class StampingManager : public EventRecordingManager
{
public:
    uint64_t stamp = 0;
    uint64_t GetTimestamp() override { return stamp; }
};

// What an observed script's serialize call was given, reading or writing.
struct HeardState
{
    bool reading;
    double timestamp;
    int sender;
    NetworkViewID view;
    uint32_t value;
    const Tavlo::Component* script;
};
std::vector<HeardState> s_Heard;
uint32_t s_ScriptValue = 0;

// Stands in for an observed script: one number, and what each call was told.
bool SerializeNumber(Tavlo::Component& script, BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    uint32_t value = s_ScriptValue;
    packer.Serialize(value);
    s_Heard.push_back({packer.IsReading(), info.timestamp, info.sender, info.viewID, value, &script});
    return packer.HasChanged();
}

bool SameState(const IPhysics::RigidBodyState& a, const IPhysics::RigidBodyState& b)
{
    return a.position == b.position && a.rotation == b.rotation && a.velocity == b.velocity &&
           a.angularVelocity == b.angularVelocity;
}
} // namespace

TEST_F(NetworkViewStateTest, AnObservedRigidBodysStateTravelsWholeAndACutShortOneIsNotApplied)
{
    Tavlo::Component* sent = NewRigidbody();
    Tavlo::Component* received = NewRigidbody();
    ASSERT_NE(nullptr, sent);
    m_Physics.held.position = Vector3f(1, 2, 3);
    m_Physics.held.rotation = Quaternionf(0, 0.6f, 0, 0.8f);
    m_Physics.held.velocity = Vector3f(-4, 0.5f, 9);
    m_Physics.held.angularVelocity = Vector3f(0, 0, 7);

    // A view observing the body packs position, rotation, velocity and angular velocity, in that
    // order (the state a transform packs would be three values).
    NetworkView* view = Keep(Produce<NetworkView>());
    view->SetStateSynchronization(2);
    view->SetObserved(sent);
    std::vector<uint8_t> message;
    ASSERT_TRUE(view->PackStateMessage(kInitialState, message));
    // (After the sender's time stamp.)
    ASSERT_LT(kStateTimestampHeaderSize, message.size());
    std::vector<uint8_t> expected(message.begin(), message.begin() + kStateTimestampHeaderSize);
    expected.push_back(kInitialState);
    {
        BitstreamPacker out(expected);
        NetworkViewID id = view->GetViewID();
        out.Serialize(id);
        IPhysics::RigidBodyState state = m_Physics.held;
        out.Serialize(state.position, 0);
        out.Serialize(state.rotation, 0);
        out.Serialize(state.velocity, 0);
        out.Serialize(state.angularVelocity, 0);
    }
    EXPECT_EQ(expected, message);

    // The receiver applies it whole, in one call.
    NetworkView* receiver = Keep(Produce<NetworkView>());
    receiver->SetStateSynchronization(2);
    receiver->SetObserved(received);
    const size_t header = kStateHeader;
    NetworkMessageInfo info;
    receiver->UnpackStateMessage(kInitialState, message.data() + header, message.size() - header, info);
    ASSERT_EQ(1u, m_Physics.applied.size());
    EXPECT_TRUE(SameState(m_Physics.held, m_Physics.applied[0]));

    // Cut short anywhere, nothing of it is applied, and the receiver says so.
    for (size_t cut = header; cut < message.size(); cut += 5)
    {
        LogCapture log;
        receiver->UnpackStateMessage(kInitialState, message.data() + header, cut - header, info);
        EXPECT_EQ(1u, m_Physics.applied.size()) << "cut at " << cut;
        EXPECT_NE(std::string::npos, log.Text().find("was cut short")) << "cut at " << cut;
    }
}

TEST_F(NetworkViewStateTest, AReliableTransformCutShortLeavesThePlacementAndTheNextUpdateDecodesAgainstTheLastWhole)
{
    // The fault: a state update that ends early must not move the transform half way (a position
    // without its rotation), nor poison the record the next delta decodes against.
    Transform* from = NewTransform();
    Transform* to = NewTransform();
    NetworkManager manager;
    NetworkView* sender = Keep(MakeView(manager, NetworkViewID{0, 4, NetworkViewID::kSceneID}, from));
    NetworkView* receiver = Keep(Produce<NetworkView>());
    receiver->SetObserved(to);
    from->SetLocalPosition(Vector3f(1, 2, 3));
    std::vector<uint8_t> message;
    sender->PackStateMessage(kInitialState, message);
    sender->CommitSentState();
    NetworkMessageInfo info;
    receiver->UnpackStateMessage(kInitialState, message.data() + kStateHeader, message.size() - kStateHeader, info);
    ASSERT_EQ(Vector3f(1, 2, 3), to->GetLocalPosition());

    from->SetLocalPosition(Vector3f(5, 6, 7));
    from->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    ASSERT_TRUE(sender->PackStateMessage(kViewStateUpdate, message));
    sender->CommitSentState();
    {
        LogCapture log;
        // The position arrives, the rotation does not.
        receiver->UnpackStateMessage(kViewStateUpdate, message.data() + kStateHeader, 8, info);
        EXPECT_EQ(Vector3f(1, 2, 3), to->GetLocalPosition());
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), to->GetLocalRotation());
    }
    receiver->UnpackStateMessage(kViewStateUpdate, message.data() + kStateHeader, message.size() - kStateHeader, info);
    EXPECT_EQ(Vector3f(5, 6, 7), to->GetLocalPosition());
    EXPECT_EQ(Quaternionf(0, 0.6f, 0, 0.8f), to->GetLocalRotation());
}

TEST_F(NetworkManagerTest, AServerKnowsAViewsOwnerByAddressAndSendsItsStateToAllButThatOwner)
{
    EventRecordingManager server, owner;
    StartServer(server);
    Join(owner, server);
    const PlayerTable* ownerEntry = server.GetPlayerEntry(1);
    ASSERT_NE(nullptr, ownerEntry);

    // An identifier of the server's own batch, one of the client's, and a scene one.
    const NetworkViewID mine = server.AllocateViewID();
    NetworkViewID theirs;
    theirs.m_Type = NetworkViewID::kAllocatedID;
    theirs.m_ID = server.m_ViewIDAllocator.AllocateBatch(1) * uint32_t(server.m_ViewIDAllocator.GetBatchSize()) + 1;
    // The owner is taken when the identifier is set, from the manager the view was added to.
    NetworkView* serverView = Keep(MakeView(server, NetworkViewID()));
    NetworkView* clientView = Keep(MakeView(server, NetworkViewID()));
    serverView->SetViewID(mine);
    clientView->SetViewID(theirs);
    EXPECT_EQ(server.GetPlayerAddress(), serverView->GetOwnerAddress());
    EXPECT_EQ(ownerEntry->address, clientView->GetOwnerAddress());
    EXPECT_EQ(1, server.GetNetworkViewIDOwner(theirs));
    // Taking an identifier sizes the scope set to the connections known so far, each added one in
    // scope (a later check needs no new entry); one already out of scope stays out.
    server.SetDebugLevel(1);
    {
        LogCapture log;
        NetworkView* fresh = Keep(MakeView(server, NetworkViewID()));
        fresh->SetViewID(mine);
        EXPECT_TRUE(fresh->CheckScope(ownerEntry->initIndex));
        EXPECT_EQ(std::string::npos, log.Text().find("New scope index")) << log.Text();
        fresh->SetScope(ownerEntry->initIndex, false);
        fresh->SetViewID(mine);
        EXPECT_FALSE(fresh->CheckScope(ownerEntry->initIndex));
        server.RemoveNetworkView(*fresh);
    }
    server.SetDebugLevel(0);

    // Sending to all but the owner leaves the client's own view's initial state unsent to it.
    Transform* observed = NewTransform();
    clientView->SetObserved(observed);
    serverView->SetObserved(observed);
    clientView->SendToAllButOwner();
    serverView->SendToAllButOwner();
    EXPECT_FALSE(clientView->GetInitStateStatus(ownerEntry->initIndex));
    EXPECT_TRUE(serverView->GetInitStateStatus(ownerEntry->initIndex));

    // A disconnection forgets both.
    server.Disconnect(0, true);
    EXPECT_FALSE(serverView->GetInitStateStatus(0));
    EXPECT_EQ(0u, serverView->GetOwnerAddress().binaryAddress);
}
} // namespace legacynettests

namespace legacynettests
{
// The fault: a receiver handed its script its own clock at receipt, so a script could not tell how
// old a state was, nor interpolate between states by the times they were taken.
TEST_F(NetworkManagerTest, AStateMessageCarriesTheSendersTimeStampInTheReceiversClockToTheReceivingScript)
{
    StampingManager server, client;
    StartServer(server);
    Join(client, server);
    // Each side turns the other's stamps into its own clock by the differential it measured; with
    // no more pings that stays as it is.
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return KnowsEveryClock(server) && KnowsEveryClock(client); }));
    server.GetPeer().SetOccasionalPing(false);
    client.GetPeer().SetOccasionalPing(false);
    const auto differential = [](NetworkManager& receiver)
    {
        int64_t ahead = 0;
        EXPECT_TRUE(receiver.GetPeer().GetClockDifferential(receiver.GetPlayerAddresses()[0].address, ahead));
        return uint64_t(ahead);
    };
    server.m_Sendrate = 1000;
    client.m_Sendrate = 1000;
    RPCScriptLayer layer = GetRPCScriptLayer();
    layer.serialize = &SerializeNumber;
    SetRPCScriptLayer(layer);
    s_Heard.clear();
    const Tavlo::Type* scriptType = Tavlo::Type::FindTypeByName("MonoBehaviour");
    ASSERT_NE(nullptr, scriptType);
    const auto observedView = [&](NetworkManager& manager, NetworkViewID id)
    {
        Object* script = Object::Produce(scriptType, 0, kMemBaseObject, kCreateObjectDefault);
        Keep(script);
        NetworkView* view = Keep(Produce<NetworkView>());
        view->SetViewID(id);
        view->SetObserved(static_cast<Tavlo::Component*>(script));
        manager.AddNetworkView(*view);
        return view;
    };
    const NetworkViewID sceneID{0, 5, NetworkViewID::kSceneID};
    const NetworkViewID clientID = client.AllocateViewID();
    observedView(server, sceneID);
    observedView(client, sceneID);
    observedView(client, clientID);
    observedView(server, clientID);
    const auto heardOn = [](NetworkViewID view, uint32_t value) -> const HeardState*
    {
        for (const HeardState& heard : s_Heard)
            if (heard.reading && heard.view == view && heard.value == value)
                return &heard;
        return nullptr;
    };

    // Every byte of the stamp counts, most significant first: the initial state, then an update.
    struct Case
    {
        uint64_t stamp;
        uint32_t value;
    };
    const Case cases[] = {{0x0102030405060708ull, 7}, {1234567, 8}, {250, 9}};
    for (const Case& c : cases)
    {
        server.stamp = c.stamp;
        client.stamp = c.stamp + 1000;
        s_ScriptValue = c.value;
        ASSERT_TRUE(PumpUntil({&server, &client},
                              [&] { return heardOn(sceneID, c.value) != nullptr && heardOn(clientID, c.value); }))
            << c.stamp;
        // The server's state on the client, and the client's on the server, each with its sender.
        const HeardState* onClient = heardOn(sceneID, c.value);
        EXPECT_EQ(double(c.stamp - differential(client)) / 1000.0, onClient->timestamp) << c.stamp;
        EXPECT_EQ(0, onClient->sender);
        const HeardState* onServer = heardOn(clientID, c.value);
        EXPECT_EQ(double(c.stamp + 1000 - differential(server)) / 1000.0, onServer->timestamp) << c.stamp;
        EXPECT_EQ(1, onServer->sender);
    }
    // Packing tells the script nothing of time or sender.
    for (const HeardState& heard : s_Heard)
        if (!heard.reading)
        {
            EXPECT_EQ(-1.0, heard.timestamp);
            EXPECT_EQ(-1, heard.sender);
        }

    // A state message without the stamp is still taken, with no time known.
    std::vector<uint8_t> bare(1, kInitialState), record;
    {
        BitstreamPacker header(bare);
        NetworkViewID id = sceneID;
        header.Serialize(id);
    }
    {
        // (Packed as a reliable view packs its initial state.)
        BitstreamPacker out(bare, &record, nullptr, 0);
        uint32_t value = 77;
        out.Serialize(value);
    }
    server.m_Sendrate = 1e-6f;
    ASSERT_TRUE(server.GetPeer().Send(bare.data(), bare.size(), server.GetPlayerAddresses()[0].address));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return heardOn(sceneID, 77) != nullptr; }));
    EXPECT_EQ(-1.0, heardOn(sceneID, 77)->timestamp);
    EXPECT_EQ(0, heardOn(sceneID, 77)->sender);
}

// Peers in one process share one clock; here each manager's peer is moved apart, as the clocks of
// two machines are. The fault: a stamp reached the receiver in the sender's clock, so neither a
// state's nor a call's time could be compared with the receiver's Network.time, and a call the
// server relayed carried the caller's clock to the other clients.
TEST_F(NetworkManagerTest, StampsOfStateAndCallsArriveInTheReceiversClockAlsoThroughTheServersRelay)
{
    EventRecordingManager server, a, b;
    server.GetPeer().SetClockOffset(3600000);
    a.GetPeer().SetClockOffset(86400000);
    StartServer(server);
    Join(a, server);
    Join(b, server);
    ASSERT_TRUE(PumpUntil({&server, &a, &b},
                          [&] { return KnowsEveryClock(server) && KnowsEveryClock(a) && KnowsEveryClock(b); }));
    // Network.time is each peer's own clock.
    const double serverAhead = server.GetTime() - b.GetTime();
    EXPECT_GT(serverAhead, 3599.0);
    EXPECT_LT(serverAhead, 3601.0);
    const SystemAddress serverAddress = a.GetPlayerAddresses()[0].address;
    const SystemAddress aAddress = server.GetPlayerEntry(1)->address;
    const int64_t aToServer = StampSlackMs(server, aAddress);
    const int64_t serverToA = StampSlackMs(a, serverAddress);
    const int64_t serverToB = StampSlackMs(b, b.GetPlayerAddresses()[0].address);
    // A stamp in ms of the receiver's clock, read between the receiver's times before and after,
    // each widened by the slack.
    const auto within = [](double stamp, uint64_t before, uint64_t after, int64_t slack)
    {
        const int64_t ms = int64_t(std::llround(stamp * 1000.0));
        return ms >= int64_t(before) - slack && ms <= int64_t(after) + slack;
    };

    // State: the server's scene view to both clients, a's own view to the server.
    RPCScriptLayer layer = GetRPCScriptLayer();
    layer.serialize = &SerializeNumber;
    SetRPCScriptLayer(layer);
    s_Heard.clear();
    s_ScriptValue = 0;
    const Tavlo::Type* scriptType = Tavlo::Type::FindTypeByName("MonoBehaviour");
    ASSERT_NE(nullptr, scriptType);
    const auto observedView = [&](NetworkManager& manager, NetworkViewID id)
    {
        auto* script =
            static_cast<Tavlo::Component*>(Object::Produce(scriptType, 0, kMemBaseObject, kCreateObjectDefault));
        Keep(script);
        NetworkView* view = Keep(Produce<NetworkView>());
        view->SetViewID(id);
        view->SetObserved(script);
        manager.AddNetworkView(*view);
        return script;
    };
    const NetworkViewID sceneID{0, 5, NetworkViewID::kSceneID};
    const NetworkViewID aID = a.AllocateViewID();
    observedView(server, sceneID);
    const Tavlo::Component* onA = observedView(a, sceneID);
    const Tavlo::Component* onB = observedView(b, sceneID);
    observedView(a, aID);
    const Tavlo::Component* onServer = observedView(server, aID);
    observedView(b, aID);
    for (NetworkManager* manager : {&server, &a, &b})
        manager->m_Sendrate = 1000;
    const auto heard = [](const Tavlo::Component* script, uint32_t value) -> const HeardState*
    {
        for (const HeardState& state : s_Heard)
            if (state.reading && state.script == script && state.value == value)
                return &state;
        return nullptr;
    };
    const uint64_t serverBefore = server.GetTimestamp(), aBefore = a.GetTimestamp(), bBefore = b.GetTimestamp();
    s_ScriptValue = 42;
    ASSERT_TRUE(PumpUntil({&server, &a, &b}, [&]
                          { return heard(onA, 42) != nullptr && heard(onB, 42) != nullptr && heard(onServer, 42); }));
    EXPECT_TRUE(within(heard(onA, 42)->timestamp, aBefore, a.GetTimestamp(), serverToA))
        << heard(onA, 42)->timestamp << " on a between " << aBefore;
    EXPECT_TRUE(within(heard(onB, 42)->timestamp, bBefore, b.GetTimestamp(), serverToB))
        << heard(onB, 42)->timestamp << " on b between " << bBefore;
    EXPECT_TRUE(within(heard(onServer, 42)->timestamp, serverBefore, server.GetTimestamp(), aToServer))
        << heard(onServer, 42)->timestamp << " on the server between " << serverBefore;
    for (NetworkManager* manager : {&server, &a, &b})
        manager->m_Sendrate = 1e-6f;

    // A call from a to the others: the server runs it in its clock and relays it with that stamp,
    // which b turns into its own.
    const NetworkViewID callView{0, 6, NetworkViewID::kSceneID};
    NetworkView* fromA = Keep(MakeView(a, callView));
    NetworkView* atServer = Keep(MakeView(server, callView));
    NetworkView* atB = Keep(MakeView(b, callView));
    const auto callOn = [](const NetworkView* view) -> const Call*
    {
        for (const Call& call : s_Calls)
            if (call.view == view && call.name == "Hit")
                return &call;
        return nullptr;
    };
    const uint64_t serverCalled = server.GetTimestamp(), bCalled = b.GetTimestamp();
    fromA->SendRPC("Hit", 1, {});
    ASSERT_TRUE(PumpUntil({&server, &a, &b}, [&] { return callOn(atServer) != nullptr && callOn(atB) != nullptr; }));
    EXPECT_TRUE(within(callOn(atServer)->timestamp, serverCalled, server.GetTimestamp(), aToServer))
        << callOn(atServer)->timestamp << " on the server between " << serverCalled;
    EXPECT_TRUE(within(callOn(atB)->timestamp, bCalled, b.GetTimestamp(), aToServer + serverToB))
        << callOn(atB)->timestamp << " on b between " << bCalled;
}

// A stand-in relay proxy in the test's process, so that its clock can be moved too: it answers a
// server's request for a relay port, relays a client's request and its messages to the server it
// named (ProxyRelayed) and hands a server's message for a client on unwrapped; bytes as they came.
struct StandInProxy
{
    RakPeer peer;
    std::map<std::pair<uint32_t, uint16_t>, SystemAddress> serverOf; // by client

    static std::pair<uint32_t, uint16_t> Key(const SystemAddress& a) { return {a.binaryAddress, a.port}; }
    void Relay(const SystemAddress& client, const uint8_t* message, size_t size, const SystemAddress& server)
    {
        std::vector<uint8_t> relayed(1, kProxyRelayed);
        {
            BitstreamPacker out(relayed);
            NetworkManager::WriteSystemAddress(out, client);
        }
        relayed.insert(relayed.end(), message, message + size);
        peer.Send(relayed.data(), relayed.size(), server);
    }
    void Pump()
    {
        while (Packet* packet = peer.Receive())
        {
            const std::vector<uint8_t>& data = packet->data;
            const SystemAddress from = packet->systemAddress;
            ProxyClientInitRequest request;
            const auto server = serverOf.find(Key(from));
            SystemAddress to;
            BitstreamPacker target(data.data() + 1, data.size() - 1);
            if (data[0] == kProxyServerInit)
            {
                const uint8_t answer[] = {kProxyServerInit, 0, 0, 0, 2, 0x1F, 0x40};
                peer.Send(answer, sizeof(answer), from);
            }
            else if (data[0] == kProxyClientInit &&
                     NetworkManager::ReadProxyClientInit(data.data(), data.size(), request))
            {
                serverOf[Key(from)] = request.server;
                const uint8_t init[] = {kRequestClientInit, 0, 0, 0, 2, 0, 0, 0, 1};
                Relay(from, init, sizeof(init), request.server);
            }
            else if (data[0] == kProxyToServer && server != serverOf.end())
                Relay(from, data.data() + 1, data.size() - 1, server->second);
            else if (data[0] == kProxyToClient && data.size() > 7 && NetworkManager::ReadSystemAddress(target, to))
                peer.Send(data.data() + 7, data.size() - 7, to);
            peer.DeallocatePacket(packet);
        }
    }
};

// A server and its client behind a proxy, the three clocks apart. The fault: a stamp through the
// proxy reached the other end in the sender's clock (neither end knows the other's): state and calls
// both ways, and a buffered call replayed to the joining client, carried the wrong time.
TEST_F(NetworkManagerTest, StampsThroughAProxyArriveInTheReceiversClockBothWays)
{
    StandInProxy proxy;
    ASSERT_TRUE(proxy.peer.Startup(8, 0));
    proxy.peer.SetMaximumIncomingConnections(8);
    proxy.peer.SetClockOffset(7200000);
    const SystemAddress proxyAddress(0x0100007Fu, proxy.peer.GetInternalID().port);
    EventRecordingManager server, client;
    server.GetPeer().SetClockOffset(3600000);
    client.GetPeer().SetClockOffset(86400000);
    for (EventRecordingManager* manager : {&server, &client})
    {
        manager->m_UseProxy = true;
        manager->m_ProxyAddress = proxyAddress;
    }
    const auto knowsTheProxysClock = [&](NetworkManager& manager)
    {
        int64_t differential = 0;
        return manager.GetPeer().GetClockDifferential(proxyAddress, differential);
    };
    ASSERT_EQ(kNoError, server.InitializeServer(8, 0, false));
    ASSERT_TRUE(PumpUntil({&server},
                          [&]
                          {
                              proxy.Pump();
                              return server.Heard("OnServerInitialized -2") && knowsTheProxysClock(server);
                          }));
    // A buffered call made before the client joins is replayed to it with the server's time then.
    const NetworkViewID callView{0, 6, NetworkViewID::kSceneID};
    NetworkView* atServer = Keep(MakeView(server, callView));
    NetworkView* atClient = Keep(MakeView(client, callView));
    atServer->SendRPC("Buffered", 5, {});

    const uint64_t clientConnecting = client.GetTimestamp();
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&]
                          {
                              proxy.Pump();
                              return client.IsClient() && knowsTheProxysClock(client);
                          }));
    const int64_t slack = StampSlackMs(server, proxyAddress) + StampSlackMs(client, proxyAddress);
    const auto within = [slack](double stamp, uint64_t before, uint64_t after)
    {
        const int64_t ms = int64_t(std::llround(stamp * 1000.0));
        return ms >= int64_t(before) - slack && ms <= int64_t(after) + slack;
    };
    const auto callOn = [](const NetworkView* view, const std::string& name) -> const Call*
    {
        for (const Call& call : s_Calls)
            if (call.view == view && call.name == name)
                return &call;
        return nullptr;
    };
    // The replay was sent as the client joined: its stamp (the time of the replay) lies between the
    // client's connect and now, on the client's clock.
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&]
                          {
                              proxy.Pump();
                              return callOn(atClient, "Buffered") != nullptr;
                          }));
    EXPECT_TRUE(within(callOn(atClient, "Buffered")->timestamp, clientConnecting, client.GetTimestamp()))
        << callOn(atClient, "Buffered")->timestamp << " on the client from " << clientConnecting;

    // Calls both ways.
    uint64_t serverBefore = server.GetTimestamp(), clientBefore = client.GetTimestamp();
    atClient->SendRPC("ToServer", 0, {});
    atServer->SendRPC("Hit", 1, {});
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&]
                          {
                              proxy.Pump();
                              return callOn(atServer, "ToServer") != nullptr && callOn(atClient, "Hit") != nullptr;
                          }));
    EXPECT_TRUE(within(callOn(atServer, "ToServer")->timestamp, serverBefore, server.GetTimestamp()))
        << callOn(atServer, "ToServer")->timestamp << " on the server from " << serverBefore;
    EXPECT_TRUE(within(callOn(atClient, "Hit")->timestamp, clientBefore, client.GetTimestamp()))
        << callOn(atClient, "Hit")->timestamp << " on the client from " << clientBefore;

    // State both ways: the server's scene view to the client, the client's own view to the server.
    RPCScriptLayer layer = GetRPCScriptLayer();
    layer.serialize = &SerializeNumber;
    SetRPCScriptLayer(layer);
    s_Heard.clear();
    s_ScriptValue = 0;
    const Tavlo::Type* scriptType = Tavlo::Type::FindTypeByName("MonoBehaviour");
    ASSERT_NE(nullptr, scriptType);
    const auto observedView = [&](NetworkManager& manager, NetworkViewID id)
    {
        auto* script =
            static_cast<Tavlo::Component*>(Object::Produce(scriptType, 0, kMemBaseObject, kCreateObjectDefault));
        Keep(script);
        NetworkView* view = Keep(Produce<NetworkView>());
        view->SetViewID(id);
        view->SetObserved(script);
        manager.AddNetworkView(*view);
        return script;
    };
    const NetworkViewID sceneID{0, 5, NetworkViewID::kSceneID};
    const NetworkViewID clientID = client.AllocateViewID();
    observedView(server, sceneID);
    const Tavlo::Component* onClient = observedView(client, sceneID);
    observedView(client, clientID);
    const Tavlo::Component* onServer = observedView(server, clientID);
    const auto heard = [](const Tavlo::Component* script, uint32_t value) -> const HeardState*
    {
        for (const HeardState& state : s_Heard)
            if (state.reading && state.script == script && state.value == value)
                return &state;
        return nullptr;
    };
    serverBefore = server.GetTimestamp();
    clientBefore = client.GetTimestamp();
    server.m_Sendrate = client.m_Sendrate = 1000;
    s_ScriptValue = 42;
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&]
                          {
                              proxy.Pump();
                              return heard(onClient, 42) != nullptr && heard(onServer, 42) != nullptr;
                          }));
    server.m_Sendrate = client.m_Sendrate = 1e-6f;
    EXPECT_TRUE(within(heard(onClient, 42)->timestamp, clientBefore, client.GetTimestamp()))
        << heard(onClient, 42)->timestamp << " on the client from " << clientBefore;
    EXPECT_TRUE(within(heard(onServer, 42)->timestamp, serverBefore, server.GetTimestamp()))
        << heard(onServer, 42)->timestamp << " on the server from " << serverBefore;
}

// The texts of every frame's sends are made only when they are logged: at debug level 2 they are.
TEST_F(NetworkManagerTest, AtDebugLevelTwoEachStateSentAndReceivedIsLoggedWithItsView)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    server.m_Sendrate = 1000;
    const NetworkViewID id{0, 6, NetworkViewID::kSceneID};
    Transform* onServer = NewTransform();
    Transform* onClient = NewTransform();
    Keep(MakeView(server, id, onServer));
    Keep(MakeView(client, id, onClient));
    for (int level : {1, 2})
    {
        LogCapture log;
        server.SetDebugLevel(level);
        client.SetDebugLevel(level);
        const Vector3f to(float(level), 0, 0);
        onServer->SetLocalPosition(to);
        ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return onClient->GetLocalPosition() == to; }));
        const std::string said = log.Text();
        if (level == 1)
        {
            EXPECT_EQ(std::string::npos, said.find("Sending generic")) << said;
            EXPECT_EQ(std::string::npos, said.find("Received state update for view ID")) << said;
            continue;
        }
        // The first send was the initial state; this one is an update.
        EXPECT_NE(std::string::npos,
                  said.find("Sending generic state update, broadcast on, view ID '" + id.ToString() + "'\n"))
            << said;
        EXPECT_NE(std::string::npos, said.find("Received state update for view ID " + id.ToString() + "\n")) << said;
    }
}
} // namespace legacynettests
