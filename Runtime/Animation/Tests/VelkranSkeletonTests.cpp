// Skeletons and their poses: records made and given back through an allocator, lookups up the
// parent chain, the local and global conversions, a joint's three degrees of freedom through its
// axes checked beside Eigen's rotations, and the axes set up from a reference pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include <eigen3/Eigen/Geometry>

#include "Runtime/Animation/Velkran/AffinePose.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/LogCapture.h"

namespace VelkranSkeletonTests
{
namespace va = velkran::animation;
namespace vs = velkran::skeleton;

constexpr float kPi = 3.14159265f;

// Counts its live blocks and refuses the block numbered refuse (1-based).
class BlockCounter : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        if (++m_Made == m_Refuse)
            return nullptr;
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Live.insert(block);
        return block;
    }
    void Deallocate(void* block) override
    {
        EXPECT_EQ(1u, m_Live.erase(block)) << "a block freed twice or never made";
        std::free(block);
    }
    int Live() const { return int(m_Live.size()); }
    std::set<void*> m_Live;
    int m_Made = 0;
    int m_Refuse = 0;
};

Quaternionf FromEigen(const Eigen::Quaternionf& q)
{
    return Quaternionf(q.x(), q.y(), q.z(), q.w());
}
// Rz(c) Ry(b) Rx(a): x applied first.
Quaternionf EulerXYZ(float a, float b, float c)
{
    return FromEigen(Eigen::Quaternionf(Eigen::AngleAxisf(c, Eigen::Vector3f::UnitZ()) *
                                        Eigen::AngleAxisf(b, Eigen::Vector3f::UnitY()) *
                                        Eigen::AngleAxisf(a, Eigen::Vector3f::UnitX())));
}
Quaternionf Turn(float radians, Eigen::Vector3f axis)
{
    return FromEigen(Eigen::Quaternionf(Eigen::AngleAxisf(radians, axis.normalized())));
}
// 0 for the same rotation (either sign).
float RotationDistance(const Quaternionf& a, const Quaternionf& b)
{
    return 1.0f - std::fabs(Dot(va::NormalizeFast(a), va::NormalizeFast(b)));
}
math::float4 F4(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}

// A chain root -> 1 -> 2 and a side branch 1 -> 3, each node but the root with axes.
struct Chain
{
    Chain()
    {
        skeleton = vs::CreateSkeleton(allocator, 4, 3);
        const int parents[] = {-1, 0, 1, 1};
        for (int i = 0; i < 4; ++i)
        {
            skeleton.m_Node[i].m_ParentId = parents[i];
            skeleton.m_Node[i].m_AxesId = i - 1;
            skeleton.m_ID[i] = 100u + uint32_t(i);
        }
    }
    ~Chain() { vs::DestroySkeleton(allocator, skeleton); }
    math::Axes& Axes(int node) { return skeleton.m_AxesArray[size_t(node - 1)]; }
    BlockCounter allocator;
    vs::Skeleton skeleton;
};

