// The network manager with the services it reaches on loopback, each a process of its own: a NAT
// facilitator that introduces a client to a server named by its GUID, and a relay proxy server
// that a server and its clients talk through; what scripts hear, what is logged (never a
// password), and what happens when a service cannot be found or is lied to.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"
#include "Tests/Support/ConnectionTesterProcess.h"

namespace legacynettests
{
namespace
{
// No trailing newline here or in the proxy text below: both are looked for as substrings of the
// log, so whatever is logged after them does not matter.
const char kCannotResolveFacilitator[] = "Cannot resolve facilitator address, make sure you are connected to the "
                                         "internet before connecting to a server with NAT punchthrough enabled";
const char kCannotResolveProxy[] =
    "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.";
// An array, not a pointer: the last test passes sizeof minus one as the password's length. The
// wording is unusual enough that finding it in the log can only mean the password was logged.
const char kProxyPassword[] = "proxy-pass-7Q";

// Waits for the service's next line that starts with the text, pumping the managers (and whatever
// else must go on answering) meanwhile; every line read is kept in seen.
bool WaitForLine(ConnectionTesterProcess& service, const std::vector<NetworkManager*>& managers,
                 const std::string& start, std::vector<std::string>& seen,
                 const std::function<void()>& alsoPump = nullptr)
{
    // Bounds the wait, so a service that never prints the line makes the caller's assertion fail
    // instead of hanging the run.
    const uint64_t deadline = GetRakTime() + 60000;
    while (GetRakTime() < deadline)
    {
        // The managers are pumped before every read because the awaited line is often the
        // service's answer to traffic that only NetworkUpdate sends or acknowledges.
        for (NetworkManager* manager : managers)
            manager->NetworkUpdate();
        if (alsoPump)
            alsoPump();
        // An empty result counts as "no line yet" and is not recorded, so every entry in seen has
        // text.
        const std::string line = service.NextLine(2);
        if (line.empty())
            continue;
        // Recorded before the comparison: after a successful wait seen.back() is the matching
        // line, which callers rely on to check it in full. Lines passed over on the way are kept
        // too but never matched again by a later wait.
        seen.push_back(line);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. An empty start matches whichever non-empty line comes next.
        if (line.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

// Counts matches that do not overlap, as the search resumes after the whole match: "aa" occurs
// twice in "aaaa", not three times. The part must not be empty, since the search would then resume
// at the same place for ever.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string Guid(NetworkManager& manager)
{
    return manager.GetPeer().GetMyGUID().ToString();
}
} // namespace

TEST_F(NetworkManagerTest, ThroughTheFacilitatorAClientReachesTheServerItNamesByGUIDWithItsPassword)
{
    ConnectionTesterProcess facilitator(TEST_FACILITATOR_PATH, "punch");
    ASSERT_NE(0, facilitator.Port());
    EventRecordingManager server, client;
    for (EventRecordingManager* manager : {&server, &client})
    {
        // The assignment goes through the returned reference, so it must come before
        // InitializeServer or Connect, which use the address.
        manager->GetFacilitatorAddress(false) = facilitator.Address();
        manager->SetDebugLevel(2); // every message, so that a logged password would show
    }
    server.SetIncomingPassword("door-4K");
    // Capturing starts before the server does, because the counts below include the server's own
    // "Connected to facilitator" message.
    LogCapture log;
    // Port 0 leaves the choice of port to the system, which is why the expectations below ask the
    // server for GetPort(). The last argument turns NAT punchthrough on.
    ASSERT_EQ(kNoError, server.InitializeServer(8, 0, true));
    // The scripts have heard this by the time the call returns, with no pumping: a server with NAT
    // does not wait for the facilitator, unlike one behind a proxy.
    EXPECT_EQ(std::vector<std::string>{"OnServerInitialized 0"}, server.events);
    std::vector<std::string> lines;
    // The client may only ask for the server once the facilitator knows it; asking sooner could
    // end as the unknown target of the next test.
    ASSERT_TRUE(WaitForLine(facilitator, {&server}, "joined " + Guid(server), lines));
    const std::string at = facilitator.Address().ToString();
    // The facilitator's line and the server's log message come from different processes in no
    // fixed order, so each is waited for by itself.
    ASSERT_TRUE(PumpUntil({&server},
                          [&] { return log.Text().find("Connected to facilitator at " + at) != std::string::npos; }));

    ASSERT_EQ(kNoError, client.Connect(server.GetPeer().GetMyGUID(), 0, "door-4K"));
    // The two ends finish joining at different moments, so both are awaited before either is
    // examined.
    ASSERT_TRUE(
        PumpUntil({&client, &server}, [&] { return client.IsClient() && server.Heard("OnPlayerConnected 1"); }));
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_EQ(std::vector<std::string>{"OnConnectedToServer 0"}, client.events);
    // After the introduction the client talks to the server directly: its server address has the
    // server's own port, not the facilitator's, and the player is not marked as relayed.
    EXPECT_EQ(server.GetPort(), client.GetServerAddress().port);
    ASSERT_NE(nullptr, server.GetPlayerEntry(1));
    EXPECT_FALSE(server.GetPlayerEntry(1)->relayed);
    ASSERT_TRUE(
        WaitForLine(facilitator, {&client, &server}, "introduced " + Guid(client) + " to " + Guid(server), lines));

    // Taken only after all the waits. The expected texts end in a newline so that a port cannot
    // match as the beginning of a longer one, as 2500 would in 25001.
    const std::string text = log.Text();
    // Both sides say that they reached the facilitator; the rest is one side's.
    const std::pair<std::string, size_t> expected[] = {
        {"Sent connect request to facilitator at " + at + "\n", 1},
        {"Connected to facilitator at " + at + "\n", 2},
        {"Doing NAT punch through to " + Guid(server) + " using " + at + "\n", 1},
        {"Successfully performed NAT punchthrough to 127.0.0.1:" + std::to_string(server.GetPort()) + "\n", 1},
        {"Successfully accepted NAT punchthrough connection from " + at + "\n", 1},
    };
    for (const auto& [line, count] : expected)
        EXPECT_EQ(count, Occurrences(text, line)) << line << "\n" << text;
    // Only the first part of "door-4K" is looked for, so a password logged in part would be found
    // as well.
    EXPECT_EQ(std::string::npos, text.find("door")) << "a password is never logged";
}

// The facilitator cannot introduce: the target is unknown to it, or the punch fails on both sides.
TEST_F(NetworkManagerTest, AFacilitatorThatCannotIntroduceTellsTheClientsScriptsWhy)
{
    // One way for the introduction to fail. The texts are templates because GUIDs and addresses
    // are known only once the processes and peers run.
    struct Case
    {
        const char* mode;
        bool knownTarget;
        std::string clientText; // %T the target's GUID, %F the facilitator, %G the facilitator's GUID
        const char* clientEvent;
        std::string serverText; // empty: the server hears nothing
    };
    const Case cases[] = {
        {"punch", false, "NAT target %T not connected to NAT facilitator %F\n", "OnFailedToConnect 69", ""},
        {"fail", true, "Initiating NAT punchthrough attempt to target %G failed\n", "OnFailedToConnect 73",
         "Receiving NAT punchthrough attempt from target %G failed\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + (c.knownTarget ? " known" : " unknown"));
        ConnectionTesterProcess facilitator(TEST_FACILITATOR_PATH, c.mode);
        ASSERT_NE(0, facilitator.Port());
        // New managers for each case, so that events and connection counts start from nothing.
        EventRecordingManager server, client;
        server.GetFacilitatorAddress(false) = facilitator.Address();
        client.GetFacilitatorAddress(false) = facilitator.Address();
        ASSERT_EQ(kNoError, server.InitializeServer(8, 0, true));
        std::vector<std::string> lines;
        // Awaited in both cases, so that an unknown target is unknown because its GUID was altered
        // and not because the server had yet to join.
        ASSERT_TRUE(WaitForLine(facilitator, {&server}, "joined " + Guid(server), lines));
        RakNetGUID target = server.GetPeer().GetMyGUID();
        // Flipping bits with a nonzero mask always gives a GUID different from the server's, while
        // the server itself stays joined under its real one.
        if (!c.knownTarget)
            target.g ^= 0x5A5A;
        LogCapture log;
        ASSERT_EQ(kNoError, client.Connect(target, 0, ""));
        // Waits for any event rather than the expected one, so a wrong event shows up in the
        // comparison below instead of as a timeout.
        ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !client.events.empty(); }));
        EXPECT_EQ(std::vector<std::string>{c.clientEvent}, client.events);
        EXPECT_FALSE(client.IsClient());
        // A failed introduction is not announced to the server's scripts; in the "fail" case the
        // server only logs it.
        EXPECT_EQ(std::vector<std::string>{"OnServerInitialized 0"}, server.events);
        EXPECT_EQ(0, server.GetConnectionCount());

        // Works on a copy and replaces the first occurrence of each mark, two characters long; a
        // text without marks, or an empty one, comes back unchanged. %G is left for later, as its
        // value must be asked of each peer.
        const auto fill = [&](std::string text)
        {
            const std::pair<std::string, std::string> marks[] = {{"%T", target.ToString()},
                                                                 {"%F", facilitator.Address().ToString()}};
            for (const auto& [mark, value] : marks)
                if (const size_t at = text.find(mark); at != std::string::npos)
                    text.replace(at, 2, value);
            return text;
        };
        std::string clientText = fill(c.clientText);
        std::string serverText = fill(c.serverText);
        if (const size_t at = clientText.find("%G"); at != std::string::npos)
        {
            // The facilitator's GUID, as the client's peer knows it.
            const RakNetGUID guid = client.GetPeer().GetGuidFromSystemAddress(facilitator.Address());
            clientText.replace(at, 2, guid.ToString());
            const size_t serverAt = serverText.find("%G");
            // A case whose client text has %G must have it in the server text too; without this
            // check, replace would be given npos as its position and throw.
            ASSERT_NE(std::string::npos, serverAt);
            serverText.replace(serverAt, 2,
                               server.GetPeer().GetGuidFromSystemAddress(facilitator.Address()).ToString());
        }
        // The server learns of the failure on its own, perhaps after the client's event, so its
        // message is waited for. The empty text is skipped because Occurrences cannot take it.
        if (!serverText.empty())
        {
            ASSERT_TRUE(
                PumpUntil({&client, &server}, [&] { return log.Text().find(serverText) != std::string::npos; }));
            EXPECT_EQ(1u, Occurrences(log.Text(), serverText)) << log.Text();
        }
        EXPECT_EQ(1u, Occurrences(log.Text(), clientText)) << clientText << "\n" << log.Text();
    }
}

// An endpoint left unconfigured (IPv4 address 0) is resolved from its default host; when that
// fails, the resolver's text comes first, then the connect's own.
TEST_F(NetworkManagerTest, AFacilitatorOrProxyThatCannotBeResolvedGivesBothTextsAndTheStartsResult)
{
    // The start is a function because the four cases enter through different calls; each returns
    // that call's result for comparison.
    struct Case
    {
        const char* name;
        std::function<int(EventRecordingManager&)> start;
        int result;
        std::vector<std::string> texts; // in this order
        std::vector<std::string> events;
    };
    // A client that cannot reach the service fails at once with kCreateSocketOrThreadFailure,
    // while a server's start still returns kNoError. The server with NAT is even announced to its
    // scripts; the one behind a proxy is not, since that announcement waits for the proxy's
    // answer.
    const Case cases[] = {
        {"client by GUID",
         [](EventRecordingManager& m)
         {
             RakNetGUID target;
             target.g = 77;
             return m.Connect(target, 0, "pw-none");
         },
         kCreateSocketOrThreadFailure,
         {kCannotResolveFacilitator, "Failed to connect to NAT facilitator at 0.0.0.0:50005\n"},
         {}},
        {"server with NAT",
         [](EventRecordingManager& m) { return m.InitializeServer(4, 0, true); },
         kNoError,
         {kCannotResolveFacilitator, "Failed to connect to NAT facilitator\n"},
         {"OnServerInitialized 0"}},
        {"server behind a proxy",
         [](EventRecordingManager& m)
         {
             m.m_UseProxy = true;
             return m.InitializeServer(4, 0, false);
         },
         kNoError,
         {kCannotResolveProxy, "Failed to connect to proxy server at 0.0.0.0:10746."},
         {}},
        {"client through a proxy",
         [](EventRecordingManager& m)
         {
             m.m_UseProxy = true;
             return m.Connect("127.0.0.1", 25000, 0, "pw-none");
         },
         kCreateSocketOrThreadFailure,
         {kCannotResolveProxy, "Failed to connect to proxy server at 0.0.0.0:10746\n"},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EventRecordingManager manager;
        manager.GetFacilitatorAddress(false) = SystemAddress(0, 50005);
        // The expected texts spell this port out as 10746, so changing the default means changing
        // them as well. The facilitator's 50005 is likewise repeated in its text.
        manager.m_ProxyAddress = SystemAddress(0, NetworkManager::kDefaultProxyPort);
        manager.m_ProxyPassword.Set(kProxyPassword);
        LogCapture log;
        // Nothing is pumped after this call: the texts, events and connection count must all be in
        // place when it returns.
        EXPECT_EQ(c.result, c.start(manager));
        const std::string text = log.Text();
        size_t from = 0;
        for (const std::string& expected : c.texts)
        {
            EXPECT_EQ(1u, Occurrences(text, expected)) << expected << "\n" << text;
            // Each search begins where the previous text was found. With the first text at 40 and
            // the second at 200, from goes 0, 40, 200; were the second at 10, it would still be
            // counted once above but not found from 40 on. A missing text leaves from where it
            // was, so the remaining ones are still checked.
            const size_t at = text.find(expected, from);
            EXPECT_NE(std::string::npos, at) << "out of order: " << expected;
            from = at == std::string::npos ? from : at;
        }
        EXPECT_EQ(c.events, manager.events);
        EXPECT_EQ(0u, manager.GetPeer().GetConnectionCount());
        EXPECT_EQ(std::string::npos, text.find("pw-none"));
        EXPECT_EQ(std::string::npos, text.find(kProxyPassword));
    }
}

TEST_F(NetworkManagerTest, AServerAndAClientThroughTheProxyServerJoinCallEachOtherAndPart)
{
    // The argument is the relay port to offer and the proxy's password, joined by a colon.
    ConnectionTesterProcess proxy(TEST_PROXY_SERVER_PATH, std::string("8000:") + kProxyPassword);
    ASSERT_NE(0, proxy.Port());
    EventRecordingManager server, client;
    for (EventRecordingManager* manager : {&server, &client})
    {
        manager->m_UseProxy = true;
        manager->m_ProxyAddress = proxy.Address();
        manager->m_ProxyPassword.Set(kProxyPassword);
        manager->SetDebugLevel(2); // every message, so that a logged password would show
    }
    LogCapture log;
    ASSERT_EQ(kNoError, server.InitializeServer(8, 0, false));
    EXPECT_TRUE(server.events.empty()) << "the scripts hear of the server once the proxy has answered";
    ASSERT_TRUE(PumpUntil({&server}, [&] { return !server.events.empty(); }));
    // The argument tells scripts how the server came up: -2 once the proxy has granted a relay
    // port, -1 when it has none to give, and 0 for the servers started without a proxy.
    EXPECT_EQ(std::vector<std::string>{"OnServerInitialized -2"}, server.events);
    EXPECT_EQ(8000, server.GetRelayPort());
    // Asked for the proxy's player ID, GetPort gives the relay port; asked without one, as in the
    // next line, it gives the server's own port, by which the proxy lists it.
    EXPECT_EQ(8000, server.GetPort(NetworkManager::kProxyPlayerID));
    const std::string serverAtProxy = "127.0.0.1:" + std::to_string(server.GetPort());
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitForLine(proxy, {&server}, "server " + serverAtProxy + " port 8000", lines));

    // The client names the server's own address, not the proxy's; m_UseProxy is what sends the
    // request through the proxy. This server has set no incoming password, so the one given here
    // serves to check that the proxy reports its presence and that no log shows it.
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, "secret-9"));
    ASSERT_TRUE(
        PumpUntil({&client, &server}, [&] { return client.IsClient() && server.Heard("OnPlayerConnected 1"); }));
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_EQ(std::vector<std::string>{"OnConnectedToServer 0"}, client.events);
    EXPECT_EQ(proxy.Port(), client.GetServerAddress().port) << "a proxied client's server is the proxy";
    ASSERT_NE(nullptr, server.GetPlayerEntry(1));
    EXPECT_TRUE(server.GetPlayerEntry(1)->relayed);
    const std::string clientAtProxy = "127.0.0.1:" + std::to_string(client.GetPort());
    // Only the part before the password note is awaited, so a wrong ending appears in the next
    // comparison at once instead of running out the wait.
    ASSERT_TRUE(WaitForLine(proxy, {&client, &server}, "client " + clientAtProxy + " for " + serverAtProxy, lines));
    EXPECT_EQ("client " + clientAtProxy + " for " + serverAtProxy + " with a password", lines.back());

