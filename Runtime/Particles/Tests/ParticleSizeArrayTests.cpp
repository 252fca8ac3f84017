// Size over lifetime and by speed on the arrays a geometry job draws from: the curve's own value at
// each particle's age or speed (no sampled copy), the axes each setting scales, and the current size
// a script reads for a particle equal to the size its quad, its mesh copy and its trail are drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/Tests/ParticleGeometryTest.h"

namespace sizearrays
{
using Key = std::pair<float, float>;

AnimationCurve CurveOf(std::initializer_list<Key> keys)
{
    std::vector<AnimationCurve::Keyframe> frames;
    for (const Key& k : keys)
        frames.push_back(AnimationCurve::Keyframe(k.first, k.second));
    AnimationCurve curve;
    curve.Assign(frames.data(), frames.data() + frames.size());
    return curve;
}

// A curve of one mode: the max curve's keys, and the min curve's for two curves; two constants
// take the first key's value of each.
MinMaxCurve Curve(int16_t mode, std::initializer_list<Key> max, std::initializer_list<Key> min = {{0.0F, 0.0F}},
                  float scalar = 1.0F)
{
    MinMaxCurve c;
    c.minMaxState = mode;
    c.scalar = scalar;
    c.maxCurve = CurveOf(max);
    c.minCurve = CurveOf(min);
    c.RebuildOptimizedCurves();
    return c;
}

// A hump through three keys (the short, optimized form) whose middle lies off every 1/64 step.
MinMaxCurve Hump()
{
    return Curve(kMMCCurve, {{0.0F, 0.2F}, {0.37F, 1.7F}, {1.0F, 0.1F}});
}
// Five keys, dipping below 0 (the keys' own, slow form).
MinMaxCurve Wave()
{
    return Curve(kMMCCurve, {{0.0F, 1.0F}, {0.2F, -0.5F}, {0.45F, 2.0F}, {0.7F, 0.3F}, {1.0F, 1.5F}});
}
MinMaxCurve Between()
{
    return Curve(kMMCTwoCurves, {{0.0F, 2.0F}, {1.0F, 3.0F}}, {{0.0F, 0.5F}, {0.6F, 1.0F}, {1.0F, 0.0F}});
}
MinMaxCurve TwoConstants()
{
    return Curve(kMMCTwoConstants, {{0.0F, 4.0F}}, {{0.0F, 1.0F}}, 0.5F);
}

// n particles of stored sizes (1 + i, 2 + i, 3 + i), ages and speeds spread over and past the ranges.
void FillParticles(ParticleSystemParticles& p, size_t n, bool threeAxes)
{
    ASSERT_TRUE(p.array_reserve(32) && p.array_resize(n));
    if (threeAxes)
    {
        ASSERT_TRUE(p.SetUses3DSize());
    }
    for (size_t i = 0; i < n; ++i)
    {
        p.Float(kParticleAgePercent)[i] = float(i) * 100.0F / float(n - 1);
        p.Float(kParticleInvStartLifetime)[i] = 0.5F;
        p.Seeds()[i] = uint32_t(977 * i + 13);
        p.Float(kParticleVelocityX)[i] = float(i) * 0.7F;
        p.Float(kParticleVelocityY)[i] = 0.0F;
        p.Float(kParticleVelocityZ)[i] = 0.0F;
        // Part of the speed from the animated velocity.
        p.Float(kParticleModuleVelocityX)[i] = 0.0F;
        p.Float(kParticleModuleVelocityY)[i] = float(i) * 0.4F;
        p.Float(kParticleModuleVelocityZ)[i] = 0.0F;
        p.Float(kParticleSizeX)[i] = 1.0F + float(i);
        if (threeAxes)
        {
            p.Float(kParticleSizeY)[i] = 2.0F + float(i);
            p.Float(kParticleSizeZ)[i] = 3.0F + float(i);
        }
    }
}

float Speed(const ParticleSystemParticles& p, size_t i)
{
    const float x = p.Float(kParticleVelocityX)[i] + p.Float(kParticleModuleVelocityX)[i];
    const float y = p.Float(kParticleVelocityY)[i] + p.Float(kParticleModuleVelocityY)[i];
    return std::sqrt(x * x + y * y);
}

struct ArrayCase
{
    const char* name;
    bool threeSizes, separate;
    bool bySpeed;
    MinMaxCurve (*x)();
    MinMaxCurve (*y)();
    MinMaxCurve (*z)();
    Vector2f range;
};

// Each axis of the arrays is its stored size times max(0, the driving curve at the particle's age
// (or speed through the range) with its random factor), bit for bit; the axes a setting does not
// scale are untouched; and a record of the particle gets the same through the single form.
TEST(ParticleSizeArrays, EachAxisIsScaledByItsCurvesOwnValueAndTheSingleFormAgrees)
{
    const ArrayCase cases[] = {
        {"one curve over the life, 3D sizes: every axis by it", true, false, false, Hump, Wave, Wave, {}},
        {"separate axes without 3D sizes: x alone, by the first curve", false, true, false, Hump, Wave, Wave, {}},
        {"separate axes with 3D sizes", true, true, false, Hump, Wave, Between, {}},
        {"two constants and two curves", true, true, false, TwoConstants, Between, Hump, {}},
        {"by speed through (1, 6)", true, true, true, Hump, Wave, Between, {1.0F, 6.0F}},
        {"by speed, one curve without 3D sizes", false, false, true, Wave, Hump, Hump, {0.0F, 10.0F}},
        {"by speed over a range of no width: a step at its end", true, false, true, Hump, Hump, Hump, {3.0F, 3.0F}},
    };
    const size_t n = 13;
    for (const ArrayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemParticles p;
        FillParticles(p, n, c.threeSizes);
        SizeModule overLifetime;
        SizeBySpeedModule bySpeed;
        MinMaxCurve* curves[3] = {c.bySpeed ? &bySpeed.curve : &overLifetime.curve,
                                  c.bySpeed ? &bySpeed.y : &overLifetime.y, c.bySpeed ? &bySpeed.z : &overLifetime.z};
        *curves[0] = c.x();
        *curves[1] = c.y();
        *curves[2] = c.z();
        overLifetime.enabled = !c.bySpeed;
        overLifetime.separateAxes = bySpeed.separateAxes = c.separate;
        bySpeed.enabled = c.bySpeed;
        bySpeed.range = c.range;

        // The stored sizes copied out, as drawing copies them; axes without 3D sizes hold a mark.
        const int streams[3] = {kParticleSizeX, kParticleSizeY, kParticleSizeZ};
        std::vector<float> arrays[3];
        float* sizes[3];
        for (int a = 0; a < 3; ++a)
        {
            arrays[a].assign(n, -7.0F);
            if (a == 0 || c.threeSizes)
                memcpy(arrays[a].data(), p.Float(streams[a]), n * sizeof(float));
            sizes[a] = arrays[a].data();
        }
        if (c.bySpeed)
            bySpeed.Update(p, sizes, n);
        else
            overLifetime.Update(p, sizes, n);

        std::vector<ParticleSystemParticle> records(n);
        p.CopyToArrayAOS(records.data(), int(n), 0);
        for (size_t i = 0; i < n; ++i)
        {
            const float age = p.Float(kParticleAgePercent)[i] * 0.01F;
            const float speed = Speed(p, i);
            const uint32_t salt = c.bySpeed ? 0xF3857F6Fu : 0x8D2C8431u;
            const float r = ParticleRandomValue(p.Seeds()[i], salt);
            float t = age;
            if (c.bySpeed)
                t = c.range.x == c.range.y ? (speed >= c.range.y ? 1.0F : 0.0F)
                                           : std::clamp((speed - c.range.x) / (c.range.y - c.range.x), 0.0F, 1.0F);
            Vector3f single = records[i].size;
            if (c.bySpeed)
                bySpeed.UpdateSingle(records[i], c.threeSizes, single);
            else
                overLifetime.UpdateSingle(records[i], c.threeSizes, single);
            for (int a = 0; a < 3; ++a)
            {
                if (a != 0 && !c.threeSizes)
                {
                    EXPECT_EQ(-7.0F, arrays[a][i]) << "axis " << a << " is not scaled without 3D sizes";
                    continue;
                }
                const MinMaxCurve& driving = *curves[c.separate ? a : 0];
                const float stored = records[i].size[a];
                const float factor = std::max(0.0F, driving.Evaluate(t, r));
                // The speed's mapping rounds differently here: the drawn size is within a few
                // steps of the last place; the age's is the very value.
                if (c.bySpeed)
                    EXPECT_NEAR(stored * factor, arrays[a][i], 1e-5F * std::fabs(stored) * 4.0F)
                        << "particle " << i << " axis " << a;
                else
                    EXPECT_EQ(stored * factor, arrays[a][i]) << "particle " << i << " axis " << a;
                EXPECT_GE(arrays[a][i], 0.0F);
                // The record's age comes back from its lifetimes: the same within rounding.
                EXPECT_NEAR(arrays[a][i], single[a], 2e-5F * std::max(1.0F, std::fabs(arrays[a][i])))
                    << "particle " << i << " axis " << a;
            }
        }
    }
}

// The ends of the life, a record whose start lifetime is 0, and a constant below 0.
TEST(ParticleSizeArrays, TheEndsOfTheLifeAndAConstantBelowZero)
{
    SizeModule size;
    size.enabled = true;
    size.curve = Hump();
    ParticleSystemParticle record = {};
    record.size = Vector3f(2, 2, 2);
    record.startLifetime = record.lifetime = 3.0F;
    Vector3f got = record.size;
    size.UpdateSingle(record, false, got);
    EXPECT_EQ(2.0F * 0.2F, got.x) << "born: the curve at 0";
    record.lifetime = 0.0F;
    got = record.size;
    size.UpdateSingle(record, false, got);
    EXPECT_FLOAT_EQ(2.0F * 0.1F, got.x) << "at death: the curve at 1";
    record.startLifetime = 0.0F;
    got = record.size;
    size.UpdateSingle(record, true, got);
    EXPECT_EQ(Vector3f(0.4F, 0.4F, 0.4F), got) << "no start lifetime: time 0, every axis by the one curve";

    SizeBySpeedModule bySpeed;
    bySpeed.enabled = true;
    bySpeed.curve = ConstantCurve(-1.0F);
    record.velocity = Vector3f(3, 0, 0);
    got = record.size;
    bySpeed.UpdateSingle(record, false, got);
    EXPECT_EQ(0.0F, got.x);
    ParticleSystemParticles p;
    FillParticles(p, 4, false);
    std::vector<float> x(4, 5.0F);
    float* sizes[3] = {x.data(), nullptr, nullptr};
    bySpeed.Update(p, sizes, 4);
    EXPECT_EQ(std::vector<float>(4, 0.0F), x);
}
} // namespace sizearrays

