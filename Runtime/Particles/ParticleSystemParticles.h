#pragma once
// The live particles of one particle system as a structure of arrays: each property is its own
// stream of 32-bit values, 16-byte aligned, all of one length (the particle count), so that the step
// and the geometry writers work on aligned groups of four. Capacity is shared by the streams.
//
// Written by one update job at a time or by the main thread once that job is complete; geometry jobs
// read it concurrently and hold it through refCount, so the last holder frees it (Release).
// Growth is may-fail: a refused reserve or resize returns false and leaves the storage as it was.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"

enum ParticleStreamIndex
{
    kParticlePositionX,
    kParticlePositionY,
    kParticlePositionZ,
    kParticleVelocityX,
    kParticleVelocityY,
    kParticleVelocityZ,
    kParticleModuleVelocityX,
    kParticleModuleVelocityY,
    kParticleModuleVelocityZ,
    kParticleRotationZ,
    kParticleSizeX,
    kParticleColor,
    kParticleRandomSeed,
    kParticleAgePercent,
    kParticleInvStartLifetime,
    kParticleEmitAccumulator0,
    kParticleEmitAccumulator1,
    kParticleStreamCount
};

class ParticleSystemParticles
{
public:
    ParticleSystemParticles();
    ~ParticleSystemParticles();
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    size_t array_size() const { return m_Size; }
    size_t array_capacity() const { return m_Capacity; }
    // Raises the capacity of every present stream to n (nothing when it is already that large).
    bool array_reserve(size_t n);
    // Sets the count; a capacity below n grows to exactly n. New elements are unset.
    bool array_resize(size_t n);
    // Copies particle src over dst in every present stream.
    void element_assign(size_t dst, size_t src);
    // Keeps n emit accumulators (at most 2), filled with 0; never lowers the number.
    void SetUsesEmitAccumulator(int n);
    int GetNumEmitAccumulators() const { return m_NumEmitAccumulators; }
    bool IsStreamPresent(int stream) const
    {
        return stream < kParticleEmitAccumulator0 || stream - kParticleEmitAccumulator0 < m_NumEmitAccumulators;
    }

    float* Float(int stream) { return static_cast<float*>(m_Streams[stream]); }
    const float* Float(int stream) const { return static_cast<const float*>(m_Streams[stream]); }
    ColorRGBA32* Colors() { return static_cast<ColorRGBA32*>(m_Streams[kParticleColor]); }
    const ColorRGBA32* Colors() const { return static_cast<const ColorRGBA32*>(m_Streams[kParticleColor]); }
    uint32_t* Seeds() { return static_cast<uint32_t*>(m_Streams[kParticleRandomSeed]); }
    const uint32_t* Seeds() const { return static_cast<const uint32_t*>(m_Streams[kParticleRandomSeed]); }

    // Holders: the owning system (1) plus each geometry job that reads the storage.
    void Retain() { refCount.fetch_add(1, std::memory_order_seq_cst); }
    // Frees the storage when this was the last holder; returns whether it did.
    bool Release();

    std::atomic<int> refCount{1};

private:
    bool GrowTo(size_t capacity);

    void* m_Streams[kParticleStreamCount] = {};
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    int m_NumEmitAccumulators = 0;
};

inline size_t RoundUpMultiple4(size_t n)
{
    return (n + 3) & ~size_t(3);
}
inline size_t RoundUpMultiple32(size_t n)
{
    return (n + 31) & ~size_t(31);
}
