// The legacy network manager with its services: transport, facilitator and proxy notifications, a
// server behind a proxy, proxy requests and a facilitator's introduction.
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
// One server manager is fed hand-made packets straight through ProcessPacket, so no second peer is
// needed. Each row of the table names a sender, the packet's bytes, a piece of the log text and
// the last event the scripts hear. The manager picks its answer by the sender's address as well as
// by the identifier, so rows that share an identifier may expect different texts. The rows run in
// order on the same manager, which must still be a server after the last of them.
TEST_F(NetworkManagerTest, NotificationsOfTheTransportTheFacilitatorAndTheProxyGiveTheirTextsAndEvents)
{
    EventRecordingManager manager;
    StartServer(manager);
    // Three distinct loopback addresses, written with the first octet in the low byte: 0x0200007F
    // is 127.0.0.2. They must differ, or the rows that tell the proxy, the facilitator and a
    // stranger apart would prove nothing.
    const SystemAddress proxy(0x0200007Fu, 4000), facilitator(0x0300007Fu, 5000), other(0x0400007Fu, 6000);
    manager.m_ProxyAddress = proxy;
    manager.m_UseProxy = true;
    manager.GetFacilitatorAddress(false) = facilitator;
    // Some rows raise no event, so their log text is the only sign that the packet was handled as
    // expected; this level lets every message through.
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
        // The row's index, counted from 0, is printed with any failure below, as the table has no
        // names.
        SCOPED_TRACE(index++);
        // The manager outlives the row, so its events are emptied here, while the log capture
        // starts afresh with each pass.
        manager.events.clear();
        LogCapture log;
        Packet packet;
        packet.systemAddress = c.from;
        packet.data = c.bytes;
        manager.ProcessPacket(packet);
        // Only a part of the text is looked for, so a row may leave out an ending such as an
        // address.
        EXPECT_NE(std::string::npos, log.Text().find(c.text)) << log.Text();
        if (c.event != nullptr)
        {
            // An assertion that ends the test, because back() on an empty list is undefined. The
            // other branch may stream back() since that operand is evaluated only when the list
            // turned out not to be empty.
            ASSERT_FALSE(manager.events.empty());
            EXPECT_EQ(c.event, manager.events.back());
        }
        else
            EXPECT_TRUE(manager.events.empty()) << manager.events.back();
    }
    // Neither the failed connections nor the lost proxy nor the unknown client's disconnection may
    // have stopped the server.
    EXPECT_TRUE(manager.IsServer());
}

