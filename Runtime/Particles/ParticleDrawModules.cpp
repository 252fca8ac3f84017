/*
 * Applies the colour and size modules to whole runs of particles or to one record, the
 * over-lifetime module first so that the by-speed module works on its result. A job's record is
 * filled by From and then CopySizeModules; the other order would point the sizes back at the
 * system's modules. ParticleDrawnSizes and ParticleColourChunk work on copies in their own memory,
 * so the storage's streams are not written.
 */
#include "Runtime/Particles/ParticleDrawModules.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
float AgePercent(const ParticleSystemParticle& p)
{
    // A zero lifetime would divide by zero and an infinite one would give NaN, so both count as
    // age 0. Otherwise a lifetime of 5 with 2 left gives 60.
    if (p.startLifetime == 0.0F || std::isinf(p.startLifetime))
        return 0.0F;
    return (p.startLifetime - p.lifetime) / p.startLifetime * 100.0F;
}

float Speed(const ParticleSystemParticle& p)
{
    return Magnitude(p.velocity + p.animatedVelocity);
}
} // namespace

// Stays outside the unnamed namespace because the header's member declaration names a type at
// global scope.
struct SizeCopies
{
    SizeModule overLifetime;
    SizeBySpeedModule bySpeed;
};

void ParticleDrawModules::From(ParticleSystem& system)
{
    colorOverLifetime = system.GetColorModule();
    colorBySpeed = system.GetColorBySpeedModule();
    sizeOverLifetime = &system.GetSizeModule();
    sizeBySpeed = &system.GetSizeBySpeedModule();
}

bool ParticleDrawModules::CopySizeModules(ParticleSystem& system)
{
    // Frees the block of an earlier call, which would otherwise leak when m_SizeCopies is
    // overwritten.
    ReleaseSizeCopies();
    sizeOverLifetime = nullptr;
    sizeBySpeed = nullptr;
    const SizeModule& overLifetime = system.GetSizeModule();
    const SizeBySpeedModule& bySpeed = system.GetSizeBySpeedModule();
    if (!overLifetime.enabled && !bySpeed.enabled)
        return true;
    // On failure both size pointers are already null, so ScalesSizes returns false and later code
    // needs no special case.
    void* block = TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SizeCopies), alignof(SizeCopies));
    if (block == nullptr)
        return false;
    m_SizeCopies = new (block) SizeCopies{overLifetime, bySpeed};
    if (overLifetime.enabled)
        sizeOverLifetime = &m_SizeCopies->overLifetime;
    if (bySpeed.enabled)
        sizeBySpeed = &m_SizeCopies->bySpeed;
    return true;
}

// No destructor does this, so whoever called CopySizeModules must call it once the job has
// finished with the sizes. Calling it again does nothing.
void ParticleDrawModules::ReleaseSizeCopies()
{
    if (m_SizeCopies == nullptr)
        return;
    sizeOverLifetime = nullptr;
    sizeBySpeed = nullptr;
    // The object was built with placement new, so its destructor is run by hand before the raw
    // block is freed.
    m_SizeCopies->~SizeCopies();
    TAVLO_FREE(kMemTempJobAlloc, m_SizeCopies);
    m_SizeCopies = nullptr;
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

void ParticleDrawModules::ScaleSizes(const ParticleSystemParticles& p, float* const sizes[3], size_t count) const
{
    if (const SizeModule* m = SizeOverLifetime())
        m->Update(p, sizes, count);
    if (const SizeBySpeedModule* m = SizeBySpeed())
        m->Update(p, sizes, count);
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
    Vector3f size = p.size;
    if (const SizeModule* m = SizeOverLifetime())
        m->UpdateSingle(p, threeAxes, size);
    if (const SizeBySpeedModule* m = SizeBySpeed())
        m->UpdateSingle(p, threeAxes, size);
    return size;
}

ParticleDrawnSizes::ParticleDrawnSizes(const ParticleDrawModules& modules, const ParticleSystemParticles& particles,
                                       size_t count)
{
    // These pointers lead into the storage and remain the result when nothing is scaled or memory
    // runs out, so they must not be used after the streams move.
    const bool three = particles.Uses3DSize();
    axis[0] = particles.Float(kParticleSizeX);
    axis[1] = three ? particles.Float(kParticleSizeY) : axis[0];
    axis[2] = three ? particles.Float(kParticleSizeZ) : axis[0];
    if (!modules.ScalesSizes() || count == 0)
        return;
    // Whole groups of four, as the writers load them.
    const size_t padded = (count + 3) & ~size_t(3);
    const int axes = three ? 3 : 1;
    // One block holds the axes one after another. For 5 particles with 3D sizes padded is 8, so
    // the block has 24 floats with y at 8 and z at 16. As padded is a multiple of four floats,
    // each axis keeps the 16-byte alignment.
    m_Block = static_cast<float*>(TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(float) * padded * size_t(axes), 16));
    // Out of memory: the stored sizes.
    if (m_Block == nullptr)
        return;
    // Without 3D sizes the loop sets up only x, and y and z keep pointing at the same array.
    float* sizes[3] = {m_Block, m_Block, m_Block};
    for (int a = 0; a < axes; ++a)
    {
        sizes[a] = m_Block + padded * size_t(a);
        memcpy(sizes[a], axis[a], sizeof(float) * count);
        // The lanes past the count are drawn as empty quads; they only need to be numbers.
        for (size_t i = count; i < padded; ++i)
            sizes[a][i] = 0.0F;
    }
    modules.ScaleSizes(particles, sizes, count);
    for (int a = 0; a < 3; ++a)
        axis[a] = sizes[three ? a : 0];
}

ParticleDrawnSizes::~ParticleDrawnSizes()
{
    // Null when axis points at the storage's own streams, which are not this object's to free.
    if (m_Block != nullptr)
        TAVLO_FREE(kMemTempJobAlloc, m_Block);
}

// Overwrites whatever colours held; n above kCapacity would write past the array.
void ParticleColourChunk::Tint(const ParticleDrawModules& modules, const ParticleSystemParticles& particles,
                               size_t from, size_t n)
{
    memcpy(static_cast<void*>(colours), particles.Colors() + from, n * sizeof(ColorRGBA32));
    modules.TintColors(ParticleColourRun::Of(particles, from, n), colours);
}

// Takes the total velocity along with the age and seed, because the by-speed module can no longer
// look them up by storage index.
void ParticleColourChunk::Gather(const ParticleSystemParticles& particles, size_t k, size_t i)
{
    colours[k] = particles.Colors()[i];
    m_Ages[k] = particles.Float(kParticleAgePercent)[i];
    m_Seeds[k] = particles.Seeds()[i];
    for (int c = 0; c < 3; ++c)
        m_Velocity[c][k] =
            particles.Float(kParticleVelocityX + c)[i] + particles.Float(kParticleModuleVelocityX + c)[i];
}

// Every entry below n must have been gathered first, as the arrays start uninitialised. The
// colours are tinted in place, so a second call without gathering again would tint them twice.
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
