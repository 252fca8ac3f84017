#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace
{
class LightmapSettingsStoredTest : public LightFixture
{
protected:
    LightmapSettings& Make()
    {
        auto* settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        m_Made.push_back(settings->GetInstanceID());
        return *settings;
    }
    void TearDown() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        LightFixture::TearDown();
    }

private:
    std::vector<int> m_Made;
};

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    float value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Stored layout of settings with an empty mapping and no slots: five empty tables, the probe
// reference, the slot count, the mode, then the GI settings and the CPU share.
const size_t kModeAt = 5 * 4 + 12 + 4;
const size_t kGISettingsAt = kModeAt + 4;
const size_t kCPUUsageAt = kGISettingsAt + 5 * 4 + 4;
} // namespace

TEST_F(LightmapSettingsStoredTest, GISettingsAndTheCPUShareSurviveTheStoredFormInItsFieldOrder)
{
    LightmapSettings& source = Make();
    EXPECT_EQ(25, source.GetRuntimeCPUUsage());
    EXPECT_TRUE(source.GetGISettings().m_EnableRealtimeLightmaps);
    GISettings& gi = source.GetGISettings();
    gi.m_BounceScale = 0.5F;
    gi.m_IndirectOutputScale = 2.0F;
    gi.m_AlbedoBoost = 1.5F;
    gi.m_TemporalCoherenceThreshold = 0.25F;
    gi.m_EnvironmentLightingMode = 1;
    gi.m_EnableBakedLightmaps = false;
    gi.m_EnableRealtimeLightmaps = true;
    source.SetRuntimeCPUUsage(50);
    source.GetOrCreateSharedData().lightmapsMode = 2;

    const std::vector<uint8_t> bytes = TransferTest::Write(source);
    ASSERT_EQ(kCPUUsageAt + 4, bytes.size());
    for (size_t table = 0; table < 5; ++table)
        EXPECT_EQ(0, IntAt(bytes, table * 4));
    EXPECT_EQ(2, IntAt(bytes, kModeAt));
    EXPECT_EQ(0.5F, FloatAt(bytes, kGISettingsAt));
    EXPECT_EQ(2.0F, FloatAt(bytes, kGISettingsAt + 4));
    EXPECT_EQ(1.5F, FloatAt(bytes, kGISettingsAt + 8));
    EXPECT_EQ(0.25F, FloatAt(bytes, kGISettingsAt + 12));
    EXPECT_EQ(1, IntAt(bytes, kGISettingsAt + 16));
    EXPECT_EQ(0, bytes[kGISettingsAt + 20]);
    EXPECT_EQ(1, bytes[kGISettingsAt + 21]);
    EXPECT_EQ(50, IntAt(bytes, kCPUUsageAt));

    LightmapSettings& read = Make();
    // A record held elsewhere keeps its mode: the reader writes into a private one.
    const std::shared_ptr<const SharedLightmapSettingsData> held = read.AcquireSharedData();
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(50, read.GetRuntimeCPUUsage());
    EXPECT_EQ(0.5F, read.GetGISettings().m_BounceScale);
    EXPECT_EQ(2.0F, read.GetGISettings().m_IndirectOutputScale);
    EXPECT_EQ(1.5F, read.GetGISettings().m_AlbedoBoost);
    EXPECT_EQ(0.25F, read.GetGISettings().m_TemporalCoherenceThreshold);
    EXPECT_EQ(1u, read.GetGISettings().m_EnvironmentLightingMode);
    EXPECT_FALSE(read.GetGISettings().m_EnableBakedLightmaps);
    EXPECT_TRUE(read.GetGISettings().m_EnableRealtimeLightmaps);
    ASSERT_NE(nullptr, read.GetSharedData());
    EXPECT_EQ(2, read.GetSharedData()->lightmapsMode);
    EXPECT_TRUE(held == nullptr || held.get() != read.GetSharedData());

    // The current settings are the scene's GI settings.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, &read);
    EXPECT_EQ(&read.GetGISettings(), &GetGISettings());
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
    EXPECT_FALSE(GetGISettings().m_EnableRealtimeLightmaps);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, saved);
}

TEST_F(LightmapSettingsStoredTest, LyingTableCountsOfTheSceneMappingFailTheReadWithoutAHugeAllocation)
{
    LightmapSettings& source = Make();
    const std::vector<uint8_t> good = TransferTest::Write(source);
    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
    const int32_t kCounts[] = {0x7FFFFFFF, 1 << 24, -1};
    // The child's status: 0 when every damaged table was refused by both readers, else the case.
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            int i = 0;
            for (size_t table = 0; table < 5; ++table)
                for (const int32_t count : kCounts)
                {
                    ++i;
                    std::vector<uint8_t> bytes = good;
                    memcpy(bytes.data() + table * 4, &count, 4);
                    auto* read = static_cast<LightmapSettings*>(
                        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
                    read->Reset();
                    const bool streamed = TransferTest::Read(*read, bytes);
                    const bool safe = TransferTest::SafeReadObject(*read, tree, bytes);
                    DestroySingleObject(read);
                    if (streamed || safe)
                        return i;
                }
            return 0;
        });
    EXPECT_EQ(0, result);
}
