/*
 * Keeps particles as a structure of arrays: one block of four-byte values for each attribute, with
 * the same index naming the same particle in each block. The SetUses methods add optional streams
 * through AddStreams, and array_reserve and array_resize enlarge the blocks through GrowTo, which
 * goes by the bits of m_Allocated. Light bits, trigger bits, trail rings and custom data lie
 * beside the streams under the same particle index and have sizes of their own. CopyFromArrayAOS
 * and CopyToArrayAOS translate between the streams and whole particle records, but neither makes
 * room, so the storage has to be resized first. Growing and enabling report a refused allocation
 * by returning false.
 */
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
// Sixteen bytes is the width of one SSE vector. The copy loops still use unaligned loads and
// stores, because a copy may begin at any particle.
const int kStreamAlignment = 16;
// Passed to ParticleTrails::Reallocate as the ring length, this means "keep the present length,
// but at least 4".
const uint64_t kAllOnes = ~uint64_t(0);
// The streams every storage has.
const uint64_t kAlwaysPresent = (uint64_t(1) << kParticleEmitAccumulator0) - 1;

// The one is widened to 64 bits before the shift, so that stream numbers of 32 and above would
// also give a valid bit.
uint64_t Bit(int stream)
{
    return uint64_t(1) << stream;
}
} // namespace

// ---- bit sets

ParticleBitSet::ParticleBitSet() : m_Words(kMemDefault) {}

// Bits below both the old and the new count keep their values, and added bits start clear. If the
// words can't be had, it returns false and the count stays as it was.
bool ParticleBitSet::Resize(size_t bits)
{
    if (bits == m_Bits)
        return true;
    // Going to zero bits gives the memory back instead of keeping an empty array's capacity.
    if (bits == 0)
    {
        m_Words.clear_dealloc();
        m_Bits = 0;
        return true;
    }
    const size_t oldWords = m_Words.size();
    const size_t words = (bits + 31) / 32;
    if (!m_Words.resize_initialized(words, 0u, kExactResize))
        return false;
    // Bits past the old count in its last word and past the new count are clear.
    if (m_Bits % 32 != 0 && m_Bits / 32 < words && m_Bits / 32 < oldWords)
        m_Words[m_Bits / 32] &= (1u << (m_Bits % 32)) - 1;
    // For 40 bits there are two words, and the mask (1 << 8) - 1 keeps the low 8 bits of the
    // second. A multiple of 32 fills its last word, so there is nothing to mask.
    if (bits % 32 != 0)
        m_Words[words - 1] &= (1u << (bits % 32)) - 1;
    // The count changes only once the words are there, so it never promises more bits than the
    // array holds.
    m_Bits = bits;
    return true;
}

// Clears the half-open range from begin up to but not including end. An end past the set is cut
// back to its size, and an empty or reversed range does nothing.
void ParticleBitSet::ClearRange(size_t begin, size_t end)
{
    end = std::min(end, m_Bits);
    if (begin >= end)
        return;
    // The last word is found from end - 1, the last bit really cleared. For begin 5 and end 40 the
    // words are 0 and 1, low covers bits 5 to 31 and high covers bits 0 to 7. Working from end
    // itself would name one word too many whenever end is a multiple of 32.
    const size_t first = begin >> 5, last = (end - 1) >> 5;
    const uint32_t low = ~0u << (begin & 31), high = ~0u >> (31 - ((end - 1) & 31));
    // When both ends fall in one word the masks must be combined; applied one after the other they
    // would also clear bits outside the range.
    if (first == last)
    {
        m_Words[first] &= ~(low & high);
        return;
    }
    m_Words[first] &= ~low;
    for (size_t w = first + 1; w < last; ++w)
        m_Words[w] = 0;
    m_Words[last] &= ~high;
}

// ---- trails

ParticleTrails::ParticleTrails()
    : points(kMemDynamicArray), lastIndex(kMemDynamicArray), firstIndex(kMemDynamicArray),
      pointCount(kMemDynamicArray)
{
}

