// The splash-screen and player-connection calls on the real runtime: a script begins the splash and
// polls it on the splash's own state machine; the connection the player does not offer stays inert.
#include <cstdint>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Player/SplashScreen.h"

namespace
{
double s_SplashBindingsNow = 50.0;
double SplashBindingsClock()
{
    return s_SplashBindingsNow;
}

class SplashPlayerConnectionBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override { SetSplashScreenClock(nullptr); }
    StaticCallResult Splash(const char* method)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Rendering", "SplashScreen", method, 0, nullptr);
    }
};

TEST_F(SplashPlayerConnectionBindingsTest, AScriptBeginsAndPollsTheSplashOnItsStateMachine)
{
    SetSplashScreenClock(&SplashBindingsClock);
    const bool before = IsSplashScreenFinished();
    EXPECT_EQ(before, UnboxedResult<bool>(Splash("get_isFinished")));
    EXPECT_EQ(kSplashNotBegun, GetSplashScreenState());

    EXPECT_EQ("", Splash("Begin").exception);
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    // Polling advances the sequence: with nothing to show it fades, then ends half a second later.
    EXPECT_FALSE(UnboxedResult<bool>(Splash("get_isFinished")));
    for (int frame = 0; frame < 2000 && GetSplashScreenState() != kSplashFinished; ++frame)
    {
        s_SplashBindingsNow += 0.02;
        Splash("get_isFinished");
    }
    EXPECT_EQ(kSplashFinished, GetSplashScreenState());
    EXPECT_TRUE(UnboxedResult<bool>(Splash("get_isFinished")));
}

TEST_F(SplashPlayerConnectionBindingsTest, ThePlayerConnectionIsNeverConnectedAndSendsNothing)
{
    auto call = [this](const char* method, std::vector<void*> arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Diagnostics", "PlayerConnection", method,
                                int(arguments.size()), arguments.data());
    };
    EXPECT_FALSE(UnboxedResult<bool>(call("get_connected", {})));
    EXPECT_EQ("", call("SendFile", {MonoStringNew("log.txt"), nullptr}).exception);
    EXPECT_EQ("", call("SendFile", {nullptr, nullptr}).exception);
    EXPECT_FALSE(UnboxedResult<bool>(call("get_connected", {})));
}
} // namespace
