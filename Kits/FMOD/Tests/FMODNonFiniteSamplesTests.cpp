// NaN and infinite samples from outside the mixer (a float file, a reader callback, samples written
// through a lock, a unit's output) are silence: the voices and units beside them go on being heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODOutput.h"
#include "Kits/FMOD/FMODSystem.h"

namespace
{
constexpr int kRate = 48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kQuarter = 0.25f;

// Every fifth sample of the quarter level is bad, in turn NaN, infinite and minus infinite.
std::vector<float> LevelWithBadSamples(size_t frames)
{
    std::vector<float> samples(frames, kQuarter);
    const float bad[] = {kNaN, kInfinity, -kInfinity};
    for (size_t i = 3, n = 0; i < frames; i += 5, ++n)
        samples[i] = bad[n % 3];
    return samples;
}

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A mono WAV file of 32-bit float samples.
std::vector<uint8_t> FloatWav(const std::vector<float>& samples)
{
    const uint32_t dataBytes = uint32_t(samples.size() * sizeof(float));
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLE(out, 4 + 8 + 16 + 8 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(out, 16, 4);
    PutLE(out, 3, 2); // IEEE float
    PutLE(out, 1, 2);
    PutLE(out, kRate, 4);
    PutLE(out, kRate * 4, 4);
    PutLE(out, 4, 2);
    PutLE(out, 32, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLE(out, dataBytes, 4);
    const size_t at = out.size();
    out.resize(at + dataBytes);
    std::memcpy(out.data() + at, samples.data(), dataBytes);
    return out;
}

FMOD_RESULT ReadBadLevel(FMOD::Sound*, void* data, unsigned int bytes)
{
    const std::vector<float> level = LevelWithBadSamples(bytes / sizeof(float));
    std::memcpy(data, level.data(), level.size() * sizeof(float));
    return FMOD_OK;
}

class FMODNonFiniteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        ASSERT_EQ(FMOD_OK, m_System.setSoftwareFormat(kRate));
        ASSERT_EQ(FMOD_OK, m_System.init(8));
        // A steady half level beside the bad sound: it must be heard in every frame.
        m_Steady = FloatWav(std::vector<float>(4800, 0.5f));
        m_SteadySound = Open(m_Steady, FMOD_CREATESAMPLE);
        ASSERT_NE(nullptr, m_SteadySound) << "a WAV file taken for a tracker module";
    }
    void TearDown() override { m_System.close(); }
    FMOD::Sound* Open(const std::vector<uint8_t>& bytes, FMOD_MODE mode)
    {
        FMOD_CREATESOUNDEXINFO info;
        info.length = uint32_t(bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(bytes.data()),
                                                FMOD_OPENMEMORY | FMOD_2D | FMOD_LOOP_NORMAL | mode, &info, &sound));
        return sound;
    }
    FMOD::Channel* Play(FMOD::Sound* sound)
    {
        FMOD::Channel* voice = nullptr;
        EXPECT_EQ(FMOD_OK, m_System.playSound(sound, false, &voice));
        return voice;
    }
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> block(2 * size_t(frames));
        m_System.lockDSP();
        m_System.MixBlock(block.data(), frames);
        m_System.unlockDSP();
        return block;
    }
    // Each frame is the steady half level plus the quarter of the bad sound where its sample was
    // good, nothing where it was bad: the bad sound is heard as it was, with silence in its holes.
    void ExpectHeardWithHoles(const std::vector<float>& block)
    {
        const std::vector<float> expected = LevelWithBadSamples(block.size() / 2);
        for (size_t i = 0; i < block.size(); ++i)
        {
            const float bad = expected[i / 2];
            ASSERT_EQ(std::isfinite(bad) ? 0.75f : 0.5f, block[i]) << "sample " << i;
        }
    }

    FMOD::System m_System;
    std::vector<uint8_t> m_Steady;
    FMOD::Sound* m_SteadySound = nullptr;
};
} // namespace

// A WAV file of a steady float level was taken for a headerless tracker module by the module
// probe, and failed to open as one: a WAV file is decoded as the WAV it says it is.
TEST_F(FMODNonFiniteTest, AWaveFileIsNeverTakenForATrackerModule)
{
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    ASSERT_EQ(FMOD_OK, m_SteadySound->getFormat(&type, &format, &channels, nullptr));
    EXPECT_EQ(FMOD_SOUND_TYPE_WAV, type);
    EXPECT_EQ(1, channels);
    uint32_t frames = 0;
    m_SteadySound->getLength(&frames);
    EXPECT_EQ(4800u, frames);
}

// One float sound with NaN or infinite samples made the mixer's sum NaN for good (and the device
// writer turned NaN into full scale): a script's 0.36 s float WAV silenced the game's audio.
// Decoded as a sample or as a stream, its bad samples are silence and all else is heard.
TEST_F(FMODNonFiniteTest, AFloatFilesNaNAndInfiniteSamplesAreDecodedAsSilence)
{
    const std::vector<uint8_t> bad = FloatWav(LevelWithBadSamples(17280));
    for (const FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE(mode == FMOD_CREATESAMPLE ? "sample" : "stream");
        FMOD::Sound* sound = Open(bad, mode);
        ASSERT_NE(nullptr, sound);
        if (mode == FMOD_CREATESAMPLE)
        {
            void* first = nullptr;
            void* second = nullptr;
            uint32_t length = 0, wrapped = 0;
            ASSERT_EQ(FMOD_OK, sound->lock(0, 64 * sizeof(float), &first, &second, &length, &wrapped));
            const float* samples = static_cast<const float*>(first);
            EXPECT_EQ(kQuarter, samples[0]);
            EXPECT_EQ(0.0f, samples[3]);
            EXPECT_EQ(0.0f, samples[8]);
            EXPECT_EQ(0.0f, samples[13]);
            sound->unlock(first, second, length, wrapped);
        }
        FMOD::Channel* steady = Play(m_SteadySound);
        m_System.lockDSP();
        FMOD::Channel* voice = Play(sound);
        std::vector<float> block(2 * 512);
        m_System.MixBlock(block.data(), 512);
        m_System.unlockDSP();
        ExpectHeardWithHoles(block);
        voice->stop();
        steady->stop();
        sound->release();
    }
}

