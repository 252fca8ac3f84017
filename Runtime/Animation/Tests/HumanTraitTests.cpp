// The humanoid vocabulary: names, hierarchy, required bones, bone-muscle maps and default ranges.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Animation/HumanTrait.h"

namespace
{
// Pins the humanoid tables from two sides: a list of single lookups with literal answers, then a
// sweep over the 92 muscles that checks the two bone-muscle maps against each other. Bone and
// muscle lookups that have no answer give -1, and limits outside the range give 0. The second test
// also walks the name lists through InitializeClass and CleanupClass, while the first uses the
// static lookups without calling either.
TEST(HumanTrait, TheTablesAnswerAsTheHumanoidIsLaidOut)
{
    EXPECT_EQ(15, HumanTrait::RequiredBoneCount());
    const struct
    {
        const char* name;
        // The answers are gathered while the table is built and compared in the loop below. Left
        // finger bones start at 24 and right ones at 39, fifteen to a hand, which makes 54 the
        // first index past the end.
        int got, expected;
    } cases[] = {
        {"Chest required", HumanTrait::RequiredBone(8), 0},
        {"Hips required", HumanTrait::RequiredBone(0), 1},
        {"a finger required", HumanTrait::RequiredBone(24), 0},
        {"parent of the thumb's intermediate", HumanTrait::GetParent(25), 24},
        {"parent of the right thumb's proximal", HumanTrait::GetParent(39), 18},
        {"parent of the left thumb's proximal", HumanTrait::GetParent(24), 17},
        {"parent of Jaw", HumanTrait::GetParent(23), 10},
        {"parent of Hips", HumanTrait::GetParent(0), -1},
        {"parent past the bones", HumanTrait::GetParent(54), -1},
        {"bone of Left Thumb Spread", HumanTrait::BoneFromMuscle(53), 24},
        {"bone of Left Thumb 2 Stretched", HumanTrait::BoneFromMuscle(54), 25},
        {"bone of the last muscle", HumanTrait::BoneFromMuscle(91), 53},
        {"bone of Spine Front-Back", HumanTrait::BoneFromMuscle(0), 7},
        {"bone of Right Hand In-Out", HumanTrait::BoneFromMuscle(51), 18},
        {"bone past the muscles", HumanTrait::BoneFromMuscle(92), -1},
        {"Spine twist", HumanTrait::MuscleFromBone(7, 0), 2},
        {"Hips turn", HumanTrait::MuscleFromBone(0, 1), -1},
        {"Right Index Spread", HumanTrait::MuscleFromBone(42, 1), 77},
        {"Right Index intermediate Y", HumanTrait::MuscleFromBone(43, 1), -1},
        {"Right Index intermediate Z", HumanTrait::MuscleFromBone(43, 2), 78},
        {"a fourth degree of freedom", HumanTrait::MuscleFromBone(7, 3), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.name;

    EXPECT_EQ(-7.5f, HumanTrait::GetMuscleDefaultMin(61));
    EXPECT_EQ(50.0f, HumanTrait::GetMuscleDefaultMax(18));
    EXPECT_EQ(-100.0f, HumanTrait::GetMuscleDefaultMin(46));
    EXPECT_EQ(35.0f, HumanTrait::GetMuscleDefaultMax(74)); // Right Thumb 2 Stretched
    // The indices -1 and 92 sit just outside the muscles, one on each side.
    EXPECT_EQ(0.0f, HumanTrait::GetMuscleDefaultMin(-1));
    EXPECT_EQ(0.0f, HumanTrait::GetMuscleDefaultMax(92));

    // Finger bones run from 0 to 14, so 15 has no name of its own and just the side prefix comes
    // back.
    EXPECT_EQ("Left ", HumanTrait::GetFingerName(15, true));
    // The thumb takes a hand's muscles 0 to 3, so 4 is the index finger's first.
    EXPECT_EQ("Right Index 1 Stretched", HumanTrait::GetFingerMuscleName(4, false));
    EXPECT_EQ("Left Thumb Proximal", HumanTrait::LeftFinger::GetBoneName(0));
    EXPECT_EQ("Right Little Distal", HumanTrait::RightFinger::GetBoneName(14));
    EXPECT_EQ("LeftUpperLeg", HumanTrait::Body::GetBoneName(1));
}

// Every muscle turns exactly the bone and axis that name it back, and the name lists follow.
TEST(HumanTrait, MusclesAndBonesMapBothWaysAndTheListsHoldEveryName)
{
    HumanTrait::InitializeClass();
    // The lists are copied into locals, so they stay usable after CleanupClass empties the class's
    // own.
    const std::vector<std::string> muscles = HumanTrait::GetMuscleName();
    const std::vector<std::string> bones = HumanTrait::GetBoneName();
    ASSERT_EQ(92u, muscles.size());
    ASSERT_EQ(54u, bones.size());
    EXPECT_EQ("Left Thumb 1 Stretched", muscles[52]);
    EXPECT_EQ("Right Little 3 Stretched", muscles[91]);
    EXPECT_EQ("Left Thumb Proximal", bones[24]);
    EXPECT_EQ("Right Little Distal", bones[53]);
    for (int m = 0; m < 92; ++m)
    {
        const int bone = HumanTrait::BoneFromMuscle(m);
        // Counts the axes of the bone that lead back to this muscle. Muscle 78 belongs to bone 43,
        // where axis 1 gives -1 and axis 2 gives 78. A count of 0 would mean the maps disagree,
        // and 2 that a muscle drives two axes.
        int owners = 0;
        for (int dof = 0; dof < 3; ++dof)
            owners += HumanTrait::MuscleFromBone(bone, dof) == m ? 1 : 0;
        EXPECT_EQ(1, owners) << muscles[m];
        EXPECT_NE(std::string::npos, muscles[m].find(' ')) << m;
        EXPECT_LT(HumanTrait::GetMuscleDefaultMin(m), HumanTrait::GetMuscleDefaultMax(m)) << muscles[m];
    }
    // A set drops duplicates, so a name used twice would make it smaller than the list.
    EXPECT_EQ(92u, std::set<std::string>(muscles.begin(), muscles.end()).size());
    EXPECT_EQ(54u, std::set<std::string>(bones.begin(), bones.end()).size());
    HumanTrait::CleanupClass();
    EXPECT_TRUE(HumanTrait::GetMuscleName().empty());
}
} // namespace
