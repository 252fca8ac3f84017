// The audio kit heard through ALSA: the default device is made a file (over the null device) by an
// ALSA configuration in the test's HOME, and the samples the kit played are read back and measured
// beside libsamplerate's linear conversion of the same sound. Also the kit's failures: missing
// files, ranges past a file's end, data that is no sound.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <fftw3.h>
#include <samplerate.h>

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

namespace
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

std::vector<float> LinearConversion(const std::vector<float>& mono, double ratio)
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

float Peak(const float* samples, size_t count)
{
    float peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The peak of up to frames stereo frames of what was played from frame from on (the file may end
// sooner: nothing past it is read).
float PeakOfPlayed(const std::vector<float>& played, size_t from, size_t frames)
{
    if (2 * from >= played.size())
        return 0;
    return Peak(&played[2 * from], std::min(2 * frames, played.size() - 2 * from));
}

double Rms(const float* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return std::sqrt(sum / double(count));
}

// The largest normalised correlation of a and b over small lags.
double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b)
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

TEST_F(FMODPlaybackTest, ASineIsPlayedResampledAtItsGainFromItsStartClock)
{
    const struct
    {
        TestSoundFormat format;
        float channelVolume, groupVolume;
        double tolerance;
    } cases[] = {
        {TestSoundFormat::kWav16, 1.0f, 1.0f, 2e-3},
        {TestSoundFormat::kWav16, 1.0f, 0.5f, 2e-3},
        {TestSoundFormat::kOggVorbis, 0.5f, 1.0f, 1e-2},
    };
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_ALSA));
    ASSERT_EQ(FMOD_OK, m_System.setSoftwareFormat(kOutputRate));
    ASSERT_EQ(FMOD_OK, m_System.init(32));
    const std::vector<float> sine = MakeSine(1000, 0.8f, kSourceRate, kSourceRate / 2);
    const std::vector<float> reference = LinearConversion(sine, double(kOutputRate) / kSourceRate);
    struct Played
    {
        uint64_t start;
        float gain;
        double tolerance;
    };
    std::vector<Played> played;
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> bytes = EncodeTestSound(sine, kSourceRate, c.format);
        ASSERT_FALSE(bytes.empty());
        FMOD_CREATESOUNDEXINFO info;
        info.length = uint32_t(bytes.size());
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(bytes.data()),
                                                FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
        uint32_t frames = 0;
        float frequency = 0;
        sound->getLength(&frames);
        sound->getFormat(nullptr, &frequency);
        EXPECT_EQ(uint32_t(sine.size()), frames);
        EXPECT_EQ(float(kSourceRate), frequency);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("test", &group));
        group->setVolume(c.groupVolume);
        // Half a second from now on the DSP clock.
        uint64_t start = 0;
        FMOD::Channel* channel = PlayLater(sound, group, kOutputRate / 2, c.channelVolume, &start);
        ASSERT_NE(nullptr, channel);
        ASSERT_TRUE(WaitUntilFinished(channel));
        played.push_back({start, c.channelVolume * c.groupVolume, c.tolerance});
    }
    m_System.close();

    const std::vector<float> file = ReadRawStereo16(m_Raw);
    std::vector<double> rms;
    for (size_t n = 0; n < played.size(); ++n)
    {
        SCOPED_TRACE(n);
        const Played& p = played[n];
        ASSERT_GE(file.size(), 2 * (p.start + reference.size()));
        std::vector<float> left, right;
        for (size_t i = 0; i < reference.size(); ++i)
        {
            left.push_back(file[2 * (p.start + i)]);
            right.push_back(file[2 * (p.start + i) + 1]);
        }
        EXPECT_EQ(left, right) << "a mono sound is the same on both sides";
        // Silence until the start clock, the sine from it.
        EXPECT_EQ(0.0f, Peak(&file[2 * (p.start - 4800)], 2 * 4800));
        EXPECT_GT(std::fabs(left[1]), 0.05f);
        std::vector<float> scaled = reference;
        for (float& v : scaled)
            v *= p.gain;
        EXPECT_NEAR(Peak(scaled.data(), scaled.size()), Peak(left.data(), left.size()), p.tolerance);
        EXPECT_NEAR(Rms(scaled.data(), scaled.size()), Rms(left.data(), left.size()), p.tolerance);
        EXPECT_GT(BestCorrelation(left, scaled), 0.999);
        rms.push_back(Rms(left.data(), left.size()));
        // Nothing after the sound's end.
        EXPECT_EQ(0.0f, PeakOfPlayed(file, p.start + reference.size() + 2, 1000));
    }
    ASSERT_EQ(3u, rms.size());
    EXPECT_NEAR(-6.02, 20 * std::log10(rms[1] / rms[0]), 0.01) << "a group volume of 0.5";
}

// Read by the kit's stream thread while the test looks at its counters.
struct RangeFile
{
    std::string bytes;
    std::atomic<uint32_t> position{0};
    std::atomic<uint32_t> furthest{0};
    std::atomic<size_t> bytesRead{0};
};
RangeFile* s_RangeFile = nullptr;

FMOD_RESULT OpenRange(const char* name, uint32_t* size, void** handle)
{
    if (std::string(name) != "clip.resource")
        return FMOD_ERR_FILE_NOTFOUND;
    *size = uint32_t(s_RangeFile->bytes.size());
    *handle = s_RangeFile;
    return FMOD_OK;
}
FMOD_RESULT CloseRange(void*)
{
    return FMOD_OK;
}
FMOD_RESULT ReadRange(void* handle, void* buffer, uint32_t size, uint32_t* read)
{
    RangeFile& file = *static_cast<RangeFile*>(handle);
    const uint32_t position = file.position.load();
    *read = std::min(size, uint32_t(file.bytes.size()) - position);
    memcpy(buffer, file.bytes.data() + position, *read);
    file.position.store(position + *read);
    file.bytesRead += *read;
    file.furthest.store(std::max(file.furthest.load(), position + *read));
    return FMOD_OK;
}
FMOD_RESULT SeekRange(void* handle, uint32_t position)
{
    static_cast<RangeFile*>(handle)->position = position;
    return FMOD_OK;
}

TEST_F(FMODPlaybackTest, SoundsComeFromTheirRangeThroughTheFileHooksOrFail)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(1);
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND,
              m_System.createSound(m_Folder.PathOf("missing.wav").c_str(), FMOD_CREATESAMPLE, nullptr, &sound));
    EXPECT_EQ(nullptr, sound);
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(FMOD_RESULT(96)));
    EXPECT_STREQ("File not found. ", FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND));

    // A resource file holding a WAV between other bytes.
    const std::vector<uint8_t> wav =
        EncodeTestSound(MakeSine(440, 0.5f, kSourceRate, 1000), kSourceRate, TestSoundFormat::kWav16);
    RangeFile file;
    file.bytes = std::string(100, 'x') + std::string(wav.begin(), wav.end()) + std::string(50, 'y');
    s_RangeFile = &file;
    ASSERT_EQ(FMOD_OK, m_System.setFileSystem(&OpenRange, &CloseRange, &ReadRange, &SeekRange));
    FMOD_CREATESOUNDEXINFO info;
    info.fileoffset = 100;
    info.length = uint32_t(wav.size());
    ASSERT_EQ(FMOD_OK, m_System.createSound("clip.resource", FMOD_CREATESAMPLE, &info, &sound));
    uint32_t frames = 0;
    sound->getLength(&frames);
    EXPECT_EQ(1000u, frames);
    EXPECT_EQ(100 + wav.size(), file.furthest) << "nothing past the range is read";

    // A range past the file's end, and bytes that are no sound.
    file.furthest = 0;
    info.length = uint32_t(wav.size()) + 51;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, m_System.createSound("clip.resource", FMOD_CREATESAMPLE, &info, &sound));
    EXPECT_EQ(nullptr, sound);
    EXPECT_EQ(0u, file.furthest);
    info.fileoffset = 0;
    info.length = 100;
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System.createSound("clip.resource", FMOD_CREATESAMPLE, &info, &sound));
    // An empty range at the file's end was read into no buffer at all: it holds no sound.
    file.furthest = 0;
    info.fileoffset = uint32_t(file.bytes.size());
    info.length = 0;
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System.createSound("clip.resource", FMOD_CREATESAMPLE, &info, &sound));
    EXPECT_EQ(0u, file.furthest);
    const std::string junk(64, 'z');
    info.length = uint32_t(junk.size());
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System.createSound(junk.data(), FMOD_OPENMEMORY, &info, &sound));
    s_RangeFile = nullptr;
}

// Sign changes per second of a channel of interleaved stereo: twice the tone's frequency.
double CrossingsPerSecond(const float* stereo, size_t from, size_t frames, float rate)
{
    int crossings = 0;
    for (size_t i = from + 1; i < from + frames; ++i)
        if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0))
            ++crossings;
    return double(crossings) * rate / double(frames);
}

// Tracker modules are rendered in stereo at 44.1 kHz for as long as their song lasts, as a sample
// and as a stream, and say which kind they were; the tone is their sample played at the note's rate.
TEST_F(FMODPlaybackTest, TrackerModulesPlayTheirSongAsASampleOrAStream)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    struct Case
    {
        TestTrackerKind kind;
        FMOD_SOUND_TYPE type;
        double sampleRate;
    };
    for (const Case& c : {Case{TestTrackerKind::kXM, FMOD_SOUND_TYPE_XM, 8363.0},
                          Case{TestTrackerKind::kMOD, FMOD_SOUND_TYPE_MOD, 7093789.2 / 856.0}})
        for (const FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
        {
            SCOPED_TRACE(int(c.type) * 1000 + int(mode));
            const std::vector<uint8_t> module = MakeTestTrackerModule(c.kind, 16);
            FMOD_CREATESOUNDEXINFO info;
            info.length = uint32_t(module.size());
            FMOD::Sound* sound = nullptr;
            ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(module.data()),
                                                    FMOD_OPENMEMORY | mode, &info, &sound));
            FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
            int channels = 0;
            float rate = 0;
            uint32_t frames = 0;
            sound->getFormat(&type, nullptr, &channels, nullptr);
            sound->getFormat(nullptr, &rate);
            sound->getLength(&frames);
            EXPECT_EQ(c.type, type);
            EXPECT_EQ(2, channels);
            EXPECT_EQ(44100.0f, rate);
            EXPECT_NEAR(TestTrackerModuleSeconds(c.kind) * 44100.0, double(frames), 44100.0 * 0.01);
            if (mode == FMOD_CREATESAMPLE)
            {
                const auto& samples = sound->Samples();
                ASSERT_GE(samples.size(), size_t(2 * 44100));
                EXPECT_GT(Peak(samples.data(), samples.size()), 0.05f);
                EXPECT_NEAR(2.0 * c.sampleRate / 16.0, CrossingsPerSecond(samples.data(), 4410, 44100, 44100.0f),
                            0.02 * c.sampleRate / 16.0);
            }
            EXPECT_EQ(FMOD_OK, sound->release());
        }
}

// A module of a few kilobytes whose order list plays its one pattern thirty times says it lasts
// over fifteen minutes: made whole it would hold ~325 MB of floats. As a sample (compressed or
// not) it is refused before anything is rendered; as a stream it still plays its whole song.
TEST_F(FMODPlaybackTest, ATrackerSongPastTheWholeSoundBoundIsRefusedAsASampleAndPlaysAsAStream)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    std::vector<uint8_t> module = MakeTestTrackerModule(TestTrackerKind::kXM, 16, 256);
    constexpr int kOrders = 30;
    module[64] = kOrders; // the song's length in orders; every order names pattern 0
    const double seconds = kOrders * TestTrackerModuleSeconds(TestTrackerKind::kXM, 256);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(module.size());
    for (const FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATECOMPRESSEDSAMPLE})
    {
        SCOPED_TRACE(int(mode));
        FMOD::Sound* sound = nullptr;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(FMOD_ERR_MEMORY, m_System.createSound(reinterpret_cast<const char*>(module.data()),
                                                        FMOD_OPENMEMORY | mode, &info, &sound));
        EXPECT_EQ(nullptr, sound);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 5.0)
            << "refused before the song is rendered";
        if (sound != nullptr)
            sound->release();
    }
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(module.data()),
                                            FMOD_OPENMEMORY | FMOD_CREATESTREAM, &info, &stream));
    uint32_t frames = 0;
    stream->getLength(&frames);
    EXPECT_NEAR(seconds * 44100.0, double(frames), 44100.0);
    EXPECT_EQ(FMOD_OK, stream->release());
}

