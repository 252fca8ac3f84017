// A game with analytics and crash reporting on, played by the real player in test mode against a
// loopback configuration server and collector: its script's twelve custom events of three
// parameters reach the collector once each and in order, the one of eleven parameters is refused
// with "too many parameters" and never posted, and an exception logged three times is reported at
// once with its texts and the project id, and its two repeats are counted in the report sent when
// the player quits.
#include <string>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameCrashReportsWriter.h"

namespace
{
// Small upload batches and a short timeout, so the events leave within the game's few seconds.
const char kConfigDocument[] = R"({"connect":{"session":{"grouping":{"max_num_in_queue":1,"max_timeout_in_sec":1}}}})";

std::string PostedEvents(const LoopbackHttpServer& server)
{
    std::string posted;
    for (const LoopbackHttpServer::Request& request : server.Requests())
        if (request.method == "POST" && request.target.rfind("/events", 0) == 0)
            posted += request.body + "\n";
    return posted;
}

std::vector<std::string> CrashPosts(const LoopbackHttpServer& server)
{
    std::vector<std::string> posts;
    for (const LoopbackHttpServer::Request& request : server.Requests())
        if (request.method == "POST" && request.target.rfind("/crash", 0) == 0)
            posts.push_back(request.body);
    return posts;
}
} // namespace

TEST_F(SampleGameHeadless, CustomEventsArriveInOrderAndALoggedExceptionIsReportedOnceWithItsRepeat)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.body = kConfigDocument;
    server.SetResponse(config);
    server.SetResponse("/events", LoopbackHttpServer::Response());
    server.SetResponse("/crash", LoopbackHttpServer::Response());
    std::string error;
    ASSERT_TRUE(WriteCrashReportsGame(m_Folder.PathOf("Game_Data"), "CrashReportsProbe", server.Url("/config"),
                                      server.Url("/events"), server.Url("/crash"), &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"});
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("CrashReportsProbe answers=000000000000 eleven=3\n"))
        << result.output;

    const std::string posted = PostedEvents(server);
    size_t previous = 0;
    for (int i = 0; i < 12; ++i)
    {
        const std::string expected = "\"name\":\"wave_" + std::to_string(i) +
                                     "\",\"custom_params\":{\"index\":" + std::to_string(i) +
                                     ",\"hero\":\"ria\",\"boss\":" + (i % 2 == 0 ? "true" : "false") + "}}";
        const size_t at = posted.find(expected);
        ASSERT_NE(std::string::npos, at) << expected << "\n" << posted;
        EXPECT_EQ(std::string::npos, posted.find(expected, at + 1)) << "sent once: " << expected;
        if (i > 0)
        {
            EXPECT_LT(previous, at) << "in the order the script sent them: " << expected;
        }
        previous = at;
    }
    EXPECT_EQ(std::string::npos, posted.find("\"eleven\"")) << posted;

    const std::vector<std::string> crashes = CrashPosts(server);
    ASSERT_FALSE(crashes.empty()) << result.output;
    std::string all;
    for (const std::string& body : crashes)
        all += body + "\n";
    EXPECT_NE(std::string::npos, crashes[0].find("wave table missing")) << all;
    EXPECT_NE(std::string::npos, crashes[0].find(R"("project_id":"crash-game-project")")) << all;
    EXPECT_NE(std::string::npos, crashes[0].find(R"("counter":1)")) << all;
    EXPECT_NE(std::string::npos, crashes[0].find(R"("stack_trace":"PlayerScripts.CrashReportsProbe.Start ()"))
        << "the stack trace goes with it\n"
        << all;
    ASSERT_EQ(2u, crashes.size()) << "the report, then its repeats at quit\n" << all;
    EXPECT_NE(std::string::npos, crashes[1].find("wave table missing")) << all;
    EXPECT_NE(std::string::npos, crashes[1].find(R"("counter":2)")) << all;
}
