// The audio manager: its stored settings and their ranges, audio switched off, the kit started on
// the null output with its tree of output groups, DSP time standing still while audio is paused,
// the start clocks of scheduled sources, and how kit failures are recorded and logged.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class AudioManagerTest : public LogCaptureTest
{
protected:
    void SetUp() override { AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_NOSOUND); }
    void TearDown() override
    {
        m_Audio.MainThreadCleanup();
        AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_ALSA);
    }
    // Waits on the kit's clock until it has moved by at least that many samples.
    void WaitForClock(uint64_t samples)
    {
        const uint64_t start = m_Audio.GetRealDSPTime();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_Audio.GetRealDSPTime() < start + samples && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GE(m_Audio.GetRealDSPTime(), start + samples);
    }

    AudioManager m_Audio{kMemBaseObject, kCreateObjectDefault};
};

TEST_F(AudioManagerTest, SettingsAreHeldToTheirRangesBoundsIncluded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float volume, rolloff;
        int speakerMode, sampleRate, dspBuffer, virtualVoices, realVoices;
        float heldVolume, heldRolloff;
        int heldSpeakerMode, heldSampleRate, heldDspBuffer, heldVirtualVoices, heldRealVoices;
    } cases[] = {
        {2, 11, 0, 200000, 9000, 4096, 300, 1, 10, 1, 96000, 8192, 4095, 255},
        {-1, -1, 8, -5, -1, 0, 0, 0, 0, 7, 0, 0, 1, 1},
        {nan, nan, 7, 96000, 8192, 4095, 255, 0, 0, 7, 96000, 8192, 4095, 255},
        {0.5f, 3, 2, 44100, 512, 64, 16, 0.5f, 3, 2, 44100, 512, 64, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.realVoices);
        m_Audio.m_Volume = c.volume;
        m_Audio.m_RolloffScale = c.rolloff;
        m_Audio.m_DopplerFactor = c.rolloff;
        m_Audio.m_DefaultSpeakerMode = c.speakerMode;
        m_Audio.m_SampleRate = c.sampleRate;
        m_Audio.m_DSPBufferSize = c.dspBuffer;
        m_Audio.m_VirtualVoiceCount = c.virtualVoices;
        m_Audio.m_RealVoiceCount = c.realVoices;
        m_Audio.CheckConsistency();
        EXPECT_EQ(c.heldVolume, m_Audio.m_Volume);
        EXPECT_EQ(c.heldRolloff, m_Audio.m_RolloffScale);
        EXPECT_EQ(c.heldRolloff, m_Audio.m_DopplerFactor);
        EXPECT_EQ(c.heldSpeakerMode, m_Audio.m_DefaultSpeakerMode);
        EXPECT_EQ(c.heldSampleRate, m_Audio.m_SampleRate);
        EXPECT_EQ(c.heldDspBuffer, m_Audio.m_DSPBufferSize);
        EXPECT_EQ(c.heldVirtualVoices, m_Audio.m_VirtualVoiceCount);
        EXPECT_EQ(c.heldRealVoices, m_Audio.m_RealVoiceCount);
    }
}

TEST_F(AudioManagerTest, StoredSettingsRoundTripInTheirOrder)
{
    m_Audio.m_Volume = 0.25f;
    m_Audio.m_SampleRate = 22050;
    m_Audio.m_RealVoiceCount = 7;
    m_Audio.m_SpatializerPlugin = core::string("Spatial");
    m_Audio.m_DisableAudio = true;
    m_Audio.m_VirtualizeEffects = false;
    const std::vector<uint8_t> bytes = TransferTest::Write(m_Audio);
    // Three floats, five ints, the string (length and 7 bytes, aligned), two flags, aligned.
    EXPECT_EQ(3u * 4 + 5 * 4 + 4 + 8 + 4, bytes.size());
    AudioManager read(kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(0.25f, read.m_Volume);
    EXPECT_EQ(22050, read.m_SampleRate);
    EXPECT_EQ(7, read.m_RealVoiceCount);
    EXPECT_EQ(core::string("Spatial"), read.m_SpatializerPlugin);
    EXPECT_TRUE(read.m_DisableAudio);
    EXPECT_FALSE(read.m_VirtualizeEffects);
    AudioManager swapped(kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(TransferTest::Read<true>(swapped, TransferTest::Write<true>(m_Audio)));
    EXPECT_EQ(22050, swapped.m_SampleRate);
    TypeTree tree;
    GenerateTypeTree(m_Audio, tree, kNoTransferInstructionFlags);
    AudioManager safe(kMemBaseObject, kCreateObjectDefault);
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, bytes));
    EXPECT_EQ(7, safe.m_RealVoiceCount);
    EXPECT_TRUE(safe.m_DisableAudio);
}