    // Calls both ways, each through the proxy.
    const NetworkViewID sceneID{0, 1, NetworkViewID::kSceneID};
    // Both managers get a view with the same ID, so that a call sent from one finds its
    // counterpart on the other.
    NetworkView* onServer = Keep(MakeView(server, sceneID));
    NetworkView* onClient = Keep(MakeView(client, sceneID));
    onClient->SendRPC("Hit", 0, {0xAB});
    // s_Calls is shared by both managers. Only one call is under way at a time, so once the
    // awaited view has received its call, the last entry is that call.
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !CallsOn(*onServer).empty(); }));
    EXPECT_EQ(1, s_Calls.back().sender) << "the relayed call is the proxied player's";
    EXPECT_EQ(std::vector<uint8_t>{0xAB}, s_Calls.back().parameters);
    onServer->SendRPC("Hit", 1, {0xCD});
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !CallsOn(*onClient).empty(); }));
    EXPECT_EQ(std::vector<uint8_t>{0xCD}, s_Calls.back().parameters);
    EXPECT_EQ(0, s_Calls.back().sender);

    // The client leaves: the proxy tells the server, whose scripts hear it.
    client.Disconnect(200, true);
    // The client is no longer pumped, so the server has to learn of the departure from the proxy.
    // Losing its last player leaves it running as a server.
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Heard("OnPlayerDisconnected 1"); }));
    EXPECT_EQ(0, server.GetConnectionCount());
    EXPECT_TRUE(server.IsServer());
    const std::string text = log.Text();
    EXPECT_EQ(1u,
              Occurrences(text, "A proxied client has disconnected from this server. Player ID 1, IP " + clientAtProxy))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("Successfully initialized relay service from proxy server. Using port 8000."));
    EXPECT_NE(std::string::npos, text.find("relayed through proxy")) << text;
    EXPECT_EQ(std::string::npos, text.find("secret-9")) << "a password is never logged";
    EXPECT_EQ(std::string::npos, text.find(kProxyPassword));
}

