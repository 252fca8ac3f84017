// Name tables keep the first name of a hash; the tools' name helpers.
#include <gtest/gtest.h>

#include <zlib.h>

#include "Runtime/Animation/VelkranUtility.h"

namespace anim = TavloEngine::Animation;

namespace
{
// One table serves the whole test, so the entry made for the path must survive the later writes
// under key 7.
TEST(VelkranUtility, ANameTableKeepsTheFirstNameOfAHashAndAnswersNothingForAnUnknownOne)
{
    anim::NameTable table;
    const uint32_t hips = anim::ProccessString(table, "Root/Hips");
    // The key is zlib's CRC-32 from a zero seed over the 9 characters, without the terminating
    // null.
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("Root/Hips"), 9)), hips);
    EXPECT_EQ(hips, anim::ProccessString(table, "Root/Hips"));
    EXPECT_EQ(1u, table.size());
    // A second name under a taken hash is ignored.
    table[7] = "first";
    anim::NameTable::value_type later(7, "second");
    // Goes through insert because assigning through table[7] again would replace the first name.
    table.insert(later);
    EXPECT_EQ("first", anim::FindString(table, 7));
    EXPECT_EQ("Root/Hips", anim::FindString(table, hips));
    EXPECT_EQ("", anim::FindString(table, 12345));
}

TEST(VelkranUtility, TransitionAndFileNames)
{
    EXPECT_EQ("Entry -> Exit", anim::BuildTransitionName("", ""));
    // A given name keeps its side of the arrow: Idle, passed first, stands left; Run, passed
    // second, right.
    EXPECT_EQ("Idle -> Exit", anim::BuildTransitionName("Idle", ""));
    EXPECT_EQ("Entry -> Run", anim::BuildTransitionName("", "Run"));
    EXPECT_EQ("Run.anim", anim::FileName("Assets\\Anim\\Run.anim"));
    EXPECT_EQ("Run", anim::FileNameNoExt("Assets\\Anim\\Run.anim"));
    // With neither separator nor extension to cut at, the name comes back whole.
    EXPECT_EQ("Walk", anim::FileNameNoExt("Walk"));
}
} // namespace
