// Audio clips: the kit's creation mode their load settings make, their stored form, and their
// sound loaded from its resource range on awake and played from a start clock; nothing of it while
// audio is disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/WebOggStream.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TrackerModuleWriter.h"

namespace
{
TEST(AudioClipModeTest, LoadSettingsGiveTheKitsCreationMode)
{
    // Rows fill the fields in declaration order. The 0.4 and 0.5 second rows fix the boundary: a
    // stream of exactly half a second is still streamed. Load type 7 matches no known type and
    // adds neither a creation bit nor a flag.
    const struct
    {
        int loadType, channels;
        float length;
        int compression;
        bool background;
        // Just the part of the mode that varies; FMOD_3D and FMOD_LOOP_NORMAL are added to each
        // row in the check.
        FMOD_MODE created;
        // 2 in the rows that expect FMOD_CREATESTREAM, 0 in the others, so the flags must follow
        // the mode finally chosen, not the load type asked for.
        uint32_t flags;
    } cases[] = {
        {0, 2, 10, 0, false, FMOD_CREATESAMPLE, 0},
        {1, 2, 10, 0, false, FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {2, 2, 10, 0, false, FMOD_CREATESTREAM, 2},
        {2, 2, 0.4f, 0, false, FMOD_CREATECOMPRESSEDSAMPLE, 0}, // short streams stay in memory
        {2, 2, 0.5f, 0, false, FMOD_CREATESTREAM, 2},
        {1, 6, 10, 1, false, FMOD_CREATESTREAM, 2}, // many channels compressed are streamed
        {1, 6, 10, 0, false, FMOD_CREATECOMPRESSEDSAMPLE, 0},
        {0, 2, 10, 0, true, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0},
        {7, 2, 10, 0, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Compression and background loading are not in the trace, so the two rows with six
        // channels print the same text.
        SCOPED_TRACE(testing::Message() << c.loadType << " " << c.channels << " " << c.length);
        AudioClip clip(kMemBaseObject, kCreateObjectDefault);
        clip.m_LoadType = c.loadType;
        clip.m_Channels = c.channels;
        clip.m_Length = c.length;
        clip.m_CompressionFormat = c.compression;
        clip.m_LoadInBackground = c.background;
        EXPECT_EQ(FMOD_3D | FMOD_LOOP_NORMAL | c.created, clip.CalculateFMODMode());
        EXPECT_EQ(c.flags, clip.CalculateFlags());
    }
}

// The queue of a movie's sound: appended while it then holds at most 65535 bytes, read from its
// front in whole requests only, emptied by ClearQueue.
TEST(AudioClipQueueTest, AMoviesPcmQueueHoldsAtMost65535BytesAndHandsOutWholeRequests)
{
    AudioClip clip(kMemBaseObject, kCreateObjectDefault);
    // Two of these blocks make 80000 bytes, so the second append has to be refused.
    std::vector<uint8_t> bytes(40000);
    // The low byte of i * 7 runs through all 256 values before it repeats, so neighbouring bytes
    // differ and a read from a wrong offset shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), 40000));
    EXPECT_FALSE(clip.QueueAudioData(bytes.data(), 40000)) << "past 65535 bytes";
    // A refused append adds nothing, not even the part that would have fitted.
    EXPECT_EQ(40000u, clip.GetQueuedAudioSize());
    // 40000 + 25535 is exactly 65535: the limit itself is allowed, and the single byte after it is
    // not.
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), 25535)) << "up to 65535 bytes";
    EXPECT_FALSE(clip.QueueAudioData(bytes.data(), 1));
    // Filled with a marker so that a refused read that still wrote something would be noticed at
    // out[0].
    std::vector<uint8_t> out(70000, 0xEE);
    // The queue takes the address of the pointer but leaves the pointer where it was: the later
    // reads land at out[0] again.
    void* to = out.data();
    EXPECT_FALSE(clip.GetQueuedAudioData(&to, 65536)) << "more than is queued";
    EXPECT_EQ(0xEE, out[0]);
    // Leaves one byte of the first block in the queue, so the two-byte read that follows has to
    // cross from the first block into the second.
    ASSERT_TRUE(clip.GetQueuedAudioData(&to, 39999));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 39999, out.begin()));
    ASSERT_TRUE(clip.GetQueuedAudioData(&to, 2));
    // bytes[39999] is 185 and bytes[0] is 0, so the two sides of the seam cannot be mistaken for
    // each other.
    EXPECT_EQ(bytes[39999], out[0]) << "from the front";
    EXPECT_EQ(bytes[0], out[1]);
    // 39999 + 2 bytes were taken, which leaves 25534.
    EXPECT_EQ(65535u - 40001u, clip.GetQueuedAudioSize());
    clip.ClearQueue();
    EXPECT_EQ(0u, clip.GetQueuedAudioSize());
    EXPECT_FALSE(clip.GetQueuedAudioData(&to, 1));
    clip.MainThreadCleanup();
}

