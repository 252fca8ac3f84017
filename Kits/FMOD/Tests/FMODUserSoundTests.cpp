// Sounds a user's callbacks fill: read, seek and a sixteen-bit stream that may be endless.
#include "Kits/FMOD/Tests/FMODTestFixtures.h"

namespace fmodtests
{
namespace
{
// A user sound's samples: a ramp counting on from where its set-position callback last put it (the
// stream thread reads on while the test looks).
struct UserRamp
{
    std::atomic<uint32_t> next{0};
    std::atomic<int> seeks{0};
    std::atomic<int> reads{0};
};
// The stream thread calls a user stream's reader until the system closes: a test whose ramp lives on
// its stack closes the system when it leaves, whichever way, before the ramp goes.
struct ClosedAtScopeEnd
{
    FMOD::System& system;
    ~ClosedAtScopeEnd() { system.close(); }
};
// With the mixer locked by the caller: plays the stream and mixes the first 64 stereo frames, then
// unlocks the mixer; empty when the stream does not play.
std::vector<float> PlayFirstBlock(FMOD::System& system, FMOD::Sound* stream)
{
    FMOD::Channel* voice = nullptr;
    std::vector<float> block;
    if (system.playSound(stream, false, &voice) == FMOD_OK)
    {
        block.resize(2 * 64);
        system.MixBlock(block.data(), 64);
    }
    system.unlockDSP();
    return block;
}

// Fills the read with the ramp's next values, made samples by make.
template<class Sample, class Make>
FMOD_RESULT FillRamp(FMOD::Sound* sound, void* data, unsigned int bytes, Make make)
{
    void* user = nullptr;
    sound->getUserData(&user);
    auto* ramp = static_cast<UserRamp*>(user);
    ++ramp->reads;
    Sample* samples = static_cast<Sample*>(data);
    for (unsigned i = 0; i < bytes / sizeof(Sample); ++i)
        samples[i] = make(ramp->next++);
    return FMOD_OK;
}
FMOD_RESULT ReadRamp(FMOD::Sound* sound, void* data, unsigned int bytes)
{
    return FillRamp<float>(sound, data, bytes, [](uint32_t at) { return float(at) * 1e-4f; });
}
FMOD_RESULT SeekRamp(FMOD::Sound* sound, int, unsigned int position, FMOD_TIMEUNIT)
{
    void* user = nullptr;
    sound->getUserData(&user);
    static_cast<UserRamp*>(user)->next = position;
    ++static_cast<UserRamp*>(user)->seeks;
    return FMOD_OK;
}
} // namespace

// A user sound is read whole from its callback when made as a sample, and played from it as a
// stream; what the kit cannot make (channels, rate, format, length) is refused; a sample without a
// reader is made to be recorded into.
TEST_F(FMODMixTest, AUserSoundComesFromItsCallbacks)
{
    UserRamp ramp;
    const ClosedAtScopeEnd closed{m_System};
    FMOD_CREATESOUNDEXINFO info;
    info.length = 1000 * 4;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = &ReadRamp;
    info.pcmsetposcallback = &SeekRamp;
    info.userdata = &ramp;
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_2D, &info, &sample));
    uint32_t frames = 0;
    sample->getLength(&frames);
    EXPECT_EQ(1000u, frames);
    EXPECT_EQ(1000u, ramp.next) << "read whole";
    void* first = nullptr;
    void* second = nullptr;
    uint32_t length = 0, wrapped = 0;
    ASSERT_EQ(FMOD_OK, sample->lock(0, 4000, &first, &second, &length, &wrapped));
    EXPECT_FLOAT_EQ(999e-4f, static_cast<float*>(first)[999]);
    sample->unlock(first, second, length, wrapped);

    // Played as a stream at the output's rate, the voice hears the ramp from its start.
    ramp.next = 0;
    ramp.reads = 0;
    FMOD::Sound* stream = nullptr;
    m_System.lockDSP();
    ASSERT_EQ(FMOD_OK, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D, &info, &stream));
    EXPECT_EQ(1, ramp.seeks) << "told of its start";
    EXPECT_GT(ramp.reads, 0);
    const std::vector<float> block = PlayFirstBlock(m_System, stream);
    ASSERT_EQ(2u * 64u, block.size());
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(float(i) * 1e-4f, block[size_t(2 * i)]);

    const struct
    {
        const char* what;
        int channels, frequency;
        FMOD_SOUND_FORMAT format;
        uint32_t length;
        FMOD_RESULT result;
    } refused[] = {
        {"no channels", 0, 48000, FMOD_SOUND_FORMAT_PCMFLOAT, 4000, FMOD_ERR_INVALID_PARAM},
        {"nine channels", 9, 48000, FMOD_SOUND_FORMAT_PCMFLOAT, 4000, FMOD_ERR_INVALID_PARAM},
        {"no rate", 1, 0, FMOD_SOUND_FORMAT_PCMFLOAT, 4000, FMOD_ERR_INVALID_PARAM},
        {"8-bit", 1, 48000, FMOD_SOUND_FORMAT_PCM8, 4000, FMOD_ERR_INVALID_PARAM},
        {"less than a frame", 2, 48000, FMOD_SOUND_FORMAT_PCMFLOAT, 7, FMOD_ERR_INVALID_PARAM},
        {"past 1 GiB", 1, 48000, FMOD_SOUND_FORMAT_PCMFLOAT, (1u << 30) + 4, FMOD_ERR_MEMORY},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.what);
        FMOD_CREATESOUNDEXINFO bad = info;
        bad.numchannels = r.channels;
        bad.defaultfrequency = r.frequency;
        bad.format = r.format;
        bad.length = r.length;
        FMOD::Sound* none = sample;
        EXPECT_EQ(r.result, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &bad, &none));
        EXPECT_EQ(nullptr, none);
    }

    // Without a reader a sample is one to record into, of any PCM format, its length counted in
    // frames of that format; a stream needs its reader.
    FMOD_CREATESOUNDEXINFO unfed = info;
    unfed.pcmreadcallback = nullptr;
    unfed.pcmsetposcallback = nullptr;
    unfed.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* recording = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &unfed, &recording));
    recording->getLength(&frames);
    EXPECT_EQ(2000u, frames);
    FMOD::Sound* none = sample;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &unfed, &none));
    EXPECT_EQ(nullptr, none);
    recording->release();
}

