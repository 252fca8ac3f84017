// Colours are tinted four particles at a time where the gradients allow it, and the quad and
// trail writers tint the particles they write in batches; each must end with the bytes that the
// one-particle tint gives it, whatever its time, seed and gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleQuadWriter.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
const size_t kCount = 4 * 64 + 3;

// Colour keys at 0, 0.3 and 1 and alpha keys at 0 and 0.6 (not the colour keys' times).
void Warm(Gradient& g)
{
    const Gradient::ColorKey keys[3] = {
        {ColorRGBAf(1, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 0.8F, 0.1F, 1), 0.3F}, {ColorRGBAf(0, 0.2F, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {0.1F, 0.6F}};
    g.SetKeys(keys, 3, alphas, 2);
}

// Five keys, the alpha keys at the colour keys' times.
void Banded(Gradient& g)
{
    Gradient::ColorKey keys[5];
    Gradient::AlphaKey alphas[5];
    for (int k = 0; k < 5; ++k)
    {
        const float t = k == 4 ? 1.0F : 0.1F + 0.2F * float(k);
        keys[k] = {ColorRGBAf(float(k % 2), 0.25F * float(k), 1.0F - 0.2F * float(k), 1), t};
        alphas[k] = {0.2F * float(k) + 0.1F, t};
    }
    g.SetKeys(keys, 5, alphas, 5);
}

void FillColourStorage(ParticleSystemParticles& p)
{
    ASSERT_TRUE(p.array_resize(kCount));
    for (int s = 0; s < kParticleStreamCount; ++s)
        if (p.IsStreamPresent(s))
            memset(p.Float(s), 0, kCount * sizeof(float));
    for (size_t i = 0; i < kCount; ++i)
    {
        // Ages over and past the life (a NaN among them), exact key times, speeds of 0 to about 3.
        float age = float(i % 131) * 0.9F - 5.0F;
        if (i % 37 == 5)
            age = std::nanf("");
        if (i % 41 == 7)
            age = 30.0F;
        p.Float(kParticleAgePercent)[i] = age;
        p.Float(kParticleVelocityX)[i] = float(i % 29) * 0.1F;
        p.Float(kParticleModuleVelocityY)[i] = float(i % 7) * 0.05F;
        p.Seeds()[i] = uint32_t(i * 2654435761u + 17u);
    }
}

std::vector<ColorRGBA32> StartColours()
{
    std::vector<ColorRGBA32> c(kCount);
    for (size_t i = 0; i < kCount; ++i)
        c[i] = ColorRGBA32(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 1), uint8_t(i % 2 ? 255 : i));
    return c;
}

// Every gradient setting the modules take four at a time, and a stepped one they take one at a time.
struct Setting
{
    const char* name;
    void (*set)(MinMaxGradient&);
};
const Setting kSettings[] = {
    {"one gradient", [](MinMaxGradient& g) { g.minMaxState = kMMGGradient; Warm(g.maxGradient); }},
    {"two gradients",
     [](MinMaxGradient& g)
     {
         g.minMaxState = kMMGRandomBetweenTwoGradients;
         Warm(g.maxGradient);
         Banded(g.minGradient);
     }},
    {"two gradients, stored key times out of order",
     [](MinMaxGradient& g)
     {
         g.minMaxState = kMMGRandomBetweenTwoGradients;
         Banded(g.maxGradient);
         g.maxGradient.m_ColorTimes[2] = 60000;
         g.maxGradient.m_AlphaTimes[1] = 65535;
         Warm(g.minGradient);
         g.minGradient.m_ColorTimes[1] = g.minGradient.m_ColorTimes[2];
     }},
    {"stepped gradient",
     [](MinMaxGradient& g)
     {
         g.minMaxState = kMMGGradient;
         Banded(g.maxGradient);
         g.maxGradient.m_Mode = kGradientModeFixed;
     }},
};
} // namespace