// A stand-in proxy server: a plain peer that relays by hand what the managers wrap for it.
TEST_F(NetworkManagerTest, AServerBehindAProxyGetsItsRelayPortAndAClientJoinsThroughIt)
{
    // Started on port 0, so the port in use is read back from the peer below before the managers
    // are told the proxy's address.
    RakPeer proxy;
    ASSERT_TRUE(proxy.Startup(8, 0));
    proxy.SetMaximumIncomingConnections(8);
    const std::string proxyPassword = "proxy-pass-7Q";
    // Both managers are given the same text as their proxy password below. It is separate from the
    // game password that the client later passes to Connect.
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
    // Captured from before the first connection until the end, so the password checks further down
    // cover the server's and the client's whole way in.
    LogCapture log;
    ASSERT_EQ(kNoError, server.InitializeServer(8, 0, false));
    EXPECT_TRUE(server.events.empty()) << "the scripts hear of the server once the proxy has answered";

    // The server's request for a relay port, and the answer.
    Packet packet;
    // Packets with another identifier are passed over until the request comes. The server is
    // handed in to be kept running meanwhile, and the assertion ends the test if no packet
    // arrives, so the loop cannot spin for ever.
    do
        ASSERT_TRUE(NextPacket(proxy, {&server}, packet));
    while (packet.data[0] != kProxyServerInit);
    EXPECT_EQ(Bytes({kProxyServerInit, 0, 0, 0, 1}), packet.data);
    const SystemAddress serverAtProxy = packet.systemAddress;
    // The last two bytes are the relay port, high byte first: 0x1F40 is 31 * 256 + 64 = 8000.
    const std::vector<uint8_t> answer = Bytes({kProxyServerInit, 0, 0, 0, 2, 0x1F, 0x40});
    ASSERT_TRUE(proxy.Send(answer.data(), answer.size(), serverAtProxy));
    ASSERT_TRUE(PumpUntil({&server}, [&] { return !server.events.empty(); }));
    // Player number -2 in the event tells scripts that the server is reached through a proxy; a
    // proxy without a free port gives -1 instead.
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
    // The proxy's view of the client is the key to all that follows: the server knows the relayed
    // player by this address, and the proxy uses it to send answers back.
    const SystemAddress clientAtProxy = packet.systemAddress;

    // Relayed to the server as the client's initialisation request: proxy version 2, protocol 1.
    std::vector<uint8_t> relayed(1, kProxyRelayed);
    {
        BitstreamPacker out(relayed);
        // Six bytes, four of address and two of port, follow the identifier, so the client's own
        // message begins at byte 7.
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
    // Reading starts after the identifier. The wrapper towards a client has the same shape as a
    // relayed message: identifier, six address bytes, then the message.
    BitstreamPacker in(packet.data.data() + 1, packet.data.size() - 1);
    SystemAddress to;
    ASSERT_TRUE(NetworkManager::ReadSystemAddress(in, to));
    EXPECT_EQ(clientAtProxy, to);
    // Guards the read of byte 7, the first byte of the wrapped message; a packet of exactly seven
    // bytes would hold an address and nothing else.
    ASSERT_GT(packet.data.size(), 7u);
    EXPECT_EQ(kClientInit, packet.data[7]);
    ASSERT_TRUE(proxy.Send(packet.data.data() + 7, packet.data.size() - 7, clientAtProxy));
    // The client becomes one only when the unwrapped answer reaches it, so this also shows that it
    // takes the proxy's packet as the game server's.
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
    // Both views carry the same ID, which is how a call sent on one finds the other.
    NetworkView* onServer = Keep(MakeView(server, sceneID));
    NetworkView* onClient = Keep(MakeView(client, sceneID));
    onClient->SendRPC("Hit", 0, {0xAB});
    do
        ASSERT_TRUE(NextPacket(proxy, {&server, &client}, packet));
    while (packet.data[0] != kProxyToServer);
    ASSERT_GT(packet.data.size(), 1u);
    // The wrapper towards the server is a single identifier with no address, so the message starts
    // at byte 1 here and not at byte 7.
    EXPECT_EQ(ID_RPC, packet.data[1]);
    std::vector<uint8_t> call(1, kProxyRelayed);
    {
        BitstreamPacker out(call);
        NetworkManager::WriteSystemAddress(out, clientAtProxy);
    }
    // The proxy swaps wrappers: its own identifier and the client's address replace the one byte
    // the client put in front, and the call itself is copied unchanged.
    call.insert(call.end(), packet.data.begin() + 1, packet.data.end());
    ASSERT_TRUE(proxy.Send(call.data(), call.size(), serverAtProxy));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return !CallsOn(*onServer).empty(); }));
    // The packet came from the proxy's address, so the sender can be 1 only if the server looked
    // the player up by the address inside the wrapper.
    EXPECT_EQ(1, s_Calls.back().sender) << "the relayed call is the proxied player's";
    EXPECT_EQ(std::vector<uint8_t>{0xAB}, s_Calls.back().parameters);

    // Mode 1 sends to the others, so the server does not run the call itself and the call recorded
    // last is the client's.
    onServer->SendRPC("Hit", 1, {0xCD});
    do
        ASSERT_TRUE(NextPacket(proxy, {&server, &client}, packet));
    while (packet.data[0] != kProxyToClient);
    BitstreamPacker callIn(packet.data.data() + 1, packet.data.size() - 1);
    ASSERT_TRUE(NetworkManager::ReadSystemAddress(callIn, to));
    EXPECT_EQ(clientAtProxy, to);
    ASSERT_TRUE(proxy.Send(packet.data.data() + 7, packet.data.size() - 7, clientAtProxy));
    // The client's own call had mode 0 and did not run locally, so its view has no calls until
    // this one arrives.
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return !CallsOn(*onClient).empty(); }));
    EXPECT_EQ(std::vector<uint8_t>{0xCD}, s_Calls.back().parameters);
}

