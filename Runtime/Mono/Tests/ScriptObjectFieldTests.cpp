// Nested serializable objects in script fields and the serialization callbacks, in every kind.
#include <algorithm>
#include <optional>

#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ScriptObjectFieldTest : public ScriptFieldTest
{
protected:
    MonoObject* Fresh(const char* className)
    {
        MonoObject* instance = New(className);
        Invoke(instance, "ResetCounts");
        return instance;
    }
    std::string Text(MonoObject* instance, const char* method)
    {
        return MonoStringToCpp(reinterpret_cast<MonoString*>(Invoke(instance, method)));
    }
    // OnBeforeSerialize, OnAfterDeserialize of the outer class; constructions, before and after of
    // the nested class.
    std::string Counts(MonoObject* instance) { return Text(instance, "Counts"); }
    std::string Values(MonoObject* instance) { return Text(instance, "Values"); }
    // Depth, name and type of every node below the root.
    static std::vector<std::string> Nodes(const TypeTree& tree)
    {
        std::vector<std::string> nodes;
        for (size_t i = 1; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeIterator it(&tree, i);
            nodes.push_back(std::to_string(int(it.GetNode()->m_Depth)) + " " + it.Name() + " " + it.Type());
        }
        return nodes;
    }
};

TEST_F(ScriptObjectFieldTest, EachKindRunsOnlyItsOwnCallbacks)
{
    MonoObject* source = Fresh("ObjectFields");
    Invoke(source, "Fill");
    ASSERT_EQ("0,0,1,0,0", Counts(source));

    const std::vector<uint8_t> bytes = Write(source);
    EXPECT_EQ("1,0,1,1,0", Counts(source));
    // first, inner.value, embedded.a, embedded.seen, last, throwing (padded)
    Bytes expected;
    expected.Put<int32_t>(1).Put<int32_t>(42).Put<int32_t>(5).Put<int32_t>(0).Put<int32_t>(9).Put<uint8_t>(0).Zeros(3);
    EXPECT_EQ(expected.data, bytes);

    StoredTree(source);
    EXPECT_EQ("1,0,1,1,0", Counts(source));

    MonoObject* copy = Fresh("ObjectFields");
    EXPECT_EQ(bytes.size(), Read(bytes, copy));
    // The copy's constructor made no nested object; reading filled the null field.
    EXPECT_EQ("0,1,1,0,1", Counts(copy));
    // The struct's callback ran on the struct inside the object.
    EXPECT_EQ("1,42,5,105,9", Values(copy));

    MonoObject* swapped = Fresh("ObjectFields");
    Bytes reversed;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        for (int b = 3; b >= 0; --b)
            reversed.Put<uint8_t>(bytes[i + size_t(b)]);
    // The bool's padding is not swapped: it is a single byte followed by three of padding.
    reversed.data[20] = bytes[20];
    reversed.data[23] = 0;
    EXPECT_EQ(bytes.size(), Read<true>(reversed.data, swapped));
    EXPECT_EQ("1,42,5,105,9", Values(swapped));
    EXPECT_EQ("0,1,1,0,1", Counts(swapped));

    MonoObject* safe = Fresh("ObjectFields");
    SafeRead(bytes, StoredTree(source), safe);
    EXPECT_EQ("1,42,5,105,9", Values(safe));
    // StoredTree ran on source and made no calls; the safe read ran the after-reading ones.
    EXPECT_EQ("0,1,1,0,1", Counts(safe));
}

TEST_F(ScriptObjectFieldTest, WritingAndDescribingFillANullNestedClassFieldWithAConstructedInstance)
{
    for (const bool describe : {false, true})
    {
        SCOPED_TRACE(describe);
        MonoObject* instance = Fresh("ObjectFields");
        ASSERT_EQ("0,null,0,0,0", Values(instance));
        if (describe)
            StoredTree(instance);
        else
            Write(instance);
        // The default value of the constructed instance is what was written.
        EXPECT_EQ("0,7,0,0,0", Values(instance));
        EXPECT_EQ(describe ? "0,0,1,0,0" : "1,0,1,1,0", Counts(instance));
    }
}

