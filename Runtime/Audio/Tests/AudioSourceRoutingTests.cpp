// Where a source's voices go: through the filters on its object (its wet group) unless it bypasses
// effects, into the kit's reverb by its reverb-zone mix, and what becomes of it when a voice's
// channel stops under it. Heard in blocks mixed straight from the kit; a clip of one constant level
// shows each gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Audio/Filters/ReverbPresets.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class AudioSourceRoutingTest : public AudioRuntimeTest
{
protected:
    void SetUp() override
    {
        AudioRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Clip = m_Manager.MakeSineClip(m_Folder.PathOf("clip.resource"), 48000);
        m_Assets.push_back(m_Clip);
        std::vector<float> level(48000, 0.5f);
        ASSERT_TRUE(m_Clip->SetData(level.data(), uint32_t(level.size()), 0));
    }
    // A looping 2D source of the constant clip on an object of its own with the components given.
    AudioSource& Speaker(const char* component = nullptr)
    {
        GameObject& object = CreateGameObject("Speaker", "Transform", "AudioSource", component, nullptr);
        m_Objects.push_back(object.GetInstanceID());
        AudioSource& source = *object.QueryComponent<AudioSource>();
        source.Reset();
        source.m_AudioClip = m_Clip;
        source.m_Loop = true;
        return source;
    }
    // The largest distance from the clip's level over blocks mixed now, after the manager's update.
    float Deviation(int blocks = 8)
    {
        m_Audio->Update();
        FMOD::System* system = m_Audio->GetFMODSystem();
        std::vector<float> block(2 * 480);
        float most = 0;
        system->lockDSP();
        for (int i = 0; i < blocks; ++i)
        {
            system->MixBlock(block.data(), 480);
            if (i >= blocks / 2)
                for (float sample : block)
                    most = std::max(most, std::fabs(sample - 0.5f));
        }
        system->unlockDSP();
        return most;
    }
    static int Units(FMOD::ChannelGroup* group)
    {
        int count = -1;
        group->getNumDSPs(&count);
        return count;
    }

    TemporaryFolder m_Folder;
    AudioClip* m_Clip = nullptr;
};

// A high-pass on the source's object takes a constant level away; bypassing effects hangs the
// voices' group straight below the output group and the level is heard again, the unit left
// connected but inactive. A stop with no one-shot playing takes the filters off.
TEST_F(AudioSourceRoutingTest, TheObjectsFiltersProcessItsVoicesUnlessItBypassesEffects)
{
    AudioSource& source = Speaker("AudioHighPassFilter");
    AudioHighPassFilter& highPass = *source.GetGameObject().QueryComponent<AudioHighPassFilter>();
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    FMOD::ChannelGroup* dry = nullptr;
    FMOD::ChannelGroup* wet = nullptr;
    source.GetChannel()->getChannelGroup(&dry);
    ASSERT_NE(nullptr, dry);
    dry->getParentGroup(&wet);
    ASSERT_NE(nullptr, wet);
    EXPECT_EQ(0, Units(dry));
    EXPECT_EQ(1, Units(wet)) << "the filter's unit is on the wet group";
    EXPECT_LT(0.49f, Deviation(40)) << "a constant level does not pass a high-pass";

    source.SetBypassEffects(true);
    FMOD::ChannelGroup* parent = nullptr;
    dry->getParentGroup(&parent);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), parent);
    EXPECT_NEAR(0.0f, Deviation(), 1e-6f) << "heard past the filter";
    bool active = true;
    highPass.GetDSP()->getActive(&active);
    EXPECT_FALSE(active);

    source.SetBypassEffects(false);
    dry->getParentGroup(&parent);
    EXPECT_EQ(wet, parent);
    highPass.GetDSP()->getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_LT(0.49f, Deviation(40));

    source.Stop();
    EXPECT_EQ(0, Units(wet)) << "stopped, the filters are taken off";
}

