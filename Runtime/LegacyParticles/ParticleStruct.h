#pragma once
// The legacy particle records: one live particle as the emitter keeps it, the per-emitter summary
// that the animator, collider and renderer read and update, and the form scripts exchange.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

// Kept by value; the renderer copies the records as they are, so the order and widths are fixed.
struct Particle
{
    Vector3f position; // world space when the emitter simulates in world space, else its local space
    Vector3f velocity; // units per second, same space as the position
    float size;
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // seconds of life left; at 0 or below the particle is removed
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 48, "the particle record is copied as it is");

using ParticleArray = dynamic_array<Particle, 16>;

// Fifteen consecutive floats, the element of the scripts' particle arrays.
struct SimpleParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;        // degrees
    float angularVelocity; // degrees per second
    float energy;
    float startEnergy;
    float color[4]; // r, g, b, a in 0 ... 1
};
static_assert(sizeof(SimpleParticle) == 60, "the script-side particle is fifteen floats");

struct PrivateParticleInfo
{
    MinMaxAABB aabb;
    float maxEmitterParticleSize = 0.0F;
    float maxParticleSize = 0.0F;
    float maxEnergy = 0.0F;
    bool useWorldSpace = false;
    bool hadEverEmitOn = false;
    bool isEmitOn = false;
};

// The legacy system's uniform number of one draw: the low 23 bits scaled into [0, 1).
inline float LegacyRandomUnit(uint32_t u)
{
    return float(u & 0x7FFFFFu) * 1.192093e-7F;
}
// r * a + (1 - r) * b in exactly that form, so r = 0 gives b.
inline float LegacyRanged(float r, float a, float b)
{
    return r * a + (1.0F - r) * b;
}
