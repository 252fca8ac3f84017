// The sound manager: sounds loaded from a range of a resource file through counted handles,
// blocking or polled, disposed when their last handle goes and destroyed by the next update; and
// the ranges and files it refuses without keeping anything.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class SoundManagerTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_NOSOUND);
        m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, m_Audio.GetSoundManager());
        m_Wav = EncodeTestSound(MakeSine(440, 0.5f, 44100, 4410), 44100, TestSoundFormat::kWav16);
        // The clip's bytes between others, as a resource file holds several clips.
        const std::string bytes = std::string(64, 'a') + std::string(m_Wav.begin(), m_Wav.end()) + std::string(16, 'b');
        m_Resource.m_Source = m_Folder.WriteFile("sharedassets0.resource", bytes);
        m_Resource.m_Offset = 64;
        m_Resource.m_Size = m_Wav.size();
    }
    void TearDown() override
    {
        m_Audio.MainThreadCleanup();
        AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_ALSA);
    }
    SoundManager& Sounds() { return *m_Audio.GetSoundManager(); }
    // One update, within the bound of the waits below.
    bool UpdateOnce()
    {
        m_Audio.Update();
        std::this_thread::yield();
        return std::chrono::steady_clock::now() < m_Deadline;
    }
    // Updates until the kit's thread has opened every sound that loads (bounded).
    bool UpdateWhileLoading()
    {
        m_Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Sounds().GetLoadingCount() != 0)
            if (!UpdateOnce())
                return false;
        return true;
    }
    std::chrono::steady_clock::time_point m_Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);

    TemporaryFolder m_Folder;
    AudioManager m_Audio{kMemBaseObject, kCreateObjectDefault};
    std::vector<uint8_t> m_Wav;
    StreamedResource m_Resource;
};

TEST_F(SoundManagerTest, AHandleLoadsItsRangeAndTheLastOneDisposesIt)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE, 0);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(SoundHandle::kLoaded, handle->GetLoadState());
    EXPECT_EQ(4410u, handle->GetLengthPCM());
    EXPECT_EQ(44100.0f, handle->GetFrequency());
    EXPECT_EQ(1, handle->GetNumChannels());
    FMOD::Channel* channel = handle.CreateChannel(true).GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    bool paused = false;
    channel->getPaused(&paused);
    EXPECT_TRUE(paused);

    // Two clips of one range hold two instances; copies share one.
    SoundHandle other = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE, 0);
    EXPECT_NE(handle.Get(), other.Get());
    SoundHandle copy = handle;
    EXPECT_EQ(2u, Sounds().GetLiveCount());
    handle.Release();
    EXPECT_TRUE(copy.IsValid()) << "a copy still holds it";
    EXPECT_EQ(2u, Sounds().GetLiveCount());
    copy = other;
    EXPECT_EQ(2u, Sounds().GetLiveCount()) << "its voice still plays it";
    channel->stop();
    m_Audio.Update(); // the kit tells the channel of its voice's end, then the sound manager runs
    EXPECT_EQ(1u, Sounds().GetLiveCount()) << "its voice ended: disposed";
    EXPECT_EQ(0u, Sounds().GetDisposedCount()) << "and destroyed by the same update";
    SoundHandle unplayed = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE, 0);
    unplayed.Release();
    EXPECT_EQ(1u, Sounds().GetDisposedCount()) << "no voice: disposed with its last handle";
    Sounds().Update();
    EXPECT_EQ(0u, Sounds().GetDisposedCount());

    // Unloading the resource disposes what is left; the handles then read as empty.
    Sounds().UnloadResource(m_Resource);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_FALSE(other.IsValid());
    EXPECT_EQ(0u, Sounds().GetLiveCount());
    EXPECT_EQ(nullptr, other.CreateChannel(false));
    EXPECT_EQ("", m_Log.Text());
}

