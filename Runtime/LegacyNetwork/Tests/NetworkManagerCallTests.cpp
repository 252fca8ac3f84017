// Remote calls between managers: script and engine names, the call block's layout, modes, order,
// buffered calls for late joiners and their removal.
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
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

    // Calls of names that no script declared ran on the view all the same: the peer handed every
    // unknown name to the view-call handler. A declared name reaches the view; an undeclared one
    // reaches no function, and the call after it still arrives.
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    const NetworkViewID id{0, 4, NetworkViewID::kSceneID};
    NetworkView* target = Keep(MakeView(server, id));
    NetworkView* sender = Keep(MakeView(client, id));
    LogCapture log;
    sender->SendRPC("Duck", 0, {});
    sender->SendRPC("Jump", 0, {});
    const auto arrived = [&]
    {
        const std::vector<std::string> calls = CallsOn(*target);
        return std::find(calls.begin(), calls.end(), "Jump") != calls.end();
    };
    ASSERT_TRUE(PumpUntil({&server, &client}, arrived));
    EXPECT_EQ((std::vector<std::string>{"Jump"}), CallsOn(*target));
    EXPECT_NE(std::string::npos, log.Text().find("No function registered for RPC 'Duck'"));
}

TEST_F(NetworkManagerTest, ACallsBlockPacksItsViewIDModeAndRelayBitBeforeItsParameterBytes)
{
    EventRecordingManager server, client;
    StartServer(server);
    Join(client, server);
    const NetworkViewID id{0, 1, NetworkViewID::kSceneID}; // compact: 00 04
    NetworkView* onServer = Keep(MakeView(server, id));
    NetworkView* onClient = Keep(MakeView(client, id));
    // The call blocks of the RPC messages leaving the client (after the message's identifier, flags,
    // its time stamp when flagged, and the name's length and text).
    std::vector<std::vector<uint8_t>> blocks;
    client.GetPeer().SetSendFilter(
        [&blocks](std::vector<uint8_t>& datagram)
        {
            std::vector<RakPeer::MessageRecord> records;
            RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records);
            for (const RakPeer::MessageRecord& record : records)
            {
                if (record.length < 12 || record.message[0] != ID_RPC)
                    continue;
                const size_t name = (record.message[1] & 1) != 0 ? 10 : 2;
                blocks.emplace_back(record.message + name + 1 + record.message[name], record.message + record.length);
            }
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
} // namespace legacynettests
