// Three-bone limb IK: the end of the chain's last bone is aimed at the goal with both lower joints
// bent by the share the goal's distance asks, checked beside a plain planar construction of the
// same chain; by weight; and degenerate chains left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"

namespace VelkranSkeletonIKTests
{
namespace va = velkran::animation;
namespace vs = velkran::skeleton;

// Root 0 -> a 1 -> b 2 -> c 3, each bone 1 long along its local x. b and c bend about z through a
// type-1 frame whose z limit folds to -kFold at -1 and stays straight from 0 up.
constexpr float kFold = 2.4f;

struct Limb
{
    Limb()
    {
        skeleton = vs::CreateSkeleton(allocator, 4, 3);
        const int parents[] = {-1, 0, 1, 2};
        for (int i = 0; i < 4; ++i)
        {
            skeleton.m_Node[i].m_ParentId = parents[i];
            skeleton.m_Node[i].m_AxesId = i - 1;
            skeleton.m_ID[i] = 10u + uint32_t(i);
        }
        for (int i = 0; i < 3; ++i)
        {
            math::Axes& axes = skeleton.m_AxesArray[size_t(i)];
            axes.m_Type = 1;
            axes.m_Length = 1.0f;
            axes.m_Limit.m_Min = math::float3(-1.0f, -1.0f, -kFold);
            axes.m_Limit.m_Max = math::float3(1.0f, 1.0f, 0.0f);
        }
        local = vs::CreateSkeletonPose(skeleton);
        global = vs::CreateSkeletonPose(skeleton);
        local.m_X[0].t = Vector3f(0.5f, 1.0f, -0.25f);
        local.m_X[2].t = Vector3f(1.0f, 0.0f, 0.0f);
        local.m_X[3].t = Vector3f(1.0f, 0.0f, 0.0f);
        Refresh();
    }
    ~Limb() { vs::DestroySkeleton(allocator, skeleton); }
    void Refresh() { vs::SkeletonPoseComputeGlobal(skeleton, local, global, 3, 0); }
    Vector3f End()
    {
        Refresh();
        return vs::SkeletonNodeEndPoint(skeleton, 3, global);
    }

