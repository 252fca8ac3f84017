// The audio module: the IAudio through which core code reaches the audio manager, and its
// player-loop slots, with and without a manager.
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/RuntimeStartup.h"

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
// is silent while the player is paused, whether or not it ignores the listener's pause, and
// plays on where it was when the player runs again.
TEST_F(AudioModuleTest, ThePlayersPauseSilencesAVoiceThatWasPlaying)
{
    ASSERT_TRUE(m_Manager.Start());
    AudioManager* manager = m_Manager.Get();
    TemporaryFolder folder;
    AudioClip* clip = m_Manager.MakeSineClip(folder.PathOf("clip.resource"), 48000);
    AudioSource* source = static_cast<AudioSource*>(
        Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, kCreateObjectDefault));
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
    EXPECT_TRUE(source->IsPlaying()) << "paused, not ended";
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_GT(loudest(), 0.4f);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    source->Stop();
    DestroySingleObject(source);
    DestroySingleObject(clip);
}
} // namespace
