// The realtime GI scene mapping: lookups by renderer and hash, scenes appended behind each other and
// cut out again with every cross-index shifted, and stored tables whose indices point outside.
#include <cstring>
#include <vector>

#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Where the later lightmap indices go, as (first index, offset).
std::pair<int, int> MappingMoves(const RemapLightmapIndex& remap)
{
    // The pair (-1, 0) is what Erase gives back when no later lightmap index has to move.
    return {remap.firstIndex, remap.offset};
}
Hash128 MappingHash(uint8_t tag)
{
    // Hashes made here differ in their first byte alone, so tags must stay distinct within a
    // mapping and fit in 0 to 255.
    Hash128 h;
    h.hashData.bytes[0] = tag;
    return h;
}

// A scene's mapping: systemCount systems of two renderers each (identifiers firstRenderer, ...),
// the systems shared out over atlasCount atlases, input hashes tag + i; optionally one terrain made
// of the last chunksX x chunksY systems.
EnlightenSceneMapping SceneMapping(int systemCount, int atlasCount, int firstRenderer, uint8_t tag, int chunksX = 0,
                                   int chunksY = 0)
{
    // The tags keep the three kinds of hash apart: inputs start at tag, instances at tag + 50,
    // radiosity at tag + 100. With tag 20 and three systems these are 20 to 22, 70 to 75 and 120
    // to 122, so a lookup that reads the wrong hash field gives a wrong answer instead of a lucky
    // match.
    std::vector<EnlightenRendererInformation> renderers;
    std::vector<EnlightenSystemInformation> systems;
    std::vector<EnlightenSystemAtlasInformation> atlases;
    std::vector<EnlightenTerrainChunksInformation> terrains;
    for (int s = 0; s < systemCount; ++s)
    {
        EnlightenSystemInformation system;
        // Read before the two renderers are pushed, so it is the index of this system's first one:
        // 2 * s.
        system.rendererIndex = uint32_t(renderers.size());
        system.rendererSize = 2;
        // Integer division gives runs of neighbouring systems to each atlas: five systems over two
        // atlases get 0, 0, 0, 1, 1.
        system.atlasIndex = s * atlasCount / systemCount;
        system.inputSystemHash = MappingHash(uint8_t(tag + s));
        system.radiositySystemHash = MappingHash(uint8_t(tag + 100 + s));
        systems.push_back(system);
        for (int r = 0; r < 2; ++r)
        {
            EnlightenRendererInformation info;
            info.renderer = PPtr<Object>(firstRenderer + 2 * s + r);
            info.systemId = s;
            info.instanceHash = MappingHash(uint8_t(tag + 50 + 2 * s + r));
            info.dynamicLightmapSTInSystem = Vector4f(0.5F, 0.25F, 0.125F, 0.0625F);
            renderers.push_back(info);
        }
    }
    for (int a = 0; a < atlasCount; ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 64;
        // Counts down so that the last match to be stored is the lowest system of the atlas. In
        // the example of five systems over two atlases, atlas 1 ends at system 3.
        for (int s = systemCount - 1; s >= 0; --s)
            if (systems[size_t(s)].atlasIndex == a)
                atlas.firstSystemId = s;
        atlases.push_back(atlas);
    }
    // The terrain must be the tail of the systems, so systemCount may not be less than chunksX *
    // chunksY. For two systems and a 1 x 1 terrain the first chunk is system 1.
    if (chunksX > 0)
        terrains.push_back({systemCount - chunksX * chunksY, chunksX, chunksY});
    EnlightenSceneMapping mapping;
    // SetData reports whether it took the tables, so a helper call with inconsistent arguments
    // fails here and not in some later lookup.
    EXPECT_TRUE(mapping.SetData(renderers, systems, {MappingHash(tag)}, atlases, terrains));
    return mapping;
}