// Gives each of count particles a ring of newMaxPoints points, laid end to end in one array, so
// ring i begins at i * maxPoints. Points already held are carried over. On failure the old points,
// ring count and ring length still stand.
bool ParticleTrails::Reallocate(uint64_t count, uint64_t newMaxPoints)
{
    if (newMaxPoints == kAllOnes)
        newMaxPoints = std::max<uint64_t>(maxPoints, 4);
    // The per-ring arrays are enlarged only when there are more rings than before. Their new
    // entries describe empty rings: no points, first slot 0, last slot one before it.
    if (allocated < count)
    {
        if (!lastIndex.resize_initialized(size_t(count), newMaxPoints - 1, kExactResize) ||
            !firstIndex.resize_initialized(size_t(count), 0, kExactResize) ||
            !pointCount.resize_initialized(size_t(count), 0, kExactResize))
            return false;
    }
    else if (newMaxPoints == maxPoints)
        return true;
    // Dividing instead of multiplying keeps the test itself from overflowing. The zero check comes
    // first because the length is a divisor here.
    if (newMaxPoints != 0 && count > std::numeric_limits<size_t>::max() / sizeof(ParticleTrailPoint) / newMaxPoints)
        return false;
    // A ring's place depends on the ring length, so the points can't be extended in place; they
    // are gathered into a new array while the old one is still readable.
    dynamic_array<ParticleTrailPoint> moved(kMemDynamicArray);
    if (!moved.resize_uninitialized(size_t(count * newMaxPoints), kExactResize))
        return false;
    // Each ring is unrolled to begin at slot 0. With length 4, first slot 3 and 3 points, slots 3,
    // 0 and 1 go to slots 0, 1 and 2, and the last index becomes 2.
    for (uint64_t i = 0; i < count; ++i)
    {
        // A shorter new ring keeps as many points as fit, counted from the first. Rings past the
        // old count have none to read, so the old array is not touched for them.
        const uint64_t held = i < allocated ? std::min(pointCount[size_t(i)], newMaxPoints) : 0;
        for (uint64_t k = 0; k < held; ++k)
            moved[size_t(i * newMaxPoints + k)] =
                points[size_t(i * maxPoints + (k + firstIndex[size_t(i)]) % maxPoints)];
        if (i < allocated)
            pointCount[size_t(i)] = held;
        firstIndex[size_t(i)] = 0;
        // An empty ring ends before its first slot: maxPoints - 1 (ring lengths are powers of two).
        lastIndex[size_t(i)] = (pointCount[size_t(i)] - 1) % newMaxPoints;
    }
    // The old points leave with the local array at return. The count and length are set last
    // because the loop above reads the old layout through them.
    points.swap(moved);
    allocated = count;
    maxPoints = newMaxPoints;
    return true;
}

// Makes ring dst hold the points of ring src, in the same order but starting at slot 0. Indices
// outside the rings, or rings of no length, make it do nothing.
void ParticleTrails::Assign(size_t dst, size_t src)
{
    if (dst >= allocated || src >= allocated || maxPoints == 0)
        return;
    const uint64_t held = pointCount[src];
    for (uint64_t k = 0; k < held; ++k)
        points[size_t(dst * maxPoints + k)] = points[size_t(src * maxPoints + (k + firstIndex[src]) % maxPoints)];
    pointCount[dst] = held;
    firstIndex[dst] = 0;
    // For an empty ring, 0 - 1 wraps to the largest 64-bit value, which modulo a length of 4 is 3:
    // the slot before the first, as Reallocate leaves it.
    lastIndex[dst] = (held - 1) % maxPoints;
}

// ---- the storage

ParticleSystemParticles::ParticleSystemParticles()
    : m_Allocated(kAlwaysPresent), m_CustomData{dynamic_array<ParticleCustomData>(kMemDynamicArray),
                                                 dynamic_array<ParticleCustomData>(kMemDynamicArray)}
{
}

// The streams are raw blocks owned by this object and have to be freed by hand; the trails, bit
// sets and custom data free themselves as members.
ParticleSystemParticles::~ParticleSystemParticles()
{
    for (int i = kParticleStreamCount - 1; i >= 0; --i)
        if (m_Streams[i] != nullptr)
            free_internal(m_Streams[i]);
}

// Drops one reference and returns true if that was the last one and the object is gone. After the
// call the caller may not use the pointer unless it holds another reference.
bool ParticleSystemParticles::Release()
{
    // fetch_add returns the count from before the subtraction, so the holder that sees 1 is the
    // last. Using that value, not a second read, ensures that just one thread deletes.
    if (refCount.fetch_add(-1, std::memory_order_seq_cst) != 1)
        return false;
    TAVLO_DELETE(this, kMemParticles);
    return true;
}

