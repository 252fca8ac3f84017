// The records scripts read and write, copied from and to the storage many at a time (four at a time
// where the processor can): every byte as the same particles copied one by one, over every set of
// optional streams, counts that are and are not multiples of four, a start past the first particle,
// and values of every kind (NaN payloads, infinities, denormals, zero lifetimes).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
float RecordCopyValue(uint32_t n)
{
    const float values[] = {
        1.5F,   -0.0F, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(), 3e38F,
        -7.25F, 0.0F};
    if (n % 11 == 3)
    {
        // A NaN with a payload of its own.
        const uint32_t bits = 0x7fc00000u | (n & 0x3fffffu);
        float nan;
        std::memcpy(&nan, &bits, 4);
        return nan;
    }
    return values[n % 7] + float(n % 5);
}
} // namespace

TEST(ParticleRecordCopy, ManyAtATimeGiveTheBytesOfOneAtATimeOverEveryStreamSet)
{
    for (int layout = 0; layout < 64; ++layout)
        for (size_t count : {1u, 3u, 4u, 7u, 8u, 13u})
            for (size_t start : {0u, 1u, 5u})
            {
                SCOPED_TRACE(testing::Message() << "layout " << layout << " count " << count << " start " << start);
                ParticleSystemParticles p;
                const size_t n = start + count;
                ASSERT_TRUE(p.array_reserve(32));
                ASSERT_TRUE(p.array_resize(n));
                ASSERT_TRUE((layout & 1) == 0 || p.SetUsesAxisOfRotation());
                ASSERT_TRUE((layout & 2) == 0 || p.SetUsesRotationalSpeed());
                ASSERT_TRUE((layout & 4) == 0 || p.SetUses3DRotation());
                ASSERT_TRUE((layout & 8) == 0 || p.SetUses3DSize());
                ASSERT_TRUE((layout & 16) == 0 || p.SetUsesInitialVelocity());
                ASSERT_TRUE(p.SetUsesEmitAccumulator((layout >> 5) * 2));
                for (size_t i = 0; i < n; ++i)
                {
                    for (int s = 0; s < kParticleStreamCount; ++s)
                        if (p.IsStreamPresent(s))
                            p.Float(s)[i] = RecordCopyValue(uint32_t(i * 31 + size_t(s)));
                    p.Seeds()[i] = uint32_t(0x9e3779b9u * (i + 1));
                    p.Colors()[i] = ColorRGBA32(uint8_t(i), uint8_t(255 - i), 7, uint8_t(i * 3));
                    // Lifetimes of every kind, a zero and an infinite start lifetime among them.
                    p.Float(kParticleInvStartLifetime)[i] = i % 6 == 0   ? 0.0F
                                                            : i % 6 == 1 ? std::numeric_limits<float>::infinity()
                                                                         : 0.25F * float(i);
                    p.Float(kParticleAgePercent)[i] = float(i * 13 % 100);
                }
                std::vector<ParticleSystemParticle> many(count), one(count);
                std::memset(static_cast<void*>(many.data()), 0xab, count * sizeof(ParticleSystemParticle));
                std::memset(static_cast<void*>(one.data()), 0xcd, count * sizeof(ParticleSystemParticle));
                p.CopyToArrayAOS(many.data(), int(count), start);
                for (size_t k = 0; k < count; ++k)
                    p.CopyToArrayAOS(&one[k], 1, start + k);
                for (size_t k = 0; k < count; ++k)
                    ASSERT_EQ(0, std::memcmp(&many[k], &one[k], sizeof(ParticleSystemParticle))) << "record " << k;
            }
}

