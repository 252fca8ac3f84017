#pragma once
// Four particles of one stream at once: the streams are 16-byte aligned and groups start at
// multiples of four, so a group loads and stores as one aligned block. The optimiser does not widen
// the plain loops on its own at the build's level (their trip counts are not known).
#include <cstddef>
#include <cstring>

typedef float ParticleFloat4 __attribute__((vector_size(16)));

inline ParticleFloat4 LoadLanes(const float* p)
{
    ParticleFloat4 v;
    memcpy(&v, __builtin_assume_aligned(p, 16), sizeof(v));
    return v;
}

inline void StoreLanes(float* p, ParticleFloat4 v)
{
    memcpy(__builtin_assume_aligned(p, 16), &v, sizeof(v));
}

inline ParticleFloat4 SplatLanes(float value)
{
    return ParticleFloat4{value, value, value, value};
}

// The first index at or after from where whole groups begin, and the end of the whole groups below n.
inline size_t GroupStart(size_t from)
{
    return (from + 3) & ~size_t(3);
}
inline size_t GroupEnd(size_t start, size_t n)
{
    return n > start ? start + ((n - start) & ~size_t(3)) : start;
}
