#include "Runtime/Particles/ParticleDrawModules.h"

#include <cstring>

#include "Runtime/Particles/ParticleSystem.h"

namespace
{
float AgePercent(const ParticleSystemParticle& p)
{
    if (p.startLifetime == 0.0F || std::isinf(p.startLifetime))
        return 0.0F;
    return (p.startLifetime - p.lifetime) / p.startLifetime * 100.0F;
}

float Speed(const ParticleSystemParticle& p)
{
    return Magnitude(p.velocity + p.animatedVelocity);
}
} // namespace

void ParticleDrawModules::From(ParticleSystem& system)
{
    colorOverLifetime = system.GetColorModule();
    colorBySpeed = system.GetColorBySpeedModule();
    sizeOverLifetime.From(system.GetSizeModule());
    sizeBySpeed.From(system.GetSizeBySpeedModule());
}

ColorRGBA32 ParticleDrawModules::Color(ColorRGBA32 colour, float agePercent, float speed, uint32_t seed) const
{
    if (colorOverLifetime.enabled)
        colour = colorOverLifetime.Tint(colour, agePercent, seed);
    if (colorBySpeed.enabled)
        colour = colorBySpeed.Tint(colour, speed, seed);
    return colour;
}

void ParticleDrawModules::TintColors(const ParticleColourRun& run, ColorRGBA32* colours) const
{
    if (colorOverLifetime.enabled)
        colorOverLifetime.Update(run, colours);
    if (colorBySpeed.enabled)
        colorBySpeed.Update(run, colours);
}

float ParticleDrawModules::AxisFactor(int axis, float agePercent, float speed, uint32_t seed) const
{
    float factor = 1.0F;
    if (sizeOverLifetime.enabled)
    {
        const SampledSizeModule& m = sizeOverLifetime;
        factor = axis == 0 ? m.Factor(agePercent, seed)
                           : (axis == 1 ? m.FactorY(agePercent, seed) : m.FactorZ(agePercent, seed));
    }
    if (sizeBySpeed.enabled)
        factor *= sizeBySpeed.SpeedFactor(axis, speed, seed);
    return factor;
}

Vector3f ParticleDrawModules::Size(Vector3f size, bool threeAxes, float agePercent, float speed, uint32_t seed) const
{
    if (!ScalesSizes())
        return size;
    size.x *= AxisFactor(0, agePercent, speed, seed);
    if (threeAxes)
    {
        size.y *= AxisFactor(1, agePercent, speed, seed);
        size.z *= AxisFactor(2, agePercent, speed, seed);
    }
    return size;
}

ColorRGBA32 ParticleDrawModules::Color(const ParticleSystemParticle& p) const
{
    // One record rounds its products as scripts and lights expect, not as a drawn storage does.
    ColorRGBA32 colour = p.color;
    if (colorOverLifetime.enabled)
        colour = colorOverLifetime.TintSingle(colour, AgePercent(p), p.randomSeed);
    if (colorBySpeed.enabled)
        colour = colorBySpeed.TintSingle(colour, Speed(p), p.randomSeed);
    return colour;
}

Vector3f ParticleDrawModules::Size(const ParticleSystemParticle& p, bool threeAxes) const
{
    return Size(p.size, threeAxes, AgePercent(p), Speed(p), p.randomSeed);
}

void ParticleColourChunk::Tint(const ParticleDrawModules& modules, const ParticleSystemParticles& particles,
                               size_t from, size_t n)
{
    memcpy(static_cast<void*>(colours), particles.Colors() + from, n * sizeof(ColorRGBA32));
    modules.TintColors(ParticleColourRun::Of(particles, from, n), colours);
}

void ParticleColourChunk::Gather(const ParticleSystemParticles& particles, size_t k, size_t i)
{
    colours[k] = particles.Colors()[i];
    m_Ages[k] = particles.Float(kParticleAgePercent)[i];
    m_Seeds[k] = particles.Seeds()[i];
    for (int c = 0; c < 3; ++c)
        m_Velocity[c][k] =
            particles.Float(kParticleVelocityX + c)[i] + particles.Float(kParticleModuleVelocityX + c)[i];
}

void ParticleColourChunk::TintGathered(const ParticleDrawModules& modules, size_t n)
{
    ParticleColourRun run;
    run.ages = m_Ages;
    run.seeds = m_Seeds;
    for (int c = 0; c < 3; ++c)
        run.velocity[c] = m_Velocity[c];
    run.count = n;
    modules.TintColors(run, colours);
}