TEST(VelkranSkeleton, RecordsAreMadeWithDefaultsAndGivenBackToTheirAllocator)
{
    BlockCounter allocator;
    {
        vs::Skeleton skeleton = vs::CreateSkeleton(allocator, 3, 2);
        ASSERT_EQ(3u, skeleton.Count());
        ASSERT_EQ(2u, skeleton.AxesCount());
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(-1, skeleton.m_Node[i].m_ParentId);
            EXPECT_EQ(-1, skeleton.m_Node[i].m_AxesId);
            EXPECT_EQ(0u, skeleton.m_ID[i]);
        }
        const math::Axes& axes = skeleton.m_AxesArray[1];
        EXPECT_EQ(3u, axes.m_Type);
        EXPECT_EQ(1.0f, axes.m_Length);
        EXPECT_EQ(1.0f, axes.m_Limit.m_Min.y);
        EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.y);
        EXPECT_EQ(1.0f, axes.m_PostQ.w);
        vs::DestroySkeleton(allocator, skeleton);
        EXPECT_EQ(0u, skeleton.Count());
        EXPECT_EQ(0, allocator.Live());
    }
    {
        const vs::SkeletonMaskElement elements[] = {{7u, 0.5f}, {9u, 1.0f}};
        vs::SkeletonMask* mask = vs::CreateSkeletonMask(allocator, 2, elements);
        ASSERT_NE(nullptr, mask);
        ASSERT_EQ(2u, mask->m_Data.size());
        EXPECT_EQ(9u, mask->m_Data[1].m_PathHash);
        EXPECT_EQ(0.5f, mask->m_Data[0].m_Weight);
        vs::DestroySkeletonMask(allocator, mask);
        vs::DestroySkeletonMask(allocator, nullptr);
        EXPECT_EQ(0, allocator.Live());
    }
    {
        vs::SkeletonPose pose;
        ASSERT_TRUE(pose.m_X.Resize(allocator, 4));
        vs::DestroySkeletonPose(allocator, pose);
        EXPECT_TRUE(pose.m_X.empty());
        EXPECT_EQ(0, allocator.Live());
    }
    {
        // A pose made for a skeleton from blocks that come filled with garbage: one identity per node.
        struct Garbage : BlockCounter
        {
            void* Allocate(size_t size, size_t alignment) override
            {
                void* block = BlockCounter::Allocate(size, alignment);
                if (block != nullptr)
                    std::memset(block, 0x7F, size);
                return block;
            }
        } garbage;
        vs::Skeleton skeleton = vs::CreateSkeleton(garbage, 5, 0);
        vs::SkeletonPose pose = vs::CreateSkeletonPose(garbage, skeleton);
        ASSERT_EQ(5u, pose.m_X.size());
        for (const math::trsX& x : pose.m_X)
        {
            EXPECT_EQ(0.0f, x.t.x + std::fabs(x.t.y) + std::fabs(x.t.z));
            EXPECT_TRUE(x.q.x == 0.0f && x.q.y == 0.0f && x.q.z == 0.0f && x.q.w == 1.0f);
            EXPECT_TRUE(x.s.x == 1.0f && x.s.y == 1.0f && x.s.z == 1.0f);
        }
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pose.m_X.begin()) % 16) << "elements on 16 bytes";
        vs::DestroySkeletonPose(garbage, pose);
        EXPECT_TRUE(pose.m_X.empty());
        garbage.m_Refuse = garbage.m_Made + 1;
        EXPECT_TRUE(vs::CreateSkeletonPose(garbage, skeleton).m_X.empty()) << "refused, nothing made";
        vs::DestroySkeleton(garbage, skeleton);
        EXPECT_EQ(0, garbage.Live());
    }
    // Regression: a skeleton whose second or third array was refused kept the arrays made before
    // it from their allocator.
    for (int refused = 1; refused <= 3; ++refused)
    {
        allocator.m_Refuse = allocator.m_Made + refused;
        EXPECT_EQ(0u, vs::CreateSkeleton(allocator, 3, 2).Count()) << refused;
        EXPECT_EQ(0, allocator.Live()) << refused;
    }
    // The same for a copy.
    BlockCounter other;
    vs::Skeleton source = vs::CreateSkeleton(other, 3, 2);
    for (int refused = 1; refused <= 3; ++refused)
    {
        allocator.m_Refuse = allocator.m_Made + refused;
        EXPECT_EQ(0u, vs::CopySkeleton(allocator, source).Count()) << refused;
        EXPECT_EQ(0, allocator.Live()) << refused;
    }
    vs::DestroySkeleton(other, source);
}

// Every pose of a skeleton starts at its root: one without nodes is refused where it is made and
// where a stored avatar is read.
TEST(VelkranSkeleton, ASkeletonWithoutNodesIsRefusedWhereItIsMadeAndRead)
{
    BlockCounter allocator;
    {
        LogCapture log;
        const vs::Skeleton skeleton = vs::CreateSkeleton(allocator, 0, 0);
        EXPECT_EQ(0u, skeleton.Count());
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(0, allocator.Live());
    }
    // Regression: a stored avatar whose skeleton had no nodes passed validation, and the avatar's
    // pose conversions read its root.
    va::AvatarConstant constant;
    EXPECT_NE(nullptr, va::ValidateAvatarConstant(constant));
}