TEST_F(AudioManagerTest, DisabledAudioNeverStartsTheKit)
{
    m_Audio.m_DisableAudio = true;
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, m_Audio.GetFMODSystem());
    EXPECT_FALSE(m_Audio.InitFMOD());
    EXPECT_EQ(0.0, m_Audio.GetDSPTime());
    EXPECT_EQ(0u, m_Audio.GetRealDSPTime());
    EXPECT_EQ(0u, m_Audio.ScheduledStartClock(-0.5, 1000));
    EXPECT_EQ(0, m_Audio.GetNumDevices());
    EXPECT_EQ(2, m_Audio.GetSpeakerCount());
    m_Audio.SetListenerPause(true);
    m_Audio.Update();
    EXPECT_EQ("", m_Log.Text());
}

// The kit is given the speaker mode asked for, held to what the driver offers (stereo) except for
// the matrix mode; a mode the kit cannot give falls back to stereo with a warning.
TEST_F(AudioManagerTest, TheKitGetsTheSpeakerModeOrFallsBackToStereo)
{
    const struct
    {
        int requested, active;
        FMOD_SPEAKERMODE kit;
        bool warned;
    } cases[] = {{1, 1, FMOD_SPEAKERMODE_MONO, false},
                 {2, 2, FMOD_SPEAKERMODE_STEREO, false},
                 {6, 2, FMOD_SPEAKERMODE_STEREO, false},
                 {7, 7, FMOD_SPEAKERMODE_STEREO, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        m_Log.Clear();
        m_Audio.m_DefaultSpeakerMode = c.requested;
        ASSERT_TRUE(m_Audio.InitFMOD());
        EXPECT_EQ(c.active, m_Audio.GetActiveSpeakerMode());
        EXPECT_EQ(2, m_Audio.GetDriverSpeakerMode());
        FMOD_SPEAKERMODE kit = FMOD_SPEAKERMODE_RAW;
        m_Audio.GetFMODSystem()->getSpeakerMode(&kit);
        EXPECT_EQ(c.kit, kit);
        EXPECT_EQ(c.warned, m_Log.Text().find("FMOD could not set speaker mode to the one specified in the project "
                                              "settings. Falling back to stereo.") != std::string::npos)
            << m_Log.Text();
        m_Audio.CloseFMOD();
    }
}

// The kit's own lines are turned down before it starts: they would carry their time and thread, but
// no kind of message is asked for. Disabled audio leaves the kit's level alone.
TEST_F(AudioManagerTest, TheKitsDebugOutputIsTurnedDownBeforeItStarts)
{
    FMOD_DEBUGLEVEL before = 0;
    FMOD_Debug_GetLevel(&before);
    ASSERT_EQ(FMOD_OK, FMOD_Debug_SetLevel(FMOD_DEBUG_LEVEL_ALL));
    m_Audio.m_DisableAudio = true;
    EXPECT_FALSE(m_Audio.InitFMOD());
    FMOD_DEBUGLEVEL level = 0;
    FMOD_Debug_GetLevel(&level);
    EXPECT_EQ(FMOD_DEBUG_LEVEL_ALL, level);

    m_Audio.m_DisableAudio = false;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(m_Audio.InitFMOD());
    m_Audio.CloseFMOD();
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "the kit's start and close lines are not asked for";
    FMOD_Debug_GetLevel(&level);
    EXPECT_EQ(150994944u, level);
    EXPECT_EQ("", m_Log.Text());
    FMOD_Debug_SetLevel(before);
}

FMOD::System* s_Reported = nullptr;
int s_ReportedDriver = -1;

TEST_F(AudioManagerTest, TheKitStartsWithTheOutputGroupTree)
{
    AudioManager::SetOutputReporter(
        [](FMOD::System* system, int driver)
        {
            s_Reported = system;
            s_ReportedDriver = driver;
        });
    m_Audio.m_SampleRate = 44100;
    m_Audio.m_Volume = 0.5f;
    m_Audio.m_DefaultSpeakerMode = 6;
    m_Audio.m_RealVoiceCount = 300;
    m_Audio.m_RolloffScale = 2.5f;
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, m_Audio.GetFMODSystem());
    // The real voices (held to 255) are the kit's software channels; its own doppler is off.
    int softwareChannels = 0;
    m_Audio.GetFMODSystem()->getSoftwareChannels(&softwareChannels);
    EXPECT_EQ(255, softwareChannels);
    float doppler = -1, distanceFactor = 0, rolloff = 0;
    m_Audio.GetFMODSystem()->get3DSettings(&doppler, &distanceFactor, &rolloff);
    EXPECT_EQ(0.0f, doppler);
    EXPECT_EQ(1.0f, distanceFactor);
    EXPECT_EQ(2.5f, rolloff);
    int rate = 0;
    m_Audio.GetFMODSystem()->getSoftwareFormat(&rate);
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(2, m_Audio.GetActiveSpeakerMode()) << "the kit's driver mixes stereo";
    unsigned int streamBuffer = 0;
    FMOD_TIMEUNIT streamBufferUnit = FMOD_TIMEUNIT_MS;
    m_Audio.GetFMODSystem()->getStreamBufferSize(&streamBuffer, &streamBufferUnit);
    EXPECT_EQ(64000u, streamBuffer);
    EXPECT_EQ(FMOD_TIMEUNIT_RAWBYTES, streamBufferUnit);
    const auto parent = [](FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* up = nullptr;
        EXPECT_EQ(FMOD_OK, group->getParentGroup(&up));
        return up;
    };
    FMOD::ChannelGroup* master = m_Audio.GetChannelGroup_FMODMaster();
    ASSERT_NE(nullptr, master);
    EXPECT_EQ(master, parent(m_Audio.GetChannelGroup_FX_IgnoreVolume()));
    EXPECT_EQ(master, parent(m_Audio.GetChannelGroup_NoFX_IgnoreVolume()));
    EXPECT_EQ(m_Audio.GetChannelGroup_FX_IgnoreVolume(), parent(m_Audio.GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ(m_Audio.GetChannelGroup_NoFX_IgnoreVolume(), parent(m_Audio.GetChannelGroup_NoFX_UseVolume()));
    float volume = 0;
    m_Audio.GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);
    m_Audio.GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(1.0f, volume);
    EXPECT_EQ(1, m_Audio.GetNumDevices()) << "the null output's one driver";
    EXPECT_EQ(m_Audio.GetFMODSystem(), s_Reported) << "the output in use is reported once started";
    EXPECT_EQ(0, s_ReportedDriver);
    AudioManager::SetOutputReporter(nullptr);

    // The master unit counts the blocks that pass the master group into the host clock record.
    int units = 0;
    master->getNumDSPs(&units);
    EXPECT_EQ(1, units);
    char name[32];
    ASSERT_NE(nullptr, m_Audio.GetMasterDSP());
    m_Audio.GetMasterDSP()->getInfo(name, sizeof(name));
    EXPECT_STREQ("MasterDSP", name);
    EXPECT_EQ(44100u, g_AudioMasterDSPInternal.sampleRate.load());
    // A block mixed between reading the kit's clock and adding the unit left the record a block
    // behind (seen under load): both happen under the kit's lock now.
    WaitForClock(4096);
    m_Audio.GetFMODSystem()->lockDSP();
    EXPECT_EQ(m_Audio.GetRealDSPTime(), g_AudioMasterDSPInternal.dspClock.load());
    m_Audio.GetFMODSystem()->unlockDSP();
    m_Audio.Update();
    EXPECT_EQ(1u, g_AudioMasterDSPInternal.flags.load() & 3u) << "updated, not paused";

    // A setting that needs a fresh start restarts the kit with it.
    m_Audio.m_SampleRate = 22050;
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Audio.GetFMODSystem()->getSoftwareFormat(&rate);
    EXPECT_EQ(22050, rate);
    EXPECT_NE(nullptr, m_Audio.GetChannelGroup_NoFX_UseVolume());
}

TEST_F(AudioManagerTest, DSPTimeStandsStillWhilePausedAndSchedulesFollowIt)
{
    m_Audio.m_SampleRate = 48000;
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, m_Audio.GetFMODSystem());
    WaitForClock(1);
    m_Audio.SetListenerPause(true);
    const double paused = m_Audio.GetDSPTime();
    EXPECT_GT(paused, 0.0);
    WaitForClock(4096);
    EXPECT_EQ(paused, m_Audio.GetDSPTime());
    m_Audio.SetApplicationPause(true);
    m_Audio.SetListenerPause(false);
    WaitForClock(2048);
    EXPECT_EQ(paused, m_Audio.GetDSPTime()) << "the application's pause still holds it";
    // It goes on from where it stopped: by at most the ticks the resume itself took (none of the
    // paused ones), however long a loaded machine keeps this thread from running.
    const uint64_t beforeResume = m_Audio.GetRealDSPTime();
    m_Audio.SetApplicationPause(false);
    const double resumed = m_Audio.GetDSPTime();
    const uint64_t afterResume = m_Audio.GetRealDSPTime();
    EXPECT_GE(resumed, paused);
    EXPECT_LE(resumed, paused + double(afterResume - beforeResume) / 48000.0 + 1e-9);

    // Schedules: absolute points on the DSP-time scale land after the paused ticks; delays count
    // from the pass's clock; 0 and values that are no time are no delay.
    const uint64_t real = m_Audio.GetRealDSPTime();
    const uint64_t pausedTicks = real - uint64_t(std::llround(m_Audio.GetDSPTime() * 48000));
    EXPECT_GE(pausedTicks, 6144u);
    EXPECT_NEAR(double(48000 + pausedTicks), double(m_Audio.ScheduledStartClock(1.0, real)), 1.0);
    EXPECT_EQ(1000u + 24000u, m_Audio.ScheduledStartClock(-0.5, 1000));
    EXPECT_EQ(0u, m_Audio.ScheduledStartClock(0.0, 1000));
    EXPECT_EQ(0u, m_Audio.ScheduledStartClock(std::nan(""), 1000));
    EXPECT_EQ(0u, m_Audio.ScheduledStartClock(-std::numeric_limits<double>::infinity(), 1000));
}

