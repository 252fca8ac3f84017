// The facts telemetry sends, against their sources, and the capability flag words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/SystemInfo/SystemLanguage.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"

namespace PW = TavloEngine::PlatformWrapper;

namespace
{
// Installs a player and a build settings manager of the test's own for its lifetime.
class PlatformWrapperSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedPlayer = GetPlayerSettingsPtr();
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    }
    void TearDown() override
    {
        SetPlayerSettingsPtr(m_SavedPlayer);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_SavedBuild);
    }
    void InstallSettings()
    {
        SetPlayerSettingsPtr(&m_Player);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_Build);
    }
    PlayerSettings m_Player{kMemBaseObject, kCreateObjectDefault};
    BuildSettings m_Build{kMemBaseObject, kCreateObjectDefault};
    PlayerSettings* m_SavedPlayer = nullptr;
    Object* m_SavedBuild = nullptr;
};

class TestVRDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool GetActive() const override { return m_Active; }
    std::string GetDeviceName() const override { return "testhmd"; }
    std::string GetDeviceModel() const override { return "Test HMD 2"; }
    bool m_Active = false;
};

// Sets TZ for its lifetime.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* previous = getenv("TZ");
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_HadPrevious)
            setenv("TZ", m_Previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_HadPrevious = false;
    std::string m_Previous;
};

std::string ReadMachineId()
{
    std::ifstream file("/etc/machine-id");
    std::string id;
    file >> id;
    return id;
}
} // namespace

TEST(PlatformWrapperTest, DeviceFactsAreTheSystemInformationAnswers)
{
    EXPECT_EQ(systeminfo::GetOperatingSystem(), PW::GetOperatingSystem());
    EXPECT_EQ(systeminfo::GetProcessorType(), PW::GetProcessorType());
    EXPECT_EQ(systeminfo::GetProcessorCount(), PW::GetProcessorCount());
    EXPECT_EQ(systeminfo::GetProcessorFrequencyMHz(), PW::GetProcessorFrequencyMHz());
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), PW::GetPhysicalMemoryMB());
    EXPECT_EQ(systeminfo::GetDeviceName(), PW::GetDeviceName());
    EXPECT_EQ(std::string(systeminfo::GetDeviceModel()), PW::GetDeviceModel());
    EXPECT_STREQ(systeminfo::GetDeviceSystemName(), PW::GetDeviceSystemName());
    EXPECT_EQ(systeminfo::GetDeviceSystemVersion(), PW::GetDeviceSystemVersion());
    EXPECT_EQ(std::string(systeminfo::GetSystemLanguageCulture(systeminfo::GetSystemLanguage())),
              PW::GetSystemLanguageCulture());
    EXPECT_EQ(int32_t(systeminfo::GetRuntimePlatform()), PW::GetRuntimePlatformId());
    EXPECT_EQ(13, PW::GetRuntimePlatformId());
    EXPECT_FALSE(PW::IsAndroid());
    EXPECT_EQ(std::string(systeminfo::GetRuntimePlatformString()), PW::GetRuntimePlatformString());
    EXPECT_STREQ(kTavloBuildVersion, PW::GameEngineVersion());
    // The Linux player has no package: install mode 0 is no mode.
    EXPECT_EQ("", PW::GetApplicationInstallMode());
    EXPECT_FALSE(PW::IsRootedOrJailbroken());
    EXPECT_FALSE(PW::IsTavloAdsEnabled());
    EXPECT_EQ(nullptr, PW::GetTavloAdsId());
    EXPECT_TRUE(PW::IsInternetAllowed());
}

TEST_F(PlatformWrapperSettingsTest, ApplicationFactsComeFromThePlayerAndBuildSettings)
{
    SetPlayerSettingsPtr(nullptr);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    EXPECT_EQ(".", PW::GetApplicationId());
    EXPECT_EQ("", PW::GetBuildVersion()) << "before the build settings are loaded";
    EXPECT_FALSE(PW::IsDebugDevice());
    EXPECT_TRUE(PW::GetEnabledVRDevices().empty());

    InstallSettings();
    EXPECT_EQ(".", PW::GetApplicationId());
    m_Player.companyName = "Acme";
    m_Player.productName = "Game";
    m_Player.cloudProjectId = "proj-1";
    m_Player.productGUID = TavloGUID(0x01234567, 0x89abcdef, 0x02468ace, 0x13579bdf);
    m_Build.m_Version = "1.2.3";
    m_Build.isDebugBuild = false;
    m_Build.enabledVRDevices = {"None", "testhmd"};
    EXPECT_EQ("Acme.Game", PW::GetApplicationId());
    EXPECT_EQ("proj-1", PW::GetCloudProjectId());
    EXPECT_EQ(GUIDToString(m_Player.productGUID), PW::GetProductGUID());
    EXPECT_EQ(32u, PW::GetProductGUID().size());
    EXPECT_EQ("1.2.3", PW::GetBuildVersion());
    EXPECT_FALSE(PW::IsDebugDevice());
    m_Build.isDebugBuild = true;
    EXPECT_TRUE(PW::IsDebugDevice());
    ASSERT_EQ(2u, PW::GetEnabledVRDevices().size());
    EXPECT_EQ("testhmd", PW::GetEnabledVRDevices()[1]);
}

