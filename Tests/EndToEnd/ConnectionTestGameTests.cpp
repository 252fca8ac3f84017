// The connection test in the headless player: a game script points the tester at the local
// tester service, asks for the test each frame until it reports, and logs the result and the
// player's own address; the test reads the player's log.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/ConnectionTesterProcess.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class ConnectionTestGame : public RuntimeStartupTest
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
        options.extraScriptedObjects = {{"Tester", {"ConnectionTestProbe"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }
    ProgramResult Play(uint16_t testerPort)
    {
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home")},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {"CONNECTION_TESTER_PORT", std::to_string(testerPort)}};
        run.timeoutSeconds = 120;
        return RunProgram(m_Executable,
                          {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "300"},
                          run);
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(ConnectionTestGame, TheScriptGetsTheTestersAnswerAndThePlayersAddress)
{
    // Port-restricted NAT: status 5 on a machine behind one; a machine with a public address and no
    // server answers 4 at once, without asking the tester.
    ConnectionTesterProcess tester(TEST_CONNECTION_TESTER_PATH, "3");
    ASSERT_NE(0, tester.Port());
    const bool machineIsPublic = CheckForPublicAddress();
    const ProgramResult result = Play(tester.Port());
    ASSERT_FALSE(result.timedOut) << result.output;
    const std::string said = result.output + result.errors;
    EXPECT_EQ(0, result.exitCode) << said;
    EXPECT_NE(std::string::npos, said.find("Connection tester at [127.0.0.1:" + std::to_string(tester.Port()) + "]"))
        << said;
    if (machineIsPublic)
        EXPECT_NE(std::string::npos, said.find("Connection test [4] after one frame")) << said;
    else
    {
        EXPECT_NE(std::string::npos, said.find("Connection test [5] after several frames")) << said;
        EXPECT_EQ("107", tester.NextLine(5000));
    }
    std::smatch address;
    ASSERT_TRUE(std::regex_search(said, address, std::regex(R"(Player address \[([0-9.]+)\])"))) << said;
    in_addr parsed{};
    EXPECT_EQ(1, inet_pton(AF_INET, address[1].str().c_str(), &parsed)) << address[1];
    EXPECT_NE("127.0.0.1", address[1].str());
    EXPECT_EQ(std::string::npos, said.find("Cannot resolve connection tester address")) << said;
}
} // namespace
