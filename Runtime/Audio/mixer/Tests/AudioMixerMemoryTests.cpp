// The live mixer on the kit: groups linked as the constant's tree, a source routed into a group
// heard through its fader, snapshot transitions moving what is heard, bypass, mute results and
// suspension of a silent mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AudioMixerConstantWriter.h"
#include "Tests/Support/LogCapture.h"

namespace audio
{
namespace mixer
{
namespace
{
constexpr float kLevel = 0.25f;
constexpr uint32_t kBlock = 256;

FMOD_RESULT Constant(FMOD_DSP_STATE*, float*, float* out, unsigned int frames, int, int outChannels)
{
    for (size_t i = 0; i < size_t(frames) * size_t(outChannels); ++i)
        out[i] = kLevel;
    return FMOD_OK;
}

TavloGUID GroupGuid(uint32_t n)
{
    return TestMixerGuid(n);
}

// The kit's own mixer thread waits while one is alive: only blocks mixed by the test pass.
struct HeldMixer
{
    FMOD::System& system;
    explicit HeldMixer(FMOD::System& s) : system(s) { system.lockDSP(); }
    ~HeldMixer() { system.unlockDSP(); }
};

class AudioMixerMemoryTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        ASSERT_EQ(FMOD_OK, m_System.init(8));
        m_Constant = MakeTestMixerConstant(m_Allocator);
        ASSERT_TRUE(CheckAudioMixerConstant(*m_Constant, "Test"));
    }
    void TearDown() override
    {
        if (m_Voice != nullptr)
            m_Voice->stop();
        if (m_Unit != nullptr)
            m_Unit->release();
        DestroyAudioMixerMemory(m_Memory, *m_Constant, &m_System, m_Allocator);
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        EXPECT_EQ(0, m_Allocator.live);
        m_System.close();
    }
    void Create(bool suspend, int start = 0)
    {
        m_Memory = CreateAudioMixerMemory(*m_Constant, &m_System, m_Allocator, start, suspend);
        ASSERT_NE(nullptr, m_Memory);
        FMOD::ChannelGroup* master = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
        AssignOutputGroup(*m_Constant, *m_Memory, master);
    }
    // A voice of a constant level in 2D, played into the group.
    void Play(FMOD::ChannelGroup* group)
    {
        FMOD_DSP_DESCRIPTION description = {.name = "level", .read = &Constant, .userdata = nullptr};
        ASSERT_EQ(FMOD_OK, m_System.createDSP(&description, &m_Unit));
        ASSERT_EQ(FMOD_OK, m_System.playDSP(m_Unit, true, &m_Voice));
        m_Voice->setMode(FMOD_2D);
        m_Voice->setChannelGroup(group);
        m_Voice->setPaused(false);
    }
    // The left channel's last sample after the blocks.
    float Heard(int blocks = 8)
    {
        std::vector<float> out(2 * kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            // The host clock moves a block a block, as the audio manager's master unit moves it.
            g_AudioMasterDSPInternal.dspClock.fetch_add(kBlock);
            m_System.lockDSP();
            m_System.MixBlock(out.data(), kBlock);
            m_System.unlockDSP();
        }
        return out[2 * kBlock - 2];
    }
    void Update(float seconds, float threshold = 0)
    {
        UpdateAudioMixerMemory(*m_Constant, *m_Memory, seconds, &m_System, threshold);
    }

