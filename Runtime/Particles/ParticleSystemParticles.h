#pragma once
// The live particles of one particle system as a structure of arrays: each property is its own
// stream of 32-bit values, 16-byte aligned, all of one length (the particle count), so that the step
// and the geometry writers work on aligned groups of four. Capacity is shared by the streams.
// Properties few systems need (initial velocity, an axis of rotation, 3D rotation and size,
// rotational speed, lights, trigger state, trails, custom data) exist only once asked for, and
// every operation touches only the arrays that exist.
//
// Written by one update job at a time or by the main thread once that job is complete; geometry jobs
// read it concurrently and hold it through refCount, so the last holder frees it (Release).
// Growth is may-fail: a refused reserve, resize or SetUses returns false and leaves the storage as it
// was.
#include "Runtime/Particles/ParticleCollisionEvents.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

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
    // Optional streams.
    kParticleInitialVelocityX,
    kParticleInitialVelocityY,
    kParticleInitialVelocityZ,
    kParticleAxisOfRotationX,
    kParticleAxisOfRotationY,
    kParticleAxisOfRotationZ,
    kParticleRotationX,
    kParticleRotationY,
    kParticleRotationalSpeedX,
    kParticleRotationalSpeedY,
    kParticleRotationalSpeedZ,
    kParticleSizeY,
    kParticleSizeZ,
    kParticleStreamCount
};

// One particle as scripts exchange it (30 four-byte fields).
struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f initialVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f rotationalSpeed;
    Vector3f size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float lifetime;      // remaining, in seconds
    float startLifetime; // in seconds
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleSystemParticle) == 120, "30 four-byte fields");

// A particle record and the flags that say which of its values replace those the modules start a
// particle with (the last places it with the shape although a position is given).
struct ParticleSystemEmitParams
{
    ParticleSystemParticle particle;
    uint8_t positionSet;
    uint8_t velocitySet;
    uint8_t axisOfRotationSet;
    uint8_t rotationSet;
    uint8_t rotationalSpeedSet;
    uint8_t startSizeSet;
    uint8_t startColorSet;
    uint8_t randomSeedSet;
    uint8_t startLifetimeSet;
    uint8_t applyShapeToPosition;
};
static_assert(sizeof(ParticleSystemEmitParams) == 132, "the record, ten flags and padding");

// One bit a particle, in 32-bit words.
class ParticleBitSet
{
public:
    ParticleBitSet();
    size_t size() const { return m_Bits; }
    // To b bits: the bits kept are those below both counts, the new ones clear; 0 frees the words.
    bool Resize(size_t bits);
    bool Get(size_t i) const { return (m_Words[i >> 5] >> (i & 31)) & 1u; }
    void Set(size_t i, bool value)
    {
        const uint32_t bit = 1u << (i & 31);
        m_Words[i >> 5] = value ? (m_Words[i >> 5] | bit) : (m_Words[i >> 5] & ~bit);
    }
    // Clears bits [begin, end), the part of them below the count.
    void ClearRange(size_t begin, size_t end);

private:
    dynamic_array<uint32_t> m_Words;
    size_t m_Bits = 0;
};

// The trail rings: maxPoints slots a particle, the ring of particle i at [i, i + 1) * maxPoints.
struct ParticleTrailPoint
{
    Vector3f position;
    float time;
};

struct ParticleTrails
{
    ParticleTrails();
    // Rings for count particles of maxPoints slots each (all ones: keep the current length, at least
    // 4), each ring's points kept oldest first from slot 0.
    bool Reallocate(uint64_t count, uint64_t maxPoints);
    // Moves the ring of particle src over that of dst, oldest point first.
    void Assign(size_t dst, size_t src);

    dynamic_array<ParticleTrailPoint> points;
    dynamic_array<uint64_t> lastIndex;
    dynamic_array<uint64_t> firstIndex;
    dynamic_array<uint64_t> pointCount;
    uint64_t allocated = 0;
    uint64_t maxPoints = 0;
};

struct ParticleCustomData
{
    float values[4];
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
    // Sets the count; a capacity below n grows to exactly n. New elements are unset (custom data
    // zero); the bit sets grow to n bits, never shrink. The trail rings are not touched.
    bool array_resize(size_t n);
    // Copies particle src over dst in every present stream, its light bit, its trail ring and its
    // custom data (not its trigger state).
    void element_assign(size_t dst, size_t src);

    // The optional streams; each fills the live particles as stated and sets its flag.
    bool SetUsesAxisOfRotation();  // (0, 1, 0)
    bool SetUsesRotationalSpeed(); // zero; x and y too with 3D rotation
    bool SetUses3DRotation();      // zero x and y rotation (and their rotational speeds when used)
    bool SetUses3DSize();          // y and z sizes copied from x
    bool SetUsesInitialVelocity(); // zero
    bool SetUsesLights();
    bool SetUsesTrails();
    // The flag only: the rings keep their memory and are no longer read or written.
    void DisableUsesTrails() { m_UsesTrails = false; }
    void DisableUses3DSize() { m_Uses3DSize = false; }
    // Turning it off empties the collision events.
    void SetUsesCollisionEvents(bool value)
    {
        if (value == m_UsesCollisionEvents)
            return;
        m_UsesCollisionEvents = value;
        if (!value)
            collisionEvents.Clear();
    }
    bool SetUsesTriggerEvents(bool value);
    // n emit accumulators (at most 2), new ones filled with 0; a smaller n hides those above it.
    bool SetUsesEmitAccumulator(int n);
    int GetNumEmitAccumulators() const { return m_NumEmitAccumulators; }

