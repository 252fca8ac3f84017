// The bundle object: its registration, its stored record in every read and write kind (with the
// older layouts the safe reader meets), and the lookups by path, by name and by asset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Version 1: assets without preload ranges, nothing else.
struct StoredVersion1
{
    core::string name = core::string("old");
    // The values are bare references with no index or size, so the reader has to supply empty
    // preload ranges for them.
    std::map<core::string, StoredReference> container = {{core::string("assets/a.png"), {-20, 0}},
                                                          {core::string("assets/b.png"), {-22, 0}}};
    StoredReference mainAsset{-22, 0};
    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version and the field names end up in the type tree that SafeRead generates, and the
        // reader matches the record by them. Renaming a field here would make it look absent.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
    }
};

// Version 2: the current layout without the compatibility word.
struct StoredVersion2
{
    core::string name = core::string("two");
    std::vector<StoredReference> preloadTable = {{-30, 0}};
    // The range starts at 0 with size 1, so asset -32 needs exactly the table's single entry, -30.
    std::map<core::string, StoredAssetInfo> container = {{core::string("assets/c.mat"), {0, 1, {-32, 0}}}};
    StoredAssetInfo mainAsset;
    core::string bundleName = core::string("bundle-two");
    std::vector<core::string> dependencies = {core::string("base")};
    bool streamedScenes = false;
    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(preloadTable, "m_PreloadTable");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        transfer.Transfer(bundleName, "m_AssetBundleName");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(streamedScenes, "m_IsStreamedSceneAssetBundle");
        // Pads after the one-byte flag so that the record ends aligned, as the current layout
        // does.
        transfer.Align();
    }
};

// Renders a range as "key=identifier" in iteration order, so one comparison covers keys, assets
// and order. For a lookup by bare name the key is the name rather than the path, as in "hero=-16".
std::vector<std::string> Keys(AssetBundle::range range)
{
    std::vector<std::string> keys;
    for (auto it = range.first; it != range.second; ++it)
        keys.push_back(std::string(it->first.c_str()) + "=" + std::to_string(it->second.asset.GetInstanceID()));
    return keys;
}

std::vector<int> IDsOf(const dynamic_array<int>& ids)
{
    return std::vector<int>(ids.begin(), ids.end());
}
} // namespace

