// A game whose script sends a custom event and a purchase through the analytics calls, played by
// the real player in test mode against a loopback configuration and events collector: the
// collector receives both with their parameters in order; the same game with analytics off
// answers "no service" to the script and posts nothing.
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameAnalyticsWriter.h"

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
} // namespace

TEST_F(SampleGameHeadless, AScriptsAnalyticsEventAndPurchaseReachTheCollectorWithTheirParameters)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.body = kConfigDocument;
    server.SetResponse(config);
    server.SetResponse("/events", LoopbackHttpServer::Response());
    std::string error;
    ASSERT_TRUE(WriteAnalyticsGame(m_Folder.PathOf("Game_Data"), "AnalyticsProbe", true, server.Url("/config"),
                                   server.Url("/events"), &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"});
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("AnalyticsProbe custom=0 transaction=0\n")) << result.output;

    const std::string posted = PostedEvents(server);
    const size_t custom = posted.find(R"("name":"level_done","custom_params":{"level":3,"hero":"ria","boss":true}})");
    const size_t purchase = posted.find(R"("type":"transaction",)");
    ASSERT_NE(std::string::npos, custom) << posted;
    ASSERT_NE(std::string::npos, purchase) << posted;
    EXPECT_NE(std::string::npos, posted.find(R"("productid":"sword","amount":2.5,"currency":"EUR",)", purchase))
        << posted;
    EXPECT_LT(custom, purchase) << "in the order the script sent them";
    EXPECT_EQ(std::string::npos, posted.find("level_done", custom + 20)) << "sent once\n" << posted;
    EXPECT_EQ(std::string::npos, posted.find(R"("type":"transaction",)", purchase + 1)) << "sent once\n" << posted;
}

TEST_F(SampleGameHeadless, AGameWithAnalyticsOffAnswersNoServiceAndPostsNothing)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.body = kConfigDocument;
    server.SetResponse(config);
    std::string error;
    ASSERT_TRUE(WriteAnalyticsGame(m_Folder.PathOf("Game_Data"), "AnalyticsProbe", false, server.Url("/config"),
                                   server.Url("/events"), &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"});
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("AnalyticsProbe custom=1 transaction=1\n")) << result.output;
    EXPECT_TRUE(server.Requests().empty());
}