    CountingMixerAllocator m_Allocator;
    FMOD::System m_System;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerMemory* m_Memory = nullptr;
    FMOD::DSP* m_Unit = nullptr;
    FMOD::Channel* m_Voice = nullptr;
};

const char* const kNoTestGain = "Audio effect TestGain could not be found. Check that the project contains the correct "
                                "native audio plugin libraries and that the importer settings are set up correctly.";

// The tree hangs under "MuteGroup" until assigned; every unit but the unregistered plug-in is made,
// the send takes the duck's slice, faders go last (the master's only: the others have embedded ones).
TEST_F(AudioMixerMemoryTest, ItBuildsTheGroupTreeAndEveryUnitItCan)
{
    // The low-pass gets a wet level (-6 dB): its dry path skips it into the duck.
    m_Constant->effects[2].wetMixLevelIndex = 7;
    m_Constant->snapshots[1].values[7] = -6;
    m_Memory = CreateAudioMixerMemory(*m_Constant, &m_System, m_Allocator, 7, false);
    ASSERT_NE(nullptr, m_Memory);
    EXPECT_EQ(1, m_Memory->targetSnapshot) << "beyond the last: the last";
    EXPECT_EQ(-20.0f, GetLiveValue(*m_Memory, int(kTestMixerMusicVolume))) << "applied at once";
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(0u, m_Log.Lines()[0].text.find(kNoTestGain)) << m_Log.Text();

    FMOD::ChannelGroup* parent = nullptr;
    m_Memory->channelGroups[0]->getParentGroup(&parent);
    EXPECT_EQ(m_Memory->muteGroup, parent);
    bool muted = false;
    m_Memory->muteGroup->getMute(&muted);
    EXPECT_TRUE(muted);
    for (int g : {1, 2})
    {
        m_Memory->channelGroups[size_t(g)]->getParentGroup(&parent);
        EXPECT_EQ(m_Memory->channelGroups[0], parent) << g;
    }
    int units[3] = {};
    for (int g = 0; g < 3; ++g)
        m_Memory->channelGroups[size_t(g)]->getNumDSPs(&units[g]);
    EXPECT_EQ(2, units[0]) << "embedded fader, head fader";
    EXPECT_EQ(3, units[1]) << "embedded fader, low-pass, duck";
    EXPECT_EQ(2, units[2]) << "embedded fader, send";
    EXPECT_NE(nullptr, m_Memory->faderDSPs[0]);
    EXPECT_EQ(nullptr, m_Memory->faderDSPs[1]);
    EXPECT_NE(nullptr, m_Memory->effects[3].sideChainBuffer);
    EXPECT_EQ(m_Memory->effects[3].sideChainBuffer, m_Memory->effects[5].sideChainBuffer);
    EXPECT_EQ(nullptr, m_Memory->effects[6].dsp);
    FMOD::DSP* head = nullptr;
    m_Memory->channelGroups[0]->getDSPHead(&head);
    EXPECT_EQ(m_Memory->faderDSPs[0], head);
    EXPECT_FALSE(IsSuspended(*m_Memory));
    ASSERT_NE(nullptr, m_Memory->effects[2].wetConnection);
    ASSERT_NE(nullptr, m_Memory->effects[2].dryConnection);
    float wet = 0, dry = 0;
    m_Memory->effects[2].wetConnection->getMix(&wet);
    m_Memory->effects[2].dryConnection->getMix(&dry);
    EXPECT_EQ(DecibelsToGain(-6), wet);
    EXPECT_EQ(1 - DecibelsToGain(-6), dry) << "its predecessor has no dry path";
    EXPECT_EQ(nullptr, m_Memory->effects[3].dryConnection) << "a duck has none";
}

// A source in Music (fader at -6 dB) is heard at half the amplitude it has in the master; the
// transition to "Quiet" takes Music to -20 dB by its squared law over its time; muted, the source
// is routed into the muted group.
TEST_F(AudioMixerMemoryTest, ASourceInAGroupIsHeardThroughItsFaderAndFollowsTheTransition)
{
    Create(false);
    Play(m_Memory->channelGroups[0]);
    const float direct = Heard();
    ASSERT_GT(direct, 0.1f);
    m_Voice->setChannelGroup(FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(2)));
    EXPECT_NEAR(DecibelsToGain(-6), Heard() / direct, 1e-4);
    EXPECT_NEAR(0.5f, Heard() / direct, 0.002f);

    TransitionToSnapshot(*m_Memory, GetSnapshotIndex(*m_Constant, "Quiet"), 2.0f);
    const struct
    {
        float at, decibels;
    } steps[] = {{0.5f, -6 - 14 * 0.0625f}, {1.0f, -6 - 14 * 0.25f}, {2.0f, -20}, {2.5f, -20}};
    float time = 0;
    for (const auto& step : steps)
    {
        Update(step.at - time);
        time = step.at;
        EXPECT_NEAR(DecibelsToGain(step.decibels), Heard() / direct, 1e-4) << step.at;
    }

    SetResultingMuteState(*m_Constant, *m_Memory, 1, true);
    EXPECT_EQ(m_Memory->muteGroup, FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(2)));
    m_Voice->setChannelGroup(FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(2)));
    EXPECT_NEAR(0.0f, Heard(), 1e-6f) << "only the low-pass's tail";
    EXPECT_EQ(nullptr, FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(99)));
}

