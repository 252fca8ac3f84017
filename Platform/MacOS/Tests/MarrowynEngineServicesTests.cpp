// Marrowyn's facts, proxy lookup and display table installed as the engine's: the engine's own
// queries (which the scripts' bindings, the start-up and the web layer call) answer from the
// stand-in's system while they are installed, and the built-in answers come back once removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/MarrowynEngineServices.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Shell/SystemInfoOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/SystemInfo/ProxyForURL.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The null device answering display activations, each request recorded.
class ActivationRecordingDevice : public NullGfxDevice
{
public:
    // Indices in the order they were asked for. The vector is compared whole, so a display
    // activated twice fails the test as surely as one never asked for.
    std::vector<uint32_t> requests;
    bool ActivateDisplay(uint32_t index) override
    {
        requests.push_back(index);
        // Success for any index, so a refusal the caller sees cannot have come from this device.
        return true;
    }
};

class MarrowynEngineServicesTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // Facts already read are kept outside the fixture. They are dropped before the values
        // below are set, so that each test reads its own.
        MacSystemInfo::ForgetCachedFacts();
        m_Platform.systemVersion[0] = 10;
        m_Platform.systemVersion[1] = 13;
        m_Platform.systemVersion[2] = 4;
        m_Platform.sysctlStrings["hw.model"] = "Macmini7,1";
        // Three spaces stand before "i7"; the query is expected to answer with one, so runs of
        // spaces are collapsed on the way.
        m_Platform.sysctlStrings["machdep.cpu.brand_string"] = "Intel(R) Core(TM)   i7 CPU";
        m_Platform.sysctlIntegers["hw.ncpu"] = 37;
        m_Platform.sysctlIntegers["hw.physicalcpu"] = 19;
        // In hertz, while the query answers in megahertz: 2600000000 / 1000000 = 2600. The value
        // is above 2147483647, so it would not fit a signed 32-bit integer.
        m_Platform.sysctlIntegers["hw.cpufrequency"] = 2600000000;
        m_Platform.physicalMemoryMB = 12345;
        m_Platform.machineName = "Someone's Mac mini";
        m_Platform.preferredLanguage = "fr-CA";
        InstallMarrowynEngineServices();
    }
    void TearDown() override
    {
        // The services answer from m_Platform, which dies with the fixture after TearDown, so they
        // have to be gone by then.
        RemoveMarrowynEngineServices();
        MacSystemInfo::ForgetCachedFacts();
        RuntimeStartupTest::TearDown();
    }
    StandInMacPlatform m_Platform;
};

// Marrowyn's facts lived under names of their own: the engine's queries answered with Lumbrel's.
TEST_F(MarrowynEngineServicesTest, TheEngineQueriesAnswerWithTheSystemsFacts)
{
    EXPECT_EQ("Mac OS X 10.13.4", systeminfo::GetOperatingSystem());
    // Two decimal digits each for the minor and patch numbers: 10 * 10000 + 13 * 100 + 4 = 101304.
    EXPECT_EQ(101304, systeminfo::GetOperatingSystemNumeric());
    EXPECT_EQ(kOperatingSystemFamilyMacOSX, systeminfo::GetOperatingSystemFamily());
    EXPECT_EQ(kRuntimePlatformMarrowyn, systeminfo::GetRuntimePlatform());
    EXPECT_STREQ("Marrowyn", systeminfo::GetRuntimePlatformString());
    EXPECT_EQ("Intel(R) Core(TM) i7 CPU", systeminfo::GetProcessorType());
    EXPECT_EQ(2600, systeminfo::GetProcessorFrequencyMHz());
    EXPECT_EQ(37, systeminfo::GetProcessorCount());
    EXPECT_EQ(19, systeminfo::GetPhysicalProcessorCount());
    EXPECT_EQ(12345, systeminfo::GetPhysicalMemoryMB());
    EXPECT_EQ("Someone's Mac mini", systeminfo::GetDeviceName());
    EXPECT_STREQ("Macmini7,1", systeminfo::GetDeviceModel());
    EXPECT_STREQ("Mac OS X", systeminfo::GetDeviceSystemName());
    EXPECT_EQ("Mac OS X 10.13.4", systeminfo::GetDeviceSystemVersion());
    EXPECT_EQ(14, systeminfo::GetSystemLanguage());
    // Set after the services were installed, so the address has to be read when it is asked for.
    // Each byte becomes two lower-case hex digits, 0x01 giving "01".
    m_Platform.ethernetInterfaces = {{0, true, {0xf0, 0x18, 0x98, 0x01, 0x02, 0x03}}};
    EXPECT_EQ("f0:18:98:01:02:03", systeminfo::GetMacAddress());
}