TEST(EnlightenSceneMappingTest, LookupsFindTheFirstRecordOfARendererAndNothingForAStranger)
{
    // Renderer 7 has two records, index 0 in system 0 and index 2 in system 1, with different
    // instance hashes. The hash that comes back therefore shows which record was found.
    std::vector<EnlightenRendererInformation> renderers(3);
    renderers[0].renderer = PPtr<Object>(7);
    renderers[1].renderer = PPtr<Object>(5);
    renderers[2].renderer = PPtr<Object>(7);
    renderers[2].systemId = 1;
    renderers[0].instanceHash = MappingHash(1);
    renderers[2].instanceHash = MappingHash(2);
    std::vector<EnlightenSystemInformation> systems(2);
    // The renderer ranges split the three records: system 0 owns indices 0 and 1, system 1 owns
    // index 2.
    systems[0].rendererSize = 2;
    systems[1].rendererIndex = 2;
    systems[1].rendererSize = 1;
    systems[0].inputSystemHash = MappingHash(10);
    systems[1].inputSystemHash = MappingHash(11);
    systems[1].radiositySystemHash = MappingHash(21);
    systems[1].atlasIndex = 0;
    std::vector<EnlightenSystemAtlasInformation> atlases(1);
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(mapping.SetData(renderers, systems, {}, atlases, {}));

    // Compares addresses, since a copy or the equally named record 2 would not do.
    EXPECT_EQ(&mapping.GetRenderers()[0], mapping.GetRendererInformation(7));
    EXPECT_EQ(MappingHash(1), mapping.GetInstanceHash(7));
    EXPECT_EQ(MappingHash(10), mapping.GetInputSystemHash(7));
    // An unknown renderer gives null for the record and a default Hash128 for its hashes. Callers
    // have to test for these, as there is no separate failure result.
    EXPECT_EQ(nullptr, mapping.GetRendererInformation(6));
    EXPECT_EQ(Hash128(), mapping.GetInstanceHash(6));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHash(6));
    EXPECT_EQ(Hash128(), mapping.GetRadiosityHashForRenderer(nullptr));
    EXPECT_EQ(1, mapping.GetSystemIdFromInputSystemHash(MappingHash(11)));
    EXPECT_EQ(-1, mapping.GetSystemIdFromInputSystemHash(MappingHash(12)));
    EXPECT_TRUE(mapping.RadiositySystemExists(MappingHash(21)));
    EXPECT_EQ(&mapping.GetSystemAtlases()[0], mapping.GetSystemAtlasForInputSystemHash(MappingHash(11)));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlasForInputSystemHash(MappingHash(12)));
    // System ids on both sides of the range, 2 being one past the last, give no renderers and a
    // size of 0.
    EXPECT_EQ(nullptr, mapping.GetRenderersBegin(2));
    EXPECT_EQ(nullptr, mapping.GetRenderersBegin(-1));
    EXPECT_EQ(0u, mapping.GetRenderersSize(2));
    EXPECT_EQ(&mapping.GetRenderers()[2], mapping.GetRenderersBegin(1));
    // Not statically batched: the record's own scale and offset.
    const Vector4f st = mapping.GetDynamicLightmapSTInSystem(nullptr, mapping.GetRenderers()[0]);
    EXPECT_EQ(mapping.GetRenderers()[0].dynamicLightmapSTInSystem.x, st.x);
}