// Moves the streams to blocks of the new capacity and copies the first m_Size values of each. The
// capacity must not be below m_Size; both callers ask only for more than m_Capacity. Values past
// m_Size are left unset.
bool ParticleSystemParticles::GrowTo(size_t capacity)
{
    // Every stream of the new capacity is had before any is replaced, so a refusal changes nothing.
    if (capacity > std::numeric_limits<size_t>::max() / sizeof(float))
        return false;
    // The null entries have a meaning later: they mark streams that are not in use and so are not
    // replaced.
    void* blocks[kParticleStreamCount] = {};
    for (int i = 0; i < kParticleStreamCount; ++i)
    {
        // A set bit means that the stream belongs to the storage, even if it has no memory yet.
        // The constructor sets the basic bits without allocating, and the first growth provides
        // their blocks.
        if ((m_Allocated & Bit(i)) == 0)
            continue;
        blocks[i] = malloc_internal(capacity * sizeof(float), kStreamAlignment, kMemDynamicArray,
                                    kAllocateOptionMayFail, __FILE__, __LINE__);
        if (blocks[i] == nullptr)
        {
            for (int j = 0; j < i; ++j)
                if (blocks[j] != nullptr)
                    free_internal(blocks[j]);
            return false;
        }
    }
    for (int i = 0; i < kParticleStreamCount; ++i)
    {
        if (blocks[i] == nullptr)
            continue;
        if (m_Streams[i] != nullptr)
        {
            if (m_Size != 0)
                memcpy(blocks[i], m_Streams[i], m_Size * sizeof(float));
            free_internal(m_Streams[i]);
        }
        m_Streams[i] = blocks[i];
    }
    m_Capacity = capacity;
    return true;
}

// Makes room for n particles without changing how many there are. The side stores in use are
// enlarged too, so that they cover the same indices as the streams.
bool ParticleSystemParticles::array_reserve(size_t n)
{
    if (n <= m_Capacity)
        return true;
    if (!GrowTo(n))
        return false;
    if (m_UsesLights && m_HasLight.size() < n && !m_HasLight.Resize(n))
        return false;
    if (m_UsesTriggerEvents && m_InsideTrigger.size() < n && !m_InsideTrigger.Resize(n))
        return false;
    // The rings keep their length; only their number follows the capacity.
    if (m_UsesTrails && !m_Trails.Reallocate(n, kAllOnes))
        return false;
    // A capacity other than zero is the sign that a custom data stream is in use; unused ones stay
    // without memory.
    for (dynamic_array<ParticleCustomData>& custom : m_CustomData)
        if (custom.capacity() != 0 && !custom.reserve(n))
            return false;
    return true;
}

// Sets the particle count. Shrinking keeps the streams' memory, and growing leaves the new
// particles' stream values unset, for the caller to write; new custom data entries are zeroed.
bool ParticleSystemParticles::array_resize(size_t n)
{
    if (n == m_Size)
        return true;
    if (n > m_Capacity && !GrowTo(n))
        return false;
    // The bits are enlarged but not cut back, so the bits of dropped particles can still be set
    // when their indices are used again. CopyFromArrayAOS clears the range it fills for this
    // reason.
    if (m_UsesLights && m_HasLight.size() < n && !m_HasLight.Resize(n))
        return false;
    if (m_UsesTriggerEvents && m_InsideTrigger.size() < n && !m_InsideTrigger.Resize(n))
        return false;
    for (dynamic_array<ParticleCustomData>& custom : m_CustomData)
        if (custom.capacity() != 0 &&
            !custom.resize_initialized(n, ParticleCustomData{}, kExactResize))
            return false;
    m_Size = n;
    return true;
}

// Overwrites particle dst with particle src. Both indices must lie within the streams' capacity,
// as the stream copy takes them as given.
void ParticleSystemParticles::element_assign(size_t dst, size_t src)
{
    // Values are moved as 32-bit integers, so floats, colours and seeds alike keep their exact
    // bits.
    for (int i = 0; i < kParticleStreamCount; ++i)
        if (m_Streams[i] != nullptr && IsStreamPresent(i))
            static_cast<uint32_t*>(m_Streams[i])[dst] = static_cast<const uint32_t*>(m_Streams[i])[src];
    if (m_UsesLights && dst < m_HasLight.size() && src < m_HasLight.size())
        m_HasLight.Set(dst, m_HasLight.Get(src));
    if (m_UsesTrails)
        m_Trails.Assign(dst, src);
    // A custom data stream not in use has size 0, so the test also skips it.
    for (dynamic_array<ParticleCustomData>& custom : m_CustomData)
        if (dst < custom.size() && src < custom.size())
            custom[dst] = custom[src];
}

