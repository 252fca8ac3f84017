// The connect settings: defaults and reset, the ads platform bits and game identifiers, the stored
// form byte for byte through every reader (a missing record keeps its defaults, a stored length
// past the bytes reads nothing), and the cloud user identifier the settings own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/Connect/CloudUserId.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
std::string s_SettingsPersistentPath;

// The stored form built by hand: booleans one byte, strings a 32-bit length, the bytes and an align.
class StoredBytes
{
public:
    StoredBytes& Bool(bool value)
    {
        bytes.push_back(value ? 1 : 0);
        return *this;
    }
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    StoredBytes& Word(uint32_t value)
    {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    StoredBytes& String(const std::string& text)
    {
        Word(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Align();
    }
    std::vector<uint8_t> bytes;
};

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The settings as an older project stored them, without the ads record.
struct SettingsWithoutAds
{
    static const char* GetTypeString() { return "TavloConnectSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(testMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(testEventUrl, "m_TestEventUrl");
        transfer.Transfer(testConfigUrl, "m_TestConfigUrl");
        transfer.Align();
        transfer.Transfer(crash, "CrashReportingSettings");
        transfer.Transfer(purchasing, "TavloPurchasingSettings");
        transfer.Transfer(analytics, "TavloAnalyticsSettings");
    }
    bool enabled = true;
    bool testMode = true;
    core::string testEventUrl = "http://127.0.0.1:1/events";
    core::string testConfigUrl = "http://127.0.0.1:1/config";
    CrashReportingSettings crash;
    TavloPurchasingSettings purchasing;
    TavloAnalyticsSettings analytics;
};

class ConnectSettingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Settings = Produce();
        ASSERT_NE(m_Settings, nullptr);
    }
    void TearDown() override
    {
        DestroySingleObject(m_Settings);
        RuntimeStartupTest::TearDown();
    }
    static TavloConnectSettings* Produce()
    {
        return static_cast<TavloConnectSettings*>(
            Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Every member set away from its default.
    static void Fill(TavloConnectSettings& settings)
    {
        settings.SetEnabled(true);
        settings.SetTestMode(true);
        settings.SetTestEventUrl("http://events.test/e");
        settings.SetTestConfigUrl("http://config.test/config");
        settings.m_CrashReportingSettings.SetEventUrl("http://crash.test/report");
        settings.m_CrashReportingSettings.SetEnabled(true);
        settings.m_TavloPurchasingSettings.SetEnabled(true);
        settings.m_TavloPurchasingSettings.SetTestMode(true);
        TavloAnalyticsSettings& analytics = settings.m_TavloAnalyticsSettings;
        analytics.SetEnabled(true);
        analytics.SetInitializeOnStartup(false);
        analytics.SetTestMode(true);
        analytics.SetTestEventUrl("http://a.test/ev");
        analytics.SetTestConfigUrl("http://a.test/cfg1");
        TavloAdsSettings& ads = settings.m_TavloAdsSettings;
        ads.SetEnabled(true);
        ads.SetInitializeOnStartup(false);
        ads.SetTestMode(true);
        ads.SetPlatformEnabled(kRuntimePlatformLumbrel, false);
        ads.SetGameId(kRuntimePlatformPhonePlayer, "ios-77");
        ads.SetGameId(kRuntimePlatformPhoneRuntime, "android-5");
    }
    template<bool kSwap>
    static std::vector<uint8_t> Stored(TavloConnectSettings& settings)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<kSwap> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        settings.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    template<bool kSwap>
    static void ReadStreamed(TavloConnectSettings& settings, const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        settings.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }

    TavloConnectSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(ConnectSettingsTest, ConstructionListsTheSubSettingsInOrderOwnedByTheManager)
{
    const std::vector<BaseConnectSettings*>& list = m_Settings->GetSettingsList();
    ASSERT_EQ(4U, list.size());
    EXPECT_EQ(&m_Settings->m_CrashReportingSettings, list[0]);
    EXPECT_EQ(&m_Settings->m_TavloPurchasingSettings, list[1]);
    EXPECT_EQ(&m_Settings->m_TavloAnalyticsSettings, list[2]);
    EXPECT_EQ(&m_Settings->m_TavloAdsSettings, list[3]);
    for (const BaseConnectSettings* setting : list)
    {
        EXPECT_EQ(m_Settings, setting->GetOwner());
        EXPECT_FALSE(setting->m_Enabled);
    }
    EXPECT_TRUE(m_Settings->m_TavloAnalyticsSettings.m_InitializeOnStartup);
    EXPECT_TRUE(m_Settings->m_TavloAdsSettings.m_InitializeOnStartup);
    EXPECT_EQ(0xFFFFFFFFU, m_Settings->m_TavloAdsSettings.m_EnabledPlatforms);
}

TEST_F(ConnectSettingsTest, ResetKeepsTheUrlsAndEmptiesTheAdsGameIds)
{
    Fill(*m_Settings);
    m_Settings->Reset();
    EXPECT_FALSE(m_Settings->m_Enabled);
    EXPECT_FALSE(m_Settings->m_TestMode);
    EXPECT_EQ("http://events.test/e", m_Settings->m_TestEventUrl);
    EXPECT_EQ("http://config.test/config", m_Settings->m_TestConfigUrl);
    EXPECT_FALSE(m_Settings->m_CrashReportingSettings.m_Enabled);
    EXPECT_EQ("http://crash.test/report", m_Settings->m_CrashReportingSettings.m_EventUrl);
    EXPECT_FALSE(m_Settings->m_TavloPurchasingSettings.m_Enabled);
    EXPECT_FALSE(m_Settings->m_TavloPurchasingSettings.m_TestMode);
    const TavloAnalyticsSettings& analytics = m_Settings->m_TavloAnalyticsSettings;
    EXPECT_FALSE(analytics.m_Enabled);
    EXPECT_TRUE(analytics.m_InitializeOnStartup);
    EXPECT_FALSE(analytics.m_TestMode);
    EXPECT_EQ("http://a.test/ev", analytics.m_TestEventUrl);
    EXPECT_EQ("http://a.test/cfg1", analytics.m_TestConfigUrl);
    const TavloAdsSettings& ads = m_Settings->m_TavloAdsSettings;
    EXPECT_FALSE(ads.m_Enabled);
    EXPECT_TRUE(ads.m_InitializeOnStartup);
    EXPECT_FALSE(ads.m_TestMode);
    EXPECT_EQ(0xFFFFFFFFU, ads.m_EnabledPlatforms);
    EXPECT_TRUE(ads.m_IosGameId.empty());
    EXPECT_TRUE(ads.m_AndroidGameId.empty());
}

TEST_F(ConnectSettingsTest, AdsPlatformBitsWrapAtThirtyTwo)
{
    TavloAdsSettings& ads = m_Settings->m_TavloAdsSettings;
    struct Case
    {
        int platform;
        bool enabled;
        uint32_t expected;
    };
    const Case cases[] = {
        {33, false, 0xFFFFFFFDU}, {1, true, 0xFFFFFFFFU},  {0, false, 0xFFFFFFFEU},
        {31, false, 0x7FFFFFFEU}, {63, true, 0xFFFFFFFEU}, {32, true, 0xFFFFFFFFU},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.platform);
        ads.SetPlatformEnabled(RuntimePlatform(c.platform), c.enabled);
        EXPECT_EQ(c.expected, ads.m_EnabledPlatforms);
        EXPECT_EQ(c.enabled, ads.IsPlatformEnabled(RuntimePlatform(c.platform)));
    }
}

TEST_F(ConnectSettingsTest, AdsGameIdsExistForThePhonePlatformsOnly)
{
    TavloAdsSettings& ads = m_Settings->m_TavloAdsSettings;
    LogCapture log;
    ads.SetGameId(kRuntimePlatformPhonePlayer, "ios-1");
    ads.SetGameId(kRuntimePlatformPhoneRuntime, "android-2");
    EXPECT_EQ(0U, log.Count());
    EXPECT_EQ("ios-1", ads.GetGameId(kRuntimePlatformPhonePlayer));
    EXPECT_EQ("android-2", ads.GetGameId(kRuntimePlatformPhoneRuntime));
    EXPECT_EQ("ios-1", ads.m_IosGameId);
    EXPECT_EQ("android-2", ads.m_AndroidGameId);

    EXPECT_EQ(kTavloAdsInvalidGameId, ads.GetGameId(kRuntimePlatformMarrowyn));
    EXPECT_EQ("Invalid Game Id", std::string(kTavloAdsInvalidGameId));
    ads.SetGameId(kRuntimePlatformLumbrel, "nowhere");
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(2U, lines.size());
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_EQ("Error: Trying to get gameId on unsupported platform", FirstLine(lines[0].text));
    EXPECT_EQ("Error: Trying to set gameId on unsupported platform", FirstLine(lines[1].text));
    EXPECT_EQ("ios-1", ads.m_IosGameId);
    EXPECT_EQ("android-2", ads.m_AndroidGameId);
}

TEST_F(ConnectSettingsTest, StoredFormIsTheConnectMembersThenTheFourRecords)
{
    Fill(*m_Settings);
    StoredBytes expected;
    expected.Bool(true).Bool(true).Align().String("http://events.test/e").String("http://config.test/config").Align();
    expected.String("http://crash.test/report").Bool(true).Align();
    expected.Bool(true).Bool(true).Align();
    expected.Bool(true).Bool(false).Bool(true).Align().String("http://a.test/ev").String("http://a.test/cfg1").Align();
    expected.Bool(true).Bool(false).Bool(true).Align().Word(0xFFFFDFFFU).String("ios-77").String("android-5");
    EXPECT_EQ(expected.bytes, Stored<false>(*m_Settings));

    // Read back by every reader into fresh settings, each writes the same bytes again.
    const std::vector<uint8_t> swapped = Stored<true>(*m_Settings);
    EXPECT_NE(expected.bytes, swapped);
    const TypeTree tree = StoredLayoutOf(*m_Settings);
    for (int form = 0; form < 3; ++form)
    {
        SCOPED_TRACE(form);
        TavloConnectSettings* read = Produce();
        if (form == 0)
            ReadStreamed<false>(*read, expected.bytes);
        else if (form == 1)
            ReadStreamed<true>(*read, swapped);
        else
            SafeReadObject(*read, tree, expected.bytes);
        EXPECT_EQ(expected.bytes, Stored<false>(*read));
        DestroySingleObject(read);
    }
}

TEST_F(ConnectSettingsTest, TheTypeTreeNamesTheRecordsInStoredOrder)
{
    const TypeTree tree = StoredLayoutOf(*m_Settings);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(std::string(child.Name()) + ":" + std::string(child.Type()));
    const std::vector<std::string> expected = {"m_Enabled:bool",
                                               "m_TestMode:bool",
                                               "m_TestEventUrl:string",
                                               "m_TestConfigUrl:string",
                                               "CrashReportingSettings:CrashReportingSettings",
                                               "TavloPurchasingSettings:TavloPurchasingSettings",
                                               "TavloAnalyticsSettings:TavloAnalyticsSettings",
                                               "TavloAdsSettings:TavloAdsSettings"};
    EXPECT_EQ(expected, names);
}

TEST_F(ConnectSettingsTest, AMissingAdsRecordKeepsTheAdsDefaults)
{
    SettingsWithoutAds old;
    old.crash.SetEventUrl("http://crash.test/old");
    old.analytics.SetTestMode(true);
    const TypeTree tree = StoredLayoutOf(old);
    SafeReadObject(*m_Settings, tree, WriteStreamed<false>(old));
    EXPECT_TRUE(m_Settings->m_Enabled);
    EXPECT_TRUE(m_Settings->m_TestMode);
    EXPECT_EQ("http://127.0.0.1:1/config", m_Settings->m_TestConfigUrl);
    EXPECT_EQ("http://crash.test/old", m_Settings->m_CrashReportingSettings.m_EventUrl);
    EXPECT_TRUE(m_Settings->m_TavloAnalyticsSettings.m_TestMode);
    const TavloAdsSettings& ads = m_Settings->m_TavloAdsSettings;
    EXPECT_FALSE(ads.m_Enabled);
    EXPECT_TRUE(ads.m_InitializeOnStartup);
    EXPECT_EQ(0xFFFFFFFFU, ads.m_EnabledPlatforms);
    EXPECT_TRUE(ads.m_IosGameId.empty());
}

TEST_F(ConnectSettingsTest, AStoredLengthPastTheBytesReadsNoString)
{
    // The first URL claims far more bytes than the record holds; nothing of it is taken.
    StoredBytes stored;
    stored.Bool(true).Bool(false).Align().Word(0x7FFFFFF0U).Word(0x41414141U);
    for (int form = 0; form < 2; ++form)
    {
        SCOPED_TRACE(form);
        TavloConnectSettings* read = Produce();
        LogCapture log;
        if (form == 0)
            ReadStreamed<false>(*read, stored.bytes);
        else
            SafeReadObject(*read, StoredLayoutOf(*read), stored.bytes);
        EXPECT_TRUE(read->m_Enabled);
        EXPECT_TRUE(read->m_TestEventUrl.empty());
        EXPECT_TRUE(read->m_TavloAdsSettings.m_AndroidGameId.empty());
        DestroySingleObject(read);
    }
}

namespace
{
class ConnectSettingsUserIdTest : public ConnectSettingsTest
{
protected:
    void SetUp() override
    {
        ConnectSettingsTest::SetUp();
        s_SettingsPersistentPath = m_Folder.PathOf("persistent");
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_SettingsPersistentPath; };
        SetPlatformApplicationOperations(&operations);
        m_SavedPlayer = GetPlayerSettingsPtr();
        m_Player.cloudProjectId = "proj";
        SetPlayerSettingsPtr(&m_Player);
        PlayerPrefs::DeleteKey("tavlo.cloud_userid");
        TavloEngine::Connect::ForgetCloudUserId();
        SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
        PlayerPrefs::DeleteKey("tavlo.cloud_userid");
        TavloEngine::Connect::ForgetCloudUserId();
        SetPlayerSettingsPtr(m_SavedPlayer);
        SetPlatformApplicationOperations(nullptr);
        ConnectSettingsTest::TearDown();
    }
    void WriteOldValues(const std::string& subFolder, const std::string& content)
    {
        const std::string folder = s_SettingsPersistentPath + "/Tavlo/proj/" + subFolder;
        CreateDirectoryRecursive(folder);
        std::ofstream(folder + "/values", std::ios::binary) << content;
    }

    TemporaryFolder m_Folder;
    PlayerSettings m_Player{kMemBaseObject, kCreateObjectDefault};
    PlayerSettings* m_SavedPlayer = nullptr;
};
} // namespace

TEST_F(ConnectSettingsUserIdTest, TheZeroIdentifierIsReplacedByTheOlderInstallations)
{
    PlayerPrefs::SetString("tavlo.cloud_userid", "00000000000000000000000000000000");
    WriteOldValues("Cloud/Analytics", R"({"userid":"from-b"})");
    EXPECT_EQ("from-b", TavloAnalyticsSettings::GetOldUserId());
    EXPECT_EQ("from-b", m_Settings->GetCloudUserId());
    EXPECT_EQ("from-b", PlayerPrefs::GetString("tavlo.cloud_userid", ""));
    // The telemetry requests carry the settings' identifier.
    EXPECT_EQ("from-b", TavloEngine::PlatformWrapper::GetCloudUserId());
}

TEST_F(ConnectSettingsUserIdTest, TheIdentifierIsMadeOnceAndCachedByTheSettings)
{
    const std::string made = m_Settings->GetCloudUserId();
    ASSERT_EQ(32U, made.size());
    EXPECT_EQ(std::string::npos, made.find_first_not_of("0123456789abcdef"));
    EXPECT_EQ(made, PlayerPrefs::GetString("tavlo.cloud_userid", ""));
    // A changed preference does not reach a process that already has its identifier.
    PlayerPrefs::SetString("tavlo.cloud_userid", "other");
    EXPECT_EQ(made, m_Settings->GetCloudUserId());
    EXPECT_EQ(made, TavloEngine::PlatformWrapper::GetCloudUserId());
    // Settings made afresh read the preference.
    TavloConnectSettings* fresh = Produce();
    EXPECT_EQ("other", fresh->GetCloudUserId());
    DestroySingleObject(fresh);
}

TEST_F(ConnectSettingsUserIdTest, ThreadsAskingAtOnceGetTheOneIdentifier)
{
    // The session preparation asks from the cloud job thread while the main thread may ask too.
    std::string answers[4];
    std::vector<std::thread> threads;
    for (std::string& answer : answers)
        threads.emplace_back([this, &answer] { answer = m_Settings->GetCloudUserId(); });
    for (std::thread& thread : threads)
        thread.join();
    const std::string stored = PlayerPrefs::GetString("tavlo.cloud_userid", "");
    ASSERT_EQ(32U, stored.size());
    for (const std::string& answer : answers)
        EXPECT_EQ(stored, answer);
}

TEST_F(ConnectSettingsTest, CrashReportingReadsItsSwitchAndEndpointFromTheLoadedSettings)
{
    TavloEngine::CrashReporting::CrashReportingSettingsValues values;
    EXPECT_FALSE(ProvideCrashReportingSettings(values));
    SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, m_Settings);
    m_Settings->m_CrashReportingSettings.SetEnabled(true);
    m_Settings->m_CrashReportingSettings.SetEventUrl("http://127.0.0.1:9/crash");
    EXPECT_TRUE(ProvideCrashReportingSettings(values));
    EXPECT_TRUE(values.enabled);
    EXPECT_EQ("http://127.0.0.1:9/crash", values.eventUrl);
    m_Settings->m_CrashReportingSettings.SetEnabled(false);
    EXPECT_TRUE(ProvideCrashReportingSettings(values));
    EXPECT_FALSE(values.enabled);
    SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
}
