// The application and device-info events' payloads, read back as JSON.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/AppEvents.h"
#include "Runtime/Telemetry/Connect/DeviceInfoEvent.h"
#include "Runtime/Telemetry/Connect/DeviceInfoUpdater.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"

using TavloEngine::Connect::AppInstallEvent;
using TavloEngine::Connect::AppRunningEvent;
using TavloEngine::Connect::AppStartEvent;
using TavloEngine::Connect::AppStopEvent;
using TavloEngine::Connect::AppUpdateEvent;
using TavloEngine::Connect::DeviceInfoEvent;
using TavloEngine::Connect::DeviceInfoUpdater;
namespace PW = TavloEngine::PlatformWrapper;
using TavloEngine::CloudWebService::CloudServiceEvent;

namespace
{
std::string Envelope(CloudServiceEvent& event)
{
    event.SetTimestamp(5);
    std::string text;
    event.ToJsonString(text, 0);
    return text;
}

std::vector<std::string> KeysOf(const rapidjson::Document& document)
{
    std::vector<std::string> keys;
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it)
        keys.push_back(it->name.GetString());
    return keys;
}

class HeadsetDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool GetActive() const override { return true; }
    std::string GetDeviceName() const override { return "testhmd"; }
    std::string GetDeviceModel() const override { return "Test HMD 2"; }
};

class DeviceInfoEventTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedPlayer = GetPlayerSettingsPtr();
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        m_SavedVR = GetIVRDevice();
        SetIVRDevice(nullptr);
        m_Player.productGUID = TavloGUID(7, 7, 7, 7);
        m_Build.m_Version = "3.1";
        m_Build.isDebugBuild = false;
        SetPlayerSettingsPtr(&m_Player);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_Build);
    }
    void TearDown() override
    {
        SetPlayerSettingsPtr(m_SavedPlayer);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_SavedBuild);
        SetIVRDevice(m_SavedVR);
    }
    PlayerSettings m_Player{kMemBaseObject, kCreateObjectDefault};
    BuildSettings m_Build{kMemBaseObject, kCreateObjectDefault};
    PlayerSettings* m_SavedPlayer = nullptr;
    Object* m_SavedBuild = nullptr;
    IVRDevice* m_SavedVR = nullptr;
};

const std::vector<std::string> kFullKeys = {"type",
                                            "ts",
                                            "os_ver",
                                            "app_ver",
                                            "engine_ver",
                                            "rooted_jailbroken",
                                            "debug_build",
                                            "device_info_hash",
                                            "make",
                                            "model",
                                            "cpu",
                                            "cpu_count",
                                            "cpu_freq",
                                            "ram",
                                            "vram",
                                            "screen",
                                            "dpi",
                                            "platformid",
                                            "lang",
                                            "sensors",
                                            "flags",
                                            "deviceid",
                                            "app_name",
                                            "app_install_mode",
                                            "app_install_store",
                                            "app_build_ver",
                                            "gfx_name",
                                            "gfx_vendor",
                                            "gfx_ver",
                                            "gfx_driver",
                                            "gfx_shader",
                                            "gfx_api",
                                            "gfx_tex",
                                            "gfx_rt",
                                            "gfx_flags"};
} // namespace