// The proxy's answers that keep a server from serving through it.
TEST_F(NetworkManagerTest, AProxyWithoutARelayPortOrAWrongProxyPasswordIsReportedToTheServersScripts)
{
    struct Case
    {
        const char* serve;    // the proxy's relay port and password
        const char* password; // the server's proxy password
        const char* text;
        const char* event;
    };
    // Each case spoils one thing only: the first has matching passwords but relay port 0, the
    // second a usable port but a different password.
    const Case cases[] = {
        {"0:pp-1", "pp-1", "Failed to initialize relay service from proxy server. No available ports reported.",
         "OnServerInitialized -1"},
        {"8000:pp-1", "pp-2",
         "The proxy server is using a password and has refused our connection because we did not set it correctly.",
         "OnFailedToConnect 23"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.serve + std::string(" ") + c.password);
        ConnectionTesterProcess proxy(TEST_PROXY_SERVER_PATH, c.serve);
        ASSERT_NE(0, proxy.Port());
        EventRecordingManager server;
        server.m_UseProxy = true;
        server.m_ProxyAddress = proxy.Address();
        server.m_ProxyPassword.Set(c.password);
        server.SetDebugLevel(2);
        LogCapture log;
        // Both failures are known only from the proxy's answer, so the start itself succeeds and
        // the scripts get the outcome later as an event.
        ASSERT_EQ(kNoError, server.InitializeServer(8, 0, false));
        ASSERT_TRUE(PumpUntil({&server}, [&] { return !server.events.empty(); }));
        EXPECT_EQ(std::vector<std::string>{c.event}, server.events);
        EXPECT_EQ(0, server.GetRelayPort());
        EXPECT_EQ(1u, Occurrences(log.Text(), c.text)) << log.Text();
        // The prefix is common to the server's password and the proxy's, so this one search covers
        // both.
        EXPECT_EQ(std::string::npos, log.Text().find("pp-"));
    }
}

