/*
 * Writes a chart mask and a set of probe positions through TavloGeoStream to a real file, checks
 * the bytes, and loads them back beside damaged variants. The fixture keeps the runtime up around
 * each test and passes bytes in and out by way of a temporary folder. Expected and damaged files
 * are spelled out as 32-bit words, so a change to either stored layout shows up as a byte
 * difference.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/TavloGeoStream.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class GIEngineFileTest : public testing::Test
{
protected:
    void SetUp() override { m_Runtime.emplace(); }
    void TearDown() override { m_Runtime.reset(); }

    template<class Saved>
    std::string SaveToFile(const Saved& object, bool& saved)
    {
        const std::string path = m_Folder.PathOf("saved.bin");
        File file;
        EXPECT_TRUE(file.Open(path, kWritePermission));
        TavloGeoStream stream(file);
        // The flush counts towards the result and has to come before Close and ReadFile, or bytes
        // still in the stream's cache would be missing from the string. A failed Save skips it.
        saved = object.Save(stream) && stream.FlushWriteCache();
        file.Close();
        return TemporaryFolder::ReadFile(path);
    }
    template<class Loaded>
    bool LoadFromBytes(Loaded& object, const std::string& bytes)
    {
        const std::string path = m_Folder.WriteFile("load.bin", bytes);
        File file;
        EXPECT_TRUE(file.Open(path, kReadPermission));
        TavloGeoStream stream(file);
        return object.Load(stream);
    }

    std::optional<RuntimeStartupScope> m_Runtime;
    TemporaryFolder m_Folder;
};

std::string Words(std::initializer_list<int32_t> words)
{
    // The integers are copied as they lie in memory, so the expected layout has the byte order of
    // the machine running the test.
    std::string bytes(words.size() * 4, '\0');
    std::memcpy(bytes.data(), words.begin(), bytes.size());
    return bytes;
}
} // namespace

TEST_F(GIEngineFileTest, AChartMaskIsItsSizeThenItsIdentifiersAndShortFilesAreRefused)
{
    ChartMask* mask = ChartMask::Create(2, 3);
    ASSERT_NE(nullptr, mask);
    for (int i = 0; i < 6; ++i)
        mask->GetChartIds()[i] = 10 + i;
    bool saved = false;
    const std::string bytes = SaveToFile(*mask, saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(Words({2, 3, 10, 11, 12, 13, 14, 15}), bytes);
    mask->Release();

    // The saved file is 2 x 4 bytes of size and 6 x 4 of identifiers, 32 in all, so the last case
    // holds 31 and cuts into the final identifier.
    const struct
    {
        const char* name;
        std::string bytes;
        bool loads;
        int width, height;
    } cases[] = {
        {"saved 2 x 3", bytes, true, 2, 3},
        {"empty", Words({0, 0}), true, 0, 0},
        {"4 x 4 announced, 10 held", Words({4, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), false, 0, 0},
        {"height missing", Words({4}), false, 0, 0},
        {"a byte short", bytes.substr(0, bytes.size() - 1), false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChartMask* loaded = ChartMask::Create(0, 0);
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(c.loads, LoadFromBytes(*loaded, c.bytes));
        if (c.loads)
        {
            EXPECT_EQ(c.width, loaded->GetWidth());
            EXPECT_EQ(c.height, loaded->GetHeight());
            // An empty mask has no identifier array, so there is nothing to compare. Otherwise the
            // identifiers start at byte 8, after width and height.
            if (c.width * c.height == 0)
                EXPECT_EQ(nullptr, loaded->GetChartIds());
            else
                EXPECT_EQ(0, std::memcmp(loaded->GetChartIds(), c.bytes.data() + 8, size_t(c.width * c.height) * 4));
        }
        else
        {
            EXPECT_EQ(nullptr, loaded->GetChartIds()) << "no texels kept from a failed load";
        }
        loaded->Release();
    }
}

TEST_F(GIEngineFileTest, ProbePositionsAreACountThenFourFloatsEachAndTheirHashCoversW)
{
    const Vector3f one(1, 2, 3);
    const ProbeSetPositions positions(1, &one);
    ASSERT_EQ(1u, positions.m_ProbePositions.size());
    // A position has three components, so the fourth stored float is filled with 0.
    EXPECT_EQ((std::array<float, 4>{1, 2, 3, 0}), positions.m_ProbePositions[0]);
    bool saved = false;
    const std::string bytes = SaveToFile(positions, saved);
    EXPECT_TRUE(saved);
    // One position takes 4 bytes of count and 4 x 4 of floats.
    ASSERT_EQ(20u, bytes.size());
    EXPECT_EQ(Words({1}), bytes.substr(0, 4));

    ProbeSetPositions back;
    ASSERT_TRUE(LoadFromBytes(back, bytes));
    EXPECT_EQ(positions.m_ProbePositions, back.m_ProbePositions);
    EXPECT_EQ(positions.GetHash(), back.GetHash());
    back.m_ProbePositions[0][3] = 1;
    EXPECT_NE(positions.GetHash(), back.GetHash()) << "w takes part";

    // Three announced, 40 bytes held.
    ProbeSetPositions lying;
    // Three positions would need 48 bytes. The load has to fail and leave the list empty, not
    // partly filled.
    EXPECT_FALSE(LoadFromBytes(lying, Words({3}) + std::string(40, '\1')));
    EXPECT_TRUE(lying.m_ProbePositions.empty());

    ProbeSetPositions none;
    ASSERT_TRUE(LoadFromBytes(none, Words({0})));
    EXPECT_TRUE(none.m_ProbePositions.empty());
    // These two are the seeds going in and the hash coming out, so no positions hash like zero
    // bytes with both seeds 0.
    uint64_t a = 0, b = 0;
    SpookyHash::Hash128(nullptr, 0, &a, &b);
    EXPECT_EQ(Hash128(a, b), none.GetHash());
}
