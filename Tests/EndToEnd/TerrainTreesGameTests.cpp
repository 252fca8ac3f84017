// Trees planted and a hill raised by a game's script, drawn by the windowed player: the trees stand
// where the new heights put them, meshes near the camera, billboards farther, none past the tree
// distance.
#include <regex>
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameTerrainTreesWriter.h"

namespace
{
class TerrainTreesGame : public ShadowedLightGame
{
protected:
    ProgramResult Play(const std::string& folder)
    {
        const std::string executable = m_Games.PathOf("TerrainTrees.x86_64");
        std::string error;
        EXPECT_TRUE(WriteTerrainTreesGame(m_Games.PathOf("TerrainTrees_Data"), &error)) << error;
        EXPECT_TRUE(PlaceGoldenPlayer(executable)) << "cannot place the player at " << executable;
        ProgramResult result = RunPlayer(executable, folder);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
};

TEST_F(TerrainTreesGame, PlantedTreesStandOnTheRaisedHillMeshesNearBillboardsFarNoneBeyond)
{
    const std::string folder = m_Games.PathOf("terrain-trees-frames");
    const ProgramResult result = Play(folder);
    if (HasFailure())
        return;
    const std::string& log = result.output;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    EXPECT_EQ(std::string::npos, log.find("Unable to find shaders")) << log;
    // Planted at height 0, the trees over the hill were moved onto it (22 of them), the others kept
    // on the flat ground (20).
    std::smatch placed;
    ASSERT_TRUE(std::regex_search(log, placed,
                                  std::regex("TerrainTreesPlanter trees ([0-9]+) on the hill ([0-9]+) "
                                             "flat ([0-9]+)\n")))
        << log;
    EXPECT_EQ("50", placed[1].str());
    EXPECT_EQ("22", placed[2].str());
    EXPECT_EQ("20", placed[3].str());

    for (const int frame : kGoldenFrames)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t meshes = 0, billboards = 0, beyond = 0, ground = 0;
        // The lowest row (largest y, image rows top down) holding a billboard pixel: the nearest
        // billboards stand on the hill, whose top edge is well above the view's bottom.
        int lowestBillboardRow = -1, highestMeshRow = image.height;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                const bool mesh = p[0] > 200 && p[1] < 60 && p[2] < 60;
                const bool billboard = p[0] < 60 && p[1] < 60 && p[2] > 200;
                meshes += mesh ? 1 : 0;
                billboards += billboard ? 1 : 0;
                beyond += p[0] < 60 && p[1] > 200 && p[2] > 200 ? 1 : 0;
                ground += p[1] > 150 && p[0] < 100 && p[2] < 120 ? 1 : 0;
                if (billboard)
                    lowestBillboardRow = std::max(lowestBillboardRow, y);
                if (mesh)
                    highestMeshRow = std::min(highestMeshRow, y);
            }
        EXPECT_GT(meshes, 200u) << log;
        EXPECT_GT(billboards, 50u) << log;
        EXPECT_EQ(0u, beyond);
        EXPECT_GT(ground, size_t(image.width) * size_t(image.height) / 4);
        // The nearest billboards stand on the hill, 20 up: their lowest pixels lie above row 130
        // (at 55 ahead on the flat ground they would reach below it), and above every mesh tree.
        EXPECT_LT(lowestBillboardRow, 130) << "mesh top " << highestMeshRow;
        EXPECT_LT(lowestBillboardRow, highestMeshRow);
    }
}

// Billboards past 16,384 trees in one leaf (beyond what one mesh's 16-bit indices reach): 40,000
// trees on two spots of one terrain, 20,000 a leaf, draw the same picture, pixel for pixel, as the
// same trees shared out among three terrains, whose leaves each stay within one mesh.
TEST_F(TerrainTreesGame, FortyThousandBillboardsDrawAsTheSameTreesInListsOfOneMeshEach)
{
    const auto play = [&](int terrains, const std::string& name)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(WriteManyBillboardsGame(m_Games.PathOf(name + "_Data"), terrains, &error)) << error;
        EXPECT_TRUE(PlaceGoldenPlayer(executable)) << "cannot place the player at " << executable;
        const ProgramResult result = RunPlayer(executable, m_Games.PathOf(name + "-frames"));
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders")) << result.output;
        return ReadFrame(m_Games.PathOf(name + "-frames"), 60);
    };
    const GoldenImage one = play(1, "OneList");
    const GoldenImage three = play(3, "ThreeLists");
    if (HasFailure())
        return;
    ASSERT_EQ(kGoldenWidth, one.width);
    ASSERT_EQ(three.width, one.width);
    ASSERT_EQ(three.height, one.height);
    size_t left = 0, right = 0, differing = 0; // billboard pixels left and right of the middle
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x)
        {
            const uint8_t* a = one.At(x, y);
            const uint8_t* b = three.At(x, y);
            const bool billboard = a[0] < 60 && a[1] < 60 && a[2] > 200;
            (x < one.width / 2 ? left : right) += billboard ? 1 : 0;
            differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] ? 1 : 0;
        }
    // Both spots' billboards are drawn, one either side of the view's middle.
    EXPECT_GT(left, 10u);
    EXPECT_GT(right, 10u);
    EXPECT_EQ(0u, differing);
}

// A script's calls on terrain data that the engine refuses raise the managed exception of their
// fault, with its text, and change nothing; the edges of a rectangle just within the grid pass.
TEST_F(SampleGameHeadless, TerrainDataCallsRefuseBadRectanglesIndicesAndElementsWithTheirExceptions)
{
    WriteGame({{"Terrain Exceptions", {"TerrainScriptExceptions"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string bounds = "System.ArgumentException [Trying to access out-of-bounds terrain height information.]";
    const struct
    {
        const char* name;
        std::string outcome;
    } cases[] = {
        {"whole-grid", "none 33x33"},
        {"one-column-more", bounds},
        {"one-row-more", bounds},
        {"negative-base", bounds},
        // Let through as scripts may rely on it, but nothing is read: an empty result.
        {"negative-width-reaching-zero", "none 0"},
        {"negative-width-past-zero", bounds},
        {"alphamaps-negative", "System.ArgumentException [Invalid argument for GetAlphaMaps]"},
        {"null-tree-instances", "System.NullReferenceException [(null)]"},
        {"null-prototype-element", "System.NullReferenceException [Element 1 is null]"},
        {"prototypes-kept", "none 1"},
        {"tree-index-past-end", "System.IndexOutOfRangeException [index]"},
        {"tree-index-negative", "System.IndexOutOfRangeException [index]"},
        {"tree-prototype-changed", "System.ArgumentException [Cannot change the tree prototype.]"},
        {"tree-colour-only", "none 20"},
        {"destroyed-data", "System.NullReferenceException []"},
    };
    for (const auto& c : cases)
        EXPECT_NE(std::string::npos,
                  result.output.find(std::string("TerrainScriptExceptions ") + c.name + " " + c.outcome + "\n"))
            << c.name << "\n"
            << result.output;
}
} // namespace
