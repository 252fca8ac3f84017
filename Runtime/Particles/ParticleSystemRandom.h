#pragma once
// The particle system's random numbers: the engine's xorshift generator and the per-particle value
// of a property, which depends only on the particle's seed and the property's salt so that a
// particle sees the same value for that property in every step. Pure functions; any thread.
#include <cstdint>
#include <cstring>

struct ParticleRand
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = 1812433253u * x + 1u;
        z = 1812433253u * y + 1u;
        w = 1812433253u * z + 1u;
    }
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float GetFloat() { return ParticleUnitFloat(Get()); }

    // The low 23 bits scaled by the float one unit above 2^-23, so the largest value gives exactly 1.
    static float ParticleUnitFloat(uint32_t r)
    {
        const uint32_t bits = 0x34000001u;
        float scale;
        memcpy(&scale, &bits, sizeof(scale));
        return float(r & 0x7FFFFFu) * scale;
    }
};

// The first float draw of a generator seeded with seed + salt, without running the generator.
inline float ParticleRandomValue(uint32_t seed, uint32_t salt)
{
    const uint32_t x = seed + salt;
    const uint32_t w = 1790253981u * x + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    return ParticleRand::ParticleUnitFloat(w ^ (w >> 19) ^ t ^ (t >> 8));
}

// Property salts.
enum : uint32_t
{
    kParticleSaltStartSpeed = 0x96AA4DE3u,
    kParticleSaltInheritVelocity = 3401255u,
    kParticleSaltGravityModifier = 0xE2B7C3C3u
};