TEST_F(MarrowynEngineServicesTest, TheJobSystemKeepsTheProcessorsItMayRunOn)
{
    // The reference is the built-in answer on this machine, taken with the services out, so the
    // test depends on no fixed count.
    RemoveMarrowynEngineServices();
    const int schedulable = systeminfo::GetSchedulableProcessorCount();
    InstallMarrowynEngineServices();
    // The scripts are told the system's 37; the workers stay on this machine's processors.
    EXPECT_EQ(37, systeminfo::GetProcessorCount());
    EXPECT_EQ(schedulable, systeminfo::GetSchedulableProcessorCount());
    // An override wins even over the installed answer of 37. It is set back to 0 below so that
    // later tests do not inherit the 3.
    systeminfo::SetProcessorCountOverride(3);
    EXPECT_EQ(3, systeminfo::GetProcessorCount());
    systeminfo::SetProcessorCountOverride(0);
}

TEST_F(MarrowynEngineServicesTest, RemovedTheEngineAnswersAsBuiltAgain)
{
    // Asked once while installed, so that a model remembered from this call would show up below in
    // place of "PC".
    EXPECT_STREQ("Macmini7,1", systeminfo::GetDeviceModel());
    RemoveMarrowynEngineServices();
    EXPECT_STREQ("PC", systeminfo::GetDeviceModel());
    EXPECT_STREQ("Linux", systeminfo::GetDeviceSystemName());
    EXPECT_EQ(kOperatingSystemFamilyLinux, systeminfo::GetOperatingSystemFamily());
    EXPECT_EQ(kRuntimePlatformLumbrel, systeminfo::GetRuntimePlatform());
}

TEST_F(MarrowynEngineServicesTest, TheDownloadsProxyComesFromTheSystemSettingsNotTheEnvironment)
{
    MacPlatform::ProxyEntry entry;
    entry.type = "kCFProxyTypeHTTP";
    entry.hasHost = entry.hasPort = entry.hasUser = entry.hasPassword = true;
    entry.host = "proxy.example";
    entry.port = 3128;
    entry.user = "someone";
    entry.password = "s3cret";
    m_Platform.proxies.push_back(entry);
    const char* saved = getenv("http_proxy");
    // Copied before setenv, which may invalidate the text getenv points to. Afterwards the pointer
    // itself is only compared with null.
    const std::string savedText = saved != nullptr ? saved : "";
    // Set while the services are installed: a lookup that preferred the environment would answer
    // with this host instead of proxy.example:3128.
    setenv("http_proxy", "http://environment.example:80", 1);

    std::string proxy, credentials;
    EXPECT_TRUE(GetProxyForURL("http://game.example/level", proxy, credentials));
    EXPECT_EQ("proxy.example:3128", proxy);
    EXPECT_EQ("someone:s3cret", credentials);
    ASSERT_EQ(1u, m_Platform.proxyURLs.size());
    EXPECT_EQ("http://game.example/level", m_Platform.proxyURLs[0]);

    RemoveMarrowynEngineServices();
    // Emptied so that the second lookup cannot pass on text left by the first.
    proxy.clear();
    credentials.clear();
    EXPECT_TRUE(GetProxyForURL("http://game.example/level", proxy, credentials));
    EXPECT_EQ("http://environment.example:80", proxy);
    EXPECT_EQ(1u, m_Platform.proxyURLs.size());
    // A variable that was unset is unset again, since an empty value is not the same as none.
    if (saved != nullptr)
        setenv("http_proxy", savedText.c_str(), 1);
    else
        unsetenv("http_proxy");
}

