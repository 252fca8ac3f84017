// The GI debug overlay in the windowed player: a script asks for the albedo of the scene's one GI
// instance and starts cycling; after the camera has drawn (nothing in its view), the overlay shows
// the system's albedo in the lower left corner, framed, with the instance's UV layout over it. The
// overlay's irradiance then shows a script's sky change reach the GI through
// DynamicGI.UpdateEnvironment.
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameGIOverlayWriter.h"

namespace
{
class GIOverlayGame : public ShadowedLightGame
{
};

// The UV colour drawn at its alpha (95 / 255) over a pixel.
std::array<int, 3> OverUV(const std::array<int, 3>& below)
{
    const int uv[3] = {125, 176, 250};
    std::array<int, 3> mixed{};
    for (int c = 0; c < 3; ++c)
        mixed[size_t(c)] = int(std::lround((uv[c] * 95.0 + below[size_t(c)] * 160.0) / 255.0));
    return mixed;
}

bool Near(const uint8_t* pixel, const std::array<int, 3>& colour)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - colour[size_t(c)]) > kGoldenChannelTolerance)
            return false;
    return true;
}

std::string Describe(const uint8_t* pixel)
{
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

TEST_F(GIOverlayGame, AScriptShowsTheInstancesAlbedoFramedInTheCornerWithItsUVLayoutOverIt)
{
    // Fault: the OpenGL device ignored wireframe mode, so the UV layout filled the whole texture.
    const ProgramResult result =
        RunWrittenGame("gioverlay", 20, "15",
                       [](const std::string& folder, std::string* error) { return WriteGIOverlayGame(folder, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    EXPECT_NE(std::string::npos,
              result.output.find("GIOverlayDriver cycling True " + std::to_string(kGIOverlayGameTextureType) + "\n"))
        << result.output;
    EXPECT_NE(std::string::npos, result.output.find("GIOverlayDriver paused True\n")) << result.output;
    const GoldenImage frame = ReadFrame(m_Games.PathOf("gioverlay-frames"), 15);
    ASSERT_EQ(kGoldenWidth, frame.width);
    ASSERT_EQ(kGoldenHeight, frame.height);

    // A square texture at scale 1 on the 320 x 240 view: trunc(230.5) = 230 on a side, at (5, 5)
    // from the lower left, framed one pixel wider all round.
    constexpr int kSide = 230;
    const int left = 5, bottom = kGoldenHeight - 1 - 5; // rows from the top
    const int right = left + kSide - 1, top = bottom - kSide + 1;
    const std::array<int, 3> red = {255, 0, 0}, white = {255, 255, 255}, black = {0, 0, 0};
    // The frame: white; on its left and bottom sides the wire's lines along the UV square's edges
    // touch it too (lines on a viewport's edge may light the pixels just outside it).
    const auto frameColour = [&](int x, int y)
    { return Near(frame.At(x, y), white) || Near(frame.At(x, y), OverUV(white)); };
    for (int i = 0; i < kSide + 2; i += 7)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(frameColour(left - 1, top - 1 + i)) << Describe(frame.At(left - 1, top - 1 + i));
        EXPECT_TRUE(Near(frame.At(right + 1, top - 1 + i), white)) << Describe(frame.At(right + 1, top - 1 + i));
        EXPECT_TRUE(Near(frame.At(left - 1 + i, top - 1), white)) << Describe(frame.At(left - 1 + i, top - 1));
        EXPECT_TRUE(frameColour(left - 1 + i, bottom + 1)) << Describe(frame.At(left - 1 + i, bottom + 1));
        EXPECT_TRUE(Near(frame.At(left - 2, top - 1 + i), black)) << "the camera's own view beside the frame";
        EXPECT_TRUE(Near(frame.At(left - 1 + i, bottom + 2), black));
    }
    EXPECT_TRUE(Near(frame.At(right + 10, kGoldenHeight / 2), black));
    EXPECT_TRUE(Near(frame.At(kGoldenWidth / 2, 1), black));

    // Inside: the red albedo, and the quad's two triangles as lines in the UV colour over it: its
    // outline and the diagonal they share (drawn twice), so nearly all of the square stays red.
    const std::array<int, 3> once = OverUV(red), twice = OverUV(once), thrice = OverUV(twice);
    size_t albedo = 0, wire = 0, diagonal = 0, other = 0;
    std::string first;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
        {
            const uint8_t* pixel = frame.At(x, y);
            if (Near(pixel, red))
                ++albedo;
            else if (Near(pixel, once))
                ++wire;
            else if (Near(pixel, twice))
                ++diagonal;
            else if (!Near(pixel, thrice) && other++ == 0) // where lines meet at the corners
                first = std::to_string(x) + ", " + std::to_string(y) + ": " + Describe(pixel);
        }
    EXPECT_GT(albedo, size_t(kSide * kSide * 95 / 100)) << "wire " << wire << ", diagonal " << diagonal;
    EXPECT_GT(wire, size_t(kSide)) << "the outline inside the texture";
    EXPECT_GT(diagonal, size_t(kSide * 9 / 10));
    EXPECT_LT(wire + diagonal, size_t(kSide * 5)) << "lines only, nothing filled";
    EXPECT_EQ(0u, other) << "first at " << first;
    bool centreOnDiagonal = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            centreOnDiagonal =
                centreOnDiagonal || Near(frame.At((left + right) / 2 + dx, (top + bottom) / 2 + dy), twice);
    EXPECT_TRUE(centreOnDiagonal);
    if (HasFailure())
    {
        const std::string kept = TAVLO_GOLDEN_FAILURE_FOLDER + std::string("/gioverlay.actual.png");
        MakeGoldenFolders(kept);
        WriteGoldenImage(kept, frame);
        ADD_FAILURE() << "the frame is kept as " << kept;
    }
}

// The share of the overlay's square (rows from the top, inside its frame) in that colour.
double ShareOfSquare(const GoldenImage& frame, const std::array<int, 3>& colour)
{
    constexpr int kSide = 230;
    const int left = 5, top = kGoldenHeight - 5 - kSide;
    size_t count = 0;
    for (int y = top; y < top + kSide; ++y)
        for (int x = left; x < left + kSide; ++x)
            count += Near(frame.At(x, y), colour) ? 1 : 0;
    return double(count) / double(kSide * kSide);
}

// A script turns the sky red through a global colour that no hash of the environment sees: after
// DynamicGI.UpdateEnvironment the next frame's GI takes the red sky, and the overlay's irradiance of
// the system turns from black to red; left untold, the GI keeps the black sky it had.
TEST_F(GIOverlayGame, AfterUpdateEnvironmentTheNextFramesIrradianceFollowsASkyNoHashSees)
{
    const std::array<int, 3> red = {255, 0, 0}, black = {0, 0, 0};
    for (const GIOverlayGameScript scripted :
         {GIOverlayGameScript::kSkyAnnounced, GIOverlayGameScript::kSkyUnannounced})
    {
        const bool announced = scripted == GIOverlayGameScript::kSkyAnnounced;
        const std::string name = announced ? "giskyannounced" : "giskyunannounced";
        SCOPED_TRACE(name);
        const int before = kGIOverlayGameSkyFrame - 1, after = kGIOverlayGameSkyFrame + 1;
        const std::string capture = std::to_string(before) + "," + std::to_string(after) + ",12";
        const ProgramResult result = RunWrittenGame(name, 14, capture,
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteGIOverlayGame(folder, error, scripted); });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        const std::string told = std::string("GIOverlaySkyDriver red ") + (announced ? "True" : "False") + "\n";
        EXPECT_NE(std::string::npos, result.output.find(told)) << result.output;
        for (const int f : {before, after, 12})
        {
            SCOPED_TRACE(f);
            const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), f);
            ASSERT_EQ(kGoldenWidth, frame.width);
            const bool lit = announced && f > kGIOverlayGameSkyFrame;
            EXPECT_GT(ShareOfSquare(frame, lit ? red : black), 0.95) << Describe(frame.At(20, 220));
            EXPECT_TRUE(Near(frame.At(kGoldenWidth - 20, kGoldenHeight / 2), black)) << "the view itself stays black";
        }
    }
}