// A reader callback's samples and samples written through a lock reach the mix the same way.
TEST_F(FMODNonFiniteTest, AReadersAndALocksNaNAndInfiniteSamplesAreSilence)
{
    FMOD_CREATESOUNDEXINFO info;
    info.length = 4800 * sizeof(float);
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = &ReadBadLevel;
    for (const FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE(mode == FMOD_CREATESAMPLE ? "read sample" : "read stream");
        FMOD::Sound* sound = nullptr;
        m_System.lockDSP();
        ASSERT_EQ(FMOD_OK, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_2D | mode, &info, &sound));
        FMOD::Channel* steady = Play(m_SteadySound);
        FMOD::Channel* voice = Play(sound);
        std::vector<float> block(2 * 64);
        m_System.MixBlock(block.data(), 64);
        m_System.unlockDSP();
        ExpectHeardWithHoles(block);
        voice->stop();
        steady->stop();
        sound->release();
    }

    SCOPED_TRACE("written through a lock");
    FMOD_CREATESOUNDEXINFO unfed = info;
    unfed.pcmreadcallback = nullptr;
    FMOD::Sound* written = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_2D | FMOD_CREATESAMPLE, &unfed, &written));
    void* first = nullptr;
    void* second = nullptr;
    uint32_t length = 0, wrapped = 0;
    ASSERT_EQ(FMOD_OK, written->lock(0, info.length, &first, &second, &length, &wrapped));
    ASSERT_EQ(info.length, length);
    const std::vector<float> level = LevelWithBadSamples(4800);
    std::memcpy(first, level.data(), length);
    written->unlock(first, second, length, wrapped);
    Play(m_SteadySound);
    Play(written);
    ExpectHeardWithHoles(Mix(64));
}

// What a script's filter gives (here NaN, now and then) is not what the units after it hear, and
// a filter on the master group cannot give the output NaN: the voice stays heard through both.
FMOD_RESULT NaNNowAndThen(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int channels)
{
    for (unsigned int i = 0; i < length * unsigned(channels); ++i)
        out[i] = i % 7 == 0 ? kNaN : in[i];
    return FMOD_OK;
}

TEST_F(FMODNonFiniteTest, AFiltersNaNReachesNeitherTheUnitsAfterItNorTheOutput)
{
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("filtered", &group));
    FMOD_DSP_DESCRIPTION script = {.name = "script", .read = &NaNNowAndThen, .userdata = nullptr};
    FMOD::DSP* filter = nullptr;
    FMOD::DSP* lowPass = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&script, &filter));
    ASSERT_EQ(FMOD_OK, m_System.createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowPass));
    ASSERT_EQ(FMOD_OK, group->addDSP(filter));
    ASSERT_EQ(FMOD_OK, group->addDSP(lowPass));
    FMOD::Channel* voice = Play(m_SteadySound);
    voice->setChannelGroup(group);
    // A steady level passes the low-pass: once it has settled, it comes out as it went in, less
    // the holes the filter made (one sample in seven), which the low-pass smooths into dips.
    std::vector<float> block;
    for (int i = 0; i < 10; ++i)
        block = Mix(1024);
    double sum = 0;
    float lowest = 1;
    for (const float sample : block)
    {
        ASSERT_TRUE(std::isfinite(sample));
        lowest = std::min(lowest, sample);
        sum += sample;
    }
    EXPECT_GT(lowest, 0.1f);
    EXPECT_NEAR(0.5 * 6 / 7, sum / double(block.size()), 0.02);

    FMOD::ChannelGroup* master = nullptr;
    m_System.getMasterChannelGroup(&master);
    filter->remove();
    master->addDSP(filter);
    block = Mix(64);
    for (size_t i = 0; i < block.size(); ++i)
        if (i % 7 == 0)
            EXPECT_EQ(0.0f, block[i]) << "sample " << i;
        else
            EXPECT_GT(block[i], 0.3f) << "sample " << i;
    filter->release();
    lowPass->release();
}

// The 16-bit device sample: rounded and held to full scale; NaN is silence, where it used to be
// held to minus full scale, a click at the level of the loudest sound.
TEST(FMODOutput, ASampleIsHeldToFullScaleAndNaNIsSilence)
{
    const struct
    {
        float sample;
        int16_t stored;
    } cases[] = {
        {0.0f, 0},       {0.5f, 16384},      {-0.5f, -16384},      {1.0f, 32767}, {-1.0f, -32767}, {3.0f, 32767},
        {-3.0f, -32767}, {kInfinity, 32767}, {-kInfinity, -32767}, {kNaN, 0},     {-kNaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.stored, FMOD::ToPCM16(c.sample)) << c.sample;
}
