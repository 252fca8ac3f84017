// Two headless players and a master server on this machine: the game's script in one registers a
// server with the master server, the other's script asks for the game's host list, joins the
// listed host and leaves; the server unregisters once its player has gone. The test runs the
// master server and reads both logs and the master server's table.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/LegacyNetwork/Tests/TestMasterServer.h"
#include "Tests/Support/NetworkGameTest.h"

namespace
{
class MasterServerGame : public NetworkGameTest
{
protected:
    MasterServerGame() : NetworkGameTest("MASTER", ProbeGame("MasterServerUser", "MasterServerProbe")) {}
    ProgramResult Play(const std::string& role, uint16_t masterPort, uint16_t gamePort)
    {
        return PlayWith(role, {{"PORT", std::to_string(masterPort)}, {"GAME_PORT", std::to_string(gamePort)}});
    }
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
    const uint16_t gamePort = UnusedLoopbackUdpPort();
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