TEST(AudioClipModeTest, StoredFormRoundTrips)
{
    AudioClip clip(kMemBaseObject, kCreateObjectDefault);
    clip.m_LoadType = 2;
    clip.m_Channels = 2;
    clip.m_Frequency = 44100;
    clip.m_BitsPerSample = 16;
    clip.m_Length = 1.5f;
    clip.m_SubsoundIndex = 3;
    clip.m_PreloadAudioData = false;
    clip.m_LoadInBackground = true;
    clip.m_Resource.m_Source = "sharedassets0.resource";
    // Needs more than 32 bits: an offset cut to 32 bits anywhere on the way would read back as 0.
    clip.m_Resource.m_Offset = 1ull << 33;
    clip.m_Resource.m_Size = 1234;
    clip.m_CompressionFormat = 7;
    // The second pass goes through the <true> forms of Write and Read. Both sides must use the
    // same form, or the bytes are read in another layout than they were written.
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        // A fresh clip for each pass, so no value can be left over from the pass before.
        AudioClip read(kMemBaseObject, kCreateObjectDefault);
        ASSERT_TRUE(swapped ? TransferTest::Read<true>(read, TransferTest::Write<true>(clip))
                            : TransferTest::Read(read, TransferTest::Write(clip)));
        EXPECT_EQ(2, read.m_LoadType);
        EXPECT_EQ(44100, read.m_Frequency);
        EXPECT_EQ(1.5f, read.m_Length);
        EXPECT_EQ(3, read.m_SubsoundIndex);
        EXPECT_FALSE(read.m_PreloadAudioData);
        EXPECT_TRUE(read.m_LoadInBackground);
        EXPECT_EQ("sharedassets0.resource", read.m_Resource.m_Source);
        EXPECT_EQ(1ull << 33, read.m_Resource.m_Offset);
        EXPECT_EQ(1234u, read.m_Resource.m_Size);
        EXPECT_EQ(7, read.m_CompressionFormat);
    }
    // The third way to read: the bytes are matched against a type tree generated from the clip.
    // The nested resource size stands as a sample for the rest.
    TypeTree tree;
    GenerateTypeTree(clip, tree, kNoTransferInstructionFlags);
    AudioClip safe(kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, TransferTest::Write(clip)));
    EXPECT_EQ(1234u, safe.m_Resource.m_Size);
}