TEST(VelkranSkeleton, CopiesAndLookupsFollowTheParentChain)
{
    Chain chain;
    const vs::Skeleton& sk = chain.skeleton;
    EXPECT_EQ(2, vs::SkeletonFindNodeUp(sk, 2, 102u)); // itself
    EXPECT_EQ(0, vs::SkeletonFindNodeUp(sk, 2, 100u));
    EXPECT_EQ(-1, vs::SkeletonFindNodeUp(sk, 2, 103u)); // a sibling is not up the chain
    EXPECT_EQ(-1, vs::SkeletonFindNodeUp(sk, 0, 101u));

    uint32_t flags[4] = {0, 0, 0, 0x10};
    vs::SkeletonPoseSetDirty(sk, flags, 2, 1, 0x3);
    EXPECT_EQ(0u, flags[0]);
    EXPECT_EQ(3u, flags[1]);
    EXPECT_EQ(3u, flags[2]);
    EXPECT_EQ(0x10u, flags[3]);
    vs::SkeletonPoseSetDirty(sk, flags, 3, -1, 0x4); // up to the root
    EXPECT_EQ(4u, flags[0]);
    EXPECT_EQ(0x14u, flags[3]);

    chain.Axes(2).m_Length = 0.25f;
    BlockCounter other;
    vs::Skeleton small = vs::CreateSkeleton(other, 3, 3);
    EXPECT_FALSE(vs::SkeletonCopy(sk, small));
    EXPECT_EQ(-1, small.m_Node[1].m_ParentId);
    vs::Skeleton large = vs::CreateSkeleton(other, 5, 4);
    ASSERT_TRUE(vs::SkeletonCopy(sk, large));
    EXPECT_EQ(4u, large.Count());
    EXPECT_EQ(3u, large.AxesCount());
    EXPECT_EQ(1, large.m_Node[3].m_ParentId);
    EXPECT_EQ(103u, large.m_ID[3]);
    EXPECT_EQ(0.25f, large.m_AxesArray[1].m_Length);
    vs::DestroySkeleton(other, small);
    vs::DestroySkeleton(other, large);

    vs::SkeletonPoseX source = vs::CreateSkeletonPose(sk), destination = vs::CreateSkeletonPose(sk);
    source.m_X[0].t = Vector3f(1, 0, 0);
    source.m_X[1].t = Vector3f(2, 0, 0);
    const int index[] = {3, 0};
    vs::SkeletonPoseCopy(source, destination, 2, index);
    EXPECT_EQ(1.0f, destination.m_X[3].t.x);
    EXPECT_EQ(2.0f, destination.m_X[0].t.x);
    EXPECT_EQ(0.0f, destination.m_X[1].t.x);
}

TEST(VelkranSkeleton, RotationConversionsWorkInPlaceAndAZeroParentScaleReadsAsOne)
{
    Chain chain;
    const vs::Skeleton& sk = chain.skeleton;
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(sk);
    local.m_X[0].q = Turn(0.4f, {0, 1, 0});
    local.m_X[1].q = Turn(-0.9f, {1, 1, 0});
    local.m_X[2].q = Turn(1.3f, {0, 0, 1});
    local.m_X[3].q = Turn(0.2f, {1, 0, 1});
    vs::SkeletonPoseX global = vs::CreateSkeletonPose(sk);
    vs::SkeletonPoseComputeGlobalQ(sk, local, global);
    vs::SkeletonPoseX inPlace = local;
    vs::SkeletonPoseComputeGlobalQ(sk, inPlace, inPlace);
    EXPECT_LT(RotationDistance(local.m_X[1].q * local.m_X[3].q, Conjugate(local.m_X[0].q) * global.m_X[3].q), 1e-6f);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(RotationDistance(global.m_X[i].q, inPlace.m_X[i].q), 1e-6f) << i;
    vs::SkeletonPoseComputeLocalQ(sk, inPlace, inPlace);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(RotationDistance(local.m_X[i].q, inPlace.m_X[i].q), 1e-6f) << i;

    // The affine chain form from node 2 up to node 1 matches the whole pose's, node 3 left alone.
    local.m_X[1].t = Vector3f(0.5f, 1.0f, 0.0f);
    local.m_X[1].s = Vector3f(2.0f, 1.0f, 0.5f);
    local.m_X[2].t = Vector3f(0.0f, 0.3f, 0.7f);
    math::AffinePose whole, chained(4);
    vs::SkeletonPoseComputeGlobalAffine(sk, local, whole);
    vs::SkeletonPoseCopy(local, chained);
    chained[0] = whole[0];
    const math::affineX untouched = chained[3];
    vs::SkeletonPoseComputeGlobalAffine(sk, local, chained, 2, 1);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
        {
            EXPECT_NEAR(whole[2].c[c][r], chained[2].c[c][r], 1e-5f) << c << r;
            EXPECT_EQ(untouched.c[c][r], chained[3].c[c][r]);
        }

    // The full form: a parent scale of 0 on y divides as if it were 1.
    global.m_X[1] = {Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 0, 4)};
    global.m_X[2] = {Vector3f(3, 5, 7), Quaternionf(0, 0, 0, 1), Vector3f(4, 3, 2)};
    vs::SkeletonPoseComputeLocal(sk, global, local);
    EXPECT_FLOAT_EQ(1.0f, local.m_X[2].t.x);
    EXPECT_FLOAT_EQ(3.0f, local.m_X[2].t.y);
    EXPECT_FLOAT_EQ(1.0f, local.m_X[2].t.z);
    EXPECT_FLOAT_EQ(3.0f, local.m_X[2].s.y);
    EXPECT_FLOAT_EQ(0.5f, local.m_X[2].s.z);
}

