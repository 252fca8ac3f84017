// Three headless players on this machine: the server's script moves a networked cube and paints it
// with a buffered call; a client that joins while it moves and one that joins after it has stopped
// both see where it stands and its paint, and say so.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleGameNetCubeWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A UDP port nothing listens on at the moment of asking.
uint16_t UnusedUdpPort()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

class NetCubeGame : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        std::string error;
        ASSERT_TRUE(SampleGameNetCube::WriteNetCubeGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    }
    ProgramResult Play(const std::string& role, uint16_t port)
    {
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home-" + role)},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config-" + role)},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {"NETCUBE_ROLE", role},
                           {"NETCUBE_PORT", std::to_string(port)}};
        run.timeoutSeconds = 120;
        return RunProgram(m_Executable, {"-batchmode", "-nographics", "-logfile"}, run);
    }
    // A client, tried again while the server does not listen yet (a refused attempt ends its run).
    ProgramResult Join(const std::string& role, uint16_t port)
    {
        ProgramResult client;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            client = Play(role, port);
            if ((client.output + client.errors).find("OnFailedToConnect") == std::string::npos)
                break;
        }
        return client;
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(NetCubeGame, AClientAndALateJoinerSeeTheServersCubeWhereItStoppedAndPaintedByItsBufferedCall)
{
    const uint16_t port = UnusedUdpPort();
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
