// The preload table: its registration, its stored record in both byte orders (and the bytes it
// writes), the stored layout, safe reading of a record without dependencies, the reference
// remapper (assets only) and the identifier list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The record field for field; withDependencies false leaves the last field out.
struct StoredPreloadData
{
    // The defaults are what the tests below expect back, so a changed value here has to be changed
    // in their expectations too.
    core::string name = core::string("table");
    // The first member of a pair comes back as the instance identifier: {-10, 0} reads as -10.
    std::vector<StoredReference> assets = {{-10, 0}, {-12, 0}, {-14, 0}};
    std::vector<core::string> dependencies = {core::string("bundle-a"), core::string("b")};
    // Steers Transfer and is not stored itself.
    bool withDependencies = true;

    static const char* GetTypeString() { return "PreloadData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order of the bytes, and the names are what a safe read
        // matches on. Both have to agree with the layout spelled out in
        // TheStoredLayoutIsTheNameTheAssetsAndTheDependencies.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(assets, "m_Assets");
        if (withDependencies)
            transfer.Transfer(dependencies, "m_Dependencies");
    }
};

// Notes the identifiers it is asked about and answers with shifted ones, so a test can tell a
// visited reference from an untouched one: -10 becomes -1010.
class AddingFunctor : public ReferenceFunctor
{
public:
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID - 1000;
    }
    std::vector<int> seen;
};