TEST_F(ScriptObjectFieldTest, TheTypeTreeNestsTheObjectUnderItsFieldTypedByItsClass)
{
    const TypeTree tree = StoredTree(Fresh("ObjectFields"));
    const std::vector<std::string> nodes = Nodes(tree);
    const std::vector<std::string> expected = {
        "1 first int", "1 inner CountedInner", "2 value int", "1 embedded CallbackStruct",
        "2 a int",     "2 seen int",           "1 last int",  "1 throwing UInt8"};
    EXPECT_EQ(expected, nodes);
}

TEST_F(ScriptObjectFieldTest, AThrowingCallbackIsLoggedAndTheTransferGoesOn)
{
    MonoObject* source = Fresh("ObjectFields");
    Invoke(source, "Fill");
    *reinterpret_cast<bool*>(Field(source, "throwing")) = true;
    std::vector<uint8_t> bytes;
    {
        LogCapture log;
        bytes = Write(source);
        EXPECT_NE(std::string::npos, log.Text().find("before")) << log.Text();
    }
    MonoObject* copy = Fresh("ObjectFields");
    {
        LogCapture log;
        Read(bytes, copy);
        EXPECT_NE(std::string::npos, log.Text().find("after")) << log.Text();
    }
    EXPECT_EQ("1,42,5,105,9", Values(copy));
}

// A list of classes with a null entry, an array of structs and a list of classes holding strings.
Bytes FilledCollections()
{
    Bytes bytes;
    bytes.Put<int32_t>(2).Put<int32_t>(10).Put<float>(1.5F).Put<int32_t>(3).Put<float>(0.0F);
    bytes.Put<int32_t>(2).Put<int32_t>(1).Put<int32_t>(2).Put<int32_t>(3).Put<int32_t>(4);
    bytes.Put<int32_t>(1).Put<int32_t>(2).Put<uint8_t>('a').Put<uint8_t>('b').Zeros(2);
    bytes.Put<int32_t>(77);
    return bytes;
}

TEST_F(ScriptObjectFieldTest, CollectionsOfObjectsWriteCountThenElementsAndFillNullEntries)
{
    MonoObject* source = New("ObjectCollections");
    Invoke(source, "Fill");
    const std::vector<uint8_t> bytes = Write(source);
    EXPECT_EQ(FilledCollections().data, bytes);
    // The null entry now holds the default instance that was written.
    EXPECT_EQ("10/15;3/0;|1/2;3/4;|ab;|77", Values(source));

    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        MonoObject* copy = New("ObjectCollections");
        if (swapped)
        {
            Bytes reversed;
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
                for (int b = 3; b >= 0; --b)
                    reversed.Put<uint8_t>(bytes[i + size_t(b)]);
            // The string's characters and padding are bytes: they keep their order.
            std::memcpy(reversed.data.data() + 48, bytes.data() + 48, 4);
            EXPECT_EQ(bytes.size(), Read<true>(reversed.data, copy));
        }
        else
            EXPECT_EQ(bytes.size(), Read(bytes, copy));
        EXPECT_EQ("10/15;3/0;|1/2;3/4;|ab;|77", Values(copy));
    }
}

TEST_F(ScriptObjectFieldTest, ReadersKeepElementObjectsOfAnEqualCountAndMakeAnExactArrayOtherwise)
{
    MonoObject* source = New("ObjectCollections");
    Invoke(source, "Fill");
    const std::vector<uint8_t> bytes = Write(source);
    const TypeTree tree = StoredTree(source);

    for (const bool safe : {false, true})
    {
        SCOPED_TRACE(safe);
        MonoObject* target = New("ObjectCollections");
        Invoke(target, "Fill");
        const ArrayInfo before = ListField(target, "items");
        ASSERT_EQ(2, before.count);
        MonoObject* first = *Scripting::GetScriptingArrayObjectElementImpl(before.array, 0);
        *reinterpret_cast<int32_t*>(Field(first, "n")) = -5;
        safe ? SafeRead(bytes, tree, target) : (void)Read(bytes, target);
        const ArrayInfo after = ListField(target, "items");
        EXPECT_EQ(before.array, after.array);
        EXPECT_EQ(first, *Scripting::GetScriptingArrayObjectElementImpl(after.array, 0));
        EXPECT_EQ("10/15;3/0;|1/2;3/4;|ab;|77", Values(target));

        // One element stored for a list of two: a new backing array of exactly one.
        Bytes one;
        one.Put<int32_t>(1).Put<int32_t>(8).Put<float>(2.0F).Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(5);
        if (safe)
        {
            MonoObject* shorter = New("ObjectCollections");
            Read(one.data, shorter);
            SafeRead(Write(shorter), StoredTree(shorter), target);
        }
        else
            Read(one.data, target);
        const ArrayInfo shrunk = ListField(target, "items");
        EXPECT_NE(before.array, shrunk.array);
        EXPECT_EQ(1, shrunk.count);
        EXPECT_EQ(1u, scripting_array_length(shrunk.array));
        EXPECT_EQ("8/20;|||5", Values(target));
    }
}

