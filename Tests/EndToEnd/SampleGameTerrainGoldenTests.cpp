// The terrain game in the windowed player: patches without cracks, splat layers and passes, grass
// near the camera, and trees as meshes, LOD levels and billboards by distance.
#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
// A hilly terrain seen from above its edge over a magenta background, through the player: the
// ground fills the view, so a magenta pixel anywhere in it is a crack between patches of different
// levels.
class TerrainGame : public ShadowedLightGame
{
protected:
    // Writes the terrain game, places the player beside it and runs it, its frames into folder.
    using TerrainGameWriter = bool (*)(const std::string&, const TerrainGameOptions&, std::string*);
    void RunTerrainGame(const TerrainGameOptions& options, const std::string& folder, ProgramResult* result,
                        TerrainGameWriter write = WriteTerrainGame, const std::string& name = "Terrain")
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        ASSERT_TRUE(write(m_Games.PathOf(name + "_Data"), options, &error)) << error;
        if (!PlaceGoldenPlayer(executable))
            FAIL() << "cannot place the player at " << executable;
        *result = RunPlayer(executable, folder);
        ASSERT_FALSE(result->timedOut) << result->output;
        ASSERT_EQ(0, result->exitCode) << result->output << result->errors;
    }
};

TEST_F(TerrainGame, TheTerrainFillsTheViewWithoutCracks)
{
    const std::string folder = m_Games.PathOf("terrain-frames");
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(RunTerrainGame(TerrainGameOptions(), folder, &result));
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t magenta = 0, ground = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                magenta += p[0] > 200 && p[1] < 60 && p[2] > 200 ? 1 : 0;
                ground += p[1] > 150 && p[0] < 100 && p[2] < 120 ? 1 : 0;
            }
        EXPECT_EQ(0u, magenta) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_EQ(size_t(image.width) * size_t(image.height), ground) << "frame " << frame;
    }
}

// The terrain drawn with its own near material: layer 0's orange and blue checker, repeated ten
// times across the terrain, covers the view. Every pixel is a blend of the two colours (no crack, no
// untextured patch), both colours take a fair share, and a row across the view changes colour many
// times (the texture is repeated, not stretched once over the terrain).
TEST_F(TerrainGame, LayerZerosTextureRepeatsOverTheGround)
{
    const std::string folder = m_Games.PathOf("terrain-layer-frames");
    TerrainGameOptions options;
    options.layerTexture = true;
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(RunTerrainGame(options, folder, &result));
    EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders used for the terrain engine"))
        << result.output;
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t blended = 0, orange = 0, blue = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                // Orange (255, 128, 0) to blue (0, 64, 255): red and blue add up to about 255.
                blended += std::abs(int(p[0]) + int(p[2]) - 255) < 40 ? 1 : 0;
                orange += p[0] > 200 && p[2] < 60 ? 1 : 0;
                blue += p[2] > 200 && p[0] < 60 ? 1 : 0;
            }
        const size_t pixels = size_t(image.width) * size_t(image.height);
        EXPECT_EQ(pixels, blended) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(orange, pixels / 5) << "frame " << frame;
        EXPECT_GT(blue, pixels / 5) << "frame " << frame;
        int changes = 0;
        bool wasOrange = image.At(0, image.height / 2)[0] > 127;
        for (int x = 1; x < image.width; ++x)
        {
            const bool isOrange = image.At(x, image.height / 2)[0] > 127;
            changes += isOrange != wasOrange ? 1 : 0;
            wasOrange = isOrange;
        }
        EXPECT_GE(changes, 6) << "frame " << frame;
    }
}

// The terrain drawn far: every patch past the base-map distance shows the base map, the two layers
// blended by the alpha map, red over one half of the terrain and blue over the other. The near
// material would show red alone, and a base map made without the weights would be black.
TEST_F(TerrainGame, FarPatchesShowBothLayersBlendedByTheirWeights)
{
    const std::string folder = m_Games.PathOf("terrain-basemap-frames");
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(
        RunTerrainGame(TerrainGameOptions(), folder, &result, WriteTerrainBaseMapGame, "TerrainBaseMap"));
    for (const char* message : {"Unable to find shaders used for the terrain engine", "splat texture",
                                "splatdatabase alphamap", "Unable to create base map"})
        EXPECT_EQ(std::string::npos, result.output.find(message)) << result.output;
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t red = 0, blue = 0, other = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                // The layers' colours weighted by 255 / 256; blends where the halves meet.
                const bool isRed = p[0] > 200 && p[1] < 40 && p[2] < 40;
                const bool isBlue = p[2] > 200 && p[0] < 40 && p[1] < 40;
                const bool between = p[1] < 40 && int(p[0]) + int(p[2]) > 200;
                red += isRed ? 1 : 0;
                blue += isBlue ? 1 : 0;
                other += !isRed && !isBlue && !between ? 1 : 0;
            }
        const size_t pixels = size_t(image.width) * size_t(image.height);
        EXPECT_EQ(0u, other) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(red, pixels / 4) << "frame " << frame;
        EXPECT_GT(blue, pixels / 4) << "frame " << frame;
        // One border between the halves across the middle row: the weights, not a tiled layer.
        int changes = 0;
        bool wasRed = image.At(0, image.height / 2)[0] > 127;
        for (int x = 1; x < image.width; ++x)
        {
            const bool isRed = image.At(x, image.height / 2)[0] > 127;
            changes += isRed != wasRed ? 1 : 0;
            wasRed = isRed;
        }
        EXPECT_EQ(1, changes) << "frame " << frame;
    }
}

