#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IWind.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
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

void ExternalForcesModule::ApplyDirectionalForce(ParticleSystemParticles& particles, size_t from, size_t to,
                                                 const Vector3f& force, const float dt[4])
{
    float* velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                          particles.Float(kParticleVelocityZ)};
    for (size_t i = from; i < to; ++i)
        for (int c = 0; c < 3; ++c)
            velocity[c][i] += force[c] * dt[(i - from) & 3];
}

void ExternalForcesModule::ApplyRadialForce(ParticleSystemParticles& particles, size_t from, size_t to,
                                            const Vector3f& centre, float radius, const float scale[4])
{
    const float* position[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                                particles.Float(kParticlePositionZ)};
    float* velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                          particles.Float(kParticleVelocityZ)};
    const float inverseRadius = 1.0F / radius;
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f d(centre.x - position[0][i], centre.y - position[1][i], centre.z - position[2][i]);
        const float s = d.x * d.x + d.y * d.y + d.z * d.z;
        // At the centre there is no direction to push along.
        if (!(s > 1e-5F))
            continue;
        const float length = std::sqrt(s);
        const float share = std::min(std::max(length * inverseRadius, 0.0F), 1.0F);
        const float falloff = (1.0F - share * share) * scale[(i - from) & 3];
        for (int c = 0; c < 3; ++c)
            velocity[c][i] += d[c] / length * falloff;
    }
}

void ExternalForcesModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                                  ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]) const
{
    if (state.windZoneCount == 0 || from >= to)
        return;
    const bool world = ro.moveWithTransform == kSimWorld;
    const Matrix4x4f& m = world ? Matrix4x4f::identity : state.worldToLocal;
    AABB bounds;
    bounds.FromMinMax(state.boundsMin, state.boundsMax);
    for (size_t z = 0; z < state.windZoneCount; ++z)
    {
        const CachedWindZone& zone = state.windZones[z];
        const float strength = zone.strength * multiplier;
        if (zone.mode == 0)
            ApplyDirectionalForce(particles, from, to, m.MultiplyVector3(zone.direction) * strength, dt);
        else if (zone.mode == 1)
        {
            const Vector3f centre = m.MultiplyPoint3(zone.position);
            if (CalculateSqrDistance(centre, bounds) > zone.radius * zone.radius)
                continue;
            const float scale[4] = {strength * dt[0], strength * dt[1], strength * dt[2], strength * dt[3]};
            ApplyRadialForce(particles, from, to, centre, zone.radius, scale);
        }
    }
}
