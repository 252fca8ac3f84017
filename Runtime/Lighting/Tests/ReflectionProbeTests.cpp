// The reflection probe component's stored form (the older layout included), broken stored records
// and the clamping of loaded values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Tests/Support/ByteStream.h"

namespace
{
// Holds a hand-written byte image of a probe against what the component loads, writes back and
// clamps. StoredProbe supplies the values, StoredProbeBytes lays them out in stream order, and
// ExpectProbeHolds compares a loaded probe with them. The same bytes go through the plain, the
// byte-swapped and the tree-guided reader, so one record serves all three. Older layouts are
// imitated by lowering a version number in a generated type tree while the bytes stay in the
// current layout. The fixture owns every probe the tests make.
struct StoredProbe
{
    // The values differ from the defaults that Reset gives (resolution 64 against 128, for
    // example), so a field the reader skips shows up as a mismatch.
    int32_t type = 1, mode = 1, refreshMode = 2, timeSlicing = 1, resolution = 64, updateFrequency = 3;
    float boxSize[3] = {4.0f, 6.0f, 8.0f};
    float boxOffset[3] = {0.5f, -1.0f, 2.0f};
    float nearClip = 0.5f, farClip = 250.0f, shadowDistance = 40.0f;
    uint32_t clearFlags = 2;
    float background[4] = {0.25f, 0.5f, 0.75f, 0.125f};
    uint32_t cullingMask = 0x00F0F00Fu;
    float intensity = 1.5f, blendDistance = 2.5f;
    // HDR and occlusion culling are 0 here because Reset turns both on; a reader that left them
    // alone would fail.
    uint8_t hdr = 0, boxProjection = 1, renderDynamic = 1, occlusion = 0;
    int16_t importance = 7;
};

// The order of the Put calls is the stored layout itself, so a field added to or moved in the
// component's transfer must be matched here. With swap set, the builder writes the same values in
// the other byte order.
std::vector<uint8_t> StoredProbeBytes(const StoredProbe& p, bool swap = false)
{
    SwappableByteBuilder b;
    b.swap = swap;
    b.Put<int32_t>(0).Put<int64_t>(0); // m_GameObject
    // The flag is byte 13 of the record; the alignment pads it to 16, where the first integer
    // starts.
    b.Put<uint8_t>(1).Align();         // m_Enabled
    b.Put(p.type).Put(p.mode).Put(p.refreshMode).Put(p.timeSlicing).Put(p.resolution).Put(p.updateFrequency);
    for (float v : p.boxSize)
        b.Put(v);
    for (float v : p.boxOffset)
        b.Put(v);
    b.Put(p.nearClip).Put(p.farClip).Put(p.shadowDistance).Put(p.clearFlags);
    for (float v : p.background)
        b.Put(v);
    b.Put(p.cullingMask).Put(p.intensity).Put(p.blendDistance);
    // Four single bytes and a 16-bit importance make 6 bytes, and the alignment brings them to 8
    // so that the texture references start on a multiple of four.
    b.Put(p.hdr).Put(p.boxProjection).Put(p.renderDynamic).Put(p.occlusion).Put(p.importance).Align();
    b.Put<int32_t>(0).Put<int64_t>(0); // m_CustomBakedTexture
    b.Put<int32_t>(0).Put<int64_t>(0); // m_BakedTexture
    return b.bytes;
}

// Vectors and the colour are checked by one or two components only. The stored form test covers
// the rest by comparing the rewritten bytes with the original ones.
void ExpectProbeHolds(ReflectionProbe& probe, const StoredProbe& p)
{
    EXPECT_EQ(p.type, probe.m_Type);
    EXPECT_EQ(p.mode, probe.GetMode());
    EXPECT_EQ(p.refreshMode, probe.GetRefreshMode());
    EXPECT_EQ(p.timeSlicing, probe.GetTimeSlicingMode());
    EXPECT_EQ(p.resolution, probe.GetResolution());
    EXPECT_EQ(p.updateFrequency, probe.m_UpdateFrequency);
    EXPECT_EQ(p.boxSize[2], probe.m_BoxSize.z);
    EXPECT_EQ(p.boxOffset[1], probe.m_BoxOffset.y);
    EXPECT_EQ(p.nearClip, probe.m_NearClip);
    EXPECT_EQ(p.farClip, probe.m_FarClip);
    EXPECT_EQ(p.shadowDistance, probe.m_ShadowDistance);
    EXPECT_EQ(int(p.clearFlags), probe.m_ClearFlags);
    EXPECT_EQ(p.background[1], probe.m_BackGroundColor.g);
    EXPECT_EQ(p.background[3], probe.m_BackGroundColor.a);
    EXPECT_EQ(p.cullingMask, probe.m_CullingMask);
    EXPECT_EQ(p.intensity, probe.m_IntensityMultiplier);
    EXPECT_EQ(p.blendDistance, probe.m_BlendDistance);
    EXPECT_EQ(p.hdr != 0, probe.m_HDR);
    EXPECT_EQ(p.boxProjection != 0, probe.m_BoxProjection);
    EXPECT_EQ(p.renderDynamic != 0, probe.m_RenderDynamicObjects);
    EXPECT_EQ(p.occlusion != 0, probe.m_UseOcclusionCulling);
    EXPECT_EQ(p.importance, probe.GetImportance());
}

// Looks only at the root's direct children and gives a null iterator when no name matches. The
// callers use the node at once, so the name must be that of a top-level field.
TypeTreeIterator FindProbeField(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        if (strcmp(it.Name(), name) == 0)
            return it;
    return TypeTreeIterator();
}
} // namespace