// More than four layers drawn near: the second splat pass adds the fifth layer (green) where the
// second alpha map weighs it, the terrain's left half, over the first pass's black layer 0. Without
// the second pass the whole terrain would be black.
TEST_F(TerrainGame, AFifthLayerIsAddedByASecondSplatPassWhereItsAlphaMapWeighsIt)
{
    const std::string folder = m_Games.PathOf("terrain-addpass-frames");
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(
        RunTerrainGame(TerrainGameOptions(), folder, &result, WriteTerrainAddPassGame, "TerrainAddPass"));
    for (const char* message : {"Unable to find shaders used for the terrain engine", "splatdatabase alphamap"})
        EXPECT_EQ(std::string::npos, result.output.find(message)) << result.output;
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t green = 0, black = 0, other = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                const bool dim = p[0] < 40 && p[2] < 40; // black, green, or a blend of the two
                green += dim && p[1] > 200 ? 1 : 0;
                black += dim && p[1] < 30 ? 1 : 0;
                other += dim ? 0 : 1;
            }
        const size_t pixels = size_t(image.width) * size_t(image.height);
        EXPECT_EQ(0u, other) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(green, pixels / 4) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(black, pixels / 4) << "frame " << frame;
        int changes = 0;
        bool wasGreen = image.At(0, image.height / 2)[1] > 127;
        for (int x = 1; x < image.width; ++x)
        {
            const bool isGreen = image.At(x, image.height / 2)[1] > 127;
            changes += isGreen != wasGreen ? 1 : 0;
            wasGreen = isGreen;
        }
        EXPECT_EQ(1, changes) << "frame " << frame;
    }
}

// The terrain's grass in the player: blades stand on the ground near the camera (a low one, 5 over the
// highest ground), within the detail distance of 40, and nowhere beyond it (the top quarter of the
// view); without details the same view shows no blade, and no crack shows anywhere.
TEST_F(TerrainGame, GrassStandsOnTheGroundNearTheCameraAndNotBeyondTheDetailDistance)
{
    const auto isBlade = [](const uint8_t* p) { return p[0] > 120 && p[1] > 90 && p[2] < 50; };
    const auto run = [&](float grassDistance, const char* frames, std::vector<GoldenImage>* images)
    {
        TerrainGameOptions options;
        options.cameraHeight = 5.0F;
        options.grassDistance = grassDistance;
        ProgramResult result;
        ASSERT_NO_FATAL_FAILURE(RunTerrainGame(options, m_Games.PathOf(frames), &result, WriteTerrainGame,
                                               std::string("TerrainGrass") + frames));
        if (grassDistance > 0.0F)
        {
            EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders used for the terrain engine"))
                << result.output;
        }
        for (const int frame : kGoldenFrames)
            images->push_back(ReadFrame(m_Games.PathOf(frames), frame));
    };
    std::vector<GoldenImage> grass, bare;
    ASSERT_NO_FATAL_FAILURE(run(40.0F, "grass-frames", &grass));
    ASSERT_NO_FATAL_FAILURE(run(0.0F, "bare-frames", &bare));
    for (size_t f = 0; f < grass.size(); ++f)
    {
        const GoldenImage& image = grass[f];
        ASSERT_EQ(kGoldenWidth, image.width);
        // Blades per row (rows as read back, the first at the top).
        std::vector<size_t> rows(size_t(image.height), 0);
        size_t bareBlades = 0, magenta = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                rows[size_t(y)] += isBlade(image.At(x, y)) ? 1 : 0;
                bareBlades += isBlade(bare[f].At(x, y)) ? 1 : 0;
                const uint8_t* p = image.At(x, y);
                magenta += p[0] > 200 && p[1] < 60 && p[2] > 200 ? 1 : 0;
            }
        size_t nearBlades = 0, farBlades = 0;
        for (int y = 0; y < image.height; ++y)
        {
            if (y >= image.height * 2 / 3)
                nearBlades += rows[size_t(y)];
            if (y < image.height / 4)
                farBlades += rows[size_t(y)];
        }
        const size_t third = size_t(image.width) * size_t(image.height / 3);
        EXPECT_GT(nearBlades, third / 4) << "frame " << kGoldenFrames[f];
        EXPECT_EQ(0u, farBlades) << "frame " << kGoldenFrames[f];
        EXPECT_EQ(0u, bareBlades) << "frame " << kGoldenFrames[f];
        EXPECT_EQ(0u, magenta) << "frame " << kGoldenFrames[f];
    }
}