// The reverb-zone mix becomes each voice's send to the kit's reverb: 1 is 0 mB, 0.5 is -602, above
// 1 up to 1000 mB, 0 and a bypass of reverb zones none. With the kit's reverb on, a send is heard.
TEST_F(AudioSourceRoutingTest, TheReverbZoneMixIsEachVoicesSendToTheKitsReverb)
{
    AudioSource& source = Speaker();
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    const struct
    {
        float mix;
        bool bypass;
        int room;
    } cases[] = {{1, false, 0},      {0.5f, false, -602}, {1.0625f, false, 625}, {2, false, 1000},
                 {0, false, -10000}, {-1, false, -10000}, {1, true, -10000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mix << (c.bypass ? " bypassed" : ""));
        source.SetReverbZoneMix(c.mix);
        source.SetBypassReverbZones(c.bypass);
        m_Audio->Update();
        FMOD_REVERB_CHANNELPROPERTIES properties = {};
        ASSERT_EQ(FMOD_OK, source.GetChannel()->getReverbProperties(&properties));
        EXPECT_EQ(c.room, properties.Room);
    }
    // Bypassed first, so that the reverb has heard nothing: the level alone; then the send.
    FMOD_REVERB_PROPERTIES hall = {0,      0, 1.0f,   0,     -100, 0,       1.5f,   0.8f,   1.0f,   -1000,
                                   0.007f, 0, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F};
    ASSERT_EQ(FMOD_OK, m_Audio->GetFMODSystem()->setReverbProperties(&hall));
    EXPECT_EQ(0.0f, Deviation());
    source.SetBypassReverbZones(false);
    source.SetReverbZoneMix(1);
    EXPECT_LT(0.01f, Deviation()) << "the reverb's tail joins the mix";
}

// A voice's channel stopped by something other than its source unbinds itself: the source forgets
// its main voice and its schedule at once.
TEST_F(AudioSourceRoutingTest, AChannelStoppedUnderItsSourceUnbindsFromIt)
{
    AudioSource& source = Speaker();
    source.Play();
    ASSERT_NE(nullptr, source.GetSoundChannel().Get());
    EXPECT_TRUE(source.IsPlaying());
    source.GetSoundChannel()->stop();
    EXPECT_EQ(nullptr, source.GetSoundChannel().Get());
    EXPECT_FALSE(source.IsPlaying());
    m_Audio->Update();
    EXPECT_EQ(nullptr, source.GetChannel()) << "the schedule went with it";
}

// A spatialized source whose spatializer the settings name but no plug-in gives plays without
// one, warning at each making of its groups.
TEST_F(AudioSourceRoutingTest, AMissingSpatializerIsWarnedOfAndTheSourcePlaysWithoutIt)
{
    m_Audio->m_SpatializerPlugin = "No Such Spatializer";
    AudioSource& source = Speaker();
    source.SetSpatialize(true);
    LogCapture log;
    source.Play();
    EXPECT_NE(std::string::npos, log.Text().find("the associated plugin was not found or initialized properly"));
    EXPECT_EQ(1u, log.Count());
    float value = 0;
    EXPECT_FALSE(source.GetSpatializerFloat(0, &value));
    m_Audio->Update();
    EXPECT_NEAR(0.0f, Deviation(), 1e-6f);
    m_Audio->m_SpatializerPlugin = "";
}
} // namespace

