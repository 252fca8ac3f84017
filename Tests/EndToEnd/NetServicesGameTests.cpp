// Two headless players on this machine that meet through a network service, each a process of its
// own: a relay proxy server that the server registers with and the client is relayed through, or a
// NAT facilitator that introduces the client to the server it names by GUID. The game's script
// says each connection event it hears with its argument; the test reads both logs.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Tests/Support/ConnectionTesterProcess.h"
#include "Tests/Support/NetworkGameTest.h"

namespace
{
const char kServicePassword[] = "relay-pass-3V";

class NetServicesGame : public NetworkGameTest
{
protected:
    NetServicesGame() : NetworkGameTest("NET", ProbeGame("NetServices", "NetServicesProbe")) {}
    ProgramResult Play(const std::string& role, const std::string& way, uint16_t servicePort, const std::string& port,
                       const std::string& targetGuid = "", const std::string& proxyPassword = kServicePassword)
    {
        return PlayWith(role, {{"WAY", way},
                               {"PORT", port},
                               {"SERVICE_PORT", std::to_string(servicePort)},
                               {"PROXY_PASSWORD", proxyPassword},
                               {"TARGET_GUID", targetGuid}});
    }
    // The service's next line that starts with the text, without it; empty when none comes.
    static std::string LineAfter(ConnectionTesterProcess& service, const std::string& start)
    {
        for (;;)
        {
            const std::string line = service.NextLine(90000);
            if (line.empty())
                return "";
            if (line.rfind(start, 0) == 0)
                return line.substr(start.size());
        }
    }
};

TEST_F(NetServicesGame, AClientProcessJoinsAServerProcessThroughTheProxyServerAndBothScriptsHearEachStep)
{
    ConnectionTesterProcess proxy(TEST_PROXY_SERVER_PATH, std::string("8000:") + kServicePassword);
    ASSERT_NE(0, proxy.Port());
    ProgramResult server, client;
    std::thread serving([&] { server = Play("server", "proxy", proxy.Port(), "0"); });
    // The proxy names the server as it registers: "127.0.0.1:PORT port 8000".
    const std::string registered = LineAfter(proxy, "server 127.0.0.1:");
    const std::string serverPort = registered.substr(0, registered.find(' '));
    if (!serverPort.empty())
        client = Play("client", "proxy", proxy.Port(), serverPort);
    serving.join();
    const std::string serverSaid = server.output + server.errors;
    const std::string clientSaid = client.output + client.errors;
    ASSERT_EQ(serverPort + " port 8000", registered) << serverSaid;
    ASSERT_FALSE(server.timedOut) << serverSaid;
    ASSERT_FALSE(client.timedOut) << clientSaid;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_EQ(0, client.exitCode) << clientSaid;

    EXPECT_NE(std::string::npos, serverSaid.find("Server start [0]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnServerInitialized [-2]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnPlayerConnected [1]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnPlayerDisconnected [1]")) << serverSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("Connect [0]")) << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("OnConnectedToServer: player ID [1]")) << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("In the session with 1 connection(s)")) << clientSaid;
    EXPECT_EQ(std::string::npos, (serverSaid + clientSaid).find(kServicePassword)) << "a password is never logged";
    const std::string relayed = LineAfter(proxy, "client 127.0.0.1:");
    EXPECT_NE(std::string::npos, relayed.find(" for 127.0.0.1:" + serverPort)) << relayed;
}

TEST_F(NetServicesGame, AClientProcessReachesAServerProcessByItsGUIDThroughTheFacilitator)
{
    ConnectionTesterProcess facilitator(TEST_FACILITATOR_PATH, "punch");
    ASSERT_NE(0, facilitator.Port());
    ProgramResult server, client;
    std::thread serving([&] { server = Play("server", "nat", facilitator.Port(), "0"); });
    // The first peer that joins the facilitator is the server.
    const std::string serverGuid = LineAfter(facilitator, "joined ");
    if (!serverGuid.empty())
        client = Play("client", "nat", facilitator.Port(), "0", serverGuid);
    serving.join();
    const std::string serverSaid = server.output + server.errors;
    const std::string clientSaid = client.output + client.errors;
    ASSERT_FALSE(serverGuid.empty()) << serverSaid;
    ASSERT_FALSE(server.timedOut) << serverSaid;
    ASSERT_FALSE(client.timedOut) << clientSaid;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_EQ(0, client.exitCode) << clientSaid;

    EXPECT_NE(std::string::npos, serverSaid.find("Server start [0]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnServerInitialized [0]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnPlayerConnected [1]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnPlayerDisconnected [1]")) << serverSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("Connect [0]")) << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("OnConnectedToServer: player ID [1]")) << clientSaid;
    // The players are the server alone (the facilitator is a connection of the peer, not a player).
    EXPECT_NE(std::string::npos, clientSaid.find("In the session with 1 connection(s)")) << clientSaid;
    EXPECT_NE(std::string::npos, LineAfter(facilitator, "introduced ").find(" to " + serverGuid));
}

// One player alone, whom the service turns away: its script hears why, with the error code.
TEST_F(NetServicesGame, APlayerThatTheServiceTurnsAwayHearsWhyWithItsCode)
{
    struct Case
    {
        std::string serve; // the service: "punch", or the proxy's relay port and password
        const char* role;
        const char* way;
        const char* targetGuid;
        const char* proxyPassword;
        const char* said[2];
    };
    const Case cases[] = {
        {"punch", "client", "nat", "12345", kServicePassword, {"Connect [0]", "OnFailedToConnect [69]"}},
        {std::string("0:") + kServicePassword,
         "server",
         "proxy",
         "",
         kServicePassword,
         {"Server start [0]", "OnServerInitialized [-1]"}},
        {std::string("8000:") + kServicePassword,
         "client",
         "proxy",
         "",
         "not-the-pass",
         {"Connect [0]", "OnFailedToConnect [23]"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.role) + " " + c.way);
        const bool nat = std::string(c.way) == "nat";
        ConnectionTesterProcess service(nat ? TEST_FACILITATOR_PATH : TEST_PROXY_SERVER_PATH, c.serve);
        ASSERT_NE(0, service.Port());
        const ProgramResult run = Play(c.role, c.way, service.Port(), "25000", c.targetGuid, c.proxyPassword);
        const std::string said = run.output + run.errors;
        ASSERT_FALSE(run.timedOut) << said;
        EXPECT_EQ(0, run.exitCode) << said;
        for (const char* line : c.said)
            EXPECT_NE(std::string::npos, said.find(line)) << line << "\n" << said;
        EXPECT_EQ(std::string::npos, said.find(kServicePassword));
    }
}
} // namespace
