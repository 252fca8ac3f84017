// Particle trails: the points the trail module records and expires in the update, the dead
// particles whose trails outlive them, and the strips the trail jobs write and the nodes draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Renderers/Tests/LineRenderTestDevice.h"

namespace
{
class TrailFixture : public ParticleFixture
{
protected:
    // count particles leaving the origin along z at 1 a second, living 4 s, with trails of half their
    // life whose points lie 0.25 apart; steps of 0.1 s.
    ParticleSystem& MakeTrailed(int count = 1)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        ParticleSystem& system = MakeQuietSystem();
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startSpeed.scalar = 1.0F;
        initial.startLifetime.scalar = 4.0F;
        TrailModule& trail = system.GetTrailModule();
        trail.enabled = true;
        trail.lifetime.scalar = 0.5F;
        trail.minVertexDistance = 0.25F;
        system.Play();
        // The first frame lists the system and gives its storage rings.
        Frame(0.1F);
        system.Emit(count);
        return system;
    }
    static const ParticleTrails& Trails(const ParticleSystem& system) { return system.GetParticles().Trails(); }
    static const ParticleTrailPoint& Oldest(const ParticleSystem& system, size_t i)
    {
        const ParticleTrails& t = Trails(system);
        return t.points[i * t.maxPoints + t.firstIndex[i]];
    }
    static const ParticleTrailPoint& Newest(const ParticleSystem& system, size_t i)
    {
        const ParticleTrails& t = Trails(system);
        return t.points[i * t.maxPoints + t.lastIndex[i]];
    }
};
} // namespace

// A point each time the particle is more than the minimum distance from its newest one, stamped
// with the module's clock; the ring doubles when it fills, and points older than the trail's
// lifetime (half of 4 s) leave from the oldest end.
TEST_F(TrailFixture, PointsFollowTheParticlePastTheMinimumDistanceAndExpireAfterTheirLifetime)
{
    ParticleSystem& system = MakeTrailed();
    ASSERT_TRUE(system.GetParticles().UsesTrails());
    EXPECT_EQ(4u, Trails(system).maxPoints);
    for (int f = 0; f < 10; ++f)
        Frame(0.1F);
    // At 0.1, 0.4, 0.7 and 1.0 along z.
    ASSERT_EQ(4u, Trails(system).pointCount[0]);
    EXPECT_NEAR(0.1F, Oldest(system, 0).position.z, 1e-4F);
    EXPECT_NEAR(1.0F, Newest(system, 0).position.z, 1e-4F);
    EXPECT_NEAR(1.0F, Newest(system, 0).time - Oldest(system, 0).time + 0.1F, 1e-4F);
    // 2 (4 + 1) + 2 vertices for the strip of 4 points behind the particle.
    EXPECT_EQ(12u, system.GetTrailModule().GetStripVertexCount());
    for (int f = 0; f < 15; ++f)
        Frame(0.1F);
    // 2.5 s along: the points of 0.1 and 0.4 are older than 2 s, seven are left in a ring of 8.
    EXPECT_EQ(8u, Trails(system).maxPoints);
    ASSERT_EQ(7u, Trails(system).pointCount[0]);
    EXPECT_NEAR(0.7F, Oldest(system, 0).position.z, 1e-4F);
    EXPECT_NEAR(2.5F, Newest(system, 0).position.z, 1e-4F);
    EXPECT_EQ(2u * 7u + 4u, system.GetTrailModule().GetStripVertexCount());
}

