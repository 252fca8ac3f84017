#pragma once
// What the velocity, force and limit modules share: a vector of three curves read for one particle
// (its random factors the first three draws of a generator seeded with its seed plus the module's
// salt) and a constant vector added to three streams four lanes at a time. Any thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleLanes.h"

enum : uint32_t
{
    kParticleSaltVelocityOverLifetime = 0xE0FBD834u,
    kParticleSaltForceOverLifetime = 306581307u,
    kParticleSaltClampVelocity = 0x13371337u
};

inline bool AllConstant(const MinMaxCurve* const curves[3])
{
    return curves[0]->minMaxState == kMMCScalar && curves[1]->minMaxState == kMMCScalar &&
           curves[2]->minMaxState == kMMCScalar;
}

// The three curves at normalised age t, x, y and z taking the first, second and third draw of a
// generator seeded with seed (the particle's seed plus the salt).
inline Vector3f EvaluateAxes(const MinMaxCurve* const curves[3], float t, uint32_t seed)
{
    Rand random(seed);
    Vector3f v;
    for (int c = 0; c < 3; ++c)
        v[c] = curves[c]->Evaluate(t, random.GetFloat());
    return v;
}

// streams[c][i] += v[c] over [from, to), whole groups four lanes at a time.
inline void AddToStreams(float* const streams[3], const Vector3f& v, size_t from, size_t to)
{
    const size_t start = std::min(GroupStart(from), to), end = GroupEnd(start, to);
    for (int c = 0; c < 3; ++c)
    {
        float* s = streams[c];
        const ParticleFloat4 add = SplatLanes(v[c]);
        for (size_t i = from; i < start; ++i)
            s[i] += v[c];
        for (size_t i = start; i < end; i += 4)
            StoreLanes(s + i, LoadLanes(s + i) + add);
        for (size_t i = end; i < to; ++i)
            s[i] += v[c];
    }
}