TEST_F(ScriptObjectFieldTest, ElementsMoveOnlyTheirStoredFieldsAndReadingInPlaceKeepsTheOthers)
{
    MonoObject* source = New("RawRuns");
    int seed = 1;
    void* arguments[] = {&seed};
    Invoke(source, "Fill", arguments, 1);
    Bytes expected;
    expected.Put<int32_t>(2).Put<int32_t>(1).Put<float>(1.5F).Put<int32_t>(2).Put<float>(2.5F);
    expected.Put<int32_t>(2).Put<int32_t>(11).Put<int32_t>(21).Put<int32_t>(12).Put<int32_t>(22);
    EXPECT_EQ(expected.data, Write(source));

    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        // Into new arrays and objects, then into the same ones again (equal counts: read in place).
        MonoObject* target = New("RawRuns");
        Bytes reversed;
        for (size_t i = 0; i + 4 <= expected.data.size(); i += 4)
            for (int b = 3; b >= 0; --b)
                reversed.Put<uint8_t>(expected.data[i + size_t(b)]);
        const std::vector<uint8_t>& bytes = swapped ? reversed.data : expected.data;
        EXPECT_EQ(bytes.size(), swapped ? Read<true>(bytes, target) : Read(bytes, target));
        EXPECT_EQ("1/15/0;2/25/0;|11/0/21;12/0/22;", Values(target));
        seed = 5;
        Invoke(target, "Fill", arguments, 1);
        const ArrayInfo before = ListField(target, "skipping");
        EXPECT_EQ(bytes.size(), swapped ? Read<true>(bytes, target) : Read(bytes, target));
        EXPECT_EQ(before.array, ListField(target, "skipping").array);
        EXPECT_EQ("1/15/90;2/25/91;|11/80/21;12/81/22;", Values(target));
    }

    // Data cut short inside the second element of an int and a float: the first is read whole, the
    // second's int too, the rest is zeros.
    MonoObject* cut = New("ObjectCollections");
    Bytes shorter;
    shorter.Put<int32_t>(2).Put<int32_t>(10).Put<float>(1.5F).Put<int32_t>(8);
    LogCapture log;
    Read(shorter.data, cut);
    EXPECT_EQ("10/15;8/0;|||0", Values(cut));
    EXPECT_NE(std::string::npos, log.Text().find("[Position out of bounds!]")) << log.Text();
}

