// A human pose mirrored across the body's left-right plane: the sides exchanged, the across-the-body
// parts reflected, and twice gives the pose back; a clip's pose is mirrored when the state's mirror
// differs from the clip's own, and its goals stand behind its root.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/RootMotion.h"

namespace VelkranHumanPoseTests
{
namespace vh = velkran::human;
namespace va = velkran::animation;

vh::HumanPose DistinctPose()
{
    vh::HumanPose pose;
    for (int i = 0; i < vh::HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = 0.01f * float(i + 1);
    for (int i = 0; i < 20; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.5f + 0.01f * float(i);
        pose.m_RightHandPose.m_DoFArray[i] = -0.5f - 0.01f * float(i);
    }
    for (int i = 0; i < vh::HumanPose::kTDoFCount; ++i)
        pose.m_TDoFArray[i] = math::float3(0.1f * float(i + 1), 0.2f, -0.3f * float(i));
    pose.m_RootX.t = math::float3(0.3f, 1.0f, -0.2f);
    pose.m_RootX.q = math::float4(0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f));
    for (int g = 0; g < vh::HumanPose::kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X.t = math::float3(0.1f * float(g + 1), -0.2f, 0.05f * float(g));
        const float x = 0.1f * float(g), y = -0.2f, z = 0.3f;
        pose.m_GoalArray[g].m_X.q = math::float4(x, y, z, std::sqrt(1.0f - x * x - y * y - z * z));
        pose.m_GoalArray[g].m_WeightT = 0.1f * float(g + 1);
    }
    return pose;
}

TEST(VelkranHumanPose, AMirroredPoseSwapsItsSidesReflectsItsMiddleAndMirroredTwiceIsItselfAgain)
{
    const vh::HumanPose pose = DistinctPose();
    vh::HumanPose mirrored = pose;
    vh::HumanPoseMirror(mirrored);
    // Across the body: spine, chest, neck and head sideways and twist, the eyes' in-out, the jaw.
    for (int i = 0; i < 18; ++i)
    {
        const bool flips = i == 1 || i == 2 || i == 4 || i == 5 || i == 7 || i == 8 || i == 10 || i == 11 || i == 13 ||
                           i == 15 || i == 17;
        EXPECT_EQ(flips ? -pose.m_DoFArray[i] : pose.m_DoFArray[i], mirrored.m_DoFArray[i]) << i;
    }
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(pose.m_DoFArray[26 + i], mirrored.m_DoFArray[18 + i]) << "leg " << i;
        EXPECT_EQ(pose.m_DoFArray[18 + i], mirrored.m_DoFArray[26 + i]) << "leg " << i;
    }
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(pose.m_DoFArray[43 + i], mirrored.m_DoFArray[34 + i]) << "arm " << i;
        EXPECT_EQ(pose.m_DoFArray[34 + i], mirrored.m_DoFArray[43 + i]) << "arm " << i;
    }
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[3], mirrored.m_LeftHandPose.m_DoFArray[3]);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[7], mirrored.m_RightHandPose.m_DoFArray[7]);
    EXPECT_EQ(-pose.m_RootX.t.x, mirrored.m_RootX.t.x);
    EXPECT_EQ(pose.m_RootX.t.y, mirrored.m_RootX.t.y);
    EXPECT_EQ(pose.m_RootX.q.x, mirrored.m_RootX.q.x);
    EXPECT_EQ(-pose.m_RootX.q.y, mirrored.m_RootX.q.y);
    EXPECT_EQ(-pose.m_RootX.q.z, mirrored.m_RootX.q.z);
    EXPECT_EQ(-pose.m_TDoFArray[0].x, mirrored.m_TDoFArray[0].x);
    EXPECT_EQ(-pose.m_TDoFArray[4].x, mirrored.m_TDoFArray[3].x);
    EXPECT_EQ(pose.m_TDoFArray[4].y, mirrored.m_TDoFArray[3].y);
    EXPECT_EQ(-pose.m_TDoFArray[5].x, mirrored.m_TDoFArray[6].x);
    // The left foot goal is the right one's reflection, turned half about y; weights stay.
    const vh::HumanGoal& right = pose.m_GoalArray[vh::kRightFootGoal];
    const vh::HumanGoal& left = mirrored.m_GoalArray[vh::kLeftFootGoal];
    EXPECT_EQ(-right.m_X.t.x, left.m_X.t.x);
    EXPECT_EQ(right.m_X.t.z, left.m_X.t.z);
    // (x, -y, -z, w) * (0, 1, 0, 0) = (z, w, x, y) with the signs of the product.
    const math::float4& q = right.m_X.q;
    EXPECT_NEAR(q.z, left.m_X.q.x, 1e-6f);
    EXPECT_NEAR(q.w, left.m_X.q.y, 1e-6f);
    EXPECT_NEAR(q.x, left.m_X.q.z, 1e-6f);
    EXPECT_NEAR(q.y, left.m_X.q.w, 1e-6f);
    EXPECT_EQ(pose.m_GoalArray[vh::kLeftFootGoal].m_WeightT, left.m_WeightT);

    vh::HumanPoseMirror(mirrored);
    for (int i = 0; i < vh::HumanPose::kDoFCount; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], mirrored.m_DoFArray[i]) << i;
    for (int i = 0; i < vh::HumanPose::kTDoFCount; ++i)
        EXPECT_EQ(pose.m_TDoFArray[i].x, mirrored.m_TDoFArray[i].x) << i;
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[5], mirrored.m_LeftHandPose.m_DoFArray[5]);
    EXPECT_EQ(pose.m_RootX.q.y, mirrored.m_RootX.q.y);
    for (int g = 0; g < vh::HumanPose::kGoalCount; ++g)
    {
        const math::trsX& a = pose.m_GoalArray[g].m_X;
        const math::trsX& b = mirrored.m_GoalArray[g].m_X;
        EXPECT_EQ(a.t.x, b.t.x) << g;
        // Back up to its sign: the double half turn is a whole one.
        const float dot = a.q.x * b.q.x + a.q.y * b.q.y + a.q.z * b.q.z + a.q.w * b.q.w;
        EXPECT_NEAR(1.0f, std::fabs(dot), 1e-5f) << g;
    }
}