// Adds the streams named in the list, or none if one allocation is refused. Streams already there
// keep their values. The present particles get the value of stream copyFrom, or fill when copyFrom
// is negative.
bool ParticleSystemParticles::AddStreams(const int* streams, int count, float fill, int copyFrom)
{
    // Indexed by position in the list, not by stream number as in GrowTo.
    void* blocks[kParticleStreamCount] = {};
    for (int k = 0; k < count; ++k)
    {
        const int stream = streams[k];
        // With no capacity there is nothing to allocate: the loop below only sets the stream's
        // bit, and GrowTo makes the block when the storage first grows.
        if ((m_Allocated & Bit(stream)) != 0 || m_Capacity == 0)
            continue;
        blocks[k] = malloc_internal(m_Capacity * sizeof(float), kStreamAlignment, kMemDynamicArray,
                                    kAllocateOptionMayFail, __FILE__, __LINE__);
        if (blocks[k] == nullptr)
        {
            for (int j = 0; j < k; ++j)
                if (blocks[j] != nullptr)
                    free_internal(blocks[j]);
            return false;
        }
    }
    for (int k = 0; k < count; ++k)
    {
        const int stream = streams[k];
        if ((m_Allocated & Bit(stream)) != 0)
            continue;
        m_Streams[stream] = blocks[k];
        m_Allocated |= Bit(stream);
        float* values = Float(stream);
        const float* source = copyFrom >= 0 ? Float(copyFrom) : nullptr;
        // Only the particles that exist now are filled; those added later by array_resize have to
        // be written by whoever adds them.
        for (size_t i = 0; i < m_Size; ++i)
            values[i] = source != nullptr ? source[i] : fill;
    }
    return true;
}

// Particles already alive get the axis (0, 1, 0), the same one CopyToArrayAOS reports while the
// streams are absent, so enabling them doesn't change what is read back.
bool ParticleSystemParticles::SetUsesAxisOfRotation()
{
    const int axisXZ[2] = {kParticleAxisOfRotationX, kParticleAxisOfRotationZ};
    const int axisY = kParticleAxisOfRotationY;
    if (!AddStreams(axisXZ, 2, 0.0F) || !AddStreams(&axisY, 1, 1.0F))
        return false;
    m_UsesAxisOfRotation = true;
    return true;
}

// The z speed is always needed, x and y only with 3D rotation. Calling it again is harmless, since
// AddStreams passes over streams that exist; SetUses3DRotation relies on that.
bool ParticleSystemParticles::SetUsesRotationalSpeed()
{
    const int z = kParticleRotationalSpeedZ;
    const int xy[2] = {kParticleRotationalSpeedX, kParticleRotationalSpeedY};
    if (!AddStreams(&z, 1, 0.0F) || (m_Uses3DRotation && !AddStreams(xy, 2, 0.0F)))
        return false;
    m_UsesRotationalSpeed = true;
    return true;
}

bool ParticleSystemParticles::SetUses3DRotation()
{
    const int xy[2] = {kParticleRotationX, kParticleRotationY};
    if (!AddStreams(xy, 2, 0.0F))
        return false;
    m_Uses3DRotation = true;
    // If the speed was enabled first it has only its z stream, so it is enabled again to gain x
    // and y. Either order of the two calls ends with the same streams.
    return !m_UsesRotationalSpeed || SetUsesRotationalSpeed();
}

// Y and z start as copies of x, so particles that had one size for the three axes keep their
// shape.
bool ParticleSystemParticles::SetUses3DSize()
{
    const int yz[2] = {kParticleSizeY, kParticleSizeZ};
    if (!AddStreams(yz, 2, 0.0F, kParticleSizeX))
        return false;
    m_Uses3DSize = true;
    return true;
}

bool ParticleSystemParticles::SetUsesInitialVelocity()
{
    const int xyz[3] = {kParticleInitialVelocityX, kParticleInitialVelocityY, kParticleInitialVelocityZ};
    if (!AddStreams(xyz, 3, 0.0F))
        return false;
    m_UsesInitialVelocity = true;
    return true;
}

