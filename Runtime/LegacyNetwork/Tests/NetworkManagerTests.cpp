// The legacy network manager between real peers on the loopback: joining with a password, refused
// servers, simulated links, security, forged notifications, player queries and quitting.
#include "Runtime/Input/InputManager.h"
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"

namespace legacynettests
{
const testing::Environment* const s_LegacyNetworkEnvironment =
    testing::AddGlobalTestEnvironment(new TestRuntimeEnvironment(TestMessages::kResolved));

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
    // A quit that a script cancelled (the input manager's flags clear again) leaves all as it was.
    InputManager& input = GetInputManager();
    for (const bool requested : {false, true})
    {
        SCOPED_TRACE(requested);
        input.m_QuitRequested = requested;
        input.m_QuitPending = !requested;
        server.NetworkOnApplicationQuit();
        EXPECT_TRUE(server.IsServer());
        EXPECT_TRUE(server.events.empty());
        EXPECT_NE(0, server.GetPort());
        EXPECT_EQ(7, server.m_MinimumAllocatableViewIDs);
        EXPECT_TRUE(server.GetUseNat());
        EXPECT_EQ(3, server.GetMaxConnections());
        EXPECT_NE(nullptr, server.GetConnectionTester());
        EXPECT_TRUE(server.m_UseProxy);
        EXPECT_EQ("pw", server.m_ProxyPassword.Get());
    }
    input.QuitApplication();
    server.NetworkOnApplicationQuit();
    input.CancelQuitApplication();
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
} // namespace legacynettests
