#pragma once
// Stored objects for the persistent manager's tests: a class with a value, a plain reference and a
// holding reference (which preallocates its target on the loading thread), files of such objects
// written to a temporary folder, and a fixture that gives each test a manager of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/Tests/SerializedFileTestSupport.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/TemporaryFolder.h"

// Awakes on the main thread, in order; the tests read it there.
struct AwakeRecord
{
    int instanceID;
    AwakeFromLoadMode mode;
};
extern std::vector<AwakeRecord> g_PersistentAwakes;

class TestPersistentObject : public Object
{
    TAVLO_DECLARE_OBJECT(TestPersistentObject, Object)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestPersistentObject(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestPersistentObject() override { ThreadedCleanup(); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        g_PersistentAwakes.push_back({GetInstanceID(), mode});
        ++awakes;
    }
    void AwakeFromLoadThreaded() override { threadedAwakes.fetch_add(1, std::memory_order_relaxed); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Ref, "m_Ref");
        transfer.Transfer(m_Immediate, "m_Immediate");
    }

    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
    ImmediatePtr<Object> m_Immediate;
    int awakes = 0;
    std::atomic<int> threadedAwakes{0};
};

// Awoken in group 0 when the test sets its custom group.
class TestEarlyPersistentObject : public TestPersistentObject
{
    TAVLO_DECLARE_OBJECT(TestEarlyPersistentObject, TestPersistentObject)
public:
    TestEarlyPersistentObject(MemLabelIdentifier label, ObjectCreationMode mode) : TestPersistentObject(label, mode) {}
    ~TestEarlyPersistentObject() override { ThreadedCleanup(); }
};

// Dereferences s_Target while it is being read.
class TestDereferencingObject : public Object
{
    TAVLO_DECLARE_OBJECT(TestDereferencingObject, Object)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestDereferencingObject(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestDereferencingObject() override { ThreadedCleanup(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Ref, "m_Ref");
        transfer.Transfer(m_Immediate, "m_Immediate");
        if (transfer.IsReading() && transfer.NeedsInstanceIDRemapping())
        {
            m_Attempted = true;
            m_Dereferenced = ReadObjectFromPersistentManager(s_Target);
        }
    }

    static int s_Target;
    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
    ImmediatePtr<Object> m_Immediate;
    bool m_Attempted = false;
    Object* m_Dereferenced = nullptr;
};

enum : int
{
    kTestPersistentObjectClassID = 1360,
    kTestEarlyPersistentObjectClassID = 1361,
    kTestDereferencingObjectClassID = 1362
};

// One stored object: class, value, and the two references as the file stores them.
struct StoredObject
{
    int64_t localID = 0;
    int32_t classID = kTestPersistentObjectClassID;
    int32_t value = 0;
    LocalSerializedObjectIdentifier ref{};
    LocalSerializedObjectIdentifier immediate{};
};

// A file without type trees (read streamed) of the objects, referencing the given paths.
std::vector<uint8_t> WritePersistentTestFile(const std::vector<StoredObject>& objects,
                                             const std::vector<std::string>& externals = {});

// Gives the test a manager of its own (the previous one is deleted); objects it tracks are
// destroyed before the manager goes, and the standard converters come back afterwards.
class PersistentManagerTest : public TemporaryFolderTest
{
protected:
    PersistentManagerTest();
    ~PersistentManagerTest() override;

    PersistentManager& Manager() { return *m_Manager; }
    // Writes the file into the test's folder; its absolute path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // The object of path's local identifier in the instance-identifier table, if any.
    TestPersistentObject* Loaded(const std::string& path, int64_t localID);
    int InstanceID(const std::string& path, int64_t localID)
    {
        return m_Manager->GetInstanceIDFromPathAndFileID(path, localID);
    }
    // Destroyed at the end of the test (when still alive).
    void Track(int instanceID) { m_Tracked.push_back(instanceID); }

    PersistentManager* m_Manager;
    std::vector<int> m_Tracked;
};