// The bits are sized by the capacity rather than the count and start clear, so no particle has a
// light at first.
bool ParticleSystemParticles::SetUsesLights()
{
    if (!m_HasLight.Resize(m_Capacity))
        return false;
    m_UsesLights = true;
    return true;
}

// Gives each particle the capacity has room for an empty ring, of at least 4 points.
bool ParticleSystemParticles::SetUsesTrails()
{
    if (!m_Trails.Reallocate(m_Capacity, kAllOnes))
        return false;
    m_UsesTrails = true;
    return true;
}

// Switching on starts with clear bits for the present particles; switching off frees them, so the
// earlier state doesn't come back when it is switched on again.
bool ParticleSystemParticles::SetUsesTriggerEvents(bool value)
{
    if (value == m_UsesTriggerEvents)
        return true;
    if (!m_InsideTrigger.Resize(value ? m_Size : 0))
        return false;
    m_UsesTriggerEvents = value;
    return true;
}

// Values outside 0 to 2 are clamped. The streams are added in order, so 1 adds just the first; a
// lower number than before frees no stream.
bool ParticleSystemParticles::SetUsesEmitAccumulator(int n)
{
    n = std::clamp(n, 0, 2);
    const int streams[2] = {kParticleEmitAccumulator0, kParticleEmitAccumulator1};
    if (!AddStreams(streams, n, 0.0F))
        return false;
    m_NumEmitAccumulators = n;
    return true;
}

// The streams of the record's first 24 four-byte fields, in the record's order.
constexpr int kRecordStreams[24] = {kParticlePositionX,
                                    kParticlePositionY,
                                    kParticlePositionZ,
                                    kParticleVelocityX,
                                    kParticleVelocityY,
                                    kParticleVelocityZ,
                                    kParticleModuleVelocityX,
                                    kParticleModuleVelocityY,
                                    kParticleModuleVelocityZ,
                                    kParticleInitialVelocityX,
                                    kParticleInitialVelocityY,
                                    kParticleInitialVelocityZ,
                                    kParticleAxisOfRotationX,
                                    kParticleAxisOfRotationY,
                                    kParticleAxisOfRotationZ,
                                    kParticleRotationX,
                                    kParticleRotationY,
                                    kParticleRotationZ,
                                    kParticleRotationalSpeedX,
                                    kParticleRotationalSpeedY,
                                    kParticleRotationalSpeedZ,
                                    kParticleSizeX,
                                    kParticleSizeY,
                                    kParticleSizeZ};