// Damaged modules are refused, or rendered from what they hold, within a few megabytes: stored
// sizes that lie about the pattern and the sample, a module cut short, and noise asked to be one.
TEST_F(FMODPlaybackTest, DamagedTrackerModulesAreRefusedOrPlayWithinTheirBytes)
{
    std::vector<std::vector<uint8_t>> damaged;
    const std::vector<uint8_t> module = MakeTestTrackerModule(TestTrackerKind::kXM, 16);
    for (const size_t at : {kTestXMPatternPackedSizeOffset, kTestXMSampleLengthOffset(64)})
    {
        std::vector<uint8_t> lying = module;
        lying[at] = lying[at + 1] = 0xff;
        if (at == kTestXMSampleLengthOffset(64))
            lying[at + 2] = lying[at + 3] = 0x7f;
        damaged.push_back(lying);
    }
    damaged.emplace_back(module.begin(), module.begin() + 200);
    damaged.emplace_back(module.size(), uint8_t(0x5a));
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& bytes = damaged[i];
        const int status = RunUnderAddressSpaceCeiling(
            size_t(64) << 20,
            [&]()
            {
                FMOD::System system;
                if (system.setOutput(FMOD_OUTPUTTYPE_NOSOUND) != FMOD_OK || system.init(4) != FMOD_OK)
                    return 3;
                FMOD_CREATESOUNDEXINFO info;
                info.length = uint32_t(bytes.size());
                info.suggestedsoundtype = FMOD_SOUND_TYPE_XM;
                FMOD::Sound* sound = nullptr;
                const FMOD_RESULT made = system.createSound(reinterpret_cast<const char*>(bytes.data()),
                                                            FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound);
                if (made == FMOD_OK)
                    sound->release();
                system.close();
                return made == FMOD_OK || made == FMOD_ERR_FORMAT ? 0 : 4;
            });
        EXPECT_EQ(0, status);
    }
}

// A file whose bytes arrive while it plays, read through a sound's own callbacks.
struct ArrivingFile
{
    std::vector<uint8_t> bytes;
    std::atomic<size_t> arrived{0};
    // The size an open tells, when not the file's own (an estimate).
    std::atomic<size_t> told{0};
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
};
struct ArrivingCursor
{
    ArrivingFile* file;
    unsigned int position;
};

FMOD_RESULT OpenArriving(const char* name, int, unsigned int* size, void** handle, void** user)
{
    auto* file = reinterpret_cast<ArrivingFile*>(const_cast<char*>(name));
    if (file->arrived.load() == 0)
        return FMOD_ERR_NOTREADY;
    *size = unsigned(file->told.load() != 0 ? file->told.load() : file->bytes.size());
    file->opened.fetch_add(1);
    *handle = file;
    *user = new ArrivingCursor{file, 0};
    return FMOD_OK;
}

FMOD_RESULT CloseArriving(void*, void* user)
{
    auto* cursor = static_cast<ArrivingCursor*>(user);
    cursor->file->closed.fetch_add(1);
    delete cursor;
    return FMOD_OK;
}

FMOD_RESULT ReadArriving(void*, void* buffer, unsigned int bytes, unsigned int* read, void* user)
{
    auto& cursor = *static_cast<ArrivingCursor*>(user);
    const size_t arrived = cursor.file->arrived.load();
    const unsigned int n = unsigned(std::min<size_t>(arrived - std::min<size_t>(arrived, cursor.position), bytes));
    memcpy(buffer, cursor.file->bytes.data() + cursor.position, n);
    cursor.position += n;
    *read = n;
    return n < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT SeekArriving(void*, unsigned int position, void* user)
{
    auto& cursor = *static_cast<ArrivingCursor*>(user);
    if (position > cursor.file->arrived.load())
        return FMOD_RESULT(20);
    cursor.position = position;
    return FMOD_OK;
}

// A stream of a file still arriving: not ready before its head is there; then its voice plays up
// to where the bytes stop and waits there, still playing, and plays on to the end once the rest
// has come; the file is closed with the sound.
TEST_F(FMODPlaybackTest, AStreamOfAnArrivingFileWaitsWhereItsBytesStop)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    ArrivingFile file;
    file.bytes =
        EncodeTestSound(MakeSine(440, 0.5f, kSourceRate, kSourceRate / 2), kSourceRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.useropen = &OpenArriving;
    info.userclose = &CloseArriving;
    info.userread = &ReadArriving;
    info.userseek = &SeekArriving;
    const char* name = reinterpret_cast<const char*>(&file);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(FMOD_ERR_NOTREADY, m_System.createSound(name, FMOD_CREATESTREAM, &info, &sound));
    file.arrived = 1000;
    EXPECT_EQ(FMOD_ERR_NOTREADY, m_System.createSound(name, FMOD_CREATESTREAM, &info, &sound)) << "the head first";
    EXPECT_EQ(file.opened.load(), file.closed.load()) << "the second open was closed again";
    const size_t half = file.bytes.size() / 2;
    file.arrived = half;
    ASSERT_EQ(FMOD_OK, m_System.createSound(name, FMOD_CREATESTREAM, &info, &sound));
    uint32_t frames = 0;
    sound->getLength(&frames);
    EXPECT_EQ(uint32_t(kSourceRate / 2), frames);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &channel));
    uint32_t position = 0;
    EXPECT_TRUE(WaitUntilStill(channel, &position)) << "a voice waiting for its bytes plays on";
    const uint32_t arrivedFrames = uint32_t((half - 44) / 2);
    EXPECT_LE(position, arrivedFrames);
    EXPECT_GT(position, arrivedFrames / 2) << "it played what had arrived";
    file.arrived = file.bytes.size();
    EXPECT_TRUE(WaitUntilFinished(channel)) << "and the rest once it came";
    EXPECT_EQ(FMOD_OK, sound->release());
    EXPECT_EQ(file.opened.load(), file.closed.load()) << "every open was closed";
}

// A file whose size at open was an estimate too large: its voice waits at the end of its bytes
// while the file, opened again, still tells the larger size, and ends there once it tells what
// arrived (a download that finished short of its estimate).
TEST_F(FMODPlaybackTest, AStreamOfAFileShorterThanItsOpenSaidEndsWhereItsBytesEnd)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    ArrivingFile file;
    // Noise over the tone, so that a second is more than the head read at open.
    std::vector<float> samples = MakeSine(440, 0.5f, kSourceRate, kSourceRate);
    uint32_t seed = 1;
    for (float& sample : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        sample += float(seed >> 8) / float(1u << 24) * 0.4f - 0.2f;
    }
    file.bytes = EncodeTestSound(samples, kSourceRate, TestSoundFormat::kOggVorbis);
    ASSERT_GT(file.bytes.size(), 16384u);
    file.told = file.bytes.size() * 3;
    file.arrived = file.bytes.size();
    FMOD_CREATESOUNDEXINFO info;
    info.useropen = &OpenArriving;
    info.userclose = &CloseArriving;
    info.userread = &ReadArriving;
    info.userseek = &SeekArriving;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(&file), FMOD_CREATESTREAM, &info, &sound));
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &channel));
    uint32_t position = 0;
    EXPECT_TRUE(WaitUntilStill(channel, &position)) << "the rest may still come";
    EXPECT_GT(position, uint32_t(kSourceRate / 2)) << "it played what had arrived";
    file.told = file.bytes.size();
    EXPECT_TRUE(WaitUntilFinished(channel)) << "the file ends where its bytes do";
    EXPECT_EQ(FMOD_OK, sound->release());
    EXPECT_EQ(file.opened.load(), file.closed.load()) << "every open was closed";
}

std::mutex s_StreamReadsMutex;
std::vector<std::pair<uint32_t, uint32_t>> s_StreamReads; // (position, bytes) of each read
FMOD_RESULT ReadRangeNoted(void* handle, void* buffer, uint32_t size, uint32_t* read)
{
    {
        std::lock_guard<std::mutex> lock(s_StreamReadsMutex);
        s_StreamReads.emplace_back(static_cast<RangeFile*>(handle)->position.load(), size);
    }
    return ReadRange(handle, buffer, size, read);
}

// A stream reads its file through the hooks a whole stream buffer of raw bytes at a time, never
// past its range; the buffer is given in raw bytes only.
TEST_F(FMODPlaybackTest, AStreamReadsItsFileAWholeStreamBufferAtATime)
{
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.setStreamBufferSize(4000, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.setStreamBufferSize(0, FMOD_TIMEUNIT_RAWBYTES));
    ASSERT_EQ(FMOD_OK, m_System.setStreamBufferSize(4000, FMOD_TIMEUNIT_RAWBYTES));
    unsigned int size = 0;
    FMOD_TIMEUNIT unit = FMOD_TIMEUNIT_MS;
    m_System.getStreamBufferSize(&size, &unit);
    EXPECT_EQ(4000u, size);
    EXPECT_EQ(FMOD_TIMEUNIT_RAWBYTES, unit);
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    const std::vector<uint8_t> wav =
        EncodeTestSound(MakeSine(1000, 0.8f, kSourceRate, kSourceRate), kSourceRate, TestSoundFormat::kWav16);
    RangeFile file;
    const uint32_t offset = 1000;
    file.bytes = std::string(offset, '\0') + std::string(wav.begin(), wav.end()) + std::string(500, '\x7f');
    s_RangeFile = &file;
    ASSERT_EQ(FMOD_OK, m_System.setFileSystem(&OpenRange, &CloseRange, &ReadRangeNoted, &SeekRange));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    {
        std::lock_guard<std::mutex> lock(s_StreamReadsMutex);
        s_StreamReads.clear();
    }
    FMOD_CREATESOUNDEXINFO info;
    info.fileoffset = offset;
    info.length = uint32_t(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound("clip.resource", FMOD_CREATESTREAM, &info, &sound));
    m_System.close();
    std::lock_guard<std::mutex> lock(s_StreamReadsMutex);
    ASSERT_GE(s_StreamReads.size(), 3u);
    const uint32_t end = offset + uint32_t(wav.size());
    ASSERT_EQ(std::pair(offset, 8u), s_StreamReads.front()) << "the probe for a bank of sounds comes first";
    s_StreamReads.erase(s_StreamReads.begin());
    for (const auto& [position, bytes] : s_StreamReads)
    {
        EXPECT_TRUE(bytes == 4000 || position + bytes == end) << bytes << " bytes at " << position;
        EXPECT_LE(position + bytes, end);
    }
}