namespace
{
// A clip loaded or unloaded against what it was stored with is listed once; leaving play mode puts
// it back (the preloading one loaded again, the other unloaded) and empties the list.
TEST_F(AudioSourceRoutingTest, ClipsLoadedAgainstTheirStoredStateArePutBackWhenPlayModeEnds)
{
    SoundManager& sounds = *m_Audio->GetSoundManager();
    ASSERT_TRUE(m_Clip->m_PreloadAudioData);
    ASSERT_EQ(SoundHandle::kLoaded, m_Clip->GetLoadState());
    EXPECT_TRUE(m_Clip->LoadAudioData());
    EXPECT_TRUE(sounds.GetModifiedClips().empty()) << "loading a preloading clip changes nothing";
    EXPECT_TRUE(m_Clip->UnloadAudioData());
    EXPECT_TRUE(m_Clip->UnloadAudioData());
    AudioClip* later = m_Manager.MakeSineClip(m_Folder.PathOf("later.resource"), 48000);
    later->UnloadAudioData();
    later->m_PreloadAudioData = false;
    EXPECT_TRUE(later->LoadAudioData());
    EXPECT_EQ((std::vector<int>{m_Clip->GetInstanceID(), later->GetInstanceID()}), sounds.GetModifiedClips());
    EXPECT_EQ(SoundHandle::kUnloaded, m_Clip->GetLoadState());

    GlobalCallbacks::Get().exitPlayModeAfterOnEnableInEditMode.Invoke();
    EXPECT_TRUE(sounds.GetModifiedClips().empty());
    EXPECT_EQ(SoundHandle::kLoaded, m_Clip->GetLoadState()) << "loaded again";
    EXPECT_EQ(SoundHandle::kUnloaded, later->GetLoadState());
    // Destroyed, a listed clip leaves the list.
    later->LoadAudioData();
    EXPECT_EQ(1u, sounds.GetModifiedClips().size());
    DestroySingleObject(later);
    EXPECT_TRUE(sounds.GetModifiedClips().empty());
}
} // namespace

