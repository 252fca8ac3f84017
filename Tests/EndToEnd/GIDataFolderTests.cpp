#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Tests/SampleGameHeadless.h"

namespace
{
// The relative path, inside the GI folder, of the first file with that extension; empty without one.
std::string FindGIFile(const std::string& giFolder, const std::string& extension, std::string* fullPath)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(giFolder))
        if (entry.is_regular_file() && entry.path().extension() == extension)
        {
            *fullPath = entry.path().string();
            return entry.path().parent_path().filename().string() + "/" + entry.path().filename().string();
        }
    return std::string();
}
} // namespace

// A system whose chart mask is missing from the GI folder stays out of the kit: the player says so
// once, names the file, keeps running, and no texture is lit for it.
TEST_F(SampleGameHeadless, ASystemMissingOneOfItsGIFilesStaysOutOfTheKitWithOneMessageNamingTheFile)
{
    RealtimeGIGameOptions options;
    options.litSystem = true;
    std::string error;
    ASSERT_TRUE(WriteRealtimeGIGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    std::string maskPath;
    const std::string mask = FindGIFile(m_Folder.PathOf("Game_Data/GI"), ".ecm", &maskPath);
    ASSERT_FALSE(mask.empty());
    ASSERT_TRUE(std::filesystem::remove(maskPath));

    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Failed opening GI file: '" + mask + "'.\n")) << log;
    EXPECT_EQ(1u, Count(log, "Failed opening GI file")) << log;
    EXPECT_EQ(1u, Count(log, "Failed loading Enlighten system data for hash: 0x")) << log;
    EXPECT_NE(std::string::npos, log.find("Closing after 20 frames")) << log;
    // The system left out gets no atlas texture, so the probe script finds none to read; a lit
    // system's texture would be logged at frame 15.
    EXPECT_EQ(0u, Count(log, "RealtimeGITexelProbe ")) << log;
}
