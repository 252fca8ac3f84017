// A game script serving browsers over WebSocket in the headless player: a browser-side client of
// the test joins the script's host, sends on three channels and reads the script's answers, then
// leaves; the script says what arrived, and the game quits once the browser is gone.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Transport/Tests/WsTestClient.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A TCP port on loopback that was free a moment ago.
int FreeTcpPort()
{
    // The port field is left zero, so the kernel picks an unused port at bind and getsockname
    // reads back which one. The socket is closed before the number is returned, since the game has
    // to bind that port itself. Any failed step leaves 0, which the caller asserts against.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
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

// Each test gets a fresh folder holding a player and its data side by side, Game.x86_64 and
// Game_Data. The data is written by this process, so the engine is initialised here as well as in
// the player that the test later starts.
class WebSocketGame : public RuntimeStartupTest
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
        // One more object in the scene, named Browsers, carries the script under test, taken from
        // the fixture assembly named above.
        options.extraScriptedObjects = {{"Browsers", {"WebSocketEchoServer"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(WebSocketGame, BrowserMessagesOnThreeChannelsAreAnsweredAndItsLeavingEndsTheGame)
{
    const int port = FreeTcpPort();
    ASSERT_NE(0, port);
    // The browser: joins once the game listens (it retries a refused connection until then).
    std::vector<std::vector<uint8_t>> answers;
    // Written by the browser thread alone, as answers is, and read here only after the join, so
    // neither needs a lock.
    bool joined = false;
    std::thread browser(
        [&]
        {
            // Shorter than the player's 120 seconds, so a browser that never gets in gives up
            // before the run itself is timed out.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            std::unique_ptr<WsTest::Client> client;
            while (std::chrono::steady_clock::now() < deadline)
            {
                // Every attempt starts from a new client, so nothing of a refused connection is
                // carried into the next one.
                client.reset(new WsTest::Client);
                if (client->Connect(port))
                {
                    joined = true;
                    break;
                }
                // With no descriptors to watch, this poll is a plain 50 ms sleep.
                poll(nullptr, 0, 50);
            }
            if (!joined)
                return;
            const std::vector<std::pair<uint8_t, std::string>> sent = {{0, "alpha"}, {5, "beta"}, {9, "gamma"}};
            for (const auto& message : sent)
            {
                // The first byte of a frame is the channel and the rest is the text without a
                // terminator: beta on channel 5 goes out as 05 62 65 74 61.
                std::vector<uint8_t> frame{message.first};
                frame.insert(frame.end(), message.second.begin(), message.second.end());
                client->SendFrame(WsTest::kBinary, frame);
            }
            // A failed read ends the loop early and leaves answers short, which the size assertion
            // after the run reports.
            for (size_t i = 0; i < sent.size(); ++i)
            {
                uint8_t opcode = 0;
                std::vector<uint8_t> payload;
                if (!client->ReadFrame(&opcode, &payload, 30000))
                    break;
                answers.push_back(payload);
            }
            client->Close();
        });
    ProgramOptions run;
    run.environment = {{"HOME", m_Folder.PathOf("home")},
                       {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                       {"DISPLAY", ":255"},
                       {"TAVLO_LOG_FILE", ""},
                       {"WEBSOCKET_GAME_PORT", std::to_string(port)}};
    run.timeoutSeconds = 120;
    // This blocks while the browser thread talks to the game. The frame cap amounts to 20,000
    // seconds of game time at 0.02 s a frame, so the normal end is the script's own quit.
    const ProgramResult result = RunProgram(
        m_Executable, {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "1000000"},
        run);
    // The join comes before any fatal assertion: one that returned from the test with the thread
    // still joinable would end the whole process through std::terminate.
    browser.join();
    ASSERT_FALSE(result.timedOut) << result.output;
    const std::string said = result.output + result.errors;
    EXPECT_EQ(0, result.exitCode) << said;
    EXPECT_TRUE(joined) << said;
    // Each line is searched for from the start of the text, so this proves that it was written,
    // not in what order.
    const char* expected[] = {
        "WebSocket host [65534] second [-1]",
        "web socket server has been already existed",
        "Browser joined [1]",
        "Browser said [alpha] on channel 0",
        "Browser said [beta] on channel 5",
        "Browser said [gamma] on channel 9",
        "Browser left [1] removed [True]",
    };
    for (const char* line : expected)
        EXPECT_NE(std::string::npos, said.find(line)) << line << "\n" << said;
    // The first answer needs its explicit length, one zero byte plus ten characters, because a
    // plain literal would end at the zero. The others are split after the escape, since a hex
    // escape would swallow the e and c of echo as further digits.
    const std::vector<std::string> echoed = {std::string("\0echo:alpha", 11),
                                             "\x05"
                                             "echo:beta",
                                             "\x09"
                                             "echo:gamma"};
    ASSERT_EQ(echoed.size(), answers.size()) << said;
    for (size_t i = 0; i < echoed.size(); ++i)
        EXPECT_EQ(echoed[i], std::string(answers[i].begin(), answers[i].end()));
}
} // namespace
