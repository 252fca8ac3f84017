#pragma once
// Particle system seeds of the min-max settings: every curve mode with curves of 2 to 5 keys whose
// last key falls before 1, every colour mode (and a state past the table), and the main settings
// as versions 3 and 4 stored them (a plain seed, a switch for the simulation space), which only the
// safe reader with the stored layout reads.
#include <string>

#include "Runtime/Particles/ParticleSystem.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace fuzz
{
// The main settings of a particle system as version 3 or 4 laid them out.
struct OlderParticleMainSettings
{
    int version = 4;
    PPtr<GameObject> gameObject;
    float lengthInSec = 0.3F, simulationSpeed = 1.0F;
    bool looping = true, prewarm = true, playOnAwake = true, autoRandomSeed = false;
    MinMaxCurve startDelay;
    bool local = true;
    PPtr<Transform> customSpace;
    int scalingMode = 2;
    int randomSeed = 0;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(simulationSpeed, "simulationSpeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        transfer.Transfer(startDelay, "startDelay");
        transfer.Align();
        transfer.Transfer(local, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(customSpace, "moveWithCustomTransform");
        transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
    }
};

// n keys spread from 0 to end, alternating values with steep slopes.
inline AnimationCurve MinMaxSeedCurve(int n, float end)
{
    std::vector<AnimationCurve::Keyframe> keys;
    for (int k = 0; k < n; ++k)
    {
        AnimationCurve::Keyframe key(end * float(k) / float(n - 1), k % 2 == 0 ? 0.25F : 2.0F);
        key.inSlope = key.outSlope = k % 2 == 0 ? 6.0F : -6.0F;
        keys.push_back(key);
    }
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

inline void SetMinMaxSeedCurve(MinMaxCurve& curve, int16_t state, int keys, float end)
{
    curve.minMaxState = state;
    curve.scalar = state == kMMCTwoConstants ? 3.0F : 1.5F;
    curve.maxCurve = state == kMMCTwoConstants ? MinMaxSeedCurve(1, 1.0F) : MinMaxSeedCurve(keys, end);
    curve.minCurve = state == kMMCTwoConstants ? MinMaxSeedCurve(1, 1.0F) : MinMaxSeedCurve(7 - keys, end);
    curve.RebuildOptimizedCurves();
}

// writeObject(name, system) writes the system's seeds in every read form.
template<class WriteObject>
void WriteParticleMinMaxSeeds(const std::string& folder, ParticleSystem& system, WriteObject writeObject)
{
    const float ends[2] = {1.0F, 0.9F};
    for (int16_t state = kMMCScalar; state <= kMMCTwoConstants; ++state)
        for (int keys = 2; keys <= 5; ++keys)
        {
            const float end = ends[keys % 2];
            system.GetEmissionModule().data.rateOverTime.scalar = 40.0F;
            SetMinMaxSeedCurve(system.GetInitialModule().startSpeed, state, keys, end);
            SetMinMaxSeedCurve(system.GetInitialModule().startSize, state, keys, end);
            SetMinMaxSeedCurve(system.GetReadOnlyStateForWrite().startDelay, state, keys, end);
            system.GetForceModule().enabled = true;
            SetMinMaxSeedCurve(system.GetForceModule().y, state, keys, end);
            system.GetClampVelocityModule().enabled = true;
            SetMinMaxSeedCurve(system.GetClampVelocityModule().magnitude, state, keys, end);
            system.GetSizeBySpeedModule().enabled = true;
            SetMinMaxSeedCurve(system.GetSizeBySpeedModule().curve, state, keys, end);
            // The colour modes in turn, and 7, which the colour settings read as a random colour.
            const int16_t colour = int16_t(keys == 5 ? 7 : (state + keys) % 5);
            system.GetColorModule().enabled = true;
            system.GetColorModule().gradient.minMaxState = colour;
            system.GetColorBySpeedModule().enabled = true;
            system.GetColorBySpeedModule().gradient.minMaxState = int16_t((colour + 2) % 5);
            system.GetInitialModule().startColor.minMaxState = int16_t((colour + 3) % 5);
            writeObject("system-minmax-mode" + std::to_string(state) + "-keys" + std::to_string(keys), system);
        }
    for (int version : {3, 4})
        for (int seed : {0, 42})
        {
            OlderParticleMainSettings older;
            older.version = version;
            older.randomSeed = seed;
            older.local = seed == 0;
            SetMinMaxSeedCurve(older.startDelay, kMMCTwoCurves, 3, 1.0F);
            Bytes bytes{0, kRecordSafeStoredLayout};
            TypeTree tree;
            GenerateTypeTree(older, tree, kNoTransferInstructionFlags);
            Append(bytes, StoredLayout(tree));
            Append(bytes, WriteRecord<false>(older));
            WriteSeed(folder, "system-main-version" + std::to_string(version) + "-seed" + std::to_string(seed), bytes);
        }
}
} // namespace fuzz