// An exposed override pushes only what changed; the send unit is bypassed exactly at level 0 (-80 dB
// or below), while the group's bypass flag leaves the send alone.
TEST_F(AudioMixerMemoryTest, OnlyChangedValuesArePushedAndASendIsBypassedAtZero)
{
    Create(false);
    Play(FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(2)));
    Update(0);
    EXPECT_EQ(0, std::count(m_Memory->changed.begin(), m_Memory->changed.end(), 1));
    SetExposedProperty(*m_Memory, GetExposedPropertyIndex(*m_Constant, "MusicVolume"), 0);
    Update(0);
    EXPECT_EQ(1, std::count(m_Memory->changed.begin(), m_Memory->changed.end(), 1));
    EXPECT_TRUE(m_Memory->changed[kTestMixerMusicVolume]);
    const float full = Heard();
    EXPECT_NEAR(kLevel, full, 0.05f);

    FMOD::DSP* send = m_Memory->effects[5].dsp;
    bool bypassed = true;
    send->getBypass(&bypassed);
    EXPECT_FALSE(bypassed);
    m_Memory->fromValues[7] = -80; // the send's level, reached at once
    const_cast<float*>(m_Constant->snapshots[0].values.Get())[7] = -80;
    Update(0);
    send->getBypass(&bypassed);
    EXPECT_TRUE(bypassed);
    EXPECT_EQ(0.0f, m_Memory->effects[5].wetLevel.load());

    // The duck's float buffer: its envelope and gain in dB (no ducking: 0 dB); none for the
    // plug-in that was not made or an unknown effect.
    float buffer[2] = {1, 1};
    EXPECT_TRUE(GetFloatBuffer(*m_Constant, *m_Memory, TestMixerGuid(13), "Any", buffer, 2));
    EXPECT_EQ(0.0f, buffer[1]);
    EXPECT_FALSE(GetFloatBuffer(*m_Constant, *m_Memory, TestMixerGuid(16), "Any", buffer, 2));
    EXPECT_FALSE(GetFloatBuffer(*m_Constant, *m_Memory, TestMixerGuid(99), "Any", buffer, 2));
    EXPECT_EQ(0.0f, GetCPUUsage(*m_Constant, *m_Memory, TestMixerGuid(99)));
    EXPECT_LT(GetCPUUsage(*m_Constant, *m_Memory, TestMixerGuid(13)), 10000.0f);
}

// Silent at creation: suspended, its meters -80. A voice under the master wakes it; once the voice
// stops, it suspends only after a second of frames below the threshold.
TEST_F(AudioMixerMemoryTest, ASilentMixerSuspendsAfterASecondAndAPlayingVoiceWakesIt)
{
    // The kit's own mixer thread waits meanwhile: only the blocks mixed here count down.
    HeldMixer held(m_System);
    Create(true);
    EXPECT_TRUE(IsSuspended(*m_Memory));
    VUInfo levels = {};
    GetGroupVUInfo(*m_Constant, *m_Memory, GroupGuid(1), false, &levels);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(-80.0f, levels.level[k]) << k;

    Play(FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(2)));
    EXPECT_EQ(0.0f, Heard(1)) << "still asleep until the update";
    Update(0, 1e-4f);
    EXPECT_FALSE(IsSuspended(*m_Memory));
    Update(0, 1e-4f);
    EXPECT_EQ(48000, m_Memory->faderData[0].suspendCountdown.load());
    EXPECT_NEAR(kLevel * DecibelsToGain(-6), Heard(), 1e-3);
    GetGroupVUInfo(*m_Constant, *m_Memory, GroupGuid(1), false, &levels);
    EXPECT_GT(levels.level[8], -80.0f);

    m_Voice->stop();
    int frames = 8 * int(kBlock);
    while (!IsSuspended(*m_Memory) && frames < 4 * 48000)
    {
        Heard(1);
        frames += int(kBlock);
        Update(float(kBlock) / 48000, 1e-4f);
    }
    EXPECT_TRUE(IsSuspended(*m_Memory));
    EXPECT_GE(frames, 48000);
    EXPECT_LE(frames, 48000 + 16 * int(kBlock));
    EXPECT_EQ(-1, m_Memory->faderData[0].suspendCountdown.load());
}
// The runtime's record and each of its arrays come from the allocator it is made with and go back
// to it; a block refused at any point gives null and the error, keeping no block and no kit group.
TEST_F(AudioMixerMemoryTest, TheRuntimeLivesInItsAllocatorAndABlockRefusedAnywhereLeavesNothing)
{
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
    int groupsBefore = 0;
    ASSERT_EQ(FMOD_OK, master->getNumGroups(&groupsBefore));
    const int constantBlocks = m_Allocator.live;
    m_Allocator.given = 0;
    AudioMixerMemory* memory = CreateAudioMixerMemory(*m_Constant, &m_System, m_Allocator, 0, false);
    ASSERT_NE(nullptr, memory);
    // The record, then six arrays by group or effect, six by value or exposed parameter, and the
    // duck's side-chain slice.
    const int blocks = m_Allocator.given;
    EXPECT_EQ(14, blocks);
    EXPECT_EQ(constantBlocks + blocks, m_Allocator.live);
    DestroyAudioMixerMemory(memory, *m_Constant, &m_System, m_Allocator);
    EXPECT_EQ(constantBlocks, m_Allocator.live);

    for (int refused = 0; refused < blocks; ++refused)
    {
        SCOPED_TRACE(refused);
        m_Log.Clear();
        m_Allocator.given = 0;
        m_Allocator.refuseAfter = refused;
        EXPECT_EQ(nullptr, CreateAudioMixerMemory(*m_Constant, &m_System, m_Allocator, 0, false));
        m_Allocator.refuseAfter = -1;
        EXPECT_EQ(constantBlocks, m_Allocator.live);
        EXPECT_NE(std::string::npos, m_Log.Text().find("The audio mixer's runtime could not be allocated.\n"))
            << m_Log.Text();
        int groupsAfter = 0;
        ASSERT_EQ(FMOD_OK, master->getNumGroups(&groupsAfter));
        EXPECT_EQ(groupsBefore, groupsAfter);
    }
}

