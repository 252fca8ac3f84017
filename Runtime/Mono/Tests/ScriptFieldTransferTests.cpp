// Script fields on the real runtime, in the native-order streamed form (the byte layout, a round
// trip of every value kind, array reuse, references checked against the field's class, stored
// counts that lie) and through a stored type tree with the safe reader.
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// The expected stream is 136 bytes: the matrix starts at 16, the six floats at 80, the byte
// array's count at 104, the string at 116, the reference at 120 and the last array at 132.
TEST_F(ScriptFieldTest, LayoutPadsOnlySmallValuesAndStoresTheMatrixRowByRow)
{
    MonoObject* instance = New("StreamedLayout");
    Invoke(instance, "Fill");
    Bytes expected;
    expected.Put<uint8_t>(1).Zeros(3);         // true, padded
    expected.Zeros(4);                         // false, padded
    expected.Put<int64_t>(0x0102030405060708); // at +8, not 8-aligned by padding of its own
    // The row is the outer loop, so the values run 0, 4, 8, 12, then 1, 5, 9, 13. Each value is
    // the element's index counted column by column, so a matrix copied straight in that order
    // would give 0, 1, 2, 3 and fail.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            expected.Put<float>(float(column * 4 + row));
    for (int i = 1; i <= 6; ++i)
        expected.Put<float>(float(i)); // centre then extent
    // The five elements are packed with no padding between them, and the three zeros bring the
    // whole run to a multiple of four.
    expected.Put<int32_t>(5).Put<uint8_t>(1).Put<uint8_t>(2).Put<uint8_t>(3).Put<uint8_t>(4).Put<uint8_t>(5).Zeros(3);
    expected.Zeros(4);  // null string: length 0
    expected.Zeros(12); // null reference: file 0, path 0
    expected.Zeros(4);  // null array: count 0
    EXPECT_EQ(expected.data, Write(instance));
}

TEST_F(ScriptFieldTest, EveryValueKindRoundTripsIntoAFreshInstance)
{
    GameObject* native = MonoCreateGameObject("target");
    MonoObject* target = Scripting::ScriptingWrapperFor(native);
    ASSERT_NE(nullptr, target);
    MonoObject* source = New("StreamedAll");
    // A reference argument is passed as the object pointer itself. A value type would need the
    // address of its value instead.
    void* arguments[] = {target};
    Invoke(source, "Fill", arguments, 1);
    const std::vector<uint8_t> bytes = Write(source);

    MonoObject* copy = New("StreamedAll");
    // The consumed size is checked apart from the values, because a wrong size at the last field
    // would leave the values before it correct.
    EXPECT_EQ(bytes.size(), Read(bytes, copy));
    void* other[] = {copy};
    EXPECT_EQ("", MonoStringToCpp(reinterpret_cast<MonoString*>(Invoke(source, "Difference", other, 1))));
    // A null string element comes back as an empty string, never null.
    MonoArray* texts = ArrayField(copy, "texts");
    ASSERT_NE(nullptr, texts);
    EXPECT_NE(nullptr, *Scripting::GetScriptingArrayStringElementImpl(texts, 1));
    // Writing the copy gives the same bytes.
    EXPECT_EQ(bytes, Write(copy));
}

TEST_F(ScriptFieldTest, ReadersKeepArraysOfTheStoredCountAndGiveOthersANewOne)
{
    MonoObject* instance = New("StreamedReuse");
    MonoArray* three = ArrayField(instance, "three");
    MonoArray* four = ArrayField(instance, "four");
    const ArrayInfo list = ListField(instance, "longBacking");
    // The test rests on this starting state: the list's count equals the stored 3 while its
    // backing array has 16 slots.
    ASSERT_EQ(3, list.count);
    ASSERT_EQ(16u, scripting_array_length(list.array));

    // The values must follow the order of the class's fields, since the streamed form carries no
    // names: three, four, missing, longBacking, text.
    Bytes stored;
    stored.Put<int32_t>(3).Put<int32_t>(7).Put<int32_t>(8).Put<int32_t>(9); // three
    stored.Put<int32_t>(3).Put<int32_t>(7).Put<int32_t>(8).Put<int32_t>(9); // four
    stored.Put<int32_t>(0);                                                 // missing
    stored.Put<int32_t>(3).Put<int32_t>(4).Put<int32_t>(5).Put<int32_t>(6); // longBacking
    stored.Put<int32_t>(0);                                                 // text
    EXPECT_EQ(stored.data.size(), Read(stored.data, instance));

    // The same pointer shows that the elements were overwritten inside the array the field already
    // held.
    EXPECT_EQ(three, ArrayField(instance, "three"));
    EXPECT_EQ(9, *static_cast<int*>(scripting_array_element_ptr(three, 2, 4)));
    MonoArray* replaced = ArrayField(instance, "four");
    EXPECT_NE(four, replaced);
    EXPECT_EQ(3u, scripting_array_length(replaced));
    MonoArray* missing = ArrayField(instance, "missing");
    // A stored count of zero gives an empty array object, not a null field.
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(0u, scripting_array_length(missing));
    const ArrayInfo after = ListField(instance, "longBacking");
    // A list is matched by its count and not by its array's length, so 3 stored against 3 held
    // keeps the 16-slot array.
    EXPECT_EQ(list.array, after.array);
    EXPECT_EQ(3, after.count);
    EXPECT_EQ(6, *static_cast<int*>(scripting_array_element_ptr(after.array, 2, 4)));
    MonoString* text = *reinterpret_cast<MonoString**>(Field(instance, "text"));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("", MonoStringToCpp(text));
}