TEST(ParticleColourLanes, AStorageTintedInGroupsHasTheBytesOfEachParticleTintedAlone)
{
    ParticleSystemParticles p;
    FillColourStorage(p);
    const std::vector<ColorRGBA32> start = StartColours();
    // Speeds below, inside and above a range, and a range of no width (a step at its end).
    const Vector2f ranges[2] = {Vector2f(0.5F, 2.5F), Vector2f(1.2F, 1.2F)};
    for (const Setting& setting : kSettings)
        for (const Vector2f& range : ranges)
        {
            ColorModule lifetime;
            lifetime.enabled = true;
            setting.set(lifetime.gradient);
            ColorBySpeedModule speed;
            speed.enabled = true;
            speed.range = range;
            setting.set(speed.gradient);

            std::vector<ColorRGBA32> byAge = start, bySpeed = start;
            lifetime.Update(p, byAge.data());
            speed.Update(p, bySpeed.data());
            size_t tinted = 0, tintedBySpeed = 0;
            for (size_t i = 0; i < kCount; ++i)
            {
                const ColorRGBA32 age = lifetime.Tint(start[i], p.Float(kParticleAgePercent)[i], p.Seeds()[i]);
                const ColorRGBA32 fast = speed.Tint(start[i], ParticleSpeed(p, i), p.Seeds()[i]);
                ASSERT_EQ(age.GetPacked(), byAge[i].GetPacked()) << setting.name << ", by age, particle " << i;
                ASSERT_EQ(fast.GetPacked(), bySpeed[i].GetPacked())
                    << setting.name << ", by speed over " << range.x << " ... " << range.y << ", particle " << i;
                tinted += age != start[i] ? 1 : 0;
                tintedBySpeed += fast != start[i] ? 1 : 0;
            }
            // The gradients change most colours: equal outputs are not untouched inputs.
            EXPECT_LT(kCount / 2, tinted) << setting.name;
            EXPECT_LT(kCount / 2, tintedBySpeed) << setting.name;
        }
}

namespace
{
// The colour module settings a writer tints with: either module alone and both.
struct Modules
{
    const char* name;
    bool lifetime, speed;
};
const Modules kModules[] = {{"over lifetime", true, false}, {"by speed", false, true}, {"both", true, true}};

void SetModules(ParticleDrawModules& m, const Setting& setting, const Modules& on)
{
    m.colorOverLifetime.enabled = on.lifetime;
    setting.set(m.colorOverLifetime.gradient);
    m.colorBySpeed.enabled = on.speed;
    m.colorBySpeed.range = Vector2f(0.5F, 2.5F);
    setting.set(m.colorBySpeed.gradient);
}

// The storage's colours replaced by the colour each particle is drawn with, one particle at a time,
// so that a writer with the colour modules off puts down what it puts down with them on.
void TintStorageOneAtATime(ParticleSystemParticles& p, const ParticleDrawModules& m)
{
    std::vector<ColorRGBA32> tinted(p.array_size());
    for (size_t i = 0; i < tinted.size(); ++i)
        tinted[i] = m.Color(p, i);
    memcpy(static_cast<void*>(p.Colors()), tinted.data(), tinted.size() * sizeof(ColorRGBA32));
}

void SetStartColours(ParticleSystemParticles& p)
{
    const std::vector<ColorRGBA32> start = StartColours();
    memcpy(static_cast<void*>(p.Colors()), start.data(), kCount * sizeof(ColorRGBA32));
}
} // namespace

// The quad writers tint the particles they are about to write in batches; the vertices must hold
// the bytes of each particle tinted alone, in storage and in draw order, over more than one batch.
TEST(ParticleColourLanes, QuadsTintedInBatchesHoldTheColoursOfEachParticleTintedAlone)
{
    ParticleSystemParticles p;
    FillColourStorage(p);
    for (size_t i = 0; i < kCount; ++i)
    {
        p.Float(kParticlePositionX)[i] = float(int(i * 37 % 101) - 50) * 0.1F;
        p.Float(kParticlePositionZ)[i] = float(i % 13);
        p.Float(kParticleSizeX)[i] = 0.5F;
        p.Float(kParticleInvStartLifetime)[i] = 1.0F;
    }
    Matrix4x4f view, localToWorld;
    view.SetIdentity();
    view.SetPosition(Vector3f(0.0F, -1.0F, -20.0F));
    localToWorld.SetIdentity();
    const uint32_t masks[2] = {kParticleStreamDefault,
                               kParticleStreamPosition | kParticleStreamColor | kParticleStreamSize};
    // Storage order, nearest in front and youngest in front.
    const uint16_t sorts[3] = {0, 1, 3};
    for (const Setting& setting : kSettings)
        for (const Modules& on : kModules)
            for (uint32_t mask : masks)
                for (uint16_t sort : sorts)
                {
                    ParticleSystemRendererData data;
                    data.activeStreamMask = mask;
                    data.sortMode = sort;
                    ParticleSystemTempData record;
                    PrepareParticleTempData(record, nullptr, view, localToWorld, Vector3f(1, 1, 1), data);
                    record.particleCount = uint32_t(kCount);
                    SetModules(record.modules, setting, on);
                    ParticleSystemTempData plain = record;
                    plain.modules.colorOverLifetime.enabled = plain.modules.colorBySpeed.enabled = false;

                    const size_t bytes =
                        RoundUpMultiple4(kCount) * 4 * ParticleVertexStride(mask | kParticleStreamPosition);
                    std::vector<ParticleSortData> order(RoundUpMultiple4(kCount));
                    const bool sorted = SortParticles(view * localToWorld, p, kCount, sort, order.data()) != 0;
                    ASSERT_EQ(sort != 0, sorted);
                    std::vector<uint8_t> four(bytes, 0xAB), one(bytes, 0xCD), untinted(bytes, 0xEF),
                        expected(bytes, 0x12);
                    SetStartColours(p);
                    DrawParticlesWithPivot(four.data(), record, p);
                    WriteParticleQuads<false, float>(one.data(), record, p, kCount, sorted ? order.data() : nullptr);
                    DrawParticlesWithPivot(untinted.data(), plain, p);
                    TintStorageOneAtATime(p, record.modules);
                    DrawParticlesWithPivot(expected.data(), plain, p);
                    const std::string where = std::string(setting.name) + ", " + on.name + ", mask " +
                                              std::to_string(mask) + ", sort " + std::to_string(sort);
                    EXPECT_EQ(0, memcmp(expected.data(), four.data(), bytes)) << where << ", four a step";
                    EXPECT_EQ(0, memcmp(expected.data(), one.data(), bytes)) << where << ", one a step";
                    // The modules changed the drawn colours: equal outputs are not untouched ones.
                    EXPECT_NE(0, memcmp(untinted.data(), four.data(), bytes)) << where;
                }
}

