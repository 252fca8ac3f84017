// A game's script download handlers through the player: the body in chunks no larger than the
// handler's array, all in the frame after they arrived, the announced length once; a handler that
// overrides nothing has its bytes taken by the base class's ReceiveData and its request finishes.
#include "Tests/SampleGameHeadless.h"

TEST_F(SampleGameHeadless, AScriptDownloadHandlerGetsTheBodyInChunksOfItsArrayInOneFrame)
{
    LoopbackHttpServer server;
    const std::string log = RunWebGameFor(
        server, "ScriptDownloadChunksProbe", "200 OK",
        {// "hello from the loopback": 23 bytes, one 16-byte chunk and the 7 left.
         "ScriptDownloadChunksProbe chunks 16 7 in one frame True announcements 1 of 23 completed True bytes 23\n",
         "ScriptDownloadChunksProbe silent done True error none bytes 23\n"});
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}
