// Two headless players on this machine: the client's script calls a method of the server's script
// with an argument of every type a call may carry, and the server calls back, to that player alone,
// what arrived; the client's calls that the declaration refuses are logged and send nothing.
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
#include "Tests/Support/SampleGameNetCallsWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
uint16_t UnusedCallsPort()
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

class NetCallsGame : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        std::string error;
        ASSERT_TRUE(SampleGameNetCalls::WriteNetCallsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    }
    ProgramResult Play(const std::string& role, uint16_t port)
    {
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home-" + role)},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config-" + role)},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {"NETCALLS_ROLE", role},
                           {"NETCALLS_PORT", std::to_string(port)}};
        run.timeoutSeconds = 120;
        return RunProgram(m_Executable, {"-batchmode", "-nographics", "-logfile"}, run);
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(NetCallsGame, EveryTypeACallCarriesArrivesInAnotherProcessAndRefusedCallsAreLogged)
{
    const uint16_t port = UnusedCallsPort();
    ASSERT_NE(0, port);
    ProgramResult server;
    std::thread serving([&] { server = Play("server", port); });
    // Tried again while the server does not listen yet (a refused attempt ends the client's run).
    ProgramResult client;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        client = Play("client", port);
        if ((client.output + client.errors).find("OnFailedToConnect") == std::string::npos)
            break;
    }
    serving.join();
    const std::string said = client.output + client.errors;
    const std::string serverSaid = server.output + server.errors;
    ASSERT_FALSE(client.timedOut) << said << "\nserver:\n" << serverSaid;
    ASSERT_FALSE(server.timedOut) << serverSaid;
    EXPECT_EQ(0, client.exitCode) << said;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_NE(std::string::npos, said.find("Seen, the same as sent: True")) << said << "\nserver:\n" << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Every arrived from player 1")) << serverSaid;
    for (const char* refused :
         {"Sending RPC 'Every' failed because the number of supplied parameters doesn't match the rpc declaration. "
          "Expected 14 but got 2 parameters.",
          "RPC call failed because the function 'Nowhere' does not exist in the any script attached to'NetCalls'"})
        EXPECT_NE(std::string::npos, said.find(refused)) << refused << "\n" << said;
    // Only the honest call reached the server.
    EXPECT_EQ(std::string::npos, serverSaid.find("didn't match the function declaration")) << serverSaid;
}
} // namespace