// A clip's pose: mirrored only when the state's mirror and the clip's differ; goals behind the root.
TEST(VelkranHumanPose, AClipsPoseIsMirroredWhenTheStatesMirrorDiffersFromTheClipsAndItsGoalsStandBehindItsRoot)
{
    va::ClipMuscleConstant clip;
    // Curves: root t (7-9), root q (10-13), left foot goal t (14-16), left upper leg front-back (60).
    const int slots[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 42 + 18};
    const float values[] = {0.0f, 1.0f, 0.0f, 0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f), 0.2f, -0.9f, 0.1f, 0.6f};
    for (int32_t& index : clip.m_IndexArray)
        index = -1;
    for (int c = 0; c < 11; ++c)
        clip.m_IndexArray[size_t(slots[c])] = c;
    const struct
    {
        bool state, clip, mirrored;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.clip);
        clip.m_Mirror = c.clip;
        va::ClipMuscleInput input;
        input.m_Mirror = c.state;
        vh::HumanPose pose;
        va::EvaluateHumanPose(clip, input, values, 11, pose);
        EXPECT_EQ(c.mirrored ? 0.0f : 0.6f, pose.m_DoFArray[18]);
        EXPECT_EQ(c.mirrored ? 0.6f : 0.0f, pose.m_DoFArray[26]);
        // The foot goal (0.2, -0.9, 0.1) behind the root: turned by its half angle 0.25 about y.
        const int goal = c.mirrored ? vh::kRightFootGoal : vh::kLeftFootGoal;
        const float x = c.mirrored ? -0.2f : 0.2f, angle = c.mirrored ? -0.5f : 0.5f;
        const math::float3& t = pose.m_GoalArray[goal].m_X.t;
        EXPECT_NEAR(std::cos(angle) * x + std::sin(angle) * 0.1f, t.x, 1e-5f);
        EXPECT_NEAR(1.0f - 0.9f, t.y, 1e-5f);
        EXPECT_NEAR(-std::sin(angle) * x + std::cos(angle) * 0.1f, t.z, 1e-5f);
    }
}

