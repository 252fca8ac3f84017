// Asset bundle manifest: its stored layout and bytes in every transfer kind, the queries (name
// matching, byte order, dependency walks, inserting lookups), and stored tables that arrive out of
// order or with repeated keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StoredAssetBundleManifest.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using StoredForms::StoredInfo;
using StoredForms::StoredManifest;
using StoredForms::StoredMap;
using StoredForms::StoredSet;

// The second half of the hash is the complement of the first, so even Info(0) differs from the
// default Hash128 that a failed lookup returns.
StoredInfo Info(uint64_t hash, std::vector<int32_t> dependencies)
{
    return StoredInfo{Hash128(hash, ~hash), StoredSet{std::move(dependencies)}};
}

// A layout from before the variant table.
struct WithoutVariants
{
    // The field names equal those of the manifest, so the safe reader can pair them up. The name
    // "old" serves as proof that the fields which are present were read.
    core::string name = core::string("old");
    StoredMap<int32_t, core::string> names;
    StoredMap<int32_t, StoredInfo> infos;
    static const char* GetTypeString() { return "AssetBundleManifest"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(names, "AssetBundleNames");
        transfer.Transfer(infos, "AssetBundleInfos");
    }
};

using Names = std::vector<TavloStr>;

// The message itself, without the source location the console adds after it.
std::string FirstLine(const LogCapture& log)
{
    // Without a line break find returns npos and the whole text is kept, so an empty log gives an
    // empty string.
    const std::string text = log.Text();
    return text.substr(0, text.find('\n'));
}

// "name:type" per node, indented by depth.
void Describe(const TypeTreeIterator& node, int depth, std::string& text)
{
    // Writes the node before its children, and siblings in stored order, so the text shows the
    // order of the fields as well as their nesting.
    text += std::string(size_t(depth) * 2, ' ') + node.Name() + ":" + node.Type() + "\n";
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        Describe(child, depth + 1, text);
}

