// Audio source playback: a played source's voice waits for the manager's next update and then
// starts at once, at a DSP time or after a delay; pause, stop and one-shots; the seconds a script
// gives that are no time; and voices heard from where their source stands beside the listener.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

class AudioSourcePlaybackTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        ASSERT_TRUE(m_Manager.Start());
        m_Audio = m_Manager.Get();
        m_Clip = m_Manager.MakeSineClip(m_Folder.PathOf("clip.resource"), 48000);
        m_Source = Make<AudioSource>();
        m_Source->Reset();
        m_Source->m_AudioClip = m_Clip;
    }
    void TearDown() override
    {
        DestroySingleObject(m_Source);
        DestroySingleObject(m_Clip);
        m_Manager.Stop();
        RuntimeStartupTest::TearDown();
    }
    static bool Paused(FMOD::Channel* channel)
    {
        bool paused = false;
        channel->getPaused(&paused);
        return paused;
    }
    static uint64_t Delay(FMOD::Channel* channel)
    {
        uint64_t start = 0;
        channel->getDelay(&start);
        return start;
    }

    TemporaryFolder m_Folder;
    AudioTestManager m_Manager;
    AudioManager* m_Audio = nullptr;
    AudioClip* m_Clip = nullptr;
    AudioSource* m_Source = nullptr;
};

TEST_F(AudioSourcePlaybackTest, APlayedVoiceStartsOnTheNextUpdateWhenItsScheduleSays)
{
    m_Source->m_Volume = 0.25f;
    m_Source->Play();
    FMOD::Channel* channel = m_Source->GetChannel();
    ASSERT_NE(nullptr, channel);
    EXPECT_TRUE(Paused(channel)) << "held until the update";
    float volume = 0;
    channel->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    // The source's own dry group, under its wet group, under the group the listener's volume reaches.
    FMOD::ChannelGroup* group = nullptr;
    FMOD::ChannelGroup* wet = nullptr;
    FMOD::ChannelGroup* parent = nullptr;
    channel->getChannelGroup(&group);
    ASSERT_NE(nullptr, group);
    group->getParentGroup(&wet);
    ASSERT_NE(nullptr, wet);
    wet->getParentGroup(&parent);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), parent);
    m_Audio->Update();
    EXPECT_FALSE(Paused(channel));
    EXPECT_EQ(0u, Delay(channel)) << "time 0 is no delay";
    EXPECT_TRUE(m_Source->IsPlaying());

    // A delay counts from the clock the update read; it is at most that update's clock read.
    m_Source->Play(0.5);
    const uint64_t before = m_Audio->GetRealDSPTime();
    m_Audio->Update();
    const uint64_t after = m_Audio->GetRealDSPTime();
    EXPECT_GE(Delay(m_Source->GetChannel()), before + 24000);
    EXPECT_LE(Delay(m_Source->GetChannel()), after + 24000);

    // An absolute time lands after the ticks spent paused.
    m_Source->PlayScheduled(2.0);
    m_Audio->Update();
    EXPECT_EQ(96000u, Delay(m_Source->GetChannel()));

    // NaN and infinite times start at once.
    for (double time : {std::nan(""), -std::numeric_limits<double>::infinity()})
    {
        m_Source->PlayScheduled(time);
        m_Audio->Update();
        EXPECT_EQ(0u, Delay(m_Source->GetChannel()));
    }
}