// Works on bundles in memory without files or registration. Identifiers are negative numbers that
// need no object behind them, since the tests compare references and do not load them.
class AssetBundleTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // A failed assertion here leaves SetUp early and the test body is skipped. TearDown still
        // runs, and m_Produced is then empty.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Bundle = Produce();
    }
    void TearDown() override
    {
        // Bundles are destroyed while the runtime is still up, before the base class shuts it
        // down.
        for (AssetBundle* bundle : m_Produced)
            DestroySingleObject(bundle);
        RuntimeStartupTest::TearDown();
    }
    AssetBundle* Produce()
    {
        AssetBundle* bundle =
            static_cast<AssetBundle*>(Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Produced.push_back(bundle);
        return bundle;
    }
    // Takes the preload range as given, so a test can store an invalid one. Unlike the file
    // fixture's Add it does not rebuild the lookups: call
    // BuildLookupAndNameContainerFromPathContainer after the last entry, before any query. A
    // repeated path adds a second entry instead of replacing the first.
    static void Add(AssetBundle& bundle, const char* path, int asset, int index = 0, int size = 0)
    {
        AssetBundle::AssetInfo info;
        info.preloadIndex = index;
        info.preloadSize = size;
        info.asset.SetInstanceID(asset);
        bundle.m_Container.emplace(TavloStr(path), info);
    }
    static void SetTable(AssetBundle& bundle, std::initializer_list<int> ids)
    {
        bundle.m_PreloadTable.clear();
        for (const int id : ids)
            bundle.m_PreloadTable.push_back(PPtr<Object>(id));
    }
    // Streams the bundle through its virtual transfer, the same entry point that Read, SafeRead
    // and the remapper test use. kSwap selects the byte order, and Read needs the same value to
    // understand the result.
    template<bool kSwap>
    static std::vector<uint8_t> Write(AssetBundle& bundle)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<kSwap> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        bundle.VirtualRedirectTransfer(writer);
        // Finishes the cached write before the bytes are taken from the block writer.
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    template<bool kSwap>
    static void Read(AssetBundle& bundle, const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        bundle.VirtualRedirectTransfer(reader);
        // The end position has to equal the record's length, which catches a read that stops short
        // or runs past the fields that were written.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    // Generates the type tree and the bytes from the same stored struct, so the reader meets a
    // consistent older record and has to convert it to the current layout.
    template<class Stored>
    static void SafeRead(AssetBundle& bundle, Stored& stored)
    {
        TypeTree tree;
        GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        bundle.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    // Two pictures with a sub-asset, a material and a scene, out of path order.
    void FillContents(AssetBundle& bundle)
    {
        // The ranges cut this table as follows: -10 takes -100 and -102, -14 takes -102 again, -12
        // takes -104 and -16 takes -106. Ranges may overlap, and the entries are added out of path
        // order so that sorting by path shows.
        SetTable(bundle, {-100, -102, -104, -106});
        Add(bundle, "assets/textures/hero.png", -10, 0, 2);
        Add(bundle, "assets/b/hero.mat", -12, 2, 1);
        Add(bundle, "assets/textures/hero.png", -14, 1, 1); // the sprite of the picture
        Add(bundle, "assets/a/hero.png", -16, 3, 1);
        bundle.m_MainAsset.asset.SetInstanceID(-12);
        bundle.m_MainAsset.preloadIndex = 2;
        bundle.m_MainAsset.preloadSize = 1;
        bundle.m_RuntimeCompatibility = 7;
        bundle.m_AssetBundleName = ConstantString("heroes", kMemString);
        bundle.m_Dependencies = {ConstantString("base", kMemString), ConstantString("shaders", kMemString)};
        bundle.SetName("heroes.bundle");
        // Comes after the last Add, because entries added later would be missing from the lookups.
        bundle.BuildLookupAndNameContainerFromPathContainer();
    }

    AssetBundle* m_Bundle = nullptr;
    std::vector<AssetBundle*> m_Produced;
};

TEST_F(AssetBundleTest, RegisteredUnderItsIdentifierAndHiddenFromTheStart)
{
    const Tavlo::Type* type = TypeOf<AssetBundle>();
    EXPECT_EQ(type, Tavlo::Type::FindTypeByPersistentTypeID(142));
    EXPECT_STREQ("AssetBundle", type->GetName());
    EXPECT_STREQ("NamedObject", type->GetBaseClass()->GetName());
    EXPECT_FALSE(type->IsAbstract());
    EXPECT_EQ(61, m_Bundle->GetHideFlags());
    // A new bundle starts with a nonzero word; the compatibility test refuses zero, which is what
    // older layouts read as.
    EXPECT_EQ(1u, m_Bundle->m_RuntimeCompatibility);
    EXPECT_TRUE(m_Bundle->ShouldIgnoreInGarbageDependencyTracking());
}

TEST_F(AssetBundleTest, AnEmptyBundleStreamsFortyEightBytes)
{
    // Four bytes each go to the empty name, table count, container count, compatibility word,
    // empty bundle name, dependency count and the padded flag, which makes 28. The main asset adds
    // 20: two four-byte integers and a twelve-byte reference.
    EXPECT_EQ(48u, Write<false>(*m_Bundle).size());
}

TEST_F(AssetBundleTest, TheStoredLayoutIsVersionThreeInFieldOrder)
{
    TypeTree tree;
    GenerateTypeTree(*m_Bundle, tree, kNoTransferInstructionFlags);
    std::string layout;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        // Deeper nodes describe array elements and are left out. The indentation equals the depth,
        // so a field that moves to another level changes the text.
        if (it.GetNode()->m_Depth <= 2)
            layout += std::string(it.GetNode()->m_Depth, ' ') + it.Type() + " " + it.Name() + "\n";
        if (std::string(it.Name()) == "m_IsStreamedSceneAssetBundle")
        {
            EXPECT_NE(0u, it.GetNode()->m_MetaFlag & kMetaAlignAfter) << "the record ends aligned";
        }
    }
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    EXPECT_EQ("AssetBundle Base\n"
              " string m_Name\n  Array Array\n"
              " vector m_PreloadTable\n  Array Array\n"
              " map m_Container\n  Array Array\n"
              " AssetInfo m_MainAsset\n  int preloadIndex\n  int preloadSize\n  PPtr<Object> asset\n"
              " unsigned int m_RuntimeCompatibility\n"
              " string m_AssetBundleName\n  Array Array\n"
              " vector m_Dependencies\n  Array Array\n"
              " bool m_IsStreamedSceneAssetBundle\n",
              layout);
}

TEST_F(AssetBundleTest, StreamedRecordsReadBackInEitherByteOrderWithTheirLookupsRebuilt)
{
    FillContents(*m_Bundle);
    for (const bool swap : {false, true})
    {
        const std::vector<uint8_t> bytes = swap ? Write<true>(*m_Bundle) : Write<false>(*m_Bundle);
        // A new copy for each byte order, so that nothing from the first pass can stand in for a
        // field the second fails to read.
        AssetBundle* copy = Produce();
        if (swap)
            Read<true>(*copy, bytes);
        else
            Read<false>(*copy, bytes);
        EXPECT_STREQ("heroes.bundle", copy->GetName());
        EXPECT_EQ(7u, copy->m_RuntimeCompatibility);
        EXPECT_STREQ("heroes", copy->m_AssetBundleName.c_str());
        ASSERT_EQ(2u, copy->m_Dependencies.size());
        EXPECT_STREQ("shaders", copy->m_Dependencies[1].c_str());
        EXPECT_EQ(-12, copy->m_MainAsset.asset.GetInstanceID());
        // The two entries for hero.png share a key, so their order is not fixed by sorting; -10
        // must still come before -14.
        EXPECT_EQ(Keys(m_Bundle->GetAll()), Keys(copy->GetAll())) << "equal keys keep their stored order";
        EXPECT_EQ((std::vector<std::string>{"assets/textures/hero.png=-10", "assets/textures/hero.png=-14"}),
                  Keys(copy->GetPathRange("Assets/Textures/Hero.png")));
        // Finding -10 needs the lookup by asset, which is not stored but rebuilt after the read.
        // Its range, start 0 and size 2, gives the first two table entries.
        dynamic_array<int> preload(kMemTempAlloc);
        EXPECT_TRUE(copy->GetPreloadData(-10, preload));
        EXPECT_EQ((std::vector<int>{-100, -102}), IDsOf(preload));
        // Writing the copy again must give identical bytes, which covers stored fields that have
        // no check of their own above.
        EXPECT_EQ(bytes, swap ? Write<true>(*copy) : Write<false>(*copy)) << swap;
    }
}

TEST_F(AssetBundleTest, OlderLayoutsReadAsIncompatibleAndKeepWhatTheyLack)
{
    StoredVersion1 version1;
    SafeRead(*m_Bundle, version1);
    // The bundle started at 1, so zero shows that the read reset the word although version 1 has
    // no such field.
    EXPECT_EQ(0u, m_Bundle->m_RuntimeCompatibility);
    EXPECT_EQ((std::vector<std::string>{"assets/a.png=-20", "assets/b.png=-22"}), Keys(m_Bundle->GetAll()));
    for (auto it = m_Bundle->GetAll().first; it != m_Bundle->GetAll().second; ++it)
        EXPECT_EQ(0, it->second.preloadSize);
    EXPECT_EQ(-22, m_Bundle->m_MainAsset.asset.GetInstanceID());
    EXPECT_TRUE(m_Bundle->m_PreloadTable.empty());
    EXPECT_TRUE(m_Bundle->m_AssetBundleName.empty());
    EXPECT_TRUE(m_Bundle->m_Dependencies.empty());
    EXPECT_FALSE(m_Bundle->m_IsStreamedSceneAssetBundle);
    // The bare name "b" comes from "assets/b.png" and exists only in the name lookup, so finding
    // it shows the rebuild ran after a converting read too.
    EXPECT_EQ((std::vector<std::string>{"b=-22"}), Keys(m_Bundle->GetPathRange("b"))) << "lookups rebuilt";

    StoredVersion2 version2;
    AssetBundle* second = Produce();
    // Set to a value that is neither zero nor the default, so that the check below can tell a
    // reset from an untouched field.
    second->m_RuntimeCompatibility = 5;
    SafeRead(*second, version2);
    EXPECT_EQ(0u, second->m_RuntimeCompatibility) << "cleared before the read; version 2 does not store it";
    EXPECT_STREQ("bundle-two", second->m_AssetBundleName.c_str());
    dynamic_array<int> preload(kMemTempAlloc);
    EXPECT_TRUE(second->GetPreloadData(-32, preload));
    EXPECT_EQ((std::vector<int>{-30}), IDsOf(preload));
}

TEST_F(AssetBundleTest, PathsMatchInAnyCaseAndSeparatorNamesWithoutExtensionOrFirstFileOfThatName)
{
    // File names repeat across folders on purpose: hero.png exists under a and textures, and
    // hero.mat under b. A full path returns both entries of textures/hero.png, while "Hero.png"
    // stops at assets/a/hero.png, the first in path order. A partial path such as
    // "textures/hero.png" finds nothing, and neither does an empty query.
    FillContents(*m_Bundle);
    const struct
    {
        const char* query;
        std::vector<std::string> found;
    } cases[] = {
        {"Assets\\Textures\\Hero.PNG", {"assets/textures/hero.png=-10", "assets/textures/hero.png=-14"}},
        {"assets/b/hero.mat", {"assets/b/hero.mat=-12"}},
        // Bare names: every file of that name without extension, in path order.
        {"hero", {"hero=-16", "hero=-12", "hero=-10", "hero=-14"}},
        {"Hero", {"hero=-16", "hero=-12", "hero=-10", "hero=-14"}},
        // With an extension: the entries of the first path whose file name matches.
        {"Hero.png", {"assets/a/hero.png=-16"}},
        {"HERO.MAT", {"assets/b/hero.mat=-12"}},
        {"hero.jpg", {}},
        {"textures/hero", {}},
        {"textures/hero.png", {}},
        {"", {}},
        {"hero.", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, Keys(m_Bundle->GetPathRange(c.query))) << c.query;
}

// A range that begins inside the table is cut at its end: start 2 with size 50 in a table of three
// gives just -104. One that begins outside gives nothing, so start -1 with size 2 does not fall
// back to entry 0. An implementation must not add start and size in 32 bits, since 0x7ffffff0
// twice overflows.
TEST_F(AssetBundleTest, PreloadDataComesFromTheFirstEntryOfAnAssetAndNeverFromOutsideTheTable)
{
    SetTable(*m_Bundle, {-100, -102, -104});
    Add(*m_Bundle, "assets/a.png", -10, 0, 1);
    Add(*m_Bundle, "assets/b.png", -10, 1, 2); // the same asset again: the first entry owns it
    Add(*m_Bundle, "assets/c.png", -12, 0, 0);
    Add(*m_Bundle, "assets/d.png", -14, 2, 50);         // reaches past the end
    Add(*m_Bundle, "assets/e.png", -16, -1, 2);         // starts before the table
    Add(*m_Bundle, "assets/f.png", -18, 3, 1);          // starts at the end
    Add(*m_Bundle, "assets/g.png", -20, 1, -4);         // negative size
    Add(*m_Bundle, "assets/h.png", -22, 0x7ffffff0, 0x7ffffff0); // would overflow
    Add(*m_Bundle, "assets/null.png", 0, 0, 3);
    m_Bundle->BuildLookupAndNameContainerFromPathContainer();
    const struct
    {
        int asset;
        // The result tells whether the asset is in the bundle, not whether anything was appended:
        // -12 has an empty range and is still listed. The null reference is not listed even though
        // its entry has a valid range.
        bool listed;
        std::vector<int> appended;
    } cases[] = {
        {-10, true, {-100}}, {-12, true, {}}, {-14, true, {-104}}, {-16, true, {}}, {-18, true, {}},
        {-20, true, {}},     {-22, true, {}}, {-24, false, {}},    {0, false, {}},  {-1, false, {}},
    };
    for (const auto& c : cases)
    {
        dynamic_array<int> out(kMemTempAlloc);
        // The leading 7 shows that results are appended to what the caller already holds, and that
        // a failed lookup leaves the list alone.
        out.push_back(7);
        EXPECT_EQ(c.listed, m_Bundle->GetPreloadData(c.asset, out)) << c.asset;
        std::vector<int> expected{7};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(expected, IDsOf(out)) << c.asset;
    }
}

TEST_F(AssetBundleTest, TheRemapperVisitsTableThenContainerThenMainAssetAndRebuildsTheLookup)
{
    SetTable(*m_Bundle, {-100});
    // Added in reverse path order, so the expected visit of -10 before -12 shows that the
    // container is walked by path.
    Add(*m_Bundle, "assets/b.png", -12, 0, 1);
    Add(*m_Bundle, "assets/a.png", -10, 0, 1);
    m_Bundle->m_MainAsset.asset.SetInstanceID(-14);
    m_Bundle->BuildLookupAndNameContainerFromPathContainer();
    // Records each identifier it is given and moves it down by 1000, so the old and new values
    // cannot be confused.
    struct Shift : ReferenceFunctor
    {
        int GenerateInstanceID(int instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            return instanceID - 1000;
        }
        std::vector<int> seen;
    } shift;
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&shift);
    m_Bundle->VirtualRedirectTransfer(remap);
    EXPECT_EQ((std::vector<int>{-100, -10, -12, -14}), shift.seen);
    dynamic_array<int> out(kMemTempAlloc);
    // Asset -10 became -1010, so the old key has to be gone from the lookup. Table entry -100
    // moved to -1100, and the preload data must name the new value.
    EXPECT_FALSE(m_Bundle->GetPreloadData(-10, out));
    EXPECT_TRUE(m_Bundle->GetPreloadData(-1010, out));
    EXPECT_EQ((std::vector<int>{-1100}), IDsOf(out));
}