FMOD_RESULT ReadRamp16(FMOD::Sound* sound, void* data, unsigned int bytes)
{
    return FillRamp<int16_t>(sound, data, bytes, [](uint32_t at) { return int16_t(at * 64); });
}

// A stream of 16-bit samples (a movie's sound) may be as long as 32 bits of bytes count, and is
// heard as its samples over 32768; a sample that long is refused.
TEST_F(FMODMixTest, ASixteenBitUserStreamIsHeardAsItsSamplesAndMayBeEndless)
{
    UserRamp ramp;
    const ClosedAtScopeEnd closed{m_System};
    FMOD_CREATESOUNDEXINFO info;
    info.length = UINT32_MAX;
    info.numchannels = 2;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.pcmreadcallback = &ReadRamp16;
    info.userdata = &ramp;
    FMOD::Sound* refused = nullptr;
    EXPECT_EQ(FMOD_ERR_MEMORY, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &info, &refused));
    EXPECT_EQ(nullptr, refused);
    FMOD::Sound* stream = nullptr;
    m_System.lockDSP();
    ASSERT_EQ(FMOD_OK, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D, &info, &stream));
    uint32_t frames = 0;
    stream->getLength(&frames);
    EXPECT_EQ(UINT32_MAX / 4, frames);
    const std::vector<float> block = PlayFirstBlock(m_System, stream);
    ASSERT_EQ(2u * 64u, block.size());
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ(float(2 * i * 64) / 32768.0f, block[size_t(2 * i)]) << i;
        EXPECT_FLOAT_EQ(float((2 * i + 1) * 64) / 32768.0f, block[size_t(2 * i + 1)]) << i;
    }
}
} // namespace fmodtests