namespace
{
// A stored zone's values are held to their ranges; a preset's row is copied, the user preset (27)
// keeps the zone's own fields and gives the kit row 0 with them.
TEST_F(AudioSourceRoutingTest, AReverbZoneKeepsItsValuesInRangeAndGivesTheKitItsPreset)
{
    GameObject& object = CreateGameObject("Zone", "Transform", "AudioReverbZone", nullptr);
    m_Objects.push_back(object.GetInstanceID());
    AudioReverbZone& zone = *object.QueryComponent<AudioReverbZone>();
    zone.m_MinDistance = 20;
    zone.m_MaxDistance = 5;
    zone.m_HFReference = 500;
    zone.m_LFReference = 5000;
    zone.CheckConsistency();
    EXPECT_EQ(20.0f, zone.m_MinDistance);
    EXPECT_EQ(20.0f, zone.m_MaxDistance);
    EXPECT_EQ(1000.0f, zone.m_HFReference);
    EXPECT_EQ(1000.0f, zone.m_LFReference);

    zone.m_RoomRolloffFactor = 3;
    zone.SetReverbPreset(1);
    EXPECT_EQ(3.0f, zone.m_RoomRolloffFactor) << "the same preset again changes nothing";
    zone.SetReverbPreset(27);
    EXPECT_EQ(0.0f, zone.m_RoomRolloffFactor);
    zone.m_Room = -1234;
    zone.SetFMODValues();
    FMOD::Reverb* reverb = zone.GetKitReverb();
    ASSERT_NE(nullptr, reverb);
    FMOD_REVERB_PROPERTIES given = {};
    reverb->getProperties(&given);
    EXPECT_EQ(-1234, given.Room);
    EXPECT_EQ(ReverbPresets[0].Flags, given.Flags) << "row 0 around the zone's own fields";
    zone.SetReverbPreset(7);
    EXPECT_EQ(ReverbPresets[7].Room, zone.m_Room);
    reverb->getProperties(&given);
    EXPECT_EQ(-1234, given.Room) << "a preset reaches the kit at the next push";
    zone.SetMinDistance(2);
    reverb->getProperties(&given);
    EXPECT_EQ(ReverbPresets[7].Room, given.Room);
}

// A source sending to the reverb (its reverb-zone mix) is heard with the zone's reverb while the
// listener stands in the zone, dry outside it and once the zone is disabled.
namespace
{
char const* UnitName(FMOD::DSP* unit)
{
    static char name[32];
    name[0] = '\0';
    if (unit != nullptr)
        unit->getInfo(name, sizeof(name));
    return name;
}

// The names of a unit's inputs, in order.
std::vector<std::string> InputNames(FMOD::DSP* unit)
{
    std::vector<std::string> names;
    int count = 0;
    EXPECT_EQ(FMOD_OK, unit->getNumInputs(&count));
    for (int n = 0; n < count; ++n)
    {
        FMOD::DSP* input = nullptr;
        EXPECT_EQ(FMOD_OK, unit->getInput(n, &input, nullptr));
        names.emplace_back(UnitName(input));
    }
    return names;
}
} // namespace

// The kit makes its reverb feed the output beside the master group; a zone's start moves it below
// the master's head, so muting the master silences the tail too. Started without a reverb the
// move finds nothing and says nothing; a failing call is logged once with its text.
TEST_F(AudioSourceRoutingTest, AReverbZonesTailPassesTheMasterGroup)
{
    FMOD::ChannelGroup* master = m_Audio->GetChannelGroup_FMODMaster();
    ASSERT_NE(nullptr, master);
    FMOD::DSP* head = nullptr;
    FMOD::DSP* parent = nullptr;
    FMOD::DSP* below = nullptr;
    FMOD::DSP* target = nullptr;
    ASSERT_EQ(FMOD_OK, master->getDSPHead(&head));
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &parent, nullptr));
    ASSERT_EQ(FMOD_OK, head->getInput(0, &below, nullptr));
    ASSERT_EQ(FMOD_OK, below->getInput(0, &target, nullptr));
    EXPECT_EQ(std::vector<std::string>{"MasterDSP"}, InputNames(parent));
    {
        LogCapture log;
        m_Audio->FixMasterGroupRouting();
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }

    GameObject& ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    m_Objects.push_back(ear.GetInstanceID());
    GameObject& object = CreateGameObject("Zone", "Transform", "AudioReverbZone", nullptr);
    m_Objects.push_back(object.GetInstanceID());
    AudioSource& source = Speaker();
    source.Play();
    EXPECT_LT(0.01f, Deviation()) << "inside the zone the tail joins the mix";
    EXPECT_EQ(std::vector<std::string>{"MasterDSP"}, InputNames(parent)) << "not beside the master any more";
    const std::vector<std::string> targetInputs = InputNames(target);
    EXPECT_EQ(1, std::count(targetInputs.begin(), targetInputs.end(), "SFX Reverb"));

    // Muted, the master gives out nothing: the tail passed it.
    ASSERT_EQ(FMOD_OK, master->setMute(true));
    m_Audio->Update();
    FMOD::System* system = m_Audio->GetFMODSystem();
    std::vector<float> block(2 * 480);
    float loudest = 0;
    system->lockDSP();
    for (int i = 0; i < 8; ++i)
    {
        system->MixBlock(block.data(), 480);
        for (float sample : block)
            loudest = std::max(loudest, std::fabs(sample));
    }
    system->unlockDSP();
    EXPECT_EQ(0.0f, loudest);
    ASSERT_EQ(FMOD_OK, master->setMute(false));
    // Again: nothing is beside the master, nothing moves twice.
    m_Audio->FixMasterGroupRouting();
    const std::vector<std::string> again = InputNames(target);
    EXPECT_EQ(1, std::count(again.begin(), again.end(), "SFX Reverb"));

    // Without a head unit the first call fails, is logged with its text, and the move stops there.
    FMOD::DSP* masterDSP = m_Audio->GetMasterDSP();
    ASSERT_EQ(FMOD_OK, masterDSP->remove());
    {
        LogCapture log;
        m_Audio->FixMasterGroupRouting();
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos,
                  log.Text().find("Error executing m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster) (DSP connection"))
            << log.Text();
    }
    ASSERT_EQ(FMOD_OK, master->addDSP(masterDSP));
}

