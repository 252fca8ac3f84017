// Two agents seen from above by the windowed player: each goes where a query of the walkable surface
// sends it (a ray stopped by a wall, the point nearest to one off the floor), and every captured
// frame draws each where the crowd has it that frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/SampleGameNavViewWriter.h"

namespace
{
struct NavViewSpot
{
    bool seen = false;
    double x = 0, z = 0; // world, from the centre of the colour's pixels
    int pixels = 0;
};

// Where the pixels of the colour lie, as the world point under their centre: the camera looks
// straight down with screen right +x and screen up +z.
NavViewSpot SpotOf(const GoldenImage& image, const ColorRGBAf& color)
{
    const int want[3] = {int(color.r * 255.0F), int(color.g * 255.0F), int(color.b * 255.0F)};
    double sumX = 0, sumY = 0;
    NavViewSpot spot;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            bool match = true;
            for (int c = 0; c < 3; ++c)
                match = match && std::abs(int(p[c]) - want[c]) <= 40;
            if (!match)
                continue;
            sumX += x + 0.5;
            sumY += y + 0.5;
            ++spot.pixels;
        }
    if (spot.pixels == 0)
        return spot;
    spot.seen = true;
    const double perUnit = 0.5 * double(image.height) / double(kNavViewGameOrthoSize);
    spot.x = double(kNavViewGameCamera.x) + (sumX / spot.pixels - 0.5 * image.width) / perUnit;
    spot.z = double(kNavViewGameCamera.z) - (sumY / spot.pixels - 0.5 * image.height) / perUnit;
    return spot;
}

// Each agent's logged positions by frame.
std::map<std::string, std::map<int, Vector3f>> NavViewTracks(const std::string& log)
{
    const std::string number = "(-?[0-9.]+)";
    const std::regex at("(Seeker|Sampler) frame ([0-9]+) at " + number + " " + number + " " + number + "\n");
    std::map<std::string, std::map<int, Vector3f>> tracks;
    for (std::sregex_iterator it(log.begin(), log.end(), at), done; it != done; ++it)
        tracks[(*it)[1].str()][std::stoi((*it)[2].str())] =
            Vector3f(std::stof((*it)[3].str()), std::stof((*it)[4].str()), std::stof((*it)[5].str()));
    return tracks;
}

using NavViewGame = WindowedParticleGame;

TEST_F(NavViewGame, AgentsAreDrawnWhereTheCrowdPutsThemAndStopWhereTheQueriesSentThem)
{
    const int kWalking = 40, kLast = 445;
    const ProgramResult result =
        RunWrittenGame("NavView", kLast + 5, std::to_string(kWalking) + "," + std::to_string(kLast), WriteNavViewGame);
    if (HasFailure())
        return;
    const std::string& log = result.output;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    // The same floor loaded here answers the same queries: the ray stops on the wall's west face,
    // the point 20.5 east of the sampler's start (past the floor's east end) maps onto that end.
    NavMeshManager manager;
    const NavMeshGridTile grid = NavViewGameGrid();
    const dtNavMeshParams params = {float(kNavViewGameCellsX) * grid.cellSize, 2.0f, 0.5f, 0.4f, 0.1f};
    ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));
    dtQueryFilter filter;
    NavMeshHit ray, sample;
    const Vector3f& seekerStart = kNavViewGameSeekerStart;
    const Vector3f& samplerStart = kNavViewGameSamplerStart;
    ASSERT_TRUE(manager.Raycast(&ray, seekerStart, seekerStart + Vector3f(15.0F, 0.0F, 0.0F), filter));
    ASSERT_TRUE(manager.SamplePosition(&sample, samplerStart + Vector3f(20.5F, 0.0F, 0.0F), filter, 5.0F));
    EXPECT_NEAR(float(kNavViewGameWallX), ray.position.x, 1e-3F);
    EXPECT_NEAR(seekerStart.z, ray.position.z, 1e-3F);
    EXPECT_NEAR(float(kNavViewGameCellsX), sample.position.x, 1e-3F);
    EXPECT_NEAR(samplerStart.z, sample.position.z, 1e-3F);
    char line[160];
    snprintf(line, sizeof(line), "Seeker ray True at %.4f %.4f %.4f\n", ray.position.x, ray.position.y, ray.position.z);
    EXPECT_NE(std::string::npos, log.find(line)) << line << log;
    snprintf(line, sizeof(line), "Sampler sample True at %.4f %.4f %.4f\n", sample.position.x, sample.position.y,
             sample.position.z);
    EXPECT_NE(std::string::npos, log.find(line)) << line << log;
    EXPECT_NE(std::string::npos, log.find("Seeker accepted True\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Sampler accepted True\n")) << log;

    const std::map<std::string, std::map<int, Vector3f>> tracks = NavViewTracks(log);
    ASSERT_EQ(2u, tracks.size()) << log;
    // A pixel is 1/perUnit world units; an agent at speed 3 goes 0.06 a frame.
    const double pixel = double(kNavViewGameOrthoSize) / (0.5 * kGoldenHeight);
    const struct
    {
        const char* name;
        ColorRGBAf color;
        Vector3f start, end;
    } agents[] = {{"Seeker", kNavViewGameSeekerColor, seekerStart, ray.position},
                  {"Sampler", kNavViewGameSamplerColor, samplerStart, sample.position}};
    for (const int frame : {kWalking, kLast})
    {
        const GoldenImage image = Captured("NavView", frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        for (const auto& a : agents)
        {
            SCOPED_TRACE(testing::Message() << a.name << " in frame " << frame);
            const NavViewSpot spot = SpotOf(image, a.color);
            ASSERT_TRUE(spot.seen);
            // The top of a cube of kNavViewGameCubeSize: about 8 x 8 pixels.
            const double side = double(kNavViewGameCubeSize) / pixel;
            EXPECT_NEAR(side * side, double(spot.pixels), 3.0 * side);
            // Drawn where the crowd had it in that frame or the one either side (the capture's frame
            // and the script's count may differ by one).
            const std::map<int, Vector3f>& track = tracks.at(a.name);
            double nearest = 1e9;
            for (int f = frame - 1; f <= frame + 1; ++f)
                if (track.count(f) != 0)
                    nearest = std::min(nearest, std::hypot(spot.x - track.at(f).x, spot.z - track.at(f).z));
            EXPECT_LT(nearest, 1.0 * pixel) << spot.x << " " << spot.z;
            if (frame == kWalking)
            {
                // Under way: off its start, short of its end.
                EXPECT_GT(std::hypot(spot.x - a.start.x, spot.z - a.start.z), 1.0);
                EXPECT_GT(std::hypot(spot.x - a.end.x, spot.z - a.end.z), 1.0);
            }
            else
            {
                EXPECT_NEAR(a.end.x, spot.x, pixel);
                EXPECT_NEAR(a.end.z, spot.z, pixel);
            }
        }
    }
}
} // namespace
