// A skeleton's pose to and from a value set: nodes without a value take the default pose's, skipped
// nodes and the root keep theirs, a chain is filled from just below its stop, and a pose written
// to values reads back the same. The matrix form holds, per node, what glm makes of the same t, q
// and s.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/SkeletonValues.h"
#include "Tests/Support/AvatarConstantWriter.h"

namespace va = velkran::animation;
namespace vs = velkran::skeleton;

namespace
{
// Root 0, then 1 below it and 2 below 1; node 2 has no scale value.
struct Chain
{
    // CreateSkeleton gives each node parent -1, so node 0 becomes the root without being set
    // below. The 0 asks for no axes.
    vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), 3, 0);
    vs::SkeletonPose defaults;
    va::SkeletonTQSMap map[3];
    velkran::ValueArray values;
    Chain()
    {
        skeleton.m_Node[1].m_ParentId = 0;
        skeleton.m_Node[2].m_ParentId = 1;
        defaults.m_X.Resize(TestConstantAllocator(), 3);
        for (int i = 0; i < 3; ++i)
        {
            // The defaults differ from the values in x (-1 against 0, 1 and 2) and in scale (9
            // against 2 and 3), so a checked number tells which source a node was filled from.
            defaults.m_X[size_t(i)].t = math::float3(-1.0f, -1.0f, float(i));
            defaults.m_X[size_t(i)].s = math::float3(9.0f, 9.0f, 9.0f);
            map[i].m_TIndex = i;
            map[i].m_QIndex = i;
            // An index of -1 means the node has no such value. The two scale values serve nodes 0
            // and 1, and node 2 falls back to the default scale.
            map[i].m_SIndex = i < 2 ? i : -1;
        }
        for (int i = 0; i < 3; ++i)
        {
            values.m_PositionValues.push_back(Vector3f(float(i), 1.0f, 2.0f));
            // Already unit length (0.36 + 0.64 = 1), so normalising leaves it the same turn.
            values.m_QuaternionValues.push_back(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
        }
        values.m_ScaleValues = {Vector3f(2, 2, 2), Vector3f(3, 3, 3)};
    }
};

// A pose whose translations of 7 occur neither in the values nor in the defaults: a 7 read back
// proves that the node was not written.
vs::SkeletonPose Untouched()
{
    vs::SkeletonPose pose;
    pose.m_X.Resize(TestConstantAllocator(), 3);
    for (math::trsX& x : pose.m_X)
        x.t = math::float3(7.0f, 7.0f, 7.0f);
    return pose;
}
} // namespace

TEST(VelkranSkeletonValues, APoseTakesItsValuesOrTheDefaultsAndSkippedNodesAndTheRootKeepTheirs)
{
    Chain chain;
    vs::SkeletonPose pose = Untouched();
    // A null skip array excludes no node; the last argument alone holds the root back.
    va::SkeletonPoseFromValue(chain.skeleton, chain.defaults, chain.values, chain.map, pose, nullptr, true);
    EXPECT_EQ(7.0f, pose.m_X[0].t.x) << "the root is skipped";
    EXPECT_EQ(1.0f, pose.m_X[1].t.x);
    EXPECT_EQ(0.6f, pose.m_X[1].q.y);
    EXPECT_EQ(3.0f, pose.m_X[1].s.x);
    EXPECT_EQ(2.0f, pose.m_X[2].t.x);
    EXPECT_EQ(9.0f, pose.m_X[2].s.x) << "no scale value: the default's";

    // An entry of -1 lets its node be filled, while the 5 at node 1 makes that node keep its pose.
    const int32_t skip[3] = {-1, 5, -1};
    pose = Untouched();
    va::SkeletonPoseFromValue(chain.skeleton, chain.defaults, chain.values, chain.map, pose, skip, false);
    // With the root not skipped it takes its own value, 0, rather than the default's -1 or the
    // earlier 7.
    EXPECT_EQ(0.0f, pose.m_X[0].t.x);
    EXPECT_EQ(7.0f, pose.m_X[1].t.x) << "a human bone keeps its pose";
    EXPECT_EQ(2.0f, pose.m_X[2].t.x);

    // From just below the stop down to the node, through the index array.
    const int32_t indices[3] = {0, 1, 2};
    // Start from 7s again, or nodes filled by the call before would pass as filled by this one.
    pose = Untouched();
    va::SkeletonPoseFromValueRecursive(chain.skeleton, chain.defaults, chain.values, chain.map, indices, pose, 2, 0);
    EXPECT_EQ(7.0f, pose.m_X[0].t.x);
    EXPECT_EQ(1.0f, pose.m_X[1].t.x);
    EXPECT_EQ(2.0f, pose.m_X[2].t.x);
    pose = Untouched();
    // Node and stop are the same here, so the chain is empty and nothing is written.
    va::SkeletonPoseFromValueRecursive(chain.skeleton, chain.defaults, chain.values, chain.map, indices, pose, 2, 2);
    EXPECT_EQ(7.0f, pose.m_X[2].t.x) << "the stop itself is not filled";
}

