// A group's spectrum in 8192 bins through a Hanning window (the audio kit's getSpectrum over the
// group's last 16384 samples of one side), beside FFTW's real transform of the same samples with
// the same window and scaling done by hand. Both first read the same block, within 1e-4 of each
// other in every bin.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Kits/FMOD/FMODSystem.h"
#include "Tests/Support/AudioTestWriter.h"

namespace
{
constexpr int kBins = 8192;
constexpr int kSamples = 2 * kBins;

struct KitSpectrum
{
    FMOD::System system;
    FMOD::ChannelGroup* group = nullptr;
    std::vector<float> left; // the group's last kSamples on the left side
    bool ready = false;

    KitSpectrum()
    {
        if (system.setOutput(FMOD_OUTPUTTYPE_NOSOUND) != FMOD_OK || system.init(4) != FMOD_OK ||
            system.createChannelGroup("measured", &group) != FMOD_OK)
            return;
        const std::vector<uint8_t> wav =
            EncodeTestSound(MakeSine(1000, 0.5f, 44100, 44100), 44100, TestSoundFormat::kWav16);
        FMOD_CREATESOUNDEXINFO info;
        info.length = uint32_t(wav.size());
        FMOD::Sound* sound = nullptr;
        FMOD::Channel* voice = nullptr;
        if (system.createSound(reinterpret_cast<const char*>(wav.data()),
                               FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, &sound) != FMOD_OK ||
            system.playSound(sound, false, &voice) != FMOD_OK)
            return;
        voice->setChannelGroup(group);
        // The group keeps what it gives out from the first ask on; then the mixer is held still, so
        // that every timed read sees the same block.
        left.resize(kSamples);
        group->getWaveData(left.data(), 64, 0);
        system.lockDSP();
        std::vector<float> block(2 * 1024);
        for (int i = 0; i < kSamples / 1024 + 1; ++i)
            system.MixBlock(block.data(), 1024);
        ready = group->getWaveData(left.data(), kSamples, 0) == FMOD_OK;
    }
    ~KitSpectrum()
    {
        system.unlockDSP();
        system.close();
    }
};

KitSpectrum& Kit()
{
    static KitSpectrum kit;
    return kit;
}

struct PeerSpectrum
{
    float* in = fftwf_alloc_real(kSamples);
    fftwf_complex* out = fftwf_alloc_complex(kBins + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSamples, in, out, FFTW_ESTIMATE);
    std::vector<float> window = std::vector<float>(kSamples);
    PeerSpectrum()
    {
        for (int i = 0; i < kSamples; ++i)
            window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kSamples - 1)));
    }
    ~PeerSpectrum()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    void Compute(const float* samples, float* magnitudes)
    {
        for (int i = 0; i < kSamples; ++i)
            in[i] = samples[i] * window[size_t(i)];
        fftwf_execute(plan);
        const float scale = 2.0f / float(kSamples);
        for (int k = 0; k < kBins; ++k)
            magnitudes[k] = std::hypot(out[k][0], out[k][1]) * scale;
    }
};

bool SpectraAgree()
{
    KitSpectrum& kit = Kit();
    if (!kit.ready)
        return false;
    std::vector<float> ours(kBins), theirs(kBins);
    if (kit.group->getSpectrum(ours.data(), kBins, 0, FMOD_DSP_FFT_WINDOW_HANNING) != FMOD_OK)
        return false;
    PeerSpectrum peer;
    peer.Compute(kit.left.data(), theirs.data());
    for (int k = 0; k < kBins; ++k)
        if (std::fabs(ours[size_t(k)] - theirs[size_t(k)]) > 1e-4f)
            return false;
    // A 1 kHz tone of amplitude 0.5 peaks at its bin (bins 48000 / 16384 Hz apart: 341) near half
    // of 0.5, the Hanning window's mean.
    return ours[341] > 0.15f;
}

void BM_Spectrum_Kit(benchmark::State& state)
{
    if (!SpectraAgree())
    {
        state.SkipWithError("the kit's spectrum and FFTW's disagree");
        return;
    }
    std::vector<float> bins(kBins);
    for (auto _ : state)
    {
        Kit().group->getSpectrum(bins.data(), kBins, 0, FMOD_DSP_FFT_WINDOW_HANNING);
        benchmark::DoNotOptimize(bins.data());
    }
}
BENCHMARK(BM_Spectrum_Kit);

void BM_Spectrum_FFTW(benchmark::State& state)
{
    if (!SpectraAgree())
    {
        state.SkipWithError("the kit's spectrum and FFTW's disagree");
        return;
    }
    PeerSpectrum peer;
    std::vector<float> bins(kBins);
    for (auto _ : state)
    {
        peer.Compute(Kit().left.data(), bins.data());
        benchmark::DoNotOptimize(bins.data());
    }
}
BENCHMARK(BM_Spectrum_FFTW);

BENCHMARK_COMPARE("BM_Spectrum_Kit", "BM_Spectrum_FFTW", "<=1.2");
} // namespace