// Gives each test a fresh manifest and the ways to move one through the streamed, swapped and safe
// transfers. The engine starts before the manifest is produced, and the manifest is destroyed
// before the runtime is torn down.
class AssetBundleManifestTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Manifest = Produce();
        ASSERT_NE(nullptr, m_Manifest);
    }
    void TearDown() override
    {
        DestroySingleObject(m_Manifest);
        RuntimeStartupTest::TearDown();
    }
    // The caller owns the result and must pass it to DestroySingleObject; the fixture does so only
    // for m_Manifest. The cast holds because the type asked for is the manifest's own.
    static AssetBundleManifest* Produce()
    {
        return static_cast<AssetBundleManifest*>(
            Object::Produce(TypeOf<AssetBundleManifest>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // With kSwap set, the bytes must have been written by the swapping writer. The block holder is
    // a local that outlives the reader using it.
    template<bool kSwap>
    void ReadStreamed(AssetBundleManifest& manifest, const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        manifest.VirtualRedirectTransfer(reader);
        // The end position must equal the size: a smaller one means that stored bytes were left
        // over, a larger one that the read ran past them.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    // Reads by the type tree of the stored form instead of by fixed order, which is the route for
    // data whose layout may differ from the manifest's. The tree and the bytes both stay alive
    // until the read has ended.
    void ReadSafe(AssetBundleManifest& manifest, StoredManifest& stored)
    {
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        manifest.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    template<bool kSwap>
    std::vector<uint8_t> Write(AssetBundleManifest& manifest)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<kSwap> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        manifest.VirtualRedirectTransfer(writer);
        // The writing is completed before the bytes are taken, so that what the writer still
        // buffers is part of the result.
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    // Takes the tables by value, so the caller's copy stays as it was.
    void Load(StoredManifest stored) { ReadStreamed<false>(*m_Manifest, WriteStreamed<false>(stored)); }

    AssetBundleManifest* m_Manifest = nullptr;
};

TEST_F(AssetBundleManifestTest, RegisteredAsNamedAsset290)
{
    // The number is checked both ways, from type to number and from number back to the same type.
    const Tavlo::Type* type = TypeOf<AssetBundleManifest>();
    EXPECT_STREQ("AssetBundleManifest", type->GetName());
    EXPECT_STREQ("", type->GetNamespace());
    EXPECT_EQ(290, type->GetPersistentTypeID());
    EXPECT_EQ(TypeOf<NamedObject>(), type->GetBaseClass());
    EXPECT_EQ(type, Tavlo::Type::FindTypeByPersistentTypeID(290));
}

TEST_F(AssetBundleManifestTest, LayoutNamesEveryFieldWithItsStoredType)
{
    TypeTree tree;
    // The tree comes from the manifest's own transfer, so a renamed, added or reordered field
    // there changes the text compared below.
    GenerateTypeTree(*m_Manifest, tree, kNoTransferInstructionFlags);
    std::string text;
    Describe(tree.Root(), 0, text);
    std::string hash;
    // The hash is stored as sixteen separate byte nodes. They lie at depth 6, hence the twelve
    // spaces.
    for (int i = 0; i < 16; ++i)
        hash += "            bytes[" + std::to_string(i) + "]:UInt8\n";
    EXPECT_EQ("Base:AssetBundleManifest\n"
              "  m_Name:string\n"
              "    Array:Array\n"
              "      size:int\n"
              "      data:char\n"
              "  AssetBundleNames:map\n"
              "    Array:Array\n"
              "      size:int\n"
              "      data:pair\n"
              "        first:int\n"
              "        second:string\n"
              "          Array:Array\n"
              "            size:int\n"
              "            data:char\n"
              "  AssetBundlesWithVariant:set\n"
              "    Array:Array\n"
              "      size:int\n"
              "      data:int\n"
              "  AssetBundleInfos:map\n"
              "    Array:Array\n"
              "      size:int\n"
              "      data:pair\n"
              "        first:int\n"
              "        second:AssetBundleInfo\n"
              "          AssetBundleHash:Hash128\n" +
                  hash +
                  "          AssetBundleDependencies:set\n"
                  "            Array:Array\n"
                  "              size:int\n"
                  "              data:int\n",
              text);
}

TEST_F(AssetBundleManifestTest, StreamedBytesInBothOrdersAndThroughTheSafeReader)
{
    // The tables are small enough to write out by hand but cover a name that needs padding, one
    // that needs none, and an empty dependency set.
    StoredManifest stored;
    stored.name = core::string("m");
    stored.names.items = {{1, core::string("a")}, {7, core::string("bundle/b")}};
    stored.variants.items = {7};
    stored.infos.items = {{1, Info(0, {7})}, {7, Info(0, {})}};
    // Sixteen different byte values make a swapped or shifted hash visible, which the pattern from
    // Info(0) would partly hide.
    for (int i = 0; i < 16; ++i)
        stored.infos.items[0].second.hash.hashData.bytes[i] = uint8_t(i + 1);

    // Laid out by hand: strings padded to 4, every count and index a 32-bit word, the hash as 16
    // single bytes.
    const std::vector<uint8_t> expected = {
        1,  0,  0,  0,  'm', 0, 0,   0,                                           // m_Name
        2,  0,  0,  0,  1,   0, 0,   0,   1,   0,   0,   0,   'a', 0,   0,   0,   // names: 1 "a"
        7,  0,  0,  0,  8,   0, 0,   0,   'b', 'u', 'n', 'd', 'l', 'e', '/', 'b', // 7 "bundle/b"
        1,  0,  0,  0,  7,   0, 0,   0,                                           // variants
        2,  0,  0,  0,  1,   0, 0,   0,   1,   2,   3,   4,   5,   6,   7,   8,   9, 10, 11,
        12, 13, 14, 15, 16,  1, 0,   0,   0,   7,   0,   0,   0,   7,   0,   0,   0, 0,  0,
        0,  0,  0,  0,  0,   0, 255, 255, 255, 255, 255, 255, 255, 255, 0,   0,   0, 0};
    // The test's own stored form is checked against the hand-made bytes first, since the
    // comparisons after this rely on it.
    ASSERT_EQ(expected, WriteStreamed<false>(stored));

    // Holds for a manifest filled by any of the three readers. The bytes are compared before the
    // queries, because a lookup can insert entries and would then change what is written.
    const auto check = [&](AssetBundleManifest& manifest)
    {
        EXPECT_STREQ("m", manifest.GetName());
        EXPECT_EQ(expected, Write<false>(manifest));
        EXPECT_EQ(WriteStreamed<true>(stored), Write<true>(manifest));
        // The query "A" finds the stored "a": the name asked for is lowered before the comparison.
        EXPECT_EQ(stored.infos.items[0].second.hash, manifest.GetAssetBundleHash("A"));
        Names names;
        manifest.CollectAllDependencies("a", names);
        EXPECT_EQ(Names{"bundle/b"}, names);
    };
    ReadStreamed<false>(*m_Manifest, expected);
    check(*m_Manifest);

    // The swapping reader turns every count and index back; the hash bytes are never swapped.
    AssetBundleManifest* swapped = Produce();
    ReadStreamed<true>(*swapped, WriteStreamed<true>(stored));
    check(*swapped);
    DestroySingleObject(swapped);

    AssetBundleManifest* safe = Produce();
    // The capture begins before the safe read, so a complaint about a layout mismatch would show
    // up in it.
    LogCapture log;
    ReadSafe(*safe, stored);
    EXPECT_EQ("", log.Text());
    check(*safe);
    DestroySingleObject(safe);
}

TEST_F(AssetBundleManifestTest, SafeReaderKeepsAFieldTheStoredLayoutLacks)
{
    // Index 4 is planted before the read. The stored layout has no variant table, so if the reader
    // cleared missing fields, the query below would return nothing.
    m_Manifest->GetAssetBundlesWithVariant().insert(4);
    // A layout without the variant table: the other fields read, the variants stay.
    WithoutVariants stored;
    stored.names.items = {{4, core::string("v")}};
    stored.infos.items = {{4, Info(9, {})}};
    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    m_Manifest->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();

    EXPECT_STREQ("old", m_Manifest->GetName());
    Names names;
    // The planted index 4 is resolved through the names just read, which shows that the kept field
    // and the new ones work together.
    m_Manifest->GetAllAssetBundlesWithVariant(names);
    EXPECT_EQ(Names{"v"}, names);
    EXPECT_EQ(Info(9, {}).hash, m_Manifest->GetAssetBundleHash("v"));
}

TEST_F(AssetBundleManifestTest, Queries)
{
    StoredManifest stored;
    // 1 textures/hero -> 2; 2 <-> 3 (a cycle); 4 -> 5, 5 -> 6, 4 -> 6; 7 has a name but no info;
    // 8 and 9 are stored with capitals; 10 repeats the name of 1; 11 depends on 12, which has no name.
    stored.names.items = {{1, "textures/hero"},
                          {2, "a"},
                          {3, "b"},
                          {4, "x"},
                          {5, "y"},
                          {6, "z"},
                          {7, "noinfo"},
                          {8, "Zeta"},
                          {9, "Textures/Caps"},
                          {10, "textures/hero"},
                          {11, "needsghost"}};
    stored.infos.items = {{1, Info(1, {2})},  {2, Info(2, {3})},   {3, Info(3, {2})},       {4, Info(4, {5, 6})},
                          {5, Info(5, {6})},  {6, Info(6, {})},    {8, Info(8, {9, 1, 2})}, {9, Info(9, {})},
                          {10, Info(10, {})}, {11, Info(11, {12})}};
    Load(stored);
    AssetBundleManifest& m = *m_Manifest;

    // The query is lowered and its backslashes are turned, the stored name is taken as it is.
    // "Textures\Hero" thus finds index 1, while "Zeta" becomes "zeta" and cannot match the stored
    // "Zeta". Of the two entries named textures/hero the lower index answers. In the cycle, a
    // leads to b and back, and the start is left out, so only b is listed. For x, index 6 is
    // reached directly and through 5 but is listed once.
    const struct
    {
        const char* name;
        int32_t index;
        Names direct;
        Names all;
    } cases[] = {
        {"Textures\\Hero", 1, {"a"}, {"a", "b"}},
        {"textures/hero", 1, {"a"}, {"a", "b"}},
        {"a", 2, {"b"}, {"b"}},
        {"b", 3, {"a"}, {"a"}},
        {"X", 4, {"y", "z"}, {"y", "z"}},
        {"y", 5, {"z"}, {"z"}},
        {"Zeta", -1, {}, {}},
        {"zeta", -1, {}, {}},
        {"Textures/Caps", -1, {}, {}},
        {"unknown", -1, {}, {}},
        {"", -1, {}, {}},
        {"NeedsGhost", 11, {""}, {""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.index, m.GetAssetBundleIndex(c.name));
        // The old entry must be gone afterwards, also when the name is unknown: the queries
        // replace the list and do not append to it.
        Names names{"stale"};
        m.CollectDirectDependencies(c.name, names);
        EXPECT_EQ(c.direct, names);
        names = {"stale"};
        m.CollectAllDependencies(c.name, names);
        EXPECT_EQ(c.all, names);
    }
    // Index 12 got an empty name from the queries above; plain byte order puts capitals first.
    Names all;
    // Eleven names are stored and one was inserted, which gives twelve. The repeated textures/hero
    // stays in the list twice.
    m.GetAllAssetBundles(all);
    EXPECT_EQ((Names{"", "Textures/Caps", "Zeta", "a", "b", "needsghost", "noinfo", "textures/hero", "textures/hero",
                     "x", "y", "z"}),
              all);
    // Only the hash of the Info is used, so the empty dependency list given here does not matter.
    EXPECT_EQ(Info(1, {}).hash, m.GetAssetBundleHash("TEXTURES\\HERO"));

    // The capture starts after the table of queries, so exactly one warning belongs to the hash
    // lookup below. It quotes the name as it was asked for, with its capital.
    LogCapture log;
    EXPECT_EQ(Hash128(), m.GetAssetBundleHash("Zeta"));
    EXPECT_EQ("AssetBundle with name \"Zeta\" doesn't exist in the AssetBundleManifest.", FirstLine(log));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
}

TEST_F(AssetBundleManifestTest, LookupsInsertDefaultsAndTheWalkNever)
{
    StoredManifest stored;
    // Index 1 has a name but no info, and variant 5 has no name. These two gaps show which queries
    // fill in what they miss.
    stored.names.items = {{1, "named"}, {2, "other"}};
    stored.variants.items = {5, 2};
    stored.infos.items = {{2, Info(2, {1})}};
    Load(stored);
    AssetBundleManifest& m = *m_Manifest;

    Names names;
    // The walk finds no info for index 1 and treats that as no dependencies, leaving the table at
    // one entry.
    m.CollectAllDependencies("named", names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(1u, m.GetAssetBundleInfos().size());

    // The name is known, so the lookup goes on to the info table and inserts a default entry for
    // index 1: one entry becomes two, and the hash returned is the default one.
    EXPECT_EQ(Hash128(), m.GetAssetBundleHash("named"));
    EXPECT_EQ(2u, m.GetAssetBundleInfos().size());
    // The entry for index 1 exists by now, so this lookup finds it and the size stays at two.
    m.CollectDirectDependencies("named", names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(2u, m.GetAssetBundleInfos().size());

    // Variant 5 has no name: an empty one is inserted and sorts first.
    m.GetAllAssetBundlesWithVariant(names);
    EXPECT_EQ((Names{"", "other"}), names);
    EXPECT_EQ(3u, m.GetAssetBundleNames().size());
    // The second call finds the empty name that the first one inserted, so the table stays at
    // three and the answer is the same.
    m.GetAllAssetBundlesWithVariant(names);
    EXPECT_EQ((Names{"", "other"}), names);
    EXPECT_EQ(3u, m.GetAssetBundleNames().size());
}

TEST_F(AssetBundleManifestTest, EmptyManifestAnswersEmptyAndWarnsForTheHash)
{
    // The list starts with an old entry, because an empty manifest must clear it and not just add
    // nothing.
    Names names{"stale"};
    m_Manifest->GetAllAssetBundles(names);
    EXPECT_TRUE(names.empty());
    names = {"stale"};
    m_Manifest->GetAllAssetBundlesWithVariant(names);
    EXPECT_TRUE(names.empty());
    LogCapture log;
    // A name that is not found gives the default hash together with a warning, so the caller
    // cannot tell the two cases of a default hash apart by value alone.
    EXPECT_EQ(Hash128(), m_Manifest->GetAssetBundleHash("x"));
    EXPECT_EQ("AssetBundle with name \"x\" doesn't exist in the AssetBundleManifest.", FirstLine(log));
}

// Stored tables out of order or with repeated keys once gave wrong bisecting answers, and the
// inserting lookups then added a second entry for a key already held.
TEST_F(AssetBundleManifestTest, UnsortedOrRepeatedStoredTablesAreSortedFirstKept)
{
    StoredManifest stored;
    // Index 9 comes twice and ahead of 3 and 1. The first entry of a repeated key is kept, so
    // "nine" stays and "repeat" goes.
    stored.names.items = {{9, "nine"}, {3, "three"}, {9, "repeat"}, {1, "one"}};
    stored.variants.items = {9, 1, 9, 3};
    // Order and repeats are also wrong inside one dependency set: {3, 1, 3} must become {1, 3}.
    // The second info for 9, with hash 99, is dropped.
    stored.infos.items = {{9, Info(9, {3, 1, 3})}, {3, Info(3, {})}, {1, Info(1, {})}, {9, Info(99, {})}};

    // The form the tables must have after loading. Writing the manifest has to give exactly these
    // bytes.
    StoredManifest sorted;
    sorted.names.items = {{1, "one"}, {3, "three"}, {9, "nine"}};
    sorted.variants.items = {1, 3, 9};
    sorted.infos.items = {{1, Info(1, {})}, {3, Info(3, {})}, {9, Info(9, {1, 3})}};

    // Kind 0 reads plain, 1 swapped and 2 through the safe reader. The sorting must happen on all
    // three routes, since a lookup by bisection relies on it.
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        AssetBundleManifest* m = Produce();
        if (kind == 0)
            ReadStreamed<false>(*m, WriteStreamed<false>(stored));
        else if (kind == 1)
            ReadStreamed<true>(*m, WriteStreamed<true>(stored));
        else
            ReadSafe(*m, stored);
        // Compared before the queries, so that nothing they might insert can reach the bytes.
        EXPECT_EQ(WriteStreamed<false>(sorted), Write<false>(*m));
        EXPECT_EQ(Info(9, {}).hash, m->GetAssetBundleHash("nine"));
        EXPECT_EQ(Info(1, {}).hash, m->GetAssetBundleHash("one"));
        Names names;
        m->CollectDirectDependencies("nine", names);
        EXPECT_EQ((Names{"one", "three"}), names);
        // Variants come back ordered by name, not by index: the indices 1, 3, 9 would give one,
        // three, nine.
        m->GetAllAssetBundlesWithVariant(names);
        EXPECT_EQ((Names{"nine", "one", "three"}), names);
        // The lookups for 1, 3 and 9 found what was stored, so none of them added a second entry.
        EXPECT_EQ(3u, m->GetAssetBundleNames().size());
        EXPECT_EQ(3u, m->GetAssetBundleInfos().size());
        DestroySingleObject(m);
    }
}

// A chain of dependencies deeper than a thread's stack once overflowed the walk.
TEST_F(AssetBundleManifestTest, DeepDependencyChainIsWalkedWithoutRecursion)
{
    // Index 0 depends on 1, 1 on 2, and so on up to 199999, which depends on nothing. A walk that
    // calls itself would need one stack frame for each link.
    constexpr int32_t kDepth = 200000;
    StoredManifest stored;
    stored.names.items.reserve(kDepth);
    stored.infos.items.reserve(kDepth);
    for (int32_t i = 0; i < kDepth; ++i)
    {
        // Only index 0 is called "root"; the others share the name "n", so the query at the end
        // starts at the head of the chain.
        stored.names.items.emplace_back(i, core::string(i == 0 ? "root" : "n"));
        stored.infos.items.emplace_back(
            i, Info(uint64_t(i), i + 1 < kDepth ? std::vector<int32_t>{i + 1} : std::vector<int32_t>{}));
    }
    Load(stored);
    AssetBundleManifest::IndexSet visited;
    m_Manifest->CollectAllDependenciesRecursively(0, visited);
    // The start is not part of its own result, so 200000 nodes give 199999 visited ones, running
    // from 1 to kDepth - 1.
    ASSERT_EQ(size_t(kDepth - 1), visited.size());
    EXPECT_EQ(1, *visited.begin());
    EXPECT_EQ(kDepth - 1, *(visited.end() - 1));
    Names names;
    m_Manifest->CollectAllDependencies("root", names);
    // The result holds one name for each visited index. The names are all equal here and are still
    // not merged.
    EXPECT_EQ(size_t(kDepth - 1), names.size());
}
} // namespace