TEST_F(AudioSourcePlaybackTest, PauseStopOneShotsAndPositions)
{
    m_Source->Play();
    m_Audio->Update();
    FMOD::Channel* channel = m_Source->GetChannel();
    m_Source->Pause();
    EXPECT_TRUE(Paused(channel));
    m_Source->UnPause();
    EXPECT_FALSE(Paused(channel));

    // Seconds that are no time are 0.
    const struct
    {
        double seconds;
        uint32_t frame;
    } positions[] = {{0.5, 24000}, {-1, 0}, {std::nan(""), 0}, {0.25, 12000}};
    for (const auto& p : positions)
    {
        m_Source->Pause();
        m_Source->SetSecPosition(p.seconds);
        uint32_t frame = 1;
        channel->getPosition(&frame);
        EXPECT_EQ(p.frame, frame) << p.seconds;
    }

    // Played again while paused: the same voice goes on.
    m_Source->Pause();
    m_Source->Play();
    EXPECT_EQ(channel, m_Source->GetChannel());
    EXPECT_FALSE(Paused(channel));

    // Played twice before the update: the waiting voice is started, no second one.
    m_Source->Stop();
    int before = 0;
    m_Audio->GetFMODSystem()->getChannelsPlaying(&before);
    m_Source->Play();
    FMOD::Channel* waiting = m_Source->GetChannel();
    m_Source->Play();
    EXPECT_EQ(waiting, m_Source->GetChannel());
    EXPECT_FALSE(Paused(waiting));
    int after = 0;
    m_Audio->GetFMODSystem()->getChannelsPlaying(&after);
    EXPECT_EQ(before + 1, after);
    m_Audio->Update();

    // Stopped: the voice ends and a pending schedule is dropped.
    m_Source->Play();
    FMOD::Channel* pending = m_Source->GetChannel();
    m_Source->Stop();
    bool playing = true;
    pending->isPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(m_Source->IsPlaying());
    m_Audio->Update();
    EXPECT_EQ(nullptr, m_Source->GetChannel());

    // A one-shot plays at once on a voice of its own, not looping.
    m_Source->m_Loop = true;
    m_Audio->GetFMODSystem()->getChannelsPlaying(&before);
    m_Source->PlayOneShot(*m_Clip, 0.5f);
    m_Audio->GetFMODSystem()->getChannelsPlaying(&after);
    EXPECT_EQ(before + 1, after);
    EXPECT_EQ(nullptr, m_Source->GetChannel()) << "the source's own voice is not the one-shot's";
}

TEST_F(AudioSourcePlaybackTest, VoicesAreHeardFromWhereTheirSourceStandsBesideTheListener)
{
    GameObject& ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    GameObject& speaker = CreateGameObject("Speaker", "Transform", "AudioSource", nullptr);
    AudioSource& source = *speaker.QueryComponent<AudioSource>();
    source.m_AudioClip = m_Clip;
    source.m_Loop = true;
    source.SetSpatialBlendMix(1); // a reset source plays as 2D
    speaker.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10, 0, 0));
    source.Play();
    m_Audio->Update();
    FMOD::Channel* voice = source.GetChannel();
    ASSERT_NE(nullptr, voice);
    const struct
    {
        Vector3f listener, speaker;
        float left, right;
    } places[] = {
        {{0, 0, 0}, {10, 0, 0}, 0.0f, 0.1f},   // ten units to the right of the listener
        {{10, 0, -5}, {10, 0, 0}, 0.2f, 0.2f}, // the listener moved: five units ahead
        {{10, 0, -5}, {8, 0, -5}, 0.5f, 0.0f}, // the source moved: two units to the left
    };
    for (const auto& place : places)
    {
        ear.QueryComponent<Transform>()->SetLocalPosition(place.listener);
        speaker.QueryComponent<Transform>()->SetLocalPosition(place.speaker);
        m_Audio->Update();
        EXPECT_NEAR(place.left, voice->GetGain(0), 1e-5);
        EXPECT_NEAR(place.right, voice->GetGain(1), 1e-5);
    }
    FMOD_VECTOR at = {};
    voice->get3DAttributes(&at, nullptr);
    EXPECT_EQ(8.0f, at.x);
    // A one-shot plays beside the main voice; destroying the source ends both.
    source.PlayOneShot(*m_Clip, 1.0f);
    m_Audio->Update();
    int playing = 0;
    m_Audio->GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(2, playing);
    DestroyObjectHighLevel(&speaker);
    DestroyObjectHighLevel(&ear);
    m_Audio->GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(0, playing) << "a destroyed source stops its voices";
}

