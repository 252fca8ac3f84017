/*
 * Exercises the helpers that write an object to bytes, read it back, copy it and collect its
 * references, along with the memory streams for cached blocks. The linked test objects replace
 * waking and consistency checks with counters, so a test can tell whether a helper ran those steps
 * as well as moved the data. The fixture creates these objects through Make and destroys them
 * after each test. An object that a test destroys itself must first be taken out of the fixture's
 * list.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/MemoryCacheReader.h"
#include "Runtime/Persistence/MemoryCacheWriter.h"
#include "Runtime/Persistence/Tests/SerializedFileTestSupport.h"
#include "Runtime/Persistence/TransferUtility.h"

// An object with a strong and a weak reference that counts its wake-ups.
class TestLinkedObject : public NamedObject
{
    TAVLO_DECLARE_OBJECT(TestLinkedObject, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestLinkedObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~TestLinkedObject() override { ThreadedCleanup(); }
    // The base version is not called, so waking a test object has no effect beyond the counter.
    void AwakeFromLoad(AwakeFromLoadMode) override { ++awakes; }
    void CheckConsistency() override { ++checks; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // This flag is the one difference in how the two references are transferred, and
        // CollectPPtrs is expected to follow only the flagged one.
        transfer.Transfer(m_Strong, "m_Strong", kMetaStrongReference);
        transfer.Transfer(m_Weak, "m_Weak");
        // The values come last in the stream, so cutting bytes off the end damages this array
        // first.
        transfer.Transfer(m_Values, "m_Values");
    }

    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    std::vector<float> m_Values;
    int awakes = 0;
    int checks = 0;
};

// Adds no fields, so its data has the same layout as its base's and a refused copy can only be due
// to the type.
class TestOtherLinkedObject : public TestLinkedObject
{
    TAVLO_DECLARE_OBJECT(TestOtherLinkedObject, TestLinkedObject)
public:
    TestOtherLinkedObject(MemLabelIdentifier label, ObjectCreationMode mode) : TestLinkedObject(label, mode) {}
    ~TestOtherLinkedObject() override { ThreadedCleanup(); }
};

// Transfers nothing.
class TestEmptyObject : public EditorExtension
{
    TAVLO_DECLARE_OBJECT(TestEmptyObject, EditorExtension)
public:
    TestEmptyObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~TestEmptyObject() override { ThreadedCleanup(); }
};

TAVLO_IMPLEMENT_CLASS(TestLinkedObject, "TestLinkedObject", "", 1310, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestEmptyObject, "TestEmptyObject", "", 1312, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestLinkedObject)
TAVLO_IMPLEMENT_CLASS(TestOtherLinkedObject, "TestOtherLinkedObject", "", 1311, kClassNone);

namespace
{
class TransferUtility : public LogCaptureTest
{
protected:
    ~TransferUtility() override
    {
        // The list owns the objects, so a pointer left here after its object was destroyed would
        // be destroyed twice.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    template<class T = TestLinkedObject>
    T& Make(const char* name = "", std::vector<float> values = {})
    {
        // T needs SetName and m_Values, which rules out TestEmptyObject.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->SetName(name);
        object->m_Values = std::move(values);
        m_Objects.push_back(object);
        return *object;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(TransferUtility, WriteReadAndWriteAgainGiveTheSameBytes)
{
    TestLinkedObject& source = Make("source", {1.5f, -2.0f, 3.25f});
    source.m_Weak = &source;
    dynamic_array<uint8_t> first;
    WriteObjectToVector(source, first);
    ASSERT_FALSE(first.empty());
    // The vector is expected to be trimmed to the bytes written, with no spare capacity.
    EXPECT_EQ(first.capacity(), first.size());

    TestLinkedObject& copy = Make();
    ReadObjectFromVector(copy, first);
    EXPECT_STREQ(copy.GetName(), "source");
    EXPECT_EQ(copy.m_Values, source.m_Values);
    // Reading only fills the fields. The consistency check and the wake-up belong to the separate
    // completing call, which runs each once.
    EXPECT_EQ(copy.awakes, 0);
    CompletedReadObjectFromVector(copy);
    EXPECT_EQ(copy.checks, 1);
    EXPECT_EQ(copy.awakes, 1);

    dynamic_array<uint8_t> second;
    WriteObjectToVector(copy, second);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size()), 0);
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}

TEST_F(TransferUtility, ReadingPastTheBytesIsReportedAndAnEmptyReadIsSilent)
{
    TestLinkedObject& source = Make("name", {1, 2, 3, 4});
    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(source, bytes);
    // Removes the last two of the four floats while the stored count still says 4, so the read
    // runs past the end.
    bytes.resize_uninitialized(bytes.size() - 8);
    TestLinkedObject& target = Make();
    ReadObjectFromVector(target, bytes);
    EXPECT_NE(m_Log.Text().find("Error while reading serialized data."), std::string::npos) << m_Log.Text();

    m_Log.Clear();
    // Produced directly and destroyed by hand, as it has no place in the fixture's list.
    Object* empty = Object::Produce(TypeOf<TestEmptyObject>(), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(empty, nullptr);
    ReadObjectFromVector(*empty, dynamic_array<uint8_t>());
    DestroySingleObject(empty);
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}

TEST_F(TransferUtility, MemoryStreamsStayBelowTwoGigabytes)
{
    // Regression: block positions are 32-bit signed; a block ending past 2^31 - 1 is refused
    // without growing the array.
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // With 256-byte blocks, 0x7FFFFFFF / 256 is block 8388607, which would end at 8388608 * 256 =
    // 2^31, one past the largest signed 32-bit position.
    EXPECT_FALSE(writer.LockCacheBlock(0x7FFFFFFFu / 256, &begin, &end));
    EXPECT_TRUE(bytes.empty());
    // Block 1 covers bytes 256 to 511, so locking it grows the array to 512 even though block 0
    // was never locked.
    ASSERT_TRUE(writer.LockCacheBlock(1, &begin, &end));
    EXPECT_EQ(bytes.size(), 512u);
    EXPECT_EQ(begin, bytes.data() + 256);
    EXPECT_EQ(end - begin, 256);
    writer.UnlockCacheBlock(1);
    // Completing cuts the array from whole blocks back to the 300 bytes given as written.
    EXPECT_TRUE(writer.CompleteWriting(300));
    EXPECT_EQ(bytes.size(), 300u);
    EXPECT_EQ(writer.GetPathName(), "MemoryStream");

    MemoryCacheReader reader(bytes);
    EXPECT_EQ(reader.GetFileLength(), 300u);
    ASSERT_TRUE(reader.LockCacheBlock(1, &begin, &end));
    // The last block ends with the data, so 44 bytes are available and not 256.
    EXPECT_EQ(end - begin, 300 - 256);
    // The reader works on the array itself, not on a copy, so the array has to outlive it
    // unchanged.
    EXPECT_EQ(reader.GetAddressOfMemory(), bytes.data());
}

TEST_F(TransferUtility, CopySerializedRefusesOtherClassesAndCopiesOnlyWhatDiffers)
{
    TestLinkedObject& source = Make("source", {4, 5});
    TestOtherLinkedObject& other = Make<TestOtherLinkedObject>("other", {9});
    CopySerialized(source, other);
    EXPECT_EQ(MessagesOf(m_Log), "Source and Destination Types do not match");
    EXPECT_STREQ(other.GetName(), "other");
    EXPECT_EQ(other.m_Values, std::vector<float>{9});
    EXPECT_EQ(other.awakes, 0);

    m_Log.Clear();
    // Equal content in a separate object: neither counter may move, which shows that the copy was
    // skipped altogether.
    TestLinkedObject& same = Make("source", {4, 5});
    CopySerializedIfDifferent(source, same);
    EXPECT_EQ(same.awakes, 0);
    EXPECT_EQ(same.checks, 0);

    TestLinkedObject& different = Make("different", {4});
    CopySerializedIfDifferent(source, different);
    EXPECT_STREQ(different.GetName(), "source");
    EXPECT_EQ(different.m_Values, source.m_Values);
    EXPECT_EQ(different.checks, 1);
    EXPECT_EQ(different.awakes, 1);
    EXPECT_EQ(m_Log.Count(), 0u) << m_Log.Text();
}

TEST_F(TransferUtility, CollectPPtrsFollowsStrongReferencesOnceThroughCycles)
{
    TestLinkedObject& a = Make("a");
    TestLinkedObject& b = Make("b");
    TestLinkedObject& c = Make("c");
    TestLinkedObject& weakOnly = Make("weak");
    TestLinkedObject& self = Make("self");
    a.m_Strong = &b;
    b.m_Strong = &c;
    c.m_Strong = &a; // a strong cycle
    a.m_Weak = &weakOnly;
    weakOnly.m_Strong = &self;
    self.m_Strong = &self;

    std::set<int> ids;
    // Starting at b, the walk goes to c, then a, and stops on meeting b again. The object that a
    // refers to weakly is left out, and so is what lies behind it.
    CollectPPtrs(b, ids);
    EXPECT_EQ(ids, (std::set<int>{a.GetInstanceID(), b.GetInstanceID(), c.GetInstanceID()}));

    std::vector<Object*> objects;
    CollectPPtrs(self, objects);
    EXPECT_EQ(objects, std::vector<Object*>{&self});

    // A strong reference to an object that no longer exists is ignored.
    TestLinkedObject& gone = Make("gone");
    // Taken off the fixture's list before being destroyed by hand; this works because Make has
    // just appended it.
    m_Objects.pop_back();
    weakOnly.m_Strong = &gone;
    // The ID must be read while the object still exists.
    const int goneID = gone.GetInstanceID();
    DestroySingleObject(&gone);
    std::set<int> afterDestroy;
    CollectPPtrs(weakOnly, afterDestroy);
    EXPECT_EQ(afterDestroy, std::set<int>{weakOnly.GetInstanceID()});
    EXPECT_EQ(afterDestroy.count(goneID), 0u);

    std::vector<Object*> ordered;
    CollectPPtrs(c, ordered);
    ASSERT_EQ(ordered.size(), 3u);
    // The result is sorted by instance ID, not by the order of the walk, which began at c.
    EXPECT_LT(ordered[0]->GetInstanceID(), ordered[1]->GetInstanceID());
    EXPECT_LT(ordered[1]->GetInstanceID(), ordered[2]->GetInstanceID());
}
} // namespace