// Puts its own audio manager in the global context and prepares a clip whose sound is a range
// inside a file. SetUp wakes neither, so a test can still change settings; it then wakes the
// manager first and the clip second, because a clip may load its sound as it wakes.
class AudioClipPlayTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // Chosen before a test wakes the manager, so that no sound device is needed.
        AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_NOSOUND);
        m_Saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
        SetManagerPtrInContext(ManagerContext::kAudioManager, &m_Audio);
        // 2205 frames at 22050 Hz last 0.1 seconds, which is the length stored in the clip below.
        const std::vector<uint8_t> wav =
            EncodeTestSound(MakeSine(440, 0.5f, 22050, 2205), 22050, TestSoundFormat::kWav16);
        // Eight filler bytes come before the sound, so a loader that ignored the offset would find
        // 'x' where the WAV header should be.
        m_Clip.m_Resource.m_Source =
            m_Folder.WriteFile("clip.resource", std::string(8, 'x') + std::string(wav.begin(), wav.end()));
        m_Clip.m_Resource.m_Offset = 8;
        m_Clip.m_Resource.m_Size = wav.size();
        m_Clip.m_Frequency = 22050;
        m_Clip.m_Length = 0.1f;
        m_Clip.m_Channels = 1;
    }
    void TearDown() override
    {
        // The clip lets go of its sound while the manager that runs the kit is still up. The
        // context gets its former manager back before m_Audio is destroyed, so it is not left
        // pointing at a dead member.
        m_Clip.MainThreadCleanup();
        m_Audio.MainThreadCleanup();
        SetManagerPtrInContext(ManagerContext::kAudioManager, m_Saved);
        // The preferred output is set through a static call and outlasts this fixture's manager,
        // so it is set again for whatever runs next.
        AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_ALSA);
    }

    // Members are destroyed in reverse order, so the folder outlives the clip that reads from it.
    TemporaryFolder m_Folder;
    AudioManager m_Audio{kMemBaseObject, kCreateObjectDefault};
    AudioClip m_Clip{kMemBaseObject, kCreateObjectDefault};
    // Not owned: whatever manager the context held before SetUp, possibly none.
    Object* m_Saved = nullptr;
};

TEST_F(AudioClipPlayTest, AwakeLoadsTheSoundAndAVoiceWaitsForItsStartClock)
{
    // The manager has to be awake before the clip, whose own awake loads the sound straight away.
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(m_Clip.ReadyToPlay());
    EXPECT_EQ(SoundHandle::kLoaded, m_Clip.GetLoadState());
    EXPECT_EQ(22050, m_Clip.GetFrequency());
    // The clip was given no sample count, so this number comes from the loaded sound.
    EXPECT_EQ(2205, m_Clip.GetSampleCount());
    FMOD::Channel* channel = m_Clip.AllocateChannel(true, 123456).GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    uint64_t start = 0;
    // Reads the start clock back from the kit's channel itself, which shows that the value passed
    // to AllocateChannel got that far.
    channel->getDelay(&start);
    EXPECT_EQ(123456u, start);
    // A streamed clip waits for its first voice to load.
    AudioClip streamed(kMemBaseObject, kCreateObjectDefault);
    // Shares the file range but has a sound handle of its own, so the clip loaded above does not
    // affect its load state.
    streamed.m_Resource = m_Clip.m_Resource;
    streamed.m_LoadType = SampleClip::kStreamed;
    // Longer than the sound really is, on purpose: the mode is worked out from the stored length,
    // and the true 0.1 seconds would fall under the half second limit and be kept in memory
    // instead of streamed.
    streamed.m_Length = 5;
    streamed.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(SoundHandle::kUnloaded, streamed.GetLoadState());
    // Allocating the voice is what loads the sound: the state is unloaded just before this call
    // and loaded just after it.
    EXPECT_NE(nullptr, streamed.AllocateChannel(false, 0));
    EXPECT_EQ(SoundHandle::kLoaded, streamed.GetLoadState());
    streamed.MainThreadCleanup();
    EXPECT_EQ("", m_Log.Text());
}

// A tracker module stored in a resource file plays as a clip of every load type: rendered in
// stereo at 44.1 kHz, whole, kept compressed (a sound per voice) or streamed.
TEST_F(AudioClipPlayTest, ATrackerModuleClipPlaysFromItsResourceInEveryLoadType)
{
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    // The bytes are stored behind 16 filler bytes, so the kit has to honour the clip's offset and
    // size for a module too.
    const std::vector<uint8_t> module = MakeTestTrackerModule(TestTrackerKind::kXM, 16);
    const std::string path =
        m_Folder.WriteFile("music.resource", std::string(16, 'x') + std::string(module.begin(), module.end()));
    for (const int loadType : {SampleClip::kDecompressOnLoad, SampleClip::kCompressedSample, SampleClip::kStreamed})
    {
        SCOPED_TRACE(loadType);
        AudioClip clip(kMemBaseObject, kCreateObjectDefault);
        clip.m_Resource.m_Source = path;
        clip.m_Resource.m_Offset = 16;
        clip.m_Resource.m_Size = module.size();
        clip.m_IsTrackerFormat = true;
        clip.m_LoadType = loadType;
        clip.m_Channels = 2;
        clip.m_Frequency = 44100;
        // The same 64 * 0.12 = 7.68 seconds that the rendered length is checked against below.
        clip.m_Length = 7.68f;
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        // The voice comes before the readiness check because a streamed clip stays unloaded until
        // its first voice is allocated.
        SoundChannel voice = clip.AllocateChannel(false, 0);
        EXPECT_NE(nullptr, voice.GetFMODChannel());
        ASSERT_TRUE(clip.ReadyToPlay());
        EXPECT_EQ(44100, clip.GetFrequency());
        const SoundHandle::Instance* instance = clip.GetSound().Get();
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(2, instance->GetNumChannels());
        // 7.68 seconds at 44100 Hz are 338688 frames; the check allows a hundredth of a second,
        // 441 frames, either way.
        EXPECT_NEAR(64 * 0.12 * 44100, double(instance->GetLengthPCM()), 0.01 * 44100);
        clip.MainThreadCleanup();
    }
    EXPECT_EQ("", m_Log.Text());
}