TEST(VelkranSkeletonValues, APoseWrittenToValuesReadsBackTheSame)
{
    Chain chain;
    vs::SkeletonPose pose;
    pose.m_X.Resize(TestConstantAllocator(), 3);
    for (int i = 0; i < 3; ++i)
    {
        pose.m_X[size_t(i)].t = math::float3(float(i) + 0.5f, -2.0f, 4.0f);
        // Unit length again, but about x where the chain's values turn about y: a rotation that
        // was never written would read back x as 0 instead of 0.8.
        pose.m_X[size_t(i)].q = math::float4(0.8f, 0.0f, 0.0f, 0.6f);
        pose.m_X[size_t(i)].s = math::float3(1.5f, 1.5f, 1.5f);
    }
    // A copy already has a slot for every index in the map, and its old translations (x of 0, 1,
    // 2) differ from the pose's (0.5, 1.5, 2.5), so a missed write shows.
    velkran::ValueArray written = chain.values;
    va::ValueFromSkeletonPose(chain.skeleton, pose, chain.map, written);
    vs::SkeletonPose back = Untouched();
    va::SkeletonPoseFromValue(chain.skeleton, chain.defaults, written, chain.map, back, nullptr, false);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(pose.m_X[size_t(i)].t.x, back.m_X[size_t(i)].t.x) << i;
        EXPECT_EQ(pose.m_X[size_t(i)].q.x, back.m_X[size_t(i)].q.x) << i;
    }
    EXPECT_EQ(1.5f, back.m_X[1].s.x);
    EXPECT_EQ(9.0f, back.m_X[2].s.x) << "no scale value to carry it";

    // Taken from the chain's values again, since the array written above already holds the whole
    // pose.
    velkran::ValueArray chainOnly = chain.values;
    const int32_t indices[3] = {0, 1, 2};
    va::ValueFromSkeletonPoseRecursive(chain.skeleton, pose, chain.map, indices, chainOnly, 2, 0);
    EXPECT_EQ(0.0f, chainOnly.m_PositionValues[0].x) << "the stop's value is left";
    EXPECT_EQ(1.5f, chainOnly.m_PositionValues[1].x);
    EXPECT_EQ(2.5f, chainOnly.m_PositionValues[2].x);
}

// The matrix form picks the same nodes and values as the trs form, each the matrix glm makes of its
// translation, rotation (normalised) and scale.
TEST(VelkranSkeletonValues, TheMatrixFormHoldsEachSelectedNodesTrsAsGlmMultipliesIt)
{
    Chain chain;
    // Its length is sqrt(1.44 + 2.56) = 2. Only node 2 maps to this slot, and its matrix matches
    // only if the rotation is normalised on the way.
    chain.values.m_QuaternionValues[2] = Quaternionf(0.0f, 1.2f, 0.0f, 1.6f); // twice unit length
    const int32_t skip[3] = {-1, -1, -1};
    for (const bool skipRoot : {true, false})
    {
        vs::SkeletonPose trs = Untouched();
        va::SkeletonPoseFromValue(chain.skeleton, chain.defaults, chain.values, chain.map, trs, skip, skipRoot);
        vs::SkeletonPoseT<math::affineX> affine;
        // The same start as the trs pose, in matrix form, so a skipped root can be compared
        // between both forms too.
        const math::affineX untouched = math::AffineFromXform(vs::ToXform(Untouched().m_X[0]));
        affine.m_X.assign(3, untouched);
        va::SkeletonPoseFromValue(chain.skeleton, chain.defaults, chain.values, chain.map, affine, skip, skipRoot);
        for (size_t i = 0; i < 3; ++i)
        {
            const math::trsX& x = trs.m_X[i];
            // glm's constructor takes w first, unlike the x, y, z, w order of the pose's
            // quaternion.
            const glm::quat q = glm::normalize(glm::quat(x.q.w, x.q.x, x.q.y, x.q.z));
            // Scale applies first, then rotation, then translation.
            const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(x.t.x, x.t.y, x.t.z)) *
                                       glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), glm::vec3(x.s.x, x.s.y, x.s.z));
            Matrix4x4f actual;
            math::ToMatrix(affine.m_X[i], actual);
            // Both sides run column by column: element 13 is column 3, row 1, the y translation.
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(expected[e / 4][e % 4], actual.m_Data[e], 1e-5f)
                    << "node " << i << " element " << e << (skipRoot ? " (root skipped)" : "");
        }
        // Column 3 holds the translation, so this is the root's x: 7 when kept, 0 from its value.
        EXPECT_EQ(skipRoot ? 7.0f : 0.0f, affine.m_X[0].c[3][0]) << "the root as the trs form leaves it";
    }

    const int32_t human[3] = {-1, 5, -1};
    vs::SkeletonPoseT<math::affineX> affine;
    affine.m_X.assign(3, math::AffineFromXform(vs::ToXform(Untouched().m_X[0])));
    va::SkeletonPoseFromValue(chain.skeleton, chain.defaults, chain.values, chain.map, affine, human, false);
    EXPECT_EQ(7.0f, affine.m_X[1].c[3][0]) << "a human bone keeps its pose";
}