TEST_F(ScriptFieldTest, AStoredStringEqualToTheFieldsKeepsItAndAnyOtherGivesANewOne)
{
    // The held text is put in the field before the read, stored is what the data carries, and kept
    // tells whether the very same string object must still be there afterwards.
    struct Case
    {
        const char* held;
        // A std::string and not a char pointer, so that the case with a zero byte keeps all three
        // of its bytes.
        std::string stored;
        bool kept;
    };
    // The third case differs only in letter case, and in the fourth the held text is a prefix of
    // the stored one, so a comparison that ignored case or stopped at the held length would fail.
    const Case cases[] = {
        {"same", "same", true},
        {"", "", true},
        {"same", "Same", false},
        {"sam", "same", false},
        {"caf\xc3\xa9", "caf\xc3\xa9", false}, // not ASCII: made anew, still the same text
        {"a", std::string("a\0b", 3), false},  // the runtime's string ends at the zero byte
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        MonoObject* instance = New("StreamedReuse");
        MonoString* held = scripting_string_new(c.held);
        // A reference stored into a managed object from native code goes through the write
        // barrier, so that the collector learns of it.
        scripting_gc_wbarrier_generic_store(Field(instance, "text"), reinterpret_cast<MonoObject*>(held));
        Bytes bytes;
        // These are the fields ahead of text: 16 bytes for three, 16 for four, 4 for the empty
        // missing and 16 for longBacking, which puts the string's length at offset 52.
        bytes.Put<int32_t>(3).Zeros(12).Put<int32_t>(3).Zeros(12).Put<int32_t>(0).Put<int32_t>(3).Zeros(12);
        bytes.Put<int32_t>(int32_t(c.stored.size()));
        for (char ch : c.stored)
            bytes.Put<char>(ch);
        // Lengths of 3, 4 and 5 get 1, 0 and 3 bytes of padding. The outer remainder turns the 4
        // that an aligned length would give into 0.
        bytes.Zeros((4 - c.stored.size() % 4) % 4);
        EXPECT_EQ(bytes.data.size(), Read(bytes.data, instance));
        MonoString* text = *reinterpret_cast<MonoString**>(Field(instance, "text"));
        EXPECT_EQ(c.kept, text == held);
        // c_str() cuts the expected text at the first zero byte, so the last case expects "a",
        // although the size check above requires all three stored bytes and their padding to be
        // consumed.
        EXPECT_EQ(std::string(c.stored.c_str()), MonoStringToCpp(text));
    }
}