TEST_F(AudioSourceRoutingTest, ASourceIsHeardWithTheReverbOfTheZoneTheListenerStandsIn)
{
    GameObject& ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    m_Objects.push_back(ear.GetInstanceID());
    GameObject& object = CreateGameObject("Zone", "Transform", "AudioReverbZone", nullptr);
    m_Objects.push_back(object.GetInstanceID());
    AudioReverbZone& zone = *object.QueryComponent<AudioReverbZone>();
    object.QueryComponent<Transform>()->SetLocalPosition(Vector3f(100, 0, 0));
    AudioSource& source = Speaker();
    source.Play();
    m_Audio->Update();
    FMOD_REVERB_PROPERTIES heard = {};
    EXPECT_EQ(0.0f, Deviation()) << "the listener stands outside the zone";
    m_Audio->GetFMODSystem()->getHeardReverbProperties(&heard);
    EXPECT_EQ(-10000, heard.Room);

    object.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_LT(0.01f, Deviation()) << "inside the zone the tail joins the mix";
    m_Audio->GetFMODSystem()->getHeardReverbProperties(&heard);
    EXPECT_EQ(ReverbPresets[1].Room, heard.Room);

    zone.SetEnabled(false);
    m_Audio->Update();
    m_Audio->GetFMODSystem()->getHeardReverbProperties(&heard);
    EXPECT_EQ(-10000, heard.Room) << "a disabled zone's reverb is inactive";
    zone.SetEnabled(true);
    m_Audio->Update();
    m_Audio->GetFMODSystem()->getHeardReverbProperties(&heard);
    EXPECT_EQ(ReverbPresets[1].Room, heard.Room) << "the same reverb again";
}
} // namespace

namespace
{
// A clip of compression format 7 loops past the encoder's lead-in of 2112 samples to the end its
// stored length gives; file kinds are known by their extension whatever its case.
TEST_F(AudioSourceRoutingTest, AClipsLoopPointsAndFileKinds)
{
    m_Clip->UnloadAudioData();
    m_Clip->m_CompressionFormat = 7;
    m_Clip->m_Frequency = 48000;
    m_Clip->m_Length = 0.5f;
    ASSERT_TRUE(m_Clip->LoadAudioData());
    const SoundHandle::Instance* instance = m_Clip->GetSound().Get();
    ASSERT_NE(nullptr, instance);
    ASSERT_NE(nullptr, instance->GetSound());
    uint32_t start = 0, end = 0;
    instance->GetSound()->getLoopPoints(&start, &end);
    EXPECT_EQ(2112u, start);
    EXPECT_EQ(24000u + 2112u, end);

    const struct
    {
        const char* extension;
        FMOD_SOUND_TYPE type;
        bool supported;
    } kinds[] = {{"ogg", FMOD_SOUND_TYPE_OGGVORBIS, true}, {"OGG", FMOD_SOUND_TYPE_OGGVORBIS, true},
                 {"mp3", FMOD_SOUND_TYPE_MPEG, false},     {"Mp2", FMOD_SOUND_TYPE_MPEG, false},
                 {"wav", FMOD_SOUND_TYPE_WAV, true},       {"it", FMOD_SOUND_TYPE_IT, true},
                 {"xm", FMOD_SOUND_TYPE_XM, true},         {"s3m", FMOD_SOUND_TYPE_S3M, true},
                 {"mod", FMOD_SOUND_TYPE_MOD, true},       {"aiff", FMOD_SOUND_TYPE_UNKNOWN, false},
                 {"", FMOD_SOUND_TYPE_UNKNOWN, false}};
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.extension);
        EXPECT_EQ(k.type, AudioClip::GetFormatFromExtension(k.extension));
        EXPECT_EQ(k.supported, AudioClip::IsFormatSupportedByPlatform(k.extension));
    }
}
} // namespace

