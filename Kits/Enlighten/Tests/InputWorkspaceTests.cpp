/*
 * Checks the kit's precomputed inputs and the per-cluster buffers built from them. Input
 * workspaces and cluster materials are written to blobs, read back from memory and streams, and
 * refused when damaged. Emissive and albedo buffers are then filled from a small image or from
 * dynamic material colours through a DynamicMaterialWorkspace, which links materials, clusters and
 * texels. The tests share one scene of two facing patches, one cluster and one texel each, so the
 * expected values can be worked out by hand. Objects made by the Create calls and the stream
 * readers belong to the caller and go back through the matching Release call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "Kits/Enlighten/DynamicMaterials.h"
#include "Kits/Enlighten/InputWorkspace.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
using Enlighten::ClusterAlbedoWorkspaceMaterialData;
using Enlighten::InputWorkspace;

const Geo::GeoGuid kInputGuid = Geo::GeoGuid::Create(0x1111222233334444ULL, 0x5555666677778888ULL);

// Takes the blob by value, so the caller's good blob stays intact and can serve for the next
// damage. Exactly four bytes are replaced and the length stays the same; offset + 4 must lie
// within the blob.
std::vector<uint8_t> PatchedBlob(std::vector<uint8_t> blob, size_t offset, uint32_t value)
{
    std::memcpy(blob.data() + offset, &value, sizeof value);
    return blob;
}

// Gives a float's bit pattern, so PatchedBlob can plant a NaN or an out-of-range fraction. The
// bytes are copied because reading a float through an integer pointer is undefined.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A stream over bytes in memory.
class InputMemoryStream : public Geo::IGeoStream
{
public:
    explicit InputMemoryStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    // The stream is read-only: a write stores nothing and reports zero items.
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // Counts in whole items, as fread does, and leaves a partial item unread. With 10 bytes left,
    // a request for 3 items of 4 bytes gives min(3, 10 / 4) = 2 items and moves on by 8. An item
    // size of 0 is answered with 0 items, which also avoids the division by zero.
    size_t Read(void* destination, size_t size, size_t count) override
    {
        const size_t items = size == 0 ? 0 : std::min(count, (m_Bytes.size() - m_At) / size);
        std::memcpy(destination, m_Bytes.data() + m_At, items * size);
        m_At += items * size;
        return items;
    }
    uint64_t GetPosition() const override { return m_At; }
    bool SetPosition(uint64_t position) override
    {
        m_At = size_t(position);
        return true;
    }
    // True as soon as the last byte has been taken, without a read past the end having to fail
    // first, which is what feof would need.
    bool IsEof() const override { return m_At == m_Bytes.size(); }
    // The stream has no error state; running short shows only in the count Read returns.
    bool IsOk() const override { return true; }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_At = 0;
};
} // namespace

TEST(KitInputData, WorkspaceAndMaterialsReadBackWhatWasWrittenThroughBytesAndStreams)
{
    const InputWorkspace workspace = MakeFacingPatchesInputWorkspace(kInputGuid);
    const std::vector<uint8_t> workspaceBlob = WriteEnlightenInputWorkspace(workspace);
    InputWorkspace readWorkspace;
    ASSERT_TRUE(Enlighten::ReadInputWorkspace(workspaceBlob.data(), workspaceBlob.size(), readWorkspace));
    EXPECT_EQ(kInputGuid, readWorkspace.m_Guid);
    ASSERT_EQ(2u, readWorkspace.m_Clusters.size());
    // Cluster 1 is the upper patch, one unit up and facing down. Looking at the second cluster
    // also shows that the reader steps by the right record size.
    EXPECT_EQ(1.0F, readWorkspace.m_Clusters[1].m_Position[2]);
    EXPECT_EQ(-1.0F, readWorkspace.m_Clusters[1].m_Normal[2]);
    // Writing the read copy again and comparing the bytes covers the fields not checked by name
    // above.
    EXPECT_EQ(workspaceBlob, WriteEnlightenInputWorkspace(readWorkspace));

    const ClusterAlbedoWorkspaceMaterialData materials = MakeFacingPatchesMaterials(kInputGuid);
    const std::vector<uint8_t> materialsBlob = WriteEnlightenClusterMaterials(materials);
    ClusterAlbedoWorkspaceMaterialData readMaterials;
    ASSERT_TRUE(
        Enlighten::ReadClusterAlbedoWorkspaceMaterialData(materialsBlob.data(), materialsBlob.size(), readMaterials));
    EXPECT_EQ(kInputGuid, readMaterials.m_Guid);
    EXPECT_EQ(2u, readMaterials.m_MaterialCount);
    ASSERT_EQ(2u, readMaterials.m_Clusters.size());
    ASSERT_EQ(2u, readMaterials.m_Clusters[1].size());
    // The upper patch is covered half by material 0 and half by material 1. The emissive tests
    // below rest on this split.
    EXPECT_EQ(1u, readMaterials.m_Clusters[1][1].m_Material);
    EXPECT_EQ(0.5F, readMaterials.m_Clusters[1][1].m_Fraction);
    EXPECT_EQ(materialsBlob, WriteEnlightenClusterMaterials(readMaterials));

    InputMemoryStream workspaceStream(workspaceBlob);
    InputWorkspace* streamed = Enlighten::ReadInputWorkspace(workspaceStream, 0xFFFFFFFF);
    ASSERT_NE(nullptr, streamed);
    EXPECT_EQ(workspaceBlob, WriteEnlightenInputWorkspace(*streamed));
    // The stream reader returns an object the caller owns, unlike the memory reader above, which
    // fills one the caller passes in.
    Enlighten::ReleaseInputWorkspace(streamed);
    InputMemoryStream materialsStream(materialsBlob);
    ClusterAlbedoWorkspaceMaterialData* streamedMaterials =
        Enlighten::ReadClusterAlbedoWorkspaceMaterialData(materialsStream, 0);
    ASSERT_NE(nullptr, streamedMaterials);
    EXPECT_EQ(materialsBlob, WriteEnlightenClusterMaterials(*streamedMaterials));
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(streamedMaterials);

    // One byte short: the reader must return null rather than a workspace whose last cluster is
    // incomplete.
    InputMemoryStream damaged(std::vector<uint8_t>(workspaceBlob.begin(), workspaceBlob.end() - 1));
    EXPECT_EQ(nullptr, Enlighten::ReadInputWorkspace(damaged, 0xFFFFFFFF));
}

TEST(KitInputData, DamagedBlobsAreRefusedAndLeaveNothingBehind)
{
    const std::vector<uint8_t> workspace = WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(kInputGuid));
    const std::vector<uint8_t> materials = WriteEnlightenClusterMaterials(MakeFacingPatchesMaterials(kInputGuid));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Workspace: magic 0, version 4, guid 8, cluster count 24, cluster 0's position 28 and normal 40.
    // Materials: material count 24, cluster count 28, cluster 0's coverage count 32, its material
    // 36 and fraction 40.
    const struct
    {
        const char* what;
        // Picks the reader for the blob. The two formats carry different magics, so the case
        // giving materials the workspace's magic must fail as well.
        bool isWorkspace;
        // Each patch breaks one rule of a blob that is otherwise good. The normal starts at 40, so
        // offset 48 is its z; cluster 0 faces (0, 0, 1), and clearing z leaves a zero vector.
        // Cluster count 3 is one more than the bytes hold, and material index 2 is the first one
        // past the two materials. The huge counts would overflow or read far out of bounds if a
        // reader multiplied or allocated before comparing them with what is left.
        std::vector<uint8_t> blob;
    } cases[] = {
        {"magic", true, PatchedBlob(workspace, 0, 0x12345678)},
        {"version", true, PatchedBlob(workspace, 4, 2)},
        {"no clusters", true, PatchedBlob(workspace, 24, 0)},
        {"more clusters than bytes", true, PatchedBlob(workspace, 24, 3)},
        {"cluster count past the limit", true, PatchedBlob(workspace, 24, 0xFFFFFFFF)},
        {"position not a number", true, PatchedBlob(workspace, 28, FloatBits(nan))},
        {"zero normal", true, PatchedBlob(workspace, 48, 0)},
        {"cut short", true, std::vector<uint8_t>(workspace.begin(), workspace.end() - 4)},
        {"empty", true, {}},
        {"materials magic", false, PatchedBlob(materials, 0, Enlighten::kInputWorkspaceMagic)},
        {"material count past the limit", false, PatchedBlob(materials, 24, Enlighten::kMaxSystemMaterials + 1)},
        {"material index out of range", false, PatchedBlob(materials, 36, 2)},
        {"coverage count past the end", false, PatchedBlob(materials, 32, 0x7FFFFFFF)},
        {"cluster count past the end", false, PatchedBlob(materials, 28, 0x10000)},
        {"fraction above one", false, PatchedBlob(materials, 40, FloatBits(1.5F))},
        {"fraction below zero", false, PatchedBlob(materials, 40, FloatBits(-0.25F))},
        {"materials cut short", false, std::vector<uint8_t>(materials.begin(), materials.end() - 1)},
    };
    for (const auto& c : cases)
    {
        if (c.isWorkspace)
        {
            InputWorkspace out;
            // For the empty case data() may be null with a size of 0, so the size has to be
            // checked before any byte is read.
            EXPECT_FALSE(Enlighten::ReadInputWorkspace(c.blob.data(), c.blob.size(), out)) << c.what;
            // A refused blob must leave no clusters behind, even when the damage comes after some
            // of them could have been read.
            EXPECT_TRUE(out.m_Clusters.empty()) << c.what;
        }
        else
        {
            ClusterAlbedoWorkspaceMaterialData out;
            EXPECT_FALSE(Enlighten::ReadClusterAlbedoWorkspaceMaterialData(c.blob.data(), c.blob.size(), out))
                << c.what;
            EXPECT_TRUE(out.m_Clusters.empty()) << c.what;
            // The material count stands ahead of the coverage data in the blob, so a reader that
            // stored it straight away would leave it set after a later failure.
            EXPECT_EQ(0u, out.m_MaterialCount) << c.what;
        }
    }
}

TEST(KitInputData, AnEmissiveBufferTakesEachClustersMaterialsFromTheImageOrTheirDynamicColour)
{
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(7, 8);
    // The core provides the texel layout that images are measured against, two by one, and the
    // weights that link texels to clusters.
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(guid, {0, 0, 0}, 0.8F, 0.5F);
    const Enlighten::ClusterAlbedoWorkspaceMaterialData materials = MakeFacingPatchesMaterials(guid);
    const Enlighten::InputWorkspace input = MakeFacingPatchesInputWorkspace(guid);
    Enlighten::DynamicMaterialWorkspace* workspace = Enlighten::CreateDynamicMaterialWorkspace(materials, core);
    Enlighten::EmissiveBuffer* buffer = Enlighten::CreateEmissiveBuffer(input);
    ASSERT_NE(nullptr, workspace);
    ASSERT_NE(nullptr, buffer);
    // Texel 0 shows patch 0, texel 1 patch 1; RGBM of range 97: (255, 0, 0, 255) is red 97, and
    // (0, 51, 0, 128) green 51 / 255 × 128 / 255 × 97.
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 51, 0, 128};
    Enlighten::InputTextureSamplerParameters sampler;
    sampler.m_Texels = texels;
    sampler.m_Width = 2;
    sampler.m_Height = 1;
    // In bytes, not texels: two texels of four bytes each.
    sampler.m_RowPitch = 8;
    // 0.2 × 0.502 × 97, about 9.74. The alpha byte is a multiplier here, in contrast to the albedo
    // image further down.
    const float green = 51.0F / 255.0F * 128.0F / 255.0F * 97.0F;
    ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(*workspace, materials, sampler, 97.0F, 1, *buffer));
    EXPECT_NEAR(97.0F, buffer->m_Clusters[0][0], 1e-3F);
    EXPECT_NEAR(green, buffer->m_Clusters[1][1], 1e-3F) << "both its materials show the image";

    // Material 0 (patch 0's, half of patch 1's) takes its object's colour in place of the image.
    EXPECT_FALSE(Enlighten::SetMaterialEmissiveColour(*workspace, materials, Geo::GeoGuid::Create(1, 1), {1, 1, 1, 1}));
    // Marks the material as taking its colour from the workspace. Until then the image gives the
    // light of both materials.
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, materials, kFacingPatchesMaterialGuids[0]));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(*workspace, materials, kFacingPatchesMaterialGuids[0],
                                                     {0.0F, 0.0F, 2.0F, 1.0F}));
    // Setting a colour changes the workspace only; the buffer has to be filled again, or updated,
    // before its clusters show it.
    ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(*workspace, materials, sampler, 97.0F, 1, *buffer));
    // Patch 0 is wholly material 0, so the image's red is gone completely and the colour arrives
    // at full weight, close enough for an exact comparison.
    EXPECT_EQ((Enlighten::Rgb{0.0F, 0.0F, 2.0F}), buffer->m_Clusters[0]);
    // Patch 1 keeps the image for material 1's half, about 4.87 of green, and takes half of
    // material 0's blue: 0.5 × 2 = 1.
    EXPECT_NEAR(0.5F * green, buffer->m_Clusters[1][1], 1e-3F);
    EXPECT_NEAR(1.0F, buffer->m_Clusters[1][2], 1e-6F);

    // An image of another size is not the system's: the buffer stays.
    sampler.m_Width = 1;
    EXPECT_FALSE(Enlighten::InitialiseEmissiveBufferFromTexture(*workspace, materials, sampler, 97.0F, 1, *buffer));
    EXPECT_EQ((Enlighten::Rgb{0.0F, 0.0F, 2.0F}), buffer->m_Clusters[0]);
    Enlighten::ReleaseEmissiveBuffer(buffer);
    Enlighten::ReleaseDynamicMaterialWorkspace(workspace);
}

TEST(KitInputData, AnAlbedoBufferTakesEachClustersCoveredTexelsAndLeavesUncoveredClustersWhite)
{
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(7, 9);
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(guid, {0, 0, 0}, 0.8F, 0.5F);
    const Enlighten::ClusterAlbedoWorkspaceMaterialData materials = MakeFacingPatchesMaterials(guid);
    const Enlighten::InputWorkspace input = MakeFacingPatchesInputWorkspace(guid);
    Enlighten::DynamicMaterialWorkspace* workspace = Enlighten::CreateDynamicMaterialWorkspace(materials, core);
    Enlighten::AlbedoBuffer* buffer = Enlighten::CreateAlbedoBuffer(input);
    ASSERT_NE(nullptr, workspace);
    ASSERT_NE(nullptr, buffer);
    ASSERT_EQ(2u, buffer->m_Clusters.size());
    // A cluster no image has covered stays white, which as an albedo changes nothing in the light
    // it passes on.
    EXPECT_EQ((Enlighten::Rgb{1.0F, 1.0F, 1.0F}), buffer->m_Clusters[1]) << "white until an image is given";
    // Texel 0 (patch 0) covered in red at any alpha; texel 1 (patch 1) empty, whatever its colour.
    const uint8_t texels[8] = {255, 51, 0, 7, 9, 9, 9, 0};
    Enlighten::InputTextureSamplerParameters sampler;
    sampler.m_Texels = texels;
    sampler.m_Width = 2;
    sampler.m_Height = 1;
    sampler.m_RowPitch = 8;
    // Alpha only tells covered from empty and does not scale the colour: at alpha 7, texel 0 still
    // gives 255 / 255 = 1 and 51 / 255 = 0.2. At alpha 0, the colour (9, 9, 9) is ignored and
    // cluster 1 stays white.
    ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(*workspace, materials, sampler, 1, *buffer));
    EXPECT_EQ((Enlighten::Rgb{1.0F, 0.2F, 0.0F}), buffer->m_Clusters[0]);
    EXPECT_EQ((Enlighten::Rgb{1.0F, 1.0F, 1.0F}), buffer->m_Clusters[1]);

    // One thing is wrong at a time against the 2 × 1 layout: the width, the height, then a row
    // pitch of 4 where two texels need 8 bytes.
    for (const auto& [width, height, pitch] : {std::tuple{1, 1, 8}, std::tuple{2, 2, 8}, std::tuple{2, 1, 4}})
    {
        Enlighten::InputTextureSamplerParameters wrong = sampler;
        wrong.m_Width = width;
        wrong.m_Height = height;
        wrong.m_RowPitch = pitch;
        // Opaque black, so an image accepted by mistake would visibly turn cluster 0 black. The
        // array is longer than the 16 bytes the 2 × 2 case describes, so that case stays within
        // bounds.
        const uint8_t black[32] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        wrong.m_Texels = black;
        EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(*workspace, materials, wrong, 1, *buffer));
        EXPECT_EQ((Enlighten::Rgb{1.0F, 0.2F, 0.0F}), buffer->m_Clusters[0]) << "left as it was";
    }
    Enlighten::ReleaseAlbedoBuffer(buffer);
    Enlighten::ReleaseDynamicMaterialWorkspace(workspace);
}

TEST(KitInputData, TheSizeOfEachBufferAndWorkspaceIsWhatItHoldsOnceMade)
{
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(7, 9);
    Enlighten::RadSystemCore core = MakeFacingPatchesSystem(guid, {1, 1, 1}, 0.8F, 0.5F);
    Enlighten::ClusterAlbedoWorkspaceMaterialData materials = MakeFacingPatchesMaterials(guid);
    Enlighten::InputWorkspace input = MakeFacingPatchesInputWorkspace(guid);
    // The second pass repeats the comparison with the larger inputs prepared at the end of the
    // first. A size that left out one of the grown counts would match at most once.
    for (int grown = 0; grown < 2; ++grown)
    {
        SCOPED_TRACE(grown);
        Enlighten::DynamicMaterialWorkspace* workspace = Enlighten::CreateDynamicMaterialWorkspace(materials, core);
        Enlighten::AlbedoBuffer* albedo = Enlighten::CreateAlbedoBuffer(input);
        Enlighten::EmissiveBuffer* emissive = Enlighten::CreateEmissiveBuffer(input);
        ASSERT_NE(nullptr, workspace);
        ASSERT_NE(nullptr, albedo);
        ASSERT_NE(nullptr, emissive);
        // Adds up what the workspace holds: the struct itself, one byte per material for the
        // dynamic flag, 16 bytes per material for a four-float colour, and one vector object per
        // cluster. The loop then adds the texel links inside those vectors. Element counts are
        // used, not capacities.
        size_t held = sizeof(*workspace) + workspace->m_Dynamic.size() + workspace->m_Colours.size() * 16 +
                      workspace->m_ClusterTexels.size() * sizeof(workspace->m_ClusterTexels[0]);
        for (const auto& texels : workspace->m_ClusterTexels)
            held += texels.size() * sizeof(texels[0]);
        EXPECT_EQ(held, Enlighten::CalcDynamicMaterialWorkspaceSize(materials, core));
        // Twelve bytes per cluster: three floats of colour.
        EXPECT_EQ(sizeof(*albedo) + albedo->m_Clusters.size() * 12, Enlighten::CalcAlbedoBufferSize(input));
        EXPECT_EQ(sizeof(*emissive) + emissive->m_Clusters.size() * 12, Enlighten::CalcEmissiveBufferSize(input));
        Enlighten::ReleaseDynamicMaterialWorkspace(workspace);
        Enlighten::ReleaseAlbedoBuffer(albedo);
        Enlighten::ReleaseEmissiveBuffer(emissive);
        // More materials, clusters and texel links.
        materials.m_MaterialCount += 5;
        input.m_Clusters.push_back(input.m_Clusters[0]);
        // Gives texel 0 a second link, to cluster 1, so the per-cluster texel lists grow without
        // the number of clusters changing.
        core.m_TexelWeights[0].push_back({1, 0.25F});
    }
    // Materials that do not cover the core's clusters make no workspace.
    materials.m_Clusters.pop_back();
    // One coverage list is now missing for the core's two clusters. The size call must agree with
    // the create call: 0 bytes where no workspace can be made.
    EXPECT_EQ(nullptr, Enlighten::CreateDynamicMaterialWorkspace(materials, core));
    EXPECT_EQ(0u, Enlighten::CalcDynamicMaterialWorkspaceSize(materials, core));
}

TEST(KitInputData, TheMaterialGuidLookupTakesWholeBlocksOfOneIndexPerMaterialAndRefusesAMissingScratch)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData sized;
    // One four-byte index per material, rounded up to 16 bytes and never less than one block: 4
    // materials fill 16 exactly, 5 need 20 and get 32, 9 need 36 and get 48, and 0 still gets 16.
    const std::pair<size_t, size_t> sizes[] = {{0, 16}, {1, 16}, {4, 16}, {5, 32}, {9, 48}};
    for (const auto& [materialCount, bytes] : sizes)
    {
        // Only the guid list is filled in, so the size is shown to follow its length and not
        // m_MaterialCount.
        sized.m_MaterialGuids.assign(materialCount, Geo::GeoGuid::Create(1, 2));
        EXPECT_EQ(bytes, Enlighten::CalcMaterialGuidsLookupWorkspaceSize(sized)) << materialCount;
    }

    const Geo::GeoGuid guid = Geo::GeoGuid::Create(7, 10);
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(guid, {0, 0, 0}, 0.8F, 0.5F);
    const Enlighten::ClusterAlbedoWorkspaceMaterialData materials = MakeFacingPatchesMaterials(guid);
    Enlighten::DynamicMaterialWorkspace* workspace = Enlighten::CreateDynamicMaterialWorkspace(materials, core);
    ASSERT_NE(nullptr, workspace);
    const std::array<float, 4> blue = {0.0F, 0.0F, 2.0F, 1.0F};
    // The scratch pointer is passed as an explicit null, which is refused. The calls in the other
    // tests leave the argument out and succeed.
    EXPECT_FALSE(
        Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, materials, kFacingPatchesMaterialGuids[1], nullptr));
    EXPECT_FALSE(
        Enlighten::SetMaterialEmissiveColour(*workspace, materials, kFacingPatchesMaterialGuids[1], blue, nullptr));
    EXPECT_EQ(std::vector<uint8_t>(workspace->m_Dynamic.size(), 0), workspace->m_Dynamic) << "nothing changed";

    const size_t bytes = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(materials);
    // Sized by the call above and aligned to 16, matching the block size. It serves all three
    // lookups below and is freed with the same tag.
    void* scratch = Geo::AlignedMalloc(bytes, 16, "lookup test");
    ASSERT_NE(nullptr, scratch);
    // With a valid scratch, an unknown guid is still refused, so the failure comes from the lookup
    // itself.
    EXPECT_FALSE(
        Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, materials, Geo::GeoGuid::Create(3, 3), scratch));
    ASSERT_TRUE(
        Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, materials, kFacingPatchesMaterialGuids[1], scratch));
    ASSERT_TRUE(
        Enlighten::SetMaterialEmissiveColour(*workspace, materials, kFacingPatchesMaterialGuids[1], blue, scratch));
    // Flags and colours are stored by material index, in the order of the guid list. Only the
    // material asked for may have changed; the others keep flag 0 and a blue of 0.
    for (size_t m = 0; m < materials.m_MaterialGuids.size(); ++m)
    {
        const bool its = materials.m_MaterialGuids[m] == kFacingPatchesMaterialGuids[1];
        EXPECT_EQ(its ? 1 : 0, workspace->m_Dynamic[m]) << m;
        EXPECT_EQ(its ? 2.0F : 0.0F, workspace->m_Colours[m][2]) << m;
    }
    Geo::AlignedFree(scratch, "lookup test");
    Enlighten::ReleaseDynamicMaterialWorkspace(workspace);
}

TEST(KitInputData, UpdatingTheBuffersTakesTheDynamicColoursAsTheyAreNowAndBoundsTheAlbedo)
{
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(7, 10);
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(guid, {0, 0, 0}, 0.8F, 0.5F);
    const Enlighten::ClusterAlbedoWorkspaceMaterialData materials = MakeFacingPatchesMaterials(guid);
    const Enlighten::InputWorkspace input = MakeFacingPatchesInputWorkspace(guid);
    Enlighten::DynamicMaterialWorkspace* workspace = Enlighten::CreateDynamicMaterialWorkspace(materials, core);
    Enlighten::EmissiveBuffer* emissive = Enlighten::CreateEmissiveBuffer(input);
    Enlighten::AlbedoBuffer* albedo = Enlighten::CreateAlbedoBuffer(input);
    ASSERT_NE(nullptr, workspace);
    ASSERT_NE(nullptr, emissive);
    ASSERT_NE(nullptr, albedo);

    // Before any image the image's share is black: only a dynamic colour emits.
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, materials, kFacingPatchesMaterialGuids[0]));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(*workspace, materials, kFacingPatchesMaterialGuids[0],
                                                     {0.0F, 3.0F, 0.0F, 1.0F}));
    // Works without any image: the update combines the image's share, still black, with the
    // dynamic colours. Patch 1 gets 0.5 × 3 = 1.5.
    ASSERT_TRUE(Enlighten::UpdateEmissiveBuffer(*workspace, materials, *emissive));
    EXPECT_EQ((Enlighten::Rgb{0.0F, 3.0F, 0.0F}), emissive->m_Clusters[0]);
    EXPECT_NEAR(1.5F, emissive->m_Clusters[1][1], 1e-6F) << "half of patch 1 is material 0";

    // Texel 1 (patch 1) shows red 97 in RGBM of range 97; the colour then changes without a new
    // image and the update takes it, with the image's share kept.
    const uint8_t texels[8] = {0, 0, 0, 0, 255, 0, 0, 255};
    Enlighten::InputTextureSamplerParameters sampler;
    sampler.m_Texels = texels;
    sampler.m_Width = 2;
    sampler.m_Height = 1;
    sampler.m_RowPitch = 8;
    ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(*workspace, materials, sampler, 97.0F, 1, *emissive));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(*workspace, materials, kFacingPatchesMaterialGuids[0],
                                                     {0.0F, 0.0F, 4.0F, 1.0F}));
    // Takes no sampler, so the image's share must have been kept from the call before. Patch 1
    // becomes 0.5 × 97 = 48.5 red from the image and 0.5 × 4 = 2 blue from the new colour.
    ASSERT_TRUE(Enlighten::UpdateEmissiveBuffer(*workspace, materials, *emissive));
    EXPECT_EQ((Enlighten::Rgb{0.0F, 0.0F, 4.0F}), emissive->m_Clusters[0]);
    EXPECT_NEAR(48.5F, emissive->m_Clusters[1][0], 1e-3F) << "the image's half of patch 1";
    EXPECT_NEAR(2.0F, emissive->m_Clusters[1][2], 1e-6F) << "the colour's half of patch 1";

    // Values no albedo may have, written straight into the buffer: one above 1, one below 0 and
    // one that is not a number.
    albedo->m_Clusters[0] = {1.5F, -0.25F, std::numeric_limits<float>::quiet_NaN()};
    albedo->m_Clusters[1] = {0.25F, 0.5F, 1.0F};
    ASSERT_TRUE(Enlighten::UpdateAlbedoBuffer(*workspace, materials, *albedo));
    // 1.5 is cut to 1 and -0.25 to 0, while NaN becomes 1, the same white an untouched cluster
    // has. Cluster 1 was within bounds and stays exactly as it was.
    EXPECT_EQ((Enlighten::Rgb{1.0F, 0.0F, 1.0F}), albedo->m_Clusters[0]);
    EXPECT_EQ((Enlighten::Rgb{0.25F, 0.5F, 1.0F}), albedo->m_Clusters[1]);

    // Buffers of another cluster count are not the system's: left as they are.
    Enlighten::EmissiveBuffer shortEmissive;
    // One cluster where the system has two. The value 9 lies outside the albedo's bounds, so even
    // a clamp applied before the refusal would show.
    shortEmissive.m_Clusters = {{9.0F, 9.0F, 9.0F}};
    Enlighten::AlbedoBuffer shortAlbedo;
    shortAlbedo.m_Clusters = {{9.0F, 9.0F, 9.0F}};
    EXPECT_FALSE(Enlighten::UpdateEmissiveBuffer(*workspace, materials, shortEmissive));
    EXPECT_FALSE(Enlighten::UpdateAlbedoBuffer(*workspace, materials, shortAlbedo));
    EXPECT_EQ((Enlighten::Rgb{9.0F, 9.0F, 9.0F}), shortEmissive.m_Clusters[0]);
    EXPECT_EQ((Enlighten::Rgb{9.0F, 9.0F, 9.0F}), shortAlbedo.m_Clusters[0]);
    Enlighten::ReleaseAlbedoBuffer(albedo);
    Enlighten::ReleaseEmissiveBuffer(emissive);
    Enlighten::ReleaseDynamicMaterialWorkspace(workspace);
}