TEST_F(SoundManagerTest, ASoundOpenedWithoutBlockingLoadsOnTheKitsThreadPolledByTheUpdate)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESTREAM | FMOD_NONBLOCKING, 2);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(SoundHandle::kLoadingContainer, handle->GetLoadState());
    EXPECT_EQ(1u, Sounds().GetLoadingCount());
    ASSERT_TRUE(UpdateWhileLoading());
    EXPECT_EQ(SoundHandle::kLoaded, handle->GetLoadState());
    EXPECT_EQ(4410u, handle->GetLengthPCM());
    EXPECT_EQ(1u, Sounds().GetLiveCount());
    EXPECT_NE(nullptr, handle.CreateChannel(false));

    // A range past the file's end fails on the kit's thread: the load ends failed, and the failed
    // instance is disposed by the update after.
    StreamedResource past = m_Resource;
    past.m_Size = 100000;
    SoundHandle failing = Sounds().GetHandle(past, 0, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0);
    ASSERT_TRUE(failing.IsValid());
    // The handle, not the instance, is watched: the update that disposes the instance frees it.
    while (failing.IsValid())
        if (!UpdateOnce())
            break;
    EXPECT_FALSE(failing.IsValid()) << "failed and disposed";
    EXPECT_EQ(nullptr, failing.CreateChannel(false));

    // Its last handle gone while it loads, it is disposed once the load completes.
    SoundHandle dropped = Sounds().GetHandle(m_Resource, 0, FMOD_NONBLOCKING, 0);
    dropped.Release();
    EXPECT_EQ(1u, Sounds().GetLoadingCount());
    ASSERT_TRUE(UpdateWhileLoading());
    m_Audio.Update();
    EXPECT_EQ(1u, Sounds().GetLiveCount());
    EXPECT_EQ(0u, Sounds().GetDisposedCount());
    EXPECT_EQ("", m_Log.Text());
}

// Ranges past 32 bits were cut to their low words and read other bytes of the file.
TEST_F(SoundManagerTest, RangesTheKitCannotReadAndMissingFilesGiveEmptyHandles)
{
    const struct
    {
        const char* source;
        uint64_t offset, size;
        const char* text;
    } cases[] = {
        {nullptr, (1ull << 32) + 64, 0, "4 GB"},
        {nullptr, 64, (1ull << 32) + 100, "4 GB"},
        {nullptr, 64, 100000, "End of file"},
        {"missing.resource", 0, 0, "File not found. "},
        {nullptr, 0, 64, "Unsupported file or audio format. "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_Log.Clear();
        StreamedResource resource = m_Resource;
        if (c.source != nullptr)
            resource.m_Source = m_Folder.PathOf(c.source);
        resource.m_Offset = c.offset;
        resource.m_Size = c.size;
        const SoundHandle handle = Sounds().GetHandle(resource, 0, FMOD_CREATESAMPLE, 0);
        EXPECT_FALSE(handle.IsValid());
        EXPECT_NE(std::string::npos, m_Log.Text().find("Error: Cannot create FMOD::Sound instance for resource " +
                                                       resource.m_Source + ", ("))
            << m_Log.Text();
        EXPECT_NE(std::string::npos, m_Log.Text().find(c.text)) << m_Log.Text();
        EXPECT_EQ(0u, Sounds().GetLoadingCount() + Sounds().GetLiveCount() + Sounds().GetDisposedCount());
    }
}

// A sound whose last handle went while a voice played it was disposed and released at once, which
// cut the voice off.
TEST_F(SoundManagerTest, ASoundOutlivesItsLastHandleWhileAVoicePlaysIt)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, 0);
    FMOD::Channel* voice = handle.CreateChannel(false).GetFMODChannel();
    ASSERT_NE(nullptr, voice);
    handle.Release();
    m_Audio.Update();
    bool playing = false;
    voice->isPlaying(&playing);
    EXPECT_TRUE(playing);
    EXPECT_EQ(1u, Sounds().GetLiveCount());
    voice->stop();
    m_Audio.Update();
    EXPECT_EQ(0u, Sounds().GetLiveCount() + Sounds().GetDisposedCount());
}