namespace particlegeometry
{
namespace
{
struct DrawCase
{
    const char* name;
    int renderMode;
    bool trails;
    bool threeSizes;
};

class ParticleDrawnSizeTest : public ParticleGeometryTest
{
protected:
    // Four particles of their own sizes, ages and speeds, each with a trail point 2 units behind it
    // along x (particle i at (2, 3i, 0)), scaled by both size modules with curves per axis.
    ParticleSystem& MakeSized(const DrawCase& c)
    {
        ParticleSystem& system = MakeSystem(kCount, c.renderMode);
        SizeModule& overLifetime = system.GetSizeModule();
        overLifetime.enabled = true;
        overLifetime.separateAxes = true;
        overLifetime.curve = sizearrays::Hump();
        overLifetime.y = sizearrays::Wave();
        overLifetime.z = sizearrays::Between();
        SizeBySpeedModule& bySpeed = system.GetSizeBySpeedModule();
        bySpeed.enabled = true;
        bySpeed.separateAxes = true;
        bySpeed.curve = sizearrays::Between();
        bySpeed.y = sizearrays::Hump();
        bySpeed.z = sizearrays::TwoConstants();
        bySpeed.range = Vector2f(0.5F, 4.0F);
        ParticleSystemParticles& p = system.GetParticles();
        if (c.threeSizes)
        {
            EXPECT_TRUE(p.SetUses3DSize());
        }
        const float ages[kCount] = {0.0F, 23.7F, 61.3F, 99.0F};
        for (size_t i = 0; i < kCount; ++i)
        {
            p.Float(kParticlePositionX)[i] = c.trails ? 2.0F : 0.0F;
            p.Float(kParticlePositionY)[i] = c.trails ? 3.0F * float(i) : 0.0F;
            p.Float(kParticlePositionZ)[i] = 0.0F;
            p.Float(kParticleRotationZ)[i] = 0.0F;
            p.Float(kParticleAgePercent)[i] = ages[i];
            p.Float(kParticleInvStartLifetime)[i] = 0.25F;
            p.Float(kParticleVelocityX)[i] = 0.0F;
            p.Float(kParticleVelocityY)[i] = 0.9F * float(i);
            p.Float(kParticleVelocityZ)[i] = 0.0F;
            p.Float(kParticleModuleVelocityZ)[i] = 0.6F * float(i);
            p.Seeds()[i] = uint32_t(31337 + 101 * i);
            p.Float(kParticleSizeX)[i] = 0.5F + 0.25F * float(i);
            if (c.threeSizes)
            {
                p.Float(kParticleSizeY)[i] = 0.75F + 0.5F * float(i);
                p.Float(kParticleSizeZ)[i] = 1.25F - 0.25F * float(i);
            }
        }
        if (c.trails)
        {
            system.GetTrailModule().enabled = true;
            EXPECT_TRUE(p.SetUsesTrails());
            ParticleTrails& trails = p.Trails();
            for (size_t i = 0; i < kCount; ++i)
            {
                trails.points[i * trails.maxPoints] = ParticleTrailPoint{Vector3f(0, 3.0F * float(i), 0), 0.0F};
                trails.firstIndex[i] = trails.lastIndex[i] = 0;
                trails.pointCount[i] = 1;
            }
            system.GetTrailModule().UpdateStripLength(p);
        }
        ParticleSystemRendererData& data = Renderer(system).GetDataForWrite();
        // No screen-size limit on the quads.
        data.maxParticleSize = 1000.0F;
        data.useCustomVertexStreams = true;
        data.vertexStreamMask = kParticleStreamPosition | kParticleStreamSize;
        return system;
    }
    // What a script reads: the particles as records (GetParticles), each's current size as the
    // size calls make it.
    static std::vector<Vector3f> ScriptSizes(ParticleSystem& system)
    {
        std::vector<ParticleSystemParticle> records(system.GetParticleCount());
        system.GetParticles().CopyToArrayAOS(records.data(), int(records.size()), 0);
        ParticleDrawModules modules;
        modules.From(system);
        std::vector<Vector3f> out;
        for (const ParticleSystemParticle& r : records)
        {
            // GetCurrentSize3D; GetCurrentSize reads x alone, the same.
            Vector3f s = modules.Size(r, true);
            EXPECT_EQ(s.x, modules.Size(r, false).x);
            if (!system.GetParticles().Uses3DSize())
                s.y = s.z = s.x;
            out.push_back(s);
        }
        return out;
    }
    std::vector<uint8_t> Vertices(ParticleSystem& system, uint64_t offset, uint64_t bytes)
    {
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        if (chunk == nullptr || chunk->vertices.size() < offset + bytes)
            return {};
        return std::vector<uint8_t>(chunk->vertices.begin() + ptrdiff_t(offset),
                                    chunk->vertices.begin() + ptrdiff_t(offset + bytes));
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

    static constexpr size_t kCount = 4;
};

void ExpectNearSize(float script, float drawn, const char* what, size_t i)
{
    EXPECT_NEAR(script, drawn, 2e-5F * std::max(1.0F, std::fabs(script))) << what << " of particle " << i;
}
} // namespace

// The current size a script reads for each particle is the size its quad (width and height, from
// the size stream), its mesh copy (the corners on each axis) and its trail (the strip's width) are
// drawn with, uniformly and per axis; and it is the curves' own value, not a sampled one.
TEST_F(ParticleDrawnSizeTest, AScriptsCurrentSizeIsTheSizeEachParticleIsDrawnWith)
{
    const DrawCase cases[] = {
        {"quads, one size", kParticleRenderBillboard, false, false},
        {"quads, sizes per axis", kParticleRenderBillboard, false, true},
        {"mesh copies, one size", kParticleRenderMesh, false, false},
        {"mesh copies, sizes per axis", kParticleRenderMesh, false, true},
        {"trails behind quads, sizes per axis", kParticleRenderBillboard, true, true},
        {"trails behind quads, one size", kParticleRenderBillboard, true, false},
        {"trails behind mesh copies, sizes per axis", kParticleRenderMesh, true, true},
    };
    const Vector3f corners[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Mesh* mesh = MakeTriangleMesh(corners);
    for (const DrawCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeSized(c);
        ParticleSystemRenderer& renderer = Renderer(system);
        if (c.renderMode == kParticleRenderMesh)
        {
            renderer.SetMesh(0, PPtr<Mesh>(mesh));
            renderer.UpdateCachedMesh();
        }
        Cull({&renderer});
        ParticleSystem::SyncJobs(true);
        const std::vector<Vector3f> script = ScriptSizes(system);
        ASSERT_EQ(kCount, script.size());
        const ParticleSystemFrameGeometry& g = renderer.GetFrameGeometry();

        // The curves' own values at the particles' ages and speeds (particle 1: 23.7 percent of its
        // life, off every 1/64 step of a sampled copy).
        const ParticleSystemParticles& p = system.GetParticles();
        const float speed = std::sqrt(0.81F + 0.36F);
        const float hump = std::max(0.0F, system.GetSizeModule().curve.Evaluate(0.237F, 0.0F));
        const float between = system.GetSizeBySpeedModule().curve.Evaluate(
            (speed - 0.5F) / 3.5F, ParticleRandomValue(p.Seeds()[1], 0xF3857F6Fu));
        EXPECT_NEAR(0.75F * hump * between, script[1].x, 1e-5F);

        if (c.trails)
        {
            const std::vector<LineVertex> v = TrailOf(system);
            ASSERT_EQ(6u * kCount, v.size());
            for (size_t i = 0; i < kCount; ++i)
            {
                const Vector3f& s = script[i];
                const float width = !c.threeSizes ? s.x
                                    : c.renderMode == kParticleRenderMesh ? std::cbrt(s.x * s.y * s.z)
                                                                          : std::sqrt(std::fabs(s.x * s.y));
                // The strip's first point: its two sides half the width above and below the trail.
                const float drawn = v[6 * i].position.y - v[6 * i + 2].position.y;
                ExpectNearSize(width, std::fabs(drawn), "trail width", i);
            }
        }
        else if (c.renderMode == kParticleRenderMesh)
        {
            ASSERT_TRUE(g.built);
            ASSERT_EQ(24u, g.vertexStride);
            const std::vector<uint8_t> bytes = Vertices(system, g.vertexByteOffset, kCount * 3 * 24);
            ASSERT_EQ(kCount * 3 * 24, bytes.size());
            for (size_t i = 0; i < kCount; ++i)
                for (int a = 0; a < 3; ++a)
                {
                    float f[3];
                    memcpy(f, bytes.data() + (i * 3 + size_t(a)) * 24, sizeof(f));
                    // Corner a of the copy lies on axis a, as far out as the size on that axis.
                    ExpectNearSize(script[i][a], f[a], "mesh axis", i);
                }
        }
        else
        {
            const std::vector<float> v = Floats(system);
            ASSERT_EQ(kCount * 4 * 6, v.size());
            for (size_t i = 0; i < kCount; ++i)
            {
                ExpectNearSize(script[i].x, v[i * 24 + 3], "quad width", i);
                ExpectNearSize(script[i].y, v[i * 24 + 4], "quad height", i);
            }
        }
        DestroySystem(system);
    }
    DestroySingleObject(mesh);
}
} // namespace particlegeometry