// Elements moved as raw blocks straight between the objects and the stream's blocks: with 20-byte
// elements after the 4-byte count, the writer's 256-byte blocks end inside elements, the reader's
// 64-byte blocks both inside one and exactly after the third.
TEST_F(ScriptObjectFieldTest, ElementObjectsAcrossBlockEndsMoveWholeAndNullOnesAreFilled)
{
    constexpr int kCount = 50;
    const auto element = [](const ArrayInfo& list, int k) {
        return *Scripting::GetScriptingArrayObjectElementImpl(list.array, k);
    };
    const auto itemField = [&](const ArrayInfo& list, int k) {
        return *reinterpret_cast<int32_t*>(Field(element(list, k), "i"));
    };
    const auto expectedBytes = [](std::initializer_list<int> nulls) {
        Bytes bytes;
        bytes.Put<int32_t>(kCount);
        for (int k = 0; k < kCount; ++k)
        {
            if (std::find(nulls.begin(), nulls.end(), k) != nulls.end())
                bytes.Zeros(20);
            else
                bytes.Put<int32_t>(k).Put<float>(float(k) * 0.5F).Put<float>(float(k)).Put<float>(float(-k)).Put<float>(
                    1.0F);
        }
        return bytes.data;
    };
    MonoObject* source = New("BenchItems");
    int count = kCount;
    void* arguments[] = {&count};
    Invoke(source, "Make", arguments, 1);
    const ArrayInfo list = ListField(source, "items");
    ASSERT_EQ(kCount, list.count);
    for (const int k : {0, 7, kCount - 1})
        *Scripting::GetScriptingArrayObjectElementImpl(list.array, k) = nullptr;

    // The writer fills the null elements with constructed ones (zeros) and writes those.
    const std::vector<uint8_t> written = Write(source);
    EXPECT_EQ(expectedBytes({0, 7, kCount - 1}), written);
    for (const int k : {0, 7, kCount - 1})
        EXPECT_NE(nullptr, element(list, k)) << k;

    // Into a new list (every element constructed while reading), and back out unchanged.
    MonoObject* copy = New("BenchItems");
    EXPECT_EQ(written.size(), Read(written, copy));
    EXPECT_EQ(written, Write(copy));

    // Into the same objects in place: the other values land, the array and its elements are kept.
    MonoObject* other = New("BenchItems");
    Invoke(other, "Make", arguments, 1);
    const std::vector<uint8_t> otherBytes = Write(other);
    EXPECT_EQ(expectedBytes({}), otherBytes);
    const ArrayInfo before = ListField(copy, "items");
    MonoObject* middle = element(before, 25);
    EXPECT_EQ(otherBytes.size(), Read(otherBytes, copy));
    const ArrayInfo after = ListField(copy, "items");
    EXPECT_EQ(before.array, after.array);
    EXPECT_EQ(middle, element(after, 25));
    for (const int k : {0, 3, 6, 7, kCount - 1})
        EXPECT_EQ(k, itemField(after, k)) << k;
    EXPECT_EQ(otherBytes, Write(copy));
}

TEST_F(ScriptObjectFieldTest, ASafeReadOfDataWithoutTheCollectionsLeavesThemAsTheyWere)
{
    // Stored by another class: none of the target's fields are in the tree.
    MonoObject* other = New("RawRuns");
    int seed = 1;
    void* arguments[] = {&seed};
    Invoke(other, "Fill", arguments, 1);
    MonoObject* target = New("ObjectCollections");
    Invoke(target, "Fill");
    const ArrayInfo before = ListField(target, "items");
    SafeRead(Write(other), StoredTree(other), target);
    EXPECT_EQ(before.array, ListField(target, "items").array);
    EXPECT_EQ(before.count, ListField(target, "items").count);
    EXPECT_EQ("10/15;null;|1/2;3/4;|ab;|77", Values(target));
}

TEST_F(ScriptObjectFieldTest, StoredCountsTheDataCannotHoldLeaveTheListEmptyInEveryReader)
{
    MonoObject* source = New("ObjectCollections");
    Invoke(source, "Fill");
    const TypeTree tree = StoredTree(source);
    enum
    {
        kStreamed,
        kSwapped,
        kSafe
    };
    for (const int32_t count : {-1, 0x7FFFFFFF})
    {
        for (const int reader : {kStreamed, kSwapped, kSafe})
        {
            SCOPED_TRACE(testing::Message() << count << " reader " << reader);
            Bytes bytes = FilledCollections();
            std::memcpy(bytes.data.data(), &count, 4);
            if (reader == kSwapped)
            {
                // Every stored value there is four bytes wide but the two characters and their padding.
                for (size_t i = 0; i + 4 <= bytes.data.size(); i += 4)
                    if (i != 48)
                        std::reverse(bytes.data.begin() + std::ptrdiff_t(i),
                                     bytes.data.begin() + std::ptrdiff_t(i + 4));
            }
            MonoObject* target = New("ObjectCollections");
            Invoke(target, "Fill");
            LogCapture log;
            if (reader == kSafe)
                SafeRead(bytes.data, tree, target);
            else if (reader == kSwapped)
                Read<true>(bytes.data, target);
            else
                Read(bytes.data, target);
            const ArrayInfo items = ListField(target, "items");
            ASSERT_NE(nullptr, items.array);
            EXPECT_EQ(0, items.count);
            EXPECT_EQ(0u, scripting_array_length(items.array));
            EXPECT_EQ(1u, log.Count()) << log.Text();
            EXPECT_NE(std::string::npos, log.Text().find("[Invalid element count!]")) << log.Text();
        }
    }
}

