/*
 * Checks the VR device registry: which definitions are kept against a list of enabled names, in
 * what order, how lookup compares names, and what the built-in devices write. Registration goes
 * either straight through RegisterVRDevice with an explicit list, or through the plug-in interface
 * and RegisterBuiltinVRDevices, which take the list from the current BuildSettings. The registry,
 * the settings pointer and the eye texture handler are process-wide, so the fixture clears them
 * around each test. Results are compared as "name/display" strings, which show content and order
 * at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/VR/VRDeviceRegistry.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Fields are zero-padded after a short name. A name as long as its field leaves no terminator, so
// the result has to be read with a length bound.
TavloVRDeviceDefinition Definition(const char* name, const char* displayName = "")
{
    TavloVRDeviceDefinition definition = {};
    std::strncpy(definition.deviceName, name, sizeof(definition.deviceName));
    std::strncpy(definition.deviceNameUI, displayName, sizeof(definition.deviceNameUI));
    return definition;
}

std::vector<core::string> Names(std::initializer_list<const char*> names)
{
    std::vector<core::string> result;
    for (const char* name : names)
        result.emplace_back(name);
    return result;
}

// The name goes through GetVRDeviceName because the raw field may lack a terminator. Entries keep
// the registry's own order, which the tests compare too.
std::vector<std::string> RegisteredNames()
{
    std::vector<std::string> names;
    for (const TavloVRDeviceDefinition& definition : GetRegisteredVRDevices())
        names.push_back(GetVRDeviceName(definition) + "/" + definition.deviceNameUI);
    return names;
}

class VRDeviceRegistryTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ClearRegisteredVRDevices();
    }
    // The context pointer is cleared before the settings object is destroyed, so the manager
    // context never holds a dangling pointer. m_Settings stays null in tests that never enable
    // anything.
    void TearDown() override
    {
        ClearRegisteredVRDevices();
        SetVRRecreateEyeTexturesHandler(nullptr);
        if (m_Settings != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        RuntimeStartupTest::TearDown();
    }
    // Each call creates a new BuildSettings and overwrites m_Settings, and TearDown destroys just
    // the last one. Call it once per test and edit enabledVRDevices directly afterwards. The
    // ASSERT leaves this helper, not the calling test.
    void EnableInBuildSettings(std::initializer_list<const char*> names)
    {
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Settings = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->enabledVRDevices = Names(names);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Settings);
    }
    ITavloVR* TavloVR() const
    {
        return reinterpret_cast<ITavloVR*>(GetTavloInterfaces()->GetInterface(kTavloVRInterfaceGUID));
    }
    BuildSettings* m_Settings = nullptr;
};

TEST_F(VRDeviceRegistryTest, EnabledListDecidesWhatIsKeptAndInWhichOrder)
{
    struct Case
    {
        const char* what;
        std::vector<core::string> enabled;
        std::vector<const char*> registered; // "name/display", in registration order
        std::vector<std::string> expected;
    };
    // In the replacement case, "A/3" matches the registered "a/1" when case is ignored, so "a/1"
    // is dropped and "A/3" is appended: a/1, b/2 becomes b/2, A/3. The enabled list {"b", "a"} has
    // no say in the order, since a/1 registered first stays first.
    const Case cases[] = {
        {"case differs", Names({"headset"}), {"HeadSet/a"}, {"HeadSet/a"}},
        {"prefix of an enabled name", Names({"headset"}), {"head/a", "headset2/b"}, {}},
        {"empty enabled list", Names({}), {"None/a", "stereo/b"}, {}},
        {"in registration order", Names({"b", "a"}), {"a/1", "b/2"}, {"a/1", "b/2"}},
        {"a second registration replaces and moves last", Names({"a", "b"}), {"a/1", "b/2", "A/3"}, {"b/2", "A/3"}},
        {"empty name needs an empty enabled entry", Names({"x"}), {"/1"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearRegisteredVRDevices();
        for (const char* entry : c.registered)
        {
            const std::string text(entry);
            // "HeadSet/a" splits into the name "HeadSet" and the display name "a". "/1" has its
            // slash at 0 and so yields an empty name.
            const size_t slash = text.find('/');
            RegisterVRDevice(Definition(text.substr(0, slash).c_str(), text.substr(slash + 1).c_str()), c.enabled);
        }
        EXPECT_EQ(c.expected, RegisteredNames());
    }
}

// A device name that fills all 64 bytes was read on into the display name that follows it.
TEST_F(VRDeviceRegistryTest, NameFillingAllSixtyFourBytesIsReadToItsEnd)
{
    const std::string longName(64, 'q');
    TavloVRDeviceDefinition definition = Definition("", "display");
    // All 64 bytes are overwritten, including the zero padding, so the name has no terminator.
    // Reading on to the next zero would give 71 characters: the 64 of the name and the 7 of
    // "display".
    std::memcpy(definition.deviceName, longName.data(), 64);
    EXPECT_EQ(longName, GetVRDeviceName(definition));
    // The definition is kept only if the comparison with the enabled name also stops at 64
    // characters.
    RegisterVRDevice(definition, {core::string(longName.c_str())});
    ASSERT_EQ(1u, GetRegisteredVRDevices().size());
    EXPECT_NE(nullptr, GetVRDeviceDefinition(longName));
}

TEST_F(VRDeviceRegistryTest, FindMatchesWholeNamesIgnoringCase)
{
    const std::vector<core::string> enabled = Names({"alpha", "beta"});
    RegisterVRDevice(Definition("Alpha", "first"), enabled);
    RegisterVRDevice(Definition("beta", "second"), enabled);
    ASSERT_NE(nullptr, GetVRDeviceDefinition("ALPHA"));
    EXPECT_STREQ("first", GetVRDeviceDefinition("ALPHA")->deviceNameUI);
    EXPECT_STREQ("second", GetVRDeviceDefinition("Beta")->deviceNameUI);
    // One name is a shorter prefix and the other a longer extension of "Alpha", so a comparison
    // bounded by either length alone would wrongly match one of them.
    EXPECT_EQ(nullptr, GetVRDeviceDefinition("alph"));
    EXPECT_EQ(nullptr, GetVRDeviceDefinition("alphabet"));
    EXPECT_EQ(GetRegisteredVRDevices().end(), FindVRDeviceDefinition("gamma"));
}

TEST_F(VRDeviceRegistryTest, PlugInRegistersThroughTheInterfaceAgainstTheBuildSettings)
{
    ASSERT_NE(nullptr, TavloVR());
    TavloVR()->RegisterVRDevice(Definition("headset"));
    EXPECT_TRUE(GetRegisteredVRDevices().empty()); // no build settings: nothing is enabled

    // Enabling the name later does not bring back the earlier registration. The device has to
    // register again, and the display name "Simulated" shows which call was kept.
    EnableInBuildSettings({"HEADSET"});
    TavloVR()->RegisterVRDevice(Definition("headset", "Simulated"));
    TavloVR()->RegisterVRDevice(Definition("other"));
    EXPECT_EQ(std::vector<std::string>{"headset/Simulated"}, RegisteredNames());
}

TEST_F(VRDeviceRegistryTest, BuiltinDevicesRegisterInOrderWhenEnabled)
{
    struct Case
    {
        // The list's backing array lives as long as the cases array because the array is
        // initialised in place. A Case copied to outlive it would refer to a dead array.
        std::initializer_list<const char*> enabled;
        std::vector<std::string> expected;
    };
    // The order comes from RegisterBuiltinVRDevices, not from the settings: None, SPLIT, stereo
    // comes out as stereo, split, None. The names keep the built-in spelling, so "SPLIT" is
    // registered as "split".
    const Case cases[] = {
        {{"None", "SPLIT", "stereo"},
         {"stereo/Stereo Display (non head-mounted)", "split/Split Stereo Display (non head-mounted)", "None/None"}},
        {{"split"}, {"split/Split Stereo Display (non head-mounted)"}},
        {{"None", "oculus", "split", "OpenVR"},
         {"Oculus/Oculus", "OpenVR/OpenVR", "split/Split Stereo Display (non head-mounted)", "None/None"}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        // The expected counts 3, 1, 4 and 0 differ, so the size is enough to tell the cases apart
        // in a failure message.
        SCOPED_TRACE(c.expected.size());
        if (m_Settings == nullptr)
            EnableInBuildSettings(c.enabled);
        else
            m_Settings->enabledVRDevices = Names(c.enabled);
        ClearRegisteredVRDevices();
        RegisterBuiltinVRDevices();
        EXPECT_EQ(c.expected, RegisteredNames());
    }
    // This relies on the last case enabling nothing, which leaves the registry empty.
    EXPECT_EQ(nullptr, GetVRDeviceDefinition(kVRNoDeviceName));
}

TEST_F(VRDeviceRegistryTest, BuiltinDisplaysWriteTheirConfiguration)
{
    EnableInBuildSettings({"split", "stereo", "None"});
    RegisterBuiltinVRDevices();

    const TavloVRDeviceDefinition* split = GetVRDeviceDefinition("split");
    ASSERT_NE(nullptr, split);
    TavloVRDeviceSpecificConfiguration configuration = {};
    ASSERT_TRUE(split->initialize(&configuration));
    EXPECT_EQ(1, configuration.eyeTextureConfiguration.stageCount);
    EXPECT_EQ(kTavloVRBlitModeBothEyes, configuration.mirrorBlitMode);
    EXPECT_EQ(0u, configuration.eyeTextureConfiguration.supportedLayouts);
    EXPECT_TRUE(split->reservedFlag);
    EXPECT_TRUE(split->getDeviceConnected());

    const TavloVRDeviceDefinition* stereo = GetVRDeviceDefinition("stereo");
    ASSERT_NE(nullptr, stereo);
    // Cleared so that the stage count of 0 cannot be confused with the 1 that split wrote.
    configuration = {};
    ASSERT_TRUE(stereo->initialize(&configuration));
    EXPECT_TRUE(configuration.nonParallelProjection);
    EXPECT_TRUE(configuration.negateEyeOffset);
    EXPECT_EQ(0, configuration.eyeTextureConfiguration.stageCount);
    EXPECT_TRUE(stereo->stereoscopicBackbuffer);

    const TavloVRDeviceDefinition* none = GetVRDeviceDefinition("none");
    ASSERT_NE(nullptr, none);
    // With no connection callback a device never counts as connected, so this entry can be
    // registered without ever becoming active.
    EXPECT_EQ(nullptr, none->initialize);
    EXPECT_EQ(nullptr, none->getDeviceConnected);
}

int s_RecreateRequests = 0;

TEST_F(VRDeviceRegistryTest, RecreateRequestReachesOnlyAnActiveDevice)
{
    s_RecreateRequests = 0;
    TavloVR()->RequestRecreateEyeTexturesBeforeNextUpdate(); // no active device: nothing
    // An installed handler is what makes a device count as active here. Of the three requests just
    // the middle one finds a handler, hence the count of 1. The lambda captures nothing and counts
    // in a static.
    SetVRRecreateEyeTexturesHandler([] { ++s_RecreateRequests; });
    TavloVR()->RequestRecreateEyeTexturesBeforeNextUpdate();
    SetVRRecreateEyeTexturesHandler(nullptr);
    TavloVR()->RequestRecreateEyeTexturesBeforeNextUpdate();
    EXPECT_EQ(1, s_RecreateRequests);
}
} // namespace
