// The audio module: the IAudio through which core code reaches the audio manager, and its
// player-loop slots, with and without a manager.
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

void InitializeModule_Audio();
void CleanupModule_Audio();

namespace
{
class AudioModuleTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        InitializeModule_Audio();
    }
    void TearDown() override
    {
        m_Manager.Stop();
        RuntimeStartupTest::TearDown();
    }
    AudioTestManager m_Manager;
};

// The module's twenty classes, with the identifiers of the stored formats and their bases: the
// listener and the source under the abstract AudioBehaviour, the camera texture right under Texture.
TEST_F(AudioModuleTest, TheModuleRegistersItsClassesWithTheirIdentifiersAndBases)
{
    const struct
    {
        const char* name;
        int id;
        const char* base;
        bool abstract;
    } classes[] = {
        {"AudioManager", 11, "GlobalGameManager", false},
        {"AudioListener", 81, "AudioBehaviour", false},
        {"AudioSource", 82, "AudioBehaviour", false},
        {"AudioClip", 83, "SampleClip", false},
        {"AudioBehaviour", 180, "Behaviour", true},
        {"SampleClip", 271, "NamedObject", false},
        {"AudioReverbFilter", 164, "AudioFilter", false},
        {"AudioHighPassFilter", 165, "AudioFilter", false},
        {"AudioChorusFilter", 166, "AudioFilter", false},
        {"AudioReverbZone", 167, "Behaviour", false},
        {"AudioEchoFilter", 168, "AudioFilter", false},
        {"AudioLowPassFilter", 169, "AudioFilter", false},
        {"AudioDistortionFilter", 170, "AudioFilter", false},
        {"AudioFilter", 181, "Behaviour", true},
        {"AudioMixer", 240, "NamedObject", false},
        {"AudioMixerGroup", 273, "NamedObject", false},
        {"AudioMixerSnapshot", 272, "NamedObject", false},
        {"BaseVideoTexture", 237, "Texture", true},
        {"MovieTexture", 152, "BaseVideoTexture", false},
        {"WebCamTexture", 158, "Texture", false},
    };
    for (const auto& c : classes)
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(c.id);
        ASSERT_NE(nullptr, type) << c.name;
        EXPECT_STREQ(c.name, type->GetName());
        ASSERT_NE(nullptr, type->GetBaseClass()) << c.name;
        EXPECT_STREQ(c.base, type->GetBaseClass()->GetName()) << c.name;
        EXPECT_EQ(c.abstract, type->IsAbstract()) << c.name;
    }
    EXPECT_TRUE(TypeOf<AudioSource>()->IsDerivedFrom(Tavlo::Type::FindTypeByName("AudioBehaviour")));
}

TEST_F(AudioModuleTest, CoreCodeReachesTheAudioManagerThroughTheModule)
{
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdateAudioFixedUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdateUpdateAudio);
    // Without a manager: disabled, no devices, a pause reaches nothing.
    SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
    EXPECT_TRUE(audio->IsAudioDisabled());
    EXPECT_EQ(0, audio->GetNumDevices());
    audio->SetApplicationPause(true);
    ASSERT_TRUE(m_Manager.Start());
    AudioManager* manager = m_Manager.Get();
    EXPECT_FALSE(audio->IsAudioDisabled());
    EXPECT_EQ(manager->GetNumDevices(), audio->GetNumDevices());
    EXPECT_FALSE(manager->ShouldSourcePause(true));
    audio->SetApplicationPause(true);
    EXPECT_TRUE(manager->ShouldSourcePause(true));
    audio->SetApplicationPause(false);
    audio->SetListenerPause(true);
    EXPECT_FALSE(manager->ShouldSourcePause(true));
    EXPECT_TRUE(manager->ShouldSourcePause(false));
    audio->SetListenerPause(false);
    // The manager takes a setting that needs a fresh start through the module.
    manager->m_SampleRate = 44100;
    audio->AudioManagerAwakeFromLoad(kDefaultAwakeFromLoad);
    int rate = 0;
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    manager->GetFMODSystem()->getSoftwareFormat(&rate);
    EXPECT_EQ(44100, rate);
    manager->m_SampleRate = 48000;
    audio->AudioManagerAwakeFromLoad(kDefaultAwakeFromLoad);
    manager->GetFMODSystem()->getSoftwareFormat(&rate);
    EXPECT_EQ(48000, rate);
    // Cleared by the module's cleanup.
    CleanupModule_Audio();
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FixedUpdateAudioFixedUpdate);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdateUpdateAudio);
    InitializeModule_Audio();
}

