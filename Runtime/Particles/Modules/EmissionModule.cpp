/*
 * Works out how many particles a step emits and forces the module's settings into range. Both emit
 * calls turn a rate into a fractional count; TakeWhole hands out its whole part and keeps the rest
 * for the next call. They share that carry, the spacing and the random generator, so the order of
 * calls changes the results.
 */
#include "Runtime/Particles/Modules/EmissionModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
float Rate(const MinMaxCurve& curve, float u, float r)
{
    return std::max(curve.Evaluate(u, r), 0.0F);
}

uint64_t AccumulateBursts(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, float a, float b)
{
    uint64_t sum = 0;
    for (int i = 0; i < data.burstCount && i < kMaxNumBursts; ++i)
    {
        // The window is half open, so a burst on the border of two steps fires once; a NaN time
        // never fires.
        if (!(data.burstTime[i] >= a && data.burstTime[i] < b))
            continue;
        const int64_t low = data.burstMinCount[i], high = data.burstMaxCount[i];
        int64_t count = low;
        // Both ends are included: 10 to 12 draws modulo 3. Equal ends still take a draw from the
        // generator.
        if (high >= low)
            count = low + int64_t(state.random.Get() % uint64_t(high - low + 1));
        else if (high + 1 < low)
            count = low - int64_t(state.random.Get() % uint64_t(low - high - 1));
        sum += uint64_t(std::max<int64_t>(count, 0));
    }
    return sum;
}

// Below 2^63, so the cast to uint64_t is defined and adding the burst counts cannot overflow.
const double kMaxTakenCount = 9.0e18;

uint64_t TakeWhole(ParticleSystemEmissionState& state, double n)
{
    // A carry of 0.7 plus 1.6 gives 2 now and leaves 0.3.
    const double total = double(state.toEmitAccumulator) + n;
    const double whole = std::floor(total);
    // An infinite rate leaves no fraction (inf - inf would keep a NaN that emits nothing ever after).
    state.toEmitAccumulator = std::isfinite(total) ? float(total - whole) : 0.0F;
    state.particleSpacing = n >= 0.0001 ? float(1.0 / n) : 1.0F;
    // A rate too large for a count (an animated or scripted scalar) asks for as many as can be
    // counted; the start holds them to the maximum particle count anyway.
    return whole > 0.0 ? uint64_t(std::min(whole, kMaxTakenCount)) : 0;
}
} // namespace

void EmissionModule::Reset()
{
    enabled = true;
    data.rateOverTime.scalar = 10.0F;
    data.rateOverDistance.scalar = 0.0F;
    data.burstCount = 0;
    for (int i = 0; i < kMaxNumBursts; ++i)
    {
        data.burstTime[i] = 0.0F;
        data.burstMinCount[i] = data.burstMaxCount[i] = 30;
    }
}

void EmissionModule::CheckConsistency()
{
    data.rateOverTime.scalar = data.rateOverTime.scalar > 0.0F ? data.rateOverTime.scalar : 0.0F;
    data.rateOverDistance.scalar = data.rateOverDistance.scalar > 0.0F ? data.rateOverDistance.scalar : 0.0F;
    // A stored count outside the four bursts would index past them.
    data.burstCount = std::clamp(data.burstCount, 0, int(kMaxNumBursts));
    for (int i = 0; i < data.burstCount; ++i)
    {
        if (!(data.burstTime[i] >= 0.0F))
            data.burstTime[i] = 0.0F;
        // The minimum is raised first because the maximum is then held to it: -5 and -9 become 0
        // and 0.
        data.burstMinCount[i] = std::max(data.burstMinCount[i], 0);
        data.burstMaxCount[i] = std::max(data.burstMaxCount[i], data.burstMinCount[i]);
    }
}

uint64_t EmissionModule::EmitOverTime(ParticleSystemEmissionState& state, uint64_t& rateCount,
                                      const ParticleSystemEmissionData& data, float t0, float t1, float length)
{
    const float r = state.random.GetFloat();
    const float a = std::max(t0, 0.0F), b = std::max(t1, 0.0F);
    double n = 0.0;
    if (data.rateOverTime.scalar > 0.0F)
    {
        float e = b;
        if (a > b)
        {
            // The cycle wrapped: with length 5, a step from 4.5 to 0.5 at rate 10 adds 5 here and
            // 5 for the old cycle's end below.
            n = double(b) * Rate(data.rateOverTime, b / length, r);
            e = length;
        }
        n += double(e - a) * Rate(data.rateOverTime, e / length, r);
    }
    uint64_t bursts = 0;
    float upper = b;
    if (a > b)
    {
        bursts += AccumulateBursts(state, data, 0.0F, b);
        // The small excess lets a burst set exactly at the cycle's end pass the half-open test.
        upper = length + 0.0001F;
    }
    bursts += AccumulateBursts(state, data, a, upper);
    rateCount = TakeWhole(state, n);
    return rateCount + bursts;
}

uint64_t EmissionModule::EmitOverDistance(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
                                          const Vector3f& velocity, float, float t1, float dt, float length)
{
    // Returns before the draw, so a zero rate leaves the generator, the carry and the spacing
    // untouched.
    if (data.rateOverDistance.scalar == 0.0F)
        return 0;
    const float r = state.random.GetFloat();
    const double d = double(Magnitude(velocity)) * Rate(data.rateOverDistance, t1 / length, r) * dt;
    return TakeWhole(state, d);
}
