// Two headless players and a master server on this machine: the game's script in one registers a
// server with the master server, the other's script asks for the game's host list, joins the
// listed host and leaves; the server unregisters once its player has gone. The test runs the
// master server and reads both logs and the master server's table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/LegacyNetwork/Tests/TestMasterServer.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
uint16_t FreeGamePort()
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

class MasterServerGame : public RuntimeStartupTest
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
        options.extraScriptedObjects = {{"MasterServerUser", {"MasterServerProbe"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }
    ProgramResult Play(const std::string& role, uint16_t masterPort, uint16_t gamePort)
    {
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home-" + role)},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config-" + role)},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {"MASTER_ROLE", role},
                           {"MASTER_PORT", std::to_string(masterPort)},
                           {"MASTER_GAME_PORT", std::to_string(gamePort)}};
        run.timeoutSeconds = 120;
        return RunProgram(m_Executable, {"-batchmode", "-nographics", "-logfile"}, run);
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(MasterServerGame, AServerProcessRegistersAndAClientProcessFindsItInTheHostListAndJoins)
{
    // A host lists its interfaces' addresses, and a row without any is not listed.
    LocalIPList addresses;
    if (GetIPs(addresses) == 0)
        GTEST_SKIP() << "This machine has no network interface other than loopback";
    mastertests::TestMasterServer master;
    ASSERT_TRUE(master.Start());
    const uint16_t masterPort = master.Address().port;
    const uint16_t gamePort = FreeGamePort();
    ASSERT_NE(0, gamePort);
    // The master server is pumped on a thread of its own until both players are done; only that
    // thread touches it meanwhile.
    std::atomic<bool> done{false};
    std::thread serving(
        [&]
        {
            while (!done.load())
            {
                master.Pump();
                master.peer.WaitForDatagram(20);
            }
        });
    ProgramResult server;
    std::thread hosting([&] { server = Play("server", masterPort, gamePort); });
    const ProgramResult client = Play("client", masterPort, gamePort);
    hosting.join();
    done = true;
    serving.join();
    master.Pump();

    const std::string serverSaid = server.output + server.errors;
    const std::string clientSaid = client.output + client.errors;
    ASSERT_FALSE(server.timedOut) << serverSaid;
    ASSERT_FALSE(client.timedOut) << clientSaid;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_EQ(0, client.exitCode) << clientSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server start [0]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnMasterServerEvent [3]")) << serverSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("OnPlayerConnected [1]")) << serverSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("OnMasterServerEvent [4]")) << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("Listed [lumbrel-master-test] [Lumbrel test game] [1/5] [made by "
                                                 "the end-to-end test]"))
        << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("Connect [0]")) << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("OnConnectedToServer")) << clientSaid;

    // The server registered once (and may have updated its row as the player joined), and removed
    // its row when it was done.
    ASSERT_FALSE(master.updates.empty());
    EXPECT_EQ("lumbrel-master-test", master.updates[0].tableName);
    EXPECT_EQ("Lumbrel test game", master.updates[0].cells[1].cellValue.Text());
    EXPECT_EQ(double(gamePort), master.updates[0].cells[6].cellValue.i);
    ASSERT_FALSE(master.removals.empty());
    EXPECT_EQ(0u, master.tables["lumbrel-master-test"].GetRowCount());
    EXPECT_EQ(0, master.broken);
}
} // namespace