class ReflectionProbeStoredTest : public CameraFixture
{
protected:
    void TearDown() override
    {
        // These probes belong to no game object, so nothing else destroys them; they go latest
        // first, before the base fixture is taken down.
        for (auto it = m_Loose.rbegin(); it != m_Loose.rend(); ++it)
            DestroySingleObject(*it);
        CameraFixture::TearDown();
    }
    // A probe with no game object, as loading produces it.
    ReflectionProbe& Loose()
    {
        auto* probe = static_cast<ReflectionProbe*>(
            Object::Produce(TypeOf<ReflectionProbe>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset gives the probe its defaults, which the last test checks and which the reads then
        // overwrite.
        probe->Reset();
        m_Loose.push_back(probe);
        return *probe;
    }
    std::vector<ReflectionProbe*> m_Loose;
};

TEST_F(ReflectionProbeStoredTest, StoredFormReadsInEveryKindAndWritesBackTheSameBytes)
{
    const StoredProbe stored;
    const std::vector<uint8_t> plain = StoredProbeBytes(stored);
    // The sum follows the layout: 16 for the object reference and enabled flag, 24 for six
    // integers, 24 for the box, 12 and 4 for distances and clear flags, 16 for the colour, 12 for
    // mask, intensity and blend, 8 for flags and importance, 24 for two references; 140 in all.
    ASSERT_EQ(plain.size(), 16u + 24 + 24 + 12 + 4 + 16 + 12 + 8 + 24);

    ReflectionProbe& streamed = Loose();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(streamed, plain, kNoTransferInstructionFlags, &consumed));
    // A successful read alone would not show a reader that stops early, so the consumed length
    // must equal the whole record.
    EXPECT_EQ(plain.size(), consumed);
    ExpectProbeHolds(streamed, stored);
    EXPECT_EQ(plain, TransferTest::Write(streamed));

    ReflectionProbe& swapped = Loose();
    const std::vector<uint8_t> swappedBytes = StoredProbeBytes(stored, true);
    ASSERT_TRUE(TransferTest::Read<true>(swapped, swappedBytes, kTransferSwapEndian));
    ExpectProbeHolds(swapped, stored);
    EXPECT_EQ(swappedBytes, TransferTest::Write<true>(swapped, kTransferSwapEndian));

    TypeTree tree;
    GenerateTypeTree(streamed, tree, kNoTransferInstructionFlags);
    EXPECT_STREQ("ReflectionProbe", tree.Root().Type());
    // The record and its culling mask carry separate versions, both 2; the next test lowers them
    // one at a time.
    EXPECT_EQ(2, tree.Root().GetNode()->m_Version);
    EXPECT_EQ(2, FindProbeField(tree, "m_CullingMask").GetNode()->m_Version);
    const std::string layout = TransferTest::DescribeTree(tree);
    for (const char* line : {" unsigned int m_ClearFlags 4 ", " ColorRGBA m_BackGroundColor 16 ",
                             " SInt16 m_Importance 2 ", " PPtr<Texture> m_CustomBakedTexture 12 "})
        EXPECT_NE(std::string::npos, layout.find(line)) << line << layout;
    // The second search cannot hit the first field by accident, because "m_BakedTexture" with its
    // prefix does not occur inside "m_CustomBakedTexture".
    EXPECT_LT(layout.find("m_CustomBakedTexture"), layout.find("m_BakedTexture"));

    ReflectionProbe& safe = Loose();
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, plain));
    ExpectProbeHolds(safe, stored);
    EXPECT_EQ(plain, TransferTest::Write(safe));
}