// The other way: records made particles many at a time, a block at a time where the processor can,
// give every stream the bytes that the same records copied one by one give, the age and inverse
// lifetime included; counts below, at and past the block, a start inside the storage, and the light
// and trigger bits cleared for the particles written and no others.
TEST(ParticleRecordCopy, RecordsManyAtATimeGiveTheStreamsAndBitsOfOneAtATimeOverEveryStreamSet)
{
    constexpr size_t kCapacity = 160;
    const auto make = [](ParticleSystemParticles& p, int layout, size_t n)
    {
        if (!p.array_reserve(kCapacity) || !p.array_resize(n))
            return false;
        if (((layout & 1) != 0 && !p.SetUsesAxisOfRotation()) || ((layout & 2) != 0 && !p.SetUsesRotationalSpeed()) ||
            ((layout & 4) != 0 && !p.SetUses3DRotation()) || ((layout & 8) != 0 && !p.SetUses3DSize()) ||
            ((layout & 16) != 0 && !p.SetUsesInitialVelocity()) || !p.SetUsesEmitAccumulator((layout >> 5) * 2) ||
            !p.SetUsesLights() || !p.SetUsesTriggerEvents(true))
            return false;
        for (int s = 0; s < kParticleStreamCount; ++s)
            if (p.IsStreamPresent(s))
                std::memset(p.Float(s), 0xAB, kCapacity * sizeof(float));
        for (size_t i = 0; i < n; ++i)
        {
            p.HasLight().Set(i, true);
            p.InsideTrigger().Set(i, true);
        }
        return true;
    };
    for (int layout = 0; layout < 64; ++layout)
        for (size_t count : {1u, 3u, 4u, 7u, 15u, 16u, 17u, 35u, 64u, 67u, 101u})
            for (size_t start : {0u, 1u, 5u})
            {
                SCOPED_TRACE(testing::Message() << "layout " << layout << " count " << count << " start " << start);
                const size_t n = start + count + 3;
                std::vector<ParticleSystemParticle> records(count);
                for (size_t k = 0; k < count; ++k)
                {
                    uint32_t words[30];
                    for (uint32_t f = 0; f < 30; ++f)
                    {
                        const float v = RecordCopyValue(uint32_t(k * 37) + f);
                        std::memcpy(&words[f], &v, 4);
                    }
                    words[25] = 0x9e3779b9u * uint32_t(k + 1);
                    std::memcpy(&records[k], words, sizeof(words));
                    // Start lifetimes of every kind: zero, infinite, NaN, negative, denormal, plain.
                    const float lives[] = {
                        0.0F,  std::numeric_limits<float>::infinity(),   std::numeric_limits<float>::quiet_NaN(),
                        -2.0F, std::numeric_limits<float>::denorm_min(), 4.0F + float(k)};
                    records[k].startLifetime = lives[k % 6];
                }
                ParticleSystemParticles many, one;
                ASSERT_TRUE(make(many, layout, n));
                ASSERT_TRUE(make(one, layout, n));
                many.CopyFromArrayAOS(records.data(), int(count), start);
                for (size_t k = 0; k < count; ++k)
                    one.CopyFromArrayAOS(&records[k], 1, start + k);
                for (int s = 0; s < kParticleStreamCount; ++s)
                {
                    ASSERT_EQ(one.IsStreamPresent(s), many.IsStreamPresent(s));
                    if (!many.IsStreamPresent(s))
                        continue;
                    for (size_t i = 0; i < kCapacity; ++i)
                        ASSERT_EQ(0, std::memcmp(one.Float(s) + i, many.Float(s) + i, 4))
                            << "stream " << s << " particle " << i;
                }
                for (size_t i = 0; i < n; ++i)
                {
                    const bool written = i >= start && i < start + count;
                    ASSERT_EQ(!written, many.HasLight().Get(i)) << "light " << i;
                    ASSERT_EQ(!written, many.InsideTrigger().Get(i)) << "trigger " << i;
                    ASSERT_EQ(one.HasLight().Get(i), many.HasLight().Get(i)) << i;
                }
            }
}

TEST(ParticleRecordCopy, ARangeOfBitsClearsExactlyItsBitsBelowTheCount)
{
    struct Case
    {
        size_t begin, end;
    };
    const Case cases[] = {{0, 0},  {3, 3},   {7, 2},   {0, 1},    {31, 33}, {32, 64},
                          {5, 70}, {63, 65}, {0, 100}, {60, 200}, {99, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.begin << ", " << c.end << ")");
        ParticleBitSet bits;
        ASSERT_TRUE(bits.Resize(100));
        for (size_t i = 0; i < 100; ++i)
            bits.Set(i, true);
        bits.ClearRange(c.begin, c.end);
        for (size_t i = 0; i < 100; ++i)
            ASSERT_EQ(!(i >= c.begin && i < c.end), bits.Get(i)) << i;
        // Nothing past the count is set by growing again.
        ASSERT_TRUE(bits.Resize(128));
        for (size_t i = 100; i < 128; ++i)
            ASSERT_FALSE(bits.Get(i)) << i;
    }
}
