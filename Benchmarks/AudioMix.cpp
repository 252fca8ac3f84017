// The audio kit's mixer: 32 looping in-memory voices of 44.1 kHz mono sines, resampled to the
// 48 kHz output by linear interpolation and summed to stereo, one 1024-frame block per iteration;
// beside libsamplerate's linear converter (SRC_LINEAR, one converter per voice) and a plain sum of
// its output into the same stereo block. Both first mix the voices' first block from their start,
// which must agree within 1e-4 (past the converter's first two frames, which start from a sample
// before its input). The counter "realtime" is how many blocks' time of audio one
// block's mixing takes, inverted: the real-time factor.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/mixer/AudioMixerDuckDSP.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Tests/Support/AudioTestWriter.h"

namespace
{
constexpr int kVoices = 32;
constexpr int kSourceRate = 44100;
constexpr int kOutputRate = 48000;
constexpr uint32_t kBlock = 1024;
constexpr int kSourceFrames = kSourceRate; // one second each
constexpr float kVolume = 1.0f / kVoices;
// The output frames before the converter's position reaches its input's second sample.
constexpr size_t kPeerStartFrames = 2;

// Voice i's sine: its own frequency and amplitude, so that no two voices line up.
std::vector<float> VoiceSamples(int i)
{
    return MakeSine(220.0f + 37.0f * float(i), 0.5f + 0.01f * float(i), kSourceRate, kSourceFrames);
}

struct KitMix
{
    FMOD::System system;
    std::vector<FMOD::Channel*> voices;
    bool ready = false;

    KitMix()
    {
        if (system.setOutput(FMOD_OUTPUTTYPE_NOSOUND) != FMOD_OK || system.setSoftwareFormat(kOutputRate) != FMOD_OK ||
            system.setSoftwareChannels(kVoices) != FMOD_OK || system.init(kVoices) != FMOD_OK)
            return;
        for (int i = 0; i < kVoices; ++i)
        {
            const std::vector<uint8_t> wav = EncodeTestSound(VoiceSamples(i), kSourceRate, TestSoundFormat::kWav16);
            FMOD_CREATESOUNDEXINFO info;
            info.length = uint32_t(wav.size());
            FMOD::Sound* sound = nullptr;
            FMOD::Channel* voice = nullptr;
            if (wav.empty() ||
                system.createSound(reinterpret_cast<const char*>(wav.data()),
                                   FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, &sound) != FMOD_OK ||
                system.playSound(sound, true, &voice) != FMOD_OK)
                return;
            voice->setVolume(kVolume);
            voices.push_back(voice);
        }
        ready = true;
    }
    // One block mixed here, not by the null output's own mixing beside it (which the lock holds off).
    void Mix(float* stereo)
    {
        system.lockDSP();
        system.MixBlock(stereo, kBlock);
        system.unlockDSP();
    }
    // The first block from every voice's start.
    std::vector<float> FirstBlock()
    {
        std::vector<float> block(2 * kBlock);
        system.lockDSP();
        for (FMOD::Channel* voice : voices)
        {
            voice->setPosition(0);
            voice->setPaused(false);
        }
        system.MixBlock(block.data(), kBlock);
        system.unlockDSP();
        return block;
    }
};

// The peer: the same voices, each through its own linear converter fed from its looping samples.
struct PeerMix
{
    struct Voice
    {
        std::vector<float> samples; // the sine twice over, so a block's input never wraps
        long at = 0;
        SRC_STATE* state = nullptr;
    };
    std::vector<Voice> voices;
    std::vector<float> out = std::vector<float>(kBlock);
    bool ready = false;