// A clip that loads in the background gave no voice until it had loaded, so a source played
// before then stayed silent for good: its voice now waits with the source's settings.
TEST_F(AudioSourcePlaybackTest, ASourcePlayedWhileItsClipLoadsInTheBackgroundIsHeardOnceItHasLoaded)
{
    AudioClip* clip = m_Manager.MakeSineClip(m_Folder.PathOf("background.resource"), 48000, true);
    m_Source->m_AudioClip = clip;
    m_Source->m_Volume = 0.5f;
    m_Source->m_Loop = true;
    m_Source->Play();
    ASSERT_TRUE(m_Source->GetSoundChannel().IsValid()) << "a voice that waits for its sound";
    EXPECT_TRUE(m_Source->IsPlaying());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_Source->GetChannel() == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        m_Audio->Update();
        std::this_thread::yield();
    }
    FMOD::Channel* voice = m_Source->GetChannel();
    ASSERT_NE(nullptr, voice) << "never started";
    float volume = 0;
    FMOD_MODE mode = 0;
    voice->getVolume(&volume);
    voice->getMode(&mode);
    EXPECT_EQ(0.5f, volume);
    EXPECT_NE(0u, mode & FMOD_LOOP_NORMAL);
    EXPECT_FALSE(Paused(voice)) << "the manager's update started it";
    EXPECT_TRUE(m_Source->IsPlaying());
    m_Source->Stop();
    DestroySingleObject(clip);
}
// AudioSource.isPlaying answered true while the source was paused (by its script, by the
// listener's pause or the application's): a paused voice is not playing, and a scheduled source
// or one with one-shots counts as playing only while its script has not paused it.
TEST_F(AudioSourcePlaybackTest, APausedSourceIsNotPlayingWhateverPausedIt)
{
    m_Source->m_Loop = true;
    m_Source->Play();
    EXPECT_TRUE(m_Source->IsPlaying()) << "scheduled, its voice held until the update";
    m_Source->Pause();
    EXPECT_FALSE(m_Source->IsPlaying()) << "scheduled, then paused by its script";
    m_Source->UnPause();
    EXPECT_TRUE(m_Source->IsPlaying()) << "scheduled and unpaused";
    m_Audio->Update();
    ASSERT_NE(nullptr, m_Source->GetChannel());
    EXPECT_TRUE(m_Source->IsPlaying()) << "started by the update";

    const struct
    {
        const char* what;
        std::function<void()> pause, resume;
    } pauses[] = {
        {"the script's pause", [&] { m_Source->Pause(); }, [&] { m_Source->UnPause(); }},
        {"the listener's pause", [&] { m_Audio->SetListenerPause(true); }, [&] { m_Audio->SetListenerPause(false); }},
        {"the application's pause", [&] { m_Audio->SetApplicationPause(true); },
         [&] { m_Audio->SetApplicationPause(false); }},
    };
    for (const auto& p : pauses)
    {
        SCOPED_TRACE(p.what);
        p.pause();
        EXPECT_FALSE(m_Source->IsPlaying());
        p.resume();
        EXPECT_TRUE(m_Source->IsPlaying());
    }

    // A source with only a one-shot plays while its script has not paused it.
    m_Source->Stop();
    EXPECT_FALSE(m_Source->IsPlaying());
    m_Source->PlayOneShot(*m_Clip, 1.0f);
    EXPECT_TRUE(m_Source->IsPlaying());
    m_Source->Pause();
    EXPECT_FALSE(m_Source->IsPlaying());
    m_Source->UnPause();
    EXPECT_TRUE(m_Source->IsPlaying());
    m_Source->Stop();
    EXPECT_FALSE(m_Source->IsPlaying());
}

// A script's AudioClip.SetData of NaN (or infinities) made the whole mix NaN from the source's
// first block on, and so every other sound too: the bad samples are stored and heard as silence,
// and a second source beside it is heard in every frame.
TEST_F(AudioSourcePlaybackTest, AClipsNaNAndInfiniteSamplesFromSetDataAreSilenceInTheMix)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    std::vector<float> level(48000, 0.25f);
    for (size_t i = 1; i < level.size(); i += 4)
        level[i] = bad[(i / 4) % 3];
    ASSERT_TRUE(m_Clip->SetData(level.data(), uint32_t(level.size()), 0));
    std::vector<float> stored(8, 1.0f);
    ASSERT_TRUE(m_Clip->GetData(stored.data(), uint32_t(stored.size()), 0));
    EXPECT_EQ(std::vector<float>({0.25f, 0.0f, 0.25f, 0.25f, 0.25f, 0.0f, 0.25f, 0.25f}), stored);
    AudioClip* steady = m_Manager.MakeSineClip(m_Folder.PathOf("steady.resource"), 48000);
    const std::vector<float> half(48000, 0.5f);
    ASSERT_TRUE(steady->SetData(half.data(), uint32_t(half.size()), 0));
    AudioSource* beside = Make<AudioSource>();
    beside->Reset();
    beside->m_AudioClip = steady;
    m_Source->m_Loop = beside->m_Loop = true;
    m_Source->Play();
    beside->Play();
    m_Audio->Update();
    FMOD::System* system = m_Audio->GetFMODSystem();
    for (int block = 0; block < 4; ++block)
    {
        std::vector<float> mixed(2 * 512);
        system->lockDSP();
        system->MixBlock(mixed.data(), 512);
        system->unlockDSP();
        for (size_t i = 0; i < mixed.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(mixed[i])) << "block " << block << " sample " << i;
            ASSERT_GE(mixed[i], 0.5f) << "block " << block << " sample " << i;
        }
    }
    DestroySingleObject(beside);
    DestroySingleObject(steady);
}

