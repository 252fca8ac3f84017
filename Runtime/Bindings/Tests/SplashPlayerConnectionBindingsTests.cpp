// The wind-zone, splash-screen and player-connection calls on the real runtime: a wind setter stores
// only a different value, a script begins the splash and polls it on the splash's own state machine,
// and the connection the player does not offer stays inert.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/Tests/RecordingGfxDevice.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// Calls the managed wind, splash and player-connection methods by name and checks the results
// against the native side. The splash tests install a clock that returns this variable, so the
// sequence moves on when a test adds to it and not with real time. Splash state is global: the
// tests read it through GetSplashScreenState next to the managed answer. The wind test writes
// through a wrapper and reads back both ways, and TearDown takes the clock off again.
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
    // Polling before Begin agrees with the native answer and does not start the sequence.
    EXPECT_EQ(before, UnboxedResult<bool>(Splash("get_isFinished")));
    EXPECT_EQ(kSplashNotBegun, GetSplashScreenState());

    EXPECT_EQ("", Splash("Begin").exception);
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    // Polling advances the sequence: with nothing to show it fades, then ends half a second later.
    EXPECT_FALSE(UnboxedResult<bool>(Splash("get_isFinished")));
    // The limit of 2000 steps of 0.02 seconds, 40 seconds in all, makes a sequence that never ends
    // fail the check below instead of hanging.
    for (int frame = 0; frame < 2000 && GetSplashScreenState() != kSplashFinished; ++frame)
    {
        // Time moves before the poll, because it is the poll that lets the state machine see the
        // new time.
        s_SplashBindingsNow += 0.02;
        Splash("get_isFinished");
    }
    EXPECT_EQ(kSplashFinished, GetSplashScreenState());
    EXPECT_TRUE(UnboxedResult<bool>(Splash("get_isFinished")));
}

TEST_F(SplashPlayerConnectionBindingsTest, DrawClearsEachSplashFrameUntilTheFadeBegins)
{
    SetSplashScreenClock(&SplashBindingsClock);
    RecordingGfxDevice device;
    // The recording device is a local, so the former device is kept and put back at the end of the
    // test.
    GfxDevice* const saved = GetUncheckedGfxDevice();
    SetGfxDevice(&device);
    EXPECT_EQ("", Splash("Begin").exception);
    ASSERT_EQ(kSplashShowingLogos, GetSplashScreenState());
    EXPECT_EQ("", Splash("Draw").exception);
    // One Draw gives one recorded clear and one present.
    EXPECT_EQ(std::vector<uint32_t>{7}, device.clears);
    EXPECT_EQ(1, device.presents);
    // From the fade on, the splash is drawn over the game's frame without a clear.
    BeginSplashScreenFade();
    EXPECT_EQ("", Splash("Draw").exception);
    // The list of clears is unchanged while the presents go from 1 to 2, so the second Draw did
    // present, without clearing.
    EXPECT_EQ(std::vector<uint32_t>{7}, device.clears);
    EXPECT_EQ(2, device.presents);
    SetGfxDevice(saved);
}

TEST_F(SplashPlayerConnectionBindingsTest, AWindSetterStoresOnlyADifferentValue)
{
    GameObject* go = &CreateGameObjectWithHideFlags("Wind", true, 0, "Transform", "WindZone", nullptr, nullptr);
    // The reference is good until the game object is destroyed near the end. After that the test
    // uses the wrapper alone.
    WindZone& zone = *go->QueryComponent<WindZone>();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&zone);
    auto get = [&](const char* name)
    { return UnboxedResult<float>(CallEngineMember(m_EngineImage, "WindZone", wrapper, name)); };
    // Value is a parameter by copy, so its address stays good for the call.
    auto set = [&](const char* name, float value)
    { return CallEngineMember(m_EngineImage, "WindZone", wrapper, name, {&value}).exception; };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pairs the managed accessor names with the native setter. The native setter plants a starting
    // value without passing through the managed setter under test.
    struct Field
    {
        const char *getter, *setter;
        void (WindZone::*store)(float);
    };
    for (const Field& f : {Field{"get_radius", "set_radius", &WindZone::SetRadius},
                           Field{"get_windMain", "set_windMain", &WindZone::SetWindMain},
                           Field{"get_windTurbulence", "set_windTurbulence", &WindZone::SetWindTurbulence},
                           Field{"get_windPulseMagnitude", "set_windPulseMagnitude", &WindZone::SetWindPulseMagnitude},
                           Field{"get_windPulseFrequency", "set_windPulseFrequency", &WindZone::SetWindPulseFrequency}})
    {
        EXPECT_EQ("", set(f.setter, 2.5f)) << f.setter;
        EXPECT_EQ(2.5f, get(f.getter)) << f.getter;
        // Zero compares equal to the stored negative zero, so the stored sign stays.
        (zone.*f.store)(-0.0f);
        EXPECT_EQ("", set(f.setter, 0.0f));
        EXPECT_TRUE(std::signbit(get(f.getter))) << f.setter;
        // NaN differs from any value, itself included, so the setter must store it. The next set
        // replaces it again, since -4 also compares different from NaN, and the negative value is
        // kept without clamping.
        EXPECT_EQ("", set(f.setter, nan));
        EXPECT_TRUE(std::isnan(get(f.getter))) << f.getter;
        EXPECT_EQ("", set(f.setter, -4.0f));
        EXPECT_EQ(-4.0f, get(f.getter)) << f.getter;
    }
    // The mode is stored and read back as the number given.
    int mode = 7;
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "WindZone", wrapper, "set_mode", {&mode}).exception);
    EXPECT_EQ(7, zone.GetMode());
    EXPECT_EQ(7, UnboxedResult<int>(CallEngineMember(m_EngineImage, "WindZone", wrapper, "get_mode")));

    DestroyObjectHighLevel(go);
    // The wrapper outlives the native zone, and both setter and getter must then raise. A find
    // result of 0 means that the text starts with the exception's name, whatever follows it.
    EXPECT_EQ(0u, set("set_radius", 1.0f).find("NullReferenceException"));
    EXPECT_EQ(
        0u, CallEngineMember(m_EngineImage, "WindZone", wrapper, "get_mode").exception.find("NullReferenceException"));
}

TEST_F(SplashPlayerConnectionBindingsTest, ThePlayerConnectionIsNeverConnectedAndSendsNothing)
{
    auto call = [this](const char* method, std::vector<void*> arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Diagnostics", "PlayerConnection", method,
                                int(arguments.size()), arguments.data());
    };
    EXPECT_FALSE(UnboxedResult<bool>(call("get_connected", {})));
    // Neither missing data nor a missing name raises an exception, and sending leaves the
    // connection state as it was.
    EXPECT_EQ("", call("SendFile", {MonoStringNew("log.txt"), nullptr}).exception);
    EXPECT_EQ("", call("SendFile", {nullptr, nullptr}).exception);
    EXPECT_FALSE(UnboxedResult<bool>(call("get_connected", {})));
}
} // namespace
