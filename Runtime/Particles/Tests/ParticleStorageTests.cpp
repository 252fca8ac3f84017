// The particle storage's optional streams and records: what each SetUses gives the live particles,
// the records scripts exchange, the hidden emit accumulators, the bit sets and the trail rings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
// Storage of n live particles of capacity 32, with x sizes 1, 2, 3, ... and seeds 100 + i.
struct Storage
{
    // Reserves 32 before setting the size, so that capacity and live count differ, which the bit
    // set test relies on. The zeroing comes first because the values after it go into the same
    // streams. An inverse lifetime of 0.5 at an age of 50 percent means a lifetime of 2 with 1
    // left.
    explicit Storage(size_t n = 6)
    {
        EXPECT_TRUE(p.array_reserve(32));
        EXPECT_TRUE(p.array_resize(n));
        for (size_t i = 0; i < n; ++i)
        {
            for (int s = 0; s < kParticleStreamCount; ++s)
                if (p.IsStreamPresent(s))
                    p.Float(s)[i] = 0.0F;
            p.Float(kParticleSizeX)[i] = float(i + 1);
            p.Seeds()[i] = uint32_t(100 + i);
            p.Float(kParticleInvStartLifetime)[i] = 0.5F;
            p.Float(kParticleAgePercent)[i] = 50.0F;
        }
    }
    ParticleSystemParticles p;
};
} // namespace

// Switches optional streams on over six live particles. A new stream has to start with what the
// record reported without it, so that no particle changes by it: size y and z copy x, the axis
// becomes (0, 1, 0) and the others are 0.
TEST(ParticleStorage, OptionalStreamsFillTheLiveParticles)
{
    Storage s;
    ParticleSystemParticles& p = s.p;
    ParticleSystemParticle record;
    p.CopyToArrayAOS(&record, 1, 2);
    // Without the optional streams the record reports their defaults.
    EXPECT_EQ(Vector3f(0, 1, 0), record.axisOfRotation);
    EXPECT_EQ(Vector3f(3, 3, 3), record.size);
    EXPECT_EQ(Vector3f(0, 0, 0), record.rotationalSpeed);
    EXPECT_FLOAT_EQ(1.0F, record.lifetime);
    EXPECT_FLOAT_EQ(2.0F, record.startLifetime);

    ASSERT_TRUE(p.SetUses3DSize());
    ASSERT_TRUE(p.SetUsesAxisOfRotation());
    // Without 3D rotation this gives no x stream; the x and y speeds are there once both are on.
    ASSERT_TRUE(p.SetUsesRotationalSpeed());
    EXPECT_FALSE(p.IsStreamPresent(kParticleRotationalSpeedX));
    ASSERT_TRUE(p.SetUses3DRotation());
    ASSERT_TRUE(p.SetUsesInitialVelocity());
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(float(i + 1), p.Float(kParticleSizeY)[i]);
        EXPECT_EQ(float(i + 1), p.Float(kParticleSizeZ)[i]);
        EXPECT_EQ(1.0F, p.Float(kParticleAxisOfRotationY)[i]);
        EXPECT_EQ(0.0F, p.Float(kParticleAxisOfRotationX)[i]);
        for (int stream : {kParticleRotationalSpeedX, kParticleRotationalSpeedY, kParticleRotationalSpeedZ,
                           kParticleRotationX, kParticleRotationY, kParticleInitialVelocityZ})
            EXPECT_EQ(0.0F, p.Float(stream)[i]) << stream;
    }
    // The new streams grow, copy and move with the others.
    p.Float(kParticleSizeZ)[5] = 9.0F;
    // Growing the storage and copying particle 5 over particle 0 both have to include the added
    // streams, or the 9 would be lost.
    ASSERT_TRUE(p.array_reserve(64));
    p.element_assign(0, 5);
    EXPECT_EQ(9.0F, p.Float(kParticleSizeZ)[0]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p.Float(kParticleSizeZ)) % 16);
}