// A download as the audio module sees it: bytes that arrive in a test's steps.
class TestDownload : public IWWWStream
{
public:
    // The optional flag is set by the destructor, which lets a test see who deleted the download.
    // It must outlive the download.
    explicit TestDownload(std::vector<uint8_t> bytes, bool* deleted = nullptr)
        : m_Bytes(std::move(bytes)), m_Deleted(deleted)
    {
    }
    ~TestDownload() override
    {
        if (m_Deleted != nullptr)
            *m_Deleted = true;
    }
    bool IsDone() const override { return m_Done; }
    // The locks can be empty because the bytes do not change after construction; what changes
    // under a reader is the atomic done flag.
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    // Zero in m_Told means no separate estimate, and the real byte count is told. The estimate may
    // differ from what arrives.
    uint64_t GetCapacity() const override { return m_Told != 0 ? m_Told : m_Bytes.size(); }
    // Points at the whole buffer even before the download is done, so readers have to keep to
    // GetPartialSize themselves.
    const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
    // Half has arrived until the test sets m_Done, rounded down: 100 bytes show 50, and 3 bytes
    // show 1.
    size_t GetPartialSize() const override { return m_Done ? m_Bytes.size() : m_Bytes.size() / 2; }
    // Set by the test while the kit's stream thread reads through the clip.
    std::atomic<bool> m_Done{false};
    // The estimate of the final size, when not the bytes' own.
    uint64_t m_Told = 0;

private:
    std::vector<uint8_t> m_Bytes;
    bool* m_Deleted;
};

