#pragma once
// How many particles a system emits in a step: a rate over time, a rate over distance travelled and
// up to four bursts at times of the cycle. The carried fraction lives in the emission state.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

struct ParticleSystemEmissionState;

enum
{
    kMaxNumBursts = 4
};

struct ParticleSystemEmissionData
{
    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    float burstTime[kMaxNumBursts] = {};
    int burstMinCount[kMaxNumBursts] = {30, 30, 30, 30};
    int burstMaxCount[kMaxNumBursts] = {30, 30, 30, 30};
    int burstCount = 0;
};

struct EmissionModule : ParticleSystemModule
{
    EmissionModule() : ParticleSystemModule(true) { Reset(); }
    static const char* GetTypeString() { return "EmissionModule"; }

    void Reset();
    void CheckConsistency();

    // The particles to emit between t0 and t1 of a cycle of length L (rate plus bursts); the rate part
    // goes to rateCount.
    static uint64_t EmitOverTime(ParticleSystemEmissionState& state, uint64_t& rateCount,
                                 const ParticleSystemEmissionData& data, float t0, float t1, float length);
    static uint64_t EmitOverDistance(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
                                     const Vector3f& velocity, float t0, float t1, float dt, float length);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(data.rateOverTime, "rateOverTime");
        transfer.Transfer(data.rateOverDistance, "rateOverDistance");
        static const char* const kMin[kMaxNumBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kMax[kMaxNumBursts] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTime[kMaxNumBursts] = {"time0", "time1", "time2", "time3"};
        for (int i = 0; i < kMaxNumBursts; ++i)
            transfer.Transfer(data.burstMinCount[i], kMin[i]);
        for (int i = 0; i < kMaxNumBursts; ++i)
            transfer.Transfer(data.burstMaxCount[i], kMax[i]);
        for (int i = 0; i < kMaxNumBursts; ++i)
            transfer.Transfer(data.burstTime[i], kTime[i]);
        transfer.Transfer(data.burstCount, "m_BurstCount");
        transfer.Align();
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
            ReadOldRate(transfer);
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
            for (int i = 0; i < kMaxNumBursts; ++i)
                data.burstMaxCount[i] = data.burstMinCount[i];
    }

    ParticleSystemEmissionData data;

private:
    // Layouts 2 and older hold one rate, "rate", over time or, with "m_Type" not 0, over distance.
    template<class TransferFunction>
    void ReadOldRate(TransferFunction& transfer)
    {
        int type = 0;
        transfer.Transfer(type, "m_Type");
        MinMaxCurve rate = type != 0 ? data.rateOverDistance : data.rateOverTime;
        transfer.Transfer(rate, "rate");
        if (type != 0)
        {
            data.rateOverDistance = rate;
            data.rateOverTime.scalar = 0.0F;
            data.burstCount = 0;
        }
        else
        {
            data.rateOverTime = rate;
            data.rateOverDistance.scalar = 0.0F;
        }
    }
};
