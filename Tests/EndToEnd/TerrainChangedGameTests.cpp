// Terrain changes reaching scripts in the player: OnTerrainChanged with the change's flags, once for
// each terrain still using the asset.
#include "Tests/SampleGameHeadless.h"

namespace
{
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Two terrains on one asset, one destroyed: a height change tells the other once (1), a delayed
// one once more with its own flag (4), and the destroyed one hears nothing.
TEST_F(SampleGameHeadless, ScriptsOfTheTerrainsStillUsingAnAssetHearOfItsChangesOnce)
{
    WriteGame({{"Terrain Changer", {"TerrainChangedProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, CountOf(log, "TerrainChangedProbe done\n")) << log;
    EXPECT_EQ(1u, CountOf(log, "TerrainChangedListener Kept flags 1\n")) << log;
    EXPECT_EQ(1u, CountOf(log, "TerrainChangedListener Kept flags 4\n")) << log;
    EXPECT_EQ(0u, CountOf(log, "TerrainChangedListener Gone")) << log;
}

// A listener taking the flags' own type gets the same words, named by the type.
TEST_F(SampleGameHeadless, AListenerTakingTerrainChangedFlagsGetsTheSameFlags)
{
    WriteGame({{"Terrain Changer", {"TerrainChangedProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, CountOf(log, "TerrainChangedFlagsListener Kept flags 1 Heightmap\n")) << log;
    EXPECT_EQ(1u, CountOf(log, "TerrainChangedFlagsListener Kept flags 4 DelayedHeightmapUpdate\n")) << log;
    EXPECT_EQ(0u, CountOf(log, "TerrainChangedFlagsListener Gone")) << log;
    EXPECT_EQ(std::string::npos, log.find("This message parameter has to be of type")) << log;
}
} // namespace
