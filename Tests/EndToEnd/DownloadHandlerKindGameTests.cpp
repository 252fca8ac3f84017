// A game's download handlers through the player: the handler calls are made on the base class, so a
// script can reach them by reflection and put one kind of handler under another kind's wrapper; the
// typed calls refuse such a handler like a destroyed one instead of reading it as their own kind.
#include "Tests/SampleGameHeadless.h"

TEST_F(SampleGameHeadless, AHandlerAScriptPutUnderAnotherKindsWrapperIsRefusedLikeADestroyedOne)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response whole;
    whole.body = "level data";
    server.SetResponse("/whole", whole);
    const std::string log = RunWebGameFor(
        server, "DownloadHandlerKindProbe", "200 OK",
        {"DownloadHandlerKindProbe bundle as buffer refused: DownloadHandlerAssetBundle has already been destroyed\n",
         "DownloadHandlerKindProbe buffer as bundle refused: DownloadHandlerBuffer has already been destroyed\n"});
    EXPECT_EQ(std::string::npos, log.find("DownloadHandlerKindProbe bundle as buffer gave")) << log;
    EXPECT_EQ(std::string::npos, log.find("DownloadHandlerKindProbe buffer as bundle gave")) << log;
}