TEST_F(ReflectionProbeStoredTest, VersionOneIntensitiesBecomeGammaAndOldMasksGainTheUpperLayers)
{
    ReflectionProbe& sample = Loose();
    TypeTree v1;
    GenerateTypeTree(sample, v1, kNoTransferInstructionFlags);
    // Only the root's version changes. The fields and the mask's own version stay current, so the
    // same bytes fit and the intensity conversion is tested alone.
    v1.NodeOf(v1.Root()).m_Version = 1;
    const struct
    {
        // Each pair takes another branch of the linear to gamma curve: 0.002 lies on the straight
        // part (0.002 * 12.92 = 0.02584), 0.5 on the sRGB power part, 2.0 above one uses a plain
        // power of 1/2.2, 1.0 stays put and a negative value gives 0.
        float stored, loaded;
    } cases[] = {{0.5f, 0.7353569f}, {2.0f, std::pow(2.0f, 0.45454547f)}, {1.0f, 1.0f}, {-1.0f, 0.0f},
                 {0.002f, 0.02584f}};
    for (const auto& c : cases)
    {
        StoredProbe stored;
        stored.intensity = c.stored;
        ReflectionProbe& probe = Loose();
        ASSERT_TRUE(TransferTest::SafeReadObject(probe, v1, StoredProbeBytes(stored)));
        EXPECT_NEAR(c.loaded, probe.m_IntensityMultiplier, 1e-5f) << c.stored;
    }
    TypeTree v2;
    GenerateTypeTree(sample, v2, kNoTransferInstructionFlags);
    StoredProbe half;
    half.intensity = 0.5f;
    ReflectionProbe& current = Loose();
    ASSERT_TRUE(TransferTest::SafeReadObject(current, v2, StoredProbeBytes(half)));
    EXPECT_EQ(0.5f, current.m_IntensityMultiplier) << "version 2 is read as stored";

    TypeTree v1Mask;
    GenerateTypeTree(sample, v1Mask, kNoTransferInstructionFlags);
    // Here the root stays at version 2 and only the mask's node is lowered, so the upgrade must
    // depend on the field's own version.
    v1Mask.NodeOf(FindProbeField(v1Mask, "m_CullingMask")).m_Version = 1;
    for (const uint32_t mask : {0x20u, 0x10u})
    {
        StoredProbe s;
        s.cullingMask = mask;
        ReflectionProbe& probe = Loose();
        ASSERT_TRUE(TransferTest::SafeReadObject(probe, v1Mask, StoredProbeBytes(s)));
        // A mask with bit 5 set gains the upper sixteen bits, so 0x20 becomes 0xFFFF0020; 0x10
        // lacks that bit and is kept as it is.
        EXPECT_EQ(mask == 0x20u ? 0xFFFF0020u : 0x10u, probe.m_CullingMask);
    }
}