TEST_F(ScriptObjectFieldTest, CountsOfElementsThatStoreNothingAreBoundedByOneLimitInBothReaders)
{
    // A list of field-less elements was refused by the safe reader whatever its count (none fit in
    // the bytes left), and the streamed reader bounded it not at all (4 bytes made 20 million objects).
    MonoObject* source = New("EmptyCollections");
    int three = 3;
    void* arguments[] = {&three};
    Invoke(source, "Fill", arguments, 1);
    const std::vector<uint8_t> written = Write(source);
    EXPECT_EQ(Bytes().Put<int32_t>(3).Put<int32_t>(77).data, written);
    const TypeTree tree = StoredTree(source);
    const int32_t limit = CachedReader::kMaxCountOfElementsStoringNothing;
    const struct
    {
        int32_t count;
        bool sound;
    } cases[] = {{3, true}, {0, true}, {limit, true}, {limit + 1, false}, {20000000, false}, {0x7FFFFFFF, false}};
    for (const auto& c : cases)
    {
        for (const bool safe : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.count << (safe ? " safe" : " streamed"));
            const std::vector<uint8_t> bytes = Bytes().Put<int32_t>(c.count).Put<int32_t>(77).data;
            MonoObject* target = New("EmptyCollections");
            int one = 1;
            void* fill[] = {&one};
            Invoke(target, "Fill", fill, 1);
            LogCapture log;
            safe ? SafeRead(bytes, tree, target) : (void)Read(bytes, target);
            const ArrayInfo list = ListField(target, "empties");
            ASSERT_NE(nullptr, list.array);
            if (c.sound)
            {
                EXPECT_EQ(c.count, list.count);
                EXPECT_EQ(uint32_t(c.count), scripting_array_length(list.array));
                EXPECT_EQ(std::to_string(c.count) + "|77", Values(target));
                EXPECT_EQ(0u, log.Count()) << log.Text();
            }
            else
            {
                EXPECT_EQ(0, list.count);
                EXPECT_EQ(0u, scripting_array_length(list.array));
                EXPECT_EQ(1u, log.Count()) << log.Text();
                EXPECT_NE(std::string::npos, log.Text().find("is corrupted! Remove it and launch tavlo again!\n"
                                                             "[Invalid element count!]"))
                    << log.Text();
            }
        }
    }
}

TEST_F(ScriptObjectFieldTest, ACollectionOfObjectsIsTypedByItsElementClassDownToTheElementNode)
{
    const TypeTree tree = StoredTree(New("ObjectCollections"));
    const std::vector<std::string> nodes = Nodes(tree);
    const std::vector<std::string> expected = {
        "1 items ListItem", "2 Array Array", "3 size int", "3 data ListItem", "4 n int",    "4 f float",
        "1 pairs Pair",     "2 Array Array", "3 size int", "3 data Pair",     "4 x int",    "4 y int",
        "1 named Item",     "2 Array Array", "3 size int", "3 data Item",     "4 s string", "5 Array Array",
        "6 size int",       "6 data char",   "1 tail int"};
    EXPECT_EQ(expected, nodes);
}

// Records the identifiers visited with their meta flags; answers each with itself, or with one
// answer for all when given one.
class RecordingFunctor : public ReferenceFunctor
{
public:
    std::vector<int> seen;
    std::vector<uint32_t> flags;
    std::optional<int> answer;
    int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(uint32_t(metaFlags));
        return answer.value_or(instanceID);
    }
};

TEST_F(ScriptObjectFieldTest, TheRemapperVisitsNestedReferencesAndRunsTheAfterCallbackOnlyWhenWritingBack)
{
    GameObject* native = MonoCreateGameObject("target");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(native);
    MonoObject* instance = Fresh("RemapCallbacks");
    void* arguments[] = {wrapper};
    Invoke(instance, "Fill", arguments, 1);
    MonoObject* list = *reinterpret_cast<MonoObject**>(Field(instance, "holders"));
    const ArrayInfo before = ListField(instance, "holders");

    RecordingFunctor functor;
    RemapPPtrTransfer remapper(kNoTransferInstructionFlags, false);
    remapper.SetGenerateIDFunctor(&functor);
    TransferScriptingObject(remapper, instance, scripting_object_get_class(instance), nullptr);
    // The null nested field (filled) and the null list entry (replaced) reach the functor as 0.
    EXPECT_EQ((std::vector<int>{0, 0, native->GetInstanceID()}), functor.seen);
    EXPECT_EQ("1,0", Counts(instance));
    EXPECT_NE(nullptr, *reinterpret_cast<MonoObject**>(Field(instance, "holder")));
    const ArrayInfo after = ListField(instance, "holders");
    EXPECT_EQ(list, *reinterpret_cast<MonoObject**>(Field(instance, "holders")));
    EXPECT_EQ(before.array, after.array);
    EXPECT_NE(nullptr, *Scripting::GetScriptingArrayObjectElementImpl(after.array, 0));
    MonoObject* second = *Scripting::GetScriptingArrayObjectElementImpl(after.array, 1);
    EXPECT_EQ(wrapper, *reinterpret_cast<MonoObject**>(Field(second, "target")));

    RemapPPtrTransfer writeBack(kNoTransferInstructionFlags, true);
    writeBack.SetGenerateIDFunctor(&functor);
    TransferScriptingObject(writeBack, instance, scripting_object_get_class(instance), nullptr);
    EXPECT_EQ("2,1", Counts(instance));
}