    bool UsesAxisOfRotation() const { return m_UsesAxisOfRotation; }
    bool UsesRotationalSpeed() const { return m_UsesRotationalSpeed; }
    bool Uses3DRotation() const { return m_Uses3DRotation; }
    bool Uses3DSize() const { return m_Uses3DSize; }
    bool UsesInitialVelocity() const { return m_UsesInitialVelocity; }
    bool UsesLights() const { return m_UsesLights; }
    bool UsesTrails() const { return m_UsesTrails; }
    bool UsesCollisionEvents() const { return m_UsesCollisionEvents; }
    bool UsesTriggerEvents() const { return m_UsesTriggerEvents; }

    bool IsStreamPresent(int stream) const
    {
        if ((m_Allocated & (uint64_t(1) << stream)) == 0)
            return false;
        if (stream == kParticleEmitAccumulator0 || stream == kParticleEmitAccumulator1)
            return stream - kParticleEmitAccumulator0 < m_NumEmitAccumulators;
        return true;
    }

    float* Float(int stream) { return static_cast<float*>(m_Streams[stream]); }
    const float* Float(int stream) const { return static_cast<const float*>(m_Streams[stream]); }
    ColorRGBA32* Colors() { return static_cast<ColorRGBA32*>(m_Streams[kParticleColor]); }
    const ColorRGBA32* Colors() const { return static_cast<const ColorRGBA32*>(m_Streams[kParticleColor]); }
    uint32_t* Seeds() { return static_cast<uint32_t*>(m_Streams[kParticleRandomSeed]); }
    const uint32_t* Seeds() const { return static_cast<const uint32_t*>(m_Streams[kParticleRandomSeed]); }
    ParticleBitSet& HasLight() { return m_HasLight; }
    ParticleBitSet& InsideTrigger() { return m_InsideTrigger; }
    ParticleTrails& Trails() { return m_Trails; }
    const ParticleTrails& Trails() const { return m_Trails; }

    // Records to and from slots [start, start + count).
    void CopyFromArrayAOS(const ParticleSystemParticle* records, int count, size_t start);
    void CopyToArrayAOS(ParticleSystemParticle* records, int count, size_t start) const;
    // Custom data stream 0 or 1: in use once it has room; EnsureCustomData gives it room for the live
    // particles and count more (rounded up to 32), new values zero.
    bool EnsureCustomData(int stream, size_t count);
    bool UsesCustomData(int stream) const { return m_CustomData[stream].capacity() != 0; }
    void WriteCustomData(const ParticleCustomData* values, int stream, int count);
    void ReadCustomData(ParticleCustomData* values, int stream, int count) const;
    const ParticleCustomData* CustomData(int stream) const { return m_CustomData[stream].data(); }
    size_t CustomDataCount(int stream) const { return m_CustomData[stream].size(); }

    // Holders: the owning system (1) plus each geometry job that reads the storage.
    void Retain() { refCount.fetch_add(1, std::memory_order_seq_cst); }
    // Frees the storage when this was the last holder; returns whether it did.
    bool Release();

    std::atomic<int> refCount{1};

private:
    bool GrowTo(size_t capacity);
    // Makes the listed streams present, the live particles' values from fill (a value, or the stream
    // to copy when copyFrom is not negative).
    bool AddStreams(const int* streams, int count, float fill, int copyFrom = -1);

    void* m_Streams[kParticleStreamCount] = {};
    uint64_t m_Allocated = 0;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    int m_NumEmitAccumulators = 0;
    bool m_UsesAxisOfRotation = false;
    bool m_UsesRotationalSpeed = false;
    bool m_Uses3DRotation = false;
    bool m_Uses3DSize = false;
    bool m_UsesInitialVelocity = false;
    bool m_UsesLights = false;
    bool m_UsesTrails = false;
    bool m_UsesCollisionEvents = false;

public:
    CollisionEvents collisionEvents;
    TriggerEvents triggerEvents;
    bool m_UsesTriggerEvents = false;
    ParticleBitSet m_HasLight;
    ParticleBitSet m_InsideTrigger;
    ParticleTrails m_Trails;
    dynamic_array<ParticleCustomData> m_CustomData[2];
};

inline size_t RoundUpMultiple4(size_t n)
{
    return (n + 3) & ~size_t(3);
}
inline size_t RoundUpMultiple32(size_t n)
{
    return (n + 31) & ~size_t(31);
}
