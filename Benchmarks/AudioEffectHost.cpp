// The native effect host's read adapter around the test plug-in's gain effect (gain 0.5), on
// 1024-frame stereo blocks, beside a direct call of the plug-in's process on the same buffers with
// a state of its own. Both first process the same block, whose outputs must be equal. The adapter
// refreshes four values of the host clock record and calls the plug-in: it should cost no more
// than a twentieth over the direct call.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioEffectInternalDefinition.h"
#include "Runtime/Player/Plugins.h"

namespace
{
constexpr unsigned kFrames = 1024;

struct GainUnits
{
    FMOD::System system;
    FMOD::DSP* dsp = nullptr;
    FMOD_DSP_STATE dspState = {};
    const TavloAudioEffectDefinition* definition = nullptr;
    TavloAudioEffectState direct = {};
    float gain = 0.5f;
    std::vector<float> in, out, directOut;
    std::string error;

    GainUnits() : in(2 * kFrames), out(2 * kFrames), directOut(2 * kFrames)
    {
        for (unsigned i = 0; i < 2 * kFrames; ++i)
            in[i] = float(int(i % 200) - 100) / 128.0f;
        void* library = dlopen(TAVLO_TEST_AUDIO_PLUGIN_DIR "/libTestAudioPluginA.so", RTLD_NOW);
        if (library == nullptr)
        {
            error = "the test plug-in did not load";
            return;
        }
        TavloPluginFunctions functions;
        functions.getAudioEffectDefinitionsFunc = reinterpret_cast<TavloGetAudioEffectDefinitionsFunc>(
            LoadPluginFunction(library, "TavloGetAudioEffectDefinitions"));
        RegisterPlugin(library, functions);
        system.setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        if (system.init(4) != FMOD_OK)
        {
            error = "the kit did not start";
            return;
        }
        int count = 0;
        AudioEffectInternalDefinition** list = GetAudioEffectDefinitions(&count);
        for (int i = 0; i < count; ++i)
            if (strcmp(list[i]->GetName(), "TestGain") == 0)
            {
                definition = &list[i]->GetDefinition();
                dsp = list[i]->CreateDSP(&system, nullptr, nullptr);
            }
        if (dsp == nullptr || dsp->setParameter(0, gain) != FMOD_OK)
        {
            error = "no gain unit";
            return;
        }
        dspState = {dsp, nullptr};
        direct.structSize = sizeof(direct);
        direct.effectData = &gain;
        direct.hostAPIVersion = TAVLO_AUDIO_PLUGIN_API_VERSION;
        // The same block through both: equal outputs.
        TavloAudioEffect_InternalReadCallback(&dspState, in.data(), out.data(), kFrames, 2, 2);
        definition->process(&direct, in.data(), directOut.data(), kFrames, 2, 2);
        if (out != directOut)
            error = "the adapter's output differs from the direct call's";
    }
    ~GainUnits()
    {
        if (dsp != nullptr)
            dsp->release();
        system.close();
        ReleaseAudioEffectDefinitions();
    }
};

GainUnits& Units()
{
    static GainUnits units;
    return units;
}

void BM_AudioEffectHost_ReadAdapter(benchmark::State& state)
{
    GainUnits& units = Units();
    if (!units.error.empty())
    {
        state.SkipWithError(units.error.c_str());
        return;
    }
    for (auto _ : state)
    {
        TavloAudioEffect_InternalReadCallback(&units.dspState, units.in.data(), units.out.data(), kFrames, 2, 2);
        benchmark::DoNotOptimize(units.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_AudioEffectHost_ReadAdapter);

void BM_AudioEffectHost_DirectProcess(benchmark::State& state)
{
    GainUnits& units = Units();
    if (!units.error.empty())
    {
        state.SkipWithError(units.error.c_str());
        return;
    }
    for (auto _ : state)
    {
        units.definition->process(&units.direct, units.in.data(), units.directOut.data(), kFrames, 2, 2);
        benchmark::DoNotOptimize(units.directOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_AudioEffectHost_DirectProcess);

BENCHMARK_COMPARE("BM_AudioEffectHost_ReadAdapter", "BM_AudioEffectHost_DirectProcess", "<=1.05");
} // namespace
