/*
 * Turns three force curves into changes of particle velocity in two ways. Update steps: it
 * evaluates the curves at the particles' present age and adds force times step to the velocity
 * streams. UpdateProcedural jumps: ForceIntegrals integrates each axis over the normalised age
 * once and twice, and the results, scaled by the lifetime, are added in one go to velocity and
 * position. SupportsProcedural tells beforehand whether that jump is possible. Both ways take a
 * particle's own random factors from its seed plus the same salt, so they agree on the force it
 * feels.
 */
#include "Runtime/Particles/Modules/ForceModule.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"

#include "Runtime/Particles/Modules/ParticleCurveLanes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

namespace
{
// One axis's force integrated over the normalised age once (velocity) and twice (displacement),
// scalar applied, for both curves of the random modes.
class ForceIntegrals
{
public:
    // Picks the cheapest form the curve allows: two numbers for the constant modes, the ready
    // cubics when the curve is optimised, otherwise cubics built here. False comes only from
    // BuildCurves, and the object must not be evaluated then.
    bool Build(const MinMaxCurve& curve)
    {
        m_State = curve.minMaxState;
        m_Scalar = curve.scalar;
        if (m_State == kMMCScalar)
        {
            m_Low = m_High = curve.scalar;
            return true;
        }
        if (m_State == kMMCTwoConstants)
        {
            // The constants of this mode sit in the first key of each curve; a curve without keys
            // counts as 0. With scalar 2 and keys 1 and 3 the range is 2 to 6, and a factor of 0.5
            // gives 4.
            m_Low = curve.minCurve.GetKeyCount() > 0 ? curve.scalar * curve.minCurve.GetKey(0).value : 0.0F;
            m_High = curve.maxCurve.GetKeyCount() > 0 ? curve.scalar * curve.maxCurve.GetKey(0).value : 0.0F;
            return true;
        }
        m_Optimized = curve.IsOptimized();
        if (m_Optimized)
        {
            // The cubics are kept without the scalar.
            m_ShortOnce = m_ShortTwice = curve.polyCurves;
            m_ShortOnce.Integrate();
            m_ShortTwice.DoubleIntegrate();
            return true;
        }
        // BuildCurves is handed the scalar, so Evaluate must multiply by 1 here or it would be
        // applied twice.
        m_Scalar = 1.0F;
        if (!BuildCurves(m_LongOnce, curve.maxCurve, curve.minCurve, curve.scalar, m_State))
            return false;
        m_LongTwice = m_LongOnce;
        m_LongOnce.Integrate();
        m_LongTwice.DoubleIntegrate();
        return true;
    }
    // The velocity and displacement over the age u, per unit of lifetime and its square.
    void Evaluate(float u, float r, float& once, float& twice) const
    {
        if (m_State == kMMCScalar || m_State == kMMCTwoConstants)
        {
            // Force 10 at half of a 2 second life: once is 5 and twice is 1.25. UpdateProcedural
            // multiplies them by 2 and by 4 to get a velocity of 10 and a shift of 5, just what
            // one second of acceleration 10 yields.
            const float f = m_Low + r * (m_High - m_Low);
            once = f * u;
            twice = f * u * u * 0.5F;
            return;
        }
        // Outside the random modes the min curve is the max curve again: the factor changes nothing.
        const float lowOnce =
            m_Optimized ? m_ShortOnce.min.EvaluateIntegrated(u) : m_LongOnce.min.EvaluateIntegrated(u);
        const float highOnce =
            m_Optimized ? m_ShortOnce.max.EvaluateIntegrated(u) : m_LongOnce.max.EvaluateIntegrated(u);
        const float lowTwice =
            m_Optimized ? m_ShortTwice.min.EvaluateDoubleIntegrated(u) : m_LongTwice.min.EvaluateDoubleIntegrated(u);
        const float highTwice =
            m_Optimized ? m_ShortTwice.max.EvaluateDoubleIntegrated(u) : m_LongTwice.max.EvaluateDoubleIntegrated(u);
        once = m_Scalar * (lowOnce + r * (highOnce - lowOnce));
        twice = m_Scalar * (lowTwice + r * (highTwice - lowTwice));
    }

private:
    int16_t m_State = kMMCScalar;
    bool m_Optimized = false;
    float m_Scalar = 1.0F, m_Low = 0.0F, m_High = 0.0F;
    MinMaxOptimizedPolyCurves m_ShortOnce, m_ShortTwice;
    MinMaxPolyCurves m_LongOnce, m_LongTwice;
};

// Follows the cases of Build without building anything, so the two have to be changed together.
bool CurveIntegrates(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMMCScalar || curve.minMaxState == kMMCTwoConstants || curve.IsOptimized() ||
           CurvesSupportProcedural(curve.maxCurve, curve.minCurve, curve.minMaxState);
}
} // namespace

void ForceModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* curve : {&x, &y, &z})
    {
        curve->minMaxState = kMMCScalar;
        curve->scalar = 0.0F;
    }
    inWorldSpace = false;
    randomizePerFrame = false;
}

void ForceModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    random.SetSeed(math::int1(ro.randomSeed));
}

void ForceModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                         ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4])
{
    Matrix3x3f toSimulation, toModule;
    const bool transform = GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
    float* velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                          particles.Float(kParticleVelocityZ)};
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const bool constant = AllConstant(curves);
    const bool oneStep = dt[0] == dt[1] && dt[1] == dt[2] && dt[2] == dt[3];
    if (constant && oneStep)
    {
        Vector3f f(x.scalar, y.scalar, z.scalar);
        if (transform)
            f = toSimulation.MultiplyVector3(f);
        AddToStreams(velocity, f * dt[0], from, to);
        // The per-update generator moves on by three draws a group whether or not they are used.
        if (randomizePerFrame)
            for (size_t g = from; g < to; g += 4)
            {
                uint32_t unused[4];
                for (int d = 0; d < 3; ++d)
                    random.Get(unused);
            }
        return;
    }
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    for (size_t g = from; g < to; g += 4)
    {
        // Each axis draws four factors at once, one per lane, even when the range ends inside the
        // group, so the generator's progress depends on the number of groups and not on how full
        // the last one is.
        float factors[3][4];
        if (randomizePerFrame)
            for (int d = 0; d < 3; ++d)
                random.GetFloat(factors[d]);
        for (size_t lane = 0; lane < 4 && g + lane < to; ++lane)
        {
            const size_t i = g + lane;
            Vector3f f;
            if (randomizePerFrame)
                for (int c = 0; c < 3; ++c)
                    f[c] = curves[c]->Evaluate(age[i] * 0.01F, factors[c][lane]);
            else
                f = EvaluateAxes(curves, age[i] * 0.01F, seeds[i] + kParticleSaltForceOverLifetime);
            if (transform)
                f = toSimulation.MultiplyVector3(f);
            for (int c = 0; c < 3; ++c)
                velocity[c][i] += f[c] * dt[lane];
        }
    }
}

bool ForceModule::SupportsProcedural() const
{
    // Factors redrawn on every update leave no trace in the particle, so their past effect cannot
    // be recomputed from its age and seed.
    return !randomizePerFrame && CurveIntegrates(x) && CurveIntegrates(y) && CurveIntegrates(z);
}

bool ForceModule::UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                                   ParticleSystemParticles& particles) const
{
    ForceIntegrals integrals[3];
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // All three axes are built before any stream is written, which is what lets a false return
    // leave the particles untouched.
    for (int c = 0; c < 3; ++c)
        if (!integrals[c].Build(*curves[c]))
            return false;
    Matrix3x3f toSimulation, toModule;
    const bool transform = GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
    float* position[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                          particles.Float(kParticlePositionZ)};
    float* velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                          particles.Float(kParticleVelocityZ)};
    const float* age = particles.Float(kParticleAgePercent);
    const float* inverseLifetime = particles.Float(kParticleInvStartLifetime);
    const uint32_t* seeds = particles.Seeds();
    for (size_t i = 0; i < particles.array_size(); ++i)
    {
        const float u = age[i] * 0.01F;
        // A particle whose inverse lifetime is not positive gets lifetime 0 and therefore no push,
        // instead of a division by zero.
        const float lifetime = inverseLifetime[i] > 0.0F ? 1.0F / inverseLifetime[i] : 0.0F;
        // The same three draws, in the same order, as the stepped update's.
        Rand random(seeds[i] + kParticleSaltForceOverLifetime);
        Vector3f dv, dp;
        for (int c = 0; c < 3; ++c)
        {
            float once, twice;
            integrals[c].Evaluate(u, random.GetFloat(), once, twice);
            // The integrals run over u, not seconds: one integration brings in the lifetime once,
            // two bring it in squared.
            dv[c] = lifetime * once;
            dp[c] = lifetime * lifetime * twice;
        }
        if (transform)
        {
            dv = toSimulation.MultiplyVector3(dv);
            dp = toSimulation.MultiplyVector3(dp);
        }
        for (int c = 0; c < 3; ++c)
        {
            // dp is the force's share alone; the path due to the velocity the particle already had
            // is not added here.
            position[c][i] += dp[c];
            velocity[c][i] += dv[c];
        }
    }
    return true;
}

void ForceModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    const Vector2f rx = x.FindMinMaxDoubleIntegrated(), ry = y.FindMinMaxDoubleIntegrated(),
                   rz = z.FindMinMaxDoubleIntegrated();
    const float squared = maxLifetime * maxLifetime;
    // The range of the double integral grows with the square of the life: -5 to 0 over a life of 2
    // becomes -20 to 0.
    MinMaxAABB box(Vector3f(rx.x, ry.x, rz.x) * squared, Vector3f(rx.y, ry.y, rz.y) * squared);
    if (inWorldSpace)
    {
        Matrix4x4f rotation = worldToLocal;
        // A displacement has no origin, so the matrix's translation would wrongly shift the box by
        // an offset between the two spaces.
        rotation.SetPosition(Vector3f(0, 0, 0));
        MinMaxAABB turned;
        TransformAABBSlow(box, rotation, turned);
        box = turned;
    }
    bounds.m_Min += box.m_Min;
    bounds.m_Max += box.m_Max;
}
