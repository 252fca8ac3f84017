// The audio module: the IAudio through which core code reaches the audio manager, and its
// player-loop slots, with and without a manager.
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioManager.h"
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
    // Cleared by the module's cleanup.
    CleanupModule_Audio();
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FixedUpdateAudioFixedUpdate);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdateUpdateAudio);
    InitializeModule_Audio();
}
} // namespace
