// The UV distribution metric: area ratios, the transform's scale, the tenth that is dropped and the
// triangles that are skipped.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Meshes/UVDistributionMetric.h"

namespace
{
struct UVMetricTriangle
{
    Vector3f p[3];
    Vector2f uv[3];
};

// A triangle of the unit square with full UV coverage: world and UV area both 1/2.
const UVMetricTriangle kUVMetricLower = {{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)},
                                         {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)}};
const UVMetricTriangle kUVMetricUpper = {{Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)},
                                         {Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 1)}};

class UVDistributionMetricTest : public MeshTest
{
protected:
    // Each triangle gets vertices of its own, in list order.
    Mesh& MeshOf(const std::vector<UVMetricTriangle>& triangles)
    {
        std::vector<Vector3f> positions;
        std::vector<Vector2f> uvs;
        std::vector<uint32_t> indices;
        for (const UVMetricTriangle& t : triangles)
            for (int k = 0; k < 3; ++k)
            {
                indices.push_back(uint32_t(positions.size()));
                positions.push_back(t.p[k]);
                uvs.push_back(t.uv[k]);
            }
        Mesh& mesh = NewMesh();
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetUv(0, uvs.data(), uint32_t(uvs.size()));
        EXPECT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
        return mesh;
    }
};

TEST_F(UVDistributionMetricTest, UnitSquareGivesOneAndScalesWithTheTransform)
{
    Mesh& square = MeshOf({kUVMetricLower, kUVMetricUpper});
    EXPECT_FLOAT_EQ(1.0F, ApproximateUVDistribution(square, 0));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    EXPECT_FLOAT_EQ(4.0F, ApproximateUVDistribution(&scale, square, Vector2f(1, 1), 1e-9F, 0));
    // UVs scaled by 2 cover four times the UV area.
    EXPECT_FLOAT_EQ(0.25F, ApproximateUVDistribution(nullptr, square, Vector2f(2, 2), 1e-9F, 0));
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(UVDistributionMetricTest, WithoutARatioTheResultIsOneOrTheTransformsDefault)
{
    UVMetricTriangle collapsed = kUVMetricLower;
    for (Vector2f& uv : collapsed.uv)
        uv = Vector2f(0.5F, 0.5F);
    Mesh& noUVArea = MeshOf({collapsed, collapsed});
    Mesh& empty = NewMesh();
    Matrix4x4f scale;
    scale.SetScale(Vector3f(1, 2, 3));
    for (Mesh* mesh : {&noUVArea, &empty})
    {
        EXPECT_FLOAT_EQ(1.0F, ApproximateUVDistribution(*mesh, 0));
        EXPECT_FLOAT_EQ(36.0F, ApproximateUVDistribution(&scale, *mesh, Vector2f(1, 1), 1e-9F, 0));
    }
    EXPECT_FLOAT_EQ(36.0F, GetDefaultMetric(scale));
}

TEST_F(UVDistributionMetricTest, SliversBelowFiveDegreesNeverContribute)
{
    // A long thin triangle whose UV area is tiny: ratio 1000 when it is counted.
    struct Case
    {
        float height; // over a base of 10: the angle at the first corner is atan(height / 10)
        bool counted;
    };
    const Case cases[] = {{0.6F, false}, {1.2F, true}};
    for (const Case& c : cases)
    {
        const UVMetricTriangle sliver = {{Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, c.height, 0)},
                                         {Vector2f(0, 0), Vector2f(0.1F, 0), Vector2f(0.1F, c.height / 100.0F)}};
        Mesh& mesh = MeshOf({kUVMetricLower, kUVMetricUpper, sliver});
        const float metric = ApproximateUVDistribution(mesh, 0);
        if (c.counted)
            EXPECT_GT(metric, 100.0F) << c.height;
        else
            EXPECT_FLOAT_EQ(1.0F, metric) << c.height;
    }
}

TEST_F(UVDistributionMetricTest, TheLastTenthOfTheListIsNotConsidered)
{
    // Same world area, a quarter of the UV area: ratio 4.
    UVMetricTriangle denser = kUVMetricLower;
    for (Vector2f& uv : denser.uv)
        uv = uv * 0.5F;
    std::vector<UVMetricTriangle> last(9, kUVMetricLower);
    last.push_back(denser);
    EXPECT_FLOAT_EQ(1.0F, ApproximateUVDistribution(MeshOf(last), 0));
    // First in the list: ratios 4 and eight 1s, mean 4/3, upper deviation 8/3.
    std::vector<UVMetricTriangle> first(1, denser);
    first.insert(first.end(), 9, kUVMetricLower);
    EXPECT_NEAR(4.0F, ApproximateUVDistribution(MeshOf(first), 0), 1e-5F);
    // Below ten triangles nothing is dropped: the last one counts.
    std::vector<UVMetricTriangle> short_(4, kUVMetricLower);
    short_.push_back(denser);
    // Mean 8/5, upper deviation 12/5.
    EXPECT_NEAR(4.0F, ApproximateUVDistribution(MeshOf(short_), 0), 1e-5F);
}

TEST(UVDistributionEdgeLength, TakesTheLargestSquaredRatioAndIgnoresShortEdges)
{
    // World edges 2, 2, 2.83; UV edges 1, 0.5 and 1.118: ratios 4, 16, 6.4.
    EXPECT_FLOAT_EQ(16.0F, EvalTriUVUsingEdgeLen(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0),
                                                 Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 0.5F), 0, 0));
    // A UV edge below 0.001 gives 0 for that edge, not a huge ratio: the diagonal's 8 wins.
    EXPECT_NEAR(8.0F,
                EvalTriUVUsingEdgeLen(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector2f(0, 0),
                                      Vector2f(1, 0), Vector2f(0, 0.0005F), 0, 0),
                1e-4F);
}
} // namespace