TEST_F(SoundManagerTest, AStreamPlayingOnASecondVoiceOpensItsRangeAgain)
{
    SoundHandle clip = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESTREAM, SoundManager::kOneSoundPerChannel);
    ASSERT_TRUE(clip.IsValid());
    SoundHandle::Instance* first = clip.Get();
    FMOD::Channel* one = clip.CreateChannel(false).GetFMODChannel();
    ASSERT_NE(nullptr, one);
    // The second voice gets a sound of its own, and the clip's handle the newest instance.
    FMOD::Channel* two = clip.CreateChannel(false).GetFMODChannel();
    ASSERT_NE(nullptr, two);
    EXPECT_NE(first, clip.Get());
    EXPECT_EQ(2u, Sounds().GetLiveCount());
    bool playing = false;
    one->isPlaying(&playing);
    EXPECT_TRUE(playing) << "the first voice goes on";
    FMOD::Sound* sound = nullptr;
    one->getCurrentSound(&sound);
    FMOD::Sound* other = nullptr;
    two->getCurrentSound(&other);
    EXPECT_NE(sound, other);
    // The older instance, with no handle left, goes when its voice ends.
    Sounds().Update();
    EXPECT_EQ(2u, Sounds().GetLiveCount());
    one->stop();
    m_Audio.Update();
    EXPECT_EQ(1u, Sounds().GetLiveCount());
    EXPECT_TRUE(clip.IsValid());
    two->isPlaying(&playing);
    EXPECT_TRUE(playing);
    EXPECT_EQ("", m_Log.Text());
}

// A position the kit is not ready for (a stream that has not begun to fill from its last seek)
// is taken by a later update: the call answers FMOD_OK, the voice stays where it was while the
// stream thread is held, then moves once the stream fills again. Milliseconds go the same way.
TEST_F(SoundManagerTest, APositionTheStreamIsNotReadyForIsTakenAtALaterUpdate)
{
    SoundHandle clip = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESTREAM, SoundManager::kOneSoundPerChannel);
    ASSERT_TRUE(clip.IsValid());
    // Paused, so that the short clip never ends under the test.
    SoundChannel channel = clip.CreateChannel(true);
    FMOD::Channel* voice = channel.GetFMODChannel();
    ASSERT_NE(nullptr, voice);
    FMOD::System* system = m_Audio.GetFMODSystem();
    uint32_t at = 0;
    const auto takenAt = [&](uint32_t frames)
    {
        m_Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (voice->getPosition(&at); at != frames; voice->getPosition(&at))
            if (!UpdateOnce())
                return false;
        return true;
    };
    const struct
    {
        bool milliseconds;
        uint32_t held, asked, expected;
    } seeks[] = {{false, 1000, 3000, 3000}, {true, 500, 50, 2205}};
    for (const auto& seek : seeks)
    {
        SCOPED_TRACE(seek.milliseconds ? "milliseconds" : "frames");
        // A seek of its own the stream thread has begun to fill.
        m_Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (voice->setPosition(seek.held) != FMOD_OK)
            ASSERT_TRUE(UpdateOnce());
        system->lockStreams();
        ASSERT_EQ(FMOD_OK, voice->setPosition(seek.held)) << "the same place is no new seek";
        EXPECT_EQ(FMOD_ERR_NOTREADY, voice->setPosition(seek.expected));
        EXPECT_EQ(FMOD_OK, seek.milliseconds ? channel->SetPositionMS(seek.asked) : channel->setPosition(seek.asked));
        m_Audio.Update();
        voice->getPosition(&at);
        EXPECT_EQ(seek.held, at) << "taken while the stream was held";
        system->unlockStreams();
        EXPECT_TRUE(takenAt(seek.expected)) << "never taken; at " << at;
    }
    EXPECT_EQ("", m_Log.Text());
}

