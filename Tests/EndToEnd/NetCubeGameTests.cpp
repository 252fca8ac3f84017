// Three headless players on this machine: the server's script moves a networked cube and paints it
// with a buffered call; a client that joins while it moves and one that joins after it has stopped
// both see where it stands and its paint, and say so.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Tests/Support/NetworkGameTest.h"
#include "Tests/Support/SampleGameNetCubeWriter.h"

namespace
{
class NetCubeGame : public NetworkGameTest
{
protected:
    NetCubeGame() : NetworkGameTest("NETCUBE", &SampleGameNetCube::WriteNetCubeGame) {}
};

TEST_F(NetCubeGame, AClientAndALateJoinerSeeTheServersCubeWhereItStoppedAndPaintedByItsBufferedCall)
{
    const uint16_t port = UnusedLoopbackUdpPort();
    ASSERT_NE(0, port);
    ProgramResult server;
    std::thread serving([&] { server = Play("server", port); });
    const ProgramResult early = Join("early", port);
    // The late joiner comes once the first has left: the paint reaches it from the buffer only.
    const ProgramResult late = Join("late", port);
    serving.join();
    const std::string serverSaid = server.output + server.errors;
    for (const ProgramResult* client : {&early, &late})
    {
        const std::string said = client->output + client->errors;
        ASSERT_FALSE(client->timedOut) << said << "\nserver:\n" << serverSaid;
        EXPECT_EQ(0, client->exitCode) << said;
        EXPECT_NE(std::string::npos, said.find("Painted 10,20,30 by player 0")) << said;
        EXPECT_NE(std::string::npos, said.find("Cube at 60,30 tenths, painted 10020030")) << said;
        EXPECT_EQ(std::string::npos, said.find("not found during lookup")) << said;
    }
    ASSERT_FALSE(server.timedOut) << serverSaid;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server start [0]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Painted 10,20,30 by player 0")) << serverSaid;
}
} // namespace