TEST(EnlightenSceneMappingTest, TerrainChunksGiveTheirPlaceInTheGrid)
{
    // Eight systems, all one 4 x 2 terrain named by renderer 40.
    const EnlightenSceneMapping mapping = SceneMapping(8, 1, 40, 0, 4, 2);
    // Chunks are numbered along x first: system 5 is 1 * 4 + 1, so column 1 of row 1. A chunk is
    // 1/4 wide and 1/2 high, and its offset is 1 * 1/4 and 1 * 1/2, so both halves of the vector
    // come to (0.25, 0.5).
    Vector4f uvST;
    ASSERT_TRUE(mapping.GetTerrainChunkUVST(uvST, 40, MappingHash(5)));
    EXPECT_EQ(0.25F, uvST.x);
    EXPECT_EQ(0.5F, uvST.y);
    EXPECT_EQ(0.25F, uvST.z);
    EXPECT_EQ(0.5F, uvST.w);
    // Renderer 41 also belongs to system 0 but is its second renderer. A terrain answers to the
    // first one only.
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(uvST, 41, MappingHash(5)));
    int system = -1, x = 0, y = 0;
    ASSERT_TRUE(mapping.GetTerrainMainChunkSystemId(system, 40, &x, &y));
    EXPECT_EQ(0, system);
    EXPECT_EQ(4, x);
    EXPECT_EQ(2, y);
    EXPECT_FALSE(mapping.GetTerrainMainChunkSystemId(system, 41));
    // The grid size is found by the input hash of the terrain's first system. Hash 1 belongs to a
    // later chunk of the same terrain and finds nothing.
    EXPECT_TRUE(mapping.GetTerrainNumChunks(x, y, MappingHash(0)));
    EXPECT_FALSE(mapping.GetTerrainNumChunks(x, y, MappingHash(1)));
    EXPECT_EQ(MappingHash(50), mapping.GetTerrainInstanceHash(40));
    EXPECT_EQ(MappingHash(51), mapping.GetTerrainInstanceHash(41)); // by renderer lookup
}

TEST(EnlightenSceneMappingTest, ScenesAppendBehindEachOtherAndEraseShiftsTheLaterOnesBack)
{
    // Five systems, ten renderers and two atlases: these are the amounts by which the next scene's
    // indices must shift.
    EnlightenSceneMapping merged = SceneMapping(5, 2, 100, 0);
    merged.SetSceneHandle(1);
    EnlightenSceneMapping empty;
    empty.SetSceneHandle(9);
    // Giving a handle to a mapping without systems records no scene range, so the handle cannot be
    // found afterwards.
    EXPECT_TRUE(empty.GetSceneRanges().empty());
    EXPECT_EQ(-1, empty.FindSceneIndex(9));

    merged.Append(2, SceneMapping(3, 1, 200, 20));
    merged.Append(3, SceneMapping(2, 1, 300, 40, 1, 2)); // a 1 x 2 terrain
    // A range is handle, first system, system count. The third scene starts at 5 + 3 = 8.
    ASSERT_EQ(3u, merged.GetSceneRanges().size());
    EXPECT_EQ((SceneRange{2, 5, 3}), merged.GetSceneRanges()[1]);
    EXPECT_EQ((SceneRange{3, 8, 2}), merged.GetSceneRanges()[2]);
    // The appended scene's indices all started at 0. They now stand behind two atlases, ten
    // renderers and five systems, and the links run both ways: renderer to system, system to
    // renderer and atlas, atlas and terrain to first system.
    EXPECT_EQ(2, merged.GetSystems()[5].atlasIndex);
    EXPECT_EQ(10u, merged.GetSystems()[5].rendererIndex);
    EXPECT_EQ(5, merged.GetRendererInformation(200)->systemId);
    EXPECT_EQ(5, merged.GetSystemAtlases()[2].firstSystemId);
    EXPECT_EQ(8, merged.GetTerrainChunks()[0].firstSystemId);
    // Append leaves the probe set hashes alone: the appended mappings carried 20 and 40, yet the
    // first mapping's 0 is still the only one.
    std::vector<Hash128> probesets;
    merged.GetProbesetHashes(probesets);
    EXPECT_EQ(std::vector<Hash128>{MappingHash(0)}, probesets);
    // Renderer 204 is 200 + 2 * 2, the first one of the second scene's system 2, whose input hash
    // is 20 + 2.
    EXPECT_EQ(MappingHash(22), merged.GetInputSystemHash(204));

    // Cutting out the first scene: its two atlases go, so realtime indices from 2 on drop by 2.
    EXPECT_EQ(std::make_pair(2, -2), MappingMoves(merged.Erase(merged.FindSceneIndex(1))));
    // Everything behind the cut moves back by what the first scene held: 5 systems, 10 renderers,
    // 2 atlases. System 8 becomes 3 and its atlas 3 becomes 1, while the handles stay as they
    // were.
    ASSERT_EQ(2u, merged.GetSceneRanges().size());
    EXPECT_EQ((SceneRange{2, 0, 3}), merged.GetSceneRanges()[0]);
    EXPECT_EQ((SceneRange{3, 3, 2}), merged.GetSceneRanges()[1]);
    ASSERT_EQ(5u, merged.GetSystems().size());
    EXPECT_EQ(0, merged.GetSystems()[0].atlasIndex);
    EXPECT_EQ(0u, merged.GetSystems()[0].rendererIndex);
    EXPECT_EQ(1, merged.GetSystems()[3].atlasIndex);
    EXPECT_EQ(3, merged.GetSystemAtlases()[1].firstSystemId);
    EXPECT_EQ(3, merged.GetTerrainChunks()[0].firstSystemId);
    // Lookups by renderer must follow the cut too: the erased scene's renderers are gone and the
    // later ones report their shifted system.
    EXPECT_EQ(nullptr, merged.GetRendererInformation(100));
    EXPECT_EQ(3, merged.GetRendererInformation(300)->systemId);
    EXPECT_EQ(MappingHash(40), merged.GetInputSystemHash(300));

    // The last scene (with the terrain): nothing later moves.
    EXPECT_EQ(std::make_pair(-1, 0), MappingMoves(merged.Erase(merged.FindSceneIndex(3))));
    EXPECT_TRUE(merged.GetTerrainChunks().empty());
    EXPECT_EQ(3u, merged.GetSystems().size());
    EXPECT_EQ(6u, merged.GetRenderers().size());
    // One range is left, so index 5 names no scene. Erase accepts that and reports that nothing
    // moves.
    EXPECT_EQ(std::make_pair(-1, 0), MappingMoves(merged.Erase(5)));
}