TEST_F(ScriptFieldTest, AReferenceToAnObjectOfAnotherClassReadsAsNullInEitherByteOrder)
{
    GameObject* first = MonoCreateGameObject("first");
    GameObject* second = MonoCreateGameObject("second");
    MonoObject* firstWrapper = Scripting::ScriptingWrapperFor(first);
    MonoObject* secondWrapper = Scripting::ScriptingWrapperFor(second);
    ASSERT_NE(nullptr, firstWrapper);
    ASSERT_NE(nullptr, secondWrapper);

    // Declared outside the loop because the write check at the end uses the instance from the
    // last, swapped pass.
    MonoObject* instance = nullptr;
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        // Flags clear: the instance identifier is the file identifier, the path identifier 0.
        Bytes stored;
        stored.swapped = swapped;
        stored.Put<int32_t>(first->GetInstanceID()).Put<int64_t>(0);
        // The count of the array many, whose three elements follow: the second object, a null
        // reference and an identifier that finds nothing.
        stored.Put<int32_t>(3);
        stored.Put<int32_t>(second->GetInstanceID()).Put<int64_t>(0);
        stored.Put<int32_t>(0).Put<int64_t>(0);
        stored.Put<int32_t>(987654).Put<int64_t>(0);                 // no such object
        stored.Put<int32_t>(first->GetInstanceID()).Put<int64_t>(0); // a game object in a Transform field

        instance = New("StreamedTargets");
        // The byte order is a template argument, so the run-time flag has to choose between two
        // instantiations.
        EXPECT_EQ(stored.data.size(), swapped ? Read<true>(stored.data, instance) : Read(stored.data, instance));
        EXPECT_EQ(firstWrapper, *reinterpret_cast<MonoObject**>(Field(instance, "single")));
        MonoArray* many = ArrayField(instance, "many");
        ASSERT_NE(nullptr, many);
        ASSERT_EQ(3u, scripting_array_length(many));
        EXPECT_EQ(secondWrapper, Scripting::GetScriptingArrayObjectElementNoRefImpl(many, 0));
        EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementNoRefImpl(many, 1));
        EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementNoRefImpl(many, 2));
        // The identifier is valid and the same one filled the field single, so the null comes from
        // the class check and not from a failed lookup.
        EXPECT_EQ(nullptr, *reinterpret_cast<MonoObject**>(Field(instance, "transformField")));
    }

    // Null elements are written with identifier 0 and the full count.
    const std::vector<uint8_t> written = Write(instance);
    Bytes expected;
    // The 24 zeros are the last two elements and the 12 are transformField. The unknown identifier
    // 987654 is not written back, as the read had already made that element null.
    expected.Put<int32_t>(first->GetInstanceID()).Put<int64_t>(0).Put<int32_t>(3);
    expected.Put<int32_t>(second->GetInstanceID()).Put<int64_t>(0).Zeros(24).Zeros(12);
    EXPECT_EQ(expected.data, written);
}

TEST_F(ScriptFieldTest, OnTheLoadingThreadAReferenceNotInMemoryIsPreallocatedRatherThanRead)
{
    // The hook answers for the identifiers in served and records each request in calls as the kind
    // of call followed by the identifier.
    TransferTest::FileIdentifierHook hook;
    GameObject* served = MonoCreateGameObject("served");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(served);
    ASSERT_NE(nullptr, wrapper);
    // An identifier that no object in memory has; the persistent manager answers for it.
    const int stored = 424242;
    // If an object in memory had this identifier, the reference could be resolved without asking
    // the hook, and the test would show nothing.
    ASSERT_EQ(nullptr, Object::IDToPointer(stored));
    hook.served[stored] = served;
    Bytes bytes;
    // The reference in single, an empty array many and a null transformField, 28 bytes in all.
    bytes.Put<int32_t>(stored).Put<int64_t>(0).Put<int32_t>(0).Zeros(12);
    for (const bool loadingThread : {false, true})
    {
        SCOPED_TRACE(loadingThread);
        // Without this the second pass would still hold the call recorded by the first and fail
        // the comparison below.
        hook.calls.clear();
        MonoObject* instance = New("StreamedTargets");
        Read(bytes.data, instance, loadingThread ? kTransferLoadingThread : kNoTransferInstructionFlags);
        EXPECT_EQ(wrapper, *reinterpret_cast<MonoObject**>(Field(instance, "single")));
        const std::vector<std::string> expected = {
            std::string(loadingThread ? "PreallocateObjectThreaded " : "ReadObject ") + std::to_string(stored)};
        // The whole list is compared, so the null transformField must not cause a request of its
        // own.
        EXPECT_EQ(expected, hook.calls);
    }
}