TEST_F(ScriptObjectFieldTest, RemappedReferencesAreStoredOnlyAsObjectsOfTheFieldsClass)
{
    GameObject* owner = MonoCreateGameObject("owner");
    Transform* transform = owner->QueryComponentTransform();
    ASSERT_NE(nullptr, transform);
    MonoObject* transformWrapper = Scripting::ScriptingWrapperFor(transform);
    ASSERT_NE(nullptr, transformWrapper);
    MonoObject* instance = New("RemapTyped");
    void* arguments[] = {transformWrapper};
    Invoke(instance, "Fill", arguments, 1);
    const ArrayInfo before = ListField(instance, "many");
    ASSERT_EQ(2, before.count);

    // A game object's identifier lands in Transform fields as null; the transform's own as the
    // transform (the null element too).
    for (const bool toTransform : {false, true})
    {
        SCOPED_TRACE(toTransform);
        RecordingFunctor functor;
        functor.answer = toTransform ? transform->GetInstanceID() : owner->GetInstanceID();
        RemapPPtrTransfer remapper(kNoTransferInstructionFlags, true);
        remapper.SetGenerateIDFunctor(&functor);
        TransferScriptingObject(remapper, instance, scripting_object_get_class(instance), nullptr);
        EXPECT_EQ(3u, functor.seen.size());
        MonoObject* expected = toTransform ? transformWrapper : nullptr;
        EXPECT_EQ(expected, *reinterpret_cast<MonoObject**>(Field(instance, "single")));
        const ArrayInfo after = ListField(instance, "many");
        EXPECT_EQ(before.array, after.array);
        ASSERT_EQ(2, after.count);
        EXPECT_EQ(expected, *Scripting::GetScriptingArrayObjectElementImpl(after.array, 0));
        EXPECT_EQ(expected, *Scripting::GetScriptingArrayObjectElementImpl(after.array, 1));
    }

    // Without write-back a wrapper whose object is gone is visited as 0 and becomes null.
    GameObject* doomed = MonoCreateGameObject("doomed");
    MonoObject* doomedWrapper = Scripting::ScriptingWrapperFor(doomed->QueryComponentTransform());
    ASSERT_NE(nullptr, doomedWrapper);
    arguments[0] = doomedWrapper;
    Invoke(instance, "Fill", arguments, 1);
    DestroyObjectHighLevel(doomed);
    RecordingFunctor functor;
    RemapPPtrTransfer visit(kNoTransferInstructionFlags, false);
    visit.SetGenerateIDFunctor(&functor);
    TransferScriptingObject(visit, instance, scripting_object_get_class(instance), nullptr);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), functor.seen);
    EXPECT_EQ(nullptr, *reinterpret_cast<MonoObject**>(Field(instance, "single")));
    EXPECT_EQ(nullptr, *Scripting::GetScriptingArrayObjectElementImpl(ListField(instance, "many").array, 0));
}

