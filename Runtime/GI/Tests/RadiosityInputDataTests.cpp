/*
 * Puts files on disk for one system hash and checks what RadiosityDataManager makes of them. Each
 * test writes blobs by extension, calls the matching add, then looks at the record, the pending
 * set and the exact log text. Damaged blobs are mostly loaded under a 32 MB address-space ceiling,
 * so a reader that allocates from a claimed size, not from the bytes present, fails the test. The
 * shared fixture starts the runtime and owns the folder and the log capture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Kits/Enlighten/GeoRGBXTexture.h"
#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/Tests/RefusingGIAllocator.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The path of a GI file comes from this hash and the extension alone, so writing an extension
// again replaces what the previous step left there.
const Hash128 kInputSystemHash(0x0123456789ABCDEFULL, 0x1122334455667788ULL);
// Stored inside the blobs and unrelated to the hash that names the files; finding it in a loaded
// piece shows the contents were really read.
const Geo::GeoGuid kInputGuid = Geo::GeoGuid::Create(7, 8);

class GIInputDataTest : public testing::Test
{
protected:
    // Held in an optional so that the runtime starts after the folder and log capture exist and
    // can be ended in TearDown, before either is destroyed.
    void SetUp() override { m_Runtime.emplace(); }
    void TearDown() override
    {
        // The runtime's start made the process's GI manager; only CleanupAllObjects takes it down.
        EnlightenRuntimeManager::CleanupClass();
        m_Runtime.reset();
    }
    void Write(const std::string& extension, const std::vector<uint8_t>& blob) const
    {
        // The assertion returns from Write only. The calling test is marked failed but carries on
        // to its next statement.
        ASSERT_TRUE(WriteEnlightenGIFile(m_Folder.Path(), kInputSystemHash, extension, blob));
    }
    // Under a 32 MB address-space ceiling, a fresh data manager's add: 0 when it answers loads and
    // leaves one record (pending when a radiosity core made it) or none, 1 otherwise, -1 when the
    // ceiling cannot be set.
    int AddUnderCeiling(bool (RadiosityDataManager::*add)(const std::string&, const Hash128&), bool loads) const
    {
        // All the checks fold into one number because the callers see only the result, where -1 is
        // kept for a ceiling that could not be set.
        return RunUnderAddressSpaceCeiling(
            32u << 20,
            [this, add, loads]
            {
                // A new manager for each call, so the record count of 1 or 0 depends on this load
                // alone and not on an earlier case.
                RadiosityDataManager manager;
                const bool added = (manager.*add)(m_Folder.Path(), kInputSystemHash);
                const bool pending =
                    manager.GetPendingSystemHashes().find(kInputSystemHash) != manager.GetPendingSystemHashes().end();
                // A visibility file that loads still wants false here, and so does a refused core;
                // only a loaded core wants true.
                const bool pendingWanted = loads && add == &RadiosityDataManager::AddRadiosityData;
                // The && chain binds tighter than ?:, so all three comparisons together form the
                // condition for 0.
                return added == loads && pending == pendingWanted && manager.GetRecordCount() == (loads ? 1u : 0u) ? 0
                                                                                                                   : 1;
            });
    }
    // Joins the captured lines, cutting each at its file-name trailer. A line without one is kept
    // whole, since find then gives npos, and the message's own last newline stays, which is why
    // the expected strings end in one.
    std::string Messages() const
    {
        std::string messages;
        for (const LogCapture::Line& line : m_Log.Lines())
            messages += line.text.substr(0, line.text.find("\n \n(Filename:"));
        return messages;
    }

    std::optional<RuntimeStartupScope> m_Runtime;
    TemporaryFolder m_Folder;
    // Lines pile up until Clear, so a test clears before comparing the exact text of a later step.
    LogCapture m_Log;
};
} // namespace

// Counts the kit's live objects through a swapped-in allocator, from the first load until the
// manager is gone.
TEST_F(GIInputDataTest, ASystemsWorkspaceAndMaterialsJoinItsRecordWithoutMakingItPendingAndLeaveWithIt)
{
    // The log names files by this relative path, without the temporary folder, so the expected
    // messages can be built from it.
    const std::string iws = GetRelativeHashFilePath(kInputSystemHash, "iws.sse");
    const std::string caw = GetRelativeHashFilePath(kInputSystemHash, "caw");
    RefusingGIAllocator allocator;
    Geo::IGeoMemoryAllocator* const saved = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    {
        // The inner scope ends the manager's life while the counting allocator is still installed,
        // so its destructor's frees are counted as well.
        RadiosityDataManager manager;
        // Missing files: named in the log, no record made.
        EXPECT_FALSE(manager.AddInputWorkspace(m_Folder.Path(), kInputSystemHash));
        EXPECT_FALSE(manager.AddAlbedoData(m_Folder.Path(), kInputSystemHash));
        EXPECT_EQ("Failed opening GI file: '" + iws + "'.\nFailed opening GI file: '" + caw + "'.\n", Messages());
        EXPECT_EQ(0u, manager.GetRecordCount());
        m_Log.Clear();

        Write("iws.sse", WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(kInputGuid)));
        Write("caw", WriteEnlightenClusterMaterials(MakeFacingPatchesMaterials(kInputGuid)));
        ASSERT_TRUE(manager.AddInputWorkspace(m_Folder.Path(), kInputSystemHash));
        ASSERT_TRUE(manager.AddAlbedoData(m_Folder.Path(), kInputSystemHash));
        // Both pieces were added under the same hash, so one record has to hold them both.
        const SystemCoreData* record = manager.GetSystemData(kInputSystemHash);
        ASSERT_NE(nullptr, record);
        ASSERT_NE(nullptr, record->m_InputWorkspace);
        ASSERT_NE(nullptr, record->m_ClusterAlbedoWorkspaceMaterialData);
        EXPECT_EQ(nullptr, record->m_RadSystemCore);
        EXPECT_EQ(kInputGuid, record->m_InputWorkspace->m_Guid);
        EXPECT_EQ(2u, record->m_ClusterAlbedoWorkspaceMaterialData->m_MaterialCount);
        EXPECT_TRUE(manager.GetPendingSystemHashes().empty()) << "only the radiosity core makes a system pending";
        EXPECT_EQ("", Messages());

        // A damaged piece is refused by name and leaves the record as it was.
        const Enlighten::InputWorkspace* const held = record->m_InputWorkspace;
        // Three bytes end long before the cluster count at offset 24.
        Write("iws.sse", {1, 2, 3});
        EXPECT_FALSE(manager.AddInputWorkspace(m_Folder.Path(), kInputSystemHash));
        EXPECT_EQ("Failed reading from: '" + iws + "'.\n", Messages());
        // Compares addresses, not contents: a refused file must neither free nor replace the
        // workspace already held.
        EXPECT_EQ(held, manager.GetSystemData(kInputSystemHash)->m_InputWorkspace);

        // Read again, a piece replaces the one held (the old one is freed); the core with its
        // directionality image and chart mask makes the record pending, and removal frees every
        // piece (the image is the kit's fourth object).
        Write("caw", WriteEnlightenClusterMaterials(MakeFacingPatchesMaterials(kInputGuid)));
        // The workspace file on disk is still the damaged one, which does not matter here because
        // each add reads only its own extensions.
        ASSERT_TRUE(manager.AddAlbedoData(m_Folder.Path(), kInputSystemHash));
        ASSERT_TRUE(WriteEnlightenSystemFile(
            m_Folder.Path(), kInputSystemHash,
            WriteEnlightenSystemData(MakeFacingPatchesSystem(kInputGuid, {1, 1, 1}, 1, 0.5F))));
        ASSERT_TRUE(manager.AddRadiosityData(m_Folder.Path(), kInputSystemHash));
        EXPECT_NE(manager.GetPendingSystemHashes().end(), manager.GetPendingSystemHashes().find(kInputSystemHash));
        // Workspace, materials, core and image make 4. Had the replaced materials stayed alive the
        // count would be 5; the chart mask does not show in it.
        EXPECT_EQ(4, allocator.live.load());
        manager.RemoveSystemCoreData(kInputSystemHash);
        EXPECT_EQ(0, allocator.live.load());

        // What the manager still holds when it goes is freed with it.
        Write("iws.sse", WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(kInputGuid)));
        // Starts a new record after the removal. The materials file is still the good one written
        // earlier, and nothing is removed afterwards, so the destructor has both pieces to free.
        ASSERT_TRUE(manager.AddInputWorkspace(m_Folder.Path(), kInputSystemHash));
        ASSERT_TRUE(manager.AddAlbedoData(m_Folder.Path(), kInputSystemHash));
    }
    // Read after the scope has closed, so it shows what the manager's destructor left behind.
    const int live = allocator.live;
    Geo::SetMemoryAllocator(saved);
    EXPECT_EQ(0, live);
}

TEST_F(GIInputDataTest, LyingCountsInInputFilesAreRefusedWithoutReservingWhatTheyClaim)
{
    const std::vector<uint8_t> workspace = WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(kInputGuid));
    const std::vector<uint8_t> materials = WriteEnlightenClusterMaterials(MakeFacingPatchesMaterials(kInputGuid));
    // Cluster counts at 24 and 28, the first cluster's coverage count at 32.
    const struct
    {
        const char* extension;
        // A reference to one of the two good blobs above; each case damages its own copy, so the
        // lies do not add up.
        const std::vector<uint8_t>& blob;
        size_t offset;
        // Overwrites four bytes and adds none, so the file keeps its length while claiming more. A
        // claim of 0x7FFFFFFF entries would need about 2 GB even at one byte each, far beyond the
        // ceiling.
        uint32_t value;
    } lies[] = {{"iws.sse", workspace, 24, Enlighten::kMaxSystemClusters},
                {"iws.sse", workspace, 24, 0xFFFFFFFF},
                {"caw", materials, 28, Enlighten::kMaxSystemClusters},
                {"caw", materials, 32, 0x7FFFFFFF}};
    for (const auto& lie : lies)
    {
        std::vector<uint8_t> damaged = lie.blob;
        std::memcpy(damaged.data() + lie.offset, &lie.value, sizeof lie.value);
        Write(lie.extension, damaged);
        // Made a std::string because comparing two const char* would compare addresses.
        const bool isWorkspace = std::string(lie.extension) == "iws.sse";
        const int result = RunUnderAddressSpaceCeiling(
            32u << 20,
            [this, isWorkspace]
            {
                RadiosityDataManager manager;
                const bool added = isWorkspace ? manager.AddInputWorkspace(m_Folder.Path(), kInputSystemHash)
                                               : manager.AddAlbedoData(m_Folder.Path(), kInputSystemHash);
                // Refusal alone is not enough: an empty record left behind for the hash also
                // counts as a failure.
                return !added && manager.GetRecordCount() == 0 ? 0 : 1;
            });
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result) << lie.extension << " offset " << lie.offset;
    }
}

TEST_F(GIInputDataTest, ASystemIsPendingOnlyWithItsDirectionalityImageAndChartMaskAndLyingSizesAreRefusedInTheirBytes)
{
    const std::vector<uint8_t> core = WriteEnlightenSystemData(MakeFacingPatchesSystem(kInputGuid, {1, 1, 1}, 1, 0.5F));
    // Four bytes a texel, so 2 x 1 takes these eight bytes.
    const std::vector<uint8_t> image = WriteDirectionalityImage(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<uint8_t> mask = WriteChartMaskData(2, 3, {0, 0, 1, 1, 2, 7});
    std::vector<uint8_t> wrongMagic = image;
    // Flips one bit of the first byte and leaves size and texels intact, so only a check of the
    // file's kind can refuse it.
    wrongMagic[0] ^= 1;
    // Some sizes are chosen to slip past a weaker check. -2 x -3 multiplies to 6, exactly the
    // identifiers present, so the sign itself must be tested. 4096 x 4096 claims 64 MB with four
    // bytes behind it. 5000 x 1 brings all its 20000 bytes and fails on its width alone. 0 x 0
    // loads, but 0 x 3 does not.
    const struct
    {
        const char* what;
        std::vector<uint8_t> rgb; // empty: no file
        // Empty means no file here too, unlike a 0 x 0 mask, which is a file with no identifiers.
        std::vector<uint8_t> ecm;
        bool loads;
    } cases[] = {
        {"whole", image, mask, true},
        {"empty mask and image", WriteDirectionalityImage(0, 0, {}), WriteChartMaskData(0, 0, {}), true},
        {"no mask", image, {}, false},
        {"no image", {}, mask, false},
        {"mask of 4 x 4 holding 10 identifiers", image, WriteChartMaskData(4, 4, std::vector<int32_t>(10, 1)), false},
        {"negative mask", image, WriteChartMaskData(-2, -3, std::vector<int32_t>(6, 1)), false},
        {"lying mask", image, WriteChartMaskData(0x7FFFFFFF, 0x7FFFFFFF, {1, 2}), false},
        {"lying image", WriteDirectionalityImage(4096, 4096, {1, 2, 3, 4}), mask, false},
        {"image past the largest size", WriteDirectionalityImage(5000, 1, std::vector<uint8_t>(20000, 9)), mask, false},
        {"image of 0 x 3", WriteDirectionalityImage(0, 3, {}), mask, false},
        {"image of another kind", wrongMagic, mask, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the previous case wrote, or "no mask" would find the last mask. Removing a
        // file that is not there only returns false, so the first pass is fine.
        for (const char* extension : {"rgb", "ecm"})
            std::filesystem::remove(m_Folder.PathOf(GetRelativeHashFilePath(kInputSystemHash, extension)));
        Write("rsc.sse", core);
        if (!c.rgb.empty())
            Write("rgb", c.rgb);
        if (!c.ecm.empty())
            Write("ecm", c.ecm);
        const int result = AddUnderCeiling(&RadiosityDataManager::AddRadiosityData, c.loads);
        // The skip leaves the whole test, so the checks after the loop do not run either.
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result);
    }

    // What a whole system holds, and what a broken piece says.
    Write("rgb", image);
    // The last case left an image of another kind on disk, so both pieces are written again; the
    // core file is still good.
    Write("ecm", mask);
    RadiosityDataManager manager;
    ASSERT_TRUE(manager.AddRadiosityData(m_Folder.Path(), kInputSystemHash));
    const SystemCoreData* data = manager.GetSystemData(kInputSystemHash);
    ASSERT_NE(nullptr, data);
    ASSERT_NE(nullptr, data->m_DirectionalityImage);
    EXPECT_EQ(2, data->m_DirectionalityImage->GetWidth());
    EXPECT_EQ(
        std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}),
        std::vector<uint8_t>(data->m_DirectionalityImage->GetTexels(), data->m_DirectionalityImage->GetTexels() + 8));
    ASSERT_NE(nullptr, data->m_ChartMask);
    EXPECT_EQ(2, data->m_ChartMask->GetWidth());
    EXPECT_EQ(3, data->m_ChartMask->GetHeight());
    EXPECT_EQ(std::vector<int32_t>({0, 0, 1, 1, 2, 7}),
              std::vector<int32_t>(data->m_ChartMask->GetChartIds(), data->m_ChartMask->GetChartIds() + 6));
    // Removed first, so that the count of 0 below can only mean the refused load made no record.
    manager.RemoveSystemCoreData(kInputSystemHash);

    Write("ecm", WriteChartMaskData(4, 4, std::vector<int32_t>(10, 1)));
    m_Log.Clear();
    EXPECT_FALSE(manager.AddRadiosityData(m_Folder.Path(), kInputSystemHash));
    // Core and image are good this time, so the mask is the one piece named, and the two good
    // pieces must not stay behind as half a record.
    EXPECT_EQ("Failed reading from: '" + GetRelativeHashFilePath(kInputSystemHash, "ecm") + "'.\n", Messages());
    EXPECT_EQ(0u, manager.GetRecordCount());
}

TEST_F(GIInputDataTest, AVisibilityFileIsReadByItsLengthAndLyingLengthsOrBlobsAreRefusedInTheirBytes)
{
    Enlighten::PrecomputedVisibilityData visibility;
    visibility.m_Guid = kInputGuid;
    visibility.m_Clusters = {{1, 0.5F, 0, 1, 0.25F, 1}, {0, 0, 0, 0, 0, 1}};
    const std::vector<uint8_t> file = WriteEnlightenVisibilityFile(visibility);
    // The file is a four-byte length and then the blob, so the right length is the file size less
    // 4. The file size itself therefore reaches 4 bytes past the end, and the size less 8 cuts the
    // blob 4 bytes short.
    const auto withLength = [&](int32_t length)
    {
        std::vector<uint8_t> damaged = file;
        std::memcpy(damaged.data(), &length, sizeof length);
        return damaged;
    };
    // Used at 28 + 3, the top byte of the little-endian cluster count: 2 becomes 0x7F000002, over
    // two billion clusters.
    const auto withByte = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> damaged = file;
        damaged[at] = value;
        return damaged;
    };
    // The blob's cluster count is at 4 + 24, its first value at 4 + 28.
    std::vector<uint8_t> tooBright = file;
    const float bright = 1.5F;
    std::memcpy(tooBright.data() + 32, &bright, sizeof bright);
    std::vector<uint8_t> trailing = file;
    // This byte lies beyond the stated length, which alone decides where the blob ends, so the
    // file still loads.
    trailing.push_back(0xEE);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"whole", file, true},
        {"bytes past the blob", trailing, true},
        {"length 0", withLength(0), false},
        {"negative length", withLength(-8), false},
        {"length past the file", withLength(int32_t(file.size())), false},
        {"lying length", withLength(0x7FFFFFFF), false},
        {"short blob", withLength(int32_t(file.size()) - 8), false},
        {"lying cluster count", withByte(28 + 3, 0x7F), false},
        {"value above 1", tooBright, false},
        {"only a length", std::vector<uint8_t>(file.begin(), file.begin() + 4), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Write("vis", c.bytes);
        // AddUnderCeiling expects a loaded visibility file to make a record but not to make the
        // system pending.
        const int result = AddUnderCeiling(&RadiosityDataManager::AddVisibilityData, c.loads);
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result);
    }

    // What it holds, and what a refused one says.
    Write("vis", file);
    RadiosityDataManager manager;
    ASSERT_TRUE(manager.AddVisibilityData(m_Folder.Path(), kInputSystemHash));
    const SystemCoreData* data = manager.GetSystemData(kInputSystemHash);
    ASSERT_NE(nullptr, data);
    ASSERT_NE(nullptr, data->m_VisibilityData);
    EXPECT_EQ(kInputGuid, data->m_VisibilityData->m_Guid);
    EXPECT_EQ(visibility.m_Clusters, data->m_VisibilityData->m_Clusters);
    manager.RemoveSystemCoreData(kInputSystemHash);
    Write("vis", withLength(0));
    m_Log.Clear();
    EXPECT_FALSE(manager.AddVisibilityData(m_Folder.Path(), kInputSystemHash));
    EXPECT_EQ("Failed reading from: '" + GetRelativeHashFilePath(kInputSystemHash, "vis") + "'.\n", Messages());
}

TEST_F(GIInputDataTest, ARecordTellsWhichPiecesItHoldsAndIsFoundByItsHash)
{
    Write("rsc.sse", WriteEnlightenSystemData(MakeFacingPatchesSystem(kInputGuid, {1, 1, 1}, 1, 0.5F)));
    Write("rgb", WriteDirectionalityImage(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    Write("ecm", WriteChartMaskData(1, 1, {3}));
    RadiosityDataManager manager;
    // Starts empty and is filled only by a successful find; the failed one must leave it so.
    SystemCoreData found;
    EXPECT_FALSE(manager.FindSystemCoreData(kInputSystemHash, found));
    EXPECT_EQ(nullptr, found.m_RadSystemCore);

    ASSERT_TRUE(manager.AddRadiosityData(m_Folder.Path(), kInputSystemHash));
    const SystemCoreData* data = manager.GetSystemData(kInputSystemHash);
    ASSERT_NE(nullptr, data);
    // The type argument picks the member to test, so the core, image and mask loaded together are
    // each asked for by kind.
    EXPECT_TRUE(HasDataInStruct<Enlighten::RadSystemCore>(*data));
    EXPECT_TRUE(HasDataInStruct<Geo::GeoRGBXTexture>(*data));
    EXPECT_TRUE(HasDataInStruct<ChartMask>(*data));
    EXPECT_FALSE(HasDataInStruct<Enlighten::InputWorkspace>(*data));
    EXPECT_FALSE(HasDataInStruct<Enlighten::PrecomputedVisibilityData>(*data));
    EXPECT_FALSE(HasDataInStruct<Enlighten::ClusterAlbedoWorkspaceMaterialData>(*data));
    ASSERT_TRUE(manager.FindSystemCoreData(kInputSystemHash, found));
    // The find copies pointers, so found shares its pieces with the manager's record. The manager
    // still owns them, and found is never released here.
    EXPECT_EQ(data->m_RadSystemCore, found.m_RadSystemCore) << "the same core, not a copy";
    EXPECT_EQ(data->m_ChartMask, found.m_ChartMask);
    // A miss keeps the earlier result in place, so a caller must go by the return value and not by
    // what the struct holds.
    EXPECT_FALSE(manager.FindSystemCoreData(Hash128(1, 2), found));
    EXPECT_EQ(data->m_RadSystemCore, found.m_RadSystemCore) << "untouched for an unknown hash";

    // A piece stored by kind lands in its own member and nowhere else.
    SystemCoreData record;
    // A 0 x 0 mask is a real object, not null, which makes it the smallest piece to store.
    ChartMask* mask = ChartMask::Create(0, 0);
    ASSERT_NE(nullptr, mask);
    // The pointer's type selects the member. The record takes the mask over, and ReleaseData below
    // is what lets go of it and empties the member.
    AddDataToStruct(record, mask);
    EXPECT_EQ(mask, record.m_ChartMask);
    EXPECT_FALSE(HasDataInStruct<Geo::GeoRGBXTexture>(record));
    record.ReleaseData();
    EXPECT_FALSE(HasDataInStruct<ChartMask>(record));

    ProbeSetData probes;
    ProbeSetPositions* positions = ProbeSetPositions::Create();
    ASSERT_NE(nullptr, positions);
    // The same call works on a probe set's struct, where the positions must not end up in the
    // core's member.
    AddDataToStruct(probes, positions);
    EXPECT_EQ(positions, probes.m_ProbeSetPositions);
    EXPECT_EQ(nullptr, probes.m_RadProbeSetCore);
    probes.ReleaseData();
}
