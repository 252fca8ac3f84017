/*
 * Turns plain value-and-reference records into the bytes of a serialized file and gives a test its
 * own global persistent manager. WritePersistentTestFile streams each record through StoredLayout,
 * gathers the results in a TestSerializedFile and has that written out; the fixture then stores
 * the bytes in its temporary folder. The constructor replaces the global manager and the
 * destructor puts a new one back, so the order of teardown matters. g_PersistentAwakes is shared
 * by all tests and is emptied when a fixture is built.
 */
#include "Runtime/Persistence/Tests/PersistentManagerTestSupport.h"

#include <string>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

std::vector<AwakeRecord> g_PersistentAwakes;
// Must be set before a load starts, because Transfer looks it up in the middle of reading the
// object.
int TestDereferencingObject::s_Target = 0;

// The numbers 1360 to 1362 repeat the header's class identifier enum. Files store the enum's
// value, so the two must agree for an object to be created as its class.
TAVLO_IMPLEMENT_CLASS(TestPersistentObject, "TestPersistentObject", "", 1360, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestPersistentObject)
TAVLO_IMPLEMENT_CLASS(TestEarlyPersistentObject, "TestEarlyPersistentObject", "", 1361, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestDereferencingObject, "TestDereferencingObject", "", 1362, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestDereferencingObject)

namespace
{
// The stored form of both test classes.
struct StoredReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

struct StoredLayout
{
    int32_t value = 0;
    StoredReference ref;
    StoredReference immediate;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Order and widths must match Transfer of the test classes: without type trees the reader
        // has only the position of the bytes to go by, not the names.
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(ref, "m_Ref");
        transfer.Transfer(immediate, "m_Immediate");
    }
};
} // namespace

std::vector<uint8_t> WritePersistentTestFile(const std::vector<StoredObject>& objects,
                                             const std::vector<std::string>& externals)
{
    TestSerializedFile file;
    file.hasTypeTrees = false;
    std::vector<int32_t> classes;
    for (const StoredObject& stored : objects)
    {
        // Types are shared between objects of one class. Both lists grow together, so an index
        // into classes is also the index into file.types: classes 1360, 1361, 1360 give two types
        // and the indexes 0, 1, 0.
        int32_t typeIndex = -1;
        for (size_t i = 0; i < classes.size(); ++i)
        {
            if (classes[i] == stored.classID)
                typeIndex = int32_t(i);
        }
        if (typeIndex == -1)
        {
            typeIndex = int32_t(classes.size());
            classes.push_back(stored.classID);
            TestSerializedFile::Type type;
            type.classID = stored.classID;
            file.types.push_back(type);
        }
        StoredLayout layout;
        layout.value = stored.value;
        layout.ref.fileID = stored.ref.localSerializedFileIndex;
        layout.ref.pathID = stored.ref.localIdentifierInFile;
        layout.immediate.fileID = stored.immediate.localSerializedFileIndex;
        layout.immediate.pathID = stored.immediate.localIdentifierInFile;
        TestSerializedFile::Object object;
        object.pathID = stored.localID;
        object.type = typeIndex;
        object.data = WriteStreamed<false>(layout);
        file.objects.push_back(object);
    }
    for (const std::string& path : externals)
    {
        TestSerializedFile::External external;
        external.path = path;
        file.externals.push_back(external);
    }
    return WriteTestSerializedFile(file);
}

PersistentManagerTest::PersistentManagerTest()
{
    if (PersistentManager* previous = GetPersistentManagerPtr())
        TAVLO_DELETE(previous, kMemManager);
    InitPathNamePersistentManager();
    m_Manager = GetPersistentManagerPtr();
    // Awakes recorded by an earlier test would otherwise count towards this one.
    g_PersistentAwakes.clear();
}

PersistentManagerTest::~PersistentManagerTest()
{
    // An object the test has already destroyed is no longer found by its identifier and is
    // skipped.
    for (int instanceID : m_Tracked)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            DestroySingleObject(object);
    }
    TAVLO_DELETE(m_Manager, kMemManager);
    // The manager takes the standard converters with it; later tests read with them.
    InitializeStdConverters<SafeBinaryRead>();
    // Leaves a global manager for code that runs after this test; the next fixture deletes it in
    // its constructor.
    InitPathNamePersistentManager();
}

std::string PersistentManagerTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The string is built from a range, so zero bytes inside the file are kept.
    return m_Folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

TestPersistentObject* PersistentManagerTest::Loaded(const std::string& path, int64_t localID)
{
    return dynamic_pptr_cast<TestPersistentObject>(Object::IDToPointer(InstanceID(path, localID)));
}
