// Two headless players on this machine: the client's script calls a method of the server's script
// with an argument of every type a call may carry, and the server calls back, to that player alone,
// what arrived; the client's calls that the declaration refuses are logged and send nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Tests/Support/NetworkGameTest.h"
#include "Tests/Support/SampleGameNetCallsWriter.h"

namespace
{
class NetCallsGame : public NetworkGameTest
{
protected:
    NetCallsGame() : NetworkGameTest("NETCALLS", &SampleGameNetCalls::WriteNetCallsGame) {}
};

TEST_F(NetCallsGame, EveryTypeACallCarriesArrivesInAnotherProcessAndRefusedCallsAreLogged)
{
    const uint16_t port = UnusedLoopbackUdpPort();
    ASSERT_NE(0, port);
    ProgramResult server;
    std::thread serving([&] { server = Play("server", port); });
    const ProgramResult client = Join("client", port);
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