class MarrowynEngineDisplaysTest : public MarrowynEngineServicesTest
{
protected:
    void SetUp() override
    {
        MarrowynEngineServicesTest::SetUp();
        m_Saved = GetUncheckedGfxDevice();
        m_Device = TAVLO_NEW(ActivationRecordingDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        m_SavedScreen = g_ScreenManager;
        g_ScreenManager = &m_Screen;
        m_SavedRenderer = g_ForcedGfxRenderer;
        // The main screen at the origin and a second one starting at its right edge, x = 1440. The
        // numbers 7 and 9 differ from the table's indices 0 and 1, so mistaking one for the other
        // shows.
        m_Platform.screens.push_back(Screen(7, 0, 0, 1440, 900, true));
        m_Platform.screens.push_back(Screen(9, 1440, 0, 2560, 1440));
    }
    void TearDown() override
    {
        // The globals are pointed back before what they point to goes: the device is deleted just
        // below, with the label it was allocated under, and m_Screen dies with the fixture.
        g_ForcedGfxRenderer = m_SavedRenderer;
        g_ScreenManager = m_SavedScreen;
        SetGfxDevice(m_Saved);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        PlayerPrefs::DeleteAll();
        MarrowynEngineServicesTest::TearDown();
    }
    static MacPlatform::ScreenInfo Screen(uint32_t number, double x, double y, double width, double height,
                                          bool isMain = false)
    {
        MacPlatform::ScreenInfo screen;
        screen.number = number;
        screen.isMain = isMain;
        screen.x = x;
        screen.y = y;
        screen.width = width;
        screen.height = height;
        return screen;
    }
    ScreenManagerOSXStandalone m_Screen;
    ActivationRecordingDevice* m_Device = nullptr;
    GfxDevice* m_Saved = nullptr;
    ScreenManager* m_SavedScreen = nullptr;
    int m_SavedRenderer = 0;
};

TEST_F(MarrowynEngineDisplaysTest, TheEnginesDisplayCallsReachTheSystemsScreens)
{
    // The built-in table lists nothing for the null renderer; the system's screens are listed.
    g_ForcedGfxRenderer = kGfxRendererNull;
    ASSERT_TRUE(TavloDisplayManager_Initialize());
    ASSERT_EQ(2, TavloDisplayManager_DisplayCount());
    const DisplayDevice* second = TavloDisplayManager_GetDisplayDeviceAt(1);
    ASSERT_NE(nullptr, second);
    // The entry at index 1 carries the system's screen number, 9.
    EXPECT_EQ(9u, second->reserved);
    EXPECT_EQ(nullptr, TavloDisplayManager_GetDisplayDeviceAt(2));
    // Neither value is a possible size, so a call that wrote nothing would fail the checks.
    int width = -1, height = -1;
    TavloDisplayManager_DisplaySystemResolution(1, &width, &height);
    EXPECT_EQ(2560, width);
    EXPECT_EQ(1440, height);
    EXPECT_TRUE(TavloDisplayManager_DisplayAvailable(1));
    EXPECT_FALSE(TavloDisplayManager_DisplayActive(1));

    EXPECT_TRUE(TavloDisplayManager_ActivateDisplay(1));
    EXPECT_TRUE(TavloDisplayManager_DisplayActive(1));
    // The device is asked once, by table index 1 and not by screen number 9.
    EXPECT_EQ(std::vector<uint32_t>{1u}, m_Device->requests);
    // Two screens make 0 and 1 the valid indices. The device would have accepted 2, so the refusal
    // is the display manager's.
    EXPECT_FALSE(TavloDisplayManager_ActivateDisplay(2));
}

TEST_F(MarrowynEngineDisplaysTest, RemovedTheEngineListsItsOwnDisplaysAgain)
{
    ASSERT_TRUE(TavloDisplayManager_Initialize());
    ASSERT_EQ(2, TavloDisplayManager_DisplayCount());
    RemoveMarrowynEngineServices();
    // For the null renderer the built-in table lists nothing, so a start that still succeeded
    // would mean the system's two screens were being listed.
    g_ForcedGfxRenderer = kGfxRendererNull;
    EXPECT_FALSE(TavloDisplayManager_Initialize());
}
} // namespace