// The machine's identifier went out as the same value for every game on the machine, so players
// could be linked across games.
TEST_F(PlatformWrapperSettingsTest, DeviceIdentifierIsAKeyedDigestPerProduct)
{
    InstallSettings();
    m_Player.productGUID = TavloGUID(1, 2, 3, 4);
    const std::string first = PW::GetDeviceUniqueIdentifier();
    ASSERT_EQ(32u, first.size());
    EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef"));
    EXPECT_EQ(first, PW::GetDeviceUniqueIdentifier()) << "stable across calls";
    const std::string machineId = ReadMachineId();
    EXPECT_NE(machineId, first);
    EXPECT_NE(systeminfo::GetDeviceUniqueIdentifier(), first) << "not linkable to other games' identifiers";

    m_Player.productGUID = TavloGUID(1, 2, 3, 5);
    const std::string second = PW::GetDeviceUniqueIdentifier();
    EXPECT_EQ(32u, second.size());
    EXPECT_NE(first, second);

    // The digest itself: a fixed input gives a fixed answer, and each input matters.
    const std::string a = PW::KeyedDeviceIdentifierForProduct("0123456789abcdef0123456789abcdef", "guid-a");
    EXPECT_EQ(a, PW::KeyedDeviceIdentifierForProduct("0123456789abcdef0123456789abcdef", "guid-a"));
    EXPECT_NE(a, PW::KeyedDeviceIdentifierForProduct("0123456789abcdef0123456789abcdee", "guid-a"));
    EXPECT_NE(a, PW::KeyedDeviceIdentifierForProduct("0123456789abcdef0123456789abcdef", "guid-b"));
    EXPECT_EQ("", PW::KeyedDeviceIdentifierForProduct("", "guid-a"));
}

