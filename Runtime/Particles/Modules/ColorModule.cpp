#include "Runtime/Particles/Modules/ColorModule.h"

#include <cmath>

#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// c g / 255 per channel, rounded to nearest, in integers.
ColorRGBA32 MultiplyColors(ColorRGBA32 colour, ColorRGBA32 g)
{
    ColorRGBA32 out;
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t p = uint32_t(colour[k]) * uint32_t(g[k]) + 128u;
        out[k] = uint8_t((p + (p >> 8)) >> 8);
    }
    return out;
}

// (g + 1) c / 256 per channel, rounded down: the one-record product.
ColorRGBA32 MultiplyColorsSingle(ColorRGBA32 colour, ColorRGBA32 g)
{
    ColorRGBA32 out;
    for (int k = 0; k < 4; ++k)
        out[k] = uint8_t(((uint32_t(g[k]) + 1u) * uint32_t(colour[k])) >> 8);
    return out;
}
} // namespace

ColorRGBA32 ColorModule::Tint(ColorRGBA32 colour, float agePercent, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorOverLifetime);
    return MultiplyColors(colour, gradient.Evaluate(agePercent * 0.01F, r));
}

ColorRGBA32 ColorModule::TintSingle(ColorRGBA32 colour, float agePercent, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorOverLifetime);
    return MultiplyColorsSingle(colour, gradient.Evaluate(agePercent * 0.01F, r));
}

float ColorBySpeedModule::SpeedTime(float speed) const
{
    const ParticleSpeedMapping mapping(range);
    if (std::isfinite(mapping.scale) && std::isfinite(mapping.offset))
        return mapping.Time(speed);
    return speed >= range.y ? 1.0F : 0.0F;
}

ColorRGBA32 ColorBySpeedModule::Tint(ColorRGBA32 colour, float speed, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorBySpeed);
    return MultiplyColors(colour, gradient.Evaluate(SpeedTime(speed), r));
}

ColorRGBA32 ColorBySpeedModule::TintSingle(ColorRGBA32 colour, float speed, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorBySpeed);
    return MultiplyColorsSingle(colour, gradient.Evaluate(SpeedTime(speed), r));
}

void ColorModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colours) const
{
    const size_t n = particles.array_size();
    const float* ages = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    for (size_t i = 0; i < n; ++i)
        colours[i] = Tint(colours[i], ages[i], seeds[i]);
}

void ColorBySpeedModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colours) const
{
    const size_t n = particles.array_size();
    const uint32_t* seeds = particles.Seeds();
    for (size_t i = 0; i < n; ++i)
        colours[i] = Tint(colours[i], ParticleSpeed(particles, i), seeds[i]);
}