// The share of one quarter of the overlay's square in that colour: column and row 0 at its lower left.
double ShareOfQuarter(const GoldenImage& frame, int column, int row, const std::array<int, 3>& colour)
{
    constexpr int kSide = 230, kHalf = kSide / 2;
    const int left = 5 + column * kHalf, top = kGoldenHeight - 5 - (row + 1) * kHalf;
    size_t count = 0;
    for (int y = top; y < top + kHalf; ++y)
        for (int x = left; x < left + kHalf; ++x)
            count += Near(frame.At(x, y), colour) ? 1 : 0;
    return double(count) / double(kHalf * kHalf);
}

// A terrain of 2 x 2 chunks, each its own GI system, drawn red by its base material's meta pass: the
// overlay shows its albedo as the four chunks' images side by side. A script turns the meta colour
// green behind every hash's back and asks for the terrain's left half alone: the next frames show
// the two left chunks re-rendered green and the two right ones still red.
TEST_F(GIOverlayGame, ATerrainRectangleRendersTheAlbedoOfTheChunksItCoversAgainAndNoOthers)
{
    const std::array<int, 3> red = {255, 0, 0}, green = {0, 255, 0};
    const int before = kGITerrainGameChangeFrame - 1, after = kGITerrainGameChangeFrame + 2;
    const ProgramResult result = RunWrittenGame(
        "giterrain", 14, std::to_string(before) + "," + std::to_string(after) + ",13",
        [](const std::string& folder, std::string* error) { return WriteGITerrainOverlayGame(folder, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    EXPECT_NE(std::string::npos, result.output.find("GITerrainDriver green\n")) << result.output;
    for (const int f : {before, after, 13})
    {
        SCOPED_TRACE(f);
        const GoldenImage frame = ReadFrame(m_Games.PathOf("giterrain-frames"), f);
        ASSERT_EQ(kGoldenWidth, frame.width);
        // Chunk j's image lies at column j mod 2, row j div 2 of the square.
        int rendered = 0;
        for (int chunk = 0; chunk < kGITerrainGameChunksX * kGITerrainGameChunksY; ++chunk)
        {
            SCOPED_TRACE(chunk);
            const int column = chunk % kGITerrainGameChunksX, row = chunk / kGITerrainGameChunksX;
            const bool changed = f > kGITerrainGameChangeFrame && column == 0;
            const double share = ShareOfQuarter(frame, column, row, changed ? green : red);
            EXPECT_GT(share, 0.9) << Describe(frame.At(5 + column * 115 + 40, kGoldenHeight - 5 - row * 115 - 40));
            rendered += ShareOfQuarter(frame, column, row, green) > 0.9 ? 1 : 0;
        }
        EXPECT_EQ(f > kGITerrainGameChangeFrame ? 2 : 0, rendered) << "chunks showing the new albedo";
        EXPECT_TRUE(Near(frame.At(kGoldenWidth - 20, kGoldenHeight / 2), {0, 0, 0})) << "the view itself stays black";
    }
    if (HasFailure())
    {
        const GoldenImage frame = ReadFrame(m_Games.PathOf("giterrain-frames"), after);
        const std::string kept = TAVLO_GOLDEN_FAILURE_FOLDER + std::string("/giterrain.actual.png");
        MakeGoldenFolders(kept);
        WriteGoldenImage(kept, frame);
        ADD_FAILURE() << "frame " << after << " is kept as " << kept;
    }
}
} // namespace
