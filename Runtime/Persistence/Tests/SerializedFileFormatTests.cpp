/*
 * Writes small serialized files from an in-memory model, opens them, and checks that the records
 * come back or that the file is refused with the expected result and message. Many tests take
 * MakeModel's file, change a field or two, and pass it through WriteTestSerializedFile into
 * OpenedFile. They rely on the model's positions: types[0] is the plain class, types[1] the script
 * component, and objects[1] the script object with identifier 2. Where messages are checked, the
 * LogCapture has to exist before the file is opened, because opening is what logs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Persistence/Tests/SerializedFileTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Eight bytes when stored. Its Transfer supplies the type tree while MakeModel writes the data by
// hand, so a change to the fields has to be made in both places.
struct PlainRecord
{
    int32_t a = 0;
    float b = 0;
    static const char* GetTypeString() { return "PlainRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// Both parts are 32 bits wide, so m_Script takes eight bytes in the object data that MakeModel
// writes.
struct ScriptReference
{
    int32_t m_FileID = 0;
    int32_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

struct ScriptRecord
{
    uint8_t m_Enabled = 0;
    ScriptReference m_Script;
    int32_t value = 0;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        // The one-byte flag is padded to four bytes, which puts m_Script at offset 4 and value at
        // offset 12.
        transfer.Align();
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(value, "value");
    }
};

// Derives the tree from the record's own Transfer, run on a default value, so that the stored
// layout and the expected one come from the same code.
template<class T>
TypeTree TreeOf()
{
    T value;
    TypeTree tree;
    GenerateTypeTree(value, tree, kNoTransferInstructionFlags);
    return tree;
}

// Appends the value in the machine's byte order, or reversed when swap is set. On a little-endian
// machine 42 becomes 2A 00 00 00, and 00 00 00 2A when swapped, which is why callers can pass
// bigEndian as swap.
template<class T>
void PutValue(std::vector<uint8_t>& bytes, T value, bool swap)
{
    uint8_t raw[sizeof(T)];
    memcpy(raw, &value, sizeof(T));
    if (swap)
        std::reverse(raw, raw + sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Two types (a plain class and a script component), three objects, one script reference and one
// external file: the records every format version must read back alike.
TestSerializedFile MakeModel(uint32_t version, bool bigEndian)
{
    TestSerializedFile file;
    file.version = version;
    file.bigEndian = bigEndian;
    TestSerializedFile::Type plain;
    // The hashes of the two types all differ, so a reader that mixed up two of them would be
    // caught.
    plain.classID = 1;
    plain.typeHash = Hash128(0x1111, 0x2222);
    plain.tree = TreeOf<PlainRecord>();
    TestSerializedFile::Type script;
    script.classID = 114;
    // Points at the first and only entry of scriptTypes, filled in below.
    script.scriptTypeIndex = 0;
    script.scriptID = Hash128(0x3333, 0x4444);
    script.typeHash = Hash128(0x5555, 0x6666);
    script.tree = TreeOf<ScriptRecord>();
    file.types = {plain, script};

    std::vector<uint8_t> plainData;
    PutValue<int32_t>(plainData, 42, bigEndian);
    PutValue<float>(plainData, 1.5f, bigEndian);
    std::vector<uint8_t> scriptData;
    PutValue<uint32_t>(scriptData, 1, bigEndian); // m_Enabled and its padding
    PutValue<int32_t>(scriptData, 1, bigEndian);  // m_Script: external 1, identifier 7
    PutValue<int32_t>(scriptData, 7, bigEndian);
    PutValue<int32_t>(scriptData, 5, bigEndian);
    // Each entry starts with the local identifier and the index into types. The identifiers 1, 2
    // and 5 leave a gap, so identifiers and positions in the list cannot be confused.
    file.objects = {{1, 0, {}, {}, {}, {}, plainData, {}, {}},
                    {2, 1, {}, {}, {}, {}, scriptData, {}, {}},
                    {5, 0, {}, {}, {}, {}, plainData, {}, {}}};
    // The same reference as in the script object's data, external 1 and identifier 7, so a reader
    // gets one answer whichever of the two places it uses.
    file.scriptTypes = {{1, 7}};
    file.externals = {{"", TavloGUID(1, 2, 3, 4), 3, "library/other"}};
    return file;
}

// Returns the object's stored bytes without converting their byte order. The start of an object is
// relative, so the file's read offset is added; without it, a file inside a larger one would give
// the wrong bytes.
std::vector<uint8_t> ObjectBytes(SerializedFile& file, int64_t id)
{
    std::vector<uint8_t> bytes(file.GetByteSize(id));
    EXPECT_TRUE(ReadFileCache(*file.GetReadFile(), bytes.data(), file.GetReadOffset() + file.GetByteStart(id),
                               bytes.size()));
    return bytes;
}

struct FormatCase
{
    uint32_t version;
    bool bigEndian;
};

// Parameterized tests are registered under the prefix "Versions/", so the plain tests of the same
// suite name further down do not clash with this fixture class.
class SerializedFileFormat : public testing::TestWithParam<FormatCase>
{
};

TEST_P(SerializedFileFormat, EveryVersionAndByteOrderReadsTheSameRecords)
{
    const FormatCase param = GetParam();
    const TestSerializedFile model = MakeModel(param.version, param.bigEndian);
    OpenedFile file(WriteTestSerializedFile(model));
    // Stops here on failure, because everything after it uses the opened file.
    ASSERT_EQ(file.Result(), kSerializedFileRead);

    EXPECT_EQ(file->IsSwapEndian(), param.bigEndian);
    EXPECT_TRUE(file->HasTypeTrees());
    EXPECT_EQ(file->GetTargetPlatform(), param.version >= 8 ? 24 : -2);
    EXPECT_EQ(file->GetEngineVersion(), param.version >= 7 ? core::string(kTavloBuildVersion) : core::string());

    ASSERT_EQ(file->GetObjects().size(), 3u);
    const int64_t ids[] = {1, 2, 5};
    const int classes[] = {1, 114, 1};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(ids[i]);
        ASSERT_TRUE(file->IsAvailable(ids[i]));
        EXPECT_EQ(file->GetClassID(ids[i]), classes[i]);
        // Both sides are in the file's byte order, so the comparison also holds for big-endian
        // files.
        EXPECT_EQ(ObjectBytes(file.File(), ids[i]), model.objects[size_t(i)].data);
        const TypeTree* tree = file->GetTypeTree(ids[i]);
        ASSERT_NE(tree, nullptr);
        const TypeTree expected = classes[i] == 1 ? TreeOf<PlainRecord>() : TreeOf<ScriptRecord>();
        // The counts must agree before the walk, since the loop uses one index for both trees.
        ASSERT_EQ(tree->GetNodeCount(), expected.GetNodeCount());
        for (size_t n = 0; n < expected.GetNodeCount(); ++n)
        {
            TypeTreeIterator a(tree, n), b(&expected, n);
            EXPECT_STREQ(a.Name(), b.Name());
            EXPECT_STREQ(a.Type(), b.Type());
            EXPECT_EQ(a.GetNode()->m_ByteSize, b.GetNode()->m_ByteSize);
            EXPECT_EQ(a.GetNode()->m_MetaFlag, b.GetNode()->m_MetaFlag);
        }
    }
    // Identifier 3 falls into the gap: being below the highest identifier does not make an object
    // available.
    EXPECT_FALSE(file->IsAvailable(3));
    EXPECT_EQ(file->GetHighestID(), 5);

    // Old files take the script reference from the object's data, newer ones from the table.
    ASSERT_EQ(file->GetScriptTypes().size(), 1u);
    EXPECT_EQ(file->GetScriptTypes()[0].localSerializedFileIndex, 1);
    EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 7);
    int classID = 0;
    LocalSerializedObjectIdentifier script;
    // Starts as a different label, so the kMemBaseObject expected below must come from the call.
    MemLabelId label = kMemDefault;
    ASSERT_TRUE(file->GetProduceData(2, classID, script, label));
    EXPECT_EQ(classID, 114);
    EXPECT_EQ(script.localSerializedFileIndex, 1);
    EXPECT_EQ(script.localIdentifierInFile, 7);
    EXPECT_EQ(label, kMemBaseObject);

    ASSERT_EQ(file->GetExternalRefs().size(), 1u);
    EXPECT_EQ(file->GetExternalRefs()[0].pathName, "library/other");
    EXPECT_EQ(file->GetExternalRefs()[0].guid, TavloGUID(1, 2, 3, 4));
    EXPECT_EQ(file->GetExternalRefs()[0].type, 3);
    // The script identifier and the type hash are compared from version 13 on; for older versions
    // the test expects nothing of them.
    if (param.version >= 13)
    {
        // Entry 1 is the object with identifier 2, and its typeID is an index into GetTypes().
        const SerializedFile::Type& stored = file->GetTypes()[file->GetObjects()[1].second.typeID];
        EXPECT_EQ(stored.m_ScriptID, Hash128(0x3333, 0x4444));
        EXPECT_EQ(stored.m_OldTypeHash, Hash128(0x5555, 0x6666));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, SerializedFileFormat,
                         testing::Values(FormatCase{17, false}, FormatCase{17, true}, FormatCase{16, false},
                                         FormatCase{15, false}, FormatCase{14, true}, FormatCase{13, false},
                                         FormatCase{11, false}, FormatCase{10, false}, FormatCase{10, true},
                                         FormatCase{9, false}, FormatCase{8, false}, FormatCase{8, true}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores: version 17 in big-endian becomes "v17big", version 9
                             // "v9little".
                             return "v" + std::to_string(info.param.version) + (info.param.bigEndian ? "big" : "little");
                         });

TEST(SerializedFileFormat, AFileAtAnOffsetInsideALargerFileReads)
{
    // Thirteen bytes of filler place the inner file at an offset that is not a multiple of four,
    // and seven more follow it, so neither its start nor its end coincides with the buffer's.
    std::vector<uint8_t> bytes(13, 0xEE);
    const std::vector<uint8_t> inner = WriteTestSerializedFile(MakeModel(17, false));
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    bytes.insert(bytes.end(), 7, 0xEE);
    OpenedFile file(bytes, 0, 13);
    ASSERT_EQ(file.Result(), kSerializedFileRead);
    // The last object shows that the offset of 13 is applied to the data as well as to the header.
    EXPECT_EQ(ObjectBytes(file.File(), 5), MakeModel(17, false).objects[2].data);
}

TEST(SerializedFileFormat, VersionsAndHeaderLimits)
{
    struct Case
    {
        const char* what;
        uint32_t version;
        uint32_t readEnd;
        int expected;
    };
    // Version 18 has a result of its own, apart from files that are broken. Versions 0, 2 and 5
    // are read although version 1, which lies between them, is not.
    const Case cases[] = {
        {"too new", 18, 0xFFFFFFFFu, kSerializedFileTooNew},
        {"version 1", 1, 0xFFFFFFFFu, kSerializedFileInvalid},
        {"read end 19", 17, 19, kSerializedFileInvalid},
        {"version 0", 0, 0xFFFFFFFFu, kSerializedFileRead},
        {"version 2", 2, 0xFFFFFFFFu, kSerializedFileRead},
        {"version 5", 5, 0xFFFFFFFFu, kSerializedFileRead},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSerializedFile model;
        model.version = c.version;
        // The other fields keep the model's defaults, so the version or the read end alone decides
        // the result.
        OpenedFile file(WriteTestSerializedFile(model), 0, 0, c.readEnd);
        EXPECT_EQ(file.Result(), c.expected);
    }
}

TEST(SerializedFileFormat, TargetPlatformMustBeOneThisPlayerReads)
{
    TestSerializedFile model;
    model.targetPlatform = 27;
    {
        // The inner block ends this capture before the next one begins, so the count covers just
        // the accepted file.
        LogCapture log;
        OpenedFile file(WriteTestSerializedFile(model));
        EXPECT_EQ(file.Result(), kSerializedFileRead);
        EXPECT_EQ(log.Count(), 0u);
    }
    // One above the accepted value: the file is refused, and the message names the number found.
    model.targetPlatform = 28;
    LogCapture log;
    OpenedFile file(WriteTestSerializedFile(model));
    EXPECT_EQ(file.Result(), kSerializedFileInvalid);
    EXPECT_EQ(MessagesOf(log), "The file can not be loaded because it was created for another build target that is not "
                          "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                          "target platform that it is used by.\nFile's Build target is: 28\n");
}

TEST(SerializedFileFormat, FilesWithoutTypeTreesMustCarryThisEngineOrBundleVersion)
{
    struct Case
    {
        const char* engineVersion;
        bool withObjects;
        uint32_t flags;
        int expected;
    };
    // A file without type trees cannot be converted from another layout, so its version has to
    // fit. Accepted are this build's version and a text with 2 after the line break, while 3 there
    // is refused. The foreign version "1.0.0f1" passes when the file has no objects or is opened
    // as a built-in resources file.
    const Case cases[] = {
        {kTavloBuildVersion, true, 0, kSerializedFileRead},
        {"x\n2", true, 0, kSerializedFileRead},
        {"x\n3", true, 0, kSerializedFileInvalid},
        {"1.0.0f1", true, 0, kSerializedFileInvalid},
        {"1.0.0f1", false, 0, kSerializedFileRead},
        {"1.0.0f1", true, kTransferIsBuiltinResourcesFile, kSerializedFileRead},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.engineVersion);
        TestSerializedFile model = MakeModel(17, false);
        model.hasTypeTrees = false;
        model.engineVersion = c.engineVersion;
        // With no objects there is no data whose layout could differ.
        if (!c.withObjects)
            model.objects.clear();
        LogCapture log;
        OpenedFile file(WriteTestSerializedFile(model), c.flags);
        EXPECT_EQ(file.Result(), c.expected);
        // A refusal repeats the stored version text in full, line break included; an accepted file
        // logs nothing.
        if (c.expected == kSerializedFileInvalid)
            EXPECT_EQ(MessagesOf(log), std::string("Invalid serialized file version. File: \"test.assets\". Expected "
                                              "version: ")
                                      + kTavloBuildVersion + ". Actual version: " + c.engineVersion + ".");
        else
            EXPECT_EQ(log.Count(), 0u);
    }
}

TEST(SerializedFileFormat, Version15StrippedFlagClashIsInvalidAndScriptIndicesSplitTheType)
{
    // In version 15 the script index and the stripped flag are stored with each object, so two
    // objects can name one type entry and still disagree. Objects 1 and 2 are given the same type
    // here, with the script indexes 0 and 1.
    TestSerializedFile model = MakeModel(15, false);
    model.scriptTypes.push_back({0, 9});
    model.objects[2].type = 1;
    model.objects[2].data = model.objects[1].data;
    model.objects[2].scriptTypeIndex = 1;
    {
        OpenedFile file(WriteTestSerializedFile(model));
        ASSERT_EQ(file.Result(), kSerializedFileRead);
        const auto& objects = file->GetObjects();
        // The reader splits the shared entry in two, one for each script index, and both keep
        // class 114.
        EXPECT_NE(objects[1].second.typeID, objects[2].second.typeID);
        EXPECT_EQ(file->GetTypes()[objects[1].second.typeID].m_ScriptTypeIndex, 0);
        EXPECT_EQ(file->GetTypes()[objects[2].second.typeID].m_ScriptTypeIndex, 1);
        EXPECT_EQ(file->GetClassID(5), 114);
    }
    // With equal script indexes the two objects share a type again, but now one is stripped and
    // the other is not. That difference does not split the type; it makes the file invalid.
    model.objects[2].scriptTypeIndex = 0;
    model.objects[2].stripped = 1;
    LogCapture log;
    OpenedFile file(WriteTestSerializedFile(model));
    EXPECT_EQ(file.Result(), kSerializedFileInvalid);
    EXPECT_EQ(MessagesOf(log), "Invalid serialized file. File: \"test.assets\"");
}

TEST(SerializedFileFormat, OldScriptTypeIdentifiersTakeTheObjectsClass)
{
    // Up to version 15 a type identifier below -1 names a script type of class -1 until an object
    // says which class it is; such an entry is not comparable with the current layout.
    TestSerializedFile model = MakeModel(15, false);
    model.types[1].storedTypeID = -3;
    OpenedFile file(WriteTestSerializedFile(model));
    ASSERT_EQ(file.Result(), kSerializedFileRead);
    EXPECT_EQ(file->GetClassID(2), 114);
    // The plain type in the same file stays comparable, so the mark applies to the single entry
    // and not to the whole file.
    EXPECT_FALSE(file->GetTypes()[file->GetObjects()[1].second.typeID].m_IsComparable);
    EXPECT_TRUE(file->GetTypes()[file->GetObjects()[0].second.typeID].m_IsComparable);
}

TEST(SerializedFileFormat, OldScriptReferenceMustBeFoundInTheObjectsData)
{
    // Version 10 is one of those that find the script reference through the type's tree. The tree
    // put in its place has just the fields a and b, so the lookup fails and the file is refused
    // while opening.
    TestSerializedFile model = MakeModel(10, false);
    TypeTree tree = TreeOf<PlainRecord>();
    model.types[1].tree = tree; // no "m_Script" field
    LogCapture log;
    OpenedFile file(WriteTestSerializedFile(model));
    EXPECT_EQ(file.Result(), kSerializedFileInvalid);
    EXPECT_EQ(MessagesOf(log), "Script extraction failure");
}

// Each case breaks one announced size, count or index; none may allocate from it or read past the
// metadata, and all are refused without a message.
TEST(SerializedFileFormat, UntrustworthyCountsSizesAndIndicesAreInvalid)
{
    // The functions capture nothing and so convert to plain pointers; each one changes a single
    // field of a fresh model.
    struct Case
    {
        const char* what;
        void (*breakIt)(TestSerializedFile&);
    };
    // Index limits are tested one past the end: with two types the index 2 is refused, and with
    // one script entry the index 1. In "object start overflows" the object is eight bytes long,
    // and 0xFFFFFFF8 + 8 wraps to 0 in 32 bits, so an end computed in that width would look as if
    // it lay inside the file.
    const Case cases[] = {
        {"metadata size near 4 GiB", [](TestSerializedFile& f) { f.metadataSize = 0xFFFFFFF0u; }},
        {"metadata size past the file", [](TestSerializedFile& f) { f.metadataSize = 100000; }},
        {"metadata size 0xFFFFFFFF", [](TestSerializedFile& f) { f.metadataSize = 0xFFFFFFFFu; }},
        {"file size past the read end", [](TestSerializedFile& f) { f.fileSize = 100000; }},
        {"data offset past the file", [](TestSerializedFile& f) { f.dataOffset = 100000; }},
        {"endianness 2", [](TestSerializedFile& f) { f.endianness = 2; }},
        {"negative type count", [](TestSerializedFile& f) { f.typeCount = -1; }},
        {"huge type count", [](TestSerializedFile& f) { f.typeCount = 0x7FFFFFFF; }},
        {"negative object count", [](TestSerializedFile& f) { f.objectCount = -2; }},
        {"huge object count", [](TestSerializedFile& f) { f.objectCount = 0x10000000; }},
        {"huge script count", [](TestSerializedFile& f) { f.scriptTypeCount = 0x7FFFFFFF; }},
        {"negative external count", [](TestSerializedFile& f) { f.externalCount = -5; }},
        {"object type index past the table", [](TestSerializedFile& f) { f.objects[0].storedType = 2; }},
        {"negative object type index", [](TestSerializedFile& f) { f.objects[0].storedType = -1; }},
        {"type script index past the table", [](TestSerializedFile& f) { f.types[1].scriptTypeIndex = 1; }},
        {"object past the file end", [](TestSerializedFile& f) { f.objects[2].byteSize = 4096; }},
        {"object start overflows", [](TestSerializedFile& f) { f.objects[0].byteStart = 0xFFFFFFF8u; }},
        {"metadata one byte short", [](TestSerializedFile& f) { f.userInformation = "info"; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSerializedFile model = MakeModel(17, false);
        c.breakIt(model);
        // This case needs the true metadata size, which is known only once the file is written.
        // The model is therefore written once to read the size and again with the size reduced.
        if (std::string(c.what) == "metadata one byte short")
        {
            // The user text, last in the metadata, loses its terminator.
            const std::vector<uint8_t> bytes = WriteTestSerializedFile(model);
            // The first four bytes hold the metadata size with the highest byte first, even though
            // this model is little-endian: 00 00 01 20 gives 256 + 32 = 288.
            const uint32_t size = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8)
                                  | bytes[3];
            model.metadataSize = size - 1;
        }
        LogCapture log;
        OpenedFile file(WriteTestSerializedFile(model));
        EXPECT_EQ(file.Result(), kSerializedFileInvalid);
        EXPECT_EQ(log.Count(), 0u) << log.Text();
    }
}

namespace
{
// Has a nested record and a list, so its tree contains the kinds of node the cases below need to
// break. The type name is that of PlainRecord, whose tree it replaces in the model.
struct ListRecord
{
    int32_t a = 0;
    PlainRecord nested;
    std::vector<int32_t> list;
    static const char* GetTypeString() { return "PlainRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(nested, "nested");
        transfer.Transfer(list, "list");
    }
};
} // namespace

// Each case breaks the shape of one stored tree; the file is refused with one message, in the
// blob form and in the recursive one, before any object is read through the tree.
TEST(SerializedFileFormat, StoredTreesOfBrokenShapeMakeTheFileInvalid)
{
    // A stored tree marking a plain node as an array, or an array not starting with its "size", let
    // the safe reader use an array cursor it never opened (a null pointer) on a 2 KB file.
    const TypeTree sound = TreeOf<ListRecord>();
    // Base, a, nested, nested.a, nested.b, list, Array, size, data.
    ASSERT_EQ(9u, sound.GetNodeCount());
    ASSERT_EQ(1, sound.GetNode(6).m_IsArray);
    struct Case
    {
        const char* what;
        void (*breakIt)(TypeTree&);
    };
    // An array flag may be 0 or 1, so 2 and 0x80 are refused even though both count as true. Node
    // 8, the list's data, is a leaf, which makes it an array without children once it is marked.
    // INT_MIN is written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"a plain compound marked as an array", [](TypeTree& t) { t.GetNode(2).m_IsArray = 1; }},
        {"a leaf marked as an array", [](TypeTree& t) { t.GetNode(1).m_IsArray = 1; }},
        {"an array flag of 2", [](TypeTree& t) { t.GetNode(6).m_IsArray = 2; }},
        {"an array flag of 0x80", [](TypeTree& t) { t.GetNode(5).m_IsArray = 0x80; }},
        {"an array whose first child is not named size",
         [](TypeTree& t) { t.AssignNameString(TypeTreeIterator(&t, 7), "count"); }},
        {"an array whose size is not an int",
         [](TypeTree& t) { t.AssignTypeString(TypeTreeIterator(&t, 7), "float"); }},
        {"an array without children", [](TypeTree& t) { t.GetNode(8).m_IsArray = 1; }},
        {"a byte size below -1", [](TypeTree& t) { t.GetNode(3).m_ByteSize = -2; }},
        {"a byte size of INT_MIN", [](TypeTree& t) { t.GetNode(1).m_ByteSize = -2147483647 - 1; }},
    };
    // Version 17 stores trees as a blob and version 9 recursively, so every case goes through both
    // readers.
    for (const uint32_t version : {17u, 9u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.what << ", version " << version);
            TestSerializedFile model = MakeModel(version, false);
            // A fresh copy for each case, so that no damage carries over to the next.
            TypeTree broken = sound;
            c.breakIt(broken);
            model.types[0].tree = broken;
            LogCapture log;
            OpenedFile file(WriteTestSerializedFile(model));
            EXPECT_EQ(file.Result(), kSerializedFileInvalid);
            EXPECT_EQ(MessagesOf(log), "Invalid serialized file. File: \"test.assets\"");
        }
    }
    // The sound tree itself opens.
    TestSerializedFile model = MakeModel(17, false);
    // Opens although the objects of this type still hold PlainRecord's eight bytes, too few for
    // this tree: opening checks the tree's shape, not the objects' data against it.
    model.types[0].tree = sound;
    OpenedFile file(WriteTestSerializedFile(model));
    EXPECT_EQ(file.Result(), kSerializedFileRead);
}

TEST(SerializedFileFormat, Version15UnlistedTypeIdentifierNeedsATypeTable)
{
    TestSerializedFile model = MakeModel(15, false);
    model.objects[0].storedType = 77; // maps to entry 0, which exists
    {
        OpenedFile file(WriteTestSerializedFile(model));
        EXPECT_EQ(file.Result(), kSerializedFileRead);
    }
    // Without a type table there is no entry 0 to fall back on. The one object left still stores
    // 77, so it has no type at all and the file is refused.
    model.types.clear();
    model.objects.resize(1);
    OpenedFile file(WriteTestSerializedFile(model));
    EXPECT_EQ(file.Result(), kSerializedFileInvalid);
}
} // namespace
