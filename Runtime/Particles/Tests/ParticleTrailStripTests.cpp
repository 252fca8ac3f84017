// Trail strips written straight from a storage with recorded points: two vertices a point and the
// ends twice over (joining consecutive strips by degenerate triangles), u along the trail, widths
// under the emitter's scale, the head of a world-space trail of a local system, and trails whose
// points all coincide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
struct TrailedParticle
{
    Vector3f position;
    std::vector<Vector3f> points; // oldest first
    float agePercent = 10.0F;
};

// Storage of the given particles, size 1, white, with rings of maxPoints points.
void MakeTrails(ParticleSystemParticles& p, const std::vector<TrailedParticle>& in)
{
    ASSERT_TRUE(p.array_reserve(in.size()) && p.array_resize(in.size()));
    ASSERT_TRUE(p.SetUsesTrails());
    ParticleTrails& trails = p.Trails();
    ASSERT_TRUE(trails.Reallocate(in.size(), 4));
    for (int s = 0; s < kParticleStreamCount; ++s)
        if (p.IsStreamPresent(s))
            for (size_t i = 0; i < in.size(); ++i)
                p.Float(s)[i] = 0.0F;
    for (size_t i = 0; i < in.size(); ++i)
    {
        for (int a = 0; a < 3; ++a)
            p.Float(kParticlePositionX + a)[i] = in[i].position[a];
        p.Float(kParticleSizeX)[i] = 1.0F;
        p.Float(kParticleAgePercent)[i] = in[i].agePercent;
        p.Float(kParticleInvStartLifetime)[i] = 1.0F;
        p.Colors()[i] = ColorRGBA32(255, 255, 255, 255);
        p.Seeds()[i] = uint32_t(i + 3);
        const size_t n = in[i].points.size();
        // The ring starts part way round so that reading it wraps.
        const uint64_t first = n > 1 ? 3 : 0;
        for (size_t k = 0; k < n; ++k)
            trails.points[i * 4 + (first + k) % 4] = ParticleTrailPoint{in[i].points[k], 0.0F};
        trails.firstIndex[i] = first;
        trails.lastIndex[i] = (first + n + 3) % 4;
        trails.pointCount[i] = n;
    }
}

// A camera at the origin looking along -z: view space is the world.
ParticleTrailJobData MakeRecord()
{
    ParticleTrailJobData record;
    record.lineMatrix.SetIdentity();
    record.invViewMatrix.SetIdentity();
    record.emitterMatrix.SetIdentity();
    return record;
}
} // namespace

TEST(ParticleTrailStrip, EachPointGivesTwoVerticesAndTheEndsJoinConsecutiveStripsDegenerately)
{
    ParticleSystemParticles p;
    MakeTrails(p, {{{3, 0, -5}, {{0, 0, -5}, {1, 0, -5}}}, {{0, 4, -5}, {{0, 3, -5}}}});
    const ParticleTrailJobData record = MakeRecord();
    std::vector<LineVertex> v(2 * 3 + 2 + 2 * 2 + 2);
    ASSERT_EQ(v.size(), DrawParticleTrails(v.data(), v.size(), record, p));
    // The first strip: the head written twice, then one pair a point, the tail twice.
    const float x[8] = {3, 3, 3, 1, 1, 0, 0, 0};
    const float u[8] = {0, 0, 0, 2.0F / 3.0F, 2.0F / 3.0F, 1, 1, 1};
    const float side[8] = {1, 1, 0, 1, 0, 1, 0, 0};
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_NEAR(x[k], v[size_t(k)].position.x, 1e-5F) << k;
        EXPECT_NEAR(0.5F, std::fabs(v[size_t(k)].position.y), 1e-5F) << k;
        EXPECT_NEAR(u[k], v[size_t(k)].uv.x, 1e-5F) << k;
        EXPECT_EQ(side[k], v[size_t(k)].uv.y) << k;
    }
    // Repeated ends make the triangles between the strips empty.
    for (size_t k : {size_t(0), size_t(6), size_t(8), size_t(12)})
        EXPECT_EQ(0, memcmp(&v[k], &v[k + 1], sizeof(LineVertex))) << k;
    // The second strip runs along y, its sides apart along x.
    EXPECT_NEAR(4.0F, v[8].position.y, 1e-5F);
    EXPECT_NEAR(0.5F, std::fabs(v[8].position.x), 1e-5F);
    EXPECT_NEAR(3.0F, v[13].position.y, 1e-5F);
}

TEST(ParticleTrailStrip, TiledTexturesRunInViewSpaceUnitsAndAZeroScaleGivesNoWidth)
{
    ParticleSystemParticles p;
    MakeTrails(p, {{{3, 0, -5}, {{0, 0, -5}, {1, 0, -5}}}});
    ParticleTrailJobData record = MakeRecord();
    record.tileTexture = true;
    std::vector<LineVertex> v(8);
    ASSERT_EQ(8u, DrawParticleTrails(v.data(), v.size(), record, p));
    const float u[8] = {0, 0, 0, 2, 2, 3, 3, 3};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(u[k], v[size_t(k)].uv.x, 1e-5F) << k;
    record.tileTexture = false;
    record.emitterScale = Vector3f(2, 0, 1);
    ASSERT_EQ(8u, DrawParticleTrails(v.data(), v.size(), record, p));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(0.0F, v[size_t(k)].position.y) << k;
}

TEST(ParticleTrailStrip, AWorldTrailOfALocalSystemHeadsAtTheParticleInTheWorldOrItsLastPointOnceDead)
{
    for (float age : {50.0F, 101.0F})
    {
        ParticleSystemParticles p;
        MakeTrails(p, {{{1, 0, 0}, {{0, 0, -5}, {0, 1, -5}}, age}});
        ParticleTrailJobData record = MakeRecord();
        record.worldTrailLocalSim = true;
        record.emitterMatrix.SetTranslate(Vector3f(3, 1, -5));
        std::vector<LineVertex> v(8);
        ASSERT_EQ(8u, DrawParticleTrails(v.data(), v.size(), record, p));
        const Vector3f head = age > 100.0F ? Vector3f(0, 1, -5) : Vector3f(4, 1, -5);
        const Vector3f middle = (v[0].position + v[2].position) * 0.5F;
        EXPECT_NEAR(0.0F, Magnitude(middle - head), 1e-5F) << age;
    }
}

TEST(ParticleTrailStrip, ATrailWhosePointsAllCoincideIsWrittenFinite)
{
    // All points at one place made the trail's length 0 and every vertex's u and width 0 / 0.
    ParticleSystemParticles p;
    MakeTrails(p, {{{1, 1, -5}, {{1, 1, -5}, {1, 1, -5}, {1, 1, -5}}}});
    for (bool tile : {false, true})
    {
        ParticleTrailJobData record = MakeRecord();
        record.tileTexture = tile;
        std::vector<LineVertex> v(10);
        ASSERT_EQ(10u, DrawParticleTrails(v.data(), v.size(), record, p));
        for (const LineVertex& vertex : v)
        {
            EXPECT_EQ(0.0F, vertex.uv.x) << tile;
            for (int a = 0; a < 3; ++a)
                EXPECT_TRUE(std::isfinite(vertex.position[a])) << tile;
        }
    }
}