// A download's clip: its type from the url's extension (any case) or as given; refused without
// one, for a tracker module to stream and for MPEG, each with its message and the stream left to
// the caller; a taken download makes its sound once done, and goes with the clip.
TEST_F(AudioClipPlayTest, ADownloadsClipTakesItsTypeAndPlaysOnceTheDownloadIsDone)
{
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Type 0 leaves the choice to the url. In the last row the given type, MPEG, causes the
    // refusal, yet the message names the url's extension. The tracker row is refused for being
    // realtime: the same url is accepted further down without it.
    const struct
    {
        const char* url;
        int type;
        bool realtime;
        const char* error;
    } refused[] = {
        {"http://host/song.MP3", 0, false, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/song", 0, false,
         "Unable to determine the audio type from the URL (http://host/song) . Please specify the type."},
        {"http://host/tune.xm", 0, true, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime"},
        {"http://host/tune.bin", FMOD_SOUND_TYPE_MPEG, false, "Streaming of 'bin' on this platform is not supported"},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.url);
        // Cleared for each row, so a message left by an earlier row cannot satisfy the search.
        m_Log.Clear();
        bool deleted = false;
        // Lives on the stack, which works because a refusing clip does not take ownership; the
        // deleted flag is checked after the clip's cleanup to prove it.
        TestDownload download({1, 2, 3}, &deleted);
        AudioClip clip(kMemBaseObject, kCreateObjectDefault);
        EXPECT_FALSE(clip.InitStream(&download, r.url, r.realtime, false, FMOD_SOUND_TYPE(r.type)));
        EXPECT_NE(std::string::npos, m_Log.Text().find(r.error)) << m_Log.Text();
        EXPECT_FALSE(clip.HasWebStream());
        clip.MainThreadCleanup();
        EXPECT_FALSE(deleted);
    }

    m_Log.Clear();
    const std::vector<uint8_t> wav = EncodeTestSound(MakeSine(440, 0.5f, 22050, 2205), 22050, TestSoundFormat::kWav16);
    bool deleted = false;
    // On the heap because an accepted download belongs to the clip, which deletes it. The pointer
    // must not be used after the clip's cleanup.
    auto* download = new TestDownload(wav, &deleted);
    {
        AudioClip clip(kMemBaseObject, kCreateObjectDefault);
        // The downloaded tracker form is taken (it plays once complete).
        AudioClip module(kMemBaseObject, kCreateObjectDefault);
        EXPECT_TRUE(module.InitStream(new TestDownload({1, 2, 3}), "http://host/tune.xm", false, false,
                                      FMOD_SOUND_TYPE_UNKNOWN));
        module.MainThreadCleanup();
        ASSERT_TRUE(clip.InitStream(download, "http://host/Tone.WAV?x=1", true, false, FMOD_SOUND_TYPE_WAV));
        // Realtime is asked for, but half of this short sound is only about 2200 bytes and does
        // not make it ready. The 20 second WAV in a later test is ready at its half.
        EXPECT_FALSE(clip.ReadyToPlay()) << "half downloaded";
        // Scripts see 0 until the sound exists and 2 once it is loaded.
        EXPECT_EQ(0, clip.GetScriptLoadState()) << "half downloaded";
        EXPECT_EQ(nullptr, clip.AllocateChannel(false, 0));
        // From here on GetPartialSize reports all the bytes, and the next readiness check can make
        // the sound.
        download->m_Done = true;
        ASSERT_TRUE(clip.ReadyToPlay());
        EXPECT_EQ(2, clip.GetScriptLoadState());
        EXPECT_EQ(22050, clip.GetFrequency());
        EXPECT_EQ(1, clip.GetChannelCount());
        EXPECT_NEAR(0.1f, clip.GetLengthSec(), 1e-4f);
        EXPECT_NE(nullptr, clip.AllocateChannel(false, 0));
        clip.MainThreadCleanup();
        // Checked while the clip is still in scope: the cleanup deletes the download, not the
        // clip's destructor.
        EXPECT_TRUE(deleted) << "the clip owns its download";
    }
    EXPECT_EQ("", m_Log.Text());
}

// A finished download the kit refuses is said once, however often a script asks whether the clip
// is ready; the clip's next download starts afresh.
TEST_F(AudioClipPlayTest, AFinishedDownloadThatIsNoSoundIsLoggedOnceAndNotAskedAgain)
{
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Counts how often the name occurs in the log, restarting one character after each hit.
    const auto countRefusals = [this] {
        const std::string text = m_Log.Text();
        size_t count = 0;
        for (size_t at = text.find("CreateFMODSoundFromWWW"); at != std::string::npos;
             at = text.find("CreateFMODSoundFromWWW", at + 1))
            ++count;
        return count;
    };
    for (const bool realtime : {false, true})
    {
        SCOPED_TRACE(realtime ? "realtime" : "whole");
        m_Log.Clear();
        // A fixed pattern that begins 11, 48, 85, 122, which is no WAV header, so the kit refuses
        // it although the type given is WAV.
        std::vector<uint8_t> noise(4096);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t(i * 37 + 11);
        auto* download = new TestDownload(noise);
        download->m_Done = true;
        AudioClip clip(kMemBaseObject, kCreateObjectDefault);
        ASSERT_TRUE(clip.InitStream(download, "http://host/noise.wav", realtime, false, FMOD_SOUND_TYPE_WAV));
        // Thirty checks must leave one message, so the clip has to remember the refusal instead of
        // trying the same bytes again.
        for (int frame = 0; frame < 30; ++frame)
            EXPECT_FALSE(clip.ReadyToPlay());
        EXPECT_EQ(1u, countRefusals()) << m_Log.Text();
        EXPECT_EQ(0, clip.GetScriptLoadState());

        m_Log.Clear();
        const std::vector<uint8_t> wav =
            EncodeTestSound(MakeSine(440, 0.5f, 22050, 2205), 22050, TestSoundFormat::kWav16);
        auto* good = new TestDownload(wav);
        good->m_Done = true;
        // The same clip is given a new download without a cleanup in between. That has to drop the
        // remembered refusal, or the good sound would not be tried.
        ASSERT_TRUE(clip.InitStream(good, "http://host/tone.wav", realtime, false, FMOD_SOUND_TYPE_WAV));
        EXPECT_TRUE(clip.ReadyToPlay());
        EXPECT_EQ(2, clip.GetScriptLoadState());
        EXPECT_EQ("", m_Log.Text());
        clip.MainThreadCleanup();
    }
}

