// The records scripts read, copied from the storage many at a time (four at a time where the
// processor can): every byte as the same particles copied one by one, over every set of optional
// streams, counts that are and are not multiples of four, a start past the first particle, and
// values of every kind (NaN payloads, infinities, denormals, zero lifetimes).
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
