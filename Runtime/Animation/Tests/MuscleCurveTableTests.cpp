// The humanoid clip's curve table: names, ids, lookups, pose values and the part mask.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include "Runtime/Animation/MuscleCurveTable.h"

namespace va = velkran::animation;

namespace
{
// The id is the CRC-32 of the name's bytes without the terminating zero, so case and spaces count.
uint32_t Id(const char* name)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
}
} // namespace

TEST(MuscleCurveTable, NamesAreFoundByTheirCrcAndEachIndexByItsOwnName)
{
    va::InitializeMuscleClipTables();
    const std::pair<int, const char*> named[] = {
        {0, "MotionT.x"},          {13, "RootQ.w"},
        {14, "LeftFootT.x"},       {41, "RightHandQ.w"},
        {42, "Spine Front-Back"},  {93, "Right Hand In-Out"},
        {94, "LeftHand.Thumb.1 Stretched"}, {133, "RightHand.Little.3 Stretched"},
        {134, "SpineTDOF.x"},      {145, "LeftUpperLegTDOF.z"},
        {154, "RightShoulderTDOF.z"},
    };
    for (const auto& [index, name] : named)
    {
        EXPECT_STREQ(name, va::GetMuscleCurveName(index)) << index;
        EXPECT_EQ(index, va::FindMuscleIndex(Id(name))) << name;
    }
    // The round trip over the whole table also catches two curves sharing an id, since a lookup
    // can return only one of their indices.
    for (int i = 0; i < va::kMuscleCurveCount; ++i)
        EXPECT_EQ(i, va::FindMuscleIndex(Id(va::GetMuscleCurveName(i)))) << va::GetMuscleCurveName(i);
    EXPECT_EQ(-1, va::FindMuscleIndex(Id("Spine Front-Back ")));
    // Goal curves start at 14 and take seven each, T.x to Q.w: 17 - 14 = 3 is Q.x, and (41 - 14) %
    // 7 = 6 is Q.w. Index 42 is a muscle, hence -1.
    EXPECT_EQ(3, va::GetMuscleCurveTQIndex(17));
    EXPECT_EQ(6, va::GetMuscleCurveTQIndex(41));
    EXPECT_EQ(-1, va::GetMuscleCurveTQIndex(42));
}

TEST(MuscleCurveTable, ValuesComeFromTheirPartOfThePoseAndMaskBitsCoverTheirGroups)
{
    velkran::human::HumanPose pose;
    pose.m_RootX.t = math::float3(1.0f, 2.0f, 3.0f);
    pose.m_GoalArray[2].m_X.q.z = 0.5f;
    pose.m_DoFArray[18] = 0.25f;
    pose.m_RightHandPose.m_DoFArray[19] = -0.75f;
    pose.m_TDoFArray[2].y = 4.0f;
    math::trsX motion;
    motion.q.w = 0.125f;
    // Each index is its group's start plus an offset: goal 2's q.z is 14 + 2 * 7 + 5 = 33, body
    // muscle 18 is 42 + 18 = 60, and TDoF 2's y is 134 + 2 * 3 + 1 = 141. Indices outside the
    // table, 155 and -1, read as zero.
    const std::pair<int, float> values[] = {{6, 0.125f}, {8, 2.0f},  {33, 0.5f}, {60, 0.25f},
                                            {133, -0.75f}, {141, 4.0f}, {155, 0.0f}, {-1, 0.0f}};
    for (const auto& [index, value] : values)
        EXPECT_EQ(value, va::GetMuscleCurveValue(pose, motion, index)) << index;

    // Each index against a mask of one bit: which bit lets it through.
    const std::pair<int, int> bits[] = {{7, 0}, {13, 0}, {14, 53}, {41, 56}, {42, 1}, {93, 52},
                                        {100, 57}, {120, 58}, {134, 59}, {140, 61}, {154, 65}};
    for (const auto& [index, bit] : bits)
        for (int other = 0; other < 66; ++other)
        {
            va::HumanPartMask mask;
            // Bit 65 lands in word 2 as bit 1. The mask is built anew each pass so that no earlier
            // bit stays set.
            mask.m_Words[other >> 5] = 1u << (other & 31);
            EXPECT_EQ(other == bit, va::GetMuscleCurveInMask(mask, index)) << index << " bit " << other;
        }
    // Index 3 passes even a mask with no bits set, while 155, one past the last curve, fails even
    // the full body.
    EXPECT_TRUE(va::GetMuscleCurveInMask(va::HumanPartMask(), 3));
    EXPECT_FALSE(va::GetMuscleCurveInMask(va::HumanPartMask::FullBody(), 155));
}