// A peer that lies to the proxy about its password's length is dropped, once each, and the proxy
// goes on relaying an honest request to the same server.
TEST_F(NetworkManagerTest, AProxyDropsRequestsWhosePasswordLengthLiesAndStillRelaysAnHonestOne)
{
    ConnectionTesterProcess proxy(TEST_PROXY_SERVER_PATH, std::string("8000:") + kProxyPassword);
    ASSERT_NE(0, proxy.Port());
    EventRecordingManager server;
    server.m_UseProxy = true;
    server.m_ProxyAddress = proxy.Address();
    server.m_ProxyPassword.Set(kProxyPassword);
    ASSERT_EQ(kNoError, server.InitializeServer(8, 0, false));
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Heard("OnServerInitialized -2"); }));
    const SystemAddress serverAtProxy(0x0100007Fu, uint16_t(server.GetPort()));

    // A bare peer, because a NetworkManager builds its own requests and could not be made to send
    // malformed ones. It connects with the right proxy password, so that what gets refused is the
    // request and not the connection.
    RakPeer hostile;
    ASSERT_TRUE(hostile.Startup(2, 0));
    ASSERT_TRUE(hostile.Connect("127.0.0.1", proxy.Port(), kProxyPassword, sizeof(kProxyPassword) - 1));
    bool accepted = false;
    // Runs inside both kinds of wait to keep this peer's connection alive. The flag stays set once
    // the acceptance has been seen, and every packet received must be given back to the peer.
    const auto pumpHostile = [&]
    {
        while (Packet* packet = hostile.Receive())
        {
            accepted = accepted || packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
            hostile.DeallocatePacket(packet);
        }
    };
    ASSERT_TRUE(PumpUntil({&server},
                          [&]
                          {
                              pumpHostile();
                              return accepted;
                          }));

    // An honest request, then its password length made to lie (the u64 from the second bit of byte 11).
    const std::vector<uint8_t> honest = NetworkManager::MakeProxyClientInit(serverAtProxy, "pw", false);
    // Keeps the first 11 bytes of the honest request, then writes the "password present" bit, the
    // length with its high half first, and extra filler bytes. A length of 1 << 40 is written as
    // 256 and then 0. Bit and length take 65 bits, so nine bytes, and lying(40, 8) is 28 bytes
    // long.
    const auto lying = [&](uint64_t length, size_t extra)
    {
        std::vector<uint8_t> bytes(honest.begin(), honest.begin() + 11);
        BitstreamPacker out(bytes);
        bool present = true;
        out.Serialize(present);
        uint32_t high = uint32_t(length >> 32), low = uint32_t(length);
        out.Serialize(high);
        out.Serialize(low);
        bytes.resize(bytes.size() + extra, 'p');
        return bytes;
    };
    // The largest length wraps to 0 if one is added; 1 << 40 is 0 if cut to 32 bits; 1025 comes
    // with 2000 bytes, so a shortage of data cannot be what refuses it; 40 comes with only 8. The
    // last is the honest request with its final byte cut off and its length untouched.
    const std::vector<std::vector<uint8_t>> cases = {
        lying(~uint64_t(0), 16),
        lying(uint64_t(1) << 40, 16),
        lying(1025, 2000),
        lying(40, 8),
        std::vector<uint8_t>(honest.begin(), honest.end() - 1),
    };
    const std::string from = hostile.GetInternalID().ToString();
    std::vector<std::string> lines;
    // This line must be read before the loop, which takes the next line of any kind as the answer
    // to its request.
    ASSERT_TRUE(WaitForLine(proxy, {&server}, "server " + serverAtProxy.ToString(), lines, pumpHostile));
    for (const std::vector<uint8_t>& bytes : cases)
    {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(hostile.Send(bytes.data(), bytes.size(), proxy.Address()));
        // The empty start accepts whatever comes next, so each request has to produce its own
        // refusal: an additional line would be taken for the answer to the following request and
        // fail the comparison.
        ASSERT_TRUE(WaitForLine(proxy, {&server}, "", lines, pumpHostile));
        EXPECT_EQ("refused a client request of " + std::to_string(bytes.size()) + " bytes from " + from, lines.back());
    }
    // No refused request got as far as the server. The honest one then goes out over the same
    // connection, which shows that the proxy kept the peer after refusing it five times.
    EXPECT_EQ(0, server.GetConnectionCount());
    ASSERT_TRUE(hostile.Send(honest.data(), honest.size(), proxy.Address()));
    ASSERT_TRUE(PumpUntil({&server},
                          [&]
                          {
                              pumpHostile();
                              return server.Heard("OnPlayerConnected 1");
                          }));
    ASSERT_NE(nullptr, server.GetPlayerEntry(1));
    EXPECT_TRUE(server.GetPlayerEntry(1)->relayed);
    // The server records the address of the requesting peer, not that of the proxy which passes
    // its traffic on.
    EXPECT_EQ(from, server.GetPlayerEntry(1)->address.ToString());
    ASSERT_TRUE(WaitForLine(proxy, {&server}, "client ", lines, pumpHostile));
    EXPECT_EQ("client " + from + " for " + serverAtProxy.ToString() + " with a password", lines.back());
}
} // namespace legacynettests
