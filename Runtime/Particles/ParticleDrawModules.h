#pragma once
// The modules that change how a particle is drawn without changing it: colour and size over its
// lifetime and by its speed. Geometry jobs own a copy taken when they are scheduled; scripts and
// lights ask the same for one particle. Reading is safe from any thread.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

class ParticleSystem;

// The speed of particle i: the length of its velocity plus its animated velocity.
inline float ParticleSpeed(const ParticleSystemParticles& p, size_t i)
{
    const float x = p.Float(kParticleVelocityX)[i] + p.Float(kParticleModuleVelocityX)[i];
    const float y = p.Float(kParticleVelocityY)[i] + p.Float(kParticleModuleVelocityY)[i];
    const float z = p.Float(kParticleVelocityZ)[i] + p.Float(kParticleModuleVelocityZ)[i];
    return std::sqrt(x * x + y * y + z * z);
}

struct ParticleDrawModules
{
    void From(ParticleSystem& system);

    // Whether any size module is on.
    bool ScalesSizes() const { return sizeOverLifetime.enabled || sizeBySpeed.enabled; }
    // Whether any colour module is on.
    bool TintsColors() const { return colorOverLifetime.enabled || colorBySpeed.enabled; }
    // colour tinted by the colour modules that are on, over lifetime first.
    ColorRGBA32 Color(ColorRGBA32 colour, float agePercent, float speed, uint32_t seed) const;
    // colours[i] (particle i's own colour of the run) tinted as Color tints it, the run at once.
    void TintColors(const ParticleColourRun& run, ColorRGBA32* colours) const;
    // size scaled by the size modules that are on, over lifetime first; x alone unless threeAxes.
    Vector3f Size(Vector3f size, bool threeAxes, float agePercent, float speed, uint32_t seed) const;
    // One axis (0 to 2) of that.
    float AxisFactor(int axis, float agePercent, float speed, uint32_t seed) const;

    // The same for particle i of a storage.
    ColorRGBA32 Color(const ParticleSystemParticles& p, size_t i) const
    {
        return Color(p.Colors()[i], p.Float(kParticleAgePercent)[i], colorBySpeed.enabled ? ParticleSpeed(p, i) : 0.0F,
                     p.Seeds()[i]);
    }
    float AxisFactor(int axis, const ParticleSystemParticles& p, size_t i) const
    {
        return AxisFactor(axis, p.Float(kParticleAgePercent)[i], sizeBySpeed.enabled ? ParticleSpeed(p, i) : 0.0F,
                          p.Seeds()[i]);
    }
    // And for a particle record.
    ColorRGBA32 Color(const ParticleSystemParticle& p) const;
    Vector3f Size(const ParticleSystemParticle& p, bool threeAxes) const;

    ColorModule colorOverLifetime;
    ColorBySpeedModule colorBySpeed;
    SampledSizeModule sizeOverLifetime;
    SampledSizeModule sizeBySpeed;
};

// A writer's room to tint up to kCapacity particles in one batch before it writes them. Each
// writer keeps its own on its stack: the writers run on job threads side by side.
struct ParticleColourChunk
{
    static constexpr size_t kCapacity = 128;

    // colours[k] for particle from + k of the storage, k below n (at most kCapacity).
    void Tint(const ParticleDrawModules& modules, const ParticleSystemParticles& particles, size_t from, size_t n);
    // For particles in another order: particle i of the storage copied into entry k, then entries
    // 0 ... n tinted into colours.
    void Gather(const ParticleSystemParticles& particles, size_t k, size_t i);
    void TintGathered(const ParticleDrawModules& modules, size_t n);

    ColorRGBA32 colours[kCapacity];

private:
    float m_Ages[kCapacity];
    uint32_t m_Seeds[kCapacity];
    // Velocity plus animated velocity.
    float m_Velocity[3][kCapacity];
};
