// Two headless players on this machine: the game's script starts a server in one and connects to
// it from the other; each says the connection events it heard, and the test reads both logs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A UDP port nothing listens on at the moment of asking.
uint16_t FreeUdpPort()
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

class MultiplayerGame : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        SampleGameOptions options;
        options.linkRuntime = true;
        options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.extraNamespace = "PlayerScripts";
        options.extraScriptedObjects = {{"Multiplayer", {"MultiplayerProbe"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }
    ProgramResult Play(const std::string& role, uint16_t port)
    {
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home-" + role)},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config-" + role)},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {"MULTIPLAYER_ROLE", role},
                           {"MULTIPLAYER_PORT", std::to_string(port)}};
        run.timeoutSeconds = 120;
        // Each side quits by itself once it is done; the time limit ends a session that never began.
        return RunProgram(m_Executable, {"-batchmode", "-nographics", "-logfile"}, run);
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(MultiplayerGame, AClientProcessJoinsAServerProcessAndBothScriptsHearEachStep)
{
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(0, port);
    ProgramResult server;
    std::thread serving([&] { server = Play("server", port); });
    // The client tries again for a while until the server listens: a refused attempt ends its run.
    ProgramResult client;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        client = Play("client", port);
        if ((client.output + client.errors).find("OnFailedToConnect") == std::string::npos)
            break;
    }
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