TEST_F(AudioManagerTest, KitFailuresAreRecordedAndLoggedWithTheKitsText)
{
    EXPECT_TRUE(m_Audio.ValidateFMODResult(FMOD_OK, "never shown "));
    EXPECT_EQ("", m_Log.Text());
    EXPECT_FALSE(m_Audio.ValidateFMODResult(FMOD_RESULT(96), "FMOD failed to initialize ... "));
    EXPECT_NE(std::string::npos, m_Log.Text().find("FMOD failed to initialize ... Unknown error."));
    EXPECT_EQ(96, int(m_Audio.GetLastError()));
    EXPECT_EQ("Unknown error.", m_Audio.GetLastErrorString());
    m_Log.Clear();
    EXPECT_FALSE(m_Audio.ValidateFMODResult(FMOD_ERR_FILE_NOTFOUND, "FMOD failed to open ... "));
    EXPECT_NE(std::string::npos, m_Log.Text().find("FMOD failed to open ... File not found. "));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, m_Audio.GetLastError());
}
} // namespace

namespace
{
int s_ConfigurationsChanged = 0;
void CountConfigurationChange()
{
    ++s_ConfigurationsChanged;
}
} // namespace

// A changed device list keeps the output on the device chosen last (by its GUID), or on the
// system's default without one, and tells of the change; a chosen device that is gone is warned
// of with the kit's text and audio restarts at the end of the next frame.
TEST_F(AudioManagerTest, ADeviceListChangeKeepsTheChosenDeviceOrRestartsAudio)
{
    m_Audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    FMOD::System* system = m_Audio.GetFMODSystem();
    ASSERT_NE(nullptr, system);
    s_ConfigurationsChanged = 0;
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&CountConfigurationChange);
    system->SetDriverNames({"No sound", "Headphones", "Speakers"});
    FMOD_GUID speakers = {};
    system->getDriverInfo(2, nullptr, 0, &speakers);
    m_Audio.Update();
    int driver = -1;
    system->getDriver(&driver);
    EXPECT_EQ(0, driver) << "no device chosen: the default";
    EXPECT_EQ(1, s_ConfigurationsChanged);

    ASSERT_TRUE(m_Audio.SetActiveOutputDriver(&speakers));
    system->getDriver(&driver);
    EXPECT_EQ(2, driver);
    m_Audio.Update();
    EXPECT_EQ(2, s_ConfigurationsChanged) << "the switch is told";
    EXPECT_TRUE(m_Audio.SetActiveOutputDriver(&speakers)) << "already on it";
    system->SetDriverNames({"Speakers", "No sound"});
    m_Audio.Update();
    system->getDriver(&driver);
    EXPECT_EQ(0, driver) << "the chosen device where it is now";
    EXPECT_EQ(3, s_ConfigurationsChanged);

    const uint32_t generation = m_Audio.GetSystemGeneration();
    m_Log.Clear();
    system->SetDriverNames({"No sound", "Headphones"});
    m_Audio.Update();
    EXPECT_NE(std::string::npos, m_Log.Text().find("Default audio device was changed, but the audio system failed to "
                                                   "initialize it (No errors. ). Attempting to reset sound system."))
        << m_Log.Text();
    EXPECT_NE(generation, m_Audio.GetSystemGeneration()) << "restarted in the same frame's end";
    EXPECT_FALSE(m_Audio.IsResetRequested());
    EXPECT_FALSE(m_Audio.SetActiveOutputDriver(&speakers));
    EXPECT_TRUE(m_Audio.SetActiveOutputDriver(nullptr));
    m_Audio.SetDefaultMicrophoneDriver(&speakers);
    EXPECT_EQ(0, memcmp(&speakers, &m_Audio.GetDefaultMicrophoneDriverGUID(), sizeof(speakers)));
    m_Audio.SetDefaultMicrophoneDriver(nullptr);
    const FMOD_GUID none = {};
    EXPECT_EQ(0, memcmp(&none, &m_Audio.GetDefaultMicrophoneDriverGUID(), sizeof(none)));
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&CountConfigurationChange);
}