// Writes count records over the particles from start on. The storage must already hold start +
// count particles. A count of zero or less does nothing.
void ParticleSystemParticles::CopyFromArrayAOS(const ParticleSystemParticle* records, int count, size_t start)
{
    if (count <= 0)
        return;
    // Where each of the record's 30 four-byte fields goes, looked up once: null drops the field (its
    // stream is absent). The colour and the seed are copied as their bits; the two lifetimes become
    // the age and the inverse start lifetime; the rotational speed's x and y need the 3D rotation.
    constexpr int kFields = int(sizeof(ParticleSystemParticle) / sizeof(float));
    float* to[kFields + 2] = {};
    // The start offset is built into each pointer, so the loops below index the records and the
    // streams with the same number.
    const auto stream = [&](int s) { return IsStreamPresent(s) ? Float(s) + start : nullptr; };
    for (int f = 0; f < 24; ++f)
        to[f] = stream(kRecordStreams[f]);
    // Fields 18 and 19 are the x and y of the rotational speed, counting from position x as 0.
    if (!m_Uses3DRotation)
        to[18] = to[19] = nullptr;
    // The float pointers are only a way to move four bytes; no arithmetic is done on the colour or
    // the seed.
    to[24] = reinterpret_cast<float*>(Colors() + start);
    to[25] = reinterpret_cast<float*>(Seeds() + start);
    float* age = Float(kParticleAgePercent) + start;
    float* invLifetime = Float(kParticleInvStartLifetime) + start;
    to[28] = stream(kParticleEmitAccumulator0);
    to[29] = stream(kParticleEmitAccumulator1);

    int k = 0;
#if defined(__SSE__)
    // Four records at a time: four fields of each loaded as one vector, turned so that each vector
    // holds one field of the four records, and stored to that field's stream. The records go a block
    // at a time, one group of four fields over the whole block before the next, so that a stream is
    // written a cache line at a go rather than a vector into each of some thirty streams in turn
    // (the block's records stay in the first-level cache while their groups are read); the stores
    // are written out one by one, as a loop over the four kept the vectors on the stack. Measured:
    // the copy of 10,000 records in about half the time of a loop over all streams four at a time.
    constexpr int kBlock = 16;
    const __m128 hundred = _mm_set1_ps(100.0F), one = _mm_set1_ps(1.0F), zero = _mm_setzero_ps();
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const auto load4 = [](const float* r, int field, __m128& a, __m128& b, __m128& c, __m128& d)
    {
        a = _mm_loadu_ps(r + field);
        b = _mm_loadu_ps(r + kFields + field);
        c = _mm_loadu_ps(r + 2 * kFields + field);
        d = _mm_loadu_ps(r + 3 * kFields + field);
        _MM_TRANSPOSE4_PS(a, b, c, d);
    };
    // Rounds down to a multiple of four: of 10 records, 8 are copied here and the last 2 by the
    // loop at the end.
    const int whole = count & ~3;
    for (int block = 0; block < whole; block += kBlock)
    {
        const int blockEnd = std::min(whole, block + kBlock);
        for (int g = 0; g < 6; ++g)
        {
            float* const out[4] = {to[4 * g], to[4 * g + 1], to[4 * g + 2], to[4 * g + 3]};
            // Whole groups are often absent together: group 3 is the axis of rotation and the
            // rotation's x, which is skipped without reading the records when neither is in use.
            if (out[0] == nullptr && out[1] == nullptr && out[2] == nullptr && out[3] == nullptr)
                continue;
            for (int q = block; q < blockEnd; q += 4)
            {
                __m128 a, b, c, d;
                // After the turn, a holds field 4 * g of the four records, b the next field, and
                // so on.
                load4(reinterpret_cast<const float*>(records + q), 4 * g, a, b, c, d);
                if (out[0] != nullptr)
                    _mm_storeu_ps(out[0] + q, a);
                if (out[1] != nullptr)
                    _mm_storeu_ps(out[1] + q, b);
                if (out[2] != nullptr)
                    _mm_storeu_ps(out[2] + q, c);
                if (out[3] != nullptr)
                    _mm_storeu_ps(out[3] + q, d);
            }
        }
        // The colour, the seed, the remaining and the start lifetime.
        for (int q = block; q < blockEnd; q += 4)
        {
            __m128 a, b, c, d;
            load4(reinterpret_cast<const float*>(records + q), 24, a, b, c, d);
            _mm_storeu_ps(to[24] + q, a);
            _mm_storeu_ps(to[25] + q, b);
            // A start lifetime of zero or infinity gives no usable percentage (0 / 0, for
            // instance), so the mask forces the age to 0 for those particles.
            const __m128 ageless = _mm_or_ps(_mm_cmpeq_ps(d, zero), _mm_cmpeq_ps(d, infinity));
            // With a start lifetime of 5 and 2 remaining, the age is (5 - 2) / 5 * 100 = 60
            // percent and the inverse is 0.2. An infinite start lifetime has the inverse 0.
            const __m128 percent = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(d, c), d), hundred);
            _mm_storeu_ps(age + q, _mm_andnot_ps(ageless, percent));
            _mm_storeu_ps(invLifetime + q, _mm_div_ps(one, d));
        }
        // The emit accumulators: the record's last four fields, so that no load runs past its end.
        if (to[28] != nullptr || to[29] != nullptr)
            for (int q = block; q < blockEnd; q += 4)
            {
                __m128 a, b, c, d;
                // Loading from field 26 reads the two lifetimes again, in a and b, which are
                // ignored; c and d are the accumulators.
                load4(reinterpret_cast<const float*>(records + q), 26, a, b, c, d);
                if (to[28] != nullptr)
                    _mm_storeu_ps(to[28] + q, c);
                if (to[29] != nullptr)
                    _mm_storeu_ps(to[29] + q, d);
            }
    }
    k = whole;