// A node's global rotation against its global matrix: with scales of one size per node and any
// signs, the matrix is the rotation times the product of the scale signs from the root down to
// the node itself, times the sizes. A parent's negative components mirror what hangs below it.
TEST(VelkranSkeleton, AGlobalRotationIsMirroredByEachAncestorsNegativeScale)
{
    Chain chain;
    const vs::Skeleton& sk = chain.skeleton;
    struct Case
    {
        const char* what;
        Vector3f signs[3]; // of nodes 0, 1, 2
    };
    const Vector3f p(1, 1, 1);
    const Case cases[] = {
        {"no mirror", {p, p, p}},
        {"the root mirrored on x", {Vector3f(-1, 1, 1), p, p}},
        {"the parent mirrored on y", {p, Vector3f(1, -1, 1), p}},
        {"the root on z and the parent on x", {Vector3f(1, 1, -1), Vector3f(-1, 1, 1), p}},
        {"two axes of the parent (a half turn)", {p, Vector3f(-1, -1, 1), p}},
        {"all three of the root", {Vector3f(-1, -1, -1), p, p}},
        {"the node's own only", {p, p, Vector3f(1, -1, 1)}},
    };
    const float sizes[] = {2.0f, 0.5f, 1.5f, 1.0f};
    const int parents[] = {-1, 0, 1, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vs::SkeletonPoseX local = vs::CreateSkeletonPose(sk);
        local.m_X[0].q = Turn(0.4f, {0, 1, 0});
        local.m_X[1].q = Turn(-0.9f, {1, 1, 0});
        local.m_X[2].q = Turn(1.3f, {0, 1, 1});
        local.m_X[3].q = Turn(0.6f, {1, 0, 0});
        // Per node the product of the signs and of the sizes from the root down to it.
        Vector3f signs[4];
        float size[4];
        for (int n = 0; n < 4; ++n)
        {
            const Vector3f own = n < 3 ? c.signs[n] : p;
            local.m_X[size_t(n)].s = own * sizes[n];
            local.m_X[size_t(n)].t = Vector3f(0.1f * float(n), 0.5f, -0.2f);
            signs[n] = n == 0 ? own : Scale(signs[parents[n]], own);
            size[n] = n == 0 ? sizes[n] : size[parents[n]] * sizes[n];
        }
        math::AffinePose global;
        vs::SkeletonPoseComputeGlobalAffine(sk, local, global);
        for (int n = 0; n < 4; ++n)
        {
            SCOPED_TRACE(n);
            const Quaternionf q = vs::SkeletonGetGlobalRotation(sk, local, n);
            EXPECT_NEAR(1.0f, std::sqrt(Dot(q, q)), 1e-6f) << "unit turns stay unit";
            const Eigen::Matrix3f r = Eigen::Quaternionf(q.w, q.x, q.y, q.z).normalized().toRotationMatrix();
            const float sign[3] = {signs[n].x, signs[n].y, signs[n].z};
            for (int k = 0; k < 3; ++k)
                for (int row = 0; row < 3; ++row)
                    EXPECT_NEAR(r(row, k) * sign[k] * size[n], global[size_t(n)].c[k][row], 2e-5f)
                        << "column " << k << " row " << row;
        }
    }
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(sk);
    for (int bad : {-1, 4})
        EXPECT_EQ(1.0f, vs::SkeletonGetGlobalRotation(sk, local, bad).w) << bad;
}

// The affine pose record from an allocator: one identity per node, on 16 bytes, and given back.
TEST(VelkranSkeleton, AnAffinePoseIsMadeOfIdentitiesAndGivenBackToItsAllocator)
{
    Chain chain;
    BlockCounter allocator;
    vs::SkeletonPoseT<math::affineX>* pose = vs::CreateSkeletonPose<math::affineX>(allocator, chain.skeleton);
    ASSERT_NE(nullptr, pose);
    ASSERT_EQ(4u, pose->m_X.size());
    EXPECT_EQ(1, allocator.Live());
    for (const math::affineX& x : pose->m_X)
    {
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&x) % 16);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_EQ(c == r ? 1.0f : 0.0f, x.c[c][r]) << c << r;
    }
    // The identity is what a trsX identity turns into.
    const math::affineX converted = math::AffineFromXform(vs::ToXform(vs::Identity()));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(converted.c[c][r], pose->m_X[0].c[c][r]) << c << r;
    vs::DestroySkeletonPose(allocator, pose);
    vs::DestroySkeletonPose(allocator, static_cast<vs::SkeletonPoseT<math::affineX>*>(nullptr));
    EXPECT_EQ(0, allocator.Live());
    allocator.m_Refuse = allocator.m_Made + 1;
    EXPECT_EQ(nullptr, vs::CreateSkeletonPose<math::affineX>(allocator, chain.skeleton));
    EXPECT_EQ(0, allocator.Live());
}

