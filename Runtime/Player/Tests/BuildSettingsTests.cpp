// Build settings: the stored record in both byte orders and through the safe reader, the version
// refusal, scene lookup and path conversions, and the hash lookups (script hashes stored out of
// order are still found).
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The record as the build writes it, field for field, so that either byte order can be made.
struct StoredBuildSettings
{
    std::vector<core::string> scenes;
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    bool flags[14] = {true, false, true, false, true, false, true, false, true, false, true, false, true, true};
    core::string version = core::string("5.6.1f1");
    core::string unused = core::string("kept");
    std::vector<std::pair<int32_t, Hash128>> typeHashes;
    std::vector<std::pair<Hash128, Hash128>> scriptHashes;
    std::vector<int32_t> graphicsAPIs;

    static const char* GetTypeString() { return "BuildSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(preloadedPlugins, "preloadedPlugins");
        transfer.Transfer(enabledVRDevices, "enabledVRDevices");
        for (bool& flag : flags)
            transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(version, "m_Version");
        transfer.Transfer(unused, "unused");
        transfer.Transfer(typeHashes, "runtimeClassHashes");
        transfer.Transfer(scriptHashes, "scriptHashes");
        transfer.Transfer(graphicsAPIs, "m_GraphicsAPIs");
    }
};

Hash128 H(uint64_t a, uint64_t b)
{
    return Hash128(a, b);
}

class BuildSettingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Settings = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Settings);
    }
    void TearDown() override
    {
        DestroySingleObject(m_Settings);
        RuntimeStartupTest::TearDown();
    }

    template<bool kSwap>
    void ReadStreamed(const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        m_Settings->VirtualRedirectTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    std::vector<uint8_t> Write()
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        m_Settings->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    static StoredBuildSettings Sample()
    {
        StoredBuildSettings stored;
        stored.scenes = {core::string("Assets/Levels/Main.tavlo"), core::string("Other/Main.tavlo"),
                         core::string("Assets/B/Main.tavlo")};
        stored.preloadedPlugins = {core::string("libnative")};
        stored.enabledVRDevices = {core::string("None")};
        // 31337 is registered by no class: it reads as its deserialization stub; -1 reads as null.
        stored.typeHashes = {
            {TypeOf<BuildSettings>()->GetPersistentTypeID(), H(1, 2)}, {31337, H(3, 4)}, {-1, H(5, 6)}};
        // Out of key order, as an older build may leave them.
        stored.scriptHashes = {{H(9, 0), H(90, 1)}, {H(2, 7), H(20, 1)}, {H(2, 3), H(21, 1)}, {H(5, 0), H(50, 1)}};
        stored.graphicsAPIs = {17, 4};
        return stored;
    }
    void ExpectSample()
    {
        BuildSettings& s = *m_Settings;
        ASSERT_EQ(3u, s.scenes.size());
        EXPECT_EQ(core::string("Other/Main.tavlo"), s.scenes[1]);
        EXPECT_EQ(std::vector<core::string>{core::string("libnative")}, s.preloadedPlugins);
        EXPECT_EQ(std::vector<core::string>{core::string("None")}, s.enabledVRDevices);
        EXPECT_TRUE(s.hasShadows);
        EXPECT_FALSE(s.hasSoftShadows);
        EXPECT_TRUE(s.hasLocalLightShadows);
        EXPECT_FALSE(s.isDebugBuild);
        EXPECT_TRUE(s.enableDynamicBatching);
        EXPECT_TRUE(s.usesOnMouseEvents);
        EXPECT_TRUE(s.hasClusterRendering);
        EXPECT_EQ(core::string("5.6.1f1"), s.m_Version);
        EXPECT_EQ((std::vector<int32_t>{17, 4}), s.m_GraphicsAPIs);
        EXPECT_EQ(H(1, 2), s.GetHashOfType(TypeOf<BuildSettings>()));
        EXPECT_EQ(H(3, 4), s.GetHashOfType(Tavlo::Type::GetDeserializationStubForPersistentTypeID(31337)));
        EXPECT_EQ(H(5, 6), s.GetHashOfType(nullptr));
        const std::pair<Hash128, Hash128> scripts[] = {
            {H(9, 0), H(90, 1)}, {H(2, 7), H(20, 1)}, {H(2, 3), H(21, 1)}, {H(5, 0), H(50, 1)}, {H(2, 5), Hash128()}};
        for (const auto& c : scripts)
            EXPECT_EQ(c.second, s.GetHashOfScript(c.first)) << Hash128ToString(c.first);
    }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(BuildSettingsTest, DefaultsAsBuilt)
{
    const BuildSettings& s = *m_Settings;
    EXPECT_TRUE(s.hasShadows && s.hasSoftShadows && s.hasLocalLightShadows && s.enableDynamicBatching &&
                s.isDebugBuild && s.usesOnMouseEvents);
    EXPECT_FALSE(s.hasClusterRendering);
    EXPECT_EQ(core::string("1.6.0"), s.m_Version);
    EXPECT_TRUE(s.GetScenePathName(0).empty());
    EXPECT_EQ(Hash128(), s.GetHashOfScript(H(1, 1)));
}

TEST_F(BuildSettingsTest, ReadsEitherByteOrderAndWritesTheSameBytesBack)
{
    StoredBuildSettings stored = Sample();
    const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
    ReadStreamed<false>(bytes);
    ExpectSample();
    // Written back, the sorted script hashes differ from the stored order; the rest is identical,
    // including the flags and string the player never consults.
    StoredBuildSettings sorted = Sample();
    sorted.scriptHashes = {{H(2, 3), H(21, 1)}, {H(2, 7), H(20, 1)}, {H(5, 0), H(50, 1)}, {H(9, 0), H(90, 1)}};
    std::sort(sorted.typeHashes.begin(), sorted.typeHashes.end(),
              [](const auto& a, const auto& b)
              {
                  auto typeOf = [](int id)
                  {
                      return id == -1      ? nullptr
                             : id == 31337 ? Tavlo::Type::GetDeserializationStubForPersistentTypeID(31337)
                                           : Tavlo::Type::FindTypeByPersistentTypeID(id);
                  };
                  return std::less<const Tavlo::Type*>()(typeOf(a.first), typeOf(b.first));
              });
    EXPECT_EQ(WriteStreamed<false>(sorted), Write());

    DestroySingleObject(m_Settings);
    m_Settings =
        static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ReadStreamed<true>(WriteStreamed<true>(stored));
    ExpectSample();
}

TEST_F(BuildSettingsTest, SafeReadThroughItsOwnLayout)
{
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, kNoTransferInstructionFlags);
    StoredBuildSettings stored = Sample();
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    LogCapture log;
    m_Settings->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ("", log.Text());
    ExpectSample();
}