// The player's pause reaches a source that was playing before it through the module: its voice
// is silent and the source not playing while the player is paused, whether or not it ignores the
// listener's pause, and it plays on where it was when the player runs again.
TEST_F(AudioModuleTest, ThePlayersPauseSilencesAVoiceThatWasPlaying)
{
    ASSERT_TRUE(m_Manager.Start());
    AudioManager* manager = m_Manager.Get();
    TemporaryFolder folder;
    AudioClip* clip = m_Manager.MakeSineClip(folder.PathOf("clip.resource"), 48000);
    AudioSource* source =
        static_cast<AudioSource*>(Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->m_AudioClip = clip;
    source->m_Loop = true;
    source->SetIgnoreListenerPause(true);
    source->Play();
    manager->Update();
    ASSERT_NE(nullptr, source->GetChannel());
    BuildSettings build(kMemBaseObject, kCreateObjectDefault);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, &build);
    FMOD::System* system = manager->GetFMODSystem();
    const auto loudest = [&]
    {
        std::vector<float> block(2 * 512);
        system->lockDSP();
        system->MixBlock(block.data(), 512);
        system->unlockDSP();
        float peak = 0;
        for (float sample : block)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    };
    EXPECT_GT(loudest(), 0.4f);
    SetPlayerPause(kPlayerPaused, false);
    EXPECT_EQ(0.0f, loudest());
    EXPECT_FALSE(source->IsPlaying()) << "a paused voice is not playing";
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_GT(loudest(), 0.4f);
    EXPECT_TRUE(source->IsPlaying()) << "paused, not ended";
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    source->Stop();
    DestroySingleObject(source);
    DestroySingleObject(clip);
}
// The drivers and formats through the module: the default device (null) is had while audio runs,
// an unknown one is not; the microphone default is the manager's. With audio disabled the module
// is still there, answers "disabled" and no devices, and its slots run the manager's operations,
// which start nothing.
TEST_F(AudioModuleTest, TheModuleReachesTheDriversAndAnswersWithAudioDisabled)
{
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    EXPECT_FALSE(audio->SetActiveOutputDriver(nullptr)) << "no manager";
    ASSERT_TRUE(m_Manager.Start());
    AudioManager* manager = m_Manager.Get();
    EXPECT_TRUE(audio->SetActiveOutputDriver(nullptr));
    FMOD_GUID unknown{0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_FALSE(audio->SetActiveOutputDriver(&unknown));
    audio->SetDefaultMicrophoneDriver(&unknown);
    EXPECT_EQ(0x1234u, manager->GetDefaultMicrophoneDriverGUID().Data1);
    audio->SetDefaultMicrophoneDriver(nullptr);
    EXPECT_EQ(0u, manager->GetDefaultMicrophoneDriverGUID().Data1);
    const struct
    {
        const char* extension;
        bool supported;
    } formats[] = {{"ogg", true}, {"WAV", true}, {"xm", true}, {"mp3", false}, {"flac", false}, {nullptr, false}};
    for (const auto& format : formats)
        EXPECT_EQ(format.supported, audio->IsFormatSupportedByPlatform(format.extension))
            << (format.extension != nullptr ? format.extension : "null");

    m_Manager.Stop();
    ASSERT_TRUE(m_Manager.Start(true));
    manager = m_Manager.Get();
    audio->AudioManagerAwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, manager->GetFMODSystem());
    EXPECT_TRUE(audio->IsAudioDisabled());
    EXPECT_EQ(0, audio->GetNumDevices());
    EXPECT_FALSE(audio->SetActiveOutputDriver(nullptr));
    gPlayerLoopCallbacks.FixedUpdateAudioFixedUpdate();
    gPlayerLoopCallbacks.PostLateUpdateUpdateAudio();
    EXPECT_EQ(nullptr, manager->GetFMODSystem()) << "the slots started the kit";
}

class CountingVideoTexture : public BaseVideoTexture
{
public:
    CountingVideoTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    void Update() override { ++updates; }
    void Suspend() override { suspended = true; }
    void Resume() override { suspended = false; }
    int updates = 0;
    bool suspended = false;
};

