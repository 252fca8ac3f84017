/*
 * Multiplies particle sizes by factors read from curves of age or speed, either over whole arrays
 * or for one record. The array updates pick an evaluation path per axis: constants go to
 * ScaleByConstant, the rest to ScaleRuns, which gets its curve times from a callback so that age
 * and speed share one loop. The single-record updates go through Factor, which uses the same seed,
 * salt and clamp as the arrays, so a particle draws the same random factor either way.
 * SampledSizeCurve stands apart: From must fill its table before Evaluate reads it.
 */
#include "Runtime/Particles/Modules/SizeModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// Assigning a fresh curve first drops whatever keys the old one held. The rebuild comes last, once
// the keys and the state have their final values.
void ResetSizeCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
{
    for (MinMaxCurve* c : {&x, &y, &z})
    {
        *c = MinMaxCurve();
        c->minMaxState = kMMCCurve;
        c->RebuildOptimizedCurves();
    }
}
// Particles a run of the array updates takes at once (times, random factors and factors on the
// stack).
constexpr size_t kRun = 256;

// Only these two states blend between two bounds. For the others callers pass 0 or no factors at
// all, which saves a random value per particle.
bool ReadsRandomFactor(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMMCTwoCurves || curve.minMaxState == kMMCTwoConstants;
}

// A factor as both forms give it: a negative one (or NaN) is 0.
float NonNegative(float factor)
{
    // The argument order matters: std::max returns its first argument when the comparison fails,
    // so NaN gives 0. With the arguments swapped NaN would pass through.
    return std::max(0.0F, factor);
}

// The axes an array update scales.
int ScaledAxes(const ParticleSystemParticles& particles)
{
    return particles.Uses3DSize() ? 3 : 1;
}

// size[i] *= max(0, curve(t_i, r_i)) over [0, count), with time(start, n, t) filling the times of a
// run and r_i the particle's random factor for salt. The curve's path is kMode (not constant): its
// cubics four lanes at a time (the same operations as MinMaxCurve::Evaluate, so the same bits), or
// the keys one particle at a time.
template<ParticleSystemCurveEvalMode kMode, class TimeFill>
void ScaleRuns(const MinMaxCurve& curve, uint32_t salt, const ParticleSystemParticles& particles, float* size,
               size_t count, const TimeFill& time)
{
    const uint32_t* seeds = particles.Seeds();
    const bool random = ReadsRandomFactor(curve);
    // r stays unwritten unless the curve reads random factors, so it must not be read or passed on
    // when random is false.
    float t[kRun], r[kRun], f[kRun];
    for (size_t start = 0; start < count; start += kRun)
    {
        // The last run may be short: 600 particles go as 256, 256 and 88.
        const size_t n = std::min(kRun, count - start);
        // The callback takes start as an index into the particle arrays but fills t from 0.
        time(start, n, t);
        if (random)
            for (size_t k = 0; k < n; ++k)
                r[k] = ParticleRandomValue(seeds[start + k], salt);
        if constexpr (kMode == kEMSlow)
        {
            for (size_t k = 0; k < n; ++k)
                f[k] = curve.Evaluate(t[k], random ? r[k] : 0.0F);
        }
        else
            curve.EvaluateMany(t, random ? r : nullptr, f, n);
        // The sizes are scaled in place, so a second call on the same array applies the factor
        // twice.
        float* out = size + start;
        for (size_t k = 0; k < n; ++k)
            out[k] *= NonNegative(f[k]);
    }
}

// The factor is clamped once, outside the loop, since it is the same for every particle.
void ScaleByConstant(float scalar, float* size, size_t count)
{
    const float f = NonNegative(scalar);
    for (size_t i = 0; i < count; ++i)
        size[i] *= f;
}

// The age of a record in [0, 1] (0 when its start lifetime is 0), as scripts and lights see it.
float RecordAge(const ParticleSystemParticle& p)
{
    // An infinite start lifetime would turn the division below into NaN, so such a particle counts
    // as newly born.
    if (p.startLifetime == 0.0F || std::isinf(p.startLifetime))
        return 0.0F;
    // The lifetime is the time left, counting down: 2 s left of 5 s gives (5 - 2) / 5 = 0.6.
    return (p.startLifetime - p.lifetime) / p.startLifetime;
}

