/*
 * Turns curves into particle spin in two ways. The stepwise updates pick the driven axes, then add
 * a signed curve value to each axis's rotational speed and leave the angles alone. The procedural
 * path integrates the same curves and adds the result straight to the angles. Both paths draw
 * blend factor and direction from the particle's seed, so a particle keeps its choice from step to
 * step without storing it.
 */
#include "Runtime/Particles/Modules/RotationModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
const float kQuarterTurn = 0.7853982F;

// Assigning fresh curves first drops whatever form the old ones had. The defaults turn about z
// alone, at 45 degrees (0.7853982 radians) a second.
void ResetCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
{
    x = MinMaxCurve();
    y = MinMaxCurve();
    z = MinMaxCurve();
    x.SetConstant(0.0F);
    y.SetConstant(0.0F);
    z.SetConstant(kQuarterTurn);
}

// The axes a module drives: z alone, or x, y and z with separate axes (and 3D rotation stored).
int DrivenAxes(const ParticleSystemParticles& particles, bool separateAxes, const MinMaxCurve* curves[3],
               int streams[3], const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    // Z takes slot 0 in both cases. With one axis, slots 1 and 2 stay unset, so callers must loop
    // only up to the returned count.
    curves[0] = &z;
    streams[0] = kParticleRotationalSpeedZ;
    if (!separateAxes || !particles.Uses3DRotation())
        return 1;
    curves[1] = &x;
    streams[1] = kParticleRotationalSpeedX;
    curves[2] = &y;
    streams[2] = kParticleRotationalSpeedY;
    return 3;
}

// Adds d x curve(time(i), r) to the rotational speed of every particle of [from, to), one curve
// form chosen for the whole range.
template<class Time>
void AddAngularVelocity(ParticleSystemParticles& particles, const MinMaxCurve& curve, int stream, uint32_t blendSalt,
                        float randomizeDirection, size_t from, size_t to, Time time)
{
    float* speed = particles.Float(stream);
    const uint32_t* seeds = particles.Seeds();
    // A constant needs neither the blend draw nor the time, which for rotation by speed saves a
    // square root per particle.
    if (curve.minMaxState == kMMCScalar)
    {
        for (size_t i = from; i < to; ++i)
            speed[i] += ParticleRotationDirection(seeds[i], randomizeDirection) * curve.scalar;
        return;
    }
    for (size_t i = from; i < to; ++i)
    {
        // Seed and salt are the same for each axis, so x, y and z blend by one common factor.
        const float r = ParticleRandomValue(seeds[i], blendSalt);
        speed[i] += ParticleRotationDirection(seeds[i], randomizeDirection) * curve.Evaluate(time(i), r);
    }
}

} // namespace

float ParticleRotationDirection(uint32_t seed, float randomizeDirection)
{
    // With a share of 0.25, a draw of 0.6 gives +1 and a draw of 0.25 gives -1.
    return randomizeDirection < ParticleRandomValue(seed, kParticleSaltRotationDirection) ? 1.0F : -1.0F;
}

void RotationModule::Reset()
{
    enabled = false;
    separateAxes = false;
    ResetCurves(x, y, curve);
}

void RotationModule::Update(ParticleSystemParticles& particles, float randomizeDirection, size_t from, size_t to) const
{
    if (!particles.UsesRotationalSpeed())
        return;
    const MinMaxCurve* curves[3];
    int streams[3];
    const int axes = DrivenAxes(particles, separateAxes, curves, streams, x, y, curve);
    const float* age = particles.Float(kParticleAgePercent);
    for (int a = 0; a < axes; ++a)
        AddAngularVelocity(particles, *curves[a], streams[a], kParticleSaltRotationOverLifetime, randomizeDirection,
                           from, to, [age](size_t i) { return age[i] * 0.01F; });
}

bool RotationModule::UpdateProcedural(ParticleSystemParticles& particles, float randomizeDirection) const
{
    const MinMaxCurve* curves[3];
    int streams[3];
    const int axes = DrivenAxes(particles, separateAxes, curves, streams, x, y, curve);
    // Every curve is built before an angle is written; a failure on the second or third axis would
    // otherwise leave the first already turned.
    MinMaxCurveIntegral integrated[3];
    for (int a = 0; a < axes; ++a)
        if (!integrated[a].Build(*curves[a]))
            return false;
    // Each call adds the whole turn since birth, so the angles must hold the start rotation
    // beforehand.
    const float* age = particles.Float(kParticleAgePercent);
    const float* inverseLifetime = particles.Float(kParticleInvStartLifetime);
    const uint32_t* seeds = particles.Seeds();
    const size_t count = particles.array_size();
    for (int a = 0; a < axes; ++a)
    {
        // The angle's stream of the speed's axis.
        float* angle = particles.Float(streams[a] == kParticleRotationalSpeedZ   ? kParticleRotationZ
                                       : streams[a] == kParticleRotationalSpeedX ? kParticleRotationX
                                                                                 : kParticleRotationY);
        for (size_t i = 0; i < count; ++i)
        {
            const float r = ParticleRandomValue(seeds[i], kParticleSaltRotationOverLifetime);
            const float d = ParticleRotationDirection(seeds[i], randomizeDirection);
            // The integral runs over normalised age, so the lifetime scales it to seconds: 0.8
            // radians a second at half of a 4 second life gives 0.4 x 4 = 1.6 radians. A zero
            // inverse lifetime adds no turn instead of dividing by zero.
            const float lifetime = inverseLifetime[i] > 0.0F ? 1.0F / inverseLifetime[i] : 0.0F;
            angle[i] += lifetime * d * integrated[a].Evaluate(age[i] * 0.01F, r);
        }
    }
    return true;
}

void RotationBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0F, 1.0F);
    ResetCurves(x, y, curve);
}

void RotationBySpeedModule::CheckConsistency()
{
    // The negated test also catches a NaN end, which compares false. A range of 2 to 2 becomes 2
    // to 2.001.
    if (!(range.y > range.x + 0.001F))
        range.y = range.x + 0.001F;
}

void RotationBySpeedModule::Update(ParticleSystemParticles& particles, float randomizeDirection, size_t from,
                                   size_t to) const
{
    if (!particles.UsesRotationalSpeed())
        return;
    const MinMaxCurve* curves[3];
    int streams[3];
    const int axes = DrivenAxes(particles, separateAxes, curves, streams, x, y, curve);
    // The load's fix, for a range that has lost its width since.
    const ParticleSpeedMapping mapping(range.x == range.y ? Vector2f(range.x, range.x + 0.001F) : range);
    const float* v[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                         particles.Float(kParticleVelocityZ)};
    const float* m[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                         particles.Float(kParticleModuleVelocityZ)};
    // Velocities are summed before taking the length: (3, 0, 0) plus an animated (0, 4, 0) is
    // speed 5. Only animated velocity added before this call counts.
    const auto time = [&](size_t i)
    {
        const float sx = v[0][i] + m[0][i], sy = v[1][i] + m[1][i], sz = v[2][i] + m[2][i];
        return mapping.Time(std::sqrt(sx * sx + sy * sy + sz * sz));
    };
    for (int a = 0; a < axes; ++a)
        AddAngularVelocity(particles, *curves[a], streams[a], kParticleSaltRotationBySpeed, randomizeDirection, from,
                           to, time);
}
