// Which records an avatar's output and workspace get from its constant: a generic avatar writing
// into its transform hierarchy needs no pose at all, one without the hierarchy poses its own
// skeleton, and a human gets the skeleton pose, both human poses, the motion output and three
// workspace poses of its human skeleton.
#include <gtest/gtest.h>

#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Tests/Support/AvatarConstantWriter.h"

namespace VelkranAvatarRecordsTests
{
namespace va = velkran::animation;

TEST(VelkranAvatarRecords, AnOutputHoldsThePosesItsAvatarAndHierarchyCallFor)
{
    const va::AvatarConstant generic = MakeGenericAvatarConstant();
    const va::AvatarConstant human = MakeHandedHumanoidAvatarConstant();
    const va::AvatarConstant empty =
        *va::CreateAvatarConstant(TestConstantAllocator(), nullptr, nullptr, nullptr, nullptr, nullptr, -1, {});
    ASSERT_GT(generic.m_AvatarSkeleton.Count(), 0u);
    ASSERT_FALSE(generic.IsHuman());
    ASSERT_TRUE(human.IsHuman());
    struct Case
    {
        const char* name;
        const va::AvatarConstant* constant;
        bool hierarchy, withMotion;
        bool skeletonPose, motion, humanPoses;
    } const cases[] = {
        {"generic, hierarchy", &generic, true, false, false, false, false},
        {"generic, hierarchy, motion", &generic, true, true, false, true, false},
        {"generic, no hierarchy", &generic, false, false, true, false, false},
        {"human, hierarchy", &human, true, false, true, true, true},
        {"human, no hierarchy", &human, false, true, true, true, true},
        {"empty, no hierarchy", &empty, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        const va::AvatarOutput output = va::CreateAvatarOutput(*c.constant, c.hierarchy, c.withMotion);
        EXPECT_EQ(c.skeletonPose, output.m_SkeletonPose != nullptr) << c.name;
        if (output.m_SkeletonPose != nullptr)
        {
            EXPECT_EQ(c.constant->m_AvatarSkeleton.Count(), output.m_SkeletonPose->m_X.size()) << c.name;
        }
        EXPECT_EQ(c.motion, output.m_MotionOutput != nullptr) << c.name;
        EXPECT_EQ(c.humanPoses, output.m_HumanPose != nullptr) << c.name;
        EXPECT_EQ(c.humanPoses, output.m_HumanPoseBase != nullptr) << c.name;
        if (output.m_HumanPose != nullptr)
        {
            EXPECT_NE(output.m_HumanPose, output.m_HumanPoseBase) << c.name;
        }
    }

    // Three distinct poses of the human skeleton for a human's workspace, none for a generic one.
    const va::AvatarWorkspace humanSpace = va::CreateAvatarWorkspace(human);
    for (const auto* pose :
         {&humanSpace.m_SkeletonPoseLocal, &humanSpace.m_SkeletonPoseGlobal, &humanSpace.m_SkeletonPoseScratch})
        EXPECT_EQ(human.m_Human.m_Skeleton.Count(), pose->m_X.size());
    const va::AvatarWorkspace genericSpace = va::CreateAvatarWorkspace(generic);
    EXPECT_TRUE(genericSpace.m_SkeletonPoseLocal.m_X.empty());
    EXPECT_TRUE(genericSpace.m_SkeletonPoseScratch.m_X.empty());
}
} // namespace VelkranAvatarRecordsTests
