// Two headless players on this machine: the game's script starts a server in one and connects to
// it from the other; each says the connection events it heard, and the test reads both logs.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Tests/Support/NetworkGameTest.h"

namespace
{
class MultiplayerGame : public NetworkGameTest
{
protected:
    MultiplayerGame() : NetworkGameTest("MULTIPLAYER", ProbeGame("Multiplayer", "MultiplayerProbe")) {}
};

TEST_F(MultiplayerGame, AClientProcessJoinsAServerProcessAndBothScriptsHearEachStep)
{
    const uint16_t port = UnusedLoopbackUdpPort();
    ASSERT_NE(0, port);
    ProgramResult server;
    std::thread serving([&] { server = Play("server", port); });
    const ProgramResult client = Join("client", port);
    serving.join();
    const std::string serverSaid = server.output + server.errors;
    const std::string clientSaid = client.output + client.errors;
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
    EXPECT_NE(std::string::npos, clientSaid.find("In the session with 1 connection(s)")) << clientSaid;
}
} // namespace