// Seconds become a percentage and an inverse: 0.5 left of 2 is 100 * (1 - 0.5 / 2) = 75. The other
// two cases cannot use that formula, since 0 / 0 is not a number and 1 / infinity would give 100
// percent, a particle dead from the start. Both have to give an age of 0.
TEST(ParticleStorage, RecordsConvertTheirLifetimesAndHiddenAccumulatorsReadZero)
{
    Storage s;
    ParticleSystemParticles& p = s.p;
    ASSERT_TRUE(p.SetUsesEmitAccumulator(2));
    const struct
    {
        float startLifetime, lifetime, age, inv;
    } cases[] = {{2.0F, 0.5F, 75.0F, 0.5F},
                 {0.0F, 0.0F, 0.0F, std::numeric_limits<float>::infinity()},
                 {std::numeric_limits<float>::infinity(), 1.0F, 0.0F, 0.0F}};
    for (const auto& c : cases)
    {
        ParticleSystemParticle record = {};
        record.startLifetime = c.startLifetime;
        record.lifetime = c.lifetime;
        record.emitAccumulator[1] = 0.25F;
        p.CopyFromArrayAOS(&record, 1, 1);
        EXPECT_EQ(c.age, p.Float(kParticleAgePercent)[1]) << c.startLifetime;
        EXPECT_EQ(c.inv, p.Float(kParticleInvStartLifetime)[1]) << c.startLifetime;
    }
    ParticleSystemParticle out;
    p.CopyToArrayAOS(&out, 1, 1);
    EXPECT_EQ(0.25F, out.emitAccumulator[1]);
    // Fewer accumulators hide the second (a storage never lowers its arrays, only the count).
    ASSERT_TRUE(p.SetUsesEmitAccumulator(1));
    EXPECT_EQ(1, p.GetNumEmitAccumulators());
    p.CopyToArrayAOS(&out, 1, 1);
    EXPECT_EQ(0.0F, out.emitAccumulator[1]);
    // The array kept its content while hidden, so raising the count brings the 0.25 back.
    ASSERT_TRUE(p.SetUsesEmitAccumulator(2));
    EXPECT_EQ(0.25F, p.Float(kParticleEmitAccumulator1)[1]);
}

TEST(ParticleStorage, BitSetsClearPastTheirCountAndMoveOnlyTheLightBit)
{
    ParticleBitSet bits;
    ASSERT_TRUE(bits.Resize(40));
    for (size_t i = 0; i < 40; ++i)
        bits.Set(i, true);
    // Bits 35 to 39 were set and now lie past the count. Growing again has to read them as false,
    // or new particles would inherit flags of old ones.
    ASSERT_TRUE(bits.Resize(35));
    ASSERT_TRUE(bits.Resize(70));
    for (size_t i = 0; i < 70; ++i)
        EXPECT_EQ(i < 35, bits.Get(i)) << i;

    Storage s;
    ParticleSystemParticles& p = s.p;
    ASSERT_TRUE(p.SetUsesLights());
    ASSERT_TRUE(p.SetUsesTriggerEvents(true));
    // The light bits are as long as the capacity, the trigger bits as long as the live count, so
    // size() means something different for the two.
    EXPECT_EQ(32u, p.HasLight().size());
    EXPECT_EQ(6u, p.InsideTrigger().size());
    p.HasLight().Set(5, true);
    p.InsideTrigger().Set(5, true);
    p.element_assign(2, 5);
    EXPECT_TRUE(p.HasLight().Get(2));
    EXPECT_FALSE(p.InsideTrigger().Get(2));
    // Resizing to the same count changes nothing; a larger one grows the trigger bits, never shrinks.
    ASSERT_TRUE(p.array_resize(6));
    EXPECT_EQ(6u, p.InsideTrigger().size());
    ASSERT_TRUE(p.array_resize(10));
    EXPECT_EQ(10u, p.InsideTrigger().size());
    ASSERT_TRUE(p.array_resize(3));
    EXPECT_EQ(10u, p.InsideTrigger().size());
    ASSERT_TRUE(p.SetUsesTriggerEvents(false));
    EXPECT_EQ(0u, p.InsideTrigger().size());
}