    PeerMix()
    {
        for (int i = 0; i < kVoices; ++i)
        {
            Voice voice;
            voice.samples = VoiceSamples(i);
            voice.samples.insert(voice.samples.end(), voice.samples.begin(), voice.samples.end());
            int error = 0;
            voice.state = src_new(SRC_LINEAR, 1, &error);
            if (voice.state == nullptr)
                return;
            voices.push_back(std::move(voice));
        }
        ready = true;
    }
    ~PeerMix()
    {
        for (Voice& voice : voices)
            src_delete(voice.state);
    }
    void Mix(float* stereo)
    {
        std::fill(stereo, stereo + 2 * kBlock, 0.0f);
        for (Voice& voice : voices)
        {
            SRC_DATA data = {};
            data.data_in = voice.samples.data() + voice.at;
            data.input_frames = long(kBlock);
            data.data_out = out.data();
            data.output_frames = long(kBlock);
            data.src_ratio = double(kOutputRate) / double(kSourceRate);
            src_process(voice.state, &data);
            voice.at = (voice.at + data.input_frames_used) % kSourceFrames;
            for (long n = 0; n < data.output_frames_gen; ++n)
            {
                stereo[2 * n] += out[size_t(n)] * kVolume;
                stereo[2 * n + 1] += out[size_t(n)] * kVolume;
            }
        }
    }
    std::vector<float> FirstBlock()
    {
        // The converter holds one sample before its input (its first input sample, repeated):
        // fed from the second sample on, its output n is the voice at n x the step, as the kit's
        // is, from its second output frame on.
        for (Voice& voice : voices)
        {
            src_reset(voice.state);
            voice.at = 1;
        }
        std::vector<float> block(2 * kBlock);
        Mix(block.data());
        return block;
    }
};

KitMix& Kit()
{
    static KitMix kit;
    return kit;
}

PeerMix& Peer()
{
    static PeerMix peer;
    return peer;
}

// The largest difference between the two mixes' first blocks (infinite when either cannot mix).
float Disagreement()
{
    if (!Kit().ready || !Peer().ready)
        return INFINITY;
    const std::vector<float> kit = Kit().FirstBlock();
    const std::vector<float> peer = Peer().FirstBlock();
    float worst = 0;
    for (size_t i = 2 * kPeerStartFrames; i < kit.size(); ++i)
        worst = std::max(worst, std::fabs(kit[i] - peer[i]));
    return worst;
}

template<class Mixer>
void Run(benchmark::State& state, Mixer& mixer)
{
    const float worst = Disagreement();
    if (!(worst <= 1e-4f))
    {
        state.SkipWithError("the kit's mix and libsamplerate's differ by more than 1e-4");
        return;
    }
    std::vector<float> block(2 * kBlock);
    for (auto _ : state)
    {
        mixer.Mix(block.data());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Seconds of audio mixed per second of work.
    state.counters["realtime"] =
        benchmark::Counter(double(kBlock) / double(kOutputRate), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["max_difference"] = worst;
}

void BM_AudioMix_Kit(benchmark::State& state)
{
    Run(state, Kit());
}
BENCHMARK(BM_AudioMix_Kit);

void BM_AudioMix_LibsamplerateLinear(benchmark::State& state)
{
    Run(state, Peer());
}
BENCHMARK(BM_AudioMix_LibsamplerateLinear);

BENCHMARK_COMPARE("BM_AudioMix_Kit", "BM_AudioMix_LibsamplerateLinear", "<=1.0");
} // namespace

// The mixer's fader (a -6 dB gain on every sample) and its ducking unit (a side chain at -12 dB
// over a -20 dB threshold) on one stereo block, beside a memcpy of the block. Both first process
// a block at unity (the fader at 1, the duck with a silent side chain), which must equal the copy
// within 1e-6; the duck's working block must equal the law taken sample by sample with pow within
// 2e-5 of each sample.
namespace
{
struct UnitBlocks
{
    std::vector<float> in, out, sideChain;
    audio::mixer::ChannelGroupData fader;
    TavloAudioEffectState faderState = {};
    TavloAudioEffectState duckState = {};
    UnitBlocks() : in(MakeSine(440, 0.5f, kOutputRate, 2 * kBlock)), out(2 * kBlock), sideChain(2 * kBlock, 0.0f)
    {
        fader.Prepare(float(kOutputRate));
        fader.flags = audio::mixer::ChannelGroupData::kApplyGain;
        faderState.sampleRate = duckState.sampleRate = kOutputRate;
        faderState.effectData = &fader;
        duckState.sideChainBuffer = sideChain.data();
        audio::mixer::AudioMixerDuckingCreateCallback(&duckState);
        audio::mixer::AudioMixerDuckingSetParameterCallback(&duckState, 0, -20);
    }
    ~UnitBlocks() { audio::mixer::AudioMixerDuckingDestroyCallback(&duckState); }
    void Fade() { audio::mixer::AudioMixerFaderProcessCallback(&faderState, in.data(), out.data(), kBlock, 2, 2); }
    void Duck() { audio::mixer::AudioMixerDuckingProcessCallback(&duckState, in.data(), out.data(), kBlock, 2, 2); }
    // Whether both units at unity give the block unchanged; then their working levels.
    bool Agree()
    {
        float worst = 0;
        for (auto unit : {&UnitBlocks::Fade, &UnitBlocks::Duck})
        {
            (this->*unit)();
            for (size_t i = 0; i < in.size(); ++i)
                worst = std::max(worst, std::fabs(out[i] - in[i]));
        }
        fader.targetGain = audio::mixer::DecibelsToGain(-6);
        for (float& s : sideChain)
            s = 0.25f;
        // Ducking at its working level: the block as the law gives it sample by sample with pow.
        audio::mixer::DuckingState law = *static_cast<audio::mixer::DuckingState*>(duckState.effectData);
        Duck();
        const auto coefficient = [](float seconds)
        { return 1 - std::pow(0.00999999f, 1 / (seconds * kOutputRate * 2)); };
        const float attack = coefficient(law.attackTime), release = coefficient(law.releaseTime);
        const float threshold = std::pow(10.0f, -0.1f * law.threshold);
        float ducked = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float e = sideChain[i] * sideChain[i] + 1e-11f;
            law.envelope += (e - law.envelope) * (law.envelope < e ? attack : release) + 1e-16f;
            const float expected = in[i] * audio::mixer::DuckingGain(law, law.envelope * threshold);
            ducked = std::max(ducked, std::fabs(out[i] - expected) / std::max(std::fabs(expected), 1e-6f));
        }
        return worst <= 1e-6f && ducked <= 2e-5f;
    }
};

template<class Step>
void RunUnit(benchmark::State& state, Step step)
{
    UnitBlocks blocks;
    if (!blocks.Agree())
    {
        state.SkipWithError("a unit at unity does not give its block unchanged");
        return;
    }
    for (auto _ : state)
    {
        step(blocks);
        benchmark::DoNotOptimize(blocks.out.data());
        benchmark::ClobberMemory();
    }
}

void BM_MixerFader(benchmark::State& state)
{
    RunUnit(state, [](UnitBlocks& b) { b.Fade(); });
}
BENCHMARK(BM_MixerFader);

void BM_MixerDucking(benchmark::State& state)
{
    RunUnit(state, [](UnitBlocks& b) { b.Duck(); });
}
BENCHMARK(BM_MixerDucking);

void BM_MixerBlockMemcpy(benchmark::State& state)
{
    RunUnit(state, [](UnitBlocks& b) { std::memcpy(b.out.data(), b.in.data(), b.in.size() * sizeof(float)); });
}
BENCHMARK(BM_MixerBlockMemcpy);
} // namespace

BENCHMARK_COMPARE("BM_MixerFader", "BM_MixerBlockMemcpy", "<=3.0");
BENCHMARK_COMPARE("BM_MixerDucking", "BM_MixerBlockMemcpy", "<=3.0");