    velkran::memory::ChainedAllocator allocator;
    vs::Skeleton skeleton;
    vs::SkeletonPoseX local, global;
};

bool SameBits(const vs::SkeletonPoseX& x, const vs::SkeletonPoseX& y)
{
    for (size_t i = 0; i < x.m_X.size(); ++i)
        if (std::memcmp(&x.m_X[i], &y.m_X[i], sizeof(va::xform)) != 0)
            return false;
    return true;
}

// The chain's reach when both lower joints turn by angle about z: a planar chain of three unit bones.
float PlanarReach(float angle)
{
    const float x = 1.0f + std::cos(angle) + std::cos(2.0f * angle);
    const float y = std::sin(angle) + std::sin(2.0f * angle);
    return std::sqrt(x * x + y * y);
}

TEST(VelkranSkeletonIK, ThreeBonesAimTheChainEndAtTheGoalWithTheBendItsDistanceAsks)
{
    const Vector3f top(0.5f, 1.0f, -0.25f);
    struct Case
    {
        const char* name;
        Vector3f offset; // goal - top joint
        bool bentStart;
    } cases[] = {
        {"full reach, straight", Vector3f(0.0f, 3.0f, 0.0f), false},
        {"full reach, bent", Vector3f(0.0f, 0.0f, -3.0f), true},
        {"half reach, straight", Vector3f(1.5f, 0.0f, 0.0f), false},
        {"half reach, bent", Vector3f(-0.9f, 1.2f, 0.0f), true},
        {"two thirds, off the plane", Vector3f(1.0f, 1.0f, 1.0f), true},
        {"beyond reach", Vector3f(4.0f, -3.0f, 0.0f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Limb limb;
        if (c.bentStart)
        {
            limb.local.m_X[1].q = Quaternionf(0.2f, -0.3f, 0.1f, 0.9f);
            limb.local.m_X[1].q = va::NormalizeFast(limb.local.m_X[1].q);
            limb.local.m_X[2].q = va::NormalizeFast(Quaternionf(0.0f, 0.0f, -0.4f, 0.9f));
            limb.Refresh();
        }
        const Vector3f goal = top + c.offset;
        vs::Skeleton3BoneIK(limb.skeleton, 1, 2, 3, goal, 1.0f, limb.local, limb.global);

        float r = Magnitude(c.offset) / 3.0f;
        r = r > 1.0f ? 1.0f : r;
        const float u = 2.0f * r * r * r * r - 1.0f;
        const float angle = u < 0.0f ? -u * -kFold : 0.0f;
        const float reach = PlanarReach(angle);
        const Vector3f expected = top + c.offset * (reach / Magnitude(c.offset));
        const Vector3f end = limb.End();
        EXPECT_NEAR(0.0f, Magnitude(end - expected), 2e-4f) << end.x << " " << end.y << " " << end.z;
        // Within reach of the folded chain the end lands no farther than the chain can bend it.
        EXPECT_NEAR(Magnitude(goal - end), std::fabs(Magnitude(c.offset) - reach), 2e-4f);
        // Both lower joints hold the same bend.
        EXPECT_NEAR(0.0f, 1.0f - std::fabs(Dot(limb.local.m_X[2].q, limb.local.m_X[3].q)), 1e-6f);
    }
}

TEST(VelkranSkeletonIK, ThreeBonesFoldFullyForAGoalAtTheTopJointAndStayFinite)
{
    Limb limb;
    vs::Skeleton3BoneIK(limb.skeleton, 1, 2, 3, Vector3f(0.5f, 1.0f, -0.25f), 1.0f, limb.local, limb.global);
    const Vector3f end = limb.End();
    EXPECT_NEAR(PlanarReach(-kFold), Magnitude(end - Vector3f(0.5f, 1.0f, -0.25f)), 2e-4f);
    for (int n = 1; n < 4; ++n)
        EXPECT_TRUE(std::isfinite(limb.local.m_X[size_t(n)].q.w) && std::isfinite(limb.local.m_X[size_t(n)].q.z));
}

TEST(VelkranSkeletonIK, ThreeBonesBlendEveryJointByWeight)
{
    const Vector3f goal(1.5f, 2.0f, 0.5f);
    Limb full, half, none;
    vs::Skeleton3BoneIK(full.skeleton, 1, 2, 3, goal, 1.0f, full.local, full.global);
    vs::Skeleton3BoneIK(half.skeleton, 1, 2, 3, goal, 0.5f, half.local, half.global);
    for (int n = 1; n < 4; ++n)
    {
        const Quaternionf q0 = none.local.m_X[size_t(n)].q;
        Quaternionf q1 = full.local.m_X[size_t(n)].q;
        q1 = Dot(q1, q0) < 0.0f ? -q1 : q1;
        const Quaternionf mid = va::NormalizeFast((q0 + q1) * 0.5f);
        EXPECT_NEAR(0.0f, 1.0f - std::fabs(Dot(mid, half.local.m_X[size_t(n)].q)), 1e-6f) << n;
        EXPECT_LT(1e-3f, 1.0f - std::fabs(Dot(q0, half.local.m_X[size_t(n)].q))) << n;
    }

    // Weight 0 (and below) changes nothing at all, the global scratch included.
    for (float weight : {0.0f, -1.0f})
    {
        Limb limb;
        limb.local.m_X[2].q = va::NormalizeFast(Quaternionf(0.0f, 0.0f, -0.4f, 0.9f));
        limb.Refresh();
        const vs::SkeletonPoseX local = limb.local, global = limb.global;
        vs::Skeleton3BoneIK(limb.skeleton, 1, 2, 3, goal, weight, limb.local, limb.global);
        EXPECT_TRUE(SameBits(local, limb.local));
        EXPECT_TRUE(SameBits(global, limb.global));
    }
}

TEST(VelkranSkeletonIK, ThreeBonesLeaveAChainOfNoLengthOrWithoutAxesUnchanged)
{
    // Fault: a chain whose bone lengths summed to 0, or with a node without axes, was bent (or
    // read a missing length) where there is no reach to share.
    for (int variant = 0; variant < 3; ++variant)
    {
        SCOPED_TRACE(variant);
        Limb limb;
        if (variant == 0)
            for (math::Axes& axes : limb.skeleton.m_AxesArray)
                axes.m_Length = 0.0f;
        else if (variant == 1)
            limb.skeleton.m_Node[2].m_AxesId = -1;
        else
            limb.skeleton.m_Node[3].m_AxesId = -1;
        limb.Refresh();
        const vs::SkeletonPoseX local = limb.local, global = limb.global;
        vs::Skeleton3BoneIK(limb.skeleton, 1, 2, 3, Vector3f(1.0f, 2.0f, 0.0f), 1.0f, limb.local, limb.global);
        EXPECT_TRUE(SameBits(local, limb.local));
        EXPECT_TRUE(SameBits(global, limb.global));
    }
}
} // namespace VelkranSkeletonIKTests