TEST_F(SoundManagerTest, AClipsSubSoundIsTakenFromItsResourceBank)
{
    const std::vector<uint8_t> second =
        EncodeTestSound(MakeSine(220, 0.5f, 22050, 1234), 22050, TestSoundFormat::kOggVorbis);
    const std::vector<uint8_t> bank = MakeTestSoundBank({m_Wav, second});
    StreamedResource resource;
    resource.m_Source = m_Folder.WriteFile("bank.resource", std::string(bank.begin(), bank.end()));
    resource.m_Size = bank.size();
    const struct
    {
        int index;
        FMOD_MODE mode;
        uint32_t frames;
        float frequency;
    } cases[] = {
        {0, FMOD_CREATESAMPLE, 4410, 44100},
        {1, FMOD_CREATESAMPLE, 1234, 22050},
        {1, FMOD_CREATESTREAM, 1234, 22050},
        {1, FMOD_CREATECOMPRESSEDSAMPLE | FMOD_NONBLOCKING, 1234, 22050},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        SoundHandle handle = Sounds().GetHandle(resource, c.index, c.mode, 0);
        ASSERT_TRUE(handle.IsValid());
        ASSERT_TRUE(UpdateWhileLoading());
        EXPECT_EQ(SoundHandle::kLoaded, handle->GetLoadState());
        EXPECT_EQ(c.frames, handle->GetLengthPCM());
        EXPECT_EQ(c.frequency, handle->GetFrequency());
        EXPECT_NE(nullptr, handle.CreateChannel(true));
    }
    EXPECT_EQ("", m_Log.Text());
}

// Voices asked for while their sound loads wait with their settings and start with them when it
// is ready; one stopped while waiting never starts and reads as empty; a sound whose waiting
// voices were all stopped goes once it has loaded.
TEST_F(SoundManagerTest, VoicesAskedForWhileTheSoundLoadsStartWithTheirSettingsWhenItIsReady)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0);
    ASSERT_EQ(SoundHandle::kLoadingContainer, handle->GetLoadState());
    SoundChannel waiting = handle.CreateChannel(true);
    ASSERT_TRUE(waiting.IsValid());
    EXPECT_TRUE(waiting->IsPending());
    waiting->setMode(FMOD_LOOP_NORMAL);
    // The milliseconds after the samples: only the milliseconds count (50 ms: 2205 frames).
    waiting->setPosition(1000);
    waiting->SetPositionMS(50);
    uint32_t milliseconds = 0;
    waiting->GetPositionMS(&milliseconds);
    EXPECT_EQ(50u, milliseconds);
    waiting->setMute(true);
    waiting->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 1, 7);
    waiting->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 2, 9);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, waiting->setDelay(FMOD_DELAYTYPE_END_MS, 0, 5));
    waiting->setVolume(0.5f);
    waiting->setPitch(0.5f);
    waiting->setPaused(false);
    bool playing = false;
    waiting->isPlaying(&playing);
    EXPECT_TRUE(playing) << "a waiting voice counts as playing";
    SoundChannel stopped = handle.CreateChannel(false);
    ASSERT_TRUE(stopped.IsValid());
    stopped->stop();
    SoundHandle unwanted = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0);
    SoundChannel given = unwanted.CreateChannel(false);
    given->stop();

    ASSERT_TRUE(UpdateWhileLoading());
    FMOD::Channel* voice = waiting.GetFMODChannel();
    ASSERT_NE(nullptr, voice) << "started with the sound";
    float volume = 0, pitch = 0;
    bool paused = true;
    FMOD_MODE mode = 0;
    uint32_t position = 0;
    voice->getVolume(&volume);
    voice->getPitch(&pitch);
    voice->getPaused(&paused);
    voice->getMode(&mode);
    voice->getPosition(&position);
    EXPECT_EQ(0.5f, volume);
    EXPECT_EQ(0.5f, pitch);
    EXPECT_FALSE(paused);
    EXPECT_NE(0u, mode & FMOD_LOOP_NORMAL);
    EXPECT_GE(position, 2205u);
    EXPECT_LT(position, 4410u);
    bool muted = false;
    voice->getMute(&muted);
    EXPECT_TRUE(muted);
    unsigned high = 0, low = 0;
    voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_END, &high, &low);
    EXPECT_EQ(std::make_pair(1u, 7u), std::make_pair(high, low));
    voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, &high, &low);
    EXPECT_EQ(std::make_pair(2u, 9u), std::make_pair(high, low));
    EXPECT_FALSE(stopped.IsValid()) << "stopped while it waited: never started, let go";
    EXPECT_FALSE(unwanted.IsValid()) << "every voice it was asked for was stopped: disposed";
    EXPECT_TRUE(handle.IsValid());

    // A bound voice that ends is let go by the next update.
    waiting->stop();
    m_Audio.Update();
    EXPECT_FALSE(waiting.IsValid());
    EXPECT_EQ(0u, Sounds().GetChannelCount());
    EXPECT_EQ("", m_Log.Text());
}