// Set then read back, for every axes type, sign and limit set, on a grid of angles inside the
// limits; pre- and post-rotations that are not the identity.
TEST(VelkranSkeleton, DegreesOfFreedomReadBackTheValuesTheyWereSetFrom)
{
    const float h = kPi / 2.0f;
    const struct
    {
        const char* what;
        uint32_t type;
        math::float3 sgn, min, max;
        float range; // grid half-width in the read-back values
    } rows[] = {
        {"type 1, limits", 1, {1, -1, 1}, {-h, -0.5f, -1.0f}, {h, 1.2f, 0.3f}, 1.0f},
        {"type 2, limits", 2, {-1, 1, -1}, {-1.0f, -h, -0.7f}, {0.4f, h, 1.5f}, 1.0f},
        {"type 0, limits", 0, {1, 1, -1}, {-h, -h, -h}, {h, h, h}, 1.0f},
        {"type 1, raw radians", 1, {1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, 1.4f},
        {"type 3, raw radians", 3, {1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, 1.4f},
    };
    Chain chain;
    chain.Axes(2).m_PreQ = F4(Turn(0.3f, {1, 2, 3}));
    chain.Axes(2).m_PostQ = F4(Turn(-0.8f, {0, 1, 1}));
    vs::SkeletonPoseX pose = vs::CreateSkeletonPose(chain.skeleton);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        math::Axes& axes = chain.Axes(2);
        axes.m_Type = row.type;
        axes.m_Sgn = row.sgn;
        axes.m_Limit.m_Min = row.min;
        axes.m_Limit.m_Max = row.max;
        for (int i = -3; i <= 3; ++i)
            for (int j = -3; j <= 3; ++j)
                for (int k = -3; k <= 3; ++k)
                {
                    const Vector3f dof(row.range * float(i) / 3.0f, row.range * float(j) / 3.0f,
                                       row.range * float(k) / 3.0f);
                    vs::SkeletonSetDoF(chain.skeleton, pose, dof, 2);
                    const Vector3f back = vs::SkeletonGetDoF(chain.skeleton, pose, 2);
                    ASSERT_NEAR(dof.x, back.x, 1e-5f) << i << j << k;
                    ASSERT_NEAR(dof.y, back.y, 1e-5f) << i << j << k;
                    ASSERT_NEAR(dof.z, back.z, 1e-5f) << i << j << k;
                }
    }
}

// A read of some axes gives, to the bit, those axes of the read of all three and 0 for the others,
// for every axes type (a node without axes too), sign and limit set, over rotations all about; a
// zero angle set gives the same bits as any other path would, its sign kept.
TEST(VelkranSkeleton, APartialDegreeOfFreedomReadGivesTheFullReadsBits)
{
    const struct
    {
        const char* what;
        int type; // -1: the node has no axes
        math::float3 sgn, min, max;
    } rows[] = {
        {"type 1", 1, {1, -1, 1}, {-1.5f, -0.5f, -1.0f}, {1.5f, 1.2f, 0.3f}},
        {"type 2", 2, {-1, 1, -1}, {-1.0f, -1.5f, 0.0f}, {0.4f, 0.0f, 1.5f}},
        {"type 0", 0, {1, 1, -1}, {-0.7f, -1.5f, -1.5f}, {0.7f, 1.5f, 1.5f}},
        {"type 3", 3, {1, 1, 1}, {-0.6f, -0.8f, -1.0f}, {0.6f, 0.8f, 1.0f}},
        {"inverted limits", 1, {1, 1, 1}, {1, 1, 1}, {-1, -1, -1}},
        {"no axes", -1, {1, 1, 1}, {-1, -1, -1}, {1, 1, 1}},
    };
    Chain chain;
    chain.Axes(2).m_PreQ = F4(Turn(0.3f, {1, 2, 3}));
    chain.Axes(2).m_PostQ = F4(Turn(-0.8f, {0, 1, 1}));
    vs::SkeletonPoseX pose = vs::CreateSkeletonPose(chain.skeleton);
    int compared = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        chain.skeleton.m_Node[2].m_AxesId = row.type < 0 ? -1 : 1;
        math::Axes& axes = chain.Axes(2);
        axes.m_Type = uint32_t(row.type < 0 ? 0 : row.type);
        axes.m_Sgn = row.sgn;
        axes.m_Limit.m_Min = row.min;
        axes.m_Limit.m_Max = row.max;
        for (int i = 0; i < 64; ++i)
        {
            const float f = float(i);
            pose.m_X[2].q =
                va::NormalizeFast(Quaternionf(std::sin(1.3f * f), std::cos(0.7f * f + 1.0f), std::sin(2.9f * f + 0.5f),
                                              0.2f + std::fabs(std::cos(0.37f * f))));
            const Vector3f all = vs::SkeletonGetDoF(chain.skeleton, pose, 2);
            for (uint32_t wanted = 1; wanted <= vs::kDoFAll; ++wanted)
            {
                const Vector3f some = vs::SkeletonGetDoF(chain.skeleton, pose, 2, wanted);
                const float expected[3] = {(wanted & vs::kDoFX) != 0 ? all.x : 0.0f,
                                           (wanted & vs::kDoFY) != 0 ? all.y : 0.0f,
                                           (wanted & vs::kDoFZ) != 0 ? all.z : 0.0f};
                const float got[3] = {some.x, some.y, some.z};
                ASSERT_EQ(0, std::memcmp(expected, got, sizeof(got))) << i << " axes " << wanted;
                ++compared;
            }
        }
    }
    EXPECT_EQ(6 * 64 * 7, compared);

    // +0 and -0 set through the tangent of half the angle come out as themselves.
    EXPECT_EQ(0.0f, vs::HalfTangent(0.0f));
    EXPECT_FALSE(std::signbit(vs::HalfTangent(0.0f)));
    EXPECT_TRUE(std::signbit(vs::HalfTangent(-0.0f)));
    EXPECT_EQ(std::tan(0.25f), vs::HalfTangent(0.5f));
}