TEST_F(ScriptObjectFieldTest, TheRemapperHandsEachReferenceTheFlagsOfEveryEnclosingField)
{
    GameObject* native = MonoCreateGameObject("target");
    MonoObject* instance = Fresh("RemapCallbacks");
    void* arguments[] = {Scripting::ScriptingWrapperFor(native)};
    Invoke(instance, "Fill", arguments, 1);
    MonoClass* klass = scripting_object_get_class(instance);

    // The class's own queue, its fields given flags: the nested field and its reference, the list
    // and the reference in its elements.
    SerializationCommandQueue queue = BuildSerializationCommandQueue<RemapPPtrTransfer>(klass);
    std::vector<uint32_t> references = {0x1, 0x2};
    std::vector<uint32_t> containers = {0x10, 0x100};
    for (size_t i = 0; i < queue.size(); ++i)
    {
        std::vector<uint32_t>* flags = nullptr;
        if (queue[i].function == &Transfer_TavloEngineObject<RemapPPtrTransfer, false>)
            flags = &references;
        else if (queue[i].function == &Transfer_ManagedObject<RemapPPtrTransfer, false> ||
                 queue[i].function == &TransferField_LinearCollection<RemapPPtrTransfer>)
            flags = &containers;
        if (flags == nullptr)
            continue;
        ASSERT_FALSE(flags->empty()) << i;
        queue[i].arguments.metaFlags = flags->front();
        flags->erase(flags->begin());
    }
    ASSERT_TRUE(references.empty());
    ASSERT_TRUE(containers.empty());

    RecordingFunctor functor;
    RemapPPtrTransfer remapper(kNoTransferInstructionFlags, false);
    remapper.SetGenerateIDFunctor(&functor);
    // Flags the caller pushed reach every reference too.
    remapper.PushMetaFlag(TransferMetaFlags(0x1000));
    RunSerializationCommandQueue(queue, &remapper, GeneralMonoObject{true, instance, klass, -1});
    EXPECT_EQ((std::vector<int>{0, 0, native->GetInstanceID()}), functor.seen);
    EXPECT_EQ((std::vector<uint32_t>{0x1011, 0x1102, 0x1102}), functor.flags);
    // Every push was popped.
    EXPECT_EQ(2u, remapper.GetMetaFlagDepth());
    EXPECT_EQ(0x1000u, uint32_t(remapper.GetMetaFlags()));
}

// What the reader had just done when an element's commands began: a field was opened for the
// element ("entered"), or the reader stepped on from the element before without one ("stepped").
std::vector<std::string> g_ElementStarts;
void RecordElementStart(const SerializationCommandArguments&, RuntimeSerializationCommandInfo& info)
{
    g_ElementStarts.push_back(static_cast<SafeBinaryRead*>(info.transfer)->LastFieldWasRead() ? "stepped" : "entered");
}

TEST_F(ScriptObjectFieldTest, TheSafeReaderStepsOverFixedSizeElementsAndEntersOthersOneByOne)
{
    MonoObject* source = New("ObjectCollections");
    Invoke(source, "Fill");
    MonoString* text = scripting_string_new("cd");
    void* arguments[] = {text};
    Invoke(source, "AddNamed", arguments, 1);
    const std::vector<uint8_t> bytes = Write(source);
    const TypeTree tree = StoredTree(source);
    MonoClass* klass = scripting_object_get_class(source);

    // The class's safe-reading queue with a recorder first in each element run.
    const SerializationCommandQueue built = BuildSerializationCommandQueue<SafeBinaryRead>(klass);
    SerializationCommandQueue queue;
    for (size_t i = 0; i < built.size(); ++i)
    {
        SerializationCommand command = built[i];
        const bool objects = command.function == &TransferField_LinearCollection<SafeBinaryRead> &&
                             command.arguments.elementFunction == &Transfer_ManagedObject<SafeBinaryRead, true>;
        if (objects)
            ++command.arguments.commandCount;
        queue.push_back(command);
        if (objects)
        {
            SerializationCommand recorder;
            recorder.function = &RecordElementStart;
            queue.push_back(recorder);
        }
    }

    MonoObject* target = New("ObjectCollections");
    g_ElementStarts.clear();
    BlockedBytes blocks(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
        .InitRead(blocks.Cacher(), 0, blocks.Length());
    ASSERT_NE(0, reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
    RunSerializationCommandQueue(queue, &reader, GeneralMonoObject{true, target, klass, -1});
    reader.EndTransfer();
    // Classes of an int and a float and structs of two ints have fixed-size stored elements: after
    // the first, found by name, the reader steps. Elements holding a string are each entered.
    const std::vector<std::string> expected = {"entered", "stepped", "entered", "stepped", "entered", "entered"};
    EXPECT_EQ(expected, g_ElementStarts);
    EXPECT_EQ(Values(source), Values(target));
    EXPECT_EQ("10/15;3/0;|1/2;3/4;|ab;cd;|77", Values(target));
}
} // namespace