TEST(AppEventsTest, PayloadsCarryWhatIsSetInTheirOrder)
{
    AppRunningEvent running(10, 0, 0, 0);
    EXPECT_EQ(R"({"type":"appRunning","ts":5,"duration":10,"local_time_offset":0})", Envelope(running));
    AppRunningEvent busy(1, 2, 3, 4);
    busy.m_LocalTimeOffset = -7200000;
    EXPECT_EQ(R"({"type":"appRunning","ts":5,"duration":1,"focus_duration":2,"play_duration":3,"user_duration":4,)"
              R"("local_time_offset":-7200000})",
              Envelope(busy));
    AppRunningEvent partial(4000000000u, 0, 7, 0);
    EXPECT_EQ(R"({"type":"appRunning","ts":5,"duration":4000000000,"play_duration":7,"local_time_offset":0})",
              Envelope(partial));

    AppStartEvent start;
    AppStopEvent stop;
    EXPECT_EQ(R"({"type":"appStart","ts":5})", Envelope(start));
    EXPECT_EQ(R"({"type":"appStop","ts":5})", Envelope(stop));

    AppInstallEvent install;
    install.m_EngineVersion = "5.6.0f3";
    install.m_AppVersion = "1.0";
    EXPECT_EQ(R"({"type":"appInstall","ts":5,"tavlo_ver":"5.6.0f3","app_ver":"1.0"})", Envelope(install));
    AppUpdateEvent update;
    EXPECT_EQ(R"({"type":"appUpdate","ts":5})", Envelope(update));
    update.m_AppVersion = "1.1";
    EXPECT_EQ(R"({"type":"appUpdate","ts":5,"app_ver":"1.1"})", Envelope(update));
    update.m_EngineVersion = "5.6.1f1";
    update.m_AppVersion.clear();
    EXPECT_EQ(R"({"type":"appUpdate","ts":5,"tavlo_ver":"5.6.1f1"})", Envelope(update));

    // Names and flags: the lifecycle events close their container; the device description is written out at once.
    DeviceInfoEvent device(TavloStr("ads"), false);
    const struct
    {
        CloudServiceEvent* event;
        const char* name;
        uint32_t flags;
    } kinds[] = {{&running, "appRunning", 0}, {&start, "appStart", 1},   {&stop, "appStop", 1},
                 {&install, "appInstall", 1}, {&update, "appUpdate", 1}, {&device, "deviceInfo", 2}};
    for (const auto& kind : kinds)
    {
        EXPECT_EQ(kind.name, kind.event->GetEventName());
        EXPECT_EQ(kind.flags, uint32_t(kind.event->GetEventFlags())) << kind.name;
    }
}

TEST_F(DeviceInfoEventTest, AdvertisingEventCarriesOnlyTheIdentifier)
{
    DeviceInfoEvent event(TavloStr("ad-123"), true);
    EXPECT_EQ(0u, event.m_Info.device_info_hash);
    EXPECT_EQ(R"({"type":"deviceInfo","ts":5,"adsid":"ad-123","ads_tracking":true})", Envelope(event));
}

TEST_F(DeviceInfoEventTest, FullEventDescribesTheDeviceInItsKeyOrder)
{
    DeviceInfoEvent event;
    event.CollectExtraInfo();
    const std::string text = Envelope(event);
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.HasParseError()) << text;
    EXPECT_EQ(kFullKeys, KeysOf(document));

    EXPECT_EQ(PW::GetOperatingSystem(), document["os_ver"].GetString());
    EXPECT_EQ(std::string(PW::GameEngineVersion()), document["engine_ver"].GetString());
    EXPECT_FALSE(document["debug_build"].GetBool());
    EXPECT_EQ(DeviceInfoEvent::ComputeInfoHash(event.m_Info), document["device_info_hash"].GetUint());
    EXPECT_EQ(PW::GetRuntimePlatformString(), document["make"].GetString());
    EXPECT_EQ(PW::GetProcessorType(), document["cpu"].GetString());
    EXPECT_EQ(uint32_t(PW::GetProcessorCount()), document["cpu_count"].GetUint());
    EXPECT_EQ(uint32_t(PW::GetPhysicalMemoryMB()), document["ram"].GetUint());
    EXPECT_EQ(PW::GetScreenResolution(), document["screen"].GetString());
    EXPECT_EQ(13u, document["platformid"].GetUint());
    EXPECT_EQ(PW::GetSystemLanguageCulture(), document["lang"].GetString());
    EXPECT_EQ(0u, document["sensors"].GetUint());
    EXPECT_EQ(PW::GetInfoFlags(), document["flags"].GetUint());
    EXPECT_EQ(PW::GetDeviceUniqueIdentifier(), document["deviceid"].GetString());
    EXPECT_EQ("3.1", std::string(document["app_build_ver"].GetString()));
    EXPECT_EQ(PW::GetCleanGraphicsFixedVersion(), document["gfx_ver"].GetString());
    EXPECT_EQ(PW::GetGraphicsCapsSupportFlags(), document["gfx_flags"].GetUint());
    EXPECT_EQ(PW::GetTextureFormatSupportFlags(), document["gfx_tex"].GetUint());
}

