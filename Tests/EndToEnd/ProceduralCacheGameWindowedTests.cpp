// The cached procedural picture game played twice by the real player under a private X server, on
// one data folder and one home: the first run paints the picture its material's image input shows,
// generates and writes the material's cache file; the second finds the cached images, paints
// nothing and shows the first run's pixels, which it could not have generated from the white
// picture it stores. A script's preset read and put back changes nothing, and an image input that a
// script sets generates without touching the cache file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/SampleGameProceduralWriter.h"

namespace ProceduralCacheGameWindowed
{
class ProceduralCacheWindowed : public WindowedParticleGame
{
protected:
    // One run of the game written in Picture_Data, its frame 40 captured into its own folder.
    ProgramResult Play(const std::string& frames)
    {
        const std::vector<std::string> arguments = GoldenStepArguments("300", "40", m_Games.PathOf(frames));
        ProgramOptions options = PlayerOptions();
        // The download cache under this test's home whatever the caller's environment names.
        options.environment["XDG_CACHE_HOME"] = m_Home.PathOf("cache");
        const ProgramResult result = RunProgram(m_Games.PathOf("Picture.x86_64"), arguments, options);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }

    // Every file named name under the test's home, where the player keeps its download cache.
    std::vector<std::string> FilesInHome(const std::string& name) const
    {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Home.Path(), error))
            if (entry.is_regular_file() && entry.path().filename() == name)
                found.push_back(entry.path().string());
        return found;
    }

    // What the script wrote after phrase up to the end of that line; empty when it did not.
    static std::string LineAfter(const std::string& said, const std::string& phrase)
    {
        const size_t at = said.find(phrase);
        if (at == std::string::npos)
            return std::string();
        const size_t from = at + phrase.size();
        return said.substr(from, said.find('\n', from) - from);
    }
};

TEST_F(ProceduralCacheWindowed, TheSecondRunShowsTheFirstRunsCachedPixelsWithoutGenerating)
{
    std::string error;
    ASSERT_TRUE(WriteProceduralCacheGame(m_Games.PathOf("Picture_Data"), "ProceduralCacheProbe", &error)) << error;
    ASSERT_TRUE(PlaceGoldenPlayer(m_Games.PathOf("Picture.x86_64")));

    const ProgramResult first = Play("first-frames");
    const std::string firstSaid = first.output + first.errors;
    EXPECT_NE(std::string::npos, firstSaid.find("ProceduralCacheProbe cached data available False\n")) << firstSaid;
    EXPECT_NE(std::string::npos, firstSaid.find("ProceduralCacheProbe painted the picture\n")) << firstSaid;
    // Blue (0, 0, 255) and red times the tint (1, 1, 0.5, 1), the picture resampled to the output's
    // size on its way to the kit.
    const std::string line = LineAfter(firstSaid, "ProceduralCacheProbe shown ");
    const std::string shown = line.substr(0, line.find(" at frame "));
    int corners[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(6, std::sscanf(shown.c_str(), "%d,%d,%d %d,%d,%d", &corners[0], &corners[1], &corners[2], &corners[3],
                             &corners[4], &corners[5]))
        << firstSaid;
    const int expected[6] = {0, 0, 128, 255, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], corners[i], 2) << shown;
    EXPECT_NE(std::string::npos,
              firstSaid.find("ProceduralCacheProbe preset [<sbspresets formatversion=\"1.0\" count=\"1\">\n"
                             " <sbspreset pkgurl=\"pkg://Picture/Picture\" description=\"Exported from Tavlo\" "
                             "label=\"tavlo\">\n"
                             " <presetinput identifier=\"$outputsize\" uid=\"1003\" type=\"8\" value=\"3,3\"/>\n"
                             " <presetinput identifier=\"tint\" uid=\"10\" type=\"3\" "
                             "value=\"1.000000,1.000000,0.500000,1.000000\"/>\n"
                             " <presetinput identifier=\"picture\" uid=\"11\" type=\"5\" value=\"\"/>\n"
                             " </sbspreset>\n"
                             "</sbspresets>\n]\n"))
        << firstSaid;
    EXPECT_NE(std::string::npos,
              firstSaid.find("ProceduralCacheProbe after its preset " + shown + " cached data available True\n"))
        << firstSaid;
    EXPECT_NE(std::string::npos, firstSaid.find("ProceduralCacheProbe green 0,255,0 0,255,0\n")) << firstSaid;
    const std::vector<std::string> files = FilesInHome("20.cache");
    ASSERT_EQ(1u, files.size()) << firstSaid;
    EXPECT_EQ(kProceduralCacheGameFolderName, std::filesystem::path(files[0]).parent_path().filename().string());
    const std::string written = TemporaryFolder::ReadFile(files[0]);
    ASSERT_GT(written.size(), 20u);
    EXPECT_EQ(std::string("\x01\x0D\x00\xF0", 4), written.substr(0, 4));

    const ProgramResult second = Play("second-frames");
    const std::string secondSaid = second.output + second.errors;
    EXPECT_NE(std::string::npos, secondSaid.find("ProceduralCacheProbe cached data available True\n")) << secondSaid;
    EXPECT_EQ(std::string::npos, secondSaid.find("ProceduralCacheProbe painted")) << secondSaid;
    // Generated from the white picture the data stores, the output would be the tint everywhere.
    EXPECT_NE(std::string::npos, secondSaid.find("ProceduralCacheProbe shown " + shown + " at frame ")) << secondSaid;
    EXPECT_NE(std::string::npos,
              secondSaid.find("ProceduralCacheProbe after its preset " + shown + " cached data available True\n"))
        << secondSaid;
    EXPECT_NE(std::string::npos, secondSaid.find("ProceduralCacheProbe green 0,255,0 0,255,0\n")) << secondSaid;
    EXPECT_EQ(std::string::npos, secondSaid.find("Exception")) << secondSaid;
    EXPECT_EQ(written, TemporaryFolder::ReadFile(files[0])) << "the cache file stays as the first run wrote it";

    // The windows show the same quad: red at its top, blue at its bottom, on black.
    const GoldenImage before = ReadFrame(m_Games.PathOf("first-frames"), 40);
    const GoldenImage after = ReadFrame(m_Games.PathOf("second-frames"), 40);
    ASSERT_EQ(320, after.width);
    ASSERT_EQ(240, after.height);
    EXPECT_EQ(before.rgb, after.rgb) << "the two runs' frames 40 differ";
    // The quad spans 83 pixels about the middle (see the checker game). The picture's two rows reach
    // the output's eight stretched, and the quad's texture is filtered: red dominates near its top,
    // blue (at half, the tint's) near its bottom.
    const uint8_t* above = after.At(160, 89);
    const uint8_t* below = after.At(160, 151);
    EXPECT_GT(above[0], 200);
    EXPECT_LT(above[2], 40);
    EXPECT_LT(below[0], 40);
    EXPECT_GT(below[2], 90);
    const uint8_t* outside = after.At(20, 20);
    EXPECT_EQ(0, outside[0] + outside[1] + outside[2]) << "the black background beside the quad";
}
} // namespace ProceduralCacheGameWindowed