TEST_F(ScriptFieldTest, CountsThatLieAboutTheDataReadAsEmptyWithoutAllocatingInEitherByteOrder)
{
    for (const bool swapped : {false, true})
    {
        // Three ways to be wrong: a count whose size in bytes overflows 32 bits, a negative one,
        // and one that is just too large, as 4 ints need 16 bytes and 12 are left.
        for (const int32_t count : {0x7FFFFFFF, -1, 4})
        {
            SCOPED_TRACE(testing::Message() << count << (swapped ? " swapped" : ""));
            LogCapture log;
            MonoObject* instance = New("StreamedReuse");
            Bytes stored;
            stored.swapped = swapped;
            stored.Put<int32_t>(count).Put<int32_t>(1).Put<int32_t>(2).Put<int32_t>(3); // 4 ints do not fit
            // The consumed size is dropped, since a stream with a false count has no meaningful
            // end to compare with.
            swapped ? (void)Read<true>(stored.data, instance) : (void)Read(stored.data, instance);
            MonoArray* three = ArrayField(instance, "three");
            ASSERT_NE(nullptr, three);
            EXPECT_EQ(0u, scripting_array_length(three));
            EXPECT_LE(1u, log.Count());
            EXPECT_NE(std::string::npos, log.Text().find("[Invalid element count!]")) << log.Text();
        }
        // A string length past the data.
        LogCapture log;
        MonoObject* instance = New("StreamedReuse");
        Bytes stored;
        stored.swapped = swapped;
        stored.Put<int32_t>(3).Zeros(12).Put<int32_t>(3).Zeros(12).Put<int32_t>(0).Put<int32_t>(3).Zeros(12);
        // The length is positive, so a check for negative values alone would let it through. It
        // has to be compared with the four bytes that remain.
        stored.Put<int32_t>(0x7FFFFFF0).Zeros(4);
        swapped ? (void)Read<true>(stored.data, instance) : (void)Read(stored.data, instance);
        MonoString* text = *reinterpret_cast<MonoString**>(Field(instance, "text"));
        ASSERT_NE(nullptr, text);
        EXPECT_EQ("", MonoStringToCpp(text));
        EXPECT_NE(std::string::npos, log.Text().find("[Invalid element count!]")) << log.Text();
    }
}
} // namespace