TEST(PlatformWrapperTest, InstallModesHaveTheirTextsAndOtherValuesNone)
{
    struct Case
    {
        int32_t mode;
        const char* text;
    };
    const Case cases[] = {{0, ""}, {1, "store"}, {2, "dev_release"}, {3, "adhoc"}, {4, "enterprise"}, {5, "editor"},
                          {6, ""}, {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, PW::InstallModeText(c.mode)) << c.mode;
}

TEST(PlatformWrapperTest, CleanGraphicsVersionRemovesTheFirstDriverTextAfterPositionOne)
{
    struct Case
    {
        const char* version;
        const char* driver;
        const char* clean;
    };
    const Case cases[] = {
        {"OpenGL 4.1 VENDOR-1.2.3", "VENDOR-1.2.3", "OpenGL 4.1"},
        {"OpenGL 4.5 (Core Profile) Mesa 22.3.6", "Mesa 22.3.6", "OpenGL 4.5 (Core Profile)"},
        {"VENDOR-1 OpenGL", "VENDOR-1", "VENDOR-1 OpenGL"},
        {"xVENDOR-1 OpenGL", "VENDOR-1", "xVENDOR-1 OpenGL"},
        {"ab VENDOR-1", "VENDOR-1", "ab"},
        {"GL d1 x d1", "d1", "GL x d1"},
        {"OpenGL 4.1", "", "OpenGL 4.1"},
        {"GL", "longer driver", "GL"},
        {"OpenGL 4.1", "absent", "OpenGL 4.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.clean, PW::CleanGraphicsVersion(c.version, c.driver)) << c.version << " / " << c.driver;
}

TEST(PlatformWrapperTest, RandomIdentifierRepeatsTheGeneratorOutputWithTheTopBitClear)
{
    // The generator's fourth state word, from the initialiser multiplier applied three times.
    const uint32_t m = 1812433253u;
    for (const uint32_t seed : {0u, 1u, 0x80000000u, 0xDEADBEEFu, 123456789u})
    {
        const uint32_t w = seed * m * m * m + (m * m + m + 1u);
        const uint32_t t = seed ^ (seed << 11);
        const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
        const uint64_t id = PW::RandomIdFromSeed(seed);
        EXPECT_EQ(r, uint32_t(id)) << seed;
        EXPECT_EQ(r & 0x7FFFFFFFu, uint32_t(id >> 32)) << seed;
    }
    std::set<uint64_t> seen;
    for (int i = 0; i < 100; ++i)
    {
        const uint64_t id = PW::GenerateRandomId();
        EXPECT_EQ(0u, id >> 63);
        EXPECT_EQ(uint32_t(id) & 0x7FFFFFFFu, uint32_t(id >> 32));
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(PlatformWrapperTest, LocalTimeOffsetIsNegativeEastOfGreenwich)
{
    {
        ScopedTimeZone zone("UTC0");
        EXPECT_EQ(0, PW::GetLocalTimeOffsetInMilliseconds());
        const uint64_t before = PW::GetCurrentMillisecondsInUTC();
        const uint64_t local = PW::GetCurrentMillisecondsInLocalTime();
        const uint64_t after = PW::GetCurrentMillisecondsInUTC();
        EXPECT_LE(before, local);
        EXPECT_LE(local, after);
    }
    {
        ScopedTimeZone zone("XST-2");
        EXPECT_EQ(-7200000, PW::GetLocalTimeOffsetInMilliseconds());
        const uint64_t utc = PW::GetCurrentMillisecondsInUTC();
        const uint64_t local = PW::GetCurrentMillisecondsInLocalTime();
        EXPECT_GE(local, utc + 7200000);
        EXPECT_LT(local, utc + 7200000 + 60000);
    }
    {
        ScopedTimeZone zone("YST5");
        EXPECT_EQ(5 * 3600000, PW::GetLocalTimeOffsetInMilliseconds());
    }
    {
        // Daylight saving all year round (from the first to the last day): still the standard offset.
        ScopedTimeZone zone("ZST-1ZDT,J1/0,J365/25");
        EXPECT_EQ(-3600000, PW::GetLocalTimeOffsetInMilliseconds());
    }
    const uint64_t now = PW::GetCurrentMillisecondsInUTC();
    EXPECT_NEAR(double(now / 1000), double(std::time(nullptr)), 2.0);
}

TEST(PlatformWrapperTest, VRFactsNeedAnActiveDevice)
{
    IVRDevice* saved = GetIVRDevice();
    TestVRDevice device;
    SetIVRDevice(nullptr);
    EXPECT_EQ("", PW::GetVRDeviceName());
    SetIVRDevice(&device);
    EXPECT_EQ("", PW::GetVRDeviceName()) << "registered but inactive";
    EXPECT_EQ("", PW::GetVRDeviceModel());
    device.m_Active = true;
    EXPECT_EQ("testhmd", PW::GetVRDeviceName());
    EXPECT_EQ("Test HMD 2", PW::GetVRDeviceModel());
    SetIVRDevice(saved);
}

TEST(PlatformWrapperTest, ResolutionWithoutADisplayIsZeroByZero)
{
    const char* display = getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    setenv("DISPLAY", ":invalid-display-for-test", 1);
    EXPECT_EQ("0 x 0", PW::GetScreenResolution());
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    const std::string text = PW::GetScreenResolution();
    unsigned width = 0, height = 0;
    char rest = 0;
    EXPECT_EQ(2, sscanf(text.c_str(), "%u x %u%c", &width, &height, &rest)) << text;
}

TEST(PlatformWrapperTest, PlayerPreferencesKeepSixtyFourBitValues)
{
    PW::SetPlayerPrefsUInt64("telemetry.test.u64", 18446744073709551610ull);
    EXPECT_EQ(18446744073709551610ull, PW::GetPlayerPrefsUInt64("telemetry.test.u64", 7));
    EXPECT_EQ(7u, PW::GetPlayerPrefsUInt64("telemetry.test.absent", 7));
    PW::SetPlayerPrefsInt("telemetry.test.int", -5);
    EXPECT_EQ(-5, PW::GetPlayerPrefsInt("telemetry.test.int", 1));
    PW::SetPlayerPrefsString("telemetry.test.s", "v");
    EXPECT_EQ("v", PW::GetPlayerPrefsString("telemetry.test.s", "d"));
    EXPECT_EQ("d", PW::GetPlayerPrefsString("telemetry.test.absent", "d"));
}

TEST(PlatformWrapperTest, AStoredSixtyFourBitValueThatIsNotAnUnsignedNumberReadsAsTheDefault)
{
    const struct
    {
        const char* text;
        uint64_t expected;
    } cases[] = {
        {"18446744073709551615", 18446744073709551615ull},
        {"0", 0},
        {"00042", 42},
        {"-5", 7},
        {"18446744073709551616", 7},
        {"99999999999999999999", 7},
        {"000000000000000000000001", 1},
        {"12abc", 7},
        {" 12", 7},
        {"+12", 7},
        {"", 7},
    };
    for (const auto& c : cases)
    {
        PW::SetPlayerPrefsString("telemetry.test.u64text", c.text);
        EXPECT_EQ(c.expected, PW::GetPlayerPrefsUInt64("telemetry.test.u64text", 7)) << '"' << c.text << '"';
    }
}

namespace
{
class CapabilityFlagsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGraphicsCaps();
        m_SavedMode = GetGfxThreadingMode();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_Saved;
        SetGfxThreadingMode(m_SavedMode);
    }
    GraphicsCaps m_Saved;
    int m_SavedMode = 0;
};
} // namespace

TEST_F(CapabilityFlagsTest, FormatWordsHaveBitZeroAndOneBitPerSupportedFormat)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    for (bool& supported : caps.supportsTextureFormat)
        supported = false;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
    EXPECT_EQ(0x1u, PW::GetTextureFormatSupportFlags());
    EXPECT_EQ(0x1u, PW::GetRenderTextureFormatSupportFlags());

    caps.supportsTextureFormat[12] = true; // DXT5
    caps.supportsTextureFormat[18] = true; // R float
    caps.supportsTextureFormat[4] = true;  // not in the word
    EXPECT_EQ(0x1u | 0x2u | 0x200u, PW::GetTextureFormatSupportFlags());
    caps.supportsRenderTextureFormat[1] = true;  // depth
    caps.supportsRenderTextureFormat[13] = true; // half colour
    caps.supportsRenderTextureFormat[0] = true;  // not in the word
    EXPECT_EQ(0x1u | 0x2u | 0x80u, PW::GetRenderTextureFormatSupportFlags());
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    EXPECT_EQ(0x3FFu, PW::GetTextureFormatSupportFlags());
    EXPECT_EQ(0xFFu, PW::GetRenderTextureFormatSupportFlags());
}

TEST_F(CapabilityFlagsTest, GraphicsWordAlwaysHasItsFixedBitsAndTheRenderThreadBit)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.npot = 1;
    caps.hasComputeShaders = caps.hasInstancing = caps.hasRenderToCubemap = caps.hasShadows = false;
    caps.sparseTextures = 0;
    caps.hasHalfFloatVertexData = caps.hasSRGBReadWrite = caps.isTiledGPU = caps.hasTimerQuery = false;
    caps.has3DTexture = false;
    SetGfxThreadingMode(kGfxThreadingModeNonThreaded);
    EXPECT_EQ(0x1u | 0x800u | 0x4000u, PW::GetGraphicsCapsSupportFlags());
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(0x1u | 0x800u | 0x4000u | 0x8000u, PW::GetGraphicsCapsSupportFlags());

    caps.npot = 2;
    caps.hasComputeShaders = caps.hasInstancing = caps.hasRenderToCubemap = caps.hasShadows = true;
    caps.sparseTextures = 3;
    caps.hasHalfFloatVertexData = caps.hasSRGBReadWrite = caps.isTiledGPU = caps.hasTimerQuery = true;
    caps.has3DTexture = true;
    const uint32_t all = PW::GetGraphicsCapsSupportFlags();
    EXPECT_EQ(0xFEFFu, all);
    EXPECT_EQ(0u, all & 0x100u);
}

TEST_F(CapabilityFlagsTest, InformationWordAndSensorWord)
{
    const CPUInfo::Features none = {};
    EXPECT_EQ(0x800000C0u, PW::InfoFlagsOf(none, false, false));
    EXPECT_EQ(0x800000C0u | 0x1000000u | 0x2000000u, PW::InfoFlagsOf(none, true, true));
    CPUInfo::Features all = {};
    all.sse2 = all.sse3 = all.supplementalSSE3 = all.sse41 = all.sse42 = true;
    all.avx = all.avx2 = all.avx512 = all.f16c = all.fma = true;
    EXPECT_EQ(0x800000C0u | 0x3F700u, PW::InfoFlagsOf(all, false, false));

    // The live word agrees with the processor's detected features and the device's depth surfaces.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasNativeDepthTexture = true;
    caps.hasNativeShadowMap = false;
    const uint32_t live = PW::GetInfoFlags();
    EXPECT_EQ(0x800000C0u | 0x1000000u, live & 0xFF0000FFu);
    EXPECT_EQ(CPUInfo::m_IsSSE41Supported, (live & 0x100u) != 0);
    EXPECT_EQ(CPUInfo::m_IsAVX2Supported, (live & 0x4000u) != 0);

    EXPECT_EQ(0u, PW::GetSensorFlags()) << "a desktop has no sensors";
}
