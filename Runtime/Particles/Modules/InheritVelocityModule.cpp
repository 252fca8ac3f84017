#include "Runtime/Particles/Modules/InheritVelocityModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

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
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    const float* source[3] = {nullptr, nullptr, nullptr};
    if (!current)
        for (int c = 0; c < 3; ++c)
            source[c] = particles.Float(kParticleInitialVelocityX + c);
    float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                          particles.Float(kParticleModuleVelocityZ)};
    const Vector3f& emitter = state.emitterVelocity;
    for (size_t i = first; i < end; ++i)
    {
        const float amount =
            m_Curve.Evaluate(age[i] * 0.01F, ParticleRandomValue(seeds[i], kParticleSaltInheritVelocity));
        for (int c = 0; c < 3; ++c)
            animated[c][i] += (current ? emitter[c] : source[c][i]) * amount;
    }
}