// The 3D settings a script gives a source, heard in the mix: a clip of one constant level shows
// each side's gain in every mixed frame. The listener stands at the origin facing ahead; the
// source ten units to its right.
TEST_F(AudioSourcePlaybackTest, PanBlendDistancesAndSpreadAreHeardInTheMix)
{
    std::vector<float> level(48000, 0.5f);
    ASSERT_TRUE(m_Clip->SetData(level.data(), uint32_t(level.size()), 0));
    GameObject& ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    GameObject& speaker = CreateGameObject("Speaker", "Transform", "AudioSource", nullptr);
    speaker.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10, 0, 0));
    AudioSource& source = *speaker.QueryComponent<AudioSource>();
    source.m_AudioClip = m_Clip;
    source.m_Loop = true;
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    FMOD::System* system = m_Audio->GetFMODSystem();
    const auto mixed = [&]
    {
        m_Audio->Update();
        std::vector<float> block(2 * 64);
        system->lockDSP();
        system->MixBlock(block.data(), 64);
        system->unlockDSP();
        return std::make_pair(block[126], block[127]);
    };
    const struct
    {
        const char* what;
        float blend, pan, minDistance, maxDistance, spread;
        float left, right;
    } cases[] = {
        {"a reset source plays as 2D", 0, 0, 1, 500, 0, 0.5f, 0.5f},
        {"panned left", 0, -1, 1, 500, 0, 0.5f, 0},
        {"panned past the left", 0, -7, 1, 500, 0, 0.5f, 0},
        {"3D: attenuated and on the right", 1, -1, 1, 500, 0, 0, 0.05f},
        {"spread 180: alike on both sides", 1, 0, 1, 500, 180, 0.05f, 0.05f},
        {"spread 360: the other side", 1, 0, 1, 500, 360, 0.05f, 0},
        {"spread past 360", 1, 0, 1, 500, 1000, 0.05f, 0},
        {"within the minimum distance", 1, 0, 10, 500, 0, 0, 0.5f},
        {"no cut-off at the maximum distance", 1, 0, 1, 5, 0, 0, 0.05f},
        {"a maximum below the minimum is the minimum", 1, 0, 10, 5, 0, 0, 0.5f},
        {"halfway 3D", 0.5f, 0, 1, 500, 0, 0.1375f, 0.275f},
        {"blend past 1", 3, 0, 1, 500, 0, 0, 0.05f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        source.SetSpatialBlendMix(c.blend);
        source.SetStereoPan(c.pan);
        source.SetMaxDistance(1000);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        source.SetSpread(c.spread);
        const auto [left, right] = mixed();
        EXPECT_NEAR(c.left, left, 1e-5);
        EXPECT_NEAR(c.right, right, 1e-5);
    }
    // Linear rolloff: silent at the maximum distance, 20, so at 10 units (10 past the minimum of
    // 19) at 10/19; the inverse law gives 1/10. The voice goes on looping either way.
    source.SetSpatialBlendMix(1);
    source.SetSpread(0);
    source.SetMinDistance(1);
    source.SetMaxDistance(20);
    source.SetRolloffMode(1);
    EXPECT_NEAR(0.5f * 10 / 19, mixed().second, 1e-5);
    source.SetRolloffMode(0);
    EXPECT_NEAR(0.05f, mixed().second, 1e-5);
    FMOD_MODE mode = 0;
    source.GetChannel()->getMode(&mode);
    EXPECT_NE(0u, mode & FMOD_LOOP_NORMAL);
    source.SetMaxDistance(500);
    EXPECT_EQ(-1.0f, (source.SetStereoPan(-7), source.GetStereoPan()));
    EXPECT_EQ(360.0f, (source.SetSpread(1000), source.GetSpread()));
    EXPECT_EQ(5.0f, (source.SetDopplerLevel(9), source.GetDopplerLevel()));

    // The listener's volume: heard through it, or past it.
    source.SetSpatialBlendMix(0);
    source.SetStereoPan(0);
    m_Audio->SetVolume(0.25f);
    EXPECT_NEAR(0.125f, mixed().first, 1e-5);
    source.SetIgnoreListenerVolume(true);
    EXPECT_NEAR(0.5f, mixed().first, 1e-5);
    source.SetIgnoreListenerVolume(false);
    EXPECT_NEAR(0.125f, mixed().first, 1e-5);
    // Past the listener's effects it still takes the listener's volume, unless it ignores that too.
    source.SetBypassListenerEffects(true);
    EXPECT_NEAR(0.125f, mixed().first, 1e-5);
    source.SetIgnoreListenerVolume(true);
    EXPECT_NEAR(0.5f, mixed().first, 1e-5);
    FMOD::ChannelGroup* parent = nullptr;
    source.GetChannel()->getChannelGroup(&parent);
    ASSERT_NE(nullptr, parent);
    FMOD::ChannelGroup* wet = nullptr;
    FMOD::ChannelGroup* output = nullptr;
    parent->getParentGroup(&wet);
    ASSERT_NE(nullptr, wet);
    wet->getParentGroup(&output);
    EXPECT_EQ(m_Audio->GetChannelGroup_NoFX_IgnoreVolume(), output);
    source.SetIgnoreListenerVolume(false);
    source.SetBypassListenerEffects(false);
    wet->getParentGroup(&output);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), output);
    m_Audio->SetVolume(1);
    EXPECT_FALSE(source.AreAllChannelsVirtual());

    // Started while the listener is paused: it waits, unless it ignores the listener's pause.
    m_Audio->SetListenerPause(true);
    source.Stop();
    source.Play();
    EXPECT_EQ(0.0f, mixed().first);
    source.SetIgnoreListenerPause(true);
    source.Stop();
    source.Play();
    EXPECT_NEAR(0.5f, mixed().first, 1e-5);
    m_Audio->SetListenerPause(false);
    // Playing before the pause: the listener's pause holds it until it is told to ignore it.
    source.SetIgnoreListenerPause(false);
    EXPECT_NEAR(0.5f, mixed().first, 1e-5);
    m_Audio->SetListenerPause(true);
    EXPECT_EQ(0.0f, mixed().first);
    source.SetIgnoreListenerPause(true);
    EXPECT_NEAR(0.5f, mixed().first, 1e-5);
    m_Audio->SetListenerPause(false);

    // The custom rolloff curve over distance / maximum distance: 1 to 0 with flat ends, so 0.5
    // halfway (10 of 20) and 0.84375 a quarter of the way (10 of 40); one key is its value.
    source.SetSpatialBlendMix(1);
    source.SetSpread(0);
    source.SetMinDistance(1);
    source.SetMaxDistance(20);
    AudioSource::Curve falling;
    falling.AddKey(AudioSource::Curve::Keyframe(0, 1));
    falling.AddKey(AudioSource::Curve::Keyframe(1, 0));
    source.SetCustomCurve(AudioSource::kCustomRolloff, falling);
    source.SetRolloffMode(2);
    EXPECT_NEAR(0.25f, mixed().second, 1e-5);
    source.SetMaxDistance(40);
    EXPECT_NEAR(0.5f * 0.84375f, mixed().second, 1e-5);
    AudioSource::Curve flat;
    flat.AddKey(AudioSource::Curve::Keyframe(0, 0.3f));
    source.SetCustomCurve(AudioSource::kCustomRolloff, flat);
    EXPECT_NEAR(0.15f, mixed().second, 1e-5);
    source.SetRolloffMode(0);

    source.Stop();
    EXPECT_TRUE(source.AreAllChannelsVirtual()) << "no voice";
    DestroyObjectHighLevel(&speaker);
    DestroyObjectHighLevel(&ear);
}
} // namespace

