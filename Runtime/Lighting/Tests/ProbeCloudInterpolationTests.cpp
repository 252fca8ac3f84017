// The probe walk over cells baked from random clouds, beside the tetrahedralizer's own point
// location: inside the hull the same four probes with the same weights; outside, three probes whose
// hull triangle, swept along its hull rays by t >= 0, passes through the point.
#ifdef HAVE_PROBE_CELLS
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "Runtime/Lighting/LightProbes.h"
#include "Tests/Support/LightProbeCells.h"

namespace
{
// Probes lie in a cube from -10 to 10 on each axis, and the seed fixes the cloud so a failure can
// be repeated. The cells must be built before the context, which is made from them.
struct ProbeCloud
{
    std::vector<Vector3f> positions;
    LightProbes::LightProbeData data;
    LightProbeContext context;

    ProbeCloud(unsigned seed, int count)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coordinate(-10.0F, 10.0F);
        for (int i = 0; i < count; ++i)
            positions.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        data = MakeLightProbeCells(positions);
        context = MakeLightProbeCellsContext(data);
    }
};

TEST(ProbeCloudInterpolation, InsideTheHullTheWalkFindsTheTetrahedralizersCellAndWeights)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        ProbeCloud cloud(seed, 300);
        ASSERT_TRUE(AreLightProbeCellsSound(cloud.data)) << seed;
        ReferenceProbeLocator reference(cloud.positions);
        // A different seed from the cloud's keeps the query points from repeating the probe
        // positions.
        std::mt19937 random(seed + 100);
        std::uniform_real_distribution<float> coordinate(-9.0F, 9.0F);
        // The hint goes in as the cell where the walk starts and comes out as the cell it found,
        // so each walk begins where the last one ended.
        int hint = 0, compared = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const Vector3f point(coordinate(random), coordinate(random), coordinate(random));
            std::array<int, 4> probes;
            std::array<double, 4> expected;
            // Points that the reference cannot place are skipped.
            if (!reference.Locate(point, probes, expected))
                continue;
            Vector4f weights(0, 0, 0, 0);
            // A marker value: inside the hull the call must leave t untouched.
            float t = -7.0F;
            GetLightProbeInterpolationWeights(cloud.context, point, hint, weights, t);
            // A negative fourth index marks an outer cell, which has only three probes.
            ASSERT_GE(cloud.data.tetrahedra[size_t(hint)].indices[3], 0) << seed << " " << i;
            EXPECT_EQ(-7.0F, t);
            // Weights are matched by probe index because the two sides may list the same four
            // corners in different order.
            std::map<int, double> ours;
            const float w[4] = {weights.x, weights.y, weights.z, weights.w};
            for (int k = 0; k < 4; ++k)
                ours[cloud.data.tetrahedra[size_t(hint)].indices[k]] += w[k];
            for (int k = 0; k < 4; ++k)
            {
                // A point on a shared face may lie in either cell: its weight there is 0.
                if (ours.count(probes[size_t(k)]) == 0)
                    EXPECT_NEAR(0.0, expected[size_t(k)], 1e-5) << seed << " " << i;
                else
                    EXPECT_NEAR(expected[size_t(k)], ours[probes[size_t(k)]], 1e-5) << seed << " " << i;
            }
            ++compared;
        }
        // Guards against a test that passes because nearly every point was skipped.
        EXPECT_GT(compared, 500) << seed;
    }
}

TEST(ProbeCloudInterpolation, OutsideTheHullThreeProbesSweptAlongTheirRaysPassThroughThePoint)
{
    ProbeCloud cloud(7, 200);
    std::mt19937 random(8);
    std::normal_distribution<float> direction(0.0F, 1.0F);
    // The farthest corner of the cube is 10 times the square root of 3, about 17.3, from the
    // origin, so a distance of at least 20 puts every point outside the hull.
    std::uniform_real_distribution<float> distance(20.0F, 60.0F);
    int hint = 0;
    for (int i = 0; i < 500; ++i)
    {
        const Vector3f point = Normalize(Vector3f(direction(random), direction(random), direction(random))) *
                               distance(random);
        Vector4f weights(0, 0, 0, 0);
        // Starts negative, so the later check for t >= 0 fails if the call does not write it.
        float t = -1.0F;
        GetLightProbeInterpolationWeights(cloud.context, point, hint, weights, t);
        const LightProbeTetrahedron& cell = cloud.data.tetrahedra[size_t(hint)];
        ASSERT_LT(cell.indices[3], 0) << i;
        EXPECT_EQ(0.0F, weights.w);
        EXPECT_NEAR(1.0F, weights.x + weights.y + weights.z, 1e-4F) << i;
        for (float w : {weights.x, weights.y, weights.z})
            EXPECT_GE(w, -1e-4F) << i;
        EXPECT_GE(t, 0.0F) << i;
        Vector3f swept(0, 0, 0);
        const float w[3] = {weights.x, weights.y, weights.z};
        for (int k = 0; k < 3; ++k)
        {
            const size_t probe = size_t(cell.indices[k]);
            // Each probe moves along its own ray by the shared t before weighting; the weighted
            // sum must land on the query point.
            swept += (cloud.data.positions[probe] + cloud.data.hullRays[probe] * t) * w[k];
        }
        // The tolerance grows with distance: 0.02 at 20 units and 0.06 at 60.
        EXPECT_LT(Magnitude(swept - point), 1e-3F * Magnitude(point)) << i;
    }
}
} // namespace
#endif