// Gives a test one empty table and the helpers that push it through the stream readers and
// writers. The helpers go through VirtualRedirectTransfer, so the table's own transfer code is
// what runs.
class PreloadDataTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The engine has to be up before the table is produced.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Table = Produce();
        ASSERT_NE(nullptr, m_Table);
    }
    void TearDown() override
    {
        // The table goes while the runtime it was produced in is still up.
        DestroySingleObject(m_Table);
        RuntimeStartupTest::TearDown();
    }
    // The caller owns the result and hands it to DestroySingleObject.
    static PreloadData* Produce()
    {
        return static_cast<PreloadData*>(
            Object::Produce(TypeOf<PreloadData>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    template<bool kSwap>
    void ReadStreamed(PreloadData& table, const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        table.VirtualRedirectTransfer(reader);
        // The end position has to equal the record's size: a field left unread or read too wide
        // would show here even if the values looked right.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    template<bool kSwap>
    std::vector<uint8_t> Write(PreloadData& table)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<kSwap> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        table.VirtualRedirectTransfer(writer);
        // The writing is completed before the bytes are taken out of the cacher.
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    static std::vector<int> IDs(const PreloadData& table)
    {
        // Copied from the temporary array into a plain vector, which the expectations can compare
        // and print.
        dynamic_array<int> ids(kMemTempAlloc);
        table.GetInstanceIDArray(ids);
        return std::vector<int>(ids.begin(), ids.end());
    }
    static std::vector<std::string> Dependencies(const PreloadData& table)
    {
        std::vector<std::string> names;
        for (const ConstantString& name : table.m_Dependencies)
            names.push_back(name.c_str());
        return names;
    }

    PreloadData* m_Table = nullptr;
};

TEST_F(PreloadDataTest, RegisteredAsAnEmptyTableThatTheCollectionDoesNotFollow)
{
    const Tavlo::Type* type = TypeOf<PreloadData>();
    // Compares pointers: the lookup by number has to lead to the very type object that TypeOf
    // returns.
    EXPECT_EQ(type, Tavlo::Type::FindTypeByPersistentTypeID(150));
    EXPECT_STREQ("PreloadData", type->GetName());
    EXPECT_STREQ("NamedObject", type->GetBaseClass()->GetName());
    EXPECT_FALSE(type->IsAbstract());
    EXPECT_TRUE(m_Table->ShouldIgnoreInGarbageDependencyTracking());
    EXPECT_TRUE(IDs(*m_Table).empty()) << "no assets, no identifiers";
    EXPECT_TRUE(m_Table->m_Dependencies.empty());
}

TEST_F(PreloadDataTest, ReadsEitherByteOrderAndWritesTheSameBytesBack)
{
    StoredPreloadData stored;
    // These bytes come from the stand-alone record, not from the table, so the comparison after
    // the write checks the table against an independent layout.
    const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
    ReadStreamed<false>(*m_Table, bytes);
    EXPECT_STREQ("table", m_Table->GetName());
    EXPECT_EQ((std::vector<int>{-10, -12, -14}), IDs(*m_Table));
    EXPECT_EQ((std::vector<std::string>{"bundle-a", "b"}), Dependencies(*m_Table));
    EXPECT_EQ(bytes, Write<false>(*m_Table));

    // A second table, so that values left from the first read cannot satisfy the swapped half.
    PreloadData* swapped = Produce();
    const std::vector<uint8_t> swappedBytes = WriteStreamed<true>(stored);
    // If both orders gave the same bytes, the swapped half would prove nothing.
    EXPECT_NE(bytes, swappedBytes);
    ReadStreamed<true>(*swapped, swappedBytes);
    EXPECT_EQ((std::vector<int>{-10, -12, -14}), IDs(*swapped));
    EXPECT_EQ((std::vector<std::string>{"bundle-a", "b"}), Dependencies(*swapped));
    EXPECT_EQ(swappedBytes, Write<true>(*swapped));
    DestroySingleObject(swapped);
}

TEST_F(PreloadDataTest, TheStoredLayoutIsTheNameTheAssetsAndTheDependencies)
{
    TypeTree tree;
    GenerateTypeTree(*m_Table, tree, kNoTransferInstructionFlags);
    std::string layout;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        // One line per node, indented by one space per level: the root stands at the margin, and
        // m_FileID at depth 4 gets four spaces.
        layout += std::string(it.GetNode()->m_Depth, ' ') + it.Type() + " " + it.Name() + "\n";
    }
    EXPECT_EQ("PreloadData Base\n"
              " string m_Name\n  Array Array\n   int size\n   char data\n"
              " vector m_Assets\n  Array Array\n   int size\n   PPtr<Object> data\n    int m_FileID\n"
              "    SInt64 m_PathID\n"
              " vector m_Dependencies\n  Array Array\n   int size\n   string data\n    Array Array\n     int size\n"
              "     char data\n",
              layout);
}

TEST_F(PreloadDataTest, ASafeReadKeepsWhatTheRecordDoesNotStore)
{
    // The second round leaves the dependencies out of the record, as the reader must cope with a
    // field it asks for and does not find.
    for (bool withDependencies : {true, false})
    {
        StoredPreloadData stored;
        stored.withDependencies = withDependencies;
        TypeTree tree;
        // The tree is made from the stored record, not from the table, and after the flag is set.
        // It therefore describes exactly the fields the bytes hold.
        GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        // A fresh table per round: what the first round read must not pass for a value the second
        // one kept.
        PreloadData* table = Produce();
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        table->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        EXPECT_EQ((std::vector<int>{-10, -12, -14}), IDs(*table)) << withDependencies;
        // Without the stored field the new table's empty list stays as it was; with it, both names
        // arrive.
        const std::vector<std::string> expected =
            withDependencies ? std::vector<std::string>{"bundle-a", "b"} : std::vector<std::string>{};
        EXPECT_EQ(expected, Dependencies(*table));
        DestroySingleObject(table);
    }
}

TEST_F(PreloadDataTest, TheRemapperVisitsTheAssetsOnly)
{
    // Two references are made empty first and given their identifiers one by one below.
    m_Table->m_Assets = {PPtr<Object>(), PPtr<Object>()};
    m_Table->m_Assets[0].SetInstanceID(-10);
    m_Table->m_Assets[1].SetInstanceID(-12);
    // A dependency is a string, not a reference, so the remapper has to pass it by. It is filled
    // here to show that it comes through unchanged.
    m_Table->m_Dependencies = {ConstantString("bundle-a", kMemString)};
    AddingFunctor functor;
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    // Set before the transfer, which asks the functor for every replacement.
    remap.SetGenerateIDFunctor(&functor);
    m_Table->VirtualRedirectTransfer(remap);
    // Two identifiers seen, in the order of the array, and the answers written back in place: -10
    // - 1000 = -1010 and -12 - 1000 = -1012.
    EXPECT_EQ((std::vector<int>{-10, -12}), functor.seen);
    EXPECT_EQ((std::vector<int>{-1010, -1012}), IDs(*m_Table));
    EXPECT_EQ((std::vector<std::string>{"bundle-a"}), Dependencies(*m_Table));
}
} // namespace