// This must add the two velocities as UpdateTpl does, or a record and its array entry would get
// different factors.
float RecordSpeed(const ParticleSystemParticle& p)
{
    const Vector3f v = p.velocity + p.animatedVelocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace

void SizeModule::Reset()
{
    enabled = false;
    separateAxes = false;
    ResetSizeCurves(curve, y, z);
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0F, 1.0F);
    ResetSizeCurves(curve, y, z);
}

void SizeBySpeedModule::CheckConsistency()
{
    // The test is negated so that a NaN start also lands here and is replaced. A range of (2, 1)
    // becomes (0.999, 1).
    if (!(range.x <= range.y - 0.001F))
        range.x = range.y - 0.001F;
}

// The y and z curves count only with separateAxes, because AxisCurve otherwise returns the first
// curve for every axis. The result is a bound over the curves, whether or not the particles use 3D
// sizes.
float SizeModule::LargestFactor() const
{
    float largest = curve.FindMinMax().y;
    if (separateAxes)
        largest = std::max({largest, y.FindMinMax().y, z.FindMinMax().y});
    return std::max(0.0F, largest);
}

// The random factor comes from the seed and a fixed salt, so repeated calls for one particle
// agree.
float SizeModule::Factor(int axis, float t, uint32_t seed) const
{
    const MinMaxCurve& c = AxisCurve(axis);
    return NonNegative(
        c.Evaluate(t, ReadsRandomFactor(c) ? ParticleRandomValue(seed, kParticleSaltSizeOverLifetime) : 0.0F));
}

void SizeModule::Update(const ParticleSystemParticles& particles, float* const sizes[3], size_t count) const
{
    const float* ages = particles.Float(kParticleAgePercent);
    const auto times = [ages](size_t start, size_t n, float* t) {
        for (size_t k = 0; k < n; ++k)
            t[k] = ages[start + k] * 0.01F;
    };
    // One salt serves all axes, so a particle draws the same random factor on x, y and z. With a
    // shared curve its proportions are kept.
    const uint32_t salt = kParticleSaltSizeOverLifetime;
    for (int a = 0; a < ScaledAxes(particles); ++a)
    {
        const MinMaxCurve& c = AxisCurve(a);
        switch (c.GetEvalMode())
        {
        case kEMScalar:
            ScaleByConstant(c.scalar, sizes[a], count);
            break;
        case kEMOptimized:
            ScaleRuns<kEMOptimized>(c, salt, particles, sizes[a], count, times);
            break;
        case kEMOptimizedMinMax:
            ScaleRuns<kEMOptimizedMinMax>(c, salt, particles, sizes[a], count, times);
            break;
        default:
            ScaleRuns<kEMSlow>(c, salt, particles, sizes[a], count, times);
            break;
        }
    }
}

void SizeModule::UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const
{
    const float t = RecordAge(particle);
    for (int a = 0; a < (threeAxes ? 3 : 1); ++a)
        size[a] *= Factor(a, t, particle.randomSeed);
}

float SizeBySpeedModule::SpeedTime(float speed) const
{
    const ParticleSpeedMapping mapping(range);
    if (std::isfinite(mapping.scale) && std::isfinite(mapping.offset))
        return mapping.Time(speed);
    // A range of (3, 3) gives 0 at speed 2.9 and 1 at speed 3. A NaN speed fails the comparison
    // and gives 0.
    return speed >= range.y ? 1.0F : 0.0F;
}

float SizeBySpeedModule::Factor(int axis, float speed, uint32_t seed) const
{
    const MinMaxCurve& c = AxisCurve(axis);
    if (c.minMaxState == kMMCScalar)
        return NonNegative(c.scalar);
    return NonNegative(
        c.Evaluate(SpeedTime(speed), ReadsRandomFactor(c) ? ParticleRandomValue(seed, kParticleSaltSizeBySpeed) : 0.0F));
}