TEST(VelkranSkeleton, DefaultAxesReadEulerAnglesAndLimitsMapOntoPlusMinusOne)
{
    Chain chain;
    vs::SkeletonPoseX pose = vs::CreateSkeletonPose(chain.skeleton);
    // Default axes: Eigen's Rz Ry Rx reads as its angles in radians.
    const float angles[][3] = {{0.3f, -0.4f, 1.1f}, {-2.5f, 1.2f, -0.2f}, {1.0f, 0.0f, 3.0f}};
    for (const auto& a : angles)
    {
        pose.m_X[2].q = EulerXYZ(a[0], a[1], a[2]);
        const Vector3f dof = vs::SkeletonGetDoF(chain.skeleton, pose, 2);
        EXPECT_NEAR(a[0], dof.x, 1e-5f);
        EXPECT_NEAR(a[1], dof.y, 1e-5f);
        EXPECT_NEAR(a[2], dof.z, 1e-5f);
    }
    // At pitch +90 degrees the third angle reads 0 and the first carries the whole twist.
    pose.m_X[2].q = EulerXYZ(0.5f, kPi / 2.0f, 0.2f);
    const Vector3f pitched = vs::SkeletonGetDoF(chain.skeleton, pose, 2);
    EXPECT_EQ(0.0f, pitched.z);
    EXPECT_NEAR(kPi / 2.0f, pitched.y, 2e-3f);
    const Quaternionf before = pose.m_X[2].q;
    vs::SkeletonSetDoF(chain.skeleton, pose, pitched, 2);
    EXPECT_LT(RotationDistance(before, pose.m_X[2].q), 1e-6f);

    // Limits of +-pi/2 read a quarter turn either way as +-0.5; a zero limit reads 0.
    math::Axes& axes = chain.Axes(2);
    axes.m_Type = 0;
    axes.m_Limit.m_Min = math::float3(0.0f, -kPi / 2.0f, -kPi / 2.0f);
    axes.m_Limit.m_Max = math::float3(0.0f, kPi / 2.0f, kPi / 2.0f);
    pose.m_X[2].q = Turn(kPi / 4.0f, {0, 1, 0});
    EXPECT_NEAR(0.5f, vs::SkeletonGetDoF(chain.skeleton, pose, 2).y, 1e-6f);
    pose.m_X[2].q = Turn(-kPi / 4.0f, {0, 1, 0});
    EXPECT_NEAR(-0.5f, vs::SkeletonGetDoF(chain.skeleton, pose, 2).y, 1e-6f);
    pose.m_X[2].q = Turn(0.6f, {1, 0, 0});
    EXPECT_EQ(0.0f, vs::SkeletonGetDoF(chain.skeleton, pose, 2).x);

    // 3 pi wraps to -pi and its half angle stays just inside -pi/2: a finite half turn.
    axes.m_Limit.m_Min = math::float3(1, 1, 1);
    axes.m_Limit.m_Max = math::float3(-1, -1, -1);
    vs::SkeletonSetDoF(chain.skeleton, pose, Vector3f(3.0f * kPi, 0.0f, 0.0f), 2);
    EXPECT_TRUE(std::isfinite(pose.m_X[2].q.x) && std::isfinite(pose.m_X[2].q.w));
    EXPECT_NEAR(-1.0f, pose.m_X[2].q.x, 1e-5f);
}

