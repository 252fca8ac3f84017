/*
 * Records the paths of particles as time-stamped points in one ring per particle, and counts the
 * vertices their strips need. Update advances the clock, expires old points and then appends new
 * ones; UpdateStripLength has to run after it for the count to be current. Particle k's ring
 * starts at k * maxPoints, with firstIndex at its oldest point and lastIndex at its newest.
 */
#include "Runtime/Particles/Modules/TrailModule.h"

#include <algorithm>

#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

void TrailModule::Reset()
{
    enabled = false;
    ratio = 1.0F;
    lifetime = MinMaxCurve();
    lifetime.SetConstant(1.0F);
    minVertexDistance = 0.2F;
    textureMode = kParticleTrailTextureStretch;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    colorOverLifetime.minMaxState = kMMGColor;
    widthOverTrail = MinMaxCurve();
    widthOverTrail.SetConstant(1.0F);
    colorOverTrail.minMaxState = kMMGColor;
    trailClock = 0.0F;
    stripVertexCount = 0;
}

void TrailModule::CheckConsistency()
{
    // NaN settles at the low end.
    ratio = ratio >= 0.0F ? std::min(ratio, 1.0F) : 0.0F;
    // The value is a share of the particle's own lifetime, hence the upper limit of 1.
    lifetime.scalar = lifetime.scalar >= 0.0F ? std::min(lifetime.scalar, 1.0F) : 0.0F;
    minVertexDistance = minVertexDistance >= 0.0F ? minVertexDistance : 0.0F;
    widthOverTrail.scalar = widthOverTrail.scalar >= 0.0F ? widthOverTrail.scalar : 0.0F;
}

void TrailModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                         ParticleSystemParticles& particles, size_t first, float dt)
{
    // The clock advances even when there are no rings and the function returns early.
    trailClock += dt;
    ParticleTrails& trails = particles.Trails();
    // Rings may exist for fewer particles than the array holds, so the smaller number bounds the
    // loop.
    const size_t count = std::min<size_t>(particles.array_size(), size_t(trails.allocated));
    if (trails.maxPoints == 0)
        return;
    const float* age = particles.Float(kParticleAgePercent);
    const float* inverse = particles.Float(kParticleInvStartLifetime);
    const uint32_t* seeds = particles.Seeds();
    const float* pos[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                           particles.Float(kParticlePositionZ)};
    // A null second pointer also tells the loop that sizes are uniform.
    const float* sizes[3] = {particles.Float(kParticleSizeX), nullptr, nullptr};
    if (particles.Uses3DSize())
    {
        sizes[1] = particles.Float(kParticleSizeY);
        sizes[2] = particles.Float(kParticleSizeZ);
    }
    // Positions simulated in world space need no conversion.
    const bool toWorld = worldSpace && ro.moveWithTransform != kSimWorld;
    const float minDistanceSq = minVertexDistance * minVertexDistance;
    for (size_t k = first; k < count; ++k)
    {
        float life = lifetime.Evaluate(age[k] * 0.01F, ParticleRandomValue(seeds[k], kParticleSaltTrailLifetime));
        if (sizeAffectsLifetime)
            life *= sizes[1] != nullptr ? std::max({sizes[0][k], sizes[1][k], sizes[2][k]}) : sizes[0][k];
        // Dividing by the inverse start lifetime turns the share into seconds: 0.5 / 0.25 = 2 s.
        life /= inverse[k];
        uint64_t C = trails.maxPoints;
        // Expire the oldest points.
        while (trails.pointCount[k] > 0 && trailClock > trails.points[k * C + trails.firstIndex[k]].time + life)
        {
            trails.firstIndex[k] = (trails.firstIndex[k] + 1) % C;
            --trails.pointCount[k];
        }
        // This comes after expiry, so particles that no longer record still lose their old points.
        // Ratio 0 has its own test because a random value of 0 would pass the comparison.
        if (ratio == 0.0F || ratio < ParticleRandomValue(seeds[k], kParticleSaltTrailRatio) || age[k] >= 100.0F)
            continue;
        Vector3f p(pos[0][k], pos[1][k], pos[2][k]);
        if (toWorld)
            p = state.localToWorld.MultiplyPoint3(p);
        // An empty ring takes its first point whatever the distance. The comparison is strict, so
        // a particle at rest adds nothing even with a minimum distance of 0.
        if (trails.pointCount[k] != 0 &&
            !(SqrMagnitude(p - trails.points[k * C + trails.lastIndex[k]].position) > minDistanceSq))
            continue;
        // C must be read again after growth, since both the ring's start and the wrap-around
        // depend on it.
        if (trails.pointCount[k] == C)
        {
            // A full ring doubles them all up to the cap; at the cap, or when growth is refused,
            // the oldest point makes room.
            if (C < kMaxPointsPerParticle &&
                trails.Reallocate(trails.allocated, std::min<uint64_t>(C * 2, kMaxPointsPerParticle)))
                C = trails.maxPoints;
            else
            {
                trails.firstIndex[k] = (trails.firstIndex[k] + 1) % C;
                --trails.pointCount[k];
            }
        }
        // In an empty ring firstIndex is one past lastIndex, so the new point lands on firstIndex
        // and becomes oldest and newest at once.
        trails.lastIndex[k] = (trails.lastIndex[k] + 1) % C;
        trails.points[k * C + trails.lastIndex[k]] = ParticleTrailPoint{p, trailClock};
        ++trails.pointCount[k];
    }
}

void TrailModule::UpdateStripLength(const ParticleSystemParticles& particles)
{
    const ParticleTrails& trails = particles.Trails();
    const size_t count = std::min<size_t>(particles.array_size(), size_t(trails.allocated));
    uint64_t total = 0;
    // A particle with 5 points adds 2 * 5 + 4 = 14; one with none adds nothing.
    for (size_t k = 0; k < count; ++k)
        if (trails.pointCount[k] > 0)
            total += 2 * trails.pointCount[k] + 4;
    stripVertexCount = total;
}

void ClearParticleTrails(ParticleSystemParticles& particles)
{
    ParticleTrails& trails = particles.Trails();
    // The reset below uses maxPoints - 1 as a slot, which needs room for at least one point.
    if (trails.maxPoints == 0 || trails.allocated == 0)
        return;
    // With lastIndex on the final slot, the next append wraps to slot 0, where firstIndex points.
    std::fill(trails.lastIndex.begin(), trails.lastIndex.end(), trails.maxPoints - 1);
    std::fill(trails.firstIndex.begin(), trails.firstIndex.end(), 0);
    std::fill(trails.pointCount.begin(), trails.pointCount.end(), 0);
}
