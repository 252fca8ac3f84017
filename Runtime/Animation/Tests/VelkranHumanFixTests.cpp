// The fixes of a limb on the full test human: the bend an elbow cannot carry and the twist a hand
// cannot carry go into the bone above, which keeps its direction while the lower bone keeps its
// orientation; twists shared by a fraction; a bone reduced to its muscles and turned back; and a
// limb turned so that its end lies where a reference has it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include <eigen3/Eigen/Geometry>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace VelkranHumanFixTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

Quaternionf Turn(float radians, Eigen::Vector3f axis)
{
    const Eigen::Quaternionf q(Eigen::AngleAxisf(radians, axis.normalized()));
    return Quaternionf(q.x(), q.y(), q.z(), q.w());
}
float RotationDistance(const Quaternionf& a, const Quaternionf& b)
{
    return 1.0f - std::fabs(Dot(va::NormalizeFast(a), va::NormalizeFast(b)));
}
Quaternionf Q(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

struct Limb
{
    Limb() : rig(MakeFullTestHuman()), human(rig.human)
    {
        local = vs::CreateSkeletonPose(human.m_Skeleton);
        work = vs::CreateSkeletonPose(human.m_Skeleton);
        vs::SkeletonPoseComputeLocal(human.m_Skeleton, rig.global, local);
    }
    int Node(int bone) const { return human.m_HumanBoneIndex[bone]; }
    math::Axes Axes(int bone) const { return vh::GetAxes(human, bone); }
    // A bone's local rotation in its axes frame, and back.
    Quaternionf InFrame(int bone, const Quaternionf& q) const
    {
        const math::Axes a = Axes(bone);
        return va::NormalizeFast(Conjugate(Q(a.m_PreQ)) * q * Q(a.m_PostQ));
    }
    Quaternionf FromFrame(int bone, const Quaternionf& r) const
    {
        const math::Axes a = Axes(bone);
        return va::NormalizeFast(Q(a.m_PreQ) * r * Conjugate(Q(a.m_PostQ)));
    }
    // The angle in degrees of a frame rotation's tangent component (0 x, 1 y after the twist).
    float Degrees(int bone, int component) const
    {
        const Quaternionf r = InFrame(bone, local.m_X[size_t(Node(bone))].q);
        const float w = std::fabs(r.w) < 1e-6f ? 1e-6f : r.w;
        const float tx = r.x / w, ty = r.y / w, tz = r.z / w;
        const float t = component == 0 ? tx : (ty - tz * tx) / (1.0f + tx * tx);
        return std::fabs(2.0f * std::atan(t)) * 57.29578f;
    }
    // The lower bone's rotation relative to the upper bone's parent, and the upper bone's direction.
    Quaternionf ChainRotation(int upper, int lower) const
    {
        Quaternionf q = local.m_X[size_t(Node(lower))].q;
        for (int n = human.m_Skeleton.m_Node[size_t(Node(lower))].m_ParentId; n != -1;
             n = n == Node(upper) ? -1 : human.m_Skeleton.m_Node[size_t(n)].m_ParentId)
            q = local.m_X[size_t(n)].q * q;
        return q;
    }
    Vector3f Direction(int bone) const
    {
        return RotateVectorByQuat(local.m_X[size_t(Node(bone))].q * Q(Axes(bone).m_PostQ), Vector3f(1, 0, 0));
    }
    FullTestHuman rig;
    const vh::Human& human;
    vs::SkeletonPoseX local, work;
};

TEST(VelkranHumanFix, AnElbowsBendAboutYGoesIntoTheUpperArmsTwist)
{
    Limb limb;
    const int upper = vh::kLeftUpperArm, lower = vh::kLeftLowerArm;
    limb.local.m_X[size_t(limb.Node(upper))].q = limb.FromFrame(upper, Turn(0.4f, {0.2f, 1, 0.5f}));
    limb.local.m_X[size_t(limb.Node(lower))].q = limb.FromFrame(lower, Turn(0.7f, {0.3f, 0.6f, 1}));
    ASSERT_GT(limb.Degrees(lower, 1), 5.0f);
    const Quaternionf chain = limb.ChainRotation(upper, lower);
    const Vector3f direction = limb.Direction(upper);

    vh::HumanFixMidDoF(limb.human, limb.local, limb.work, upper, lower, 0.1f, 10);

    EXPECT_LT(limb.Degrees(lower, 1), 1.0f);
    EXPECT_LT(RotationDistance(chain, limb.ChainRotation(upper, lower)), 1e-5f);
    EXPECT_NEAR(0.0f, Magnitude(direction - limb.Direction(upper)), 1e-4f);

    // Already within the tolerance, or no iterations: nothing changes.
    const vs::SkeletonPoseX fixed = limb.local;
    vh::HumanFixMidDoF(limb.human, limb.local, limb.work, upper, lower, 2.0f, 10);
    EXPECT_EQ(0, std::memcmp(&fixed.m_X[size_t(limb.Node(upper))], &limb.local.m_X[size_t(limb.Node(upper))],
                             sizeof(va::xform)));
    limb.local.m_X[size_t(limb.Node(lower))].q = limb.FromFrame(lower, Turn(0.7f, {0.3f, 0.6f, 1}));
    const vs::SkeletonPoseX bent = limb.local;
    vh::HumanFixMidDoF(limb.human, limb.local, limb.work, upper, lower, 0.1f, 0);
    EXPECT_EQ(0, std::memcmp(&bent.m_X[size_t(limb.Node(lower))], &limb.local.m_X[size_t(limb.Node(lower))],
                             sizeof(va::xform)));
}

// An elbow whose forbidden bend grows from the first pass to the second (1.375 then 1.401 degrees):
// below ten times the tolerance the fix stops there, above it goes on.
TEST(VelkranHumanFix, TheElbowsFixStopsWhenTheBendGrowsBelowTenTimesTheTolerance)
{
    const int upper = vh::kLeftUpperArm, lower = vh::kLeftLowerArm;
    const auto fixed = [&](float tolerance, int iterations)
    {
        Limb limb;
        limb.local.m_X[size_t(limb.Node(upper))].q = Turn(1.1379087f, {-0.0739947557f, -0.311199546f, 0.886536837f});
        limb.local.m_X[size_t(limb.Node(lower))].q = Turn(-0.07892102f, {-0.47565645f, -0.436237335f, 0.11579442f});
        vh::HumanFixMidDoF(limb.human, limb.local, limb.work, upper, lower, tolerance, iterations);
        return std::make_pair(limb.local.m_X[size_t(limb.Node(upper))].q, limb.Degrees(lower, 1));
    };
    const auto once = fixed(0.5f, 1);
    EXPECT_NEAR(1.4006f, once.second, 1e-3f);
    // Tolerance 0.5: the second pass finds 1.4006 > 1.3754 and below 5, and stops.
    const auto stopped = fixed(0.5f, 10);
    EXPECT_EQ(0, std::memcmp(&once.first, &stopped.first, sizeof(Quaternionf)));
    // Tolerance 0.1: 1.4006 is above 1, so the passes go on and the bend keeps changing.
    const auto onward = fixed(0.1f, 3);
    EXPECT_GT(onward.second, once.second + 1e-3f);
}

// The wrist's and ankle's fix looks for a growing twist only from its third pass: a foot with no
// twist at all (tolerance 0) gains some from the first pass, which starts both bones over from
// their zero rotations, and the second pass still runs and takes it out; a foot whose twist grows
// at the third pass stops there, keeping the second pass's result.
TEST(VelkranHumanFix, TheWristsFixLooksForAGrowingTwistOnlyFromItsThirdPass)
{
    const int mid = vh::kRightLowerLeg, end = vh::kRightFoot;
    struct Result
    {
        Quaternionf q;
        float twist;
    };
    const auto fixed = [&](const Quaternionf& midQ, const Quaternionf& endQ, bool endInFrame, int iterations)
    {
        Limb limb;
        limb.local.m_X[size_t(limb.Node(mid))].q = midQ;
        limb.local.m_X[size_t(limb.Node(end))].q = endInFrame ? limb.FromFrame(end, endQ) : endQ;
        vh::HumanFixEndDoF(limb.human, limb.local, limb.work, mid, end, 0.0f, iterations);
        return Result{limb.local.m_X[size_t(limb.Node(end))].q, limb.Degrees(end, 0)};
    };
    // A swing without twist in the foot's frame.
    const Quaternionf knee = Turn(1.24605346f, {-0.303386509f, -0.757041633f, -0.822409093f});
    const Quaternionf swing = va::NormalizeFast(Quaternionf(0.0f, 0.3f, -0.4f, 1.0f));
    ASSERT_EQ(0.0f, fixed(knee, swing, true, 0).twist);
    const Result first = fixed(knee, swing, true, 1);
    ASSERT_GT(first.twist, 0.5f);
    EXPECT_LT(fixed(knee, swing, true, 2).twist, first.twist);

    // 61 degrees, then 2.018 after the first pass, 2.285 after the second: the third pass stops.
    const Quaternionf foot = Turn(1.91999328f, {-0.867231309f, 0.399610996f, -0.156076014f});
    const Result second = fixed(knee, foot, false, 2);
    EXPECT_NEAR(2.285f, second.twist, 1e-2f);
    EXPECT_GT(second.twist, fixed(knee, foot, false, 1).twist);
    const Result more = fixed(knee, foot, false, 6);
    EXPECT_EQ(0, std::memcmp(&second.q, &more.q, sizeof(Quaternionf)));
}

TEST(VelkranHumanFix, AWristsTwistGoesIntoTheForeArmWhichKeepsItsDirection)
{
    for (int iterations : {1, 5})
    {
        SCOPED_TRACE(iterations);
        Limb limb;
        const int mid = vh::kLeftLowerArm, end = vh::kLeftHand;
        limb.local.m_X[size_t(limb.Node(mid))].q = limb.FromFrame(mid, Turn(0.5f, {0.4f, 0, 1}));
        limb.local.m_X[size_t(limb.Node(end))].q = limb.FromFrame(end, Turn(0.6f, {1, 0.3f, -0.4f}));
        ASSERT_GT(limb.Degrees(end, 0), 10.0f);
        const Quaternionf chain = limb.ChainRotation(mid, end);
        const Vector3f direction = limb.Direction(mid);

        vh::HumanFixEndDoF(limb.human, limb.local, limb.work, mid, end, 0.05f, iterations);

        EXPECT_LT(limb.Degrees(end, 0), iterations == 1 ? 45.0f : 0.5f);
        EXPECT_LT(RotationDistance(chain, limb.ChainRotation(mid, end)), 1e-5f);
        EXPECT_NEAR(0.0f, Magnitude(direction - limb.Direction(mid)), 1e-4f);
    }
}

TEST(VelkranHumanFix, TwistSharedByAFractionKeepsTheLowerBonesOrientation)
{
    for (float fraction : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(fraction);
        Limb limb;
        const int upper = vh::kRightUpperLeg, lower = vh::kRightLowerLeg;
        limb.local.m_X[size_t(limb.Node(upper))].q = limb.FromFrame(upper, Turn(0.8f, {1, 0.2f, 0.3f}));
        limb.local.m_X[size_t(limb.Node(lower))].q = limb.FromFrame(lower, Turn(0.5f, {0.1f, 0, 1}));
        const Quaternionf chain = limb.ChainRotation(upper, lower);
        const Vector3f direction = limb.Direction(upper);
        const float twist = vs::SkeletonGetDoF(limb.human.m_Skeleton, limb.local, limb.Node(upper)).x;

        vh::HumanFixTwist(limb.human, limb.local, limb.work, upper, lower, fraction);

        EXPECT_LT(RotationDistance(chain, limb.ChainRotation(upper, lower)), 1e-5f);
        EXPECT_NEAR(0.0f, Magnitude(direction - limb.Direction(upper)), 1e-4f);
        if (fraction == 1.0f)
        {
            EXPECT_NEAR(twist, vs::SkeletonGetDoF(limb.human.m_Skeleton, limb.local, limb.Node(upper)).x, 1e-5f);
        }
        else
        {
            EXPECT_LT(std::fabs(vs::SkeletonGetDoF(limb.human.m_Skeleton, limb.local, limb.Node(upper)).x),
                      std::fabs(twist));
        }
    }
}

TEST(VelkranHumanFix, ABoneIsReducedToItsMusclesAndTurnedToPointAsTheReferenceHasIt)
{
    Limb limb;
    vs::SkeletonPoseX global = vs::CreateSkeletonPose(limb.human.m_Skeleton);
    const int bone = vh::kLeftLowerLeg, top = vh::kLeftUpperLeg;
    // A knee with a sideways bend it has no muscle for.
    limb.local.m_X[size_t(limb.Node(bone))].q = limb.FromFrame(bone, Turn(0.6f, {0.2f, 1, 0.8f}));
    vs::SkeletonPoseComputeGlobal(limb.human.m_Skeleton, limb.local, global);
    const vs::SkeletonPoseX reference = global;
    vh::HumanPose pose;
    vh::HumanAlignSkeletonPose(limb.human, reference, pose, global, limb.local, bone, top);
    const int n = limb.Node(bone);
    const Quaternionf post = Q(limb.Axes(bone).m_PostQ);
    const Vector3f want = RotateVectorByQuat(reference.m_X[size_t(n)].q * post, Vector3f(1, 0, 0));
    const Vector3f got = RotateVectorByQuat(global.m_X[size_t(n)].q * post, Vector3f(1, 0, 0));
    EXPECT_NEAR(0.0f, Magnitude(want - got), 1e-4f);
    EXPECT_NE(0.0f, pose.m_DoFArray[21]); // the knee's stretch was written
    // The local rotation is that of the global one.
    const Quaternionf parent = global.m_X[size_t(limb.Node(top))].q;
    EXPECT_LT(RotationDistance(parent * limb.local.m_X[size_t(n)].q, global.m_X[size_t(n)].q), 1e-5f);

    // The end point's rotation comes from the reference.
    vs::SkeletonPoseX other = reference;
    other.m_X[size_t(n)].q = Turn(1.0f, {0, 0, 1});
    vh::HumanFixEndPointsSkeletonPose(limb.human, other, global, limb.local, bone);
    EXPECT_LT(RotationDistance(Turn(1.0f, {0, 0, 1}), parent * limb.local.m_X[size_t(n)].q), 1e-5f);
}

TEST(VelkranHumanFix, ALimbTurnsItsEndOntoTheReferenceAndAnOppositeOneStaysAsItIs)
{
    Limb limb;
    vs::SkeletonPoseX global = vs::CreateSkeletonPose(limb.human.m_Skeleton);
    vs::SkeletonPoseComputeGlobal(limb.human.m_Skeleton, limb.local, global);
    const int top = vh::kLeftUpperArm, end = vh::kLeftHand;
    const int a = limb.Node(top), n = limb.Node(end);
    vs::SkeletonPoseX reference = global;
    // The reference hand raised about the shoulder.
    const Vector3f shoulder = global.m_X[size_t(a)].t;
    reference.m_X[size_t(n)].t =
        shoulder + RotateVectorByQuat(Turn(0.9f, {0, 0, 1}), global.m_X[size_t(n)].t - shoulder);
    vh::Human2LimbAlign(limb.human, reference, global, limb.local, end, top);
    EXPECT_NEAR(0.0f, Magnitude(global.m_X[size_t(n)].t - reference.m_X[size_t(n)].t), 1e-4f);

    // Regression: a reference end exactly opposite the limb (through the shoulder) made a zero
    // turn, and the upper arm's rotation zero.
    vs::SkeletonPoseComputeGlobal(limb.human.m_Skeleton, limb.local, global);
    const vs::SkeletonPoseX before = global;
    reference.m_X[size_t(n)].t = shoulder - (global.m_X[size_t(n)].t - shoulder);
    vh::Human2LimbAlign(limb.human, reference, global, limb.local, end, top);
    EXPECT_NEAR(1.0f, SqrMagnitude(global.m_X[size_t(a)].q), 1e-5f);
    EXPECT_LT(RotationDistance(before.m_X[size_t(a)].q, global.m_X[size_t(a)].q), 1e-6f);
    // A reference end on the shoulder itself: no direction to turn to.
    reference.m_X[size_t(n)].t = shoulder;
    vh::Human2LimbAlign(limb.human, reference, global, limb.local, end, top);
    EXPECT_LT(RotationDistance(before.m_X[size_t(a)].q, global.m_X[size_t(a)].q), 1e-6f);
    EXPECT_TRUE(std::isfinite(limb.local.m_X[size_t(a)].q.w));
}
} // namespace VelkranHumanFixTests
