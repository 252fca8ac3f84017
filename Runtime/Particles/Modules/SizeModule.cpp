#include "Runtime/Particles/Modules/SizeModule.h"

#include <algorithm>

#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
void ResetSizeCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
{
    for (MinMaxCurve* c : {&x, &y, &z})
    {
        *c = MinMaxCurve();
        c->minMaxState = kMMCCurve;
        c->RebuildOptimizedCurves();
    }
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
    if (!(range.x <= range.y - 0.001F))
        range.x = range.y - 0.001F;
}

float SizeModule::LargestFactor() const
{
    float largest = curve.FindMinMax().y;
    if (separateAxes)
        largest = std::max({largest, y.FindMinMax().y, z.FindMinMax().y});
    return std::max(0.0F, largest);
}

void SampledSizeCurve::From(const MinMaxCurve& source)
{
    state = source.minMaxState;
    scalar = source.scalar;
    if (state == kMMCScalar)
        return;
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
    const int k = std::min(int(at), int(kSteps) - 1);
    const float f = at - float(k);
    const float a = low[k] + (low[k + 1] - low[k]) * f;
    const float b = high[k] + (high[k + 1] - high[k]) * f;
    return a + (b - a) * r;
}

void SampledSizeModule::FromCurves(bool on, bool separate, const MinMaxCurve& cx, const MinMaxCurve& cy,
                                   const MinMaxCurve& cz)
{
    enabled = on;
    separateAxes = separate;
    if (!enabled)
        return;
    x.From(cx);
    if (separateAxes)
    {
        y.From(cy);
        z.From(cz);
    }
}

void SampledSizeModule::From(const SizeModule& module)
{
    salt = kParticleSaltSizeOverLifetime;
    FromCurves(module.enabled, module.separateAxes, module.curve, module.y, module.z);
}

void SampledSizeModule::From(const SizeBySpeedModule& module)
{
    salt = kParticleSaltSizeBySpeed;
    range = module.range;
    FromCurves(module.enabled, module.separateAxes, module.curve, module.y, module.z);
}

float SampledSizeModule::AxisFactor(const SampledSizeCurve& axis, float t, uint32_t seed) const
{
    if (!enabled)
        return 1.0F;
    const float r = ParticleRandomValue(seed, salt);
    return std::max(0.0F, (separateAxes ? axis : x).Evaluate(t, r));
}