// Unbounded trail rings: a long-lived trail with no minimum distance doubled every particle's ring
// each time it filled. The ring stops at its cap and keeps the newest points.
TEST_F(TrailFixture, AFullRingAtItsCapDropsTheOldestPointForTheNewOne)
{
    ParticleSystem& system = MakeTrailed();
    system.GetParticles().Float(kParticleInvStartLifetime)[0] = 1.0F / 1000.0F;
    TrailModule& trail = system.GetTrailModule();
    trail.lifetime.scalar = 1.0F;
    trail.minVertexDistance = 0.0F;
    const uint64_t cap = TrailModule::kMaxPointsPerParticle;
    for (uint64_t f = 0; f < cap + 100; ++f)
        Frame(0.1F);
    EXPECT_EQ(cap, Trails(system).maxPoints);
    ASSERT_EQ(cap, Trails(system).pointCount[0]);
    const float z = system.GetParticles().Float(kParticlePositionZ)[0];
    EXPECT_NEAR(z, Newest(system, 0).position.z, 1e-3F);
    // One point a step of 0.1: the oldest kept is cap - 1 steps behind the newest.
    EXPECT_NEAR(float(cap - 1) * 0.1F, Newest(system, 0).position.z - Oldest(system, 0).position.z, 0.05F);
    EXPECT_NEAR(float(cap - 1) * 0.1F, Newest(system, 0).time - Oldest(system, 0).time, 0.05F);
    EXPECT_EQ(2u * cap + 4u, trail.GetStripVertexCount());
}

// The ratio picks the particles that carry trails, the same ones every step; a still particle keeps
// one point; a module turned off empties every ring.
TEST_F(TrailFixture, TheRatioPicksTheTrailedParticlesAndAModuleTurnedOffEmptiesTheRings)
{
    const struct
    {
        float ratio;
        size_t low, high;
    } cases[] = {{0.0F, 0, 0}, {1.0F, 16, 16}, {0.5F, 3, 13}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ratio);
        ParticleSystem& system = MakeTrailed(16);
        system.GetTrailModule().ratio = c.ratio;
        std::vector<bool> trailed(16);
        size_t count = 0;
        for (int f = 0; f < 8; ++f)
        {
            Frame(0.1F);
            for (size_t i = 0; i < 16; ++i)
            {
                const bool has = Trails(system).pointCount[i] != 0;
                if (f == 0)
                    trailed[i] = has;
                EXPECT_EQ(trailed[i], has) << i << " in frame " << f;
            }
        }
        for (size_t i = 0; i < 16; ++i)
            count += trailed[i] ? 1 : 0;
        EXPECT_GE(count, c.low);
        EXPECT_LE(count, c.high);
        system.GetTrailModule().enabled = false;
        Frame(0.1F);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(0u, Trails(system).pointCount[i]) << i;
        system.Stop(kStopEmittingAndClear);
    }
    ParticleSystem& still = MakeTrailed();
    still.GetParticles().Float(kParticleVelocityZ)[0] = 0.0F;
    for (int f = 0; f < 5; ++f)
        Frame(0.1F);
    EXPECT_EQ(1u, Trails(still).pointCount[0]);
    EXPECT_EQ(6u, still.GetTrailModule().GetStripVertexCount());
}

// A particle dies at 0.5 s. Dying with it, its trail goes at once; outliving it, the dead particle
// stands where it died, gets no new point, and leaves once its last point (0.25 s) has expired.
TEST_F(TrailFixture, ADeadParticleWhoseTrailOutlivesItStandsStillUntilTheTrailIsGone)
{
    for (bool dies : {true, false})
    {
        SCOPED_TRACE(dies ? "dies with it" : "outlives it");
        ParticleSystem& system = MakeTrailed();
        system.GetParticles().Float(kParticleInvStartLifetime)[0] = 2.0F;
        system.GetTrailModule().dieWithParticles = dies;
        system.GetTrailModule().minVertexDistance = 0.0F;
        for (int f = 0; f < 6; ++f)
            Frame(0.1F);
        if (dies)
        {
            EXPECT_EQ(0u, system.GetParticleCount());
            continue;
        }
        ASSERT_EQ(1u, system.GetParticleCount());
        const float diedAt = system.GetParticles().Float(kParticlePositionZ)[0];
        const uint64_t points = Trails(system).pointCount[0];
        EXPECT_NEAR(0.5F, diedAt, 0.11F);
        Frame(0.1F);
        ASSERT_EQ(1u, system.GetParticleCount());
        EXPECT_EQ(diedAt, system.GetParticles().Float(kParticlePositionZ)[0]);
        EXPECT_LT(Trails(system).pointCount[0], points) << "no new point, the old ones expire";
        for (int f = 0; f < 4; ++f)
            Frame(0.1F);
        EXPECT_EQ(0u, system.GetParticleCount());
        system.Stop(kStopEmittingAndClear);
    }
}