#endif
    // Takes the records left over from the vector loops, or the whole array when SSE is not
    // available.
    for (; k < count; ++k)
    {
        const ParticleSystemParticle& record = records[k];
        const float* r = reinterpret_cast<const float*>(&record);
        // Fields 26 and 27, the lifetimes, have no stream of their own and are converted below.
        for (int f = 0; f < kFields; ++f)
            if (f != 26 && f != 27 && to[f] != nullptr)
                std::memcpy(to[f] + k, r + f, sizeof(float));
        const bool ageless =
            record.startLifetime == 0.0F || record.startLifetime == std::numeric_limits<float>::infinity();
        age[k] = ageless ? 0.0F : (record.startLifetime - record.lifetime) / record.startLifetime * 100.0F;
        invLifetime[k] = 1.0F / record.startLifetime;
    }
    // The particles given are new: no light and inside no trigger.
    if (m_UsesTriggerEvents)
        m_InsideTrigger.ClearRange(start, start + size_t(count));
    // The range may have belonged to earlier particles, whose bits would otherwise pass to the new
    // ones.
    if (m_UsesLights)
        m_HasLight.ClearRange(start, start + size_t(count));
}

// Builds count records from the particles from start on. Attributes without a stream get a
// default, and the two lifetimes are worked out from the age and the inverse start lifetime.
void ParticleSystemParticles::CopyToArrayAOS(ParticleSystemParticle* records, int count, size_t start) const
{
    int k = 0;
#if defined(__SSE__)
    // Four particles at a time, the mirror of CopyFromArrayAOS: each stream read once a vector (an
    // absent one as its fill value), four fields turned so that each vector holds one record's
    // four, and stored. The same values as the one-at-a-time loop below, bit for bit.
    constexpr int kFields = int(sizeof(ParticleSystemParticle) / sizeof(float));
    // A null entry makes load use the field's value in fill, which has to match the defaults given
    // to get in the loop further down.
    const float* from[kFields] = {};
    for (int f = 0; f < 24; ++f)
        from[f] = IsStreamPresent(kRecordStreams[f]) ? Float(kRecordStreams[f]) + start : nullptr;
    if (!m_Uses3DRotation)
        from[18] = from[19] = nullptr;
    // The size's y and z stand in for themselves from x.
    from[21] = Float(kParticleSizeX) + start;
    // Without 3D sizes, y and z read the x stream, so the record shows the same size on each axis.
    for (int f = 22; f < 24; ++f)
        if (from[f] == nullptr)
            from[f] = from[21];
    from[24] = reinterpret_cast<const float*>(Colors() + start);
    from[25] = reinterpret_cast<const float*>(Seeds() + start);
    const float* age = Float(kParticleAgePercent) + start;
    const float* inv = Float(kParticleInvStartLifetime) + start;
    from[28] = IsStreamPresent(kParticleEmitAccumulator0) ? Float(kParticleEmitAccumulator0) + start : nullptr;
    from[29] = IsStreamPresent(kParticleEmitAccumulator1) ? Float(kParticleEmitAccumulator1) + start : nullptr;
    float fill[kFields] = {};
    fill[13] = 1.0F; // the axis of rotation's y
    const __m128 one = _mm_set1_ps(1.0F), percent = _mm_set1_ps(0.01F);
    for (; k + 4 <= count; k += 4)
    {
        float* r = reinterpret_cast<float*>(records + k);
        const auto load = [&](int f) { return from[f] != nullptr ? _mm_loadu_ps(from[f] + k) : _mm_set1_ps(fill[f]); };
        // Groups 0 to 5 are the 24 plain fields. Group 6 is the colour, the seed, and the
        // remaining and start lifetimes, the last two computed rather than loaded.
        for (int g = 0; g < 7; ++g)
        {
            __m128 a, b, c, d;
            if (g == 6)
            {
                a = load(24);
                b = load(25);
                const __m128 i4 = _mm_loadu_ps(inv + k);
                // Age 60 and inverse 0.2 give (1 - 0.6) / 0.2 = 2 remaining and 1 / 0.2 = 5 at the
                // start. An inverse of 0 gives infinity for both, which brings an endless particle
                // back as endless.
                c = _mm_div_ps(_mm_sub_ps(one, _mm_mul_ps(_mm_loadu_ps(age + k), percent)), i4);
                d = _mm_div_ps(one, i4);
            }
            else
            {
                a = load(4 * g);
                b = load(4 * g + 1);
                c = load(4 * g + 2);
                d = load(4 * g + 3);
            }
            // Here the turn goes from fields to records: a becomes four fields of the first
            // record, b those of the second.
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_storeu_ps(r + 4 * g, a);
            _mm_storeu_ps(r + kFields + 4 * g, b);
            _mm_storeu_ps(r + 2 * kFields + 4 * g, c);
            _mm_storeu_ps(r + 3 * kFields + 4 * g, d);
        }
        // The two accumulators are written singly, because a vector stored at field 28 would run
        // two floats into the next record, or past the array after the last one.
        for (int f = 28; f < 30; ++f)
            for (int q = 0; q < 4; ++q)
                r[q * kFields + f] = from[f] != nullptr ? from[f][k + q] : 0.0F;
    }
#endif
    for (; k < count; ++k)
    {
        ParticleSystemParticle& r = records[k];
        const size_t i = start + size_t(k);
        // Reads one value of particle i, or the given default if the stream is absent.
        auto get = [&](int stream, float absent) { return IsStreamPresent(stream) ? Float(stream)[i] : absent; };
        r.position = Vector3f(get(kParticlePositionX, 0), get(kParticlePositionY, 0), get(kParticlePositionZ, 0));
        r.velocity = Vector3f(get(kParticleVelocityX, 0), get(kParticleVelocityY, 0), get(kParticleVelocityZ, 0));
        r.animatedVelocity = Vector3f(get(kParticleModuleVelocityX, 0), get(kParticleModuleVelocityY, 0),
                                      get(kParticleModuleVelocityZ, 0));
        r.initialVelocity = Vector3f(get(kParticleInitialVelocityX, 0), get(kParticleInitialVelocityY, 0),
                                     get(kParticleInitialVelocityZ, 0));
        r.axisOfRotation = Vector3f(get(kParticleAxisOfRotationX, 0), get(kParticleAxisOfRotationY, 1),
                                    get(kParticleAxisOfRotationZ, 0));
        r.rotation = Vector3f(get(kParticleRotationX, 0), get(kParticleRotationY, 0), get(kParticleRotationZ, 0));
        r.rotationalSpeed = Vector3f(m_Uses3DRotation ? get(kParticleRotationalSpeedX, 0) : 0.0F,
                                     m_Uses3DRotation ? get(kParticleRotationalSpeedY, 0) : 0.0F,
                                     get(kParticleRotationalSpeedZ, 0));
        const float x = Float(kParticleSizeX)[i];
        // The x size is the default for y and z.
        r.size = Vector3f(x, get(kParticleSizeY, x), get(kParticleSizeZ, x));
        r.color = Colors()[i];
        r.randomSeed = Seeds()[i];
        const float inv = Float(kParticleInvStartLifetime)[i];
        // A start lifetime of 0 was stored as an infinite inverse, so dividing by it gives 0 again
        // for both lifetimes.
        r.lifetime = (1.0F - Float(kParticleAgePercent)[i] * 0.01F) / inv;
        r.startLifetime = 1.0F / inv;
        r.emitAccumulator[0] = get(kParticleEmitAccumulator0, 0);
        r.emitAccumulator[1] = get(kParticleEmitAccumulator1, 0);
    }
}

