// The connect and ads settings' script calls on the real runtime: each property set from a script
// reaches the settings and each native value reads back in the script, strings as UTF-8 both ways;
// without the settings loaded the calls answer defaults. The module's managed method is bound on
// first use and follows the runtime's reloads.
#include <string>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Telemetry/Connect/TavloConnectScriptingClasses.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"

namespace
{
// Puts one connect settings object in the manager slot for each test, so a test can compare what a
// script call did with the native fields of m_Settings.
class ConnectSettingsScriptTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        m_Settings = static_cast<TavloConnectSettings*>(
            Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Settings, nullptr);
        SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
        DestroySingleObject(m_Settings);
    }
    // Calls a static managed method with its arguments as an array of pointers: a value type is
    // passed by the address of its variable, a string as the managed object itself, and a null
    // string as nullptr. An exception fails the test here under the method's name, so callers may
    // ignore the result.
    StaticCallResult Call(const char* className, const char* method, std::vector<void*> arguments = {})
    {
        StaticCallResult result = CallEngineStatic(m_EngineImage, "TavloEngine.Connect", className, method,
                                                   int(arguments.size()), arguments.data());
        EXPECT_EQ("", result.exception) << method;
        return result;
    }
    bool GetBool(const char* className, const char* method) { return UnboxedResult<bool>(Call(className, method)); }
    std::string GetString(const char* className, const char* method, std::vector<void*> arguments = {})
    {
        return MonoStringToCpp(reinterpret_cast<MonoString*>(Call(className, method, std::move(arguments)).value));
    }

    TavloConnectSettings* m_Settings = nullptr;
};

// Names a script property and the native field behind it. Exactly one of connect and ads is set,
// and it selects the object the field belongs to: the connect settings or the ads record inside
// them.
struct BoolProperty
{
    const char* className;
    const char* name; // the property; get_ and set_ are its calls
    bool TavloConnectSettings::*connect;
    bool TavloAdsSettings::*ads;
};
} // namespace

TEST_F(ConnectSettingsScriptTest, BooleanPropertiesReadAndWriteTheSettings)
{
    const BoolProperty properties[] = {
        {"TavloConnectSettings", "enabled", &TavloConnectSettings::m_Enabled, nullptr},
        {"TavloConnectSettings", "testMode", &TavloConnectSettings::m_TestMode, nullptr},
        {"TavloAdsSettings", "enabled", nullptr, &TavloAdsSettings::m_Enabled},
        {"TavloAdsSettings", "initializeOnStartup", nullptr, &TavloAdsSettings::m_InitializeOnStartup},
        {"TavloAdsSettings", "testMode", nullptr, &TavloAdsSettings::m_TestMode},
    };
    for (const BoolProperty& property : properties)
    {
        SCOPED_TRACE(std::string(property.className) + "." + property.name);
        // Binds to the field itself, so the loop below both sees what the setter wrote and can
        // change the value behind the script's back.
        bool& native =
            property.connect != nullptr ? m_Settings->*property.connect : m_Settings->m_TavloAdsSettings.*property.ads;
        const std::string getter = std::string("get_") + property.name;
        const std::string setter = std::string("set_") + property.name;
        for (const bool value : {true, false, true})
        {
            bool argument = value;
            Call(property.className, setter.c_str(), {&argument});
            EXPECT_EQ(value, native);
            // The field is turned to the opposite of what the script last set. The getter can then
            // pass only by reading the native field, not by returning a value kept from the
            // setter.
            native = !value;
            EXPECT_EQ(!value, GetBool(property.className, getter.c_str()));
        }
    }
}

TEST_F(ConnectSettingsScriptTest, TestUrlsCrossAsUtf8)
{
    const char* names[] = {"testEventUrl", "testConfigUrl"};
    // Runs parallel to names: entry i is the native string behind property i.
    core::string* natives[] = {&m_Settings->m_TestEventUrl, &m_Settings->m_TestConfigUrl};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(names[i]);
        // The bytes C3 A9 are one character in UTF-8, an accented e. Comparing the native bytes
        // after the call shows that it was converted to UTF-8 and not cut to one byte or replaced.
        const std::string url = std::string("http://h\xC3\xA9te.test/") + names[i];
        Call("TavloConnectSettings", (std::string("set_") + names[i]).c_str(), {MonoStringNew(url)});
        EXPECT_EQ(url, std::string(natives[i]->c_str()));
        *natives[i] = "native";
        EXPECT_EQ("native", GetString("TavloConnectSettings", (std::string("get_") + names[i]).c_str()));
        // A null managed string empties the native one, which still holds "native" at this point,
        // so an ignored call would show.
        Call("TavloConnectSettings", (std::string("set_") + names[i]).c_str(), {nullptr});
        EXPECT_TRUE(natives[i]->empty());
    }
}

