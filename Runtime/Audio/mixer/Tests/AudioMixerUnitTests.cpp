// The mixer's own units on blocks driven directly: the fader's ramp and meters, ducking by the
// side chain's level, sends ramping into a receive's slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerDuckDSP.h"
#include "Runtime/Audio/mixer/AudioMixerMeteringDSP.h"

namespace audio
{
namespace mixer
{
namespace
{
constexpr float kRate = 48000;

TavloAudioEffectState UnitState(void* data, float* sideChain = nullptr)
{
    TavloAudioEffectState state = {};
    state.structSize = sizeof(state);
    state.sampleRate = uint32_t(kRate);
    state.effectData = data;
    state.sideChainBuffer = sideChain;
    return state;
}

// Target 0.5 over 4 frames from 1: 1, 0.875, 0.75, 0.625; within 0.001 of 1 the block is copied and
// the gain kept; a return to 1 is a jump.
TEST(AudioMixerFader, TheGainRampsAcrossTheBlockAndCopiesNearOne)
{
    ChannelGroupData data;
    data.Prepare(kRate);
    data.flags = ChannelGroupData::kApplyGain;
    data.targetGain = 0.5f;
    TavloAudioEffectState state = UnitState(&data);
    std::vector<float> in(8, 2.0f), out(8, 0.0f);
    AudioMixerFaderProcessCallback(&state, in.data(), out.data(), 4, 2, 2);
    const float ramp[] = {1, 0.875f, 0.75f, 0.625f};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(2 * ramp[k], out[size_t(2 * k + c)]) << k;
    EXPECT_EQ(0.5f, data.currentGain);
    data.targetGain = 1.0005f;
    AudioMixerFaderProcessCallback(&state, in.data(), out.data(), 4, 2, 2);
    EXPECT_EQ(in, out);
    EXPECT_EQ(0.5f, data.currentGain) << "kept";
    AudioMixerFaderProcessCallback(&state, in.data(), in.data(), 0, 0, 0);
}

// The fader's ramp as a frame-by-frame loop: frame k at current + k step on every channel.
void RampFrameByFrame(const float* in, float* out, unsigned frames, unsigned channels, float& current, float target)
{
    const float step = (target - current) / float(frames);
    for (unsigned k = 0; k < frames; ++k)
    {
        const float gain = current + float(k) * step;
        for (unsigned c = 0; c < channels; ++c)
            out[k * channels + c] = in[k * channels + c] * gain;
    }
    current += float(frames) * step;
}

// Every channel count and block length, odd ones past the vectors' width included, ramps to the
// same bits as the frame-by-frame loop, in place and into another block, over consecutive blocks.
TEST(AudioMixerFader, TheRampGivesTheFrameByFrameBits)
{
    const unsigned channelCounts[] = {1, 2, 3, 4, 6, 8};
    const unsigned blockFrames[] = {1, 3, 7, 17, 256, 1023, 1024};
    const float targets[][3] = {{0.5f, 0.5f, 0.5f}, {1.7f, 0.013f, 2.5f}, {1e-4f, 0.75f, 0.2f}};
    for (const unsigned channels : channelCounts)
        for (const unsigned frames : blockFrames)
            for (const auto& blockTargets : targets)
                for (const bool inPlace : {false, true})
                {
                    const size_t samples = size_t(frames) * channels;
                    std::vector<float> in(samples);
                    for (size_t i = 0; i < samples; ++i)
                        in[i] = 0.9f * std::sin(0.37f * float(i)) + 1e-3f * float(i % 7);
                    ChannelGroupData data;
                    data.Prepare(kRate);
                    data.flags = ChannelGroupData::kApplyGain;
                    TavloAudioEffectState state = UnitState(&data);
                    float current = 1;
                    for (const float target : blockTargets)
                    {
                        data.targetGain = target;
                        std::vector<float> expected(samples), block = in, out(samples, -1.0f);
                        RampFrameByFrame(in.data(), expected.data(), frames, channels, current, target);
                        float* destination = inPlace ? block.data() : out.data();
                        AudioMixerFaderProcessCallback(&state, block.data(), destination, frames, int(channels),
                                                       int(channels));
                        ASSERT_EQ(0, std::memcmp(expected.data(), destination, samples * sizeof(float)))
                            << channels << " channels, " << frames << " frames, to " << target
                            << (inPlace ? " in place" : "");
                        ASSERT_EQ(current, data.currentGain);
                    }
                }
}

// A full-scale sine metered for 0.3 s: mean square within 1 % of 0.5; the louder of two channels
// at index 8, channels past the output's at 0. After the tone the held mean square stays 2 s, then
// falls 5 dB a second.
TEST(AudioMixerFader, MetersSettleHoldAndFall)
{
    auto data = std::make_unique<ChannelGroupData>();
    data->Prepare(kRate);
    data->flags = ChannelGroupData::kMeasureMeters;
    TavloAudioEffectState state = UnitState(data.get());
    const unsigned int block = 480;
    std::vector<float> samples(2 * block);
    int frame = 0;
    for (int b = 0; b < 30; ++b)
    {
        for (unsigned int f = 0; f < block; ++f, ++frame)
        {
            samples[2 * f] = std::sin(2 * 3.14159265f * 1000 * float(frame) / kRate);
            samples[2 * f + 1] = 0.5f * samples[2 * f];
        }
        AudioMixerFaderProcessCallback(&state, samples.data(), samples.data(), block, 2, 2);
    }
    EXPECT_NEAR(0.5f, data->channels[0].meanSquare, 0.005f);
    EXPECT_NEAR(0.125f, data->channels[1].meanSquare, 0.00125f);
    EXPECT_EQ(0.0f, data->channels[2].meanSquare);
    EXPECT_EQ(data->GetMeasuredVULevel(0), data->GetMeasuredVULevel(8));
    const float held = data->channels[0].heldMeanSquare;
    std::fill(samples.begin(), samples.end(), 0.0f);
    const auto run = [&](float seconds)
    {
        for (int b = 0; b < int(seconds * kRate / float(block)); ++b)
            AudioMixerFaderProcessCallback(&state, samples.data(), samples.data(), block, 2, 2);
    };
    run(1.9f);
    EXPECT_EQ(held, data->channels[0].heldMeanSquare) << "held";
    run(0.1f);
    run(1.0f);
    // About 5 dB: the decay comes from the mixer's quadratic power of two, whose slope at a whole
    // power is 5 % below the exact one (4.75 dB a second).
    EXPECT_NEAR(-5.0, 10 * std::log10(data->channels[0].heldMeanSquare / held), 0.3);
    EXPECT_LT(data->channels[0].meanSquare, 1e-6f) << "the mean square itself fell with the tone";
}

// The suspend countdown goes down by each block's frames to 0 and stays at -1 once suspended;
// the main thread's reset while the mixer counts down is never lost.
TEST(AudioMixerFader, TheSuspendCountdownLosesNoWrite)
{
    ChannelGroupData data;
    data.Prepare(kRate);
    data.flags = ChannelGroupData::kMeasureSuspendLevel;
    data.suspendCountdown = 1000;
    TavloAudioEffectState state = UnitState(&data);
    std::vector<float> block(2 * 480, 0.0f);
    AudioMixerFaderProcessCallback(&state, block.data(), block.data(), 480, 2, 2);
    EXPECT_EQ(520, data.suspendCountdown.load());
    AudioMixerFaderProcessCallback(&state, block.data(), block.data(), 480, 2, 2);
    AudioMixerFaderProcessCallback(&state, block.data(), block.data(), 480, 2, 2);
    EXPECT_EQ(0, data.suspendCountdown.load());
    data.suspendCountdown = -1;
    AudioMixerFaderProcessCallback(&state, block.data(), block.data(), 480, 2, 2);
    EXPECT_EQ(-1, data.suspendCountdown.load());
    // One thread counts down by 1 a million times while the other adds 1 a million times: each
    // add is a compare-and-swap as the count-down is, so the sum holds.
    data.suspendCountdown = 3000000;
    std::thread mixer(
        [&]
        {
            for (int i = 0; i < 1000000; ++i)
                data.CountDown(1);
        });
    for (int i = 0; i < 1000000; ++i)
    {
        int32_t seen = data.suspendCountdown.load();
        while (!data.suspendCountdown.compare_exchange_weak(seen, seen + 1))
        {
        }
    }
    mixer.join();
    EXPECT_EQ(3000000, data.suspendCountdown.load());
}

// With the defaults (threshold -10 dB, ratio 2, knee 10 dB) the reduction is 0 at -20 dB and below,
// 1.25 dB at -10 dB and 5 dB at 0 dB, then 0.5 dB a dB; with knee 0, 1 - 1/ratio dB a dB above.
TEST(AudioMixerDucking, TheGainFallsByTheRatioAboveTheThresholdWithASoftKnee)
{
    DuckingState duck = {0, 0, -10, 2, 0.1f, 0.3f, 0, 10, 1};
    const auto reduction = [&](float levelDb)
    {
        const float r = std::pow(10.0f, 0.1f * levelDb) * std::pow(10.0f, -0.1f * duck.threshold);
        return -20 * std::log10(DuckingGain(duck, r));
    };
    const struct
    {
        float level, reduced;
    } cases[] = {{-30, 0}, {-20, 0}, {-10, 1.25f}, {0, 5}, {10, 10}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.reduced, reduction(c.level), 1e-3f) << c.level;
    duck.knee = 0;
    duck.ratio = 4;
    EXPECT_NEAR(0.0f, reduction(-10.5f), 1e-4f);
    EXPECT_NEAR(7.5f, reduction(0), 1e-3f);
    duck.makeupGain = 6;
    EXPECT_NEAR(-6.0f, reduction(-40), 1e-3f);
}

// A loud side chain ducks the group's signal; with side-chain mix 0 the group's own level is
// detected. The float buffer reads minus infinity before the first block.
TEST(AudioMixerDucking, TheSideChainDucksTheGroupsSignal)
{
    std::vector<float> side(2 * 480, 0.9f);
    TavloAudioEffectState state = UnitState(nullptr, side.data());
    ASSERT_EQ(0, AudioMixerDuckingCreateCallback(&state));
    for (int i = 0; i < 7; ++i)
        AudioMixerDuckingSetParameterCallback(&state, i, g_DuckingParameters[i].defaultValue);
    AudioMixerDuckingSetParameterCallback(&state, 9, 100);
    float levels[2] = {0, 0};
    AudioMixerDuckingGetFloatBufferCallback(&state, "", levels, 2);
    EXPECT_TRUE(std::isinf(levels[0]) && levels[0] < 0);
    EXPECT_TRUE(std::isinf(levels[1]) && levels[1] < 0);
    std::vector<float> in(2 * 480, 0.01f), out(2 * 480);
    for (int b = 0; b < 100; ++b)
        AudioMixerDuckingProcessCallback(&state, in.data(), out.data(), 480, 2, 2);
    // The side chain at 20 log10 0.9 dB: 9.08 dB above the threshold, past the knee's 5.
    AudioMixerDuckingGetFloatBufferCallback(&state, "", levels, 2);
    EXPECT_NEAR(20 * std::log10(0.9f), levels[0], 0.05f);
    EXPECT_NEAR(-0.5f * (levels[0] + 10), levels[1], 0.05f);
    EXPECT_NEAR(0.01f * std::pow(10.0f, levels[1] / 20), out.back(), 1e-5f);
    AudioMixerDuckingSetParameterCallback(&state, 6, 0);
    for (int b = 0; b < 100; ++b)
        AudioMixerDuckingProcessCallback(&state, in.data(), out.data(), 480, 2, 2);
    EXPECT_NEAR(0.01f, out.back(), 1e-6f) << "its own quiet signal is not ducked";
    AudioMixerDuckingDestroyCallback(&state);
    EXPECT_EQ(nullptr, state.effectData);
}

// A block is ducked as the law gives it sample by sample with std::pow: a side chain sweeping
// through the knee and far past it, in place and at an odd length, with ratios below and above 1;
// a ratio whose exponents leave the fast range (0.001, a gain of r^499.5) and a silent chain.
TEST(AudioMixerDucking, ABlockFollowsTheLawSampleBySample)
{
    const struct
    {
        float ratio, knee, threshold, makeup;
    } cases[] = {{2, 10, -10, 0}, {0.5f, 0, -30, 6}, {10, 50, -80, -3}, {0.001f, 10, -40, 0}, {4, 10, 0, 0}};
    constexpr unsigned kFrames = 1501;
    for (const auto& c : cases)
    {
        std::vector<float> side(2 * kFrames), in(2 * kFrames);
        for (size_t i = 0; i < side.size(); ++i)
        {
            side[i] = c.threshold == 0 ? 0.0f : 0.9f * float(i) / float(side.size()) * std::sin(0.01f * float(i));
            in[i] = 0.5f * std::sin(0.003f * float(i));
        }
        TavloAudioEffectState state = UnitState(nullptr, side.data());
        ASSERT_EQ(0, AudioMixerDuckingCreateCallback(&state));
        AudioMixerDuckingSetParameterCallback(&state, 0, c.threshold);
        AudioMixerDuckingSetParameterCallback(&state, 1, c.ratio);
        AudioMixerDuckingSetParameterCallback(&state, 2, 0.001f);
        AudioMixerDuckingSetParameterCallback(&state, 3, 0.005f);
        AudioMixerDuckingSetParameterCallback(&state, 4, c.makeup);
        AudioMixerDuckingSetParameterCallback(&state, 5, c.knee);
        DuckingState law = *static_cast<DuckingState*>(state.effectData);
        std::vector<float> block = in;
        AudioMixerDuckingProcessCallback(&state, block.data(), block.data(), kFrames, 2, 2);
        const float attack = 1 - std::pow(0.00999999f, 1 / (0.001f * kRate * 2));
        const float release = 1 - std::pow(0.00999999f, 1 / (0.005f * kRate * 2));
        const float threshold = std::pow(10.0f, -0.1f * c.threshold);
        float worst = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float e = side[i] * side[i] + 1e-11f;
            law.envelope += (e - law.envelope) * (law.envelope < e ? attack : release) + 1e-16f;
            const float expected = in[i] * DuckingGain(law, law.envelope * threshold);
            // Equal infinities (the law's own overflow at ratio 0.001) agree; a NaN stays the worst.
            const float off =
                block[i] == expected ? 0.0f : std::fabs(block[i] - expected) / std::max(std::fabs(expected), 1e-6f);
            worst = off > worst || off != off ? off : worst;
        }
        // The envelope's last bits are raised to the ratio's exponent.
        const float slope = std::fabs(0.5f * (1 / c.ratio - 1));
        EXPECT_LT(worst, 2e-5f * std::max(1.0f, slope)) << c.ratio << " " << c.knee;
        EXPECT_NEAR(law.envelope, static_cast<DuckingState*>(state.effectData)->envelope, 1e-5f * law.envelope);
        AudioMixerDuckingDestroyCallback(&state);
    }
}

// Ducked blocks keep their bits: hashes taken from the unit as it was first vectorised, over its
// gain law's regions (below, in and above the knee, a ratio that leaves the fast range, instant
// attack and release), lengths shorter than a group of four and odd ones, in place, without a side
// chain and with a partial side-chain mix, three blocks running.
TEST(AudioMixerDucking, BlocksKeepTheirBits)
{
    const struct
    {
        float threshold, ratio, attack, release, makeup, knee, mix;
        unsigned frames;
        int channels;
        bool side, inPlace;
        uint64_t hash;
    } cases[] = {
        {-10, 2, 0.1f, 0.3f, 0, 10, 1, 1024, 2, true, false, 13772658018564483497ull},
        {-30, 0.5f, 0.001f, 0.005f, 6, 0, 0.5f, 1501, 2, true, true, 3042159654487328602ull},
        {-80, 10, 0.01f, 0.02f, -3, 50, 1, 7, 1, false, false, 17929043848215114424ull},
        {-40, 0.001f, 0.001f, 0.005f, 0, 10, 1, 333, 2, true, false, 14720736542464937321ull},
        {-20, 4, 0, 0, 2, 6, 1, 100, 6, true, true, 1501824418767217913ull},
    };
    for (const auto& c : cases)
    {
        const size_t samples = size_t(c.frames) * size_t(c.channels);
        std::vector<float> in(samples), side(samples), out(samples);
        TavloAudioEffectState state = UnitState(nullptr, c.side ? side.data() : nullptr);
        ASSERT_EQ(0, AudioMixerDuckingCreateCallback(&state));
        const float parameters[] = {c.threshold, c.ratio, c.attack, c.release, c.makeup, c.knee, c.mix};
        for (int p = 0; p < 7; ++p)
            AudioMixerDuckingSetParameterCallback(&state, p, parameters[p]);
        // Noise from integers under a swell that rises and falls, so that attack and release both run.
        uint32_t noise = 12345;
        const auto next = [&noise]
        {
            noise = noise * 1103515245u + 12345u;
            return float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
        };
        uint64_t hash = 1469598103934665603ull;
        const auto add = [&hash](const void* bytes, size_t size)
        {
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
        };
        for (int block = 0; block < 3; ++block)
        {
            for (size_t i = 0; i < samples; ++i)
            {
                const float swell = float((size_t(block) * samples + i) % 1200) / 600.0f;
                in[i] = 0.5f * next();
                side[i] = (swell < 1 ? swell : 2 - swell) * next();
            }
            float* destination = c.inPlace ? in.data() : out.data();
            AudioMixerDuckingProcessCallback(&state, in.data(), destination, c.frames, c.channels, c.channels);
            add(destination, samples * sizeof(float));
            const auto* duck = static_cast<const DuckingState*>(state.effectData);
            add(&duck->envelope, sizeof(float));
            add(&duck->gain, sizeof(float));
        }
        EXPECT_EQ(c.hash, hash) << c.ratio << " " << c.frames;
        AudioMixerDuckingDestroyCallback(&state);
    }
}

// A send's level ramps from 0 to its wet level over the next block, then adds that share; two sends
// into one slice add; a receive adds its slice and passes its input with a silent slice.
TEST(AudioMixerSends, SendsRampIntoTheSliceAReceiveAdds)
{
    std::vector<float> slice(4, 0.0f);
    EffectMemory first, second;
    first.wetLevel = 0.5f;
    second.wetLevel = 0.25f;
    second.sendLevel = 0.25f;
    TavloAudioEffectState a = UnitState(&first, slice.data()), b = UnitState(&second, slice.data());
    std::vector<float> in(4, 1.0f), out(4, 0.0f);
    AudioMixerSendProcessCallback(&a, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(in, out) << "its own output unchanged";
    const float ramp[] = {0, 0.125f, 0.25f, 0.375f};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(ramp[k], slice[size_t(k)]);
    EXPECT_EQ(0.5f, first.sendLevel);
    std::fill(slice.begin(), slice.end(), 0.0f);
    AudioMixerSendProcessCallback(&a, in.data(), out.data(), 2, 2, 2);
    AudioMixerSendProcessCallback(&b, in.data(), out.data(), 2, 2, 2);
    for (float v : slice)
        EXPECT_FLOAT_EQ(0.75f, v);
    TavloAudioEffectState receive = UnitState(nullptr, slice.data());
    AudioMixerReceiveProcessCallback(&receive, in.data(), out.data(), 2, 2, 2);
    for (float v : out)
        EXPECT_FLOAT_EQ(1.75f, v);
    std::fill(slice.begin(), slice.end(), 0.0f);
    AudioMixerReceiveProcessCallback(&receive, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(in, out);
}
} // namespace
} // namespace mixer
} // namespace audio
