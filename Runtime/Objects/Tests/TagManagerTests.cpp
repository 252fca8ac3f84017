// Tags, layers and sorting layers: built-in state, lookups, loading (streamed and the old
// per-field layer layout through the safe reader) and the stored bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/ByteStream.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The stored form as data, to write what a game's global managers would hold.
struct StoredTagManager
{
    // A tag's number is not stored; it follows from the position in this list.
    std::vector<core::string> tags;
    std::vector<core::string> layers;
    std::vector<SortingLayerEntry> sortingLayers;

    // Reports the manager's own type name, so the generated layout passes for a stored TagManager.
    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

// The old layout: one string field per layer.
struct StoredTagManagerV1
{
    std::vector<core::string> tags;
    core::string layers[32];
    // Leaves the field out of both the type tree and the bytes, as if the data had been written
    // without it.
    bool skipLayer8 = false;

    static const char* GetTypeString() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version tells the reader that the layers are separate fields and not a list.
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (int i = 0; i < 32; ++i)
        {
            if (i == 8 && skipLayer8)
                continue;
            char name[32];
            // The names change at layer 8: "Builtin Layer 7" is followed by "User Layer 8". The
            // reader finds the fields by these exact names.
            snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name);
        }
    }
};

// Logged text can continue after the message. Without a line break, find returns npos and the
// whole text is kept.
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager =
            static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override { DestroySingleObject(m_Manager); }

    void ReadStreamed(const std::vector<uint8_t>& bytes)
    {
        // Declared before the reader, so the blocks outlive the reader that reads from them.
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        m_Manager->VirtualRedirectTransfer(reader);
        // The end position must equal the size, which shows that the manager read exactly what was
        // stored.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    void Load(StoredTagManager stored) { ReadStreamed(WriteStreamed<false>(stored)); }
    std::vector<uint8_t> Write(TransferInstructionFlags flags)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<false> writer;
        writer.Init(flags).InitWrite(cacher);
        m_Manager->VirtualRedirectTransfer(writer);
        // The writer works through a cache, so it has to finish before the bytes are taken from
        // the memory block.
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }

    TagManager* m_Manager = nullptr;
};

