// Lightmap settings: the stored form with its older versions, the slots scenes append and remove,
// the limit on slots and the names of the lightmaps modes.
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Where the later lightmap indices go, as (first index, offset).
std::pair<int, int> SlotMoves(const RemapLightmapIndex& remap)
{
    return {remap.firstIndex, remap.offset};
}
class LightmapSettingsTest : public LightFixture
{
protected:
    LightmapSettings& MakeSettings()
    {
        auto* settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        m_Settings.push_back(settings->GetInstanceID());
        return *settings;
    }
    void TearDown() override
    {
        for (auto it = m_Settings.rbegin(); it != m_Settings.rend(); ++it)
            DestroySingleObject(Object::IDToPointer(*it));
        LightFixture::TearDown();
    }

private:
    std::vector<int> m_Settings;
};

std::vector<LightmapData> Slots(int count, int firstTexture)
{
    std::vector<LightmapData> slots(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        slots[size_t(i)] = {firstTexture + i, 0};
    return slots;
}

// Stored offsets with an empty mapping: five counts, the probes' reference, then the slots.
const size_t kStoredSlotCount = 5 * 4 + 12;
const size_t kStoredMode = kStoredSlotCount + 4 + 2 * 24;

TEST_F(LightmapSettingsTest, StoredFormReadsBackInEveryReaderAndOldVersionsAreDirectionalAndBakedOnly)
{
    TransferTest::FileIdentifierHook hook;
    LightmapSettings& settings = MakeSettings();
    settings.SetLightmaps(Slots(2, 30));
    settings.GetOrCreateSharedData().lightmapsMode = 2;
    settings.GetGISettings().m_AlbedoBoost = 3.0F;
    settings.GetGISettings().m_EnvironmentLightingMode = 1;
    settings.SetRuntimeCPUUsage(50);
    const std::vector<uint8_t> stored = TransferTest::Write(settings);
    ASSERT_EQ(kStoredMode + 4 + 24 + 4, stored.size());

    TypeTree tree;
    GenerateTypeTree(settings, tree, kNoTransferInstructionFlags);
    for (int reader = 0; reader < 2; ++reader)
    {
        LightmapSettings& read = MakeSettings();
        ASSERT_TRUE(reader == 0 ? TransferTest::Read<false>(read, stored) : TransferTest::SafeReadObject(read, tree, stored));
        read.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_EQ(2u, read.GetLightmaps().size()) << reader;
        EXPECT_EQ(31, read.GetLightmaps()[1].m_Lightmap);
        EXPECT_EQ(2, read.GetSharedData()->lightmapsMode);
        EXPECT_EQ(31, read.GetSharedData()->lightmaps[1].lightmap);
        EXPECT_EQ(3.0F, read.GetGISettings().m_AlbedoBoost);
        EXPECT_EQ(1u, read.GetGISettings().m_EnvironmentLightingMode);
        EXPECT_EQ(50, read.GetRuntimeCPUUsage());
        EXPECT_TRUE(read.GetGISettings().m_EnableRealtimeLightmaps);
        EXPECT_EQ(stored, TransferTest::Write(read));
    }

    const struct
    {
        int version;
        int mode;
        bool realtime;
    } kVersions[] = {{4, 2, true}, {3, 1, true}, {1, 1, false}};
    for (const auto& v : kVersions)
    {
        TypeTree old = tree;
        old.GetNode(0).m_Version = int16_t(v.version);
        LightmapSettings& read = MakeSettings();
        ASSERT_TRUE(TransferTest::SafeReadObject(read, old, stored));
        EXPECT_EQ(v.mode, read.GetSharedData()->lightmapsMode) << v.version;
        EXPECT_EQ(v.realtime, read.GetGISettings().m_EnableRealtimeLightmaps) << v.version;
        EXPECT_TRUE(read.GetGISettings().m_EnableBakedLightmaps) << v.version;
    }

    // The legacy workflow turns into baked lightmaps alone whenever the settings are transferred.
    settings.GetOrCreateSharedData().giWorkflowMode = 2;
    TransferTest::Write(settings);
    EXPECT_EQ(1, settings.GetSharedData()->giWorkflowMode);
    EXPECT_FALSE(settings.GetGISettings().m_EnableRealtimeLightmaps);
}

TEST_F(LightmapSettingsTest, HostileStoredCountsAreRefusedWithinAnAllocationCeiling)
{
    TransferTest::FileIdentifierHook hook;
    LightmapSettings& settings = MakeSettings();
    settings.SetLightmaps(Slots(2, 30));
    const std::vector<uint8_t> stored = TransferTest::Write(settings);
    TypeTree tree;
    GenerateTypeTree(settings, tree, kNoTransferInstructionFlags);
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            int i = 0;
            for (size_t offset : {size_t(0), size_t(4), kStoredSlotCount})
                for (int32_t count : {0x7FFFFFFF, 0x08000000, -1})
                {
                    ++i;
                    std::vector<uint8_t> bytes = stored;
                    memcpy(bytes.data() + offset, &count, 4);
                    auto* read = static_cast<LightmapSettings*>(
                        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
                    const bool streamed = TransferTest::Read<false>(*read, bytes);
                    const bool safe = TransferTest::SafeReadObject(*read, tree, bytes);
                    DestroySingleObject(read);
                    if (streamed || safe)
                        return i;
                }
            return 0;
        });
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}

