// Game scripts on the transport in the headless player: scene identifiers, the null-reference
// exceptions of calls before the library starts and on a disposed configuration, and two hosts of
// one library that connect and carry a message, with a script's sizes bounded by its arrays.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A UDP port on loopback that was free a moment ago.
int FreeUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

class TransportScriptsGame : public RuntimeStartupTest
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
        options.extraScriptedObjects = {{"Transport", {"TransportScriptsProbe"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(TransportScriptsGame, ScriptsConnectTwoHostsAndTheirSizesAreBoundedByTheirArrays)
{
    // A script's size past its array was read past the array, a negative receive size became a 64 KB
    // buffer, and a call before Init read a null library.
    const int port = FreeUdpPort();
    ASSERT_NE(0, port);
    ProgramOptions run;
    run.environment = {{"HOME", m_Folder.PathOf("home")},
                       {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                       {"DISPLAY", ":255"},
                       {"TAVLO_LOG_FILE", ""},
                       {"TRANSPORT_SERVER_PORT", std::to_string(port)}};
    run.timeoutSeconds = 120;
    const ProgramResult result =
        RunProgram(m_Executable,
                   {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "450"}, run);
    ASSERT_FALSE(result.timedOut) << result.output;
    const std::string said = result.output + result.errors;
    EXPECT_EQ(0, result.exitCode) << said;
    const char* expected[] = {
        "Scene ids [1 2 3]",
        "Scene ids after 10 [11 12]",
        "Before init [False] [NullReferenceException: Before using the library you should call Init() and do not "
        "forget to call Shutdown() afterwards]",
        "Disposed setter [NullReferenceException: GetRef]",
        "Removed [True]",
        "Started [True]",
        // Clamped to the array's five bytes; a negative size is error 5 either way.
        "Send past the array [True 0]",
        "Send negative [False 5]",
        "Receive negative [Nothing 5]",
        "Server got [hello] on channel 0",
        "After shutdown [False]",
    };
    for (const char* line : expected)
        EXPECT_NE(std::string::npos, said.find(line)) << line << "\n" << said;
}
} // namespace
