// A texture downloaded by a game's script, drawn by the real player under a private X server: the
// script fetches an image of four coloured quarters from the loopback server, puts it on the quad's
// material and captures the screen two frames later; the quarters show where the image has them.
#include <string>

#include "Runtime/Textures/Tests/ImageCodecTestData.h"
#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/SampleGameDownloadedQuadWriter.h"

namespace DownloadedQuadWindowed
{
class DownloadedQuadWindowed : public WindowedParticleGame
{
};

// An 8 x 8 RGB image, top row first: red top left, green top right, blue bottom left, white
// bottom right, each quarter 4 pixels a side.
std::string QuartersPng()
{
    std::vector<uint8_t> rows;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool top = y < 4, left = x < 4;
            const uint8_t r = (top && left) || (!top && !left) ? 255 : 0;
            const uint8_t g = (top && !left) || (!top && !left) ? 255 : 0;
            const uint8_t b = !top ? 255 : 0;
            rows.insert(rows.end(), {r, g, b});
        }
    return MakeTestPng(Png(8, 8, PNG_COLOR_TYPE_RGB, 8, rows));
}

TEST_F(DownloadedQuadWindowed, TheDownloadedTextureIsDrawnOnTheQuad)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response image;
    image.headers = "Content-Type: image/png\r\n";
    image.body = QuartersPng();
    server.SetResponse("/quarters.png", image);
    const std::string out = m_Games.PathOf("downloaded-quad-out");
    ASSERT_TRUE(std::filesystem::create_directories(out));
    const std::string executable = m_Games.PathOf("Quad.x86_64");
    std::string error;
    ASSERT_TRUE(WriteDownloadedQuadGame(m_Games.PathOf("Quad_Data"), "DownloadedQuadPainter", &error)) << error;
    ASSERT_TRUE(PlaceGoldenPlayer(executable));
    ProgramOptions options = PlayerOptions();
    options.environment["DOWNLOADED_QUAD_URL"] = server.Url("/quarters.png");
    options.environment["DOWNLOADED_QUAD_FOLDER"] = out;
    // The script quits once it has captured; the frame limit only ends a run that went wrong.
    const ProgramResult result =
        RunProgram(executable, GoldenStepArguments("3000", "1", m_Games.PathOf("Quad-frames")), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string said = result.output + result.errors;
    ASSERT_NE(std::string::npos, said.find("DownloadedQuad texture 8x8 on the quad\n")) << said;
    ASSERT_NE(std::string::npos, said.find("DownloadedQuad captured\n")) << said;
    EXPECT_EQ(1u, server.Requests().size());

    GoldenImage frame;
    ASSERT_TRUE(ReadGoldenImage(out + "/quad.png", frame, error)) << error;
    ASSERT_EQ(kGoldenWidth, frame.width);
    ASSERT_EQ(kGoldenHeight, frame.height);
    // The quad, 2 units square 5 units away under a 60 degree view, spans 83 pixels about the
    // middle (160, 120): its quarters' middles lie 21 pixels from it.
    struct Quarter
    {
        const char* name;
        int x, y;
        uint8_t rgb[3];
    };
    const Quarter quarters[] = {{"top left", 139, 99, {255, 0, 0}},
                                {"top right", 181, 99, {0, 255, 0}},
                                {"bottom left", 139, 141, {0, 0, 255}},
                                {"bottom right", 181, 141, {255, 255, 255}}};
    for (const Quarter& quarter : quarters)
        EXPECT_TRUE(GoldenSamePixel(frame.At(quarter.x, quarter.y), quarter.rgb, 8))
            << quarter.name << ": " << int(frame.At(quarter.x, quarter.y)[0]) << ","
            << int(frame.At(quarter.x, quarter.y)[1]) << "," << int(frame.At(quarter.x, quarter.y)[2]);
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_TRUE(GoldenSamePixel(frame.At(20, 20), black, 0)) << "the background beside the quad";
}
} // namespace DownloadedQuadWindowed