TEST_F(LightmapSettingsTest, ScenesAppendTheirSlotsAndRemovingOneShiftsTheLaterOnesBack)
{
    LightmapSettings& settings = MakeSettings();
    settings.SetLightmaps(Slots(3, 10));
    settings.SetSceneHandle(1);
    settings.AppendLightmaps(2, Slots(2, 20));
    settings.AppendLightmaps(4, {});
    settings.AppendLightmaps(3, Slots(1, 30));
    ASSERT_EQ(3u, settings.GetLightmapSceneRanges().size());
    EXPECT_EQ((SceneRange{2, 3, 2}), settings.GetLightmapSceneRanges()[1]);
    EXPECT_EQ(6u, settings.GetSharedData()->lightmaps.size());
    EXPECT_EQ(20, settings.GetSharedData()->lightmaps[3].lightmap);

    EXPECT_EQ(std::make_pair(-1, 0), SlotMoves(settings.RemoveLightmaps(4))); // brought no slots
    EXPECT_EQ(std::make_pair(3, -3), SlotMoves(settings.RemoveLightmaps(1)));
    EXPECT_EQ((SceneRange{2, 0, 2}), settings.GetLightmapSceneRanges()[0]);
    EXPECT_EQ((SceneRange{3, 2, 1}), settings.GetLightmapSceneRanges()[1]);
    EXPECT_EQ(30, settings.GetSharedData()->lightmaps[2].lightmap);
    EXPECT_EQ(std::make_pair(-1, 0), SlotMoves(settings.RemoveLightmaps(3)));
    ASSERT_EQ(2u, settings.GetLightmaps().size());
    EXPECT_EQ(21, settings.GetLightmaps()[1].m_Lightmap);
}

TEST_F(LightmapSettingsTest, SlotsBeyondTheLimitAreRefusedWithOneError)
{
    LightmapSettings& settings = MakeSettings();
    settings.SetLightmaps(Slots(65530, 1));
    {
        LogCapture log;
        settings.AppendLightmaps(2, Slots(4, 1));
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos,
                  log.Text().find("Can't append 4 lightmaps, since that would exceed the 65533 lightmaps limit. "));
        EXPECT_EQ(65530u, settings.GetLightmaps().size());
        EXPECT_TRUE(settings.GetLightmapSceneRanges().empty());
    }
    settings.AppendLightmaps(2, Slots(3, 1));
    EXPECT_EQ(65533u, settings.GetLightmaps().size());
    EXPECT_EQ((SceneRange{2, 65530, 3}), settings.GetLightmapSceneRanges()[0]);
}

TEST_F(LightmapSettingsTest, DecodeValuesAndModeNames)
{
    LightmapSettings& settings = MakeSettings();
    const Vector4f baked = settings.GetLightmapDecodeValues();
    EXPECT_EQ(1.0F, baked.x);
    EXPECT_EQ(1.0F, baked.y);
    m_PlayerSettings->SetColorSpace(kGammaColorSpace);
    EXPECT_EQ(5.0F, settings.GetRealtimeLightmapDecodeValues().x);
    EXPECT_EQ(0.45454547F, settings.GetRealtimeLightmapDecodeValues().y);
    m_PlayerSettings->SetColorSpace(kLinearColorSpace);
    EXPECT_EQ(1.0F, settings.GetRealtimeLightmapDecodeValues().y);
    EXPECT_EQ("Non-Directional", LightmapsModeName(0));
    EXPECT_EQ("Directional Specular", LightmapsModeName(2));
    // Modes past the three names are named by their number.
    EXPECT_EQ("3", LightmapsModeName(3));
    EXPECT_EQ("-1", LightmapsModeName(-1));
}
// A mapping of systemCount systems with one renderer each (identifiers from firstRenderer), one atlas
// per system.
EnlightenSceneMapping SlotTestMapping(int systemCount, int firstRenderer)
{
    std::vector<EnlightenRendererInformation> renderers(static_cast<size_t>(systemCount));
    std::vector<EnlightenSystemInformation> systems(static_cast<size_t>(systemCount));
    std::vector<EnlightenSystemAtlasInformation> atlases(static_cast<size_t>(systemCount));
    for (int s = 0; s < systemCount; ++s)
    {
        renderers[size_t(s)].renderer = PPtr<Object>(firstRenderer + s);
        renderers[size_t(s)].systemId = s;
        systems[size_t(s)].rendererIndex = uint32_t(s);
        systems[size_t(s)].rendererSize = 1;
        systems[size_t(s)].atlasIndex = s;
        atlases[size_t(s)].firstSystemId = s;
    }
    EnlightenSceneMapping mapping;
    EXPECT_TRUE(mapping.SetData(renderers, systems, {}, atlases, {}));
    return mapping;
}

