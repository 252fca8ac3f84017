// Two real-time GI systems share one atlas; when one system's data cannot be read, the player says
// so once and names the file. Without its radiosity core (or the chart mask read with it) the
// system stays out of the kit and dark; without its cluster materials it is still solved. The
// other system is lit either way.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameGITwoSystemWriter.h"

namespace
{
struct SystemTexels
{
    std::array<int, 4> emitter{};
    std::array<int, 4> receiver{};
};

// The two systems' texels of every atlas texture the script logged.
std::vector<std::array<SystemTexels, 2>> ReadTexelLines(const std::string& log)
{
    std::vector<std::array<SystemTexels, 2>> textures;
    const std::string tag = "GITwoSystemTexels ";
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1))
    {
        std::array<SystemTexels, 2> texels;
        int width = 0, height = 0, first = -1, second = -1;
        SystemTexels& a = texels[0];
        SystemTexels& b = texels[1];
        const int read = std::sscanf(log.c_str() + at,
                                     "GITwoSystemTexels %dx%d system %d %d %d %d %d %d %d %d %d system %d %d %d %d %d "
                                     "%d %d %d %d",
                                     &width, &height, &first, &a.emitter[0], &a.emitter[1], &a.emitter[2],
                                     &a.emitter[3], &a.receiver[0], &a.receiver[1], &a.receiver[2], &a.receiver[3],
                                     &second, &b.emitter[0], &b.emitter[1], &b.emitter[2], &b.emitter[3],
                                     &b.receiver[0], &b.receiver[1], &b.receiver[2], &b.receiver[3]);
        EXPECT_EQ(20, read) << log.substr(at, 160);
        EXPECT_EQ(8, width);
        EXPECT_EQ(8, height);
        EXPECT_EQ(0, first);
        EXPECT_EQ(1, second);
        textures.push_back(texels);
    }
    return textures;
}

// An RGBM byte texel's channel in the kit's output range of 5.
float Decode(const std::array<int, 4>& rgbm, int channel)
{
    return float(rgbm[size_t(channel)]) / 255.0F * float(rgbm[3]) / 255.0F * 5.0F;
}

bool IsBlack(const std::array<int, 4>& texel)
{
    return texel == std::array<int, 4>{};
}

// The system's texels lit in both of its textures: the irradiance (the one where the emitter shows,
// its own emission beside the receiver's 0.8 x 0.5 of it) and the directional one, where only the
// receiver, lit from its side, has a direction.
void ExpectLit(const std::vector<std::array<SystemTexels, 2>>& textures, int system, const std::string& log)
{
    SCOPED_TRACE(testing::Message() << "system " << system << " lit");
    const float emission[2][3] = {{1.0F, 0.5F, 0.25F}, {0.25F, 0.5F, 1.0F}};
    const float step = 2.0F * 5.0F / 255.0F;
    int irradiance = 0;
    for (const auto& texture : textures)
    {
        const SystemTexels& texels = texture[size_t(system)];
        EXPECT_GT(texels.receiver[3], 0) << log;
        if (texels.emitter[3] == 0)
            continue;
        ++irradiance;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(emission[system][c], Decode(texels.emitter, c), step) << c;
            EXPECT_NEAR(0.4F * emission[system][c], Decode(texels.receiver, c), step) << c;
        }
    }
    EXPECT_EQ(1, irradiance) << log;
}
} // namespace

TEST_F(SampleGameHeadless, AGISystemWhoseDataCannotBeReadStaysDarkWhileTheOtherSystemOfItsAtlasIsLit)
{
    enum class Damage
    {
        kNone,
        kRemoved,
        kShortByOneByte
    };
    struct Case
    {
        Damage damage;
        int system;
        const char* extension;
        // The one message naming the file, after "Failed ".
        const char* message;
        bool staysOut;
    };
    for (const Case c :
         {Case{Damage::kNone, -1, "", "", false}, Case{Damage::kRemoved, 1, "rsc.sse", "opening GI file", true},
          Case{Damage::kRemoved, 0, "ecm", "opening GI file", true},
          Case{Damage::kShortByOneByte, 1, "rsc.sse", "reading from", true},
          Case{Damage::kShortByOneByte, 0, "caw", "reading from", false}})
    {
        SCOPED_TRACE(testing::Message() << "system " << c.system << " " << c.extension << " damage " << int(c.damage));
        std::string error;
        ASSERT_TRUE(WriteGITwoSystemGame(m_Folder.PathOf("Game_Data"), &error)) << error;
        if (c.damage != Damage::kNone)
        {
            const std::string path = GITwoSystemGameFile(m_Folder.PathOf("Game_Data"), c.system, c.extension);
            ASSERT_TRUE(std::filesystem::exists(path)) << path;
            if (c.damage == Damage::kRemoved)
                ASSERT_TRUE(std::filesystem::remove(path));
            else
                std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
        }

        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::string& log = result.output;
        EXPECT_NE(std::string::npos, log.find("Closing after 20 frames")) << log;
        const auto textures = ReadTexelLines(log);
        ASSERT_EQ(2u, textures.size()) << log;
        if (c.damage == Damage::kNone)
        {
            for (const char* fault : {"Failed opening GI file", "Failed reading from", "Failed loading Enlighten"})
                EXPECT_EQ(0u, Count(log, fault)) << fault << "\n" << log;
            ExpectLit(textures, 0, log);
            ExpectLit(textures, 1, log);
            continue;
        }
        const std::string file = GITwoSystemGameRelativeFile(c.system, c.extension);
        EXPECT_EQ(1u, Count(log, std::string("Failed ") + c.message + ": '" + file + "'.\n")) << log;
        EXPECT_EQ(1u, Count(log, "Failed opening GI file") + Count(log, "Failed reading from")) << log;
        EXPECT_EQ(1u, Count(log, "Failed loading Enlighten system data for hash: 0x" + GITwoSystemGameHash(c.system)))
            << log;
        EXPECT_EQ(1u, Count(log, "Failed loading Enlighten system data")) << log;
        ExpectLit(textures, 1 - c.system, log);
        const std::string missing =
            "Error adding Enlighten system data: " + GITwoSystemGameHash(c.system) + ". RadiosityData is missing.";
        EXPECT_EQ(c.staysOut ? 1u : 0u, Count(log, missing)) << log;
        EXPECT_EQ(c.staysOut ? 1u : 0u, Count(log, "Error adding Enlighten")) << log;
        if (!c.staysOut)
        {
            ExpectLit(textures, c.system, log);
            continue;
        }
        for (const auto& texture : textures)
        {
            EXPECT_TRUE(IsBlack(texture[size_t(c.system)].emitter)) << log;
            EXPECT_TRUE(IsBlack(texture[size_t(c.system)].receiver)) << log;
        }
    }
}