class ValidityDevice : public NullGfxDevice
{
public:
    bool IsValidState() override { return valid; }
    bool valid = true;
};

// The video slot updates the playing textures only in a frame that renders on a device in a valid
// state; suspending and resuming reach them through the module.
TEST_F(AudioModuleTest, TheVideoSlotRunsOnlyInFramesThatRenderOnAValidDevice)
{
    ValidityDevice device;
    const bool hadDevice = IsGfxDevice();
    ASSERT_FALSE(hadDevice) << "the test replaces no device";
    SetGfxDevice(&device);
    const bool rendering = NeedToPerformRendering();
    CountingVideoTexture texture;
    texture.AwakeFromLoad(kDefaultAwakeFromLoad);
    texture.Play();
    const struct
    {
        bool render;
        bool valid;
        int updates;
    } frames[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& frame : frames)
    {
        SetNeedToPerformRendering(frame.render);
        device.valid = frame.valid;
        texture.updates = 0;
        gPlayerLoopCallbacks.PostLateUpdateUpdateVideoTextures();
        EXPECT_EQ(frame.updates, texture.updates) << "render " << frame.render << " valid " << frame.valid;
    }
    GetIAudio()->SuspendVideoTextures();
    EXPECT_TRUE(texture.suspended);
    GetIAudio()->ResumeVideoTextures();
    EXPECT_FALSE(texture.suspended);
    SetNeedToPerformRendering(rendering);
    texture.MainThreadCleanup();
    SetGfxDevice(nullptr);
}
// A download as the module streams a clip from it: nothing arrived yet; counts its destruction.
class CountingDownload : public IWWWStream
{
public:
    explicit CountingDownload(int& destroyed) : m_Destroyed(destroyed) {}
    ~CountingDownload() override { ++m_Destroyed; }
    bool IsDone() const override { return false; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    uint64_t GetCapacity() const override { return 4096; }
    const uint8_t* GetPartialData() const override { return nullptr; }
    size_t GetPartialSize() const override { return 0; }

private:
    int& m_Destroyed;
};

size_t AudioClipCount()
{
    dynamic_array<Object*> clips(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<AudioClip>(), clips);
    return clips.size();
}

// A web clip the module refuses leaves no clip behind and frees its stream, also with audio off;
// one it makes owns its stream and frees it when it goes.
TEST_F(AudioModuleTest, ARefusedWebClipLeavesNoClipAndFreesItsStream)
{
    ASSERT_TRUE(m_Manager.Start());
    IAudio* audio = GetIAudio();
    const size_t before = AudioClipCount();
    const struct
    {
        const char* url;
        bool realtime;
        const char* message;
    } refused[] = {
        {"http://host/song.mp3", false, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/sound", false,
         "Unable to determine the audio type from the URL (http://host/sound) . Please specify the type."},
        {"http://host/tune.xm", true,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
    };
    for (const auto& web : refused)
    {
        SCOPED_TRACE(web.url);
        int destroyed = 0;
        LogCapture log;
        auto* download = new CountingDownload(destroyed);
        EXPECT_EQ(nullptr, audio->CreateAudioClipFromWWW(download, web.url, web.realtime, false, 0));
        EXPECT_EQ(before, AudioClipCount()) << "a refused clip is destroyed";
        EXPECT_EQ(1, destroyed) << "the refused clip's stream is freed with it";
        ASSERT_EQ(1u, log.Count()) << log.Text();
        const std::string message = web.message;
        EXPECT_EQ(message, log.Lines()[0].text.substr(0, message.size()));
    }
    int destroyed = 0;
    Object* clip =
        audio->CreateAudioClipFromWWW(new CountingDownload(destroyed), "http://host/clip.ogg", false, false, 0);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(before + 1, AudioClipCount());
    EXPECT_EQ(0, destroyed);
    DestroySingleObject(clip);
    EXPECT_EQ(1, destroyed) << "the clip frees the stream it owns";
    EXPECT_EQ(before, AudioClipCount());

    AudioManager* manager = GetAudioManagerPtr();
    SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
    destroyed = 0;
    EXPECT_EQ(nullptr,
              audio->CreateAudioClipFromWWW(new CountingDownload(destroyed), "http://host/clip.ogg", false, false, 0));
    EXPECT_EQ(1, destroyed) << "without audio the stream is freed all the same";
    EXPECT_EQ(before, AudioClipCount());
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
}
} // namespace