TEST_F(DeviceInfoEventTest, VRKeysOnlyWithAnActiveDeviceAndEnabledDevices)
{
    HeadsetDevice headset;
    SetIVRDevice(&headset);
    m_Build.enabledVRDevices = {"testhmd", "None"};
    DeviceInfoEvent event;
    event.CollectExtraInfo();
    const std::string text = Envelope(event);
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.HasParseError()) << text;
    std::vector<std::string> expected = kFullKeys;
    expected.insert(expected.begin() + 7, {"vr_device_name", "vr_device_model", "vr_devices"});
    EXPECT_EQ(expected, KeysOf(document));
    EXPECT_STREQ("testhmd", document["vr_device_name"].GetString());
    EXPECT_STREQ("Test HMD 2", document["vr_device_model"].GetString());
    ASSERT_TRUE(document["vr_devices"].IsArray());
    ASSERT_EQ(2u, document["vr_devices"].Size());
    EXPECT_STREQ("None", document["vr_devices"][1].GetString());

    // The device is part of the installation's identity.
    SetIVRDevice(nullptr);
    DeviceInfoEvent without;
    EXPECT_NE(event.m_Info.device_info_hash, without.m_Info.device_info_hash);
}

TEST_F(DeviceInfoEventTest, InfoHashFollowsEachIdentifyingFact)
{
    DeviceInfoEvent first;
    DeviceInfoEvent second;
    EXPECT_EQ(first.m_Info.device_info_hash, second.m_Info.device_info_hash);
    EXPECT_EQ(first.m_Info.device_info_hash, DeviceInfoEvent::ComputeInfoHash(first.m_Info));

    const DeviceInfoEvent::DeviceInfo base = first.m_Info;
    const uint32_t baseHash = DeviceInfoEvent::ComputeInfoHash(base);
    std::vector<DeviceInfoEvent::DeviceInfo> variants(7, base);
    variants[0].os_ver += "x";
    variants[1].app_ver = "9.9";
    variants[2].engine_ver += "x";
    variants[3].rooted_jailbroken = !base.rooted_jailbroken;
    variants[4].debug_build = !base.debug_build;
    variants[5].vr_device_name = "hmd";
    variants[6].vr_device_model = "model";
    for (size_t i = 0; i < variants.size(); ++i)
        EXPECT_NE(baseHash, DeviceInfoEvent::ComputeInfoHash(variants[i])) << i;
    // Facts outside the identity do not move it.
    DeviceInfoEvent::DeviceInfo extra = base;
    extra.cpu = "another";
    extra.ram = 1;
    EXPECT_EQ(baseHash, DeviceInfoEvent::ComputeInfoHash(extra));
}

TEST_F(DeviceInfoEventTest, UpdaterCollectsOnlyWhenTheInstallationChanged)
{
    DeviceInfoUpdater updater;
    // First call in the process, with the hash an earlier run saved: nothing to send.
    DeviceInfoEvent unchanged;
    const uint32_t saved = unchanged.m_Info.device_info_hash;
    EXPECT_EQ(saved, updater.LookForAppChanges(unchanged, saved));
    EXPECT_TRUE(unchanged.m_Info.make.empty()) << "nothing collected";

    // The same facts again, whatever hash is held: the updater saw them already.
    DeviceInfoEvent again;
    EXPECT_EQ(1234u, updater.LookForAppChanges(again, 1234u));
    EXPECT_TRUE(again.m_Info.make.empty());

    // The build's debug flag changed: a new hash and a full description.
    m_Build.isDebugBuild = true;
    DeviceInfoEvent changed;
    const uint32_t result = updater.LookForAppChanges(changed, saved);
    EXPECT_NE(saved, result);
    EXPECT_EQ(changed.m_Info.device_info_hash, result);
    EXPECT_FALSE(changed.m_Info.make.empty());

    // After a reset the updater has seen nothing: the previous hash decides.
    updater.Reset();
    DeviceInfoEvent afterReset;
    EXPECT_EQ(afterReset.m_Info.device_info_hash, updater.LookForAppChanges(afterReset, 99u));
    EXPECT_FALSE(afterReset.m_Info.make.empty());
}