// Settings a waiting voice was given reach its kit voice within the kit's ranges when it starts
// (kept as given meanwhile); a velocity given without a place is kept but not given.
TEST_F(SoundManagerTest, AWaitingVoicesThreeDSettingsReachItsVoiceWithinTheKitsRanges)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0);
    SoundChannel waiting = handle.CreateChannel(true);
    ASSERT_TRUE(waiting.IsValid() && waiting->IsPending());
    const FMOD_VECTOR velocity = {1, 2, 3};
    EXPECT_EQ(FMOD_OK, waiting->set3DAttributes(nullptr, &velocity));
    EXPECT_EQ(FMOD_OK, waiting->set3DPanLevel(3));
    EXPECT_EQ(FMOD_OK, waiting->set3DSpread(500));
    EXPECT_EQ(FMOD_OK, waiting->setPan(-9));
    EXPECT_EQ(FMOD_OK, waiting->set3DDopplerLevel(-1));
    EXPECT_EQ(FMOD_OK, waiting->set3DMinMaxDistance(-1, -5));
    const FMOD_VECTOR facing = {0, 0, -1};
    EXPECT_EQ(FMOD_OK, waiting->set3DConeOrientation(&facing));
    EXPECT_EQ(FMOD_OK, waiting->set3DConeSettings(30, 60, 0.5f));
    bool isVirtual = false;
    waiting->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual) << "not started yet";
    ASSERT_TRUE(UpdateWhileLoading());
    FMOD::Channel* voice = waiting.GetFMODChannel();
    ASSERT_NE(nullptr, voice);
    FMOD_VECTOR given = {9, 9, 9};
    float level = 0, spread = 0, pan = 0, doppler = 9, minimum = 9, maximum = 9;
    voice->get3DAttributes(nullptr, &given);
    voice->get3DPanLevel(&level);
    voice->get3DSpread(&spread);
    voice->getPan(&pan);
    voice->get3DDopplerLevel(&doppler);
    voice->get3DMinMaxDistance(&minimum, &maximum);
    EXPECT_EQ(0.0f, given.x + given.y + given.z);
    EXPECT_EQ(1.0f, level);
    EXPECT_EQ(360.0f, spread);
    EXPECT_EQ(-1.0f, pan);
    EXPECT_EQ(0.0f, doppler);
    EXPECT_EQ(0.0f, minimum);
    EXPECT_EQ(0.0f, maximum);
    FMOD_VECTOR orientation = {};
    float inside = 0, outside = 0, outsideVolume = 0;
    waiting->get3DConeOrientation(&orientation);
    voice->get3DConeSettings(&inside, &outside, &outsideVolume);
    EXPECT_EQ(-1.0f, orientation.z);
    EXPECT_EQ(std::make_tuple(30.0f, 60.0f, 0.5f), std::make_tuple(inside, outside, outsideVolume));
    EXPECT_EQ("", m_Log.Text()) << "nothing the kit refused";
}