TEST_F(ConnectSettingsScriptTest, AdsPlatformsAndGameIds)
{
    // The platform number is taken modulo 32 to choose a bit of the mask. 33 gives bit 1, so
    // turning it off changes the default FFFFFFFF to FFFFFFFD. Platform 1 shares that bit and
    // reads as disabled below, while platform 2 stays enabled.
    int platform = 33;
    bool off = false;
    Call("TavloAdsSettings", "SetPlatformEnabled", {&platform, &off});
    EXPECT_EQ(0xFFFFFFFDU, m_Settings->m_TavloAdsSettings.m_EnabledPlatforms);
    int one = 1;
    EXPECT_FALSE(UnboxedResult<bool>(Call("TavloAdsSettings", "IsPlatformEnabled", {&one})));
    int two = 2;
    EXPECT_TRUE(UnboxedResult<bool>(Call("TavloAdsSettings", "IsPlatformEnabled", {&two})));

    int ios = kRuntimePlatformPhonePlayer;
    Call("TavloAdsSettings", "SetGameId", {&ios, MonoStringNew("ios-9")});
    EXPECT_EQ("ios-9", m_Settings->m_TavloAdsSettings.m_IosGameId);
    EXPECT_EQ("ios-9", GetString("TavloAdsSettings", "GetGameId", {&ios}));
    // Starts capturing only now, so the count below belongs to the single lookup that follows.
    LogCapture log;
    int lumbrel = kRuntimePlatformLumbrel;
    // A platform that has no game id gets this text as its answer, not an exception or an empty
    // string, together with one log entry.
    EXPECT_EQ("Invalid Game Id", GetString("TavloAdsSettings", "GetGameId", {&lumbrel}));
    EXPECT_EQ(1U, log.Count());
}

TEST_F(ConnectSettingsScriptTest, WithoutTheSettingsTheCallsAnswerDefaults)
{
    // Only the slot is emptied. The object lives on in m_Settings, so the last two checks can show
    // that the setters did not write to it, and TearDown can still destroy it.
    SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
    bool on = true;
    Call("TavloConnectSettings", "set_enabled", {&on});
    Call("TavloConnectSettings", "set_testEventUrl", {MonoStringNew("x")});
    EXPECT_FALSE(GetBool("TavloConnectSettings", "get_enabled"));
    EXPECT_EQ("", GetString("TavloConnectSettings", "get_testEventUrl"));
    int platform = 3;
    EXPECT_FALSE(UnboxedResult<bool>(Call("TavloAdsSettings", "IsPlatformEnabled", {&platform})));
    // Without settings the answer is an empty string, unlike the "Invalid Game Id" text that an
    // unsupported platform gets when they are present.
    EXPECT_EQ("", GetString("TavloAdsSettings", "GetGameId", {&platform}));
    EXPECT_FALSE(m_Settings->m_Enabled);
    EXPECT_TRUE(m_Settings->m_TestEventUrl.empty());
}

TEST_F(ConnectSettingsScriptTest, TheModulesMethodIsBoundOnFirstUseAndFollowsTheRuntimesReloads)
{
    // The pointer getter only reports whether the table exists. The reference getter below is the
    // one that makes it, so the order of these checks matters.
    EXPECT_EQ(nullptr, GetTavloConnectScriptingClassesPtr());
    LogCapture log;
    EXPECT_NE(nullptr, GetTavloConnectScriptingClasses().callOnUpdate.method);
    // A method that could not be found would leave a null pointer or a log entry, so both are
    // checked.
    EXPECT_EQ(0U, log.Count()) << log.Text();
    EXPECT_NE(nullptr, GetTavloConnectScriptingClassesPtr());
    // The runtime's unload frees the table and its load makes it again.
    CommonScriptingClasses record;
    // Clearing and filling a local record runs the same steps as an unload and a load of the
    // runtime, without reloading it.
    ClearCommonScriptingClasses(record);
    EXPECT_EQ(nullptr, GetTavloConnectScriptingClassesPtr());
    FillCommonScriptingClasses(record);
    // Nothing asked for the table since it was freed, so filling the classes must have made it
    // again by itself, with the method bound.
    ASSERT_NE(nullptr, GetTavloConnectScriptingClassesPtr());
    EXPECT_NE(nullptr, GetTavloConnectScriptingClassesPtr()->callOnUpdate.method);
}
