/*
 * Moves particles by a velocity read from three curves over their life. Update adds the current
 * velocity to the module velocity streams and leaves positions alone, working through stack
 * buffers in runs of up to 256. UpdateProcedural needs no steps: it integrates the curves and adds
 * the whole displacement since birth to the positions, along with the current velocity.
 * CalculateProceduralBounds boxes those displacements. Both updates seed a particle's random
 * factors with the same sum of seed and salt, so either way it follows the same curves.
 */
#include "Runtime/Particles/Modules/VelocityModule.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/Modules/ParticleCurveLanes.h"
#include "Runtime/Particles/ParticleLanes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

namespace
{
typedef uint32_t VelocityUInt4 __attribute__((vector_size(16)));
typedef int32_t VelocityInt4 __attribute__((vector_size(16)));

// Particles a run of the stepped update.
constexpr size_t kRun = 256;

// Four floats from and to anywhere (a run's start need not be a group's).
ParticleFloat4 LoadAny(const float* p)
{
    ParticleFloat4 v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void StoreAny(float* p, ParticleFloat4 v)
{
    memcpy(p, &v, sizeof(v));
}

// The first three float draws of Rand generators seeded with four seeds, lane by lane, into
// r[0 ... 2][k ... k + 3].
void DrawThree(VelocityUInt4 x, float (*r)[kRun], size_t k)
{
    // Each state word is derived from the one before. Three draws use up x, y and z; a fourth
    // would need the starting w, which the loop overwrites.
    const VelocityUInt4 y = x * 1812433253u + 1u;
    const VelocityUInt4 z = y * 1812433253u + 1u;
    VelocityUInt4 w = z * 1812433253u + 1u;
    const VelocityUInt4 words[3] = {x, y, z};
    for (int c = 0; c < 3; ++c)
    {
        const VelocityUInt4 t = words[c] ^ (words[c] << 11);
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        const VelocityInt4 bits = VelocityInt4(w & 0x007FFFFFu);
        StoreAny(r[c] + k, __builtin_convertvector(bits, ParticleFloat4) * (1.0F / 8388607.0F));
    }
}

// MinMaxCurve::EvaluateMany over a run, the blend of two optimised curves four particles at a time
// (the same bits).
void EvaluateRun(const MinMaxCurve& curve, const float* t, const float* r, float* out, size_t n)
{
    // The fast path needs two optimised curves and their random factors; every other mode goes to
    // EvaluateMany, with r null when no curve reads it.
    if (curve.minMaxState != kMMCTwoCurves || !curve.IsOptimized() || r == nullptr)
    {
        curve.EvaluateMany(t, r, out, n);
        return;
    }
    // n must not exceed kRun, the size of this buffer. The maximum curve is written straight to
    // out, which serves as the second buffer, so out must not overlap t or r.
    float low[kRun];
    // Evaluated at scale 1, as the scalar is applied once after the blend: low 1, high 3, factor
    // 0.25 and scalar 2 give 2 * (1 + 0.25 * 2) = 3.
    curve.polyCurves.min.EvaluateMany(t, low, n, 1.0F);
    curve.polyCurves.max.EvaluateMany(t, out, n, 1.0F);
    const size_t lanes = n & ~size_t(3);
    for (size_t k = 0; k < lanes; k += 4)
    {
        const ParticleFloat4 a = LoadAny(low + k), b = LoadAny(out + k);
        StoreAny(out + k, curve.scalar * (a + LoadAny(r + k) * (b - a)));
    }
    for (size_t k = lanes; k < n; ++k)
        out[k] = curve.scalar * (low[k] + r[k] * (out[k] - low[k]));
}
} // namespace

void VelocityModule::Reset()
{
    enabled = false;
    // Only the scalars are cleared; the curves' modes and keys stay as they are.
    x.scalar = y.scalar = z.scalar = 0.0F;
    inWorldSpace = false;
}

void VelocityModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                            ParticleSystemParticles& particles, size_t from, size_t to) const
{
    if (from >= to)
        return;
    Matrix3x3f toSimulation, toModule;
    const bool transform = GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
    // These streams are added to and not overwritten, so contributions already there survive, and
    // a second call over the same range would count the velocity twice.
    float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                          particles.Float(kParticleModuleVelocityZ)};
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // With three constants one vector fits every particle: it is turned once, and neither ages nor
    // seeds are read.
    if (AllConstant(curves))
    {
        Vector3f v(x.scalar, y.scalar, z.scalar);
        if (transform)
            v = toSimulation.MultiplyVector3(v);
        AddToStreams(animated, v, from, to);
        return;
    }
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    // Each curve evaluated a run of particles at a time, its mode chosen once a run; the random
    // factors (x, y and z the first three draws of the particle's generator) only when a curve reads
    // them. The rest goes four particles at a time, with the bits of one at a time.
    bool random = false;
    // One curve that needs a factor is enough to draw all three, so y keeps the second draw and z
    // the third whatever the mode of x.
    for (const MinMaxCurve* curve : curves)
        random = random || curve->minMaxState == kMMCTwoCurves || curve->minMaxState == kMMCTwoConstants;
    float t[kRun], r[3][kRun], v[3][kRun];
    ParticleFloat4 m[9];
    if (transform)
        for (int e = 0; e < 9; ++e)
            m[e] = SplatLanes(toSimulation.m_Data[e]);
    for (size_t start = from; start < to; start += kRun)
    {
        // 602 particles make runs of 256, 256 and 90. lanes is n rounded down to a multiple of
        // four, so the last run has 88 particles in lanes and 2 in the tail loops.
        const size_t n = std::min(kRun, to - start), lanes = n & ~size_t(3);
        for (size_t k = 0; k < lanes; k += 4)
            StoreAny(t + k, LoadAny(age + start + k) * 0.01F);
        for (size_t k = lanes; k < n; ++k)
            t[k] = age[start + k] * 0.01F;
        if (random)
        {
            for (size_t k = 0; k < lanes; k += 4)
            {
                VelocityUInt4 seed;
                memcpy(&seed, seeds + start + k, sizeof(seed));
                DrawThree(seed + uint32_t(kParticleSaltVelocityOverLifetime), r, k);
            }
            for (size_t k = lanes; k < n; ++k)
            {
                // Seeded with the same sum as the lanes above, so a particle's factors do not
                // depend on whether it falls into a group or the tail.
                Rand draws(seeds[start + k] + kParticleSaltVelocityOverLifetime);
                for (int c = 0; c < 3; ++c)
                    r[c][k] = draws.GetFloat();
            }
        }
        for (int c = 0; c < 3; ++c)
            EvaluateRun(*curves[c], t, random ? r[c] : nullptr, v[c], n);
        float* out[3] = {animated[0] + start, animated[1] + start, animated[2] + start};
        if (transform)
        {
            // As Matrix3x3f::MultiplyVector3, row by row.
            for (size_t k = 0; k < lanes; k += 4)
            {
                const ParticleFloat4 vx = LoadAny(v[0] + k), vy = LoadAny(v[1] + k), vz = LoadAny(v[2] + k);
                // Entries c, c + 3 and c + 6 form row c of the matrix. The three products are
                // summed before the stream is added, as in the tail loop, because another order
                // could round differently.
                for (int c = 0; c < 3; ++c)
                    StoreAny(out[c] + k, LoadAny(out[c] + k) + (m[c] * vx + m[c + 3] * vy + m[c + 6] * vz));
            }
            for (size_t k = lanes; k < n; ++k)
            {
                const Vector3f w = toSimulation.MultiplyVector3(Vector3f(v[0][k], v[1][k], v[2][k]));
                out[0][k] += w.x;
                out[1][k] += w.y;
                out[2][k] += w.z;
            }
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            for (size_t k = 0; k < lanes; k += 4)
                StoreAny(out[c] + k, LoadAny(out[c] + k) + LoadAny(v[c] + k));
            for (size_t k = lanes; k < n; ++k)
                out[c][k] += v[c][k];
        }
    }
}

