// A game's file downloads through the player: a whole body takes its path, one cut mid-way leaves
// nothing there (nor its partial file), an empty path is refused, and a handler that a script put
// under another kind's wrapper is refused like a destroyed one.
#include "Tests/SampleGameHeadless.h"

TEST_F(SampleGameHeadless, AGamesFileDownloadsLeaveOnlyWholeFilesAndHandlersOfAnotherKindAreRefused)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response whole;
    whole.body = "level data";
    server.SetResponse("/whole", whole);
    LoopbackHttpServer::Response cut;
    cut.body.assign(100000, 'c');
    cut.dropAfterBodyBytes = 4000;
    server.SetResponse("/cut", cut);
    const std::string log = RunWebGameFor(
        server, "DownloadFileProbe", "200 OK",
        {"DownloadFileProbe whole error none file level data\n", "DownloadFileProbe cut error ",
         "DownloadFileProbe empty path refused: Cannot create a file download handler without a path\n",
         "DownloadFileProbe bundle as buffer refused: DownloadHandlerAssetBundle has already been destroyed\n",
         "DownloadFileProbe buffer as bundle refused: DownloadHandlerBuffer has already been destroyed\n"});
    EXPECT_EQ(2u, Count(log, "DownloadFileProbe empty path refused: ")) << log;
    const size_t at = log.find("DownloadFileProbe cut error ");
    ASSERT_NE(std::string::npos, at) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(std::string::npos, line.find("error none")) << line;
    EXPECT_NE(std::string::npos, line.find(" file none")) << line;
    EXPECT_EQ(std::string::npos, line.find("partial")) << line;
}