// A realtime download plays as it arrives: the clip is ready with half of it there (one not asked
// to stream waits for all of it); the Ogg Vorbis one's decoder hands out the tone
// that has arrived, silence while starved, the rest once the download is done, then ends.
TEST_F(AudioClipPlayTest, ARealtimeOggDownloadPlaysAsItArrivesAndEndsWithIt)
{
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Long enough for several pages of audio after the headers.
    const int frames = 20 * 22050;
    const std::vector<uint8_t> ogg =
        EncodeTestSound(MakeSine(441, 0.5f, 22050, frames), 22050, TestSoundFormat::kOggVorbis);
    const std::vector<uint8_t> wav =
        EncodeTestSound(MakeSine(441, 0.5f, 22050, frames), 22050, TestSoundFormat::kWav16);
    // The rows point at the two encoded sounds, and each download takes its own copy of the bytes.
    const struct
    {
        const char* url;
        const std::vector<uint8_t>* bytes;
        bool realtime, readyHalfway;
    } cases[] = {
        {"http://host/a.ogg", &ogg, true, true},
        {"http://host/a.ogg", &ogg, false, false},
        {"http://host/a.wav", &wav, true, true},
        {"http://host/a.wav", &wav, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.url << " " << c.realtime);
        auto* download = new TestDownload(*c.bytes);
        AudioClip clip(kMemBaseObject, kCreateObjectDefault);
        // No type is given, so it has to come from the url's extension.
        ASSERT_TRUE(clip.InitStream(download, c.url, c.realtime, false, FMOD_SOUND_TYPE_UNKNOWN));
        EXPECT_EQ(c.readyHalfway, clip.ReadyToPlay());
        download->m_Done = true;
        EXPECT_TRUE(clip.ReadyToPlay());
        EXPECT_EQ(22050, clip.GetFrequency());
        clip.MainThreadCleanup();
    }

    // The decoder is built on a reference to the download, so the download is declared first and
    // outlives it.
    TestDownload download(ogg);
    WebOggStream stream(download);
    ASSERT_TRUE(stream.ReadHeaders());
    EXPECT_EQ(1, stream.Channels());
    EXPECT_EQ(22050, stream.Rate());
    // The sound is mono, so 4096 floats are 4096 frames. All 441000 frames make about 108 pieces;
    // half of them, about 54.
    std::vector<float> piece(4096);
    float peak = 0;
    size_t heard = 0, silent = 0;
    // 80 reads ask for 327680 frames, more than the roughly 220500 that have arrived, so the later
    // ones run dry. Read must still return true then, since the download is not done.
    for (int i = 0; i < 80; ++i)
    {
        ASSERT_TRUE(stream.Read(piece.data(), piece.size()));
        // Takes the largest sample by absolute value. At 441 Hz a period is 50 frames, so a full
        // piece of tone holds some 80 periods and surely meets the peak; a piece under 0.1
        // therefore counts as silence.
        const float most = std::fabs(*std::max_element(piece.begin(), piece.end(),
                                                       [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
        peak = std::max(peak, most);
        (most > 0.1f ? heard : silent) += 1;
    }
    // The tolerance leaves room for Vorbis being lossy.
    EXPECT_NEAR(0.5f, peak, 0.05f);
    EXPECT_GT(heard, 3u) << "half of the tone arrived";
    EXPECT_GT(silent, 10u) << "then silence while the rest is awaited";
    download.m_Done = true;
    size_t rest = 0;
    // About 54 pieces should remain. The cap of 100 turns a stream that does not end into a failed
    // check instead of a hang.
    while (stream.Read(piece.data(), piece.size()) && rest < 100)
        ++rest;
    EXPECT_GT(rest, 3u) << "the rest once the download is done";
    EXPECT_LT(rest, 100u) << "and then the end";
    // Once ended, the stream stays ended when it is asked again.
    EXPECT_FALSE(stream.Read(piece.data(), piece.size()));
}

// The kit's file calls on a download: nothing to open before the first byte; reads take what has
// arrived from the cursor, short at its end (FMOD_ERR_FILE_EOF); seeks stay
// within what has arrived and the size told at open; null handles are refused.
TEST(AudioClipWebFileTest, ReadsAndSeeksStayWithinWhatHasArrived)
{
    // Each byte holds its own index, so a value read back tells the position it came from.
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    TestDownload download(bytes);
    TestDownload empty({});
    // The name is no path: the download's address travels through the kit's file name parameter,
    // and WWWOpen casts it back.
    const char* name = reinterpret_cast<const char*>(&download);
    unsigned int size = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWOpen(nullptr, 0, &size, &handle, &cursor));
    // Half of nothing is nothing, so this download has no first byte to open on.
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioClip::WWWOpen(reinterpret_cast<const char*>(&empty), 0, &size, &handle, &cursor));
    ASSERT_EQ(FMOD_OK, AudioClip::WWWOpen(name, 0, &size, &handle, &cursor));
    EXPECT_EQ(100u, size);
    // The handle is the download itself; the read position is kept apart in the cursor, which is
    // passed to each later call.
    EXPECT_EQ(&download, handle);
    uint8_t buffer[64] = {};
    unsigned int read = 0;
    EXPECT_EQ(FMOD_OK, AudioClip::WWWRead(handle, buffer, 40, &read, cursor));
    EXPECT_EQ(40u, read);
    EXPECT_EQ(39, buffer[39]);
    // 50 bytes have arrived: a read across that edge is short.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioClip::WWWRead(handle, buffer, 20, &read, cursor));
    // The cursor stood at 40 of 50 arrived bytes, so 10 of the 20 asked for are delivered, the
    // last with value 49. The result says end of file, but the bytes are valid.
    EXPECT_EQ(10u, read);
    EXPECT_EQ(49, buffer[9]);
    // 51 lies beyond the 50 bytes that have arrived, although it is within the 100 told at open.
    EXPECT_EQ(FMOD_RESULT(20), AudioClip::WWWSeek(handle, 51, cursor));
    EXPECT_EQ(FMOD_OK, AudioClip::WWWSeek(handle, 45, cursor));
    // Takes bytes 45 to 49 and stops exactly at the edge. A request met in full is FMOD_OK, even
    // with nothing left behind it.
    EXPECT_EQ(FMOD_OK, AudioClip::WWWRead(handle, buffer, 5, &read, cursor));
    EXPECT_EQ(45, buffer[0]);
    download.m_Done = true;
    // The end position itself, 100, may be sought; a read from there gives zero bytes and end of
    // file.
    EXPECT_EQ(FMOD_OK, AudioClip::WWWSeek(handle, 100, cursor));
    EXPECT_EQ(FMOD_RESULT(20), AudioClip::WWWSeek(handle, 101, cursor)) << "past the size told at open";
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioClip::WWWRead(handle, buffer, 1, &read, cursor));
    EXPECT_EQ(0u, read);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWRead(nullptr, buffer, 1, &read, cursor));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWSeek(nullptr, 0, cursor));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioClip::WWWClose(nullptr, cursor));
    EXPECT_EQ(FMOD_OK, AudioClip::WWWClose(handle, cursor));
}