TEST_F(FMODPlaybackTest, AStreamIsDecodedWhilePlayingAPieceAhead)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_ALSA));
    ASSERT_EQ(FMOD_OK, m_System.setSoftwareFormat(kOutputRate));
    // Three seconds of sine, as WAV and as Ogg Vorbis, side by side in one resource file.
    const std::vector<float> sine = MakeSine(1000, 0.8f, kSourceRate, 3 * kSourceRate);
    const std::vector<uint8_t> wav = EncodeTestSound(sine, kSourceRate, TestSoundFormat::kWav16);
    const std::vector<uint8_t> ogg = EncodeTestSound(sine, kSourceRate, TestSoundFormat::kOggVorbis);
    RangeFile file;
    file.bytes = std::string(wav.begin(), wav.end()) + std::string(ogg.begin(), ogg.end());
    s_RangeFile = &file;
    ASSERT_EQ(FMOD_OK, m_System.setFileSystem(&OpenRange, &CloseRange, &ReadRange, &SeekRange));
    ASSERT_EQ(FMOD_OK, m_System.init(8));
    const std::vector<float> reference = LinearConversion(sine, double(kOutputRate) / kSourceRate);
    const struct
    {
        uint32_t offset, length;
        double correlation;
    } cases[] = {{0, uint32_t(wav.size()), 0.999}, {uint32_t(wav.size()), uint32_t(ogg.size()), 0.99}};
    std::vector<uint64_t> starts;
    for (const auto& c : cases)
    {
        file.furthest = 0;
        file.bytesRead = 0;
        FMOD_CREATESOUNDEXINFO info;
        info.fileoffset = c.offset;
        info.length = c.length;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.createSound("clip.resource", FMOD_CREATESTREAM, &info, &sound));
        uint32_t frames = 0;
        sound->getLength(&frames);
        EXPECT_EQ(uint32_t(sine.size()), frames);
        EXPECT_TRUE(sound->Samples().empty()) << "a stream is not decoded whole";
        // (The Ogg, a few kilobytes, is read about whole by its decoder's search for the length.)
        if (c.offset == 0)
        {
            EXPECT_LT(file.bytesRead, c.length / 4) << "only the first pieces are read when it opens";
        }
        m_System.lockDSP();
        uint64_t clock = 0;
        m_System.getDSPClock(&clock);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.playSound(sound, true, &channel));
        channel->setDelay(clock + kOutputRate / 10);
        channel->setPaused(false);
        m_System.unlockDSP();
        ASSERT_TRUE(WaitUntilFinished(channel));
        EXPECT_EQ(c.offset + c.length, file.furthest) << "read to the range's end, not past it";
        starts.push_back(clock + kOutputRate / 10);
        ASSERT_EQ(FMOD_OK, sound->release());
    }
    m_System.close();
    s_RangeFile = nullptr;

    const std::vector<float> played = ReadRawStereo16(m_Raw);
    for (size_t n = 0; n < starts.size(); ++n)
    {
        SCOPED_TRACE(n);
        ASSERT_GE(played.size(), 2 * (starts[n] + reference.size()));
        std::vector<float> left;
        for (size_t i = 0; i < reference.size(); ++i)
            left.push_back(played[2 * (starts[n] + i)]);
        // The whole three seconds, without a gap where a piece was late.
        EXPECT_GT(BestCorrelation(left, reference), cases[n].correlation);
        EXPECT_NEAR(Rms(reference.data(), reference.size()), Rms(left.data(), left.size()), 1e-2);
        EXPECT_EQ(0.0f, PeakOfPlayed(played, starts[n] + reference.size() + 2, 1000));
    }
}

TEST_F(FMODPlaybackTest, ASoundOpenedWithoutBlockingOpensOnTheKitsThread)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    const auto openState = [](FMOD::Sound* sound, FMOD_RESULT* result)
    {
        // Waits on the state itself, within a bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
        while (sound->getOpenState(&state, result) == FMOD_OK && state == FMOD_OPENSTATE_LOADING &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return state;
    };
    std::vector<uint8_t> wav =
        EncodeTestSound(MakeSine(440, 0.5f, kSourceRate, 22050), kSourceRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(wav.data()),
                                            FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, &info, &sound));
    ASSERT_NE(nullptr, sound);
    // The caller's bytes may go at once: the kit opens its own copy.
    std::fill(wav.begin(), wav.end(), uint8_t(0));
    FMOD_RESULT result = FMOD_ERR_INTERNAL;
    EXPECT_EQ(FMOD_OPENSTATE_READY, openState(sound, &result));
    EXPECT_EQ(FMOD_OK, result);
    uint32_t frames = 0;
    EXPECT_EQ(FMOD_OK, sound->getLength(&frames));
    EXPECT_EQ(22050u, frames);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(FMOD_OK, m_System.playSound(sound, true, &channel));

    // A missing file is a sound whose open failed, which plays nothing.
    FMOD::Sound* missing = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(m_Folder.PathOf("missing.ogg").c_str(),
                                            FMOD_CREATESTREAM | FMOD_NONBLOCKING, nullptr, &missing));
    EXPECT_EQ(FMOD_OPENSTATE_ERROR, openState(missing, &result));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, result);
    EXPECT_EQ(FMOD_ERR_NOTREADY, missing->getLength(&frames));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, m_System.playSound(missing, false, &channel));
    EXPECT_EQ(FMOD_OK, missing->release());

    // Released while it may still be opening: the kit lets go of it first.
    for (int i = 0; i < 8; ++i)
    {
        FMOD::Sound* brief = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(wav.data()),
                                                FMOD_OPENMEMORY | FMOD_CREATESTREAM | FMOD_NONBLOCKING, &info, &brief));
        EXPECT_EQ(FMOD_OK, brief->release());
    }
}

TEST_F(FMODPlaybackTest, ABankHoldsSubSoundsThatOpenAsTheBankDid)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    const std::vector<uint8_t> wav =
        EncodeTestSound(MakeSine(440, 0.5f, kSourceRate, 1000), kSourceRate, TestSoundFormat::kWav16);
    const std::vector<uint8_t> ogg =
        EncodeTestSound(MakeSine(440, 0.5f, 22050, 3000), 22050, TestSoundFormat::kOggVorbis);
    const std::vector<uint8_t> bank = MakeTestSoundBank({wav, ogg});
    RangeFile file;
    file.bytes = std::string(32, 'x') + std::string(bank.begin(), bank.end());
    s_RangeFile = &file;
    ASSERT_EQ(FMOD_OK, m_System.setFileSystem(&OpenRange, &CloseRange, &ReadRange, &SeekRange));
    FMOD_CREATESOUNDEXINFO info;
    info.fileoffset = 32;
    info.length = uint32_t(bank.size());
    info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    for (FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE(mode);
        FMOD::Sound* container = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.createSound("clip.resource", mode, &info, &container));
        int count = 0;
        ASSERT_EQ(FMOD_OK, container->getNumSubSounds(&count));
        EXPECT_EQ(2, count);
        FMOD::Sound* second = nullptr;
        ASSERT_EQ(FMOD_OK, container->getSubSound(1, &second));
        uint32_t frames = 0;
        float frequency = 0;
        second->getLength(&frames);
        second->getFormat(nullptr, &frequency);
        EXPECT_EQ(3000u, frames);
        EXPECT_EQ(22050.0f, frequency);
        EXPECT_EQ(mode == FMOD_CREATESTREAM, second->IsStream());
        FMOD::Sound* again = nullptr;
        container->getSubSound(1, &again);
        EXPECT_EQ(second, again) << "opened once";
        FMOD::Sound* none = reinterpret_cast<FMOD::Sound*>(1);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, container->getSubSound(2, &none));
        EXPECT_EQ(nullptr, none);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_OK, m_System.playSound(second, false, &channel));
        EXPECT_EQ(FMOD_ERR_FORMAT, m_System.playSound(container, false, &channel)) << "a bank is not played";
        EXPECT_EQ(FMOD_OK, container->release());
    }
    // Asked for a bank, a bare sound is refused (the caller may ask again without the type);
    // entries outside the bank are a damaged bank.
    info.fileoffset = 32 + 8 + 16;
    info.length = uint32_t(wav.size());
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System.createSound("clip.resource", FMOD_CREATESAMPLE, &info, &sound));
    info.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
    EXPECT_EQ(FMOD_OK, m_System.createSound("clip.resource", FMOD_CREATESAMPLE, &info, &sound));
    std::vector<uint8_t> damaged = bank;
    damaged[19] = 0x7f; // the second entry's offset, far past the end
    info.length = uint32_t(damaged.size());
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System.createSound(reinterpret_cast<const char*>(damaged.data()),
                                                    FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
    damaged = bank;
    damaged[4] = 0xff; // more entries than the bank holds
    EXPECT_EQ(FMOD_ERR_FORMAT, m_System.createSound(reinterpret_cast<const char*>(damaged.data()),
                                                    FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
    s_RangeFile = nullptr;
}

TEST_F(FMODPlaybackTest, TheNullOutputKeepsRealTime)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    // Timed from before init: the mixer starts there, and may mix its first blocks before init
    // returns.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(FMOD_OK, m_System.init(4));
    uint64_t clock = 0;
    // Wait on the clock itself until it has mixed a fifth of a second.
    while (m_System.getDSPClock(&clock) == FMOD_OK && clock < uint64_t(kOutputRate / 5))
        std::this_thread::yield();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clock runs a block or so ahead of the wall clock, never far ahead.
    EXPECT_GT(elapsed, 0.2 - 2.0 * 1024 / kOutputRate);
    int drivers = 0;
    m_System.getNumDrivers(&drivers);
    EXPECT_EQ(1, drivers);
}

// The file of ALSA's file plugin made a pipe, read on a thread of its own; Hold stops the reading
// (the pipe holds a page), so that the plugin's writes wait, until Resume.
class PipedFileOutput
{
public:
    explicit PipedFileOutput(const std::string& path) : m_Path(path)
    {
        m_Made = mkfifo(path.c_str(), 0600) == 0;
        if (m_Made)
            m_Reader = std::thread([this] { Read(); });
    }
    ~PipedFileOutput()
    {
        Resume();
        if (m_Reader.joinable())
            m_Reader.join();
    }
    bool Made() const { return m_Made; }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = true;
    }
    void Resume()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held = false;
        }
        m_Resumed.notify_all();
    }
    // What was played, once the output has closed.
    std::vector<float> Samples()
    {
        if (m_Reader.joinable())
            m_Reader.join();
        std::vector<float> samples;
        for (size_t i = 0; i + 1 < m_Bytes.size(); i += 2)
            samples.push_back(float(int16_t(m_Bytes[i] | (m_Bytes[i + 1] << 8))) / 32767.0f);
        return samples;
    }

private:
    void Read()
    {
        const int fd = open(m_Path.c_str(), O_RDONLY); // waits for the plugin's open
        if (fd < 0)
            return;
        fcntl(fd, F_SETPIPE_SZ, 4096);
        uint8_t chunk[1024];
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Resumed.wait(lock, [this] { return !m_Held; });
            }
            const ssize_t got = read(fd, chunk, sizeof(chunk));
            if (got <= 0)
                break;
            m_Bytes.insert(m_Bytes.end(), chunk, chunk + got);
        }
        close(fd);
    }
    std::string m_Path;
    bool m_Made = false;
    std::thread m_Reader;
    std::mutex m_Mutex;
    std::condition_variable m_Resumed;
    bool m_Held = false;
    std::vector<uint8_t> m_Bytes;
};

// Where the first two runs of sound after silence start in what was played.
std::vector<size_t> TwoOnsets(const std::vector<float>& played)
{
    std::vector<size_t> onsets;
    size_t at = 0;
    for (int n = 0; n < 2; ++n)
    {
        while (2 * at < played.size() && played[2 * at] == 0.0f)
            ++at;
        onsets.push_back(at);
        while (2 * at < played.size() && played[2 * at] != 0.0f)
            ++at;
    }
    return onsets;
}