TEST(VelkranSkeleton, ANodeWithoutAxesReadsItsRotationsVectorOverW)
{
    Chain chain;
    vs::SkeletonPoseX pose = vs::CreateSkeletonPose(chain.skeleton);
    const Quaternionf q = Turn(1.1f, {1, -2, 0.5f});
    pose.m_X[0].q = q;
    const Vector3f dof = vs::SkeletonGetDoF(chain.skeleton, pose, 0);
    EXPECT_FLOAT_EQ(q.x / q.w, dof.x);
    EXPECT_FLOAT_EQ(q.z / q.w, dof.z);
    pose.m_X[0].q = Quaternionf(0, 0, 0, 1);
    vs::SkeletonSetDoF(chain.skeleton, pose, dof, 0);
    EXPECT_LT(RotationDistance(q, pose.m_X[0].q), 1e-6f);
    // A half turn: w is held at 1e-6 rather than divided by.
    pose.m_X[0].q = Quaternionf(1, 0, 0, 0);
    EXPECT_FLOAT_EQ(1e6f, vs::SkeletonGetDoF(chain.skeleton, pose, 0).x);
    // Without axes a bone has no length.
    pose.m_X[0].t = Vector3f(1, 2, 3);
    const Vector3f end = vs::SkeletonNodeEndPoint(chain.skeleton, 0, pose);
    EXPECT_EQ(1.0f, end.x);
    EXPECT_EQ(3.0f, end.z);
}

TEST(VelkranSkeleton, AlignTurnsTheBoneOntoTheReferenceAndLeavesAnOppositeOneAlone)
{
    Chain chain;
    chain.Axes(2).m_PostQ = F4(Turn(0.7f, {0, 0, 1}));
    const Quaternionf post(chain.Axes(2).m_PostQ.x, chain.Axes(2).m_PostQ.y, chain.Axes(2).m_PostQ.z,
                           chain.Axes(2).m_PostQ.w);
    const Quaternionf reference = Turn(1.2f, {1, 1, 0});
    Quaternionf q = Turn(-0.5f, {0, 1, 1});
    vs::SkeletonAlign(chain.skeleton, reference, q, 2);
    const Vector3f x(1, 0, 0);
    const Vector3f want = RotateVectorByQuat(reference * post, x), got = RotateVectorByQuat(q * post, x);
    EXPECT_NEAR(0.0f, Magnitude(want - got), 1e-5f);

    // Regression: exactly opposite bone directions made a zero turn, and the aligned rotation zero.
    // (node 3 has identity axes: q turns x exactly onto -x)
    const Quaternionf opposite(0.0f, 1.0f, 0.0f, 0.0f);
    q = opposite;
    vs::SkeletonAlign(chain.skeleton, Quaternionf(0, 0, 0, 1), q, 3);
    EXPECT_NEAR(1.0f, SqrMagnitude(q), 1e-5f);
    EXPECT_LT(RotationDistance(opposite, q), 1e-6f);
}

