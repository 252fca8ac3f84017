/*
 * Runs the VR module through the player's start-up sequence without real graphics. The command
 * line and the build settings give the candidate names, beforeInitializeEngineGraphics chooses a
 * device, playerLoadFirstScenePreAwake starts it, and InitializationVREarlyUpdate serves reload
 * requests frame by frame. Settings and arguments must be in place before those callbacks are
 * invoked, and CleanupModule_VR comes before each InitializeModule_VR so that a start does not
 * meet an earlier module. Results are read from the global device, the module instance and the
 * captured log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/VR/VRModule.h"
#include "Tests/Support/LogCapture.h"

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceRegistry.h"

void InitializeModule_VR();
void CleanupModule_VR();

namespace
{
// Puts its own build settings and graphics device into the engine's globals for one test, and
// takes them out again with the VR device that was there before.
class VRModuleTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Build = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The tests hand the module no settings directly; it finds the enabled names through this
        // context entry.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Build);
        m_SavedVR = GetIVRDevice();
        SetRealGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The module goes first, while the settings and the graphics device are still in place.
        // Cleanup leaves no VR device, so the saved one is put back after it.
        CleanupModule_VR();
        SetIVRDevice(m_SavedVR);
        SetRealGfxDevice(nullptr);
        // Cleared before the object is destroyed, so the context does not hold a pointer to a dead
        // one.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(m_Build);
        VRTextureTest::TearDown();
    }
    BuildSettings* m_Build = nullptr;
    IVRDevice* m_SavedVR = nullptr;
};

TEST_F(VRModuleTest, FirstEnabledDeviceThatInitialisesStartsAtTheFirstScene)
{
    m_Build->enabledVRDevices = {core::string("split"), core::string("None")};
    CleanupModule_VR();
    InitializeModule_VR();
    // Fatal, because the test calls this pointer below and a null one would crash the run.
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.InitializationVREarlyUpdate);
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();
    GlobalCallbacks::Get().playerLoadFirstScenePreAwake.Invoke();
    gPlayerLoopCallbacks.InitializationVREarlyUpdate();
    // The cast gives null both for no device and for one that is not a VRDevice.
    VRDevice* device = dynamic_cast<VRDevice*>(GetIVRDevice());
    ASSERT_NE(nullptr, device);
    EXPECT_EQ("split", device->GetDeviceName());
    EXPECT_TRUE(device->GetActive());
    // The split display takes no size: each eye is half the screen.
    EXPECT_EQ(960, device->GetEyeTextureWidth());
    // The height is not halved: two eyes of 960 by 1080 side by side fill a screen of 1920 by
    // 1080.
    EXPECT_EQ(1080, device->GetEyeTextureHeight());
    CleanupModule_VR();
    EXPECT_EQ(nullptr, GetIVRDevice());
    // Cleanup must unhook the player loop too, or the next frame would call into a module that is
    // gone.
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FrameEventsVRBeginFrame);
}

TEST_F(VRModuleTest, OnlyTheNoDeviceEntryEnabledStartsNothing)
{
    m_Build->enabledVRDevices = {core::string("None")};
    CleanupModule_VR();
    InitializeModule_VR();
    // Cleared after the module is set up, so a device found at the end could only come from the
    // callbacks below.
    SetIVRDevice(nullptr);
    GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();
    GlobalCallbacks::Get().playerLoadFirstScenePreAwake.Invoke();
    gPlayerLoopCallbacks.InitializationVREarlyUpdate();
    EXPECT_EQ(nullptr, GetIVRDevice());
    // One definition stays registered: the devices that this build does not enable are not kept.
    EXPECT_EQ(1u, GetRegisteredVRDevices().size());
}

// For a device that registers normally but fails when it is started.
bool Refuse(TavloVRDeviceSpecificConfiguration*)
{
    return false;
}
bool Accept(TavloVRDeviceSpecificConfiguration*)
{
    return true;
}
bool AlwaysConnected()
{
    return true;
}

// Renders as a real device would, for the module's reloads (which wait out the null one).
class RealRendererDevice : public RefusingGfxDevice
{
public:
    // Only the renderer kind differs from the base; the calls are inherited unchanged.
    RealRendererDevice() { m_Renderer = kGfxRendererOpenGLCore; }
};

// Adds control over the two sources of candidate names, the command line and the build's list, and
// a start-up that can be repeated within one test.
class VRModuleSelectionTest : public VRModuleTest
{
protected:
    void SetUp() override
    {
        VRModuleTest::SetUp();
        m_SavedArgc = GetArgc();
        m_SavedArgv = GetArgv();
        // Leaves just the program name, so options given to the test runner do not reach the
        // module.
        CommandLine({});
    }
    void TearDown() override
    {
        // The parser's array belongs to this fixture, so the saved one goes back before the
        // fixture dies.
        SetupArgv(m_SavedArgc, m_SavedArgv);
        VRModuleTest::TearDown();
    }
    // The option parser keeps the array: it lives as long as the fixture.
    void CommandLine(const std::vector<const char*>& arguments)
    {
        m_Arguments = arguments;
        // Inserted before data() is taken, since an insertion may move the elements and leave the
        // parser with a stale pointer.
        m_Arguments.insert(m_Arguments.begin(), "player");
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
    }
    void Build(std::vector<std::string> enabled)
    {
        m_Build->enabledVRDevices.clear();
        for (const std::string& name : enabled)
            m_Build->enabledVRDevices.emplace_back(name.c_str());
    }
    // A device of our own beside the built-in ones, registered as a plug-in would be.
    static void RegisterScripted(const char* name, bool initializes)
    {
        TavloVRDeviceDefinition definition = {};
        // One byte less than the field, so the zero from the initialiser ends even a name that is
        // too long.
        std::strncpy(definition.deviceName, name, sizeof(definition.deviceName) - 1);
        definition.initialize = initializes ? &Accept : &Refuse;
        definition.getDeviceConnected = &AlwaysConnected;
        RegisterVRDevice(definition);
    }
    // The player's start-up: plug-ins register, the device is chosen before the graphics and
    // started at the first scene.
    VRModule& StartPlayer()
    {
        // Tests call this once per row, so the module of the previous row has to go first.
        CleanupModule_VR();
        InitializeModule_VR();
        // Kept only where the build enables it.
        RegisterScripted("Refusing", false);
        GlobalCallbacks::Get().beforeInitializeEngineGraphics.Invoke();
        GlobalCallbacks::Get().playerLoadFirstScenePreAwake.Invoke();
        // EXPECT and not ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns one.
        EXPECT_NE(nullptr, VRModule::s_Instance);
        return *VRModule::s_Instance;
    }
    std::vector<const char*> m_Arguments;
    int m_SavedArgc = 0;
    const char** m_SavedArgv = nullptr;
    static std::vector<std::string> Candidates()
    {
        std::vector<std::string> names;
        VRDevice::GetSupportedDevices(names);
        return names;
    }
    // Empty for no device, unlike the module's GetLoadedDeviceName, which then says "None".
    static std::string DeviceName()
    {
        const VRDevice* device = dynamic_cast<VRDevice*>(GetIVRDevice());
        return device != nullptr ? device->GetDeviceName() : std::string();
    }
};

struct CandidateCase
{
    std::vector<std::string> build;
    std::vector<const char*> arguments;
    std::vector<std::string> expected;
};

// Empty pieces of the "-vrmode" value (doubled, leading or trailing commas) must not become
// candidate names.
TEST_F(VRModuleSelectionTest, CandidatesAreTheOptionsNamesBeforeTheBuildsOrNoneAlone)
{
    // A build without names gives "None" alone, whatever the option says. Otherwise the option's
    // names come first and the build's whole list follows, duplicates included: ",,split,,stereo,"
    // yields split and stereo, and the build adds Visor and stereo again. The option is found in
    // any letter case, and a space inside its value stays part of the name.
    const CandidateCase cases[] = {
        {{}, {"-vrmode", "split"}, {"None"}},
        {{"Visor", "stereo"}, {"-vrmode", "split"}, {"split", "Visor", "stereo"}},
        {{"Visor", "stereo"}, {"-vrmode", ""}, {"Visor", "stereo"}},
        {{"Visor", "stereo"}, {}, {"Visor", "stereo"}},
        {{"Visor", "stereo"}, {"-VRMODE", ",,split,,stereo,"}, {"split", "stereo", "Visor", "stereo"}},
        {{"Visor"}, {"-vrmode", " split"}, {" split", "Visor"}},
    };
    for (const CandidateCase& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.build) + " " + ::testing::PrintToString(c.arguments));
        Build(c.build);
        CommandLine(c.arguments);
        VRModule& module = StartPlayer();
        EXPECT_EQ(c.expected, Candidates());
        EXPECT_EQ(c.expected.front(), module.GetFirstSupportedDevice());
    }
}

struct StartCase
{
    const char* what;
    std::vector<std::string> build;
    std::vector<const char*> arguments;
    std::string device;  // "" for none
    std::string console; // at start-up
    std::string reload;  // console line of a later initialising start from the same list
};

TEST_F(VRModuleSelectionTest, TheFirstRegisteredNameThatInitialisesIsTheDevice)
{
    // "None" ends the search when it is reached: in its row split comes later and is not tried.
    const StartCase cases[] = {
        // Made before the graphics without initialisation, initialised in place at the first
        // scene: no console line then.
        {"first of the build", {"stereo", "split"}, {}, "stereo", "", "stereo"},
        {"the option first, in its own letter case", {"stereo", "split"}, {"-vrmode", "SPLIT"}, "split", "", "SPLIT"},
        {"None first", {"None", "split"}, {}, "", "", ""},
        // Names only: paths and unknown names match no definition and are passed over.
        {"paths are no names", {"split"}, {"-vrmode", "/tmp/libheadset.so,../Plugins/headset"}, "split", "", "split"},
        {"unknown first", {"stereo"}, {"-vrmode", "ghost"}, "stereo", "", "stereo"},
        // Its initialisation fails at the first scene: the whole list is tried with initialisation.
        {"a refusing device gives way",
         {"Refusing", "stereo"},
         {},
         "stereo",
         "[VRDevice] Successfully created device stereo.\n",
         "stereo"},
    };
    for (const StartCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Build(c.build);
        CommandLine(c.arguments);
        // Opened before the start, so that lines from both start-up callbacks are caught.
        LogCapture log;
        VRModule& module = StartPlayer();
        EXPECT_EQ(c.device, DeviceName());
        EXPECT_EQ(c.console, log.Text());
        EXPECT_EQ(c.device.empty() ? "None" : c.device, module.GetLoadedDeviceName());
        if (!c.device.empty())
        {
            EXPECT_TRUE(module.GetDeviceInitialized());
            EXPECT_TRUE(module.GetDevice()->GetActive());
        }
        // Drops the start-up lines, so the text compared below belongs to the reload alone.
        log.Clear();
        module.CreateVRModule(Candidates(), true);
        EXPECT_EQ(c.device, DeviceName());
        // The line quotes the candidate as it was asked for, so "SPLIT" appears here while the
        // device itself answers "split".
        EXPECT_EQ(c.reload.empty() ? "" : "[VRDevice] Successfully created device " + c.reload + ".\n", log.Text());
    }
}

TEST_F(VRModuleSelectionTest, ARestartKeepsTheDeviceOnlyWhileItsNameIsTheFirstCandidateByteForByte)
{
    for (const char* option : {"stereo", "STEREO"})
    {
        SCOPED_TRACE(option);
        Build({"stereo"});
        CommandLine({"-vrmode", option});
        VRModule& module = StartPlayer();
        const VRDevice* first = module.GetDevice();
        ASSERT_NE(nullptr, first);
        LogCapture log;
        module.StartRenderingToDevice();
        // Called twice to show that the mismatch does not settle: the new device is again named
        // "stereo", which still differs from "STEREO", so each restart makes another one and logs
        // it.
        module.StartRenderingToDevice();
        const bool exact = std::string(option) == "stereo";
        EXPECT_EQ(exact ? ""
                        : "[VRDevice] Successfully created device STEREO.\n"
                          "[VRDevice] Successfully created device STEREO.\n",
                  log.Text());
        EXPECT_EQ("stereo", DeviceName());
        if (exact)
        {
            // Checked for the exact name only. In the other case first has been replaced, and its
            // address proves nothing, since a new device may be given the same one.
            EXPECT_EQ(first, module.GetDevice());
        }
    }
}

TEST_F(VRModuleSelectionTest, AReloadWaitsForARealRendererAndRetriesUnknownNamesEachFrame)
{
    Build({"stereo", "split"});
    VRModule& module = StartPlayer();
    ASSERT_EQ("stereo", DeviceName());
    // Only files the request; the loading is left to the early update. The second argument says
    // whether the device is to be enabled once loaded.
    EXPECT_TRUE(VRDevice::RequestReloadVRDevice({"split"}, true));
    // The null renderer runs: nothing changes, however many frames pass.
    for (int frame = 0; frame < 3; ++frame)
        gPlayerLoopCallbacks.InitializationVREarlyUpdate();
    EXPECT_EQ("stereo", DeviceName());
    EXPECT_TRUE(module.GetReloadRequested());

    RealRendererDevice real;
    SetRealGfxDevice(&real);
    LogCapture log;
    gPlayerLoopCallbacks.InitializationVREarlyUpdate();
    EXPECT_EQ("split", DeviceName());
    EXPECT_FALSE(module.GetReloadRequested());
    EXPECT_TRUE(module.GetDevice()->GetEnabled());
    EXPECT_TRUE(module.GetDevice()->GetDeviceConnected());
    EXPECT_TRUE(module.GetDevice()->GetActive());
    // The wish to enable was used up by this reload and does not carry over to the next.
    EXPECT_FALSE(module.GetEnableAfterReload());
    EXPECT_EQ("[VRDevice] Successfully created device split.\n", log.Text());

    // Names none of which is registered: no device, and the request stays for the next frame.
    VRDevice::RequestReloadVRDevice({"ghost", "Visor"}, true);
    for (int frame = 0; frame < 3; ++frame)
    {
        gPlayerLoopCallbacks.InitializationVREarlyUpdate();
        EXPECT_EQ(nullptr, GetIVRDevice());
        EXPECT_TRUE(module.GetReloadRequested());
    }
    // Once a loadable name is asked for, the next frame loads it.
    VRDevice::RequestReloadVRDevice({"ghost", "stereo"}, false);
    gPlayerLoopCallbacks.InitializationVREarlyUpdate();
    EXPECT_EQ("stereo", DeviceName());
    // The later request replaced both the pending names and the enable flag, so stereo is loaded
    // but stays disabled.
    EXPECT_FALSE(module.GetDevice()->GetEnabled());
    // real is a local and dies before TearDown runs, so the fixture's device must be back in place
    // for the cleanup there.
    SetRealGfxDevice(&m_Device);
}
} // namespace
