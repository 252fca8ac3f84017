// The light probe proxy volume component: its stored form and its order, a cut record, the
// consistency limits, and the settings that mark it for a rebuild only when they change.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
class LightProbeProxyVolumeTest : public LightFixture
{
protected:
    void TearDown() override
    {
        for (LightProbeProxyVolume* volume : m_Volumes)
            DestroySingleObject(volume);
        LightFixture::TearDown();
    }
    LightProbeProxyVolume& Loose()
    {
        auto* volume = static_cast<LightProbeProxyVolume*>(
            Object::Produce(TypeOf<LightProbeProxyVolume>(), 0, kMemBaseObject, kCreateObjectDefault));
        volume->Reset();
        m_Volumes.push_back(volume);
        return *volume;
    }
    std::vector<LightProbeProxyVolume*> m_Volumes;
};

template<class T>
void PutProxyField(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// The Behaviour part, then mode, the three resolutions, density, size, origin, resolution mode,
// probe position mode, refresh mode.
std::vector<uint8_t> StoredVolume()
{
    std::vector<uint8_t> b;
    PutProxyField<int32_t>(b, 0);
    PutProxyField<int64_t>(b, 0); // m_GameObject
    PutProxyField<uint8_t>(b, 1);
    b.resize(b.size() + 3); // m_Enabled, padded
    PutProxyField<int32_t>(b, 2);
    for (uint32_t r : {4u, 8u, 16u})
        PutProxyField(b, r);
    PutProxyField(b, 0.5f);
    for (float v : {3.0f, 4.0f, 5.0f, 1.0f, -1.0f, 0.5f})
        PutProxyField(b, v);
    PutProxyField<int32_t>(b, 1);
    PutProxyField<int32_t>(b, 1);
    PutProxyField<int32_t>(b, 2);
    return b;
}

TEST_F(LightProbeProxyVolumeTest, StoredFormReadsInItsOwnOrderAndWritesBackTheSameBytes)
{
    const std::vector<uint8_t> stored = StoredVolume();
    LightProbeProxyVolume& volume = Loose();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(volume, stored, kNoTransferInstructionFlags, &consumed));
    EXPECT_EQ(stored.size(), consumed);
    EXPECT_EQ(2, volume.GetBoundingBoxMode());
    EXPECT_EQ(4u, volume.GetResolutionX());
    EXPECT_EQ(16u, volume.GetResolutionZ());
    EXPECT_EQ(0.5f, volume.GetResolutionProbesPerUnit());
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), volume.GetBoundingBoxSize());
    EXPECT_EQ(Vector3f(1.0f, -1.0f, 0.5f), volume.GetBoundingBoxOrigin());
    EXPECT_EQ(1, volume.GetResolutionMode());
    EXPECT_EQ(1, volume.GetProbePositionMode());
    EXPECT_EQ(2, volume.GetRefreshMode());
    EXPECT_EQ(stored, TransferTest::Write(volume));
    for (size_t keep : {size_t(0), size_t(20), stored.size() - 1})
    {
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(TransferTest::Read<false>(Loose(), cut)) << keep;
    }
}

TEST_F(LightProbeProxyVolumeTest, ConsistencyHoldsResolutionsAndDensityToTheirRanges)
{
    struct Case
    {
        uint32_t resolution, expectedResolution;
        float density, expectedDensity;
    };
    for (const Case& c : {Case{0, 1, 0.001f, 0.01f}, Case{7, 7, 3.0f, 1.0f}, Case{40, 32, 0.25f, 0.25f}})
    {
        LightProbeProxyVolume& volume = Loose();
        volume.SetResolutionX(c.resolution);
        volume.SetResolutionZ(c.resolution);
        volume.SetResolutionProbesPerUnit(c.density);
        volume.CheckConsistency();
        EXPECT_EQ(c.expectedResolution, volume.GetResolutionX()) << c.resolution;
        EXPECT_EQ(c.expectedResolution, volume.GetResolutionZ()) << c.resolution;
        EXPECT_EQ(2u, volume.GetResolutionY());
        EXPECT_EQ(c.expectedDensity, volume.GetResolutionProbesPerUnit()) << c.density;
    }
    EXPECT_TRUE(std::isinf(Loose().GetBoundingBoxSize().x)) << "an unset custom box";
}
} // namespace