namespace
{
class TrailGeometryTest : public LineRenderingFixture
{
protected:
    void SetUp() override
    {
        LineRenderingFixture::SetUp();
        m_Clock = std::make_unique<ScopedParticleTime>();
        m_Camera = &MakeCamera();
        TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, -10));
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        m_Clock.reset();
        LineRenderingFixture::TearDown();
    }
    // One red particle of size 1 at (2, 0, 0) whose trail holds the point (0, 0, 0).
    ParticleSystem& MakeTrailed(int renderMode)
    {
        ParticleSystem& system = *MakeObject("Particles", "ParticleSystem").QueryComponent<ParticleSystem>();
        system.Stop(kStopEmittingAndClear);
        system.GetShapeModule().enabled = false;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetInitialModule().startColor.maxColor = ColorRGBA32(255, 0, 0, 255);
        system.GetTrailModule().enabled = true;
        system.Emit(1);
        ParticleSystemParticles& particles = system.GetParticles();
        EXPECT_TRUE(particles.SetUsesTrails());
        particles.Float(kParticlePositionX)[0] = 2.0F;
        ParticleTrails& trails = particles.Trails();
        trails.points[0] = ParticleTrailPoint{Vector3f(0, 0, 0), 0.0F};
        trails.firstIndex[0] = trails.lastIndex[0] = 0;
        trails.pointCount[0] = 1;
        system.GetTrailModule().UpdateStripLength(particles);
        Renderer(system).GetDataForWrite().renderMode = uint16_t(renderMode);
        return system;
    }
    static ParticleSystemRenderer& Renderer(ParticleSystem& system)
    {
        return *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    }
    void Cull(std::vector<BaseRenderer*> renderers)
    {
        GlobalCallbacks::Get().rendererCullingOutputReady[kRendererParticleSystem].Invoke(
            renderers.data(), renderers.size(), m_Camera, m_Camera->GetWorldToCameraMatrix());
        ParticleSystem::SyncJobs(true);
    }
    std::vector<LineVertex> TrailOf(ParticleSystem& system)
    {
        const ParticleSystemFrameGeometry& g = Renderer(system).GetFrameGeometry();
        const LineTestVBO::StoredChunk* chunk = m_Device.VBO().Find(g.trailChunk.chunkId);
        std::vector<LineVertex> out(g.trailVertexCount);
        if (chunk == nullptr || chunk->vertices.size() < g.trailVertexByteOffset + out.size() * sizeof(LineVertex))
            return {};
        memcpy(static_cast<void*>(out.data()), chunk->vertices.data() + g.trailVertexByteOffset,
               out.size() * sizeof(LineVertex));
        return out;
    }

    std::unique_ptr<ScopedParticleTime> m_Clock;
    Camera* m_Camera = nullptr;
};
} // namespace