// The trail writer tints the particles whose colour the strips inherit in batches, with the bytes
// of each particle tinted alone; strips that do not inherit it stay untinted.
TEST(ParticleColourLanes, TrailsTintedInBatchesHoldTheColoursOfEachParticleTintedAlone)
{
    ParticleSystemParticles p;
    FillColourStorage(p);
    ASSERT_TRUE(p.SetUsesTrails());
    ParticleTrails& trails = p.Trails();
    ASSERT_TRUE(trails.Reallocate(kCount, 3));
    for (size_t i = 0; i < kCount; ++i)
    {
        p.Float(kParticlePositionX)[i] = float(i % 17);
        p.Float(kParticlePositionZ)[i] = -5.0F;
        p.Float(kParticleSizeX)[i] = 0.5F;
        // Some particles have no points yet: their strips are left out, not their neighbours' colours.
        const uint64_t n = i % 11 == 3 ? 0 : 1 + i % 3;
        for (uint64_t k = 0; k < n; ++k)
            trails.points[i * 3 + k] = ParticleTrailPoint{Vector3f(float(i % 17), float(k + 1), -5.0F), 0.0F};
        trails.firstIndex[i] = 0;
        trails.lastIndex[i] = n == 0 ? 0 : n - 1;
        trails.pointCount[i] = n;
    }
    const size_t vertices = kCount * (2 * 4 + 2);
    for (const Setting& setting : kSettings)
        for (const Modules& on : kModules)
            for (bool inherit : {true, false})
            {
                ParticleTrailJobData record;
                record.lineMatrix.SetIdentity();
                record.invViewMatrix.SetIdentity();
                record.emitterMatrix.SetIdentity();
                record.inheritParticleColor = inherit;
                SetModules(record.modules, setting, on);
                ParticleTrailJobData plain = record;
                plain.modules.colorOverLifetime.enabled = plain.modules.colorBySpeed.enabled = false;

                std::vector<LineVertex> batched(vertices), untinted(vertices), expected(vertices);
                SetStartColours(p);
                const uint64_t written = DrawParticleTrails(batched.data(), vertices, record, p);
                ASSERT_EQ(written, DrawParticleTrails(untinted.data(), vertices, plain, p));
                if (inherit)
                    TintStorageOneAtATime(p, record.modules);
                ASSERT_EQ(written, DrawParticleTrails(expected.data(), vertices, plain, p));
                // Every particle with points has its strip written.
                ASSERT_LT(kCount * 2 * 2, written);
                const std::string where = std::string(setting.name) + ", " + on.name + (inherit ? ", inherited" : "");
                EXPECT_EQ(0, memcmp(expected.data(), batched.data(), vertices * sizeof(LineVertex))) << where;
                EXPECT_EQ(inherit, memcmp(untinted.data(), batched.data(), vertices * sizeof(LineVertex)) != 0)
                    << where;
            }
}