TEST_F(TagManagerTest, BuiltInTagsAndLayers)
{
    TagManager& m = *m_Manager;
    const struct
    {
        const char* name;
        // kUnknown marks a name that must not be found. The numbers have a gap at 4, which is why
        // there are seven tags although the highest number is 7.
        uint32_t tag;
    } tags[] = {{"Untagged", 0},   {"Respawn", 1},        {"Finish", 2}, {"EditorOnly", 3},
                {"MainCamera", 5}, {"GameController", 7}, {"Player", 6}, {"Enemy", TagManager::kUnknown}};
    for (const auto& c : tags)
    {
        EXPECT_EQ(c.tag, m.StringToTag(core::string(c.name))) << c.name;
        if (c.tag != TagManager::kUnknown)
        {
            EXPECT_EQ(core::string(c.name), m.TagToString(c.tag));
        }
    }
    // An unused number gives an empty name.
    EXPECT_TRUE(m.TagToString(4).empty());
    EXPECT_EQ(7u, m.GetTags().size());

    const char* layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(core::string(layers[i]), m.LayerToString(i)) << i;
    EXPECT_EQ(4u, m.StringToLayer(core::string("Water")));
    // The empty name maps to the first layer registered without one.
    EXPECT_EQ(3u, m.StringToLayer(core::string("")));
    // The lookup is case-sensitive.
    EXPECT_EQ(TagManager::kUnknown, m.StringToLayer(core::string("water")));

    LogCapture log;
    // 32 is the first index past the layers. It gives an empty name and a log line, unlike an
    // unnamed layer within range.
    EXPECT_TRUE(m.LayerToString(32).empty());
    EXPECT_EQ("Layer index out of bounds", FirstLine(log.Text()));
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndLogExactly)
{
    // Each row clashes on one side only: a known name under a new number, or a used number with a
    // new name. The two sides have different messages.
    const struct
    {
        bool layer;
        uint32_t number;
        const char* name;
        const char* message;
    } cases[] = {
        {false, 20000, "Player", "Default GameObject Tag: Player already registered"},
        {false, 5, "Enemy", "Default GameObject Tag for name: Enemy already registered"},
        {true, 4, "Lava", "Default GameObject BitMask for name: Lava already registered"},
        {true, 9, "Water", "Default GameObject BitMask: Water already registered"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        if (c.layer)
            m_Manager->RegisterLayer(c.number, core::string(c.name));
        else
            m_Manager->RegisterTag(c.number, core::string(c.name));
        // Exactly one line, so a clash on one side must not be reported for the other as well.
        ASSERT_EQ(1u, log.Count()) << c.message;
        EXPECT_EQ(c.message, FirstLine(log.Lines()[0].text));
        EXPECT_EQ(kLogTypeLog, log.Lines()[0].type);
    }
    // The first registration still answers in each lookup: "Player" is 6, tag 5 is "MainCamera"
    // and layer 4 is "Water".
    EXPECT_EQ(6u, m_Manager->StringToTag(core::string("Player")));
    EXPECT_EQ(core::string("MainCamera"), m_Manager->TagToString(5));
    EXPECT_EQ(core::string("Water"), m_Manager->LayerToString(4));
    // "Water" on layer 9 was stored as the layer's name; only the lookup by name keeps layer 4.
    EXPECT_EQ(4u, m_Manager->StringToLayer(core::string("Water")));
}

TEST_F(TagManagerTest, LoadingNumbersUserTagsAndProtectsBuiltInLayers)
{
    StoredTagManager stored;
    stored.tags = {core::string("Enemy"), core::string("Boss")};
    // Eight more names than there are layers, and names for the first eight, which are built in.
    // Both groups have to be ignored.
    for (int i = 0; i < 40; ++i)
        stored.layers.push_back(core::string(("L" + std::to_string(i)).c_str()));
    stored.sortingLayers = {{core::string("Back"), 7}, {core::string("Middle"), 0}, {core::string("Front"), 3}};
    Load(stored);

    // User tags are numbered from 20000 by their place in the list.
    EXPECT_EQ(20000u, m_Manager->StringToTag(core::string("Enemy")));
    EXPECT_EQ(20001u, m_Manager->StringToTag(core::string("Boss")));
    EXPECT_EQ(core::string("Default"), m_Manager->LayerToString(0));
    EXPECT_EQ(TagManager::kUnknown, m_Manager->StringToLayer(core::string("L0")));
    EXPECT_EQ(core::string("L8"), m_Manager->LayerToString(8));
    EXPECT_EQ(core::string("L31"), m_Manager->LayerToString(31));
    EXPECT_EQ(TagManager::kUnknown, m_Manager->StringToLayer(core::string("L32")));

    TagManager& m = *m_Manager;
    // The default is the entry with identifier 0, not the first one. Here it is "Middle" at index
    // 1.
    EXPECT_EQ(1, m.GetDefaultSortingLayerIndex());
    const struct
    {
        // A value is the index relative to the default: "Back" is 0 - 1 = -1 and "Front" is 2 - 1
        // = 1. The unknown identifier 99 gives 0, the same as the default.
        int id, value;
    } values[] = {{7, -1}, {0, 0}, {3, 1}, {99, 0}};
    for (const auto& c : values)
        EXPECT_EQ(c.value, m.GetSortingLayerValueFromUniqueID(c.id)) << c.id;
    EXPECT_EQ(7, m.GetSortingLayerUniqueIDFromValue(-1));
    // Value 2 would be index 3, past the end of the list, so the default's identifier comes back.
    EXPECT_EQ(0, m.GetSortingLayerUniqueIDFromValue(2));
    EXPECT_EQ(2, m.GetSortingLayerIndexFromValue(1));
    EXPECT_EQ(0, m.GetSortingLayerIndexFromValue(5));
    EXPECT_EQ(1, m.GetSortingLayerValueFromName(core::string("Front")));
    // Names that are not found fall back to 0, both for the value here and for the identifier
    // below.
    EXPECT_EQ(0, m.GetSortingLayerValueFromName(core::string("")));
    EXPECT_EQ(3, m.GetSortingLayerUniqueIDFromName(core::string("Front")));
    EXPECT_EQ(0, m.GetSortingLayerUniqueIDFromName(core::string("front")));
    // Identifier 0 always reads "Default", whatever its entry is called.
    EXPECT_EQ(core::string("Default"), m.GetSortingLayerNameFromUniqueID(0));
    EXPECT_EQ(core::string("Back"), m.GetSortingLayerNameFromUniqueID(7));
    EXPECT_EQ(core::string("<unknown layer>"), m.GetSortingLayerNameFromUniqueID(5));
    EXPECT_TRUE(m.IsSortingLayerUniqueIDValid(0));
    EXPECT_TRUE(m.IsSortingLayerUniqueIDValid(3));
    EXPECT_FALSE(m.IsSortingLayerUniqueIDValid(5));
    // By index the entry's own name is returned, so the default reads "Middle" here and "Default"
    // through its identifier.
    EXPECT_EQ(core::string("Middle"), m.GetSortingLayerName(1));
    EXPECT_TRUE(m.GetSortingLayerName(3).empty());

    // Scripts pass unchecked indices: out of range gives 0 rather than reading past the list.
    const int indices[] = {-1, 3, 1000};
    for (int index : indices)
        EXPECT_EQ(0, m.GetSortingLayerUniqueID(index)) << index;
    EXPECT_EQ(3, m.GetSortingLayerUniqueID(2));
}

TEST_F(TagManagerTest, SortingLayersWithoutDefaultGetOneInFront)
{
    StoredTagManager stored;
    stored.layers.resize(32);
    // No entry has identifier 0, so a default is put at index 0 and the others move up: "A" to 1
    // and "B" to 2. With the default in front, value and index are the same.
    stored.sortingLayers = {{core::string("A"), 4}, {core::string("B"), 9}};
    Load(stored);
    ASSERT_EQ(3, m_Manager->GetSortingLayerCount());
    EXPECT_EQ(core::string("Default"), m_Manager->GetSortingLayerName(0));
    EXPECT_EQ(0, m_Manager->GetSortingLayerValueFromName(core::string("Default")));
    EXPECT_EQ(2, m_Manager->GetSortingLayerValueFromUniqueID(9));
}

TEST_F(TagManagerTest, StoredBytesMatchTheLayoutAndKeepEmptyTagNames)
{
    m_Manager->RegisterTag(20000, core::string("Enemy"));
    // The empty name holds number 20001. Were it dropped on writing, "Boss" would be second in the
    // list and come back as 20001.
    m_Manager->RegisterTag(20001, core::string(""));
    m_Manager->RegisterTag(20002, core::string("Boss"));
    // Stays out of the expected bytes below, which list only three tags.
    m_Manager->RegisterTag(30001, core::string("OutOfRange"));
    m_Manager->RegisterLayer(8, core::string("Ground"));

    ByteVectorWriter golden;
    // A string is its length as 32 bits, its characters and padding to a multiple of four. "Enemy"
    // takes 4 + 5 + 3 = 12 bytes and the empty string only its length.
    auto putString = [&](const char* text)
    {
        golden.Write(int32_t(strlen(text)));
        golden.WriteBytes(text, strlen(text));
        golden.Align4();
    };
    golden.Write(int32_t(3));
    putString("Enemy");
    putString("");
    putString("Boss");
    // All 32 layers are written, unnamed ones as empty strings, since a layer's number is its
    // position.
    golden.Write(int32_t(32));
    const char* layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Ground"};
    for (int i = 0; i < 32; ++i)
        putString(i < 9 ? layers[i] : "");
    // A single sorting layer, the built-in default: its name, then its identifier as 32 bits.
    golden.Write(int32_t(1));
    putString("Default");
    golden.Write(uint32_t(0));

    // Also when writing a serialized file (bit 0): dropping the empty name would renumber "Boss".
    for (TransferInstructionFlags flags : {kNoTransferInstructionFlags, kTransferSerializedFile})
    {
        const std::vector<uint8_t> bytes = Write(flags);
        EXPECT_EQ(golden.Bytes(), bytes) << "flags " << flags;
        // The manager reads its own output back, so the second round writes from loaded state and
        // must still give the same bytes.
        ReadStreamed(bytes);
        EXPECT_EQ(20002u, m_Manager->StringToTag(core::string("Boss")));
        EXPECT_EQ(core::string("Boss"), m_Manager->TagToString(20002));
        EXPECT_EQ(core::string("Ground"), m_Manager->LayerToString(8));
        EXPECT_EQ(TagManager::kUnknown, m_Manager->StringToTag(core::string("OutOfRange")));
    }
}

TEST_F(TagManagerTest, SafeReadOfTheOldPerFieldLayerLayout)
{
    // A name left from before the load, which must be gone afterwards even when the data has no
    // field for layer 8.
    m_Manager->RegisterLayer(8, core::string("Before"));
    for (bool skip : {false, true})
    {
        SCOPED_TRACE(skip ? "field for layer 8 missing" : "all fields present");
        StoredTagManagerV1 stored;
        stored.skipLayer8 = skip;
        stored.tags = {core::string("Enemy")};
        // Layer 0 is built in, so this stored name must not replace "Default".
        stored.layers[0] = core::string("Renamed");
        stored.layers[8] = core::string("Ground");
        stored.layers[12] = core::string("Sky");
        // Built from the same object as the bytes, so both agree on whether the field for layer 8
        // exists.
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        LogCapture log;
        m_Manager->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        // The second round loads "Enemy" into a manager that already has it. A silent log shows
        // that the old tags were cleared first, as a duplicate registration would have logged a
        // message.
        EXPECT_EQ("", log.Text());

        EXPECT_EQ(20000u, m_Manager->StringToTag(core::string("Enemy")));
        EXPECT_EQ(core::string("Default"), m_Manager->LayerToString(0));
        // Reading starts from the built-in state, so a missing field leaves layer 8 unnamed.
        EXPECT_EQ(core::string(skip ? "" : "Ground"), m_Manager->LayerToString(8));
        EXPECT_EQ(core::string("Sky"), m_Manager->LayerToString(12));
        // The old layout has no sorting layers, which leaves just the default one.
        EXPECT_EQ(1, m_Manager->GetSortingLayerCount());
    }
}

TEST_F(TagManagerTest, SafeReadThroughTheManagersOwnLayout)
{
    m_Manager->RegisterTag(20000, core::string("Enemy"));
    m_Manager->RegisterLayer(20, core::string("Glass"));
    // Taken from the manager itself and not from a copy of its layout, so the names and order
    // checked below are those the real class writes.
    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, kNoTransferInstructionFlags);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"tags", "layers", "m_SortingLayers"}), fields);

    BlockedBytes bytes(Write(kNoTransferInstructionFlags));
    // Clears the registrations after the bytes are written, so that what is found after the read
    // can only have come from the data.
    m_Manager->Reset();
    EXPECT_EQ(TagManager::kUnknown, m_Manager->StringToTag(core::string("Enemy")));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    m_Manager->VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.Length(), reader.GetCachedReader().End());
    EXPECT_EQ(20000u, m_Manager->StringToTag(core::string("Enemy")));
    EXPECT_EQ(20u, m_Manager->StringToLayer(core::string("Glass")));
}

TEST_F(TagManagerTest, SafeReadOfTheCurrentLayout)
{
    StoredTagManager stored;
    stored.tags = {core::string("Enemy")};
    stored.layers.resize(32);
    stored.layers[9] = core::string("Glass");
    // The default is second, so "Back" lies one step behind it and has the value -1.
    stored.sortingLayers = {{core::string("Back"), 7}, {core::string("Default"), 0}};
    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    m_Manager->VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.Length(), reader.GetCachedReader().End());
    EXPECT_EQ(20000u, m_Manager->StringToTag(core::string("Enemy")));
    EXPECT_EQ(9u, m_Manager->StringToLayer(core::string("Glass")));
    EXPECT_EQ(-1, m_Manager->GetSortingLayerValueFromUniqueID(7));
}
} // namespace
