// Two headless players on this machine: the server's script instantiates a prefab from the game's
// resources over the network when a player joins and moves it, and the client instantiates one of
// its own; each copy is made from the receiver's own prefab (listed in its stored network settings
// under the same asset) and is told who sent it; the client's copy of the server's ship follows the
// server's moves, and the client has one copy of each ship.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Tests/Support/NetworkGameTest.h"
#include "Tests/Support/SampleGameNetSpawnWriter.h"

namespace
{
class NetSpawnGame : public NetworkGameTest
{
protected:
    NetSpawnGame() : NetworkGameTest("NETSPAWN", &SampleGameNetSpawn::WriteNetSpawnGame) {}
};

TEST_F(NetSpawnGame, ShipsInstantiatedByServerAndClientReachTheOtherAsCopiesOfItsOwnPrefabAndFollowTheirOwner)
{
    const uint16_t port = UnusedLoopbackUdpPort();
    ASSERT_NE(0, port);
    ProgramResult server;
    std::thread serving([&] { server = Play("server", port); });
    const ProgramResult client = Join("client", port);
    serving.join();
    const std::string serverSaid = server.output + server.errors;
    const std::string said = client.output + client.errors;
    ASSERT_FALSE(client.timedOut) << said << "\nserver:\n" << serverSaid;
    EXPECT_EQ(0, client.exitCode) << said;
    EXPECT_NE(std::string::npos, said.find("Client copy instantiated by player 0")) << said;
    EXPECT_NE(std::string::npos, said.find("Client copy instantiated by player 1")) << said;
    EXPECT_NE(std::string::npos, said.find("Ship at 60,30 tenths, copies 2")) << said;
    for (const char* error : {"couldn't be found", "not a prefab", "not found during lookup", "Ignored"})
        EXPECT_EQ(std::string::npos, said.find(error)) << error << "\n" << said;
    ASSERT_FALSE(server.timedOut) << serverSaid;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server start [0]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Prefab Ship")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Spawned Ship(Clone)")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server copy instantiated by player 0")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server copy instantiated by player 1")) << serverSaid;
}
} // namespace
