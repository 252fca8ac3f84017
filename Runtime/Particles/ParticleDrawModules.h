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
    // The colour modules copied, the size modules pointed at the system's own (main thread).
    void From(ParticleSystem& system);
    // For a geometry job, which may outlive the system: the size modules that are on pointed at
    // copies this record owns until ReleaseSizeCopies (those that are off at none). False when
    // memory ran out (sizes are then drawn unscaled).
    bool CopySizeModules(ParticleSystem& system);
    void ReleaseSizeCopies();

    // Whether any size module is on.
    bool ScalesSizes() const { return SizeOverLifetime() != nullptr || SizeBySpeed() != nullptr; }
    // Whether any colour module is on.
    bool TintsColors() const { return colorOverLifetime.enabled || colorBySpeed.enabled; }
    // colour tinted by the colour modules that are on, over lifetime first.
    ColorRGBA32 Color(ColorRGBA32 colour, float agePercent, float speed, uint32_t seed) const;
    // colours[i] (particle i's own colour of the run) tinted as Color tints it, the run at once.
    void TintColors(const ParticleColourRun& run, ColorRGBA32* colours) const;
    // sizes[a][i] (the stored sizes of the first count particles, x alone without 3D sizes) scaled
    // by the size modules that are on, over lifetime first: the sizes the particles are drawn with.
    void ScaleSizes(const ParticleSystemParticles& p, float* const sizes[3], size_t count) const;

    // The colour of particle i of a storage.
    ColorRGBA32 Color(const ParticleSystemParticles& p, size_t i) const
    {
        return Color(p.Colors()[i], p.Float(kParticleAgePercent)[i], colorBySpeed.enabled ? ParticleSpeed(p, i) : 0.0F,
                     p.Seeds()[i]);
    }
    // And of a particle record; its current size: its size scaled by the size modules' single
    // forms (x alone unless threeAxes).
    ColorRGBA32 Color(const ParticleSystemParticle& p) const;
    Vector3f Size(const ParticleSystemParticle& p, bool threeAxes) const;

    // The size modules when they are on, else null.
    const SizeModule* SizeOverLifetime() const
    {
        return sizeOverLifetime != nullptr && sizeOverLifetime->enabled ? sizeOverLifetime : nullptr;
    }
    const SizeBySpeedModule* SizeBySpeed() const
    {
        return sizeBySpeed != nullptr && sizeBySpeed->enabled ? sizeBySpeed : nullptr;
    }

    ColorModule colorOverLifetime;
    ColorBySpeedModule colorBySpeed;
    const SizeModule* sizeOverLifetime = nullptr;
    const SizeBySpeedModule* sizeBySpeed = nullptr;

private:
    // The copies CopySizeModules made (null: none).
    struct SizeCopies* m_SizeCopies = nullptr;
};

// The sizes the first count particles of a storage are drawn with, in arrays of a job's own:
// x, y and z (y and z the x array without 3D sizes). With no size module on they are the
// storage's own streams and nothing is allocated.
class ParticleDrawnSizes
{
public:
    ParticleDrawnSizes(const ParticleDrawModules& modules, const ParticleSystemParticles& particles, size_t count);
    ~ParticleDrawnSizes();
    ParticleDrawnSizes(const ParticleDrawnSizes&) = delete;
    ParticleDrawnSizes& operator=(const ParticleDrawnSizes&) = delete;

    const float* axis[3];

private:
    float* m_Block = nullptr;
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
