// A game's texture downloads through the player: an image becomes a texture of its size, a body
// that is no image gives none, and an empty body never finishes, so the getter refuses.
#include "Runtime/Textures/Tests/ImageCodecTestData.h"
#include "Tests/SampleGameHeadless.h"

TEST_F(SampleGameHeadless, AGamesTextureDownloadsGiveATextureNoneOrTheNotFinishedRefusal)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response image;
    image.body = MakeTestPng(Png(3, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(18, 9)));
    server.SetResponse("/image.png", image);
    LoopbackHttpServer::Response junk;
    junk.body = "<html>moved</html>";
    server.SetResponse("/junk", junk);
    server.SetResponse("/empty", LoopbackHttpServer::Response());
    const std::string log =
        RunWebGameFor(server, "DownloadTextureProbe", "200 OK",
                      {"DownloadTextureProbe /image.png done True bytes ", " texture 3x2\n",
                       "DownloadTextureProbe /junk done True bytes 18 texture none\n",
                       "DownloadTextureProbe /empty done False bytes 0 texture refused: Texture has not yet finished "
                       "downloading\n"});
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}
