// The platform's termination request as the shell answers it: a game object that clears the quit
// flags when told of the quit (as a script's OnApplicationQuit calling Application.CancelQuit
// does) gets the cancel reply, and the game goes on ticking.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
int s_QuitMessages = 0;
} // namespace

// Refuses every quit it is told of.
class MarrowynQuitRefuser : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(MarrowynQuitRefuser, Tavlo::Component)
public:
    MarrowynQuitRefuser(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void InitializeClass()
    {
        // Registered per type, so one callback serves every instance; it touches only global state
        // and can ignore the object pointer it is handed.
        MessageHandler::Get().RegisterMessageCallback(TypeOf<MarrowynQuitRefuser>(), MessageIdentifier::kPlayerQuit,
                                                      &Refuse, MessageIdentifier::kPlayerQuit.parameterType);
    }
    static void Refuse(void*, int, MessageData&)
    {
        ++s_QuitMessages;
        GetInputManager().CancelQuitApplication();
    }
};
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(MarrowynQuitRefuser, "MarrowynQuitRefuser", "", 1170, kClassNone,
                                 &MarrowynQuitRefuser::InitializeClass, nullptr, nullptr);

namespace
{
class MarrowynQuit : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Has to follow engine start-up, and comes before the refuser exists, so that its quit
        // callback is in place when the message is sent.
        MessageHandler::Get().ResolveCallbacks();
        m_SavedRate = GetTargetFrameRate();
        SetPlayerSettingsPtr(&m_Settings);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_BuildSettings);
        // The component is looked up by the name given to the class macro above, and the null ends
        // the list of names. The ID is kept, not a pointer, and is resolved again at teardown.
        m_Refuser = CreateGameObject("Refuser", "Transform", "MarrowynQuitRefuser", nullptr).GetInstanceID();
        s_QuitMessages = 0;
    }
    void TearDown() override
    {
        // Still 0 when the start-up assertion ended SetUp early, as no object was made then.
        if (m_Refuser != 0)
            DestroyObjectHighLevel(Object::IDToPointer(m_Refuser));
        GetInputManager().CancelQuitApplication();
        SetPlayerPauseDirect(kPlayerRunning);
        // Both context pointers refer to members of this fixture, so they are cleared before those
        // members go away.
        SetPlayerSettingsPtr(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        SetTargetFrameRate(m_SavedRate);
        RuntimeStartupTest::TearDown();
    }

    StandInMacPlatform m_Platform;
    PlayerSettings m_Settings;
    BuildSettings m_BuildSettings{kMemBaseObject, kCreateObjectDefault};
    int m_Refuser = 0;
    int m_SavedRate = -1;
};

TEST_F(MarrowynQuit, AQuitTheGameRefusesGetsTheCancelReplyAndTheGameKeepsRunning)
{
    SetTargetFrameRate(30);
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    delegate.UpdateTimer();
    // Starts as true so that the later check fails if the request at 0.5 never ran.
    bool answered = true;
    m_Platform.At(0.5, [&] { answered = delegate.ApplicationShouldTerminate(); });
    m_Platform.runUntil = 1.0;
    m_Platform.RunMainRunLoop();

    EXPECT_FALSE(answered);
    EXPECT_EQ(1, s_QuitMessages);
    EXPECT_FALSE(GetInputManager().GetShouldQuit());
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    // The timer went on: the second half second ticked as the first did.
    int later = 0;
    for (double time : m_Platform.firings)
        later += time > 0.5 ? 1 : 0;
    // At 30 frames a second the remaining half second holds about 15 ticks; 14 leaves room for one
    // at the boundary.
    EXPECT_GE(later, 14);
    EXPECT_EQ(1u, m_Platform.LiveTimers());
}

// Before start-up a termination request ends the process at once: no quit message is sent.
TEST_F(MarrowynQuit, BeforeStartATerminationRequestExitsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto terminate = []
    {
        PlayerAppDelegate delegate;
        delegate.ApplicationShouldTerminate();
        fprintf(stderr, "still running\n");
        // Reached only if the request returns; status 3 then fails the expected exit with 0.
        std::_Exit(3);
    };
    EXPECT_EXIT(terminate(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(0, s_QuitMessages);
}
} // namespace