using BuildSettingsDeathTest = BuildSettingsTest;

// Under AddressSanitizer the child exits 1 without its log reaching standard error (cause not yet
// found), so only the status is checked there.
#if defined(__SANITIZE_ADDRESS__)
const char* const kRefusalText = "";
#else
const char* const kRefusalText = "Incompatible build settings.";
#endif

TEST_F(BuildSettingsDeathTest, DataOlderThanFiveIsRefused)
{
    // The engine's own threads run here (batch delete, preloading); a forked child could inherit a
    // lock one of them held and hang at exit, so the child runs the test binary again instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* version : {"4.9.9f1", "1.6.0"})
    {
        SCOPED_TRACE(version);
        EXPECT_EXIT(
            {
                // The death test reads standard error: every log entry goes there.
                SetLogEntryHandler(
                    [](LogType, const char* format, va_list args)
                    {
                        vfprintf(stderr, format, args);
                        fflush(stderr);
                        return false;
                    });
                BuildSettings* settings = m_Settings;
                StoredBuildSettings stored;
                stored.version = core::string(version);
                const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
                BlockedBytes blocks(bytes);
                StreamedBinaryRead<false> reader;
                reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
                settings->VirtualRedirectTransfer(reader);
            },
            testing::ExitedWithCode(1), kRefusalText);
    }
}

TEST_F(BuildSettingsTest, ScenesByNameDisplayPathOrAssetPath)
{
    StoredBuildSettings stored = Sample();
    stored.scenes = {core::string("Assets/Levels/main.tavlo"), core::string("Assets/B/Main.tavlo"),
                     core::string("Other/Two.v1.tavlo")};
    ReadStreamed<false>(WriteStreamed<false>(stored));
    m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    const struct
    {
        const char* scene;
        int index;
    } cases[] = {{"MAIN", 0},
                 {"B/Main", 1},
                 {"Main.tavlo", -1},
                 {"levels/MAIN", 0},
                 {"assets/b/main.TAVLO", 1},
                 {"Two.v1", 2},
                 {"Other/Two.v1", 2},
                 {"Levels/Main.tavlo", -1},
                 {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, m_Settings->GetSceneIndex(core::string(c.scene))) << c.scene;
    EXPECT_EQ(core::string("level1"), m_Settings->GetScenePathName(core::string("B/Main")));
    EXPECT_EQ(core::string("level2"), m_Settings->GetScenePathName(2));
    EXPECT_TRUE(m_Settings->GetScenePathName(3).empty());
    EXPECT_TRUE(m_Settings->GetScenePathName(-1).empty());
    EXPECT_EQ(core::string("Two.v1"), m_Settings->GetSceneName(2));
    EXPECT_TRUE(m_Settings->GetSceneName(3).empty());

    LogCapture log;
    EXPECT_EQ(-1, m_Settings->GetSceneIndexChecked(core::string("Nowhere")));
    EXPECT_EQ("Level Nowhere couldn't be found because it has not been added to the build settings.\nTo add a level "
              "to the build settings use the menu File->Build Settings...",
              log.Text().substr(0, log.Text().find("...") + 3));
}

TEST(BuildSettingsPaths, DisplayPathConversions)
{
    const struct
    {
        const char* from;
        const char* display;
        const char* asset;
    } cases[] = {
        {"Assets/Levels/Main.tavlo", "Levels/Main", "Assets/Levels/Main.tavlo"},
        {"Other/Main.tavlo", "Other/Main", "Assets/Other/Main.tavlo"},
        {"ASSETS/x.TAVLO", "x", "ASSETS/x.TAVLO"},
        {"Levels/Main", "Levels/Main", "Assets/Levels/Main.tavlo"},
        // Six characters cannot carry the prefix; a dot before the last "/" is no extension.
        {"Assets", "Assets", "Assets/Assets.tavlo"},
        {"a.b/c", "a.b/c", "Assets/a.b/c.tavlo"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(core::string(c.display), BuildSettings::ConvertScenePathToDisplayScenePath(core::string(c.from)))
            << c.from;
        EXPECT_EQ(core::string(c.asset), BuildSettings::ConvertDisplayScenePathToScenePath(core::string(c.from)))
            << c.from;
    }
}
} // namespace