// The writer and the reader are first checked against each other, then the writer against fixed
// bytes, so that a mistake made alike in both would still show. Last, the reader gets requests
// whose length field or size is wrong, with little address space to allocate from.
TEST_F(NetworkManagerTest, AProxyRequestRoundTripsAndOneThatLiesAboutItsPasswordIsRefusedUnderACeiling)
{
    const SystemAddress server(0x0A00007Fu, 25000);
    // No password, a short one, and 1024 characters, one fewer than the length that is refused
    // below.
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
        // The 64-bit length goes out as two 32-bit halves, the high one first, to match the
        // big-endian order of the request.
        uint32_t high = uint32_t(length >> 32), low = uint32_t(length);
        out.Serialize(high);
        out.Serialize(low);
        // The present bit and the length take 65 bits, so the packer has filled nine bytes and
        // left seven bits of padding in the last; the filler begins at the next whole byte.
        bytes.resize(bytes.size() + extra, 'p');
        return bytes;
    };
    // The largest length would wrap around if it were added to an offset or turned into bits, and
    // 1 << 40 asks for a tebibyte. The length 1025 has 2000 bytes behind it, so a shortage of
    // bytes is not what refuses it, whereas 40 has only 8. The rest are cut short or carry another
    // identifier.
    const std::vector<std::vector<uint8_t>> cases = {
        lying(~uint64_t(0), 16),
        lying(uint64_t(1) << 40, 16),
        lying(1025, 2000),
        lying(40, 8),
        Bytes({kProxyClientInit, 0, 0}),
        Bytes({kProxyClientInit}),
        Bytes({kProxyToServer, 1, 2, 3}),
    };
    // 64 MiB of address space: a reader that reserved memory by the stated length before checking
    // it would fail here, even on a machine where a huge reservation succeeds.
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            // Counted from 1, because 0 stands for every case refused and -1 for a ceiling that
            // could not be set.
            int index = 1;
            for (const std::vector<uint8_t>& bytes : cases)
            {
                ProxyClientInitRequest request;
                // Old content in the result shows whether a refused request leaves it behind: the
                // read must return false and also empty the password.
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
    // The server now turns away anyone without this password, so the client can join below only if
    // its password outlasted the exchange with the facilitator.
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
    // The request is the identifier and the GUID, high byte first; the log prints the same number
    // in decimal.
    EXPECT_EQ(Bytes({ID_NAT_PUNCHTHROUGH_REQUEST, 1, 2, 3, 4, 5, 6, 7, 8}), packet.data);
    EXPECT_NE(std::string::npos, log.Text().find("Doing NAT punch through to 72623859790382856 using 127.0.0.1:"))
        << log.Text();

    // Punched: this side initiated, and the target is the server.
    std::vector<uint8_t> succeeded = Bytes({ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1});
    {
        BitstreamPacker out(succeeded);
        // The address to connect to follows the byte that says who initiated. This is the server's
        // real listening port, not the one the facilitator uses.
        NetworkManager::WriteSystemAddress(out, SystemAddress(0x0100007Fu, uint16_t(server.GetPort())));
    }
    ASSERT_TRUE(facilitator.Send(succeeded.data(), succeeded.size(), packet.systemAddress));
    // Waits for the second connection, the one to the server itself; the first was to the
    // facilitator.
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
    // Events of the first session and its end are dropped, so the wait below finishes on the new
    // attempt's own result.
    client.events.clear();
    ASSERT_EQ(kNoError, client.Connect(std::vector<std::string>{"127.0.0.1", "127.0.0.1"}, server.GetPort(), 0, ""));
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !client.events.empty(); }));
    // The server still runs and still asks for its password, so 23, the number for a wrong
    // password, shows that the earlier one was forgotten; had it been kept, the client would have
    // joined.
    EXPECT_EQ("OnFailedToConnect 23", client.events.back());
}
} // namespace legacynettests