// A file opened while its download runs has the download's estimate for its size; once the
// download is done, what arrived, whatever the estimate says.
TEST(AudioClipWebFileTest, AFinishedDownloadOpensAtTheSizeThatArrived)
{
    TestDownload download(std::vector<uint8_t>(100));
    // Larger than the 100 bytes that really exist, so the estimate and the true size cannot be
    // confused.
    download.m_Told = 250;
    const char* name = reinterpret_cast<const char*>(&download);
    // Opened anew on each pass, because the size is told at open: 250 while the download runs, 100
    // once it is done.
    for (const bool done : {false, true})
    {
        download.m_Done = done;
        unsigned int size = 0;
        void* handle = nullptr;
        void* cursor = nullptr;
        ASSERT_EQ(FMOD_OK, AudioClip::WWWOpen(name, 0, &size, &handle, &cursor));
        EXPECT_EQ(done ? 100u : 250u, size);
        EXPECT_EQ(FMOD_OK, AudioClip::WWWClose(handle, cursor));
    }
}

// Downloads that lie: no Ogg at all, the headers cut short, and files with bytes changed here and
// there (headers, page framing, packets) are decoded to their end under a 256 MiB ceiling: the
// decoder refuses them or ends, never looping on for ever.
TEST(WebOggStreamTest, DamagedDownloadsEndOrAreRefusedWithinTheirBytes)
{
    const std::vector<uint8_t> ogg =
        EncodeTestSound(MakeSine(440, 0.5f, 22050, 4 * 22050), 22050, TestSoundFormat::kOggVorbis);
    // Two inputs that need no random damage: 5000 equal bytes, and the first 60 bytes of the real
    // file.
    std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(5000, 0x4F), {ogg.begin(), ogg.begin() + 60}};
    // A fixed seed and wrapping unsigned arithmetic give the same damage in each run, so a failure
    // can be repeated.
    uint32_t seed = 7;
    for (int i = 0; i < 12; ++i)
    {
        std::vector<uint8_t> bytes = ogg;
        for (int flip = 0; flip < 8; ++flip)
        {
            seed = seed * 1664525u + 1013904223u;
            // The mask lies between 1 and 255 and is not 0, so each flip really changes the byte
            // it hits: a top byte of 0 gives 1, and 254 gives 255.
            bytes[seed % bytes.size()] ^= uint8_t(1 + (seed >> 24) % 255);
        }
        inputs.push_back(bytes);
    }
    // The ceiling is 256 * 2^20 bytes. The callable reports through its return value, 1 for a
    // stream that does not end and 0 otherwise, and the check is made outside it.
    const int result = RunUnderAddressSpaceCeiling(size_t(256) << 20,
                                                   [&]()
                                                   {
                                                       for (const std::vector<uint8_t>& bytes : inputs)
                                                       {
                                                           TestDownload download(bytes);
                                                           // Must be set before decoding: an unfinished
                                                           // download yields silence for as long as it is read,
                                                           // which would look like an endless stream.
                                                           download.m_Done = true;
                                                           WebOggStream stream(download);
                                                           // Refusing the headers is as good an outcome as
                                                           // decoding to the end.
                                                           if (!stream.ReadHeaders())
                                                               continue;
                                                           // Read counts frames, not floats, so the buffer is
                                                           // sized by the channel count the headers state,
                                                           // which damage may have changed.
                                                           std::vector<float> piece(4096 * size_t(stream.Channels()));
                                                           int reads = 0;
                                                           // The undamaged sound has 88200 frames, about 22
                                                           // reads, so 1000 reads can be reached only by a
                                                           // decoder that keeps going on its own.
                                                           while (stream.Read(piece.data(), 4096) && reads < 1000)
                                                               ++reads;
                                                           if (reads >= 1000)
                                                               return 1;
                                                       }
                                                       return 0;
                                                   });
    EXPECT_EQ(0, result);
}

TEST_F(AudioClipPlayTest, NothingLoadsOrPlaysWhileAudioIsDisabled)
{
    // Set before the manager wakes, so that it starts up with audio already disabled.
    m_Audio.m_DisableAudio = true;
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(m_Clip.ReadyToPlay());
    EXPECT_EQ(SoundHandle::kUnloaded, m_Clip.GetLoadState());
    // Reports success although nothing is loaded, so a true result here does not mean that the
    // clip can play.
    EXPECT_TRUE(m_Clip.LoadAudioData());
    EXPECT_EQ(nullptr, m_Clip.AllocateChannel(false, 0));
    // There is no sound to ask, so the frequency set in SetUp is returned.
    EXPECT_EQ(22050, m_Clip.GetFrequency()) << "the stored value";
}
} // namespace