// The strip runs from the particle (u 0) to its oldest point (u 1, or the length when tiled), as wide
// as the particle times the width over the trail, in the particle's colour times the trail's; the
// ends are written twice so that strips of consecutive particles join without a visible triangle.
TEST_F(TrailGeometryTest, AStripRunsFromTheParticleBackToItsOldestPointInItsWidthAndColours)
{
    const struct
    {
        int textureMode;
        float width;
        bool inherit;
        ColorRGBA32 trailColor, expected;
    } cases[] = {
        {kParticleTrailTextureStretch, 1.0F, true, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 0, 0, 255)},
        {kParticleTrailTextureTile, 0.5F, false, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)},
        // Each channel keeps the high byte of its product.
        {kParticleTrailTextureStretch, 1.0F, false, ColorRGBA32(128, 0, 64, 255), ColorRGBA32(128, 0, 64, 255)},
        {kParticleTrailTextureStretch, 1.0F, true, ColorRGBA32(128, 0, 64, 255), ColorRGBA32(128, 0, 0, 255)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.textureMode << " " << c.width << " " << c.inherit);
        ParticleSystem& system = MakeTrailed(kParticleRenderBillboard);
        TrailModule& trail = system.GetTrailModule();
        trail.textureMode = c.textureMode;
        trail.widthOverTrail.scalar = c.width;
        trail.inheritParticleColor = c.inherit;
        trail.colorOverTrail.maxColor = c.trailColor;
        Cull({&Renderer(system)});
        EXPECT_EQ(1, system.GetParticles().refCount.load());
        const std::vector<LineVertex> v = TrailOf(system);
        ASSERT_EQ(6u, v.size());
        const float h = 0.5F * c.width;
        const float uEnd = c.textureMode == kParticleTrailTextureTile ? 2.0F : 1.0F;
        const float x[6] = {2, 2, 2, 0, 0, 0};
        const float u[6] = {0, 0, 0, uEnd, uEnd, uEnd};
        const float v1[6] = {1, 1, 0, 1, 0, 0};
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_NEAR(x[k], v[size_t(k)].position.x, 1e-4F) << k;
            EXPECT_NEAR(h, std::fabs(v[size_t(k)].position.y), 1e-4F) << k;
            EXPECT_NEAR(0.0F, v[size_t(k)].position.z, 1e-4F) << k;
            EXPECT_NEAR(u[k], v[size_t(k)].uv.x, 1e-5F) << k;
            EXPECT_EQ(v1[k], v[size_t(k)].uv.y) << k;
            EXPECT_EQ(c.expected.r, v[size_t(k)].color.r) << k;
            EXPECT_EQ(c.expected.g, v[size_t(k)].color.g) << k;
            EXPECT_EQ(c.expected.b, v[size_t(k)].color.b) << k;
        }
        // The two sides of the strip lie opposite each other.
        EXPECT_NEAR(-v[1].position.y, v[2].position.y, 1e-5F);
        EXPECT_NEAR(-v[3].position.y, v[4].position.y, 1e-5F);
        system.Stop(kStopEmittingAndClear);
    }
}

// A system that draws no particles still has its trail built and drawn, through the trail material's
// instance only, in one draw of 24-byte vertices for every system of the run.
TEST_F(TrailGeometryTest, TrailsOfSystemsWithAndWithoutParticlesShareOneDrawOfTheTrailMaterial)
{
    ParticleSystem& hidden = MakeTrailed(kParticleRenderNone);
    ParticleSystem& shown = MakeTrailed(kParticleRenderBillboard);
    Cull({&Renderer(hidden), &Renderer(shown)});
    EXPECT_FALSE(Renderer(hidden).GetFrameGeometry().built);
    EXPECT_EQ(6u, Renderer(hidden).GetFrameGeometry().trailVertexCount);
    EXPECT_EQ(1, hidden.GetParticles().refCount.load());
    EXPECT_EQ(1, shown.GetParticles().refCount.load());
    EXPECT_EQ(6u * sizeof(LineVertex), Renderer(shown).GetFrameGeometry().trailVertexByteOffset);
    RenderNodeQueue queue(kMemTempAlloc);
    BaseRenderer* renderers[2] = {&Renderer(hidden), &Renderer(shown)};
    AddRenderersToRenderNodeQueue(renderers, 2, queue);
    ASSERT_EQ(2u, queue.GetNodeCount());
    ChannelAssigns channels;
    const BatchInstanceData trailsOnly[2] = {{0, 1}, {1, 1}};
    RenderMultipleData run;
    run.instances = trailsOnly;
    run.count = 2;
    queue.GetNode(0).renderMultipleCallback(queue, run, channels);
    ASSERT_EQ(1u, m_Device.VBO().draws.size());
    EXPECT_EQ(24u, m_Device.VBO().draws[0].stride);
    ASSERT_EQ(2u, m_Device.VBO().draws[0].ranges.size());
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(6u, m_Device.VBO().draws[0].ranges[size_t(k)].vertexCount) << k;
        // As the byte offset of its first vertex in the chunk.
        EXPECT_EQ(6u * 24u * uint32_t(k), m_Device.VBO().draws[0].ranges[size_t(k)].baseVertex +
                                              m_Device.VBO().draws[0].ranges[size_t(k)].firstVertex)
            << k;
    }
    // The particle material's instance of the None system draws nothing.
    m_Device.VBO().draws.clear();
    queue.GetNode(0).renderCallback(queue, 0, channels, 0);
    EXPECT_TRUE(m_Device.VBO().draws.empty());
    queue.Cleanup();
}