// A loop-blended looping clip adds the share of its stop-to-start difference it has come (1 - t
// backwards): the values by that share, the body's place by that share, behind its root.
TEST(VelkranHumanPose, ALoopBlendedClipAddsItsLoopPoseByTheShareOfTheClipItHasCome)
{
    va::ClipMuscleConstant clip;
    for (int32_t& index : clip.m_IndexArray)
        index = -1;
    clip.m_IndexArray[7] = 0;      // the body's x
    clip.m_IndexArray[10 + 1] = 1; // the body's turn about y (x, y, z, w)
    clip.m_IndexArray[13] = 2;
    clip.m_IndexArray[42] = 3; // spine front-back
    const float values[] = {0.5f, std::sin(0.3f), std::cos(0.3f), 0.1f};
    clip.m_DeltaPose.m_DoFArray[0] = 0.4f;
    clip.m_DeltaPose.m_RootX.t = math::float3(0.0f, 0.0f, 0.2f);
    clip.m_DeltaPose.m_LeftHandPose.m_DoFArray[2] = 1.0f;
    clip.m_LoopTime = true;
    const struct
    {
        bool loopBlend;
        float time, speed, share;
    } cases[] = {{false, 0.25f, 1.0f, 0.0f},
                 {true, 0.25f, 1.0f, 0.25f},
                 {true, 1.75f, 1.0f, 0.75f},
                 {true, 0.25f, -1.0f, 0.75f},
                 {true, 0.0f, 1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.loopBlend << " " << c.time << " " << c.speed);
        clip.m_LoopBlend = c.loopBlend;
        va::ClipMuscleInput input;
        input.m_Time = c.time;
        input.m_Speed = c.speed;
        vh::HumanPose pose;
        va::EvaluateHumanPose(clip, input, values, 4, pose);
        EXPECT_NEAR(0.1f + 0.4f * c.share, pose.m_DoFArray[0], 1e-6f);
        EXPECT_NEAR(c.share, pose.m_LeftHandPose.m_DoFArray[2], 1e-6f);
        // (0, 0, 0.2 share) turned by the body's 0.6 about y, from the body's (0.5, 0, 0).
        EXPECT_NEAR(0.5f + std::sin(0.6f) * 0.2f * c.share, pose.m_RootX.t.x, 1e-5f);
        EXPECT_NEAR(std::cos(0.6f) * 0.2f * c.share, pose.m_RootX.t.z, 1e-5f);
        EXPECT_NEAR(std::sin(0.3f), pose.m_RootX.q.y, 1e-6f);
    }
}
// Only an entry from 0 to below the value count names a value: any other negative entry, or one
// at or past the count, reads as missing (0, 1 for a rotation's w), in each part of the pose.
TEST(VelkranHumanPose, EntriesBelowZeroOrPastTheValueCountReadAsMissing)
{
    const float values[] = {0.25f, 0.5f, 0.75f};
    const int32_t entries[] = {-1, -2,   std::numeric_limits<int32_t>::min(),
                               3,  1000, std::numeric_limits<int32_t>::max()};
    for (const int32_t entry : entries)
    {
        SCOPED_TRACE(entry);
        va::MuscleClipBlob blob;
        va::ClipMuscleConstant& clip = *blob;
        for (int32_t& index : clip.m_IndexArray)
            index = entry;
        clip.m_IndexArray[42 + 5] = 2; // one muscle that reads its value
        vh::HumanPose pose;
        va::GetHumanPose(clip, values, 3, pose);
        EXPECT_EQ(0.0f, pose.m_RootX.t.x);
        EXPECT_EQ(1.0f, pose.m_RootX.q.w);
        EXPECT_EQ(0.0f, pose.m_GoalArray[2].m_X.t.y);
        EXPECT_EQ(1.0f, pose.m_GoalArray[2].m_X.q.w);
        EXPECT_EQ(0.0f, pose.m_DoFArray[4]);
        EXPECT_EQ(0.75f, pose.m_DoFArray[5]);
        EXPECT_EQ(0.0f, pose.m_RightHandPose.m_DoFArray[19]);
        EXPECT_EQ(0.0f, pose.m_TDoFArray[6].z);
        // Root motion reads its slots the same way: nothing moves.
        clip.m_ValueArrayDelta.Assign(blob.Allocator(), 3, va::ValueDelta{0.5f, 0.75f});
        va::ClipMuscleInput input;
        input.m_PreviousTime = 0.25f;
        input.m_Time = 0.5f;
        va::MotionOutput motion;
        va::EvaluateRootMotion(clip, input, values, values, 3, motion);
        EXPECT_EQ(0.0f, motion.m_MotionStopX.t.x);
        EXPECT_EQ(1.0f, motion.m_MotionX.q.w);
    }
}
} // namespace VelkranHumanPoseTests