TEST(VelkranSkeleton, SetupAxesFramesTheBoneMirrorsTheRightSideAndScalesTheLength)
{
    Chain chain;
    vs::SkeletonPoseX global = vs::CreateSkeletonPose(chain.skeleton);
    global.m_X[0].t = Vector3f(0, 0, 0);
    global.m_X[1] = {Vector3f(0, 1, 0), Turn(0.3f, {0, 0, 1}), Vector3f(1, 1, 1)};
    global.m_X[2] = {Vector3f(2, 1, 0), Turn(-0.6f, {1, 0, 0}), Vector3f(1, 1, 1)};
    global.m_X[3] = {Vector3f(0, 3, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    math::SetupAxesInfo info;
    info.m_PreQ = math::float4(0.1f, 0.2f, 0.3f, 0.9f);
    info.m_MainAxis = math::float4(0, 0, 1, 0);
    info.m_Min = math::float4(-10, -20, -30, 0);
    info.m_Max = math::float4(40, 50, 60, 0);
    info.m_Sgn = math::float4(1, -1, 1, 0);
    info.m_Type = 2;

    vs::SetupAxes(chain.skeleton, global, info, 1, 2, true, 1.0f);
    const math::Axes& left = chain.Axes(1);
    EXPECT_EQ(2u, left.m_Type);
    EXPECT_NEAR(-10.0f * kPi / 180.0f, left.m_Limit.m_Min.x, 1e-6f);
    EXPECT_NEAR(60.0f * kPi / 180.0f, left.m_Limit.m_Max.z, 1e-6f);
    EXPECT_EQ(1.0f, left.m_Sgn.x);
    EXPECT_FLOAT_EQ(2.0f, left.m_Length);
    // The joint frame's x (global rotation after the post-rotation) points at the child.
    const Quaternionf post(left.m_PostQ.x, left.m_PostQ.y, left.m_PostQ.z, left.m_PostQ.w);
    const Vector3f frameX = RotateVectorByQuat(global.m_X[1].q * post, Vector3f(1, 0, 0));
    EXPECT_NEAR(1.0f, frameX.x, 1e-5f);
    EXPECT_NEAR(0.0f, frameX.y, 1e-5f);
    // In the reference pose the node reads conj(R) conj(pre) R in its frame: the rest offset.
    const Quaternionf preq(left.m_PreQ.x, left.m_PreQ.y, left.m_PreQ.z, left.m_PreQ.w);
    const Quaternionf inFrame = Conjugate(preq) * global.m_X[1].q * post; // parent is the identity
    const Quaternionf r = global.m_X[1].q * post;
    const Quaternionf rest = va::NormalizeFast(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    EXPECT_LT(RotationDistance(Conjugate(r) * Conjugate(rest) * r, inFrame), 1e-6f);

    // The right side mirrors the table: x and z signs and the rest offset's w negated.
    vs::SetupAxes(chain.skeleton, global, info, 2, -1, false, 1.0f);
    const math::Axes& right = chain.Axes(2);
    EXPECT_EQ(-1.0f, right.m_Sgn.x);
    EXPECT_EQ(-1.0f, right.m_Sgn.y);
    EXPECT_EQ(-1.0f, right.m_Sgn.z);
    EXPECT_EQ(1.0f, right.m_Length); // no child: the default frame
    const Quaternionf rightPre(right.m_PreQ.x, right.m_PreQ.y, right.m_PreQ.z, right.m_PreQ.w);
    const Quaternionf mirrored = va::NormalizeFast(Quaternionf(0.1f, 0.2f, 0.3f, -0.9f));
    EXPECT_LT(RotationDistance(Conjugate(global.m_X[1].q) * mirrored, rightPre), 1e-6f);

    // The parent as the child with len -0.75: the bone continues the parent's, 0.5625 times as long.
    vs::SetupAxes(chain.skeleton, global, info, 3, 1, true, -0.75f);
    const math::Axes& continued = chain.Axes(3);
    EXPECT_FLOAT_EQ(0.5625f * 2.0f, continued.m_Length);
    const Quaternionf cpost(continued.m_PostQ.x, continued.m_PostQ.y, continued.m_PostQ.z, continued.m_PostQ.w);
    const Vector3f up = RotateVectorByQuat(global.m_X[3].q * cpost, Vector3f(1, 0, 0));
    EXPECT_NEAR(1.0f, up.y, 1e-5f);

    // A forced axis replaces the bone direction (the length still follows the child).
    info.m_ForceAxis = -2;
    vs::SetupAxes(chain.skeleton, global, info, 1, 2, true, 1.0f);
    const Quaternionf fpost(left.m_PostQ.x, left.m_PostQ.y, left.m_PostQ.z, left.m_PostQ.w);
    const Vector3f down = RotateVectorByQuat(global.m_X[1].q * fpost, Vector3f(1, 0, 0));
    EXPECT_NEAR(-1.0f, down.y, 1e-5f);
    EXPECT_FLOAT_EQ(2.0f, left.m_Length);
    // The end point is the bone's length along that frame x.
    const Vector3f end = vs::SkeletonNodeEndPoint(chain.skeleton, 1, global);
    EXPECT_NEAR(-1.0f, end.y, 1e-5f);
}
} // namespace VelkranSkeletonTests