// A bound channel learns of its voice's end from the kit's update, which calls it back with the
// channel's own record as the voice's user data; the sound manager's update alone does not look.
TEST_F(SoundManagerTest, TheKitTellsABoundChannelOfItsVoicesEnd)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE, 0);
    SoundChannel channel = handle.CreateChannel(false);
    FMOD::Channel* voice = channel.GetFMODChannel();
    ASSERT_NE(nullptr, voice);
    void* data = nullptr;
    voice->getUserData(&data);
    const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(data);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(channel.Get(), record->m_Owner);
    EXPECT_STREQ("SoundChannelInstance", record->m_TypeName);
    EXPECT_EQ(SoundUserDataGeneric::GetUserDataType("SoundChannelInstance"), record->m_Type);
    EXPECT_NE(SoundUserDataGeneric::GetUserDataType("SoundHandle::Instance"), record->m_Type);

    voice->stop();
    Sounds().Update();
    EXPECT_TRUE(channel.IsValid()) << "not told yet";
    EXPECT_EQ(1u, Sounds().GetChannelCount());
    m_Audio.Update();
    EXPECT_FALSE(channel.IsValid()) << "told by the kit: let go";
    EXPECT_EQ(0u, Sounds().GetChannelCount());
    voice->getUserData(&data);
    EXPECT_EQ(nullptr, data) << "the ended voice points at nothing";
    EXPECT_EQ("", m_Log.Text());
}

class SoundManagerOneVoiceTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        m_Audio.m_VirtualVoiceCount = 1;
        m_Audio.m_RealVoiceCount = 1;
        SoundManagerTest::SetUp();
    }
};

// A voice that the kit could not start when its sound came in stayed waiting for good: the
// waiting voices of a loaded sound were never tried again.
TEST_F(SoundManagerOneVoiceTest, AWaitingVoiceTheKitCouldNotStartIsTriedAgainEachUpdate)
{
    // The one voice the kit has, taken by a sound that matters more.
    SoundHandle loud = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, 0);
    SoundChannel blocker = loud.CreateChannel(true);
    ASSERT_NE(nullptr, blocker.GetFMODChannel());
    blocker->setPriority(0);
    blocker->setPaused(false);

    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0);
    SoundChannel waiting = handle.CreateChannel(true);
    waiting->setVolume(0.25f);
    waiting->setPaused(false);
    ASSERT_TRUE(UpdateWhileLoading());
    EXPECT_EQ(nullptr, waiting.GetFMODChannel()) << "no voice free";
    ASSERT_TRUE(waiting.IsValid());
    for (int i = 0; i < 5; ++i)
        m_Audio.Update();
    EXPECT_EQ(nullptr, waiting.GetFMODChannel());
    EXPECT_EQ(std::vector<std::string>{"Ran out of virtual channels. Sound will not be played."},
              [&]
              {
                  std::vector<std::string> messages;
                  for (const LogCapture::Line& line : m_Log.Lines())
                      messages.push_back(line.text.substr(0, line.text.find('\n')));
                  return messages;
              }())
        << "said once, not at every update";

    blocker->stop();
    m_Audio.Update();
    FMOD::Channel* voice = waiting.GetFMODChannel();
    ASSERT_NE(nullptr, voice) << "tried again once a voice was free";
    float volume = 0;
    bool paused = true;
    voice->getVolume(&volume);
    voice->getPaused(&paused);
    EXPECT_EQ(0.25f, volume);
    EXPECT_FALSE(paused);
}

// A channel or the sound manager called from another thread says so, with the operation's
// signature, as an error; the call still does what it was asked.
TEST_F(SoundManagerTest, AnotherThreadsCallIsToldWithItsSignatureAndStillRuns)
{
    SoundHandle handle = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0);
    SoundChannel waiting = handle.CreateChannel(true);
    ASSERT_TRUE(waiting.IsValid());
    EXPECT_EQ("", m_Log.Text()) << "the main thread's calls are quiet";
    std::thread other(
        [&]
        {
            waiting->setVolume(0.25f);
            Sounds().UnloadResource(StreamedResource());
        });
    other.join();
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_EQ("Function FMOD_RESULT SoundChannelInstance::setVolume(float) may only be called from main thread!",
              lines[0].text.substr(0, lines[0].text.find('\n')));
    EXPECT_EQ("Function void SoundManager::UnloadResource(const StreamedResource&) may only be called from main "
              "thread!",
              lines[1].text.substr(0, lines[1].text.find('\n')));
    float volume = 0;
    waiting->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    waiting->stop();
    ASSERT_TRUE(UpdateWhileLoading());
}
} // namespace