class EnlightenSceneMappingStoredTest : public LightFixture
{
};

// Offsets in the stored form of SceneMapping(2, 1, 10, 0, 1, 1): four renderers of 48 bytes, two
// systems of 52, one probe set, one atlas of 24, one terrain of 12.
const size_t kRenderer0SystemId = 4 + 12 + 16;
// Offsets of a whole table point at its four-byte count, and the first record follows 4 bytes
// later. kSystem1 points straight at a record.
const size_t kSystems = 4 + 4 * 48;
const size_t kSystem1 = kSystems + 4 + 52;
// Skips the systems (a count and two records) and the probe sets (a count and one 16-byte hash):
// 196 + 108 + 20 = 324.
const size_t kAtlases = kSystems + 4 + 2 * 52 + 4 + 16;
const size_t kTerrains = kAtlases + 4 + 24;

TEST_F(EnlightenSceneMappingStoredTest, StoredFormReadsBackByteForByteAndBadCrossIndicesEmptyTheMappingWithOneError)
{
    TransferTest::FileIdentifierHook hook;
    EnlightenSceneMapping mapping = SceneMapping(2, 1, 10, 0, 1, 1);
    const std::vector<uint8_t> stored = TransferTest::Write(mapping);
    // 352 + 4 + 12 = 368 bytes. This pins the layout: if a field is added or resized, the offsets
    // above must change with it, or the cases below would overwrite other fields.
    ASSERT_EQ(kTerrains + 4 + 12, stored.size());
    EnlightenSceneMapping read;
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(read, stored, kNoTransferInstructionFlags, &consumed));
    EXPECT_EQ(stored.size(), consumed);
    EXPECT_EQ(TransferTest::Write(read), stored);
    // The five tables fill all 368 bytes, so finding a renderer after a read has to work from the
    // records alone.
    ASSERT_NE(nullptr, read.GetRendererInformation(13));
    EXPECT_EQ(1, read.GetRendererInformation(13)->systemId);

    // Each case overwrites one field of a valid mapping. System 1 starts at renderer 2, so a count
    // of 0x7FFFFFFF makes the sum overflow a signed 32-bit integer. The terrain starts at system
    // 1, so 1 x 3 chunks would end at system 4 of two.
    const struct
    {
        size_t offset;
        int32_t value;
    } kCases[] = {
        {kRenderer0SystemId, 2},     // a system past the systems
        {kRenderer0SystemId, -1},    // and before them
        {kSystem1, 3},               // renderers 3 .. 4 of four
        {kSystem1 + 4, 0x7FFFFFFF},  // a renderer count that wraps
        {kSystem1 + 8, 1},           // the second of one atlas
        {kAtlases + 4 + 20, 2},      // an atlas's first system past the systems
        {kTerrains + 4 + 4, 0},      // no chunks across
        {kTerrains + 4 + 8, 3},      // chunks past the systems
        {kTerrains + 4, -1},         // a first system before them
    };
    for (const auto& c : kCases)
    {
        std::vector<uint8_t> bytes = stored;
        memcpy(bytes.data() + c.offset, &c.value, 4);
        LogCapture log;
        // Starts out filled, so that the checks show the old contents going away as well as the
        // bad ones.
        EnlightenSceneMapping bad = SceneMapping(1, 1, 70, 0);
        // Bad cross-indices do not fail the transfer: Read still returns true, and the emptied
        // mapping and the single log entry are the only signs.
        ASSERT_TRUE(TransferTest::Read<false>(bad, bytes)) << c.offset;
        EXPECT_TRUE(bad.GetRenderers().empty()) << c.offset;
        EXPECT_TRUE(bad.GetSystems().empty()) << c.offset;
        EXPECT_TRUE(bad.GetTerrainChunks().empty()) << c.offset;
        EXPECT_EQ(nullptr, bad.GetRendererInformation(70)) << c.offset;
        EXPECT_EQ(1u, log.Count()) << c.offset;
        Vector4f uvST;
        EXPECT_FALSE(bad.GetTerrainChunkUVST(uvST, 10, MappingHash(1)));
    }
}