TEST(ParticleStorage, TrailRingsKeepTheirPointsInAgeOrder)
{
    ParticleTrails trails;
    // All ones asks for no particular number of points: a new store gets 4, and a later call keeps
    // what is there. An empty ring ends at slot 3, so that the next point wraps round to slot 0.
    ASSERT_TRUE(trails.Reallocate(3, ~uint64_t(0)));
    EXPECT_EQ(4u, trails.maxPoints);
    EXPECT_EQ(3u, trails.lastIndex[0]);
    // Ring 0 wrapped: oldest at slot 2 (points 10, 11, 12, 13 in age order); ring 1 holds one point.
    const float ages[4] = {12, 13, 10, 11};
    for (int k = 0; k < 4; ++k)
        trails.points[size_t(k)] = {Vector3f(ages[k], 0, 0), ages[k]};
    trails.firstIndex[0] = 2;
    trails.lastIndex[0] = 1;
    trails.pointCount[0] = 4;
    trails.points[4] = {Vector3f(20, 0, 0), 20};
    trails.pointCount[1] = 1;
    trails.lastIndex[1] = 0;

    // Moving a wrapped ring keeps it intact.
    trails.Assign(2, 0);
    // Ring 2 begins at 2 * 4 = 8. With a firstIndex of 2, k = 2 reads slot 8 + (2 + 2) % 4 = 8,
    // which holds the 12.
    for (uint64_t k = 0; k < 4; ++k)
        EXPECT_EQ(10.0F + float(k), trails.points[size_t(8 + (k + trails.firstIndex[2]) % 4)].time) << k;
    EXPECT_EQ(4u, trails.pointCount[2]);

    // A wrapped ring cannot go into a longer one as it lies, because after slot 3 it would run on
    // to slot 4 and not back to 0. Its points are laid out again from slot 0 in age order, and
    // ring 1 moves from slot 4 to slot 8.
    ASSERT_TRUE(trails.Reallocate(3, 8));
    EXPECT_EQ(8u, trails.maxPoints);
    for (uint64_t k = 0; k < 4; ++k)
        EXPECT_EQ(10.0F + float(k), trails.points[size_t(k)].time) << k;
    EXPECT_EQ(0u, trails.firstIndex[0]);
    EXPECT_EQ(3u, trails.lastIndex[0]);
    EXPECT_EQ(20.0F, trails.points[8].time);
    EXPECT_EQ(0u, trails.lastIndex[1]);
    // Reallocating more particles: the new rings are empty and end before their first slot.
    ASSERT_TRUE(trails.Reallocate(5, ~uint64_t(0)));
    EXPECT_EQ(8u, trails.maxPoints);
    EXPECT_EQ(0u, trails.pointCount[4]);
    EXPECT_EQ(7u, trails.lastIndex[4]);
    EXPECT_EQ(10.0F, trails.points[0].time);
}

TEST(ParticleStorage, CustomDataIsZeroWhereNotWrittenAndMovesWithItsParticle)
{
    Storage s;
    ParticleSystemParticles& p = s.p;
    EXPECT_FALSE(p.UsesCustomData(1));
    ASSERT_TRUE(p.EnsureCustomData(1, 4));
    EXPECT_TRUE(p.UsesCustomData(1));
    const ParticleCustomData values[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    p.WriteCustomData(values, 1, 2);
    p.element_assign(4, 1);
    EXPECT_EQ(5.0F, p.CustomData(1)[4].values[0]);
    // Particles 6 to 8 are new and nothing was written for them, so their data has to read 0.
    ASSERT_TRUE(p.array_resize(9));
    EXPECT_EQ(0.0F, p.CustomData(1)[8].values[3]);
    ParticleCustomData back[2];
    p.ReadCustomData(back, 1, 2);
    // Particle 1 still has its values: the assignment to 4 copied them and left the source as it
    // was.
    EXPECT_EQ(8.0F, back[1].values[3]);
}