// A stored side-chain count far past the mixer's one target (the check lets a larger count pass)
// costs one slice, not the count's gigabytes.
TEST_F(AudioMixerMemoryTest, ALyingSideChainCountGetsOneSlicePerTarget)
{
    m_Constant->numSideChainBuffers = 0x7FFFFFF0u;
    const auto oneSlice = [&](FMOD::System& system)
    {
        AudioMixerMemory* memory = CreateAudioMixerMemory(*m_Constant, &system, m_Allocator, 0, false);
        uint32_t frames = 0;
        int count = 0;
        system.getDSPBufferSize(&frames, &count);
        const bool one = memory != nullptr && memory->sideChainBuffers.size() == 2 * frames;
        DestroyAudioMixerMemory(memory, *m_Constant, &system, m_Allocator);
        return one;
    };
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers let no thread start reliably in a child forked from a process with threads, and
    // the child must start a mixer thread: here the mixer is made in this process. The count's
    // terabytes could not be had here either (the sanitizer's allocator refuses them and stops the
    // test), only a smaller overshoot would pass unseen, which the ceiling of the other builds shows.
    EXPECT_TRUE(oneSlice(m_System));
#else
    // The child makes a kit of its own: the fixture's mixer thread was not forked with it.
    const int status = RunUnderAddressSpaceCeiling(size_t(64) << 20,
                                                   [&]
                                                   {
                                                       FMOD::System system;
                                                       system.setOutput(FMOD_OUTPUTTYPE_NOSOUND);
                                                       system.init(8);
                                                       const bool one = oneSlice(system);
                                                       system.close();
                                                       return one ? 0 : 1;
                                                   });
    EXPECT_EQ(0, status);
#endif
}
// A voice in Voice reaches the duck on Music through its send: Music's own output falls while it
// plays and comes back when it stops.
TEST_F(AudioMixerMemoryTest, AVoiceGroupsSendDucksTheMusicGroup)
{
    HeldMixer held(m_System);
    Create(false);
    Play(FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(2)));
    FMOD::ChannelGroup* music = m_Memory->channelGroups[1];
    float wave[64];
    const auto musicOut = [&]
    {
        Heard(40);
        music->getWaveData(wave, 64, 0);
        return wave[63];
    };
    musicOut();
    const float alone = musicOut();
    ASSERT_NEAR(kLevel * DecibelsToGain(-6), alone, 1e-3);

    FMOD_DSP_DESCRIPTION description = {.name = "level", .read = &Constant, .userdata = nullptr};
    FMOD::DSP* unit = nullptr;
    FMOD::Channel* speech = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&description, &unit));
    ASSERT_EQ(FMOD_OK, m_System.playDSP(unit, true, &speech));
    speech->setMode(FMOD_2D);
    speech->setChannelGroup(FindChannelGroup(*m_Constant, *m_Memory, GroupGuid(3)));
    speech->setPaused(false);
    const float ducked = musicOut();
    EXPECT_LT(20 * std::log10(ducked / alone), -1.0f) << ducked;
    speech->stop();
    unit->release();
    for (int k = 0; k < 10; ++k)
        musicOut();
    EXPECT_NEAR(alone, musicOut(), 1e-3) << "released after the speech";
}
} // namespace
} // namespace mixer
} // namespace audio