TEST_F(ReflectionProbeStoredTest, BrokenStoredRecordsAreRefusedWithoutRunningPastTheirEnd)
{
    const std::vector<uint8_t> full = StoredProbeBytes(StoredProbe());
    ReflectionProbe& sample = Loose();
    TypeTree tree;
    GenerateTypeTree(sample, tree, kNoTransferInstructionFlags);
    // The cuts fall before any data, inside the object reference, inside the fourth integer (bytes
    // 28 to 31), inside the culling mask (96 to 99), one byte short of the first texture
    // reference's end, and one byte short of the record's end.
    for (const size_t keep : {size_t(0), size_t(3), size_t(30), size_t(99), full.size() - 13, full.size() - 1})
    {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
        ReflectionProbe& streamed = Loose();
        EXPECT_FALSE(TransferTest::Read<false>(streamed, cut)) << keep;
        ReflectionProbe& safe = Loose();
        EXPECT_FALSE(TransferTest::SafeReadObject(safe, tree, cut)) << keep;
    }
    for (const char* field : {"m_BoxSize", "m_BackGroundColor", "m_CullingMask"})
    {
        TypeTree lying;
        GenerateTypeTree(sample, lying, kNoTransferInstructionFlags);
        // The tree now claims a field of almost 2 GB in a record of 140 bytes. The size comes from
        // stored data, so the reader has to check it against what is left and refuse.
        lying.NodeOf(FindProbeField(lying, field)).m_ByteSize = 0x7FFFFFF0;
        ReflectionProbe& liar = Loose();
        EXPECT_FALSE(TransferTest::SafeReadObject(liar, lying, full)) << field;
    }
}

TEST_F(ReflectionProbeStoredTest, ResetDefaultsAndLoadedValuesOutOfRangeAreClamped)
{
    ReflectionProbe& fresh = Loose();
    EXPECT_EQ(128, fresh.GetResolution());
    EXPECT_EQ(1, fresh.GetImportance());
    EXPECT_EQ(Vector3f(10.0f, 10.0f, 10.0f), fresh.m_BoxSize);
    EXPECT_EQ(0.3f, fresh.m_NearClip);
    EXPECT_EQ(1000.0f, fresh.m_FarClip);
    EXPECT_EQ(100.0f, fresh.m_ShadowDistance);
    EXPECT_EQ(1, fresh.m_ClearFlags);
    EXPECT_FLOAT_EQ(77.0f / 255.0f, fresh.m_BackGroundColor.g);
    EXPECT_TRUE(fresh.m_HDR);
    EXPECT_TRUE(fresh.m_UseOcclusionCulling);
    EXPECT_EQ(0xFFFFFFFFu, fresh.m_CullingMask);

    StoredProbe wild;
    wild.resolution = -4;
    wild.updateFrequency = -2;
    wild.nearClip = 0.0f;
    wild.farClip = 0.0f;
    wild.shadowDistance = -5.0f;
    wild.intensity = -1.0f;
    wild.blendDistance = -3.0f;
    wild.importance = -9;
    ReflectionProbe& probe = Loose();
    ASSERT_TRUE(TransferTest::Read<false>(probe, StoredProbeBytes(wild)));
    // The clamping is asked for explicitly after the read, since the expectations below describe
    // the state CheckConsistency leaves.
    probe.CheckConsistency();
    EXPECT_EQ(2, probe.GetResolution());
    EXPECT_EQ(0, probe.m_UpdateFrequency);
    EXPECT_EQ(0.01f, probe.m_NearClip);
    // The far plane is limited by the near plane after that one was raised: near goes from 0 to
    // 0.01, and far then has to lie 0.00001 beyond it.
    EXPECT_EQ(0.01f + 0.00001f, probe.m_FarClip);
    EXPECT_EQ(0.0f, probe.m_ShadowDistance);
    EXPECT_EQ(0.0f, probe.m_IntensityMultiplier);
    EXPECT_EQ(0.0f, probe.m_BlendDistance);
    EXPECT_EQ(0, probe.GetImportance());

    StoredProbe sane;
    ReflectionProbe& kept = Loose();
    ASSERT_TRUE(TransferTest::Read<false>(kept, StoredProbeBytes(sane)));
    // Values already in range must come through the clamping unchanged.
    kept.CheckConsistency();
    ExpectProbeHolds(kept, sane);
}