// A device that takes blocks without waiting (the file over null) is held to real time from its
// first block: a voice started as the output opens and one started half a second later lie in what
// was played as far apart as they were started, within the mixer's blocks, also when a write of
// the device was slow in between (a busy host).
class FMODFileOutputPacingTest : public FMODPlaybackTest
{
protected:
    // Opens the output, plays the two voices (between runs after the first ended) and closes;
    // how far apart they were started.
    double PlayTwoVoices(const std::function<void()>& between)
    {
        EXPECT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_ALSA));
        EXPECT_EQ(FMOD_OK, m_System.setSoftwareFormat(kOutputRate));
        EXPECT_EQ(FMOD_OK, m_System.init(4));
        const std::vector<uint8_t> bytes =
            EncodeTestSound(std::vector<float>(kSourceRate / 10, 0.5f), kSourceRate, TestSoundFormat::kWav16);
        FMOD_CREATESOUNDEXINFO info;
        info.length = uint32_t(bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(bytes.data()),
                                                FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D, &info, &sound));
        FMOD::Channel* first = nullptr;
        const auto firstStarted = std::chrono::steady_clock::now();
        EXPECT_EQ(FMOD_OK, m_System.playSound(sound, false, &first));
        EXPECT_TRUE(first != nullptr && WaitUntilFinished(first));
        between();
        while (std::chrono::steady_clock::now() < firstStarted + std::chrono::milliseconds(500))
            std::this_thread::yield();
        FMOD::Channel* second = nullptr;
        const auto secondStarted = std::chrono::steady_clock::now();
        EXPECT_EQ(FMOD_OK, m_System.playSound(sound, false, &second));
        EXPECT_TRUE(second != nullptr && WaitUntilFinished(second));
        m_System.close();
        return std::chrono::duration<double>(secondStarted - firstStarted).count();
    }
    // Each voice starts with the next block mixed, and the first two blocks go out at once: the
    // first voice is up to a block early, the second up to a block late. A mixer that paused (after
    // its first blocks, or after a slow write) holds the later voice back less than the earlier.
    static void ExpectHeardAsStarted(double started, const std::vector<float>& played)
    {
        const std::vector<size_t> onsets = TwoOnsets(played);
        ASSERT_LT(2 * onsets[1], played.size()) << "the second voice was not heard";
        const double apart = double(onsets[1] - onsets[0]) / kOutputRate;
        const double block = 1024.0 / kOutputRate;
        EXPECT_GE(apart, started - 1.5 * block)
            << "the voices were started " << started << " s apart and heard " << apart << " s apart";
        EXPECT_LE(apart, started + 2.5 * block)
            << "the voices were started " << started << " s apart and heard " << apart << " s apart";
    }
};

TEST_F(FMODFileOutputPacingTest, FromTheFirstBlock)
{
    const double started = PlayTwoVoices([] {});
    ExpectHeardAsStarted(started, ReadRawStereo16(m_Raw));
}

TEST_F(FMODFileOutputPacingTest, AfterAWriteHeldUpByTheFile)
{
    PipedFileOutput pipe(m_Raw);
    ASSERT_TRUE(pipe.Made());
    const double started = PlayTwoVoices(
        [&]
        {
            // The plugin's writes wait on the full pipe for a tenth of a second.
            pipe.Hold();
            const auto held = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() < held + std::chrono::milliseconds(100))
                std::this_thread::yield();
            pipe.Resume();
        });
    ExpectHeardAsStarted(started, pipe.Samples());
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

float s_CallbackDistance = -1;
float QuarterAttenuation(FMOD::Channel*, float distance)
{
    s_CallbackDistance = distance;
    return 0.25f;
}

TEST_F(FMODMixTest, AThreeDVoiceIsAttenuatedByItsDistanceAndPannedToItsSide)
{
    const FMOD_VECTOR ahead = {0, 0, 1}, up = {0, 1, 0}, east = {1, 0, 0};
    const struct
    {
        FMOD_VECTOR position;
        float minDistance, maxDistance, panLevel, pan, rolloffScale;
        FMOD_VECTOR forward;
        float left, right;
    } cases[] = {
        {{0, 0, 5}, 1, 10000, 1, 0, 1, ahead, 0.2f, 0.2f},           // inverse law straight ahead
        {{10, 0, 0}, 1, 10000, 1, 0, 1, ahead, 0.0f, 0.1f},          // on the right
        {{-2, 0, 0}, 1, 10000, 1, 0, 1, ahead, 0.5f, 0.0f},          // on the left
        {{0, 0, 0.5f}, 1, 10000, 1, 0, 1, ahead, 1.0f, 1.0f},        // inside the minimum distance
        {{0, 0, 400}, 1, 100, 1, 0, 1, ahead, 0.01f, 0.01f},         // held beyond the maximum
        {{0, 0, 6}, 1, 10000, 1, 0, 2, ahead, 1 / 11.0f, 1 / 11.0f}, // rolloff scale 2
        {{10, 0, 0}, 1, 10000, 0, -1, 1, ahead, 1.0f, 0.0f},         // pan level 0: a 2D voice
        {{10, 0, 0}, 1, 10000, 0.5f, 0, 1, ahead, 0.275f, 0.55f},    // halfway between
        {{0, 0, 10}, 1, 10000, 1, 0, 1, east, 0.1f, 0.0f},           // the listener turned right
    };
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        SCOPED_TRACE(n);
        const auto& c = cases[n];
        ASSERT_EQ(FMOD_OK, m_System.set3DSettings(0, 1, c.rolloffScale));
        ASSERT_EQ(FMOD_OK, m_System.set3DListenerAttributes(0, nullptr, nullptr, &c.forward, &up));
        ASSERT_EQ(FMOD_OK, voice->set3DMinMaxDistance(c.minDistance, c.maxDistance));
        ASSERT_EQ(FMOD_OK, voice->set3DPanLevel(c.panLevel));
        ASSERT_EQ(FMOD_OK, voice->setPan(c.pan));
        ASSERT_EQ(FMOD_OK, voice->set3DAttributes(&c.position, nullptr));
        ASSERT_EQ(FMOD_OK, m_System.update());
        const auto [left, right] = Mixed();
        EXPECT_NEAR(kLevel * c.left, left, 1e-5);
        EXPECT_NEAR(kLevel * c.right, right, 1e-5);
    }
    // The rolloff callback replaces the law and is told the distance.
    const FMOD_VECTOR ahead5 = {0, 0, 5};
    m_System.set3DListenerAttributes(0, nullptr, nullptr, &ahead, &up);
    voice->set3DPanLevel(1);
    voice->set3DAttributes(&ahead5, nullptr);
    ASSERT_EQ(FMOD_OK, m_System.set3DRolloffCallback(&QuarterAttenuation));
    m_System.update();
    EXPECT_FLOAT_EQ(5.0f, s_CallbackDistance);
    EXPECT_NEAR(kLevel * 0.25f, Mixed().first, 1e-5);
    // A 2D voice of the same sound is not attenuated; hostile values are refused.
    voice->setMode(FMOD_2D);
    m_System.update();
    EXPECT_NEAR(kLevel, Mixed().second, 1e-5);
    const FMOD_VECTOR nan = {std::nanf(""), 0, 0};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DAttributes(&nan, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DMinMaxDistance(2, 1));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setPan(std::nanf("")));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.set3DListenerAttributes(0, &nan, nullptr, nullptr, nullptr));
}

// A voice coming toward the listener plays faster by the doppler factor, scaled by its doppler
// level; the frames it moves on in one block tell its rate.
TEST_F(FMODMixTest, TheDopplerLevelScalesTheShiftOfAVoiceComingNear)
{
    const FMOD_VECTOR ahead = {0, 0, 10}, coming = {0, 0, -34};
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &voice));
    ASSERT_EQ(FMOD_OK, m_System.set3DSettings(1, 1, 1));
    ASSERT_EQ(FMOD_OK, voice->set3DAttributes(&ahead, &coming));
    const struct
    {
        float level, rate; // the rate over the sound's own: 340 / (340 - 34) at full level
    } cases[] = {{0, 1}, {1, 340.0f / 306.0f}, {0.5f, 1 + 0.5f * (340.0f / 306.0f - 1)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(FMOD_OK, voice->set3DDopplerLevel(c.level));
        m_System.update();
        m_System.lockDSP();
        voice->setPosition(0);
        voice->setPaused(false);
        std::vector<float> block(2 * 480);
        m_System.MixBlock(block.data(), 480);
        voice->setPaused(true);
        m_System.unlockDSP();
        uint32_t frames = 0;
        voice->getPosition(&frames);
        EXPECT_NEAR(480.0 * kSourceRate / 48000 * c.rate, frames, 1.0);
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DDopplerLevel(5.5f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DSpread(std::nanf("")));
}

struct ToldEvent
{
    FMOD::Channel* channel;
    FMOD_CHANNEL_CALLBACKTYPE type;
    bool isVirtual;
};
std::vector<ToldEvent> s_Told;
FMOD_RESULT RecordTold(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1, void*)
{
    s_Told.push_back({channel, type, commanddata1 != nullptr});
    return FMOD_OK;
}

// The update tells each voice's callback, once, that it ended (finished or stopped), and when it
// became virtual or real again as more important voices came and went.
TEST_F(FMODMixTest, AVoicesCallbackIsToldOfItsEndAndOfBecomingVirtual)
{
    s_Told.clear();
    FMOD::Channel* once = nullptr;
    FMOD::Sound* brief = Make(FMOD_2D | FMOD_LOOP_OFF);
    m_System.lockDSP();
    ASSERT_EQ(FMOD_OK, m_System.playSound(brief, false, &once));
    ASSERT_EQ(FMOD_OK, once->setCallback(&RecordTold));
    std::vector<float> block(2 * 6000);
    m_System.MixBlock(block.data(), 6000); // past its 4410 frames at 44.1 kHz
    m_System.unlockDSP();
    m_System.update();
    ASSERT_EQ(1u, s_Told.size());
    EXPECT_EQ(once, s_Told[0].channel);
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_END, s_Told[0].type);
    m_System.update();
    EXPECT_EQ(1u, s_Told.size()) << "told once";
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, once->setCallback(&RecordTold)) << "an ended voice is told nothing more";

    // Two software channels: a third, more important voice makes the least important virtual.
    s_Told.clear();
    FMOD::Channel* voices[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &voices[i]));
        voices[i]->setPriority(i == 2 ? 0 : 100 + i);
        if (i < 2)
        {
            voices[i]->setCallback(&RecordTold);
            m_System.update();
        }
    }
    m_System.update();
    ASSERT_EQ(1u, s_Told.size());
    EXPECT_EQ(voices[1], s_Told[0].channel);
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, s_Told[0].type);
    EXPECT_TRUE(s_Told[0].isVirtual);
    voices[2]->stop();
    m_System.update();
    ASSERT_EQ(2u, s_Told.size());
    EXPECT_EQ(voices[1], s_Told[1].channel);
    EXPECT_FALSE(s_Told[1].isVirtual) << "real again";
    voices[0]->stop();
    m_System.update();
    ASSERT_EQ(3u, s_Told.size());
    EXPECT_EQ(voices[0], s_Told[2].channel);
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_END, s_Told[2].type);
    brief->release();
}

// What the master group gave out: its last samples of one channel as mixed, and their spectrum as
// FFTW computes it for the same window; a request the kit cannot answer writes nothing.
TEST_F(FMODMixTest, AGroupsLastOutputAndItsSpectrumAreWhatWasMixed)
{
    const std::vector<uint8_t> tone =
        EncodeTestSound(MakeSine(1000, 0.5f, kSourceRate, kSourceRate), kSourceRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(tone.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK,
              m_System.createSound(reinterpret_cast<const char*>(tone.data()),
                                   FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D | FMOD_LOOP_NORMAL, &info, &sound));
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
    FMOD::Channel* voice = nullptr;
    // Held between blocks: the mixer thread's own blocks would add to what the group keeps.
    m_System.lockDSP();
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &voice));
    voice->setPan(-0.5f); // the right side at half
    m_System.update();
    std::vector<float> probe(16, 9.0f);
    ASSERT_EQ(FMOD_OK, master->getWaveData(probe.data(), 16, 0));
    EXPECT_EQ(std::vector<float>(16, 0.0f), probe) << "nothing mixed yet";
    constexpr int kFrames = 8192;
    std::vector<float> mixed(2 * kFrames);
    m_System.MixBlock(mixed.data(), kFrames);
    std::vector<float> left(1024), right(1024);
    ASSERT_EQ(FMOD_OK, master->getWaveData(left.data(), 1024, 0));
    ASSERT_EQ(FMOD_OK, master->getWaveData(right.data(), 1024, 1));
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ(mixed[2 * (kFrames - 1024 + i)], left[size_t(i)]) << i;
        ASSERT_EQ(mixed[2 * (kFrames - 1024 + i) + 1], right[size_t(i)]) << i;
    }

    // The spectrum of the left side's last 8192 samples through a Hanning window.
    std::vector<float> spectrum(4096);
    ASSERT_EQ(FMOD_OK, master->getSpectrum(spectrum.data(), 4096, 0, FMOD_DSP_FFT_WINDOW_HANNING));
    float* in = fftwf_alloc_real(kFrames);
    fftwf_complex* out = fftwf_alloc_complex(kFrames / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kFrames, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < kFrames; ++i)
        in[i] = mixed[2 * size_t(i)] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / (kFrames - 1)));
    fftwf_execute(plan);
    size_t peak = 0;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        ASSERT_NEAR(std::hypot(out[k][0], out[k][1]) * 2.0f / kFrames, spectrum[k], 1e-4) << k;
        peak = spectrum[k] > spectrum[peak] ? k : peak;
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    EXPECT_EQ(171u, peak) << "1 kHz in bins of 48000 / 8192 Hz";
    EXPECT_NEAR(0.25f, spectrum[peak], 0.05f) << "half the amplitude: the window's mean";

    // Sizes, channels and windows the kit cannot do: refused, the array (and what lies past the
    // count asked for) untouched.
    const struct
    {
        bool spectrum;
        int count, channel, window;
    } refused[] = {{false, 0, 0, 0}, {false, 16385, 0, 0}, {false, 16, 2, 0}, {false, 16, -1, 0}, {true, 100, 0, 0},
                   {true, 32, 0, 0}, {true, 16384, 0, 0},  {true, 64, 2, 0},  {true, 64, 0, 6},   {true, 64, 0, -1}};
    for (const auto& r : refused)
    {
        SCOPED_TRACE(std::to_string(r.count) + " " + std::to_string(r.channel) + " " + std::to_string(r.window));
        std::vector<float> array(size_t(std::max(r.count, 1)) + 8, 7.0f);
        const FMOD_RESULT result =
            r.spectrum ? master->getSpectrum(array.data(), r.count, r.channel, FMOD_DSP_FFT_WINDOW(r.window))
                       : master->getWaveData(array.data(), r.count, r.channel);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, result);
        EXPECT_EQ(std::vector<float>(array.size(), 7.0f), array);
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, master->getWaveData(nullptr, 16, 0));
    m_System.unlockDSP();
    sound->release();
}