TEST_F(EnlightenSceneMappingStoredTest, HostileStoredCountsAreRefusedWithinAnAllocationCeiling)
{
    TransferTest::FileIdentifierHook hook;
    EnlightenSceneMapping mapping = SceneMapping(2, 1, 10, 0, 1, 1);
    const std::vector<uint8_t> stored = TransferTest::Write(mapping);
    // The counts of the five tables in stored order. kAtlases - 20 is the probe set count, which
    // stands before one 16-byte hash.
    const size_t kCounts[] = {0, kSystems, kAtlases - 20, kAtlases, kTerrains};
    const int result = RunUnderAddressSpaceCeiling(64u << 20,
                                                   [&]
                                                   {
                                                       int i = 0;
                                                       for (size_t offset : kCounts)
                                                           for (int32_t count : {0x7FFFFFFF, 0x10000000, -3})
                                                           {
                                                               // Numbers the cases from 1 so that 0 can mean all
                                                               // were refused. A result of 5 is the second count
                                                               // tried on the systems table.
                                                               ++i;
                                                               std::vector<uint8_t> bytes = stored;
                                                               memcpy(bytes.data() + offset, &count, 4);
                                                               EnlightenSceneMapping read;
                                                               if (TransferTest::Read<false>(read, bytes))
                                                                   return i;
                                                           }
                                                       return 0;
                                                   });
    // -1 says that the ceiling could not be set, which tells nothing about the reads.
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}
} // namespace