namespace
{
// Decides whether a curve can be integrated directly: constants and optimised curves pass at once,
// and only for the others are the keys examined.
bool HasClosedForm(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMMCScalar || curve.minMaxState == kMMCTwoConstants || curve.IsOptimized() ||
           CurvesSupportProcedural(curve.maxCurve, curve.minCurve, curve.minMaxState);
}

// The range of the curve's integral over the normalised age [0, 1] (0 included: nothing moved yet).
Vector2f IntegralRange(const MinMaxCurve& curve)
{
    Vector2f range(0.0F, 0.0F);
    // A constant's integral runs evenly from 0 to the scalar, so its end value and the 0 joined in
    // at the return span it: -2 gives (-2, 0).
    if (curve.minMaxState == kMMCScalar)
        range = Vector2f(curve.scalar, curve.scalar);
    else if (curve.minMaxState == kMMCTwoConstants)
    {
        // A curve without keys counts as 0. The ends are sorted afterwards because a negative
        // scalar reverses them: scalar -2 with keys 1 and 3 gives -2 and -6, so the range is (-6,
        // -2) before 0 joins it.
        const float low = curve.minCurve.GetKeyCount() > 0 ? curve.scalar * curve.minCurve.GetKey(0).value : 0.0F;
        const float high = curve.maxCurve.GetKeyCount() > 0 ? curve.scalar * curve.maxCurve.GetKey(0).value : 0.0F;
        range = Vector2f(std::min(low, high), std::max(low, high));
    }
    else
        range = curve.FindMinMaxIntegrated();
    return Vector2f(std::min(range.x, 0.0F), std::max(range.y, 0.0F));
}
} // namespace