// Makes custom data stream 0 or 1 cover at least count entries and no fewer than the present
// particles. Existing entries are kept and new ones are zero.
bool ParticleSystemParticles::EnsureCustomData(int stream, size_t count)
{
    dynamic_array<ParticleCustomData>& custom = m_CustomData[stream];
    const size_t size = std::max(m_Size, count);
    // Reserving up to the streams' capacity lets later growth within it reuse the memory, and a
    // capacity above zero is what makes array_resize and array_reserve keep this stream in step.
    return custom.reserve(std::max(RoundUpMultiple32(size), m_Capacity)) &&
           custom.resize_initialized(size, ParticleCustomData{}, kExactResize);
}

// Copies from the first entry on. The stream must already hold count entries, which
// EnsureCustomData provides; a count of zero or less does nothing.
void ParticleSystemParticles::WriteCustomData(const ParticleCustomData* values, int stream, int count)
{
    if (count > 0)
        memcpy(m_CustomData[stream].data(), values, size_t(count) * sizeof(ParticleCustomData));
}

// The mirror of WriteCustomData, with the same condition: the stream must hold at least count
// entries.
void ParticleSystemParticles::ReadCustomData(ParticleCustomData* values, int stream, int count) const
{
    if (count > 0)
        memcpy(values, m_CustomData[stream].data(), size_t(count) * sizeof(ParticleCustomData));
}
