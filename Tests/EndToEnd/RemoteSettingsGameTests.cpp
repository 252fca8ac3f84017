// A game with analytics on in test mode, played against a loopback configuration and events
// server: its script reads a remote setting before and after the downloaded configuration carries
// it, the first scene's session reaches the events endpoint, and the same game with analytics off
// asks the server nothing.
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameRemoteSettingsWriter.h"

namespace
{
const char kConfigDocument[] =
    R"({"prefs":{"level":7,"name":"forest"},"connect":{"session":{"grouping":{"max_num_in_queue":1,)"
    R"("max_timeout_in_sec":1}}}})";
} // namespace

TEST_F(SampleGameHeadless, RemoteSettingsArriveWithTheConfigurationAndTheSessionStartIsPosted)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.headers = "ETag: \"one\"\r\n";
    config.body = kConfigDocument;
    // The configuration is asked under the test URL by the game's identifier: every other path.
    server.SetResponse(config);
    server.SetResponse("/events", LoopbackHttpServer::Response());
    std::string error;
    ASSERT_TRUE(WriteRemoteSettingsGame(m_Folder.PathOf("Game_Data"), "RemoteSettingsProbe", true,
                                        server.Url("/config"), server.Url("/events"), &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"});
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("RemoteSettingsProbe start level=-1 has=False\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("RemoteSettingsProbe updated level=7 count=2 missing=0\n"))
        << result.output;

    bool configAsked = false, startPosted = false;
    for (const LoopbackHttpServer::Request& request : server.Requests())
    {
        configAsked = configAsked || (request.method == "GET" && request.target.rfind("/config", 0) == 0);
        startPosted = startPosted || (request.method == "POST" && request.target.rfind("/events", 0) == 0 &&
                                      request.body.find("appStart") != std::string::npos);
    }
    EXPECT_TRUE(configAsked);
    EXPECT_TRUE(startPosted) << result.output;
}

TEST_F(SampleGameHeadless, AGameWithAnalyticsOffAsksAndPostsNothing)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.body = kConfigDocument;
    server.SetResponse(config);
    std::string error;
    ASSERT_TRUE(WriteRemoteSettingsGame(m_Folder.PathOf("Game_Data"), "RemoteSettingsProbe", false,
                                        server.Url("/config"), server.Url("/events"), &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"});
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("RemoteSettingsProbe start level=-1 has=False\n")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("RemoteSettingsProbe updated")) << result.output;
    EXPECT_TRUE(server.Requests().empty());
}