bool VelocityModule::SupportsProcedural() const
{
    return HasClosedForm(x) && HasClosedForm(y) && HasClosedForm(z);
}

bool VelocityModule::UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                                      ParticleSystemParticles& particles) const
{
    // The curves are integrated once for all particles.
    MinMaxCurveIntegral integrals[3];
    // All three are built before a particle is touched, so a false return leaves the particles
    // unchanged.
    if (!integrals[0].Build(x) || !integrals[1].Build(y) || !integrals[2].Build(z))
        return false;
    Matrix3x3f toSimulation, toModule;
    const bool transform = GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const float* age = particles.Float(kParticleAgePercent);
    const float* inverse = particles.Float(kParticleInvStartLifetime);
    const uint32_t* seeds = particles.Seeds();
    float* pos[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                     particles.Float(kParticlePositionZ)};
    float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                          particles.Float(kParticleModuleVelocityZ)};
    const size_t count = particles.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        const float t = age[i] * 0.01F;
        // An inverse lifetime of 0 or less gives lifetime 0, so the particle gets no displacement
        // and nothing is divided by zero.
        const float lifetime = inverse[i] > 0.0F ? 1.0F / inverse[i] : 0.0F;
        // The random values of the steps: x, y and z take the first three draws of one generator.
        Rand random(seeds[i] + kParticleSaltVelocityOverLifetime);
        Vector3f moved;
        // A draw is taken for each axis even if its curve ignores it, which keeps the axes on
        // their own draws. The integral is over the normalised age, hence the lifetime: a constant
        // 2 at half of a 4 second life gives 1 * 4 = 4, the same as 2 seconds at speed 2.
        for (int c = 0; c < 3; ++c)
            moved[c] = integrals[c].Evaluate(t, random.GetFloat()) * lifetime;
        Vector3f v = EvaluateAxes(curves, t, seeds[i] + kParticleSaltVelocityOverLifetime);
        if (transform)
        {
            // Turning the finished displacement equals turning the velocity at every moment,
            // because the matrix is linear and one matrix serves the whole life.
            moved = toSimulation.MultiplyVector3(moved);
            v = toSimulation.MultiplyVector3(v);
        }
        for (int c = 0; c < 3; ++c)
        {
            // The displacement is added, so the position must already hold the rest of the path,
            // and calling this again without resetting it would move the particle twice.
            pos[c][i] += moved[c];
            animated[c][i] += v[c];
        }
    }
    return true;
}

void VelocityModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& worldToSimulation,
                                               float maxLifetime) const
{
    const Vector2f rx = IntegralRange(x), ry = IntegralRange(y), rz = IntegralRange(z);
    // Replaces whatever bounds held. As each range includes 0, scaling by the longest lifetime
    // covers shorter ones too: a constant x of -2 over 5 seconds spans -10 to 0. A negative
    // maxLifetime would swap the two ends.
    bounds = MinMaxAABB(Vector3f(rx.x, ry.x, rz.x) * maxLifetime, Vector3f(rx.y, ry.y, rz.y) * maxLifetime);
    if (!inWorldSpace)
        return;
    // The box around the world-space box turned into the system's space (no translation: these are
    // displacements).
    Vector3f corners[8];
    // The corners have to be taken before Init empties the box they come from.
    bounds.CalculateVertices(corners);
    const Matrix3x3f rotation(worldToSimulation);
    bounds.Init();
    // All eight corners are needed, since after a turn any of them may be the outermost on an
    // axis.
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(rotation.MultiplyVector3(corner));
}