namespace
{
// With effects virtualised (the settings' default), a source whose every voice has turned virtual
// rests its filters' units; a voice real again wakes them.
TEST_F(AudioSourceRoutingTest, AllVoicesVirtualRestTheSourcesEffectUnits)
{
    ASSERT_TRUE(m_Audio->m_VirtualizeEffects);
    AudioSource& source = Speaker("AudioHighPassFilter");
    source.SetPriority(256);
    source.Play();
    m_Audio->Update();
    FMOD::DSP* unit = source.GetGameObject().QueryComponent<AudioHighPassFilter>()->GetDSP();
    ASSERT_NE(nullptr, unit);
    bool active = false;
    unit->getActive(&active);
    EXPECT_TRUE(active);
    // More important voices than the kit mixes at once push the source's voice out.
    int real = 0;
    FMOD::System* system = m_Audio->GetFMODSystem();
    system->getSoftwareChannels(&real);
    std::vector<FMOD::Channel*> others;
    for (int i = 0; i < real; ++i)
    {
        FMOD::Channel* other = nullptr;
        ASSERT_EQ(FMOD_OK, system->playSound(m_Clip->GetSound()->GetSound(), false, &other));
        other->setPriority(0);
        others.push_back(other);
    }
    m_Audio->Update();
    EXPECT_TRUE(source.AreAllChannelsVirtual());
    unit->getActive(&active);
    EXPECT_FALSE(active) << "every voice virtual: the filter rests";
    for (FMOD::Channel* other : others)
        other->stop();
    m_Audio->Update();
    m_Audio->Update();
    EXPECT_FALSE(source.AreAllChannelsVirtual());
    unit->getActive(&active);
    EXPECT_TRUE(active) << "real again";
}
} // namespace

namespace
{
// A preloaded clip read on the loading thread opens its sound there; its awake on the main thread
// takes that sound in (no second open: the file is gone by then) and it plays.
TEST_F(AudioSourceRoutingTest, AClipReadOnTheLoadingThreadOpensItsSoundThere)
{
    m_Clip->UnloadAudioData();
    ASSERT_EQ(SoundHandle::kUnloaded, m_Clip->GetLoadState());
    SoundManager& sounds = *m_Audio->GetSoundManager();
    const size_t live = sounds.GetLiveCount();
    std::thread loading([&] { m_Clip->AwakeFromLoadThreaded(); });
    loading.join();
    EXPECT_EQ(live, sounds.GetLiveCount()) << "not the manager's until the awake";
    // The file goes: only a sound opened already can still be had.
    ASSERT_EQ(0, std::remove(m_Folder.PathOf("clip.resource").c_str()));
    m_Clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(SoundHandle::kLoaded, m_Clip->GetLoadState());
    EXPECT_EQ(live + 1, sounds.GetLiveCount()) << "one sound, opened once";
    AudioSource& source = Speaker();
    source.SetVolume(0);
    source.Play();
    m_Audio->Update();
    EXPECT_TRUE(source.IsPlaying());
}
} // namespace

// A filter added to a playing source's object joins its wet group at once and is heard.
TEST_F(AudioSourceRoutingTest, AFilterAddedWhileTheSourcePlaysJoinsItsChain)
{
    AudioSource& source = Speaker(nullptr);
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    FMOD::ChannelGroup* dry = nullptr;
    FMOD::ChannelGroup* wet = nullptr;
    source.GetChannel()->getChannelGroup(&dry);
    ASSERT_NE(nullptr, dry);
    dry->getParentGroup(&wet);
    ASSERT_NE(nullptr, wet);
    EXPECT_EQ(0, Units(wet));
    EXPECT_NEAR(0.0f, Deviation(), 1e-6f);
    ASSERT_NE(nullptr, AddComponent(source.GetGameObject(), "AudioHighPassFilter"));
    EXPECT_EQ(1, Units(wet));
    EXPECT_LT(0.49f, Deviation(40)) << "the constant level is taken away";
}

// The position set on a source without a voice is where its next play starts the clip, and what
// it reads while stopped; without a clip it is 0.
TEST_F(AudioSourceRoutingTest, APositionSetBeforePlayIsWhereTheClipStarts)
{
    AudioSource& source = Speaker(nullptr);
    source.m_Loop = false;
    source.SetSecPosition(0.5);
    EXPECT_EQ(24000u, source.GetSamplePosition());
    EXPECT_FLOAT_EQ(0.5f, source.GetSecPosition());
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    uint32_t frames = 0;
    source.GetChannel()->getPosition(&frames);
    EXPECT_GE(frames, 24000u) << "not from the clip's start";
    source.Stop();
    EXPECT_EQ(24000u, source.GetSamplePosition());
    source.m_AudioClip = nullptr;
    source.SetSecPosition(0.25);
    EXPECT_EQ(0u, source.GetSamplePosition());
}