// Room for fewer vertices than a strip needs (the particles changed after the count) leaves the strip
// out and the room degenerate rather than unwritten.
TEST(ParticleTrailGeometry, AStripThatDoesNotFitIsLeftOutAndItsRoomZeroed)
{
    ParticleSystemParticles particles;
    ASSERT_TRUE(particles.array_reserve(4));
    ASSERT_TRUE(particles.array_resize(1));
    ASSERT_TRUE(particles.SetUsesTrails());
    for (int s : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleSizeX, kParticleAgePercent})
        particles.Float(s)[0] = s == kParticleSizeX ? 1.0F : 0.0F;
    particles.Colors()[0] = ColorRGBA32(255, 255, 255, 255);
    particles.Seeds()[0] = 7;
    ParticleTrails& trails = particles.Trails();
    trails.points[0] = ParticleTrailPoint{Vector3f(0, 1, 0), 0.0F};
    trails.firstIndex[0] = trails.lastIndex[0] = 0;
    trails.pointCount[0] = 1;
    ParticleTrailJobData record;
    record.lineMatrix.SetTranslate(Vector3f(0, 0, -10));
    record.invViewMatrix.SetTranslate(Vector3f(0, 0, 10));
    record.emitterMatrix.SetIdentity();
    std::vector<LineVertex> out(8);
    memset(static_cast<void*>(out.data()), 0xAB, out.size() * sizeof(LineVertex));
    EXPECT_EQ(0u, DrawParticleTrails(out.data(), 5, record, particles));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(0.0F, out[size_t(k)].position.x) << k;
    EXPECT_EQ(6u, DrawParticleTrails(out.data(), 8, record, particles));
    // The spare room repeats the last vertex.
    EXPECT_EQ(out[5].position.y, out[7].position.y);
    EXPECT_EQ(out[5].uv.y, out[7].uv.y);
    for (const LineVertex& v : out)
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
}

// With sizes along three axes the trail is as wide as the particle's y and x sizes (their geometric
// mean; with meshes, of all three), each axis scaled by its own size over lifetime curve.
TEST_F(TrailGeometryTest, ATrailIsAsWideAsTheParticlesSizesScaledAxisByAxis)
{
    for (int mode : {kParticleRenderBillboard, kParticleRenderMesh})
    {
        SCOPED_TRACE(mode);
        ParticleSystem& system = MakeTrailed(mode);
        SizeModule& size = system.GetSizeModule();
        size.enabled = true;
        size.separateAxes = true;
        for (MinMaxCurve* axis : {&size.curve, &size.y, &size.z})
            axis->minMaxState = kMMCScalar;
        size.curve.scalar = 1.0F;
        size.y.scalar = 0.25F;
        size.z.scalar = 0.125F;
        ParticleSystemParticles& p = system.GetParticles();
        ASSERT_TRUE(p.SetUses3DSize());
        p.Float(kParticleSizeY)[0] = 4.0F;
        p.Float(kParticleSizeZ)[0] = 8.0F;
        Cull({&Renderer(system)});
        const std::vector<LineVertex> v = TrailOf(system);
        ASSERT_EQ(6u, v.size());
        for (size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(0.5F, std::fabs(v[k].position.y), 1e-4F) << k;
        system.Stop(kStopEmittingAndClear);
    }
}
