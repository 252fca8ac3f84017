/*
 * Tests how SerializedFile opens a file and reads its objects, with each case built from scratch
 * rather than loaded from a fixture on disk. A layout struct describes what is stored, FileOf
 * turns it into a file model, and a test may bend that model before WriteTestSerializedFile makes
 * bytes of it. OpenedFile opens those bytes, and Read fills a live object that the fixture made
 * and will destroy. The layout structs and the live classes are declared apart, so a stored form
 * can differ from the class that reads it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/Tests/SerializedFileTestSupport.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/TemporaryFolder.h"

// The object the reader tests store and read.
class TestStoredObject : public NamedObject
{
    TAVLO_DECLARE_OBJECT(TestStoredObject, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestStoredObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~TestStoredObject() override { ThreadedCleanup(); }
    // Only counts the call and clears no field, so a value set before a read can still be seen
    // after it.
    void Reset() override { ++resets; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base part goes first because the layouts store m_Name first. A streamed read follows
        // the order of these calls, so changing it here means changing CurrentLayout too.
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_List, "m_List");
    }

    int32_t m_Value = 0;
    float m_Scale = 0;
    std::vector<int32_t> m_List;
    int resets = 0;
};

// A stand-in for the scripting runtime's script component.
class MonoBehaviour : public NamedObject
{
    TAVLO_DECLARE_OBJECT(MonoBehaviour, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~MonoBehaviour() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled");
    }
    int32_t m_Enabled = 0;
    int m_Script = 0; // set when produced, not read from the data
};

// The class ID ties the stored type to this class: tests pass the same 1300 to FileOf.
TAVLO_IMPLEMENT_CLASS(TestStoredObject, "TestStoredObject", "", 1300, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestStoredObject)
TAVLO_IMPLEMENT_CLASS(MonoBehaviour, "MonoBehaviour", "", 114, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
// The stored forms the tests write: the current layout, and older ones.
struct CurrentLayout
{
    // The layouts do not derive from NamedObject, so they list the name themselves, in the place
    // where Super::Transfer reads it.
    core::string m_Name = "stored";
    int32_t m_Value = 1234567;
    float m_Scale = 2.5f;
    std::vector<int32_t> m_List = {3, 1, 4};
    static const char* GetTypeString() { return "TestStoredObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_List, "m_List");
    }
};
// m_Value was a 16-bit field called m_OldValue, and m_Scale did not exist yet.
struct OldLayout
{
    core::string m_Name = "old";
    // Negative on purpose: the conversion to 32 bits has to keep the sign. The bits of -321 are
    // 0xFEBF, which would read as 65215 if taken as unsigned.
    int16_t m_OldValue = -321;
    std::vector<int32_t> m_List = {2, 7};
    static const char* GetTypeString() { return "TestStoredObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_OldValue, "m_OldValue");
        // A 16-bit value can end between alignment boundaries, so padding is written before the
        // list.
        transfer.Align();
        transfer.Transfer(m_List, "m_List");
    }
};
struct BehaviourLayout
{
    core::string m_Name;
    int32_t m_Enabled = 1;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Enabled, "m_Enabled");
    }
};

// Builds a file with one type and two objects, path IDs 10 and 11, that hold the same bytes.
// Without trees the type carries no stored layout, so the reader has nothing to compare with the
// class.
template<class Layout>
TestSerializedFile FileOf(Layout layout, int classID, bool bigEndian = false, bool trees = true)
{
    TestSerializedFile file;
    file.bigEndian = bigEndian;
    file.hasTypeTrees = trees;
    TestSerializedFile::Type type;
    type.classID = classID;
    if (trees)
        type.tree = StoredLayoutOf(layout);
    file.types = {type};
    TestSerializedFile::Object object;
    object.pathID = 10;
    // The byte order is a template argument, so the run-time flag picks one of two instantiations.
    // It has to agree with file.bigEndian above, or the header would announce an order the data
    // does not have.
    object.data = bigEndian ? WriteStreamed<true>(layout) : WriteStreamed<false>(layout);
    file.objects = {object, object};
    file.objects[1].pathID = 11;
    return file;
}

// The cast holds because the type asked for is T itself. The caller has to destroy the result,
// which Make arranges through the fixture.
template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

struct ReadResult
{
    // Starts as true so that a test expecting false passes only if ReadObject wrote the flag.
    bool didSafeRead = true;
    const TypeTree* tree = nullptr;
};

// The third argument of ReadObject decides whether the object becomes persistent: true here, while
// the test that reads from disk passes false and expects the opposite.
template<class T>
ReadResult Read(OpenedFile& file, T& object, int64_t id = 10)
{
    ReadResult result;
    file->ReadObject(id, kCreateObjectDefault, true, &result.tree, &result.didSafeRead, object);
    return result;
}

class SerializedFileReader : public testing::Test
{
protected:
    // Runs after the test body has ended, also when an ASSERT left it early, so the objects
    // outlive the OpenedFile locals they were read from.
    ~SerializedFileReader() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    template<class T>
    T& Make()
    {
        // The vector holds pointers, so references handed out earlier stay valid when it grows.
        T* object = Produce<T>();
        m_Objects.push_back(object);
        return *object;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(SerializedFileReader, MatchingLayoutIsStreamedAndAChangedOneIsReadSafely)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        LogCapture log;
        OpenedFile file(WriteTestSerializedFile(FileOf(CurrentLayout(), 1300, bigEndian)));
        ASSERT_EQ(file.Result(), kSerializedFileRead);
        TestStoredObject& object = Make<TestStoredObject>();
        const ReadResult result = Read(file, object);
        EXPECT_FALSE(result.didSafeRead);
        // Compares addresses: the tree handed out is the one the file itself holds for the object,
        // not a copy.
        EXPECT_EQ(result.tree, file->GetTypeTree(10));
        EXPECT_STREQ(object.GetName(), "stored");
        EXPECT_EQ(object.m_Value, 1234567);
        // 2.5 has an exact binary form, so plain equality is enough.
        EXPECT_EQ(object.m_Scale, 2.5f);
        EXPECT_EQ(object.m_List, (std::vector<int32_t>{3, 1, 4}));
        EXPECT_TRUE(object.IsPersistent());
        // The state kept per type is 0 after the stored layout compared equal, 1 after it
        // differed, and -1 as long as no comparison was made.
        EXPECT_EQ(file->GetTypes()[0].m_EqualState, 0);
        EXPECT_EQ(log.Count(), 0u) << log.Text();
    }

    // m_Value stored under its former name as 16 bits, m_Scale absent: found, converted, kept.
    RegisterAllowNameConversion("TestStoredObject", "m_OldValue", "m_Value");
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        LogCapture log;
        OpenedFile file(WriteTestSerializedFile(FileOf(OldLayout(), 1300, bigEndian)));
        ASSERT_EQ(file.Result(), kSerializedFileRead);
        TestStoredObject& object = Make<TestStoredObject>();
        // Differs from the 0 set at construction, so finding 9 after the read shows that a field
        // absent from the data is left alone.
        object.m_Scale = 9.0f;
        const ReadResult result = Read(file, object);
        EXPECT_TRUE(result.didSafeRead);
        EXPECT_EQ(object.resets, 1);
        EXPECT_STREQ(object.GetName(), "old");
        EXPECT_EQ(object.m_Value, -321);
        EXPECT_EQ(object.m_Scale, 9.0f);
        EXPECT_EQ(object.m_List, (std::vector<int32_t>{2, 7}));
        EXPECT_EQ(file->GetTypes()[0].m_EqualState, 1);
        // The comparison ran once; the second object of the type is read safely too.
        TestStoredObject& second = Make<TestStoredObject>();
        EXPECT_TRUE(Read(file, second, 11).didSafeRead);
        EXPECT_EQ(second.m_Value, -321);
        EXPECT_EQ(log.Count(), 0u) << log.Text();
    }
}

// With no stored layout the data is streamed on trust, so it has to match the class exactly. No
// tree is handed out, and the type's comparison state stays at -1.
TEST_F(SerializedFileReader, FilesWithoutTypeTreesAreStreamedInTheirByteOrder)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        OpenedFile file(WriteTestSerializedFile(FileOf(CurrentLayout(), 1300, bigEndian, false)));
        ASSERT_EQ(file.Result(), kSerializedFileRead);
        TestStoredObject& object = Make<TestStoredObject>();
        const ReadResult result = Read(file, object);
        EXPECT_FALSE(result.didSafeRead);
        EXPECT_EQ(result.tree, nullptr);
        EXPECT_EQ(object.m_Value, 1234567);
        EXPECT_EQ(object.m_List, (std::vector<int32_t>{3, 1, 4}));
        EXPECT_EQ(file->GetTypes()[0].m_EqualState, -1);
    }
}

TEST_F(SerializedFileReader, ConsumedSizesThatDisagreeWithTheStoredSizeAreReported)
{
    // The stored size claims one byte more than the object's data holds.
    TestSerializedFile model = FileOf(CurrentLayout(), 1300, false, false);
    // Taken from the data before the claim is changed. With n bytes of data, the message must say
    // that n were read and n + 1 expected.
    const uint32_t size = uint32_t(model.objects[0].data.size());
    model.objects[0].byteSize = size + 1;
    {
        LogCapture log;
        OpenedFile file(WriteTestSerializedFile(model));
        ASSERT_EQ(file.Result(), kSerializedFileRead);
        Read(file, Make<TestStoredObject>());
        EXPECT_EQ(MessagesOf(log), "Mismatched serialization in the builtin class 'TestStoredObject'. (Read "
                                       + std::to_string(size) + " bytes but expected " + std::to_string(size + 1)
                                       + " bytes)");
    }
    // A safe read that leaves bytes unread is not an error.
    TestSerializedFile safe = FileOf(OldLayout(), 1300);
    // Four bytes too many would be reported for a streamed read. Here the stored layout differs
    // from the class, so the read is a safe one and must stay silent.
    safe.objects[0].byteSize = uint32_t(safe.objects[0].data.size()) + 4;
    LogCapture log;
    OpenedFile file(WriteTestSerializedFile(safe));
    ASSERT_EQ(file.Result(), kSerializedFileRead);
    EXPECT_TRUE(Read(file, Make<TestStoredObject>()).didSafeRead);
    EXPECT_EQ(log.Count(), 0u) << log.Text();
}

// Reads the same object twice with a stored size four bytes too large: first with no callbacks
// set, then with callbacks that lead from the component to its script. Only the middle of the
// message changes, so both checks share the tail.
TEST_F(SerializedFileReader, ScriptComponentMismatchNamesTheScriptWhenItIsLoaded)
{
    TestSerializedFile model = FileOf(BehaviourLayout(), 114, false, false);
    const uint32_t size = uint32_t(model.objects[0].data.size());
    model.objects[0].byteSize = size + 4;
    OpenedFile file(WriteTestSerializedFile(model));
    ASSERT_EQ(file.Result(), kSerializedFileRead);
    const std::string tail = ". (Read " + std::to_string(size) + " bytes but expected " + std::to_string(size + 4)
                             + " bytes)\nDid you #ifdef TAVLO_EDITOR a section of your serialized properties in any of "
                               "your scripts?";
    {
        LogCapture log;
        Read(file, Make<MonoBehaviour>());
        EXPECT_EQ(MessagesOf(log), "A script behaviour (script unknown or not yet loaded) has a different serialization "
                                   "layout when loading" + tail);
    }
    ScriptingSerializationCallbacks callbacks;
    // Gives the ID of the script, not the script itself. The second callback then receives the
    // script object and supplies its full name.
    callbacks.getScriptInstanceID = [](Object& behaviour) { return static_cast<MonoBehaviour&>(behaviour).m_Script; };
    callbacks.getScriptFullClassName = [](Object& script) {
        return static_cast<MonoScript&>(script).GetScriptFullClassName();
    };
    SetScriptingSerializationCallbacks(callbacks);
    MonoBehaviour& behaviour = Make<MonoBehaviour>();
    MonoScript& script = Make<MonoScript>();
    // The namespace and class name given here come back joined as Game.PlayerController in the
    // expected message.
    script.InitializeAndRegisterScript("", "PlayerController", "Game", "Assembly-CSharp.dll", false);
    // Set before the read because the callback looks at it while the mismatch is being reported.
    // Transfer does not touch m_Script, so the read leaves it in place.
    behaviour.m_Script = script.GetInstanceID();
    LogCapture log;
    Read(file, behaviour);
    // The callbacks are global, so empty ones are put back before the check; later tests then
    // start without them.
    SetScriptingSerializationCallbacks(ScriptingSerializationCallbacks());
    EXPECT_EQ(MessagesOf(log), "A script behaviour (probably Game.PlayerController?) has a different serialization "
                               "layout when loading" + tail);
}

TEST_F(SerializedFileReader, BuiltinResourceObjectsGetHideFlags63)
{
    OpenedFile file(WriteTestSerializedFile(FileOf(CurrentLayout(), 1300)), kTransferIsBuiltinResourcesFile);
    ASSERT_EQ(file.Result(), kSerializedFileRead);
    TestStoredObject& object = Make<TestStoredObject>();
    // 64 lies just outside the expected 63, so the read has to replace the old flags, not add to
    // them.
    object.SetHideFlags(64);
    Read(file, object);
    EXPECT_EQ(object.GetHideFlags(), 63);
    // Checks the same result in the packed word, where the hide flags take seven bits from bit 13
    // up. The old 64 would be bit 19 (0x80000); it must be clear, with the six bits below it
    // (0x7E000) set.
    EXPECT_EQ(object.GetFlagWord() & (0x7Fu << 13), 0x3Fu << 13);
}

// Both objects share type 0 of class 241 in the stored file. Opening gives each one its own new
// type entry of class 240, so the two type indices differ and neither is 0.
TEST_F(SerializedFileReader, RetiredClassesAreRemappedOnOpenEachObjectToAFreshType)
{
    TestSerializedFile model = FileOf(CurrentLayout(), 241);
    // A recognisable hash, so that it can be followed into the new entries.
    model.types[0].typeHash = Hash128(1, 2);
    OpenedFile file(WriteTestSerializedFile(model));
    ASSERT_EQ(file.Result(), kSerializedFileRead);
    EXPECT_EQ(file->GetClassID(10), 240);
    EXPECT_EQ(file->GetClassID(11), 240);
    const auto& objects = file->GetObjects();
    EXPECT_NE(objects[0].second.typeID, objects[1].second.typeID);
    EXPECT_NE(objects[0].second.typeID, 0u);
    // The new entry keeps the stored layout and hash of the one it replaces.
    EXPECT_NE(file->GetTypeTree(10), nullptr);
    EXPECT_EQ(file->GetTypes()[objects[0].second.typeID].m_OldTypeHash, Hash128(1, 2));

    // The last two pairs map to themselves: an ID with no replacement passes through, and so does
    // 240, which is itself the result of a remap.
    const std::pair<int, int> table[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}, {114, 114}, {240, 240}};
    for (const auto& [stored, remapped] : table)
        EXPECT_EQ(RemapClassIDToNewClassID(stored), remapped) << stored;
}

// Class 114 turns into 218 when its script reference has local ID 12000 and points to an external
// known by path or by GUID. The last three cases each change one part of the first and must stay
// 114.
TEST_F(SerializedFileReader, DefaultResourcesTerrainScriptBecomesTheBuiltinTerrain)
{
    struct Case
    {
        const char* what;
        std::string path;
        TavloGUID guid;
        // Counts externals from 1, while 0 means the file itself. The model lists one external, so
        // 2 points past the end.
        int32_t fileIndex;
        int64_t localID;
        int expectedClass;
    };
    const Case cases[] = {
        {"by path", "library/tavlo default resources", TavloGUID(), 1, 12000, 218},
        {"by GUID", "elsewhere", TavloGUID(0, 0, 14, 0), 1, 12000, 218},
        {"another script", "library/tavlo default resources", TavloGUID(), 1, 12001, 114},
        {"this file", "library/tavlo default resources", TavloGUID(), 0, 12000, 114},
        {"no such external", "library/tavlo default resources", TavloGUID(), 2, 12000, 114},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSerializedFile model = FileOf(BehaviourLayout(), 114);
        // Points the type at the only entry of scriptTypes, set on the next line.
        model.types[0].scriptTypeIndex = 0;
        model.scriptTypes = {{c.fileIndex, c.localID}};
        model.externals = {{"", c.guid, 0, c.path}};
        OpenedFile file(WriteTestSerializedFile(model));
        ASSERT_EQ(file.Result(), kSerializedFileRead);
        EXPECT_EQ(file->GetClassID(10), c.expectedClass);
        int classID = 0;
        LocalSerializedObjectIdentifier script;
        MemLabelId label;
        ASSERT_TRUE(file->GetProduceData(10, classID, script, label));
        // A reference to an external the file does not list counts as none.
        EXPECT_EQ(script.localSerializedFileIndex, c.fileIndex == 2 || c.expectedClass == 218 ? -1 : c.fileIndex);
    }
}

// An unknown class does not stop the file from opening. Its object is left out of the checked list
// of IDs, while the unchecked list still has both 10 and 11.
TEST_F(SerializedFileReader, AllFileIDsLeaveOutClassesThatCannotBeProduced)
{
    TestSerializedFile model = FileOf(CurrentLayout(), 1300);
    TestSerializedFile::Type unknown;
    unknown.classID = 31999; // not part of this build
    unknown.tree = StoredLayoutOf(*std::make_unique<CurrentLayout>());
    model.types.push_back(unknown);
    // Moves only object 11 to the unknown type; object 10 keeps type 0.
    model.objects[1].type = 1;
    OpenedFile file(WriteTestSerializedFile(model));
    ASSERT_EQ(file.Result(), kSerializedFileRead);
    dynamic_array<int64_t> ids;
    file->GetAllFileIDs(ids);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 10);
    dynamic_array<int64_t> all;
    file->GetAllFileIDsUnchecked(&all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], 11);
}

TEST_F(SerializedFileReader, OpensAFileOnDiskThroughTheReadThread)
{
    // The runtime may already run the read thread; leave it as found.
    const bool startedHere = GetAsyncReadManager() == nullptr;
    if (startedHere)
        InitializeAsyncReadManager();
    {
        // This inner scope ends before the manager is cleaned up, so the file is released while
        // the read thread still exists.
        TemporaryFolder folder;
        const std::vector<uint8_t> bytes = WriteTestSerializedFile(FileOf(CurrentLayout(), 1300));
        // The length is passed explicitly because the bytes contain zeros, at which a plain C
        // string would end.
        const std::string path =
            folder.WriteFile("level0", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        SerializedFile* file = TAVLO_NEW(SerializedFile, kMemSerialization)();
        ResourceImageGroup images;
        ASSERT_EQ(file->InitializeRead(path, images, 4096, 2, 0), kSerializedFileRead);
        EXPECT_EQ(file->GetPathName(), path);
        TestStoredObject& object = Make<TestStoredObject>();
        bool didSafeRead = true;
        // Passing null for the tree shows that this result is optional.
        file->ReadObject(11, kCreateObjectFromNonMainThread, false, nullptr, &didSafeRead, object);
        EXPECT_FALSE(didSafeRead);
        EXPECT_EQ(object.m_Value, 1234567);
        EXPECT_FALSE(object.IsPersistent());
        // The first Release only undoes this Retain. The second gives up the reference held since
        // creation.
        file->Retain();
        file->Release();
        file->Release();
    }
    if (startedHere)
        CleanupAsyncReadManager();
}
} // namespace