// A script's first GetOutputData or GetSpectrumData of a run gave zeros: a group kept what it gave
// out only from the first request on. Every group keeps its last frames from its first mix, and
// keeps them in order when the first request makes it keep all that can be asked for.
TEST_F(FMODMixTest, AGroupsFirstOutputRequestHearsWhatWasMixedBeforeIt)
{
    const std::vector<uint8_t> tone =
        EncodeTestSound(MakeSine(1500, 0.5f, kOutputRate, kOutputRate), kOutputRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(tone.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK,
              m_System.createSound(reinterpret_cast<const char*>(tone.data()),
                                   FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D | FMOD_LOOP_NORMAL, &info, &sound));
    FMOD::ChannelGroup* master = nullptr;
    FMOD::ChannelGroup* heard = nullptr;
    FMOD::ChannelGroup* analysed = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("heard", &heard));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("analysed", &analysed));
    m_System.lockDSP();
    FMOD::Channel* voice = nullptr;
    FMOD::Channel* other = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &voice));
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &other));
    voice->setChannelGroup(heard);
    other->setChannelGroup(analysed);
    // The output of both groups: each one voice, at the master's level.
    constexpr size_t kFrames = 3000;
    std::vector<float> mixed(2 * kFrames);
    m_System.MixBlock(mixed.data(), uint32_t(kFrames));
    std::vector<float> left(1024, 9.0f);
    ASSERT_EQ(FMOD_OK, heard->getWaveData(left.data(), 1024, 0));
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_FLOAT_EQ(0.5f * mixed[2 * (kFrames - 1024 + i)], left[i]) << i;
    // 1500 Hz in bins of 48000 / 2048 Hz.
    std::vector<float> spectrum(1024);
    ASSERT_EQ(FMOD_OK, analysed->getSpectrum(spectrum.data(), 1024, 0, FMOD_DSP_FFT_WINDOW_HANNING));
    const size_t peak = size_t(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
    EXPECT_EQ(64u, peak);
    EXPECT_NEAR(0.25f, spectrum[peak], 0.05f);

    // Asked for all it can give, the group gives what it had kept at the end, zeros before it.
    std::vector<float> all(FMOD::ChannelGroup::kWaveDataFrames, 9.0f);
    ASSERT_EQ(FMOD_OK, heard->getWaveData(all.data(), int(all.size()), 0));
    const size_t kept = size_t(FMOD::ChannelGroup::kFirstKeptFrames);
    for (size_t i = 0; i < all.size(); ++i)
    {
        const size_t back = all.size() - i; // frames before the end
        const float expected = back > kFrames ? 0.0f : 0.5f * mixed[2 * (kFrames - back)];
        ASSERT_FLOAT_EQ(back > kept ? 0.0f : expected, all[i]) << i;
    }
    // And from then on all of it, written on from where it was.
    m_System.MixBlock(mixed.data(), uint32_t(kFrames));
    ASSERT_EQ(FMOD_OK, heard->getWaveData(all.data(), int(all.size()), 0));
    for (size_t i = 0; i < kFrames; ++i)
        ASSERT_FLOAT_EQ(0.5f * mixed[2 * i], all[all.size() - kFrames + i]) << i;
    m_System.unlockDSP();
    sound->release();
}

TEST_F(FMODMixTest, OnlyTheMostImportantVoicesAreMixedAndTheVirtualOnesKeepTime)
{
    const float volumes[] = {0.1f, 0.8f, 0.2f, 0.4f};
    FMOD::Channel* voices[4] = {};
    m_System.lockDSP();
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voices[i]));
        voices[i]->setMode(FMOD_2D);
        voices[i]->setVolume(volumes[i]);
    }
    m_System.update();
    m_System.unlockDSP();
    bool isVirtual[4] = {};
    for (int i = 0; i < 4; ++i)
        voices[i]->isVirtual(&isVirtual[i]);
    EXPECT_TRUE(isVirtual[0]);
    EXPECT_FALSE(isVirtual[1]);
    EXPECT_TRUE(isVirtual[2]);
    EXPECT_FALSE(isVirtual[3]);
    EXPECT_NEAR(kLevel * (0.8f + 0.4f), Mixed().first, 1e-5) << "the two loudest are heard";

    // Priority outranks loudness; a voice that ends gives its channel to the next one.
    voices[0]->setPriority(0);
    voices[1]->stop();
    m_System.update();
    EXPECT_NEAR(kLevel * (0.1f + 0.4f), Mixed().first, 1e-5);

    // A virtual voice moves on in time exactly as a real one started with it.
    FMOD::Sound* once = Make(FMOD_2D);
    FMOD::Channel* real = nullptr;
    FMOD::Channel* silent = nullptr;
    voices[0]->stop();
    voices[2]->stop();
    voices[3]->stop();
    m_System.lockDSP();
    m_System.update();
    ASSERT_EQ(FMOD_OK, m_System.playSound(once, false, &real));
    ASSERT_EQ(FMOD_OK, m_System.playSound(once, false, &silent));
    silent->setVolume(0.5f);
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voices[0]));
    voices[0]->setPriority(0);
    m_System.update();
    m_System.unlockDSP();
    bool silentIsVirtual = false, realIsVirtual = true;
    silent->isVirtual(&silentIsVirtual);
    real->isVirtual(&realIsVirtual);
    EXPECT_TRUE(silentIsVirtual);
    EXPECT_FALSE(realIsVirtual);
    Mixed();
    m_System.lockDSP();
    uint32_t realAt = 0, silentAt = 0;
    real->getPosition(&realAt);
    silent->getPosition(&silentAt);
    m_System.unlockDSP();
    EXPECT_GT(realAt, 0u);
    EXPECT_EQ(realAt, silentAt);
}

// A finished voice's record was handed to the next voice, so a caller still holding the finished
// one stopped (or asked about) a voice it did not own.
TEST_F(FMODMixTest, AllVoicesTakenTheLeastImportantGivesWayAndOldPointersStayTheirs)
{
    FMOD::Channel* quiet = nullptr;
    FMOD::Channel* loud = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &quiet));
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &loud));
    quiet->setVolume(0.1f);
    FMOD::Channel* third = nullptr;
    FMOD::Channel* fourth = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &third));
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &fourth));
    m_System.update();
    // Four voices of four: the quietest of equal priority is stolen for a fifth.
    FMOD::Channel* fifth = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &fifth));
    bool playing = true;
    quiet->isPlaying(&playing);
    EXPECT_FALSE(playing);
    m_System.update();
    // Its record is not the fifth's: stopping it again leaves the fifth playing.
    EXPECT_NE(quiet, fifth);
    quiet->stop();
    fifth->isPlaying(&playing);
    EXPECT_TRUE(playing);
    // Voices that matter more are not stolen.
    for (FMOD::Channel* voice : {loud, third, fourth, fifth})
        voice->setPriority(10);
    FMOD::Channel* sixth = reinterpret_cast<FMOD::Channel*>(1);
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, m_System.playSound(m_Sound, true, &sixth));
    EXPECT_EQ(nullptr, sixth);
    EXPECT_STREQ("Error trying to allocate a channel. ", FMOD_ErrorString(FMOD_ERR_CHANNEL_ALLOC));
}

FMOD_RESULT AddTenth(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int channels)
{
    for (unsigned int i = 0; i < length * unsigned(channels); ++i)
        out[i] = in[i] + 0.1f;
    return FMOD_OK;
}
FMOD_RESULT Scale(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int, int channels)
{
    const float factor = *static_cast<float*>(state->plugindata);
    for (unsigned int i = 0; i < length * unsigned(channels); ++i)
        out[i] = in[i] * factor;
    return FMOD_OK;
}

TEST_F(FMODMixTest, AGroupsUnitsProcessItsMixInTheOrderTheyWereAdded)
{
    FMOD::ChannelGroup* group = nullptr;
    FMOD::ChannelGroup* other = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("units", &group));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("other", &other));
    group->setVolume(0.5f);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    float two = 2, ten = 10;
    FMOD_DSP_DESCRIPTION add = {.name = "add", .read = &AddTenth, .userdata = nullptr};
    FMOD_DSP_DESCRIPTION doubling = {.name = "double", .read = &Scale, .userdata = &two};
    FMOD_DSP_DESCRIPTION tenfold = {.name = "tenfold", .read = &Scale, .userdata = &ten};
    FMOD::DSP* first = nullptr;
    FMOD::DSP* second = nullptr;
    FMOD::DSP* elsewhere = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&add, &first));
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&doubling, &second));
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&tenfold, &elsewhere));
    ASSERT_EQ(FMOD_OK, group->addDSP(first));
    ASSERT_EQ(FMOD_OK, group->addDSP(second));
    ASSERT_EQ(FMOD_OK, other->addDSP(elsewhere));
    // The group's mix passes its units in order, then its volume on the way up.
    EXPECT_NEAR(((kLevel + 0.1f) * 2) * 0.5f, Mixed().first, 1e-5);
    first->remove();
    group->addDSP(first);
    EXPECT_NEAR((kLevel * 2 + 0.1f) * 0.5f, Mixed().first, 1e-5) << "added again: it runs last";
    second->setBypass(true);
    EXPECT_NEAR((kLevel + 0.1f) * 0.5f, Mixed().first, 1e-5);
    first->setActive(false);
    EXPECT_EQ(0.0f, Mixed().first) << "an inactive head unit stops its group";
    second->setBypass(false);
    second->setActive(false);
    first->setActive(true);
    first->setBypass(true);
    EXPECT_NEAR(kLevel * 0.5f, Mixed().first, 1e-5) << "an inactive unit inside the chain passes its input on";
    // A unit on the master group sees every group's mix.
    FMOD::ChannelGroup* master = nullptr;
    m_System.getMasterChannelGroup(&master);
    master->addDSP(elsewhere);
    EXPECT_NEAR(kLevel * 0.5f * 10, Mixed().first, 1e-4);
    char name[4];
    elsewhere->getInfo(name, sizeof(name));
    EXPECT_STREQ("ten", name);
    int units = 0;
    other->getNumDSPs(&units);
    EXPECT_EQ(0, units) << "it left the other group";
    EXPECT_EQ(FMOD_OK, elsewhere->release());
    EXPECT_NEAR(kLevel * 0.5f, Mixed().first, 1e-5);
}

