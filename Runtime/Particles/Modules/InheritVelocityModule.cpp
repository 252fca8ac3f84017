#include "Runtime/Particles/Modules/InheritVelocityModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Four lanes at a time with a plain tail; loads and stores need no alignment, since a range may
// start anywhere. Each lane rounds as the one-particle arithmetic does.
typedef float Lanes __attribute__((vector_size(16)));

Lanes Load(const float* p)
{
    Lanes v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void Store(float* p, Lanes v)
{
    memcpy(p, &v, sizeof(v));
}

// out[k] = in[k] * factor.
void Scaled(const float* in, float factor, float* out, size_t n)
{
    const Lanes f = {factor, factor, factor, factor};
    size_t k = 0;
    for (; k + 4 <= n; k += 4)
        Store(out + k, Load(in + k) * f);
    for (; k < n; ++k)
        out[k] = in[k] * factor;
}

// out[k] += source * amount[k].
void AddScaledAmounts(float* out, float source, const float* amount, size_t n)
{
    const Lanes s = {source, source, source, source};
    size_t k = 0;
    for (; k + 4 <= n; k += 4)
        Store(out + k, Load(out + k) + s * Load(amount + k));
    for (; k < n; ++k)
        out[k] += source * amount[k];
}

// out[k] += source[k] * amount[k].
void AddProducts(float* out, const float* source, const float* amount, size_t n)
{
    size_t k = 0;
    for (; k + 4 <= n; k += 4)
        Store(out + k, Load(out + k) + Load(source + k) * Load(amount + k));
    for (; k < n; ++k)
        out[k] += source[k] * amount[k];
}
} // namespace

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = kInheritVelocityInitial;
    m_Curve = MinMaxCurve();
    m_Curve.scalar = 0.0F;
}

void InheritVelocityModule::CheckConsistency()
{
    m_Curve.scalar = std::isnan(m_Curve.scalar) ? 0.0F : std::clamp(m_Curve.scalar, -100000.0F, 100000.0F);
}

float InheritVelocityModule::StartAmount(float r) const
{
    if (!enabled || m_Mode == kInheritVelocityCurrent)
        return 0.0F;
    if (m_Curve.minMaxState == kMMCScalar || m_Curve.minMaxState == kMMCTwoConstants)
        return m_Curve.Evaluate(0.0F, r);
    return 0.0F;
}

void InheritVelocityModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                                   ParticleSystemParticles& particles, size_t first, size_t end) const
{
    if (ro.moveWithTransform != kSimWorld || first >= end)
        return;
    const bool current = m_Mode == kInheritVelocityCurrent;
    // The initial mode's constant amounts were added when the particles started.
    if (!current && (m_Curve.minMaxState == kMMCScalar || m_Curve.minMaxState == kMMCTwoConstants))
        return;
    if (!current && !particles.UsesInitialVelocity())
        return;
    float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                          particles.Float(kParticleModuleVelocityZ)};
    const Vector3f& emitter = state.emitterVelocity;
    // A constant reaches this only in the current mode: one amount for all.
    if (m_Curve.minMaxState == kMMCScalar)
    {
        const Vector3f add = emitter * m_Curve.scalar;
        for (int c = 0; c < 3; ++c)
            for (size_t i = first; i < end; ++i)
                animated[c][i] += add[c];
        return;
    }
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    const float* source[3] = {nullptr, nullptr, nullptr};
    if (!current)
        for (int c = 0; c < 3; ++c)
            source[c] = particles.Float(kParticleInitialVelocityX + c);
    // The curve evaluated a run of particles at a time, its mode chosen once a run; the random
    // factor is drawn only for the modes that read it.
    const bool random = m_Curve.minMaxState == kMMCTwoCurves || m_Curve.minMaxState == kMMCTwoConstants;
    constexpr size_t kRun = 256;
    float t[kRun], r[kRun], amount[kRun];
    for (size_t from = first; from < end; from += kRun)
    {
        const size_t n = std::min(kRun, end - from);
        Scaled(age + from, 0.01F, t, n);
        if (random)
            for (size_t k = 0; k < n; ++k)
                r[k] = ParticleRandomValue(seeds[from + k], kParticleSaltInheritVelocity);
        m_Curve.EvaluateMany(t, random ? r : nullptr, amount, n);
        for (int c = 0; c < 3; ++c)
        {
            if (current)
                AddScaledAmounts(animated[c] + from, emitter[c], amount, n);
            else
                AddProducts(animated[c] + from, source[c] + from, amount, n);
        }
    }
}