// A kit sound carries its instance's record as user data; an instance counts the kit's memory of
// its sound while loaded and its own record always, and, asked for its ring, every instance made
// for the same clip (a stream's second voice opens one); the creation hooks do nothing.
TEST_F(SoundManagerTest, AnInstanceIsItsSoundsUserDataAndCountsTheMemoryOfItsRing)
{
    SoundHandle sample = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESAMPLE, 0);
    ASSERT_TRUE(sample.IsValid());
    EXPECT_EQ(sample.Get(), SoundHandle::Instance::FromFMODSound(sample->GetSound()));
    const uint32_t one = sample->GetMemoryInfo(false);
    EXPECT_GE(one, 4410u * sizeof(float)) << "its decoded samples";
    EXPECT_EQ(one, sample->GetMemoryInfo(true)) << "alone in its ring";

    SoundHandle stream = Sounds().GetHandle(m_Resource, 0, FMOD_CREATESTREAM, SoundManager::kOneSoundPerChannel);
    ASSERT_TRUE(stream.IsValid());
    SoundHandle first = stream;
    ASSERT_NE(nullptr, stream.CreateChannel(false).GetFMODChannel());
    ASSERT_NE(nullptr, stream.CreateChannel(false).GetFMODChannel());
    ASSERT_NE(first.Get(), stream.Get());
    EXPECT_EQ(first->GetMemoryInfo(false) + stream->GetMemoryInfo(false), stream->GetMemoryInfo(true));
    EXPECT_EQ(stream->GetMemoryInfo(true), first->GetMemoryInfo(true));
    first.Release();
    Sounds().Update();

    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, SoundManager::OnCreateSoundPushAllocation(nullptr));
    EXPECT_EQ(FMOD_OK, SoundManager::OnCreateSoundPopAllocation());
    EXPECT_EQ("", m_Log.Text());
}

// An instance made elsewhere is taken in as a clip's: loaded at once when opened blocking, polled
// otherwise; without one nothing is taken in.
TEST_F(SoundManagerTest, AnInstanceMadeElsewhereIsTakenInOrGivesTheOneThatPlaysItsSound)
{
    EXPECT_FALSE(Sounds().GetHandleFromFMODSound(nullptr, 0, nullptr).IsValid());
    SoundHandle::Instance* made = SoundManager::LoadFMODSound(m_Audio.GetFMODSystem(), m_Resource, FMOD_CREATESAMPLE);
    ASSERT_NE(nullptr, made);
    SoundHandle adopted = Sounds().GetHandleFromFMODSound(made, 0, nullptr);
    ASSERT_TRUE(adopted.IsValid());
    EXPECT_EQ(SoundHandle::kLoaded, adopted->GetLoadState());
    EXPECT_EQ(4410u, adopted->GetLengthPCM());
    EXPECT_EQ(adopted.Get(), SoundHandle::Instance::FromFMODSound(adopted->GetSound()));
    EXPECT_NE(nullptr, adopted.CreateChannel(true).GetFMODChannel());

    SoundHandle::Instance* polled =
        SoundManager::LoadFMODSound(m_Audio.GetFMODSystem(), m_Resource, FMOD_CREATESAMPLE | FMOD_NONBLOCKING);
    ASSERT_NE(nullptr, polled);
    SoundHandle later = Sounds().GetHandleFromFMODSound(polled, 0, nullptr);
    ASSERT_TRUE(later.IsValid());
    ASSERT_TRUE(UpdateWhileLoading());
    EXPECT_EQ(SoundHandle::kLoaded, later->GetLoadState());
    EXPECT_EQ(4410u, later->GetLengthPCM());
    EXPECT_EQ("", m_Log.Text());
}