// What a unit voice's read was given, and a ramp it writes: frame f of its n-th block is
// (n + 1) x 0.01 on the left, twice that on the right, to show the voice's blocks follow on.
struct UnitVoiceState
{
    int blocks = 0;
    float loudestInput = 0;
    int inChannels = 0;
};
FMOD_RESULT WriteBlockNumber(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels,
                             int outchannels)
{
    auto& seen = *static_cast<UnitVoiceState*>(state->plugindata);
    ++seen.blocks;
    seen.inChannels = inchannels;
    for (unsigned int i = 0; i < length * unsigned(inchannels); ++i)
        seen.loudestInput = std::max(seen.loudestInput, std::fabs(in[i]));
    for (unsigned int f = 0; f < length; ++f)
    {
        out[f * unsigned(outchannels)] = float(seen.blocks) * 0.01f;
        out[f * unsigned(outchannels) + 1] = float(seen.blocks) * 0.02f;
    }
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

// A unit played as a voice is that voice's sound: run over silence once a block, through its group's
// volume, paused, muted and stopped as any voice; when the unit is released its voice ends (told).
TEST_F(FMODMixTest, AUnitPlayedAsAVoiceIsHeardThroughItsGroupUntilItIsReleased)
{
    s_Told.clear();
    UnitVoiceState seen;
    // The kit's mixer thread mixes blocks of its own, where the unit would run too (on its group's
    // chain, then as a voice): held off while the test counts the unit's blocks.
    std::optional<HeldMixer> held(std::in_place, m_System);
    FMOD_DSP_DESCRIPTION ramp = {.name = "ramp", .read = &WriteBlockNumber, .userdata = &seen};
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&ramp, &unit));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("voice", &group));
    ASSERT_EQ(FMOD_OK, group->addDSP(unit));
    group->setVolume(0.5f);
    FMOD::Channel* voice = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, m_System.playDSP(nullptr, true, &voice));
    ASSERT_EQ(FMOD_OK, m_System.playDSP(unit, true, &voice));
    int onGroup = -1;
    group->getNumDSPs(&onGroup);
    EXPECT_EQ(0, onGroup) << "a played unit is taken off its group";
    voice->setChannelGroup(group);
    voice->setMode(FMOD_2D);
    voice->setCallback(&RecordTold);
    m_System.update();
    EXPECT_FLOAT_EQ(0.0f, Mixed().first) << "paused";
    EXPECT_EQ(0, seen.blocks) << "a paused unit voice is not run";
    voice->setPaused(false);
    const std::pair<float, float> first = Mixed();
    EXPECT_NEAR(0.01f * 0.5f, first.first, 1e-6);
    EXPECT_NEAR(0.02f * 0.5f, first.second, 1e-6);
    EXPECT_NEAR(0.02f * 0.5f, Mixed().first, 1e-6) << "its second block";
    EXPECT_EQ(2, seen.inChannels);
    EXPECT_EQ(0.0f, seen.loudestInput) << "its input is silence";
    voice->setMute(true);
    EXPECT_FLOAT_EQ(0.0f, Mixed().first);
    voice->setMute(false);
    unit->setBypass(true);
    EXPECT_FLOAT_EQ(0.0f, Mixed().first) << "a bypassed unit passes its silence on";
    unit->setBypass(false);
    EXPECT_NEAR(0.04f * 0.5f, Mixed().first, 1e-6) << "muted, it still ran; bypassed, it did not";
    bool playing = false;
    voice->isPlaying(&playing);
    EXPECT_TRUE(playing);
    held.reset();

    ASSERT_EQ(FMOD_OK, unit->release());
    voice->isPlaying(&playing);
    EXPECT_FALSE(playing) << "the released unit's voice ended with it";
    EXPECT_FLOAT_EQ(0.0f, Mixed().first);
    m_System.update();
    ASSERT_EQ(1u, s_Told.size());
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_END, s_Told[0].type);

    // Voices are taken alike: with every voice playing at a higher priority a unit gets none.
    UnitVoiceState other;
    ramp.userdata = &other;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&ramp, &unit));
    FMOD::Channel* voices[4] = {};
    for (FMOD::Channel*& taken : voices)
    {
        ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &taken));
        taken->setPriority(0);
    }
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, m_System.playDSP(unit, false, &voice));
    EXPECT_EQ(nullptr, voice);
    unit->release();
}
} // namespace

namespace
{
// Frames of a mixed stereo block whose left side is heard.
size_t HeardFrames(const std::vector<float>& block)
{
    size_t heard = 0;
    for (size_t i = 0; i < block.size(); i += 2)
        heard += block[i] != 0 ? 1 : 0;
    return heard;
}
} // namespace

// A muted voice keeps its place in time; the end and pause clocks cut a block to the sample (the
// earlier of the two wins); a pause clock is spent once it has paused; a millisecond delay is refused.
TEST_F(FMODMixTest, MuteAndTheEndAndPauseClocksActToTheSample)
{
    FMOD::Sound* sound = Make(FMOD_2D | FMOD_LOOP_NORMAL);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &voice));
    std::vector<float> block(2 * 1000);
    m_System.lockDSP();
    uint64_t clock = 0;
    m_System.getDSPClock(&clock);
    uint32_t before = 0, after = 0;
    voice->getPosition(&before);
    ASSERT_EQ(FMOD_OK, voice->setMute(true));
    m_System.MixBlock(block.data(), 1000);
    voice->getPosition(&after);
    EXPECT_EQ(0u, HeardFrames(block)) << "muted";
    EXPECT_NEAR(1000.0 * kSourceRate / 48000, double(after - before), 1.0) << "kept time";
    voice->setMute(false);
    clock += 1000;

    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setDelay(FMOD_DELAYTYPE_END_MS, 0, 10));
    ASSERT_EQ(FMOD_OK, voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, unsigned(clock + 300)));
    m_System.MixBlock(block.data(), 1000);
    EXPECT_EQ(300u, HeardFrames(block));
    bool paused = false;
    voice->getPaused(&paused);
    EXPECT_TRUE(paused);
    unsigned high = 1, low = 1;
    voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, &high, &low);
    EXPECT_EQ(0u, high | low) << "spent";
    voice->setPaused(false);
    clock += 1000;

    // Regression: end and pause clocks both past the block made the voice mix past the block's end.
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, unsigned(clock + 6000));
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, unsigned(clock + 5000));
    m_System.MixBlock(block.data(), 1000);
    EXPECT_EQ(1000u, HeardFrames(block));
    voice->getPaused(&paused);
    EXPECT_FALSE(paused);
    clock += 1000;

    // An end before the pause clock ends the voice there.
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, unsigned(clock + 700));
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, unsigned(clock + 400));
    m_System.MixBlock(block.data(), 1000);
    m_System.unlockDSP();
    EXPECT_EQ(400u, HeardFrames(block));
    bool playing = true;
    voice->isPlaying(&playing);
    EXPECT_FALSE(playing);
}

// Below pitch 0 a sound in memory plays backwards, sample for sample: from where it is to its first
// frame and then ends, or, looping, on from its loop end; a stream holds its place while backwards.
TEST_F(FMODMixTest, ANegativePitchPlaysASoundBackwards)
{
    constexpr int kFrames = 1000;
    std::vector<float> ramp(kFrames);
    for (int i = 0; i < kFrames; ++i)
        ramp[size_t(i)] = 0.25f + 0.25f * float(i) / kFrames;
    m_Bytes = EncodeTestSound(ramp, kOutputRate, TestSoundFormat::kWav16);
    for (const bool loop : {false, true})
    {
        FMOD::Sound* sound = Make(FMOD_2D | (loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
        FMOD::Channel* voice = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.playSound(sound, true, &voice));
        const uint32_t start = loop ? 9 : kFrames - 1;
        ASSERT_EQ(FMOD_OK, voice->setPosition(start));
        ASSERT_EQ(FMOD_OK, voice->setPitch(-1));
        float pitch = 0;
        voice->getPitch(&pitch);
        EXPECT_EQ(-1.0f, pitch);
        // Unpaused with the mixer thread held off: its own block would move the voice on first.
        std::vector<float> block(2 * 1200);
        m_System.lockDSP();
        voice->setPaused(false);
        m_System.MixBlock(block.data(), 1200);
        m_System.unlockDSP();
        const float gain = block[0] / ramp[start];
        ASSERT_GT(gain, 0.1f) << "loop " << loop;
        for (int i = 0; i < 1200; ++i)
        {
            // Looping, frame 0 is followed by the last frame.
            const int frame = loop ? (int(start) - i + 10 * kFrames) % kFrames : int(start) - i;
            const float expected = frame >= 0 ? ramp[size_t(frame)] * gain : 0.0f;
            ASSERT_NEAR(expected, block[2 * size_t(i)], 1e-4) << "loop " << loop << " output frame " << i;
        }
        bool playing = false;
        voice->isPlaying(&playing);
        EXPECT_EQ(loop, playing) << "a voice that is not looping ends before its first frame";
        voice->stop();
    }

    // A stream is read forwards only: backwards it is silent and keeps its place.
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(m_Bytes.size());
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(m_Bytes.data()),
                                            FMOD_OPENMEMORY | FMOD_CREATESTREAM | FMOD_2D, &info, &stream));
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(stream, false, &voice));
    ASSERT_EQ(FMOD_OK, voice->setPitch(-2));
    uint32_t before = 0, after = 0;
    m_System.lockDSP();
    voice->getPosition(&before);
    std::vector<float> block(2 * 64);
    m_System.MixBlock(block.data(), 64);
    voice->getPosition(&after);
    m_System.unlockDSP();
    EXPECT_EQ(before, after);
    EXPECT_EQ(0u, HeardFrames(block));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setPitch(std::nanf("")));
}

namespace
{
// A looping 2D sound in memory holding 0.5 throughout.
FMOD::Sound* MakeConstantLoop(FMOD::System& system, int frames, int rate)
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
} // namespace

// In mono both sides carry the mean of the stereo mix; the mode is chosen before the start only.
TEST(FMODSpeakerMode, InMonoBothSidesCarryTheMeanOfTheMix)
{
    FMOD::System system;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, system.setSpeakerMode(FMOD_SPEAKERMODE_5POINT1));
    ASSERT_EQ(FMOD_OK, system.setSpeakerMode(FMOD_SPEAKERMODE_MONO));
    ASSERT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, system.init(4));
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system.setSpeakerMode(FMOD_SPEAKERMODE_STEREO));
    FMOD::Sound* sound = MakeConstantLoop(system, 4800, kOutputRate);
    ASSERT_NE(nullptr, sound);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, system.playSound(sound, true, &voice));
    voice->setPan(-1);
    voice->setPaused(false);
    std::vector<float> block(2 * 64);
    system.lockDSP();
    system.MixBlock(block.data(), 64);
    system.unlockDSP();
    EXPECT_GT(block[64], 0.1f);
    EXPECT_EQ(block[64], block[65]) << "the left-panned voice on both sides";
    unsigned int caps = 1;
    FMOD_SPEAKERMODE offered = FMOD_SPEAKERMODE_RAW;
    ASSERT_EQ(FMOD_OK, system.getDriverCaps(0, &caps, &offered));
    EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, offered);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system.getDriverCaps(5, &caps, &offered));
    system.close();
}