namespace
{
// Adds typed reads of single fields, so that the checks can compare plain C++ values after a safe
// read.
class SafeReadScriptFieldTest : public ScriptFieldTest
{
protected:
    // The bytes are copied as they lie, so T must have the size and layout of the managed field.
    // With MonoObject* as T the result is the reference itself.
    template<class T>
    static T Value(MonoObject* instance, const char* name)
    {
        T value;
        std::memcpy(&value, Field(instance, name), sizeof(T));
        return value;
    }
    // sizeof(T) serves as the element stride and must match the managed element's size. A null
    // array and an empty one both give an empty vector, so a test that must tell them apart looks
    // at ArrayField.
    template<class T>
    static std::vector<T> Elements(MonoObject* instance, const char* name)
    {
        MonoArray* array = ArrayField(instance, name);
        if (array == nullptr)
            return {};
        std::vector<T> out(scripting_array_length(array));
        // An empty array has no element 0 whose address could be taken.
        if (!out.empty())
            std::memcpy(out.data(), scripting_array_element_ptr(array, 0, sizeof(T)), out.size() * sizeof(T));
        return out;
    }
    // Null gets a text of its own, so that a null field cannot pass for an empty string.
    static std::string Text(MonoObject* instance, const char* name)
    {
        MonoString* string = *reinterpret_cast<MonoString**>(Field(instance, name));
        return string != nullptr ? MonoStringToCpp(string) : std::string("<null>");
    }
};

TEST_F(SafeReadScriptFieldTest, AnOlderLayoutLoadsThroughItsStoredTreeWithTheListedConversionsOnly)
{
    GameObject* native = MonoCreateGameObject("kept");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(native);
    ASSERT_NE(nullptr, wrapper);
    MonoObject* old = New("SchemaOld");
    // Both instances are pinned by handles and the wrapper by its native object.
    *reinterpret_cast<MonoObject**>(Field(old, "keeper")) = wrapper;
    *reinterpret_cast<MonoObject**>(Field(old, "target")) = wrapper;
    // The bytes are written before the tree is altered below, so only the description of the mask
    // changes and not its data.
    const std::vector<uint8_t> bytes = Write(old);
    TypeTree tree = StoredTree(old);
    // The mask as a build before layer masks had 32 layers stored it.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (std::string(TypeTreeIterator(&tree, i).Name()) == "mask")
            tree.NodeOf(TypeTreeIterator(&tree, i)).m_Version = 1;

    MonoObject* current = New("SchemaNew");
    // Taken before the read, to show afterwards that the field still refers to the very same
    // array.
    MonoArray* initialArray = ArrayField(current, "addedArray");
    SafeRead(bytes, tree, current);

    EXPECT_EQ(11, Value<int32_t>(current, "asFloat")); // no converter from float to int
    EXPECT_EQ(7.0f, Value<float>(current, "asInt"));   // int to float is converted
    EXPECT_EQ((std::vector<float>{1, 2, 3}),
              (std::vector<float>{Value<Vector3f>(current, "vector").x, Value<Vector3f>(current, "vector").y,
                                  Value<Vector3f>(current, "vector").z}));
    EXPECT_EQ(22, Value<int32_t>(current, "wide")); // nothing reads a stored SInt64 as another type
    // This value does not fit in 32 bits, so a read that narrowed it on the way would fail here.
    EXPECT_EQ(-6000000000LL, Value<int64_t>(current, "stillWide"));
    // The field is read through the node given version 1 above: the low sixteen bits are 0x0025
    // and the upper sixteen are all set.
    EXPECT_EQ(0xFFFF0025u, Value<uint32_t>(current, "mask"));
    // Fixed-size float elements step at their stride; Vector4f elements are read member by member.
    EXPECT_EQ((std::vector<float>{0.5f, 1.5f, 2.5f}), Elements<float>(current, "floats"));
    const std::vector<Vector3f> points = Elements<Vector3f>(current, "points");
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(3.0f, points[0].z);
    // The stored elements are wider than the three floats kept, so the second point is right only
    // if the reader moves on by the stored element's size.
    EXPECT_EQ(4.0f, points[1].x);
    EXPECT_EQ(6.0f, points[1].z);
    EXPECT_EQ("kept", Text(current, "text"));
    EXPECT_EQ("", Text(current, "textAsInt")); // found under another type: nothing converts to string
    EXPECT_EQ(wrapper, Value<MonoObject*>(current, "keeper"));
    EXPECT_EQ(nullptr, Value<MonoObject*>(current, "target")); // a game object is no Transform
    MonoArray* names = ArrayField(current, "names");
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(2u, scripting_array_length(names));
    EXPECT_EQ("b", MonoStringToCpp(*Scripting::GetScriptingArrayStringElementImpl(names, 1)));
    // Fields the stored layout lacks keep their initialisers, arrays included.
    EXPECT_EQ(33, Value<int32_t>(current, "added"));
    // Pointers are compared because a new array with equal contents would also mean that the field
    // had been touched.
    EXPECT_EQ(initialArray, ArrayField(current, "addedArray"));
    EXPECT_EQ(2u, scripting_array_length(initialArray));
    EXPECT_EQ("initial", Text(current, "addedText"));
}

TEST_F(SafeReadScriptFieldTest, ReadingTheCurrentLayoutReusesArraysOfTheStoredLength)
{
    MonoObject* source = New("SchemaOld");
    const std::vector<uint8_t> bytes = Write(source);
    const TypeTree tree = StoredTree(source);
    // Source and target come from the same class and neither is filled, so the arrays the target
    // starts with have the stored lengths.
    MonoObject* target = New("SchemaOld");
    MonoArray* floats = ArrayField(target, "floats");
    MonoArray* names = ArrayField(target, "names");
    SafeRead(bytes, tree, target);
    EXPECT_EQ(floats, ArrayField(target, "floats"));
    EXPECT_EQ(names, ArrayField(target, "names"));
    // Writing the target again compares the fields not checked one by one above.
    EXPECT_EQ(bytes, Write(target));
}

TEST_F(SafeReadScriptFieldTest, AStoredArraySizeTheDataCannotHoldReadsAsEmpty)
{
    MonoObject* source = New("SchemaOld");
    std::vector<uint8_t> bytes = Write(source);
    const TypeTree tree = StoredTree(source);
    // The floats' count follows asFloat, asInt, the vector (16), wide, stillWide and mask.
    const size_t countAt = 4 + 4 + 16 + 8 + 8 + 4;
    int32_t stored = 0;
    std::memcpy(&stored, bytes.data() + countAt, 4);
    // Confirms that the offset really points at the count of three floats before the loop
    // overwrites it.
    ASSERT_EQ(3, stored);
    for (const int32_t count : {0x7FFFFFFF, -1})
    {
        SCOPED_TRACE(count);
        // Both passes patch the same four bytes, so nothing needs restoring between them. The tree
        // was made from the intact instance and stays valid.
        std::memcpy(bytes.data() + countAt, &count, 4);
        LogCapture log;
        // Its three floats are replaced by the empty collection.
        MonoObject* target = New("SchemaOld");
        SafeRead(bytes, tree, target);
        // The result must be an empty array and not null, which Elements could not tell apart.
        ASSERT_NE(nullptr, ArrayField(target, "floats"));
        EXPECT_EQ(0u, scripting_array_length(ArrayField(target, "floats")));
        EXPECT_LE(1u, log.Count());
    }
}
} // namespace