class LightmapMergeTest : public LightmapSettingsTest
{
protected:
    void SetUp() override
    {
        LightmapSettingsTest::SetUp();
        m_SavedCurrent = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_SavedCurrent);
        LightmapSettingsTest::TearDown();
    }
    Renderer& MakeLitRenderer(int slot, int atlas)
    {
        GameObject& go = CreateGameObject("Lit", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        Renderer& renderer = *go.QueryComponent<Renderer>();
        renderer.SetLightmapIndexInt(slot, kStaticLightmap);
        renderer.SetLightmapIndexInt(atlas, kDynamicLightmap);
        return renderer;
    }

private:
    Object* m_SavedCurrent = nullptr;
};

TEST_F(LightmapMergeTest, AnAdditiveSceneShiftsItsRenderersPastTheCurrentSlotsAndAtlasesAndAppendsItsOwn)
{
    LightmapSettings& current = MakeSettings();
    current.SetLightmaps(Slots(3, 10));
    current.GetEnlightenSceneMapping() = SlotTestMapping(2, 500);
    current.SetSceneHandle(1);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, &current);

    LightmapSettings& loaded = MakeSettings();
    loaded.SetLightmaps(Slots(2, 20));
    loaded.GetEnlightenSceneMapping() = SlotTestMapping(1, 600);
    loaded.GetOrCreateSharedData().lightmapsMode = 0;
    Renderer& first = MakeLitRenderer(0, 0);
    Renderer& second = MakeLitRenderer(1, 0xFFFE);
    Renderer& unlit = MakeLitRenderer(0xFFFE, 0xFFFF);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(loaded);
    for (Renderer* r : {&first, &second, &unlit})
        queue.Add(*r);

    LogCapture log;
    MergeLightmapData(7, queue);
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("The loaded level has a different lightmaps mode than the current one. "
                                                 "Current: Directional. Loaded: Non-Directional. Will use: Directional."));
    EXPECT_EQ(1, current.GetSharedData()->lightmapsMode);
    EXPECT_EQ(3, first.GetLightmapIndex(kStaticLightmap));
    EXPECT_EQ(2, first.GetLightmapIndex(kDynamicLightmap));
    EXPECT_EQ(4, second.GetLightmapIndex(kStaticLightmap));
    EXPECT_EQ(0xFFFE, second.GetLightmapIndex(kDynamicLightmap));
    EXPECT_EQ(0xFFFE, unlit.GetLightmapIndex(kStaticLightmap));
    EXPECT_EQ(0xFFFF, unlit.GetLightmapIndex(kDynamicLightmap));
    ASSERT_EQ(2u, current.GetLightmapSceneRanges().size());
    EXPECT_EQ((SceneRange{7, 3, 2}), current.GetLightmapSceneRanges()[1]);
    EXPECT_EQ(20, current.GetSharedData()->lightmaps[3].lightmap);
    const EnlightenSceneMapping& mapping = current.GetEnlightenSceneMapping();
    ASSERT_EQ(2u, mapping.GetSceneRanges().size());
    EXPECT_EQ((SceneRange{7, 2, 1}), mapping.GetSceneRanges()[1]);
    EXPECT_EQ(2, mapping.GetRendererInformation(600)->systemId);

    // A mode past the three names is named by its number.
    LightmapSettings& odd = MakeSettings();
    odd.SetLightmaps(Slots(1, 30));
    odd.GetOrCreateSharedData().lightmapsMode = 7;
    AwakeFromLoadQueue oddQueue(kMemTempAlloc);
    oddQueue.Add(odd);
    log.Clear();
    MergeLightmapData(8, oddQueue);
    EXPECT_NE(std::string::npos, log.Text().find("Current: Directional. Loaded: 7. Will use: Directional."));
    EXPECT_EQ(6u, current.GetLightmaps().size());
}
} // namespace