template<ParticleSystemCurveEvalMode kMode>
void SizeBySpeedModule::UpdateTpl(const MinMaxCurve& axisCurve, const ParticleSystemParticles& particles, float* size,
                                  size_t count) const
{
    const float* v[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                         particles.Float(kParticleVelocityZ)};
    const float* a[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                         particles.Float(kParticleModuleVelocityZ)};
    const auto times = [&](size_t start, size_t n, float* t) {
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = start + k;
            // The velocities are added before the length is taken, so opposite ones cancel: 3 and
            // -3 on one axis give speed 0.
            const float x = v[0][i] + a[0][i], y = v[1][i] + a[1][i], z = v[2][i] + a[2][i];
            t[k] = SpeedTime(std::sqrt(x * x + y * y + z * z));
        }
    };
    ScaleRuns<kMode>(axisCurve, kParticleSaltSizeBySpeed, particles, size, count, times);
}

// The template's body is in this source file, so other files can link only to the modes
// instantiated here. Constant curves need none, as Update handles them without speeds.
template void SizeBySpeedModule::UpdateTpl<kEMOptimized>(const MinMaxCurve&, const ParticleSystemParticles&, float*,
                                                         size_t) const;
template void SizeBySpeedModule::UpdateTpl<kEMOptimizedMinMax>(const MinMaxCurve&, const ParticleSystemParticles&,
                                                               float*, size_t) const;
template void SizeBySpeedModule::UpdateTpl<kEMSlow>(const MinMaxCurve&, const ParticleSystemParticles&, float*,
                                                    size_t) const;

void SizeBySpeedModule::Update(const ParticleSystemParticles& particles, float* const sizes[3], size_t count) const
{
    for (int a = 0; a < ScaledAxes(particles); ++a)
    {
        const MinMaxCurve& c = AxisCurve(a);
        switch (c.GetEvalMode())
        {
        case kEMScalar:
            // A constant needs no speeds.
            ScaleByConstant(c.scalar, sizes[a], count);
            break;
        case kEMOptimized:
            // Each call fills its own times, so the speeds are worked out again for every axis
            // whose curve is not constant.
            UpdateTpl<kEMOptimized>(c, particles, sizes[a], count);
            break;
        case kEMOptimizedMinMax:
            UpdateTpl<kEMOptimizedMinMax>(c, particles, sizes[a], count);
            break;
        default:
            UpdateTpl<kEMSlow>(c, particles, sizes[a], count);
            break;
        }
    }
}

void SizeBySpeedModule::UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const
{
    const float speed = RecordSpeed(particle);
    for (int a = 0; a < (threeAxes ? 3 : 1); ++a)
        size[a] *= Factor(a, speed, particle.randomSeed);
}

// A constant source leaves low and high as they were, so Evaluate has to test the state before it
// touches them. Two constants are not that case and are sampled like curves.
void SampledSizeCurve::From(const MinMaxCurve& source)
{
    state = source.minMaxState;
    scalar = source.scalar;
    if (state == kMMCScalar)
        return;
    // The bound is inclusive because 64 steps have 65 ends: k = 0 is time 0, k = 32 is 0.5 and k =
    // 64 is 1.
    for (int k = 0; k <= kSteps; ++k)
    {
        const float t = float(k) / float(kSteps);
        // The random factor's ends give each bound on its own.
        low[k] = source.Evaluate(t, 0.0F);
        high[k] = source.Evaluate(t, 1.0F);
    }
}

float SampledSizeCurve::Evaluate(float t, float r) const
{
    if (state == kMMCScalar)
        return scalar;
    // A NaN time (the age of a particle whose stored lifetime curve gave NaN) reads the first step.
    const float at = (t > 0.0F ? std::min(t, 1.0F) : 0.0F) * float(kSteps);
    // At time 1, at is 64; holding k at 63 keeps k + 1 inside the arrays, and f = 1 then yields
    // the last sample. Time 0.3 gives at = 19.2, so k = 19 and f = 0.2.
    const int k = std::min(int(at), int(kSteps) - 1);
    const float f = at - float(k);
    const float a = low[k] + (low[k + 1] - low[k]) * f;
    const float b = high[k] + (high[k + 1] - high[k]) * f;
    // Bounds 1 and 3 with r = 0.25 give 1.5. Unlike the modules' factors, the result is not
    // clamped at 0.
    return a + (b - a) * r;
}