// A voice's cone: facing the listener it is heard fully, facing away at its outside volume, and
// half way between the inside and outside angles half way between; without an orientation there
// is no cone. Settings the kit cannot take are refused.
TEST_F(FMODMixTest, AVoicesConeScalesWhatIsHeardByWhereItFaces)
{
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    const FMOD_VECTOR ahead = {0, 0, 5}; // straight ahead of the listener: 0.2 by the inverse law
    ASSERT_EQ(FMOD_OK, voice->set3DAttributes(&ahead, nullptr));
    ASSERT_EQ(FMOD_OK, voice->set3DConeSettings(90, 270, 0.25f));
    const float full = kLevel * 0.2f;
    EXPECT_NEAR(full, Mixed().first, 1e-6) << "no orientation: no cone";
    const struct
    {
        FMOD_VECTOR orientation;
        float share;
    } cases[] = {
        {{0, 0, -1}, 1},     // facing the listener
        {{0, 0, 1}, 0.25f},  // facing away
        {{1, 0, 0}, 0.625f}, // sideways: 180 degrees, half way from 90 to 270
        {{1, 0, -1}, 1},     // 90 degrees: the inside cone's edge
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(FMOD_OK, voice->set3DConeOrientation(&c.orientation));
        EXPECT_NEAR(full * c.share, Mixed().first, 1e-5) << c.share;
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DConeSettings(200, 100, 0.5f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DConeSettings(0, 360, 2));
    float inside = 0, outside = 0, volume = 0;
    voice->get3DConeSettings(&inside, &outside, &volume);
    EXPECT_EQ(std::make_tuple(90.0f, 270.0f, 0.25f), std::make_tuple(inside, outside, volume)) << "kept";
}

// Two tones, one under and one over a low-pass on their group, in what ALSA played: the unit
// takes the high one away while it runs and leaves both while bypassed.
TEST_F(FMODPlaybackTest, ALowPassOnAGroupIsHeardInWhatWasPlayed)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_ALSA));
    ASSERT_EQ(FMOD_OK, m_System.setSoftwareFormat(kOutputRate));
    ASSERT_EQ(FMOD_OK, m_System.init(8));
    std::vector<float> tones = MakeSine(250, 0.3f, kOutputRate, kOutputRate / 2);
    const std::vector<float> high = MakeSine(8000, 0.3f, kOutputRate, kOutputRate / 2);
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i] += high[i];
    const std::vector<uint8_t> bytes = EncodeTestSound(tones, kOutputRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(bytes.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(bytes.data()),
                                            FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D, &info, &sound));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("filtered", &group));
    FMOD::DSP* lowPass = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowPass));
    lowPass->setParameter(0, 1000);
    ASSERT_EQ(FMOD_OK, group->addDSP(lowPass));
    std::vector<uint64_t> starts;
    for (const bool bypass : {false, true})
    {
        lowPass->setBypass(bypass);
        uint64_t start = 0;
        FMOD::Channel* channel = PlayLater(sound, group, kOutputRate / 10, 1, &start);
        ASSERT_NE(nullptr, channel);
        starts.push_back(start);
        ASSERT_TRUE(WaitUntilFinished(channel));
    }
    m_System.close();
    const std::vector<float> file = ReadRawStereo16(m_Raw);
    ASSERT_GE(file.size(), 2 * (starts[1] + tones.size()));
    // A 2D voice's gain is the same for both tones: compare them within each pass.
    const size_t window = 9600;
    const double filteredLow = StereoToneAmplitude(file, starts[0] + 4800, window, 250);
    const double filteredHigh = StereoToneAmplitude(file, starts[0] + 4800, window, 8000);
    const double plainLow = StereoToneAmplitude(file, starts[1] + 4800, window, 250);
    const double plainHigh = StereoToneAmplitude(file, starts[1] + 4800, window, 8000);
    EXPECT_GT(plainLow, 0.1);
    EXPECT_NEAR(1.0, plainHigh / plainLow, 0.02) << "bypassed, both tones pass";
    // Q 1 lifts a quarter of the cutoff by 1 / |1 - 1/16 + j/4|.
    EXPECT_NEAR(1 / std::abs(std::complex<double>(1 - 1.0 / 16, 0.25)), filteredLow / plainLow, 0.01);
    EXPECT_LT(20 * std::log10(filteredHigh / filteredLow), -30) << "8 kHz is well above a 1 kHz cutoff";
}

namespace
{
// The tail the system's reverb leaves after a constant voice sending at room millibels has played
// 0.2 s and stopped, as its RMS over the next 0.1 s (the mixer held throughout, so the null
// output's own blocks cannot reach the reverb between).
double ReverbTail(int systemRoom, int voiceRoom, float* heardWhilePlaying, float masterScale = 1,
                  bool underMaster = false)
{
    FMOD::System system;
    EXPECT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    EXPECT_EQ(FMOD_OK, system.init(4));
    // A unit on the master group scaling all it hears.
    FMOD_DSP_DESCRIPTION scaling = {.name = "scale", .read = &Scale, .userdata = &masterScale};
    FMOD::DSP* scale = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    if (masterScale != 1)
    {
        EXPECT_EQ(FMOD_OK, system.createDSP(&scaling, &scale));
        EXPECT_EQ(FMOD_OK, system.getMasterChannelGroup(&master));
        EXPECT_EQ(FMOD_OK, master->addDSP(scale));
    }
    FMOD::Sound* sound = MakeConstantLoop(system, 4410, kSourceRate);
    system.lockDSP();
    FMOD_REVERB_PROPERTIES hall = {0,      0, 1.0f,   systemRoom, -100, 0,       1.5f,   0.8f,   1.0f,   -1000,
                                   0.007f, 0, 0.011f, 0.25f,      0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F};
    EXPECT_EQ(FMOD_OK, system.setReverbProperties(&hall));
    if (underMaster && scale != nullptr)
    {
        // The reverb feeds the output beside the master group: moved, it is an input of its head.
        FMOD::DSP* output = nullptr;
        FMOD::DSP* reverb = nullptr;
        int inputs = 0;
        EXPECT_EQ(FMOD_OK, scale->getOutput(0, &output, nullptr));
        EXPECT_EQ(FMOD_OK, output->getNumInputs(&inputs));
        EXPECT_EQ(2, inputs);
        EXPECT_EQ(FMOD_OK, output->getInput(1, &reverb, nullptr));
        char name[32] = {};
        EXPECT_EQ(FMOD_OK, reverb->getInfo(name, sizeof(name)));
        EXPECT_STREQ("SFX Reverb", name);
        EXPECT_EQ(FMOD_OK, reverb->disconnectAll(false, true));
        EXPECT_EQ(FMOD_OK, output->getNumInputs(&inputs));
        EXPECT_EQ(1, inputs);
        EXPECT_EQ(FMOD_OK, scale->addInput(reverb, nullptr));
    }
    FMOD::Channel* voice = nullptr;
    EXPECT_EQ(FMOD_OK, system.playSound(sound, false, &voice));
    FMOD_REVERB_CHANNELPROPERTIES send = {0, voiceRoom, 0};
    EXPECT_EQ(FMOD_OK, voice->setReverbProperties(&send));
    std::vector<float> block(2 * 960);
    float dry = 0;
    for (int i = 0; i < 10; ++i)
    {
        system.MixBlock(block.data(), 960);
        dry = std::max(dry, std::fabs(block[0] - 0.5f));
    }
    voice->stop();
    double sum = 0;
    for (int i = 0; i < 5; ++i)
    {
        system.MixBlock(block.data(), 960);
        for (float sample : block)
            sum += double(sample) * double(sample);
    }
    system.unlockDSP();
    if (scale != nullptr)
        scale->release();
    system.close();
    *heardWhilePlaying = dry;
    return std::sqrt(sum / (5.0 * double(block.size())));
}
} // namespace

// A voice feeds the system's reverb at its send level: a send 6.02 dB down leaves half the tail;
// no send, or the reverb off, leaves none. Levels outside the kit's range are refused.
TEST(FMODReverb, AVoiceFeedsTheSystemsReverbAtItsSendLevel)
{
    float moved = 0;
    const double full = ReverbTail(0, 0, &moved);
    EXPECT_GT(full, 0.01) << "the tail rings on after the voice";
    EXPECT_GT(moved, 0.01f) << "the tail joins what is heard while it plays";
    EXPECT_NEAR(0.5, ReverbTail(0, -602, &moved) / full, 0.005);
    EXPECT_EQ(0.0, ReverbTail(0, -10000, &moved));
    EXPECT_EQ(0.0f, moved) << "without a send the voice is heard dry";
    EXPECT_EQ(0.0, ReverbTail(-10000, 0, &moved)) << "the reverb starts off";
    // As made the reverb feeds the output beside the master group; moved under the master's head,
    // the master's units act on it like on every other sound.
    EXPECT_NEAR(1.0, ReverbTail(0, 0, &moved, 0.25f) / full, 0.005) << "beside the master";
    EXPECT_NEAR(0.25, ReverbTail(0, 0, &moved, 0.25f, true) / full, 0.005) << "the tail passed the master's units by";

    FMOD::System system;
    FMOD_REVERB_PROPERTIES properties = {};
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, system.setReverbProperties(&properties));
    ASSERT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, system.init(4));
    ASSERT_EQ(FMOD_OK, system.getReverbProperties(&properties));
    EXPECT_EQ(-10000, properties.Room);
    const std::vector<uint8_t> bytes =
        EncodeTestSound(std::vector<float>(441, 0.5f), kSourceRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(bytes.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system.createSound(reinterpret_cast<const char*>(bytes.data()),
                                          FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, system.playSound(sound, true, &voice));
    FMOD_REVERB_CHANNELPROPERTIES send = {0, 1001, 0};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setReverbProperties(&send));
    send = {-10001, 0, 0};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setReverbProperties(&send));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setReverbProperties(nullptr));
    ASSERT_EQ(FMOD_OK, voice->getReverbProperties(&send));
    EXPECT_EQ(0, send.Room) << "a new voice sends at 0, kept through refusals";
    system.close();
}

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

// A reverb of the world is the system's reverb while the listener is within its minimum distance,
// fades by its share out to its maximum (half way: 6 dB down) and is not heard past it, nor while
// inactive; then the system's own properties are heard. What it cannot take is refused.
TEST_F(FMODMixTest, AWorldReverbIsHeardByTheListenersPlaceInIt)
{
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createReverb(&reverb));
    FMOD_REVERB_PROPERTIES hall = {0,      0, 1.0f,   -500,  -100, 0,       1.5f,   0.8f,   1.0f,   -1000,
                                   0.007f, 0, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F};
    ASSERT_EQ(FMOD_OK, reverb->setProperties(&hall));
    const FMOD_VECTOR at = {10, 0, 0};
    ASSERT_EQ(FMOD_OK, reverb->set3DAttributes(&at, 1, 3));
    const struct
    {
        float x;
        bool active;
        int room;
    } cases[] = {{10, true, -500},   {11, true, -500},   {12, true, -500 - 602},
                 {13, true, -10000}, {20, true, -10000}, {10, false, -10000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << (c.active ? "" : " inactive"));
        const FMOD_VECTOR ear = {c.x, 0, 0};
        m_System.set3DListenerAttributes(0, &ear, nullptr, nullptr, nullptr);
        reverb->setActive(c.active);
        ASSERT_EQ(FMOD_OK, m_System.update());
        FMOD_REVERB_PROPERTIES heard = {};
        ASSERT_EQ(FMOD_OK, m_System.getHeardReverbProperties(&heard));
        EXPECT_NEAR(c.room, heard.Room, 1);
        if (c.room > -10000)
        {
            EXPECT_FLOAT_EQ(1.5f, heard.DecayTime);
        }
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, reverb->set3DAttributes(&at, 3, 1));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, reverb->set3DAttributes(&at, -1, 1));
    EXPECT_EQ(FMOD_OK, reverb->release());
}

namespace
{
std::vector<std::pair<FMOD_SYSTEM_CALLBACKTYPE, bool>> s_SystemTold;
FMOD_RESULT RecordSystemTold(FMOD::System*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* commanddata2)
{
    s_SystemTold.push_back({type, commanddata2 != nullptr});
    return FMOD_OK;
}
} // namespace

