#pragma once
// The per-particle random value of a property: the first float draw of the engine's generator seeded
// with the particle's seed plus the property's salt, so that a particle sees the same value for that
// property in every step. Pure functions; any thread.
#include <cstdint>

#include "Runtime/Core/Math/Random/rand.h"

// The first integer draw of a generator seeded with seed + salt, without running the generator;
// U is uint32_t or a vector of them (one seed a lane).
template<class U>
inline U ParticleRandomBits(U seed, uint32_t salt)
{
    const U x = seed + salt;
    const U w = 1790253981u * x + 1900727103u;
    const U t = x ^ (x << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

// The first float draw of a generator seeded with seed + salt, without running the generator.
inline float ParticleRandomValue(uint32_t seed, uint32_t salt)
{
    return Rand::GetFloatFromInt(ParticleRandomBits(seed, salt));
}

// Property salts.
enum : uint32_t
{
    kParticleSaltStartSpeed = 0x96AA4DE3u,
    kParticleSaltInheritVelocity = 3401255u,
    kParticleSaltGravityModifier = 0xE2B7C3C3u,
    kParticleSaltColorOverLifetime = 0x591BC05Cu,
    kParticleSaltSizeOverLifetime = 0x8D2C8431u,
    kParticleSaltTrailLifetime = 0x34BBAB1Bu,
    kParticleSaltTrailRatio = 0x8ABFF360u,
    kParticleSaltTrailColorOverLifetime = 1494990940u,
    kParticleSaltTrailColorOverTrail = 1827843104u,
    kParticleSaltTrailWidth = uint32_t(-19123109),
    kParticleSaltRotationDirection = 0xFF2BB1A4u,
    kParticleSaltRotationOverLifetime = 0x6AED452Eu,
    kParticleSaltRotationBySpeed = 0xDEC4AEA1u,
    kParticleSaltSizeBySpeed = 0xF3857F6Fu,
    kParticleSaltColorBySpeed = 0x40EB95E4u
};