// The terrain's trees: meshes near the camera, billboards farther, nothing past the tree distance.
// Counted per frame: mesh trees (kTerrainGameTreeColor), billboards within the tree distance
// (kTerrainGameBillboardColor) and billboards of trees beyond it (kTerrainGameFarBillboardColor).
TEST_F(TerrainGame, TreesAreMeshesNearBillboardsFarAndNoneBeyondTheTreeDistance)
{
    struct Counts
    {
        size_t meshes = 0, billboards = 0, far = 0;
    };
    const auto count = [&](float billboardDistance, float treeDistance, float crossFade, const char* frames)
    {
        TerrainGameOptions options;
        options.cameraHeight = 5.0F;
        options.pitchDegrees = 20.0F;
        options.trees = true;
        options.treeBillboardDistance = billboardDistance;
        options.treeDistance = treeDistance;
        options.treeCrossFadeLength = crossFade;
        ProgramResult result;
        std::vector<Counts> counts;
        RunTerrainGame(options, m_Games.PathOf(frames), &result, WriteTerrainGame,
                       std::string("TerrainTrees") + frames);
        if (HasFatalFailure())
            return counts;
        EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders used for the terrain engine"))
            << result.output;
        for (const int frame : kGoldenFrames)
        {
            const GoldenImage image = ReadFrame(m_Games.PathOf(frames), frame);
            EXPECT_EQ(kGoldenWidth, image.width);
            Counts c;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                {
                    const uint8_t* p = image.At(x, y);
                    c.meshes += p[0] > 200 && p[1] < 60 && p[2] < 60 ? 1 : 0;
                    c.billboards += p[0] < 60 && p[1] < 60 && p[2] > 200 ? 1 : 0;
                    c.far += p[0] < 60 && p[1] > 200 && p[2] > 200 ? 1 : 0;
                }
            counts.push_back(c);
        }
        return counts;
    };
    const std::vector<Counts> mixed = count(40.0F, 150.0F, 5.0F, "mixed-frames");
    // The billboard distance beyond the tree distance: every tree within reach is a mesh.
    const std::vector<Counts> meshes = count(500.0F, 500.0F, 5.0F, "mesh-frames");
    // No billboard distance: every tree is a billboard, the far ones too.
    const std::vector<Counts> billboards = count(0.0F, 500.0F, 0.0F, "billboard-frames");
    ASSERT_EQ(std::size(kGoldenFrames), mixed.size());
    ASSERT_EQ(mixed.size(), meshes.size());
    ASSERT_EQ(mixed.size(), billboards.size());
    for (size_t f = 0; f < mixed.size(); ++f)
    {
        SCOPED_TRACE(testing::Message() << "frame " << kGoldenFrames[f]);
        EXPECT_GT(mixed[f].meshes, 500u);
        EXPECT_GT(mixed[f].billboards, 500u);
        EXPECT_EQ(0u, mixed[f].far);
        EXPECT_GT(meshes[f].meshes, mixed[f].meshes + 500u);
        EXPECT_EQ(0u, meshes[f].billboards);
        EXPECT_EQ(0u, meshes[f].far);
        EXPECT_EQ(0u, billboards[f].meshes);
        EXPECT_GT(billboards[f].billboards, 500u);
        EXPECT_GT(billboards[f].far, 500u);
    }
}

// A LOD tree drawn by the terrain: its group's level by the camera's distance, the billboard of its
// last level far away (the camera level with the ground, looking along +z).
TEST_F(TerrainGame, ALODTreeShowsItsLevelsByDistanceAndItsBillboardFarAway)
{
    struct Counts
    {
        size_t near = 0, far = 0, billboard = 0;
    };
    const auto count = [&](float distance, const char* frames)
    {
        TerrainGameOptions options;
        options.terrainSize = 1000.0F;
        options.terrainHeight = 0.5F;
        options.cameraHeight = 4.0F;
        options.pitchDegrees = 0.0F;
        options.lodTreeDistance = distance;
        ProgramResult result;
        Counts c;
        RunTerrainGame(options, m_Games.PathOf(frames), &result, WriteTerrainGame,
                       std::string("TerrainLODTree") + frames);
        if (HasFatalFailure())
            return c;
        EXPECT_EQ(std::string::npos, result.output.find("couldn't be instanced")) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders")) << result.output;
        const GoldenImage image = ReadFrame(m_Games.PathOf(frames), 60);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                c.near += p[0] > 200 && p[1] < 60 && p[2] < 60 ? 1 : 0;
                c.far += p[0] > 200 && p[1] > 200 && p[2] < 60 ? 1 : 0;
                c.billboard += p[0] < 60 && p[1] < 60 && p[2] > 200 ? 1 : 0;
            }
        return c;
    };
    const Counts near = count(20.0F, "near-frames");
    const Counts middle = count(100.0F, "middle-frames");
    const Counts far = count(500.0F, "far-frames");
    EXPECT_GT(near.near, 5000u);
    EXPECT_EQ(0u, near.far);
    EXPECT_EQ(0u, near.billboard);
    EXPECT_GT(middle.far, 300u);
    EXPECT_EQ(0u, middle.near);
    EXPECT_EQ(0u, middle.billboard);
    EXPECT_GT(far.billboard, 10u);
    EXPECT_EQ(0u, far.near);
    EXPECT_EQ(0u, far.far);
}
} // namespace
