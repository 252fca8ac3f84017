#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IWind.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Particles/ParticleLanes.h"
#include "Runtime/Particles/ParticleQuadCorners.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Player/TimeManager.h"

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0F;
}

void ExternalForcesModule::Allocate(const ParticleSystemReadOnlyState&, ParticleSystemState& state) const
{
    FreeCache(state);
    const IWind* wind = GetIWind();
    const TimeManager* time = GetTimeManagerPtr();
    state.windTime = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0F;
    const size_t count = wind != nullptr ? wind->GetWindZoneCount() : 0;
    if (count == 0)
        return;
    state.windZones = static_cast<CachedWindZone*>(
        malloc_internal(count * sizeof(CachedWindZone), 4, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (state.windZones == nullptr)
    {
        if (!state.windZonesRefusedReported)
            ErrorString("A particle system could not take the wind zones this update; no wind pushed its particles.");
        state.windZonesRefusedReported = true;
        return;
    }
    state.windZoneCount = count;
}

void ExternalForcesModule::Cache(const ParticleSystemReadOnlyState&, ParticleSystemState& state) const
{
    const IWind* wind = GetIWind();
    if (wind == nullptr || state.windZones == nullptr)
        return;
    state.windZoneCount = wind->CacheWindZones(state.windTime, state.windZones, state.windZoneCount);
}

void ExternalForcesModule::FreeCache(ParticleSystemState& state)
{
    state.ClearWindZones();
}

namespace
{
// One zone as the update applies it: a directional zone's push per second, or a spherical zone's
// centre, reciprocal radius and strength (in the system's space).
struct ZonePush
{
    bool radial;
    Vector3f force;
    Vector3f centre;
    float inverseRadius;
    float strength;
};

// Every zone on one particle (float) or four (ParticleFloat4), in the zones' order: the same
// operations lane by lane, so a lane has the bits of the one-particle form.
template<class T>
void PushLanes(const ZonePush* zones, size_t count, const T p[3], T v[3], T dt)
{
    using namespace ParticleQuadLanes;
    const T zero = Splat(0.0F, dt), one = Splat(1.0F, dt);
    for (size_t z = 0; z < count; ++z)
    {
        const ZonePush& zone = zones[z];
        if (!zone.radial)
        {
            for (int c = 0; c < 3; ++c)
                v[c] += Splat(zone.force[c], dt) * dt;
            continue;
        }
        const T d[3] = {Splat(zone.centre.x, dt) - p[0], Splat(zone.centre.y, dt) - p[1],
                        Splat(zone.centre.z, dt) - p[2]};
        const T s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // At the centre there is no direction to push along.
        const auto reaches = s > Splat(1e-5F, dt);
        const T length = Sqrt(s);
        const T scaled = length * Splat(zone.inverseRadius, dt);
        const T floored = Select(scaled < zero, zero, scaled);
        const T share = Select(one < floored, one, floored);
        const T falloff = (one - share * share) * (Splat(zone.strength, dt) * dt);
        for (int c = 0; c < 3; ++c)
            v[c] = Select(reaches, v[c] + d[c] / length * falloff, v[c]);
    }
}

void PushOne(const ZonePush* zones, size_t count, float* const position[3], float* const velocity[3], size_t i,
             float dt)
{
    const float p[3] = {position[0][i], position[1][i], position[2][i]};
    float v[3] = {velocity[0][i], velocity[1][i], velocity[2][i]};
    PushLanes(zones, count, p, v, dt);
    for (int c = 0; c < 3; ++c)
        velocity[c][i] = v[c];
}

void PushGroup(const ZonePush* zones, size_t count, float* const position[3], float* const velocity[3], size_t g,
               ParticleFloat4 dt)
{
    const ParticleFloat4 p[3] = {LoadLanes(position[0] + g), LoadLanes(position[1] + g), LoadLanes(position[2] + g)};
    ParticleFloat4 v[3] = {LoadLanes(velocity[0] + g), LoadLanes(velocity[1] + g), LoadLanes(velocity[2] + g)};
    PushLanes(zones, count, p, v, dt);
    for (int c = 0; c < 3; ++c)
        StoreLanes(velocity[c] + g, v[c]);
}

// The zones on the particles [from, to): the whole groups four lanes at a time.
void Push(const ZonePush* z, size_t count, ParticleSystemParticles& particles, size_t from, size_t to,
          const float dt[4])
{
    float* const position[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                                particles.Float(kParticlePositionZ)};
    float* const velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                                particles.Float(kParticleVelocityZ)};
    // Lane k of a group stepped by dt[(index - from) & 3], as the caller counts its lanes.
    const size_t start = std::min(GroupStart(from), to), end = GroupEnd(start, to);
    for (size_t i = from; i < start; ++i)
        PushOne(z, count, position, velocity, i, dt[(i - from) & 3]);
    const size_t shift = (start - from) & 3;
    const ParticleFloat4 lanes = {dt[shift], dt[(shift + 1) & 3], dt[(shift + 2) & 3], dt[(shift + 3) & 3]};
    for (size_t g = start; g < end; g += 4)
        PushGroup(z, count, position, velocity, g, lanes);
    for (size_t i = end; i < to; ++i)
        PushOne(z, count, position, velocity, i, dt[(i - from) & 3]);
}
} // namespace

void ExternalForcesModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                                  ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]) const
{
    if (state.windZoneCount == 0 || from >= to)
        return;
    const bool world = ro.moveWithTransform == kSimWorld;
    const Matrix4x4f& m = world ? Matrix4x4f::identity : state.worldToLocal;
    AABB bounds;
    bounds.FromMinMax(state.boundsMin, state.boundsMax);
    // The zones that act, taken once; a spherical one whose radius cannot reach the bounds is left
    // out. A few at a time keep the pass over the particles to one per few zones.
    const size_t kBatch = 8;
    ZonePush batch[kBatch];
    size_t z = 0;
    while (z < state.windZoneCount)
    {
        size_t count = 0;
        for (; z < state.windZoneCount && count < kBatch; ++z)
        {
            const CachedWindZone& zone = state.windZones[z];
            const float strength = zone.strength * multiplier;
            if (zone.mode == 0)
                batch[count++] = {false, m.MultiplyVector3(zone.direction) * strength, Vector3f(0, 0, 0), 0.0F, 0.0F};
            else if (zone.mode == 1)
            {
                const Vector3f centre = m.MultiplyPoint3(zone.position);
                if (CalculateSqrDistance(centre, bounds) > zone.radius * zone.radius)
                    continue;
                batch[count++] = {true, Vector3f(0, 0, 0), centre, 1.0F / zone.radius, strength};
            }
        }
        if (count > 0)
            Push(batch, count, particles, from, to, dt);
    }
}
