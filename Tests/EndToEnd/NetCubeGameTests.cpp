// Three headless players on this machine: the server's script moves a networked cube and paints it
// with a buffered call; a client that joins while it moves and one that joins after it has stopped
// both see where it stands and its paint, and say so, and how long ago by their own clock the call
// was made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "Tests/Support/NetworkGameTest.h"
#include "Tests/Support/SampleGameNetCubeWriter.h"

namespace
{
// The age in ms a player gave the paint call ("Paint made <ms> ms ago"); false when it gave none.
bool PaintAge(const std::string& said, long& ms)
{
    const std::string key = "Paint made ";
    const size_t at = said.find(key);
    if (at == std::string::npos)
        return false;
    char* end = nullptr;
    ms = std::strtol(said.c_str() + at + key.size(), &end, 10);
    return end != said.c_str() + at + key.size() && std::string(end).rfind(" ms ago", 0) == 0;
}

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
        // The buffered call carries the server's time of its replay, which reaches each client in the
        // client's own clock: a little in the past (or ahead by at most the clock's error, half a
        // round trip), never the players' difference in start-up time (the late joiner's clock
        // starts seconds after the server's).
        long age = 0;
        ASSERT_TRUE(PaintAge(said, age)) << said;
        EXPECT_GE(age, -500) << said;
        EXPECT_LE(age, 5000) << said;
    }
    ASSERT_FALSE(server.timedOut) << serverSaid;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server start [0]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Painted 10,20,30 by player 0")) << serverSaid;
    // Run on the server as it was made.
    long age = -1;
    ASSERT_TRUE(PaintAge(serverSaid, age)) << serverSaid;
    EXPECT_GE(age, 0) << serverSaid;
    EXPECT_LE(age, 1000) << serverSaid;
}
} // namespace