namespace
{
// The frames of a stereo block whose left side is heard: the first and one past the last.
std::pair<size_t, size_t> HeardSpan(const std::vector<float>& block)
{
    size_t first = block.size() / 2, last = 0;
    for (size_t i = 0; i < block.size() / 2; ++i)
        if (block[2 * i] != 0)
        {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}
} // namespace

// A scheduled start and end are heard to the sample, on the manager's DSP-time scale; a pause
// in between moves both on by its length. The test mixes the blocks itself with the mixer held,
// so the clock moves only as it says.
TEST_F(AudioSourcePlaybackTest, AScheduledStartAndEndAreHeardToTheSampleAndMoveOnByAPause)
{
    std::vector<float> level(48000, 0.5f);
    ASSERT_TRUE(m_Clip->SetData(level.data(), uint32_t(level.size()), 0));
    m_Source->SetScheduledStartTime(0.5); // no voice yet: nothing
    m_Source->SetScheduledEndTime(0.5);
    FMOD::System* system = m_Audio->GetFMODSystem();
    // Half a sample in, so the truncation to a clock lands on the sample meant.
    const auto timeOf = [&](uint64_t clock) { return (double(clock - m_Audio->GetPausedDSPTicks()) + 0.5) / 48000; };
    std::vector<float> block(2 * 1024);
    for (const bool pausedBetween : {false, true})
    {
        SCOPED_TRACE(pausedBetween ? "paused for a block" : "not paused");
        m_Source->PlayScheduled(1e6); // far off: the times below replace it
        m_Audio->Update();
        ASSERT_NE(nullptr, m_Source->GetChannel());
        system->lockDSP();
        uint64_t clock = 0;
        system->getDSPClock(&clock);
        m_Source->SetScheduledStartTime(timeOf(clock + 100));
        m_Source->SetScheduledEndTime(timeOf(clock + 600));
        if (pausedBetween)
        {
            m_Audio->SetApplicationPause(true);
            system->MixBlock(block.data(), 1024);
            EXPECT_EQ(HeardSpan(block).second, 0u) << "silent while paused";
            m_Audio->SetApplicationPause(false);
        }
        system->MixBlock(block.data(), 1024);
        system->unlockDSP();
        EXPECT_EQ(std::make_pair(size_t(100), size_t(600)), HeardSpan(block));
        EXPECT_EQ(0.5f, block[2 * 100]);
        bool playing = true;
        m_Source->GetChannel()->isPlaying(&playing);
        EXPECT_FALSE(playing) << "ended at its end time";
        m_Audio->Update();
        EXPECT_FALSE(m_Source->IsPlaying());
    }
}

// A clip streamed from disk lets go of its stream's sound when the stream's voice ends, so the
// file and its decoder go; a decoded clip keeps its sound. Played again, the stream opens anew.
TEST_F(AudioSourcePlaybackTest, AClipLetsGoOfItsDiskStreamWhenItsVoiceEnds)
{
    for (const bool streamed : {false, true})
    {
        SCOPED_TRACE(streamed ? "streamed" : "decoded");
        m_Clip->UnloadAudioData();
        m_Clip->m_LoadType = streamed ? SampleClip::kStreamed : SampleClip::kDecompressOnLoad;
        SoundChannel voice = m_Clip->AllocateChannel(true, 0);
        ASSERT_FALSE(voice == nullptr);
        ASSERT_NE(nullptr, m_Clip->GetSound().Get());
        EXPECT_EQ(streamed, m_Clip->GetSound()->IsStreamingFromDisk());
        voice->setMode(FMOD_LOOP_OFF);
        voice->setPosition(47000); // the last 1000 of its 48000 frames
        voice->setPaused(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (voice.IsValid() && std::chrono::steady_clock::now() < deadline)
        {
            m_Audio->Update();
            std::this_thread::yield();
        }
        ASSERT_FALSE(voice.IsValid()) << "never ended";
        EXPECT_EQ(!streamed, m_Clip->GetSound().IsValid());
        SoundChannel again = m_Clip->AllocateChannel(true, 0);
        EXPECT_TRUE(m_Clip->GetSound().IsValid()) << "opened again";
        again->stop();
        m_Audio->Update();
    }
}
