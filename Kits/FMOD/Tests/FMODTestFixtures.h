#pragma once
// The audio kit's playback tests' fixtures: the kit played through ALSA's file plugin, and voices
// mixed straight into a block, with the measures their tests share.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <fftw3.h>
#include <functional>
#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "Kits/FMOD/FMODSystem.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TrackerModuleWriter.h"

namespace fmodtests
{
constexpr int kSourceRate = 44100;
constexpr int kOutputRate = 48000;

class FMODPlaybackTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        m_Raw = m_Folder.PathOf("played.raw");
        m_Alsa = std::make_unique<AlsaFileOutput>(m_Folder.Path(), m_Raw);
    }
    void TearDown() override
    {
        m_System.close();
        m_Alsa.reset();
    }
    // Waits for the voice to end, on its state, within a bound.
    static bool WaitUntilFinished(FMOD::Channel* channel)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool playing = true;
        while (channel->isPlaying(&playing) == FMOD_OK && playing && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return !playing;
    }
    // Waits on the voice's position until it has stood still past a fifth of a second, or stopped;
    // whether it still plays.
    static bool WaitUntilStill(FMOD::Channel* channel, uint32_t* position)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        uint32_t last = UINT32_MAX;
        auto still = std::chrono::steady_clock::now();
        bool playing = true;
        while (std::chrono::steady_clock::now() < deadline)
        {
            channel->getPosition(position);
            channel->isPlaying(&playing);
            if (!playing || *position != last)
                still = std::chrono::steady_clock::now();
            last = *position;
            if (!playing || std::chrono::steady_clock::now() - still > std::chrono::milliseconds(200))
                break;
            std::this_thread::yield();
        }
        return playing;
    }
    // A voice of the sound in the group at the volume, starting frames after the DSP clock read
    // while the mixer is held (start); null when it could not play.
    FMOD::Channel* PlayLater(FMOD::Sound* sound, FMOD::ChannelGroup* group, uint32_t frames, float volume,
                             uint64_t* start)
    {
        m_System.lockDSP();
        uint64_t clock = 0;
        m_System.getDSPClock(&clock);
        FMOD::Channel* channel = nullptr;
        if (m_System.playSound(sound, true, &channel) == FMOD_OK)
        {
            channel->setChannelGroup(group);
            channel->setVolume(volume);
            channel->setDelay(clock + frames);
            channel->setPaused(false);
        }
        m_System.unlockDSP();
        *start = clock + frames;
        return channel;
    }

    FMOD::System m_System;
    std::string m_Raw;
    std::unique_ptr<AlsaFileOutput> m_Alsa;
};

inline std::vector<float> LinearConversion(const std::vector<float>& mono, double ratio)
{
    std::vector<float> out(size_t(double(mono.size()) * ratio) + 16);
    SRC_DATA data = {};
    data.data_in = mono.data();
    data.input_frames = long(mono.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = ratio;
    EXPECT_EQ(0, src_simple(&data, SRC_LINEAR, 1));
    out.resize(size_t(data.output_frames_gen));
    return out;
}

inline float Peak(const float* samples, size_t count)
{
    float peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The peak of up to frames stereo frames of what was played from frame from on (the file may end
// sooner: nothing past it is read).
inline float PeakOfPlayed(const std::vector<float>& played, size_t from, size_t frames)
{
    if (2 * from >= played.size())
        return 0;
    return Peak(&played[2 * from], std::min(2 * frames, played.size() - 2 * from));
}

inline double Rms(const float* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return std::sqrt(sum / double(count));
}

// The largest normalised correlation of a and b over small lags.
inline double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b)
{
    double best = -1;
    for (int lag = -3; lag <= 3; ++lag)
    {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 8; i + 8 < a.size() && i + 8 < b.size(); ++i)
        {
            const double x = a[i], y = b[size_t(long(i) + lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// Voices mixed straight into a block (the null output's own mixing goes on beside it, under the
// same lock): what each voice adds to the mix, without a device.
class FMODMixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        ASSERT_EQ(FMOD_OK, m_System.setSoftwareChannels(2));
        ASSERT_EQ(FMOD_OK, m_System.init(4));
        // A constant level, looping: whatever its position, each voice adds level x its gain.
        m_Bytes = EncodeTestSound(std::vector<float>(4410, kLevel), kSourceRate, TestSoundFormat::kWav16);
        m_Sound = Make(FMOD_3D | FMOD_LOOP_NORMAL);
    }
    FMOD::Sound* Make(FMOD_MODE mode)
    {
        FMOD_CREATESOUNDEXINFO info;
        info.length = uint32_t(m_Bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(m_Bytes.data()),
                                                FMOD_OPENMEMORY | FMOD_CREATESAMPLE | mode, &info, &sound));
        return sound;
    }
    // Left and right of one block mixed now.
    std::pair<float, float> Mixed()
    {
        std::vector<float> block(2 * 64);
        m_System.lockDSP();
        m_System.MixBlock(block.data(), 64);
        m_System.unlockDSP();
        return {block[64], block[65]};
    }
    static constexpr float kLevel = 0.5f;
    FMOD::System m_System;
    std::vector<uint8_t> m_Bytes;
    FMOD::Sound* m_Sound = nullptr;
};

// A looping 2D sound in memory holding 0.5 throughout.
inline FMOD::Sound* MakeConstantLoop(FMOD::System& system, int frames, int rate)
{
    const std::vector<uint8_t> bytes =
        EncodeTestSound(std::vector<float>(size_t(frames), 0.5f), rate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(bytes.size());
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(FMOD_OK,
              system.createSound(reinterpret_cast<const char*>(bytes.data()),
                                 FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D | FMOD_LOOP_NORMAL, &info, &sound));
    return sound;
}

inline FMOD_RESULT AddTenth(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int channels)
{
    for (unsigned int i = 0; i < length * unsigned(channels); ++i)
        out[i] = in[i] + 0.1f;
    return FMOD_OK;
}
inline FMOD_RESULT Scale(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int, int channels)
{
    const float factor = *static_cast<float*>(state->plugindata);
    for (unsigned int i = 0; i < length * unsigned(channels); ++i)
        out[i] = in[i] * factor;
    return FMOD_OK;
}

// Holds the kit's mixer thread off (the DSP lock) while it lives.
struct HeldMixer
{
    explicit HeldMixer(FMOD::System& held) : system(held) { system.lockDSP(); }
    ~HeldMixer() { system.unlockDSP(); }
    HeldMixer(const HeldMixer&) = delete;
    HeldMixer& operator=(const HeldMixer&) = delete;
    FMOD::System& system;
};
} // namespace fmodtests
