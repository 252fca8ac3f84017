/*
 * Checks how references between objects are stored, read back, resolved to objects and remapped.
 * Most tests pass a small value or a test object through Write, Read, a type-tree walk or a remap,
 * and compare the result with bytes or text built by hand. FileIdentifierHook takes the place of
 * the persistent manager: it translates identifiers, serves objects and lists the calls made to
 * it, so a test can also prove that nothing was loaded. Objects from ProduceObject live until the
 * test destroys them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

// A named object with references of both kinds, filling its own transfer slots.
class TestReferenceHolder : public NamedObject
{
    TAVLO_DECLARE_OBJECT(TestReferenceHolder, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestReferenceHolder(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~TestReferenceHolder() override { ThreadedCleanup(); }

    // One function serves writing, reading, remapping and the type tree. The order of the calls is
    // the stored layout, so moving a line changes the bytes and the tree that the tests below
    // expect.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Comes first because the base class's name precedes the class's own fields in the stored
        // form.
        Super::Transfer(transfer);
        transfer.Transfer(m_Target, "m_Target");
        // The flags reach the elements too: the type tree shows 0x41 on the nodes below the
        // vector, and a remap reports each element with 0x41.
        transfer.Transfer(m_Strong, "m_Strong", TransferMetaFlags(0x41));
        // Not a reference, so a remap passes over it and it does not turn up among the identifiers
        // the functor has seen.
        transfer.Transfer(m_Count, "m_Count");
    }

    PPtr<Object> m_Target;
    std::vector<PPtr<TestNamedObject>> m_Strong;
    int32_t m_Count = 0;
};

TAVLO_IMPLEMENT_CLASS(TestReferenceHolder, "TestReferenceHolder", "", 1200, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestReferenceHolder)

namespace TransferTest
{
namespace
{
// Builds an object from its registered type and then names it. The result is null if nothing was
// produced, so a caller asserts before using it, and it is the caller who must destroy the object.
template<class T>
T* ProduceObject(const char* name = "")
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (object != nullptr)
        object->SetName(name);
    return object;
}

// Wraps a bare ImmediatePtr so that the stream helpers and a remap have a Transfer to call; the
// value under test is its only field.
struct ImmediateHolder
{
    ImmediatePtr<TestNamedObject> target;
    static const char* GetTypeString() { return "ImmediateHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(target, "target");
    }
};

struct ReferenceValue
{
    PPtr<Object> reference;
    static const char* GetTypeString() { return "ReferenceValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(reference, "reference");
    }
};

// Records each reference it is shown and maps identifiers through a table.
class MappingFunctor : public ReferenceFunctor
{
public:
    // The first matching pair decides, and an identifier missing from the table comes back
    // unchanged, so the null reference 0 stays 0 unless a test maps it.
    int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override
    {
        // Recorded before the lookup, so seen holds the identifiers as they were stored and not
        // the mapped ones.
        seen.emplace_back(instanceID, uint32_t(metaFlags));
        for (const auto& entry : mapping)
            if (entry.first == instanceID)
                return entry.second;
        return instanceID;
    }
    std::vector<std::pair<int, uint32_t>> seen;
    std::vector<std::pair<int, int>> mapping;
};

struct ReferenceList
{
    std::vector<PPtr<Object>> list;
    static const char* GetTypeString() { return "ReferenceList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(list, "list");
    }
};

// Reverses the four bytes that start at the given offset, e.g. 01 02 03 04 becomes 04 03 02 01. It
// works on a copy and leaves the caller's vector alone; at + 3 must lie inside it.
std::vector<uint8_t> Swap32(std::vector<uint8_t> bytes, size_t at)
{
    std::swap(bytes[at], bytes[at + 3]);
    std::swap(bytes[at + 1], bytes[at + 2]);
    return bytes;
}

// A reference takes 12 bytes: a 4-byte file identifier and an 8-byte path identifier. In memory
// form the instance identifier itself goes into the first and 0 into the second. In
// serialized-file form the pair comes from the hook, so 7 is stored as 1 and 107.
TEST(PPtrTest, StoredFormIsFileIDThenPathIDInEachByteOrderAndMode)
{
    FileIdentifierHook hook;
    struct Case
    {
        bool serializedFile;
        bool swap;
        int instanceID;
        int32_t storedFileID;
        int64_t storedPathID;
    } cases[] = {
        {false, false, -12, -12, 0},
        {false, false, 0, 0, 0},
        {false, true, 0x01020304, 0x01020304, 0},
        {true, false, 7, 1, 107},
        {true, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.instanceID << " file " << c.serializedFile << " swap " << c.swap);
        const TransferInstructionFlags flags = c.serializedFile ? kTransferSerializedFile : kNoTransferInstructionFlags;
        ReferenceValue value;
        value.reference.SetInstanceID(c.instanceID);
        std::vector<uint8_t> expected;
        AppendInt32(expected, c.storedFileID);
        AppendInt64(expected, c.storedPathID);
        if (c.swap)
            expected = Swap32(expected, 0); // the path identifier is 0: its reversal is itself
        const std::vector<uint8_t> bytes = c.swap ? Write<true>(value, flags) : Write<false>(value, flags);
        EXPECT_EQ(expected, bytes);

        ReferenceValue back;
        // A leftover value that no case uses, so a read that failed to set the reference could not
        // pass, not even where 0 is expected.
        back.reference.SetInstanceID(12345);
        size_t consumed = 0;
        EXPECT_TRUE(c.swap ? Read<true>(back, bytes, flags, &consumed) : Read<false>(back, bytes, flags, &consumed));
        EXPECT_EQ(12u, consumed);
        EXPECT_EQ(c.instanceID, back.reference.GetInstanceID());
    }
    // Only the two serialized-file cases ask for a translation, first when writing and then when
    // reading. The null reference is translated like any other.
    EXPECT_EQ((std::vector<std::string>{"ToLocal 7", "ToInstance 1 107", "ToLocal 0", "ToInstance 0 0"}), hook.calls);
}

TEST(PPtrTest, InMemoryFormIgnoresThePathIdentifierOnReading)
{
    std::vector<uint8_t> bytes;
    AppendInt32(bytes, -40);
    // A path identifier that is not 0 must make no difference here: the reference still reads as
    // -40.
    AppendInt64(bytes, 0x7777777777LL);
    ReferenceValue value;
    ASSERT_TRUE(Read(value, bytes));
    EXPECT_EQ(-40, value.reference.GetInstanceID());
}

TEST(PPtrTest, VectorCountBeyondTheDataIsRefused)
{
    // Two claimed references but only one stored (12 bytes each).
    std::vector<uint8_t> bytes;
    // Two references need 24 bytes after the count, but only 12 follow.
    AppendInt32(bytes, 2);
    AppendInt32(bytes, -12);
    AppendInt64(bytes, 0);
    ReferenceList holder;
    // Elements present beforehand show that a refused count empties the vector instead of leaving
    // the old contents.
    holder.list.resize(3);
    LogOutput log;
    Read(holder, bytes);
    EXPECT_TRUE(holder.list.empty());
    EXPECT_NE(std::string::npos, log.Take().find("[Invalid element count!]"));
}

TEST(PPtrTest, DereferenceUsesTheTableThenThePersistentManagerAndChecksTheClass)
{
    FileIdentifierHook hook;
    TestNamedObject* named = ProduceObject<TestNamedObject>("named");
    TestReferenceHolder* holder = ProduceObject<TestReferenceHolder>("holder");
    ASSERT_NE(nullptr, named);
    ASSERT_NE(nullptr, holder);

    // The object is in memory, so this reference resolves without the hook. The empty call list
    // further down confirms it.
    PPtr<TestNamedObject> reference(named);
    EXPECT_EQ(named->GetInstanceID(), reference.GetInstanceID());
    EXPECT_EQ(named, reference.GetPtr());
    EXPECT_STREQ("named", reference->GetName());
    EXPECT_TRUE(reference == named);
    EXPECT_TRUE(named == reference);
    EXPECT_TRUE(reference != static_cast<TestNamedObject*>(nullptr));

    // Another class's identifier reads as null without a load.
    PPtr<TestNamedObject> wrongClass(holder->GetInstanceID());
    EXPECT_EQ(nullptr, wrongClass.GetPtr());
    // Tests the object's real class and not the class the reference was declared with, so the
    // holder is found although GetPtr has just returned null.
    EXPECT_EQ(holder, dynamic_pptr_cast<TestReferenceHolder>(wrongClass));

    // Base-class references convert; the object stays the same.
    PPtr<Object> asObject = reference;
    EXPECT_EQ(static_cast<Object*>(named), asObject.GetPtr());
    EXPECT_EQ(reference, asObject.StaticCast<TestNamedObject>());

    // Covers all the dereferences so far: each was either found in memory or turned down for its
    // class, and neither outcome leads to a load.
    EXPECT_TRUE(hook.calls.empty());
    // Not in memory: loaded through the persistent manager; a null reference asks nothing.
    hook.served[55] = named;
    EXPECT_EQ(named, PPtr<TestNamedObject>(55).GetPtr());
    // Nothing is served for 56, so the load is attempted and the result is null.
    EXPECT_EQ(nullptr, PPtr<TestNamedObject>(56).GetPtr());
    EXPECT_EQ(nullptr, PPtr<TestNamedObject>().GetPtr());
    EXPECT_TRUE(PPtr<TestNamedObject>().IsNull());
    // One request for each identifier that was not in memory. The two default-made references add
    // none.
    EXPECT_EQ((std::vector<std::string>{"ReadObject 55", "ReadObject 56"}), hook.calls);

    // References are ordered by their identifiers; neither 3 nor 5 has to name an object, and
    // nothing is dereferenced.
    EXPECT_TRUE(PPtr<Object>(3) < PPtr<Object>(5));
    DestroySingleObject(named);
    DestroySingleObject(holder);
}

TEST(PPtrTest, TypeNamesArePPtrOfTheClassNameAndCommonWhereTheyCan)
{
    // Compares addresses and not text: the name must point into the common string buffer itself.
    EXPECT_EQ(Tavlo::CommonString::BufferBegin + 633, PPtr<Object>::GetTypeString());
    EXPECT_STREQ("PPtr<Object>", PPtr<Object>::GetTypeString());
    EXPECT_STREQ("PPtr<TestNamedObject>", PPtr<TestNamedObject>::GetTypeString());
    // Again an address comparison. Both kinds of reference share one interned name for each class,
    // and interning the same class name again yields the same pointer.
    EXPECT_EQ(PPtr<TestNamedObject>::GetTypeString(), ImmediatePtr<TestNamedObject>::GetTypeString());
    EXPECT_EQ(PPtrDetail::InternPPtrTypeName("TestNamedObject"), PPtr<TestNamedObject>::GetTypeString());
}

TEST(PPtrTest, ObjectTypeTreeComesFromTheClassSlotUnderBase)
{
    TestReferenceHolder* holder = ProduceObject<TestReferenceHolder>();
    ASSERT_NE(nullptr, holder);
    TypeTree tree;
    // Passed as an Object, so the layout has to come from the object's real class. In the text, -1
    // marks a size that varies, as with strings, vectors and whatever contains them, while a
    // reference is always 4 + 8 = 12. Counting from the root as 0, m_Target is node 5, the one
    // whose type name is examined afterwards.
    GenerateTypeTree(*static_cast<Object*>(holder), tree, kNoTransferInstructionFlags);
    // Align marks the string's and the vector's "Array" (0x4000) and their parents (0x8000).
    EXPECT_EQ("TestReferenceHolder Base -1 0x8000\n"
              " string m_Name -1 0x8000\n"
              "  Array Array -1 0x4001\n"
              "   int size 4 0x1\n"
              "   char data 1 0x1\n"
              " PPtr<Object> m_Target 12 0x0\n"
              "  int m_FileID 4 0x1\n"
              "  SInt64 m_PathID 8 0x1\n"
              " vector m_Strong -1 0x8041\n"
              "  Array Array -1 0x4041\n"
              "   int size 4 0x41\n"
              "   PPtr<TestNamedObject> data 12 0x41\n"
              "    int m_FileID 4 0x41\n"
              "    SInt64 m_PathID 8 0x41\n"
              " int m_Count 4 0x0\n",
              DescribeTree(tree));
    // The reference's type name is the common string, stored by offset.
    EXPECT_EQ(TypeTreeNode::kCommonStringBit | 633u, tree.GetNode(5).m_TypeStrOffset);
    DestroySingleObject(holder);
}

TEST(PPtrTest, RemapVisitsEveryReferenceWithItsMetaFlagsAndWritesBackOnlyWhenAsked)
{
    TestReferenceHolder* holder = ProduceObject<TestReferenceHolder>();
    ASSERT_NE(nullptr, holder);
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        // Set anew in each round, so that neither round depends on what the other wrote back.
        holder->m_Target.SetInstanceID(-20);
        holder->m_Strong = {PPtr<TestNamedObject>(-22), PPtr<TestNamedObject>(0)};
        MappingFunctor functor;
        functor.mapping = {{-20, -120}, {-22, -122}};
        RemapPPtrTransfer remap(kNoTransferInstructionFlags, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        // Called through the base class, so the walk must find its way to TestReferenceHolder's
        // own Transfer.
        static_cast<Object*>(holder)->VirtualRedirectTransfer(remap);
        // Each reference is reported in transfer order, the null one included, and the list is the
        // same whether or not results are written back.
        EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{-20, 0u}, {-22, 0x41u}, {0, 0x41u}}), functor.seen);
        // The flags pushed for the nested fields have been popped again when the walk ends.
        EXPECT_EQ(1u, remap.GetMetaFlagDepth());
        EXPECT_EQ(writeBack ? -120 : -20, holder->m_Target.GetInstanceID());
        EXPECT_EQ(writeBack ? -122 : -22, holder->m_Strong[0].GetInstanceID());
        // Reported to the functor but absent from the mapping, so it keeps its value in both
        // rounds.
        EXPECT_EQ(0, holder->m_Strong[1].GetInstanceID());
    }
    DestroySingleObject(holder);
}

TEST(PPtrTest, SlotsWriteAndReadTheNameAndReferencesInBothByteOrders)
{
    TestReferenceHolder* source = ProduceObject<TestReferenceHolder>("m_Name");
    TestReferenceHolder* copy = ProduceObject<TestReferenceHolder>("old");
    ASSERT_NE(nullptr, source);
    source->m_Target.SetInstanceID(-30);
    source->m_Strong = {PPtr<TestNamedObject>(-32)};
    source->m_Count = 0x0A0B0C0D;

    std::vector<uint8_t> expected;
    // The name takes 4 bytes of length, 6 characters and 2 bytes of padding up to a multiple of 4,
    // so m_Target starts at 12. The vector's count follows at 24, its one reference at 28 and
    // m_Count at 40.
    AppendInt32(expected, 6);
    expected.insert(expected.end(), {'m', '_', 'N', 'a', 'm', 'e', 0, 0});
    AppendInt32(expected, -30);
    AppendInt64(expected, 0);
    AppendInt32(expected, 1);
    AppendInt32(expected, -32);
    AppendInt64(expected, 0);
    AppendInt32(expected, 0x0A0B0C0D);
    EXPECT_EQ(expected, Write(*source));
    // These are the offsets of the 32-bit values that differ when reversed. The characters are
    // single bytes, and the path identifiers are 0, which reads the same either way.
    for (size_t at : {size_t(0), size_t(12), size_t(24), size_t(28), size_t(40)})
        expected = Swap32(expected, at);
    EXPECT_EQ(expected, Write<true>(*source));

    // The copy starts out with another name, so a match afterwards can only come from the data.
    ASSERT_TRUE(Read<true>(*copy, expected));
    EXPECT_STREQ("m_Name", copy->GetName());
    // The read name is the common string again, not a heap copy.
    EXPECT_EQ(Tavlo::CommonString::BufferBegin + 427, copy->GetName());
    EXPECT_EQ(-30, copy->m_Target.GetInstanceID());
    ASSERT_EQ(1u, copy->m_Strong.size());
    EXPECT_EQ(-32, copy->m_Strong[0].GetInstanceID());
    EXPECT_EQ(0x0A0B0C0D, copy->m_Count);
    DestroySingleObject(source);
    DestroySingleObject(copy);
}

// Unlike PPtr, an ImmediatePtr finds its object during the read. The cases cover an object in
// memory, one of the wrong class, null, and a load from a file with and without the loading-thread
// bit.
TEST(ImmediatePtrTest, ReadingResolvesAtOnceThreadedOnlyForLoadingThreadFileReads)
{
    FileIdentifierHook hook;
    TestNamedObject* named = ProduceObject<TestNamedObject>("named");
    // In memory but of another class, so a reference to it has to read as null, and without asking
    // for a load.
    TestReferenceHolder* other = ProduceObject<TestReferenceHolder>();
    ASSERT_NE(nullptr, named);
    hook.served[9] = named;
    struct Case
    {
        TransferInstructionFlags flags;
        int32_t fileID;
        int64_t pathID;
        TestNamedObject* expected;
        std::vector<std::string> calls;
    } cases[] = {
        {kNoTransferInstructionFlags, named->GetInstanceID(), 0, named, {}},
        {kNoTransferInstructionFlags, other->GetInstanceID(), 0, nullptr, {}},
        {kNoTransferInstructionFlags, 0, 0, nullptr, {}},
        {kTransferSerializedFile, 1, 109, named, {"ToInstance 1 109", "ReadObject 9"}},
        {kTransferSerializedFile | kTransferLoadingThread, 1, 109, named,
         {"ToInstance 1 109", "PreallocateObjectThreaded 9"}},
        // The loading-thread bit alone is an in-memory read.
        {kTransferLoadingThread, named->GetInstanceID(), 0, named, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << uint32_t(c.flags) << " file " << c.fileID);
        // The hook is shared by all the cases, so its list is emptied to hold the calls of one
        // read only.
        hook.calls.clear();
        std::vector<uint8_t> bytes;
        AppendInt32(bytes, c.fileID);
        AppendInt64(bytes, c.pathID);
        ImmediateHolder holder;
        // The read succeeds even where no object results; a reference that resolves to nothing is
        // not an error.
        ASSERT_TRUE(Read(holder, bytes, c.flags));
        EXPECT_EQ(c.expected, holder.target.GetTarget());
        EXPECT_EQ(c.calls, hook.calls);
    }

    // Writing stores the pointer's identifier, 0 for null.
    ImmediateHolder holder;
    holder.target = named;
    std::vector<uint8_t> expected;
    AppendInt32(expected, named->GetInstanceID());
    AppendInt64(expected, 0);
    EXPECT_EQ(expected, Write(holder));
    DestroySingleObject(named);
    DestroySingleObject(other);
}

TEST(ImmediatePtrTest, RemapWriteBackPointsAtTheObjectOfTheNewIdentifier)
{
    TestNamedObject* first = ProduceObject<TestNamedObject>("first");
    TestNamedObject* second = ProduceObject<TestNamedObject>("second");
    ASSERT_NE(nullptr, second);
    for (bool writeBack : {false, true})
    {
        ImmediateHolder holder;
        holder.target = first;
        MappingFunctor functor;
        // Both objects are in memory, so the new identifier can be turned into a pointer without a
        // load.
        functor.mapping = {{first->GetInstanceID(), second->GetInstanceID()}};
        RemapPPtrTransfer remap(kNoTransferInstructionFlags, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        holder.Transfer(remap);
        // Stops the test if nothing was seen, since the next line reads the first entry.
        ASSERT_EQ(1u, functor.seen.size());
        EXPECT_EQ(first->GetInstanceID(), functor.seen[0].first);
        // An ImmediatePtr holds a pointer, so writing back means looking up the object of the new
        // identifier. Without write-back the functor is still asked, but its answer is dropped.
        EXPECT_EQ(writeBack ? second : first, holder.target.GetTarget());
    }
    DestroySingleObject(first);
    DestroySingleObject(second);
}
} // namespace
} // namespace TransferTest
