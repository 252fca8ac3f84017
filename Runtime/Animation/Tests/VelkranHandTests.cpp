// A hand on a skeleton of its own: the name and index tables, finger axes set up from a reference
// pose through the hand's table, finger muscles turned into rotations and read back, the solve of
// the overall controls, and finger lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace VelkranHandTests
{
namespace vh = velkran::hand;
namespace vs = velkran::skeleton;

// Node 0 the wrist, then per finger its proximal, intermediate and distal phalanges laid out along
// +x, fanned over z; every phalange has axes but the little finger's distal, which is absent, and
// the ring finger's distal, whose node has none.
struct HandRig
{
    HandRig()
    {
        skeleton = vs::CreateSkeleton(TestConstantAllocator(), 16, 14);
        global = vs::CreateSkeletonPose(skeleton);
        int axes = 0;
        for (int f = 0; f < vh::kFingerCount; ++f)
            for (int k = 0; k < vh::kPhalangeCount; ++k)
            {
                const int node = 1 + f * 3 + k;
                skeleton.m_Node[node].m_ParentId = k == 0 ? 0 : node - 1;
                skeleton.m_ID[node] = uint32_t(node);
                global.m_X[node].t = Vector3f(0.1f + 0.03f * float(k + 1), 0.01f * float(k), 0.02f * float(f - 2));
                const bool absent = f == 4 && k == 2, bare = f == 3 && k == 2;
                if (!absent)
                    hand.m_HandBoneIndex[f * 3 + k] = node;
                if (!absent && !bare)
                    skeleton.m_Node[node].m_AxesId = axes++;
            }
        vh::HandSetupAxes(hand, global, skeleton, true);
    }
    vs::Skeleton skeleton;
    vs::SkeletonPoseX global;
    vh::Hand hand;
};

TEST(VelkranHand, NamesAndIndicesFollowTheFingerTables)
{
    const struct
    {
        const char* what;
        int got, want;
    } rows[] = {
        {"index intermediate z", vh::MuscleFromBone(4, 2), 6}, {"index intermediate y", vh::MuscleFromBone(4, 1), -1},
        {"index spread", vh::MuscleFromBone(3, 1), 5},         {"index first bend", vh::MuscleFromBone(3, 2), 4},
        {"no roll muscle", vh::MuscleFromBone(0, 0), -1},      {"little distal", vh::MuscleFromBone(14, 2), 19},
        {"bone of index spread", vh::BoneFromMuscle(5), 3},    {"bone of the last", vh::BoneFromMuscle(19), 14},
        {"bone past the muscles", vh::BoneFromMuscle(20), -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.want, row.got) << row.what;
    // Every muscle names a bone whose muscle of that axis is the muscle again.
    for (int m = 0; m < vh::kHandDoFCount; ++m)
    {
        const int bone = vh::BoneFromMuscle(m);
        EXPECT_TRUE(vh::MuscleFromBone(bone, 1) == m || vh::MuscleFromBone(bone, 2) == m) << m;
    }
    EXPECT_STREQ("Little", vh::FingerName(4));
    EXPECT_STREQ("Intermediate", vh::PhalangeName(1));
    EXPECT_STREQ("3 Stretched", vh::FingerDoFName(3));
    EXPECT_EQ(nullptr, vh::FingerName(5));
    EXPECT_EQ(-7.5f, vh::GetAxeInfo(9).m_Min.y);
    EXPECT_EQ(0.33f, vh::GetAxeInfo(14).m_PreQ.z);
}

TEST(VelkranHand, FingerMusclesTurnTheBonesAndReadBack)
{
    HandRig rig;
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(rig.skeleton);
    vs::SkeletonPoseComputeLocal(rig.skeleton, rig.global, local);
    for (float value : {-1.0f, -0.4f, 0.0f, 0.3f, 0.9f})
    {
        vh::HandPose pose;
        for (int m = 0; m < vh::kHandDoFCount; ++m)
            pose.m_DoFArray[m] = value * (m % 3 == 0 ? 1.0f : -0.5f);
        vh::Hand2SkeletonPose(rig.hand, rig.skeleton, pose, local);
        vh::HandPose back;
        back.m_DoFArray[19] = 42.0f; // the little finger's distal is absent: kept
        vh::Skeleton2HandPose(rig.hand, rig.skeleton, local, back, 0.0f);
        for (int m = 0; m < 19; ++m)
        {
            // The ring distal has no axes: its rotation reads as its tangent.
            if (m != 15)
            {
                EXPECT_NEAR(pose.m_DoFArray[m], back.m_DoFArray[m], 1e-4f) << value << " muscle " << m;
            }
        }
        EXPECT_EQ(42.0f, back.m_DoFArray[19]);
        vh::Skeleton2HandPose(rig.hand, rig.skeleton, local, back, 0.25f);
        EXPECT_NEAR(pose.m_DoFArray[5] + 0.25f, back.m_DoFArray[5], 1e-4f);
    }
    // A full bend of the index's first phalange turns it from its muscles' zero by its z limit of 50
    // degrees.
    vh::HandPose bent;
    vh::Hand2SkeletonPose(rig.hand, rig.skeleton, bent, local);
    const Quaternionf rest = local.m_X[4].q;
    bent.m_DoFArray[4] = 1.0f;
    vh::Hand2SkeletonPose(rig.hand, rig.skeleton, bent, local);
    const float angle = 2.0f * std::acos(std::fmin(1.0f, std::fabs(Dot(rest, local.m_X[4].q))));
    EXPECT_NEAR(50.0f * 3.14159265f / 180.0f, angle, 1e-3f);
}

TEST(VelkranHand, AxesFollowTheFingersAndAMissingDistalContinuesTheBoneBefore)
{
    HandRig rig;
    const auto axesOf = [&](int node) -> const math::Axes&
    { return rig.skeleton.m_AxesArray[size_t(rig.skeleton.m_Node[size_t(node)].m_AxesId)]; };
    const int proximal = 1 + 4 * 3, intermediate = proximal + 1;
    const float bone = Magnitude(rig.global.m_X[intermediate].t - rig.global.m_X[proximal].t);
    EXPECT_NEAR(bone, axesOf(proximal).m_Length, 1e-6f);
    // The little finger has no distal bone: its intermediate continues the proximal's direction.
    EXPECT_NEAR(0.5625f * bone, axesOf(intermediate).m_Length, 1e-6f);
    EXPECT_NEAR(-20.0f * 3.14159265f / 180.0f, axesOf(proximal).m_Limit.m_Min.y, 1e-6f);

    float lengths[5];
    vh::FingerLengths(rig.hand, rig.skeleton, lengths);
    const float index = axesOf(4).m_Length + axesOf(5).m_Length + axesOf(6).m_Length;
    EXPECT_FLOAT_EQ(index, lengths[1]);
    // The ring's distal node has no axes: it adds nothing.
    EXPECT_FLOAT_EQ(axesOf(10).m_Length + axesOf(11).m_Length, lengths[3]);
    EXPECT_FLOAT_EQ(axesOf(13).m_Length + axesOf(14).m_Length, lengths[4]);

    // The right hand mirrors the table; copying the axes across makes them the left's again.
    HandRig right;
    vh::HandSetupAxes(right.hand, right.global, right.skeleton, false);
    EXPECT_EQ(-axesOf(4).m_Sgn.z, right.skeleton.m_AxesArray[size_t(right.skeleton.m_Node[4].m_AxesId)].m_Sgn.z);
    vh::HandCopyAxes(rig.hand, rig.skeleton, right.hand, right.skeleton);
    for (int node = 1; node < 16; ++node)
        if (rig.skeleton.m_Node[node].m_AxesId != -1)
        {
            const math::Axes& copied = right.skeleton.m_AxesArray[size_t(right.skeleton.m_Node[node].m_AxesId)];
            EXPECT_EQ(axesOf(node).m_Sgn.z, copied.m_Sgn.z) << node;
            EXPECT_EQ(axesOf(node).m_PreQ.w, copied.m_PreQ.w) << node;
        }
}

TEST(VelkranHand, SolveScalesTheMusclesByTheOverrideAndAddsTheControls)
{
    vh::HandPose source;
    for (int m = 0; m < vh::kHandDoFCount; ++m)
        source.m_DoFArray[m] = 0.1f * float(m % 7) - 0.3f;
    source.m_CloseOpen = 0.4f;
    source.m_InOut = -0.2f;
    for (float override : {0.0f, 0.5f, 1.0f})
    {
        source.m_Override = override;
        vh::HandPose destination;
        destination.m_Grab = 3.0f;
        vh::HandPoseSolve(source, destination);
        for (int m = 0; m < vh::kHandDoFCount; ++m)
            EXPECT_FLOAT_EQ((1.0f - override) * source.m_DoFArray[m] + (m % 4 == 1 ? -0.2f : 0.4f),
                            destination.m_DoFArray[m])
                << override << " " << m;
        EXPECT_EQ(3.0f, destination.m_Grab);
    }
    vh::HandPose copy;
    copy.m_Override = 0.7f;
    vh::HandPoseCopy(source, copy);
    EXPECT_EQ(0, std::memcmp(source.m_DoFArray, copy.m_DoFArray, sizeof(copy.m_DoFArray)));
    EXPECT_EQ(0.7f, copy.m_Override);
}
} // namespace VelkranHandTests
