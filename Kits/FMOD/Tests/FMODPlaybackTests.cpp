// The audio kit heard through ALSA: the default device is made a file (over the null device) by an
// ALSA configuration in the test's HOME, and the samples the kit played are read back and measured
// beside libsamplerate's linear conversion of the same sound. Also the kit's failures: missing
// files, ranges past a file's end, data that is no sound.
#include "Kits/FMOD/Tests/FMODTestFixtures.h"

namespace fmodtests
{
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
} // namespace fmodtests