// The system's callback hears of a changed device list at the next update, once, and of each
// sound's creation begun and ended; a driver's GUID follows its name; a running system moves to
// another driver of its list.
TEST_F(FMODMixTest, TheSystemIsToldOfDeviceListChangesAndSoundCreation)
{
    s_SystemTold.clear();
    ASSERT_EQ(FMOD_OK, m_System.setCallback(&RecordSystemTold));
    FMOD::Sound* made = Make(FMOD_2D);
    ASSERT_NE(nullptr, made);
    ASSERT_EQ(2u, s_SystemTold.size());
    EXPECT_EQ(FMOD_SYSTEM_CALLBACKTYPE_SOUNDCREATION, s_SystemTold[0].first);
    EXPECT_TRUE(s_SystemTold[0].second) << "begins";
    EXPECT_FALSE(s_SystemTold[1].second) << "ends";
    s_SystemTold.clear();
    m_System.update();
    EXPECT_TRUE(s_SystemTold.empty());
    m_System.SetDriverNames({"No sound", "hw:1,0"});
    m_System.update();
    m_System.update();
    ASSERT_EQ(1u, s_SystemTold.size());
    EXPECT_EQ(FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, s_SystemTold[0].first);
    m_System.SetDriverNames({"No sound", "hw:1,0"});
    m_System.update();
    EXPECT_EQ(1u, s_SystemTold.size()) << "the same list is no change";

    FMOD_GUID first = {}, second = {}, again = {};
    m_System.getDriverInfo(0, nullptr, 0, &first);
    m_System.getDriverInfo(1, nullptr, 0, &second);
    EXPECT_NE(0, memcmp(&first, &second, sizeof(first)));
    m_System.SetDriverNames({"hw:1,0"});
    m_System.getDriverInfo(0, nullptr, 0, &again);
    EXPECT_EQ(0, memcmp(&second, &again, sizeof(again))) << "moved in the list, the same GUID";
    EXPECT_EQ(FMOD_OK, m_System.setDriver(0));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.setDriver(3));
    int driver = -1;
    m_System.getDriver(&driver);
    EXPECT_EQ(0, driver);
    m_System.setCallback(nullptr);
    made->release();
}

// A unit's input connection feeds it what comes before it at its mix level; a group's audibility
// factor ranks its voices for the real channels and leaves what is heard alone.
TEST_F(FMODMixTest, AUnitsInputLevelAndAGroupsAudibilityFactor)
{
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("units", &group));
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    FMOD_DSP_DESCRIPTION add = {.name = "add", .read = &AddTenth, .userdata = nullptr};
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&add, &unit));
    ASSERT_EQ(FMOD_OK, group->addDSP(unit));
    FMOD::DSPConnection* connection = nullptr;
    FMOD::DSP* before = unit;
    ASSERT_EQ(FMOD_OK, unit->getInput(0, &before, &connection));
    ASSERT_NE(nullptr, connection);
    ASSERT_NE(nullptr, before);
    char name[32] = {};
    before->getInfo(name, sizeof(name));
    EXPECT_STREQ("ChannelGroup", name) << "the first unit hears the group's own mix";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, before->release()) << "the group's own unit is the group's";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, unit->getInput(1, nullptr, &connection));
    EXPECT_NEAR(kLevel + 0.1f, Mixed().first, 1e-5);
    ASSERT_EQ(FMOD_OK, connection->setMix(0.25f));
    EXPECT_NEAR(kLevel * 0.25f + 0.1f, Mixed().first, 1e-5) << "the input at its level, the unit's own after";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, connection->setMix(std::nanf("")));
    float mix = 0;
    connection->getMix(&mix);
    EXPECT_EQ(0.25f, mix);
    unit->release();

    // Two software channels: a third, louder voice outside the group; the group's voice is ranked
    // below a quieter one once its audibility is scaled down, and heard as loud as ever while real.
    FMOD::Channel* quiet = nullptr;
    FMOD::Channel* loud = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &quiet));
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &loud));
    quiet->setMode(FMOD_2D);
    loud->setMode(FMOD_2D);
    quiet->setVolume(0.5f);
    m_System.update();
    bool isVirtual = true;
    voice->isVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    ASSERT_EQ(FMOD_OK, group->setAudibilityFactor(0.1f));
    m_System.update();
    voice->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    EXPECT_NEAR(kLevel * 1.5f, Mixed().first, 1e-5);
    ASSERT_EQ(FMOD_OK, group->setAudibilityFactor(1));
    quiet->stop();
    m_System.update();
    EXPECT_NEAR(kLevel * 2, Mixed().first, 1e-5) << "the factor leaves the level alone";
}

// Above the master group's top unit is the output unit; below a group's first unit, the group's
// own unit, whose inputs are the tops of the groups under it (none for an empty group). The
// system's units are the system's: a caller can neither release them nor put them on a group.
TEST_F(FMODMixTest, TheUnitsAboveAndBelowAGroupsChain)
{
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
    FMOD::ChannelGroup* child = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("child", &child));
    float one = 1;
    FMOD_DSP_DESCRIPTION same = {.name = "same", .read = &Scale, .userdata = &one};
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&same, &head));
    ASSERT_EQ(FMOD_OK, master->addDSP(head));
    const auto name = [](FMOD::DSP* unit)
    {
        char text[32] = {};
        if (unit != nullptr)
            unit->getInfo(text, sizeof(text));
        return std::string(text);
    };
    FMOD::DSP* output = nullptr;
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &output, nullptr));
    EXPECT_EQ("Output", name(output));
    int count = -1;
    ASSERT_EQ(FMOD_OK, output->getNumInputs(&count));
    EXPECT_EQ(1, count) << "no reverb yet";
    FMOD::DSP* input = nullptr;
    ASSERT_EQ(FMOD_OK, output->getInput(0, &input, nullptr));
    EXPECT_EQ(head, input);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, output->getInput(1, &input, nullptr));
    FMOD::DSP* own = nullptr;
    ASSERT_EQ(FMOD_OK, head->getInput(0, &own, nullptr));
    EXPECT_EQ("ChannelGroup", name(own));
    ASSERT_EQ(FMOD_OK, own->getNumInputs(&count));
    EXPECT_EQ(1, count);
    FMOD::DSP* childTop = nullptr;
    ASSERT_EQ(FMOD_OK, own->getInput(0, &childTop, nullptr));
    EXPECT_EQ("ChannelGroup", name(childTop)) << "the child has no units: its own unit is its top";
    input = head;
    ASSERT_EQ(FMOD_OK, childTop->getInput(0, &input, nullptr));
    EXPECT_EQ(nullptr, input) << "nothing under the child";
    EXPECT_EQ(FMOD_ERR_DSP_NOTFOUND, childTop->getOutput(0, &input, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, output->release());
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, own->release());
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, child->addDSP(own));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, head->addInput(childTop, nullptr)) << "only the system's reverb crosses groups";
    // Without the chain, the master's own unit is its top and feeds the output.
    ASSERT_EQ(FMOD_OK, head->release());
    ASSERT_EQ(FMOD_OK, own->getOutput(0, &input, nullptr));
    EXPECT_EQ(output, input);
}

// A group's pitch multiplies the rate of every voice under it, its parent's too; a muted group
// gives out nothing while its voice keeps time.
TEST_F(FMODMixTest, AGroupsPitchAndMuteReachTheVoicesUnderIt)
{
    FMOD::ChannelGroup* parent = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("parent", &parent));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("group", &group));
    parent->addGroup(group);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    const auto advance = [&]
    {
        // One block's advance: the kit's mixer thread held off between the two readings.
        const HeldMixer held(m_System);
        uint32_t before = 0, after = 0;
        voice->getPosition(&before);
        Mixed();
        voice->getPosition(&after);
        return double(after) - double(before);
    };
    const double plain = advance();
    EXPECT_NEAR(64.0 * kSourceRate / 48000.0, plain, 1.5);
    ASSERT_EQ(FMOD_OK, group->setPitch(2));
    ASSERT_EQ(FMOD_OK, parent->setPitch(1.5f));
    EXPECT_NEAR(3 * 64.0 * kSourceRate / 48000.0, advance(), 1.5);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, group->setPitch(0));
    float pitch = 0;
    group->getPitch(&pitch);
    EXPECT_EQ(2.0f, pitch);
    parent->setPitch(1);
    group->setPitch(1);
    EXPECT_NEAR(kLevel, Mixed().first, 1e-5);
    ASSERT_EQ(FMOD_OK, parent->setMute(true));
    EXPECT_EQ(0.0f, Mixed().first);
    EXPECT_NEAR(64.0 * kSourceRate / 48000.0, advance(), 1.5) << "it keeps time";
    bool mute = false;
    parent->getMute(&mute);
    EXPECT_TRUE(mute);
    parent->setMute(false);
    EXPECT_NEAR(kLevel, Mixed().first, 1e-5);
}

// A unit's input and output on its chain; a parallel input skipping a unit, each path at its own
// level; the head unit; the voices and groups under a group, counted and walked.
TEST_F(FMODMixTest, AParallelInputSkipsAUnitAndAGroupListsWhatIsUnderIt)
{
    FMOD::ChannelGroup* parent = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("parent", &parent));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("units", &group));
    parent->addGroup(group);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    float two = 2, one = 1;
    FMOD_DSP_DESCRIPTION add = {.name = "add", .read = &AddTenth, .userdata = nullptr};
    FMOD_DSP_DESCRIPTION doubling = {.name = "double", .read = &Scale, .userdata = &two};
    FMOD_DSP_DESCRIPTION same = {.name = "same", .read = &Scale, .userdata = &one};
    FMOD::DSP* units[3] = {};
    for (auto [description, at] : {std::pair{&add, 0}, {&doubling, 1}, {&same, 2}})
    {
        ASSERT_EQ(FMOD_OK, m_System.createDSP(description, &units[at]));
        ASSERT_EQ(FMOD_OK, group->addDSP(units[at]));
    }
    FMOD::DSP* input = nullptr;
    FMOD::DSP* output = nullptr;
    FMOD::DSPConnection* wet = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    ASSERT_EQ(FMOD_OK, units[1]->getInput(0, &input, nullptr));
    EXPECT_EQ(units[0], input);
    ASSERT_EQ(FMOD_OK, units[1]->getOutput(0, &output, &wet));
    EXPECT_EQ(units[2], output);
    EXPECT_EQ(FMOD_ERR_DSP_NOTFOUND, units[2]->getOutput(0, &output, &wet)) << "the head feeds no unit";
    ASSERT_EQ(FMOD_OK, units[1]->getOutput(0, &output, &wet));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, units[0]->addInput(units[2], &dry)) << "only from before it";
    ASSERT_EQ(FMOD_OK, units[2]->addInput(units[0], &dry));
    wet->setMix(0.25f);
    dry->setMix(0.75f);
    const float in = kLevel + 0.1f;
    EXPECT_NEAR(0.25f * 2 * in + 0.75f * in, Mixed().first, 1e-5);
    FMOD::DSPConnection* start = nullptr;
    ASSERT_EQ(FMOD_OK, units[2]->addInput(nullptr, &start)) << "from the group's own mix";
    start->setMix(1);
    EXPECT_NEAR(0.25f * 2 * in + 0.75f * in + kLevel, Mixed().first, 1e-5);
    units[0]->release();
    EXPECT_NEAR(0.25f * 2 * kLevel + kLevel, Mixed().first, 1e-5) << "its parallel connection went with it";
    unsigned short cpu = 0xFFFF;
    EXPECT_EQ(FMOD_OK, units[1]->getCPUUsage(&cpu));
    EXPECT_LT(cpu, 10000) << "a doubling takes less than its block";

    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, group->getDSPHead(&head));
    EXPECT_EQ(units[2], head);
    EXPECT_EQ(FMOD_ERR_DSP_NOTFOUND, parent->getDSPHead(&head));
    int count = -1;
    ASSERT_EQ(FMOD_OK, group->getNumChannels(&count));
    EXPECT_EQ(1, count);
    FMOD::Channel* listed = nullptr;
    ASSERT_EQ(FMOD_OK, group->getChannel(0, &listed));
    EXPECT_EQ(voice, listed);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, group->getChannel(1, &listed));
    ASSERT_EQ(FMOD_OK, parent->getNumChannels(&count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(FMOD_OK, parent->getNumGroups(&count));
    EXPECT_EQ(1, count);
    FMOD::ChannelGroup* child = nullptr;
    ASSERT_EQ(FMOD_OK, parent->getGroup(0, &child));
    EXPECT_EQ(group, child);
    for (FMOD::DSP* unit : {units[1], units[2]})
        unit->release();
}
