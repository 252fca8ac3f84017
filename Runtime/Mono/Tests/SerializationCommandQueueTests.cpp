// Command queues of script classes compiled on the real managed runtime from the scripting fixture:
// their shape per transfer kind, field acceptance, depth limit, and the running of a queue.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferField.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Names the command functions of kind T that the queues of the fixture use.
template<class T>
std::map<SerializationCommandFunction, std::string> CommandNames()
{
    // The keys are addresses of template instances, so each transfer kind has its own map, and a
    // queue entry is named by comparing function pointers.
    return {
        {&Transfer_Blittable<T, int, false>, "int"},
        {&Transfer_Blittable<T, int, true>, "int[]"},
        {&Transfer_Blittable<T, float, false>, "float"},
        {&Transfer_Blittable<T, unsigned char, false>, "uint8"},
        {&Transfer_Blittable<T, unsigned short, false>, "uint16"},
        {&Transfer_Blittable<T, long long, false>, "int64"},
        {&Transfer_Blittable<T, Vector3f, false>, "Vector3f"},
        {&Transfer_String<T, false>, "string"},
        {&Transfer_TavloEngineObject<T, false>, "object"},
        {&Transfer_ManagedObject<T, false>, "nested"},
        {&Transfer_ManagedObject<T, true>, "nested[]"},
        {&TransferField_LinearCollection<T>, "collection"},
        {&InvokeMethod<T>, "callback"},
    };
}

// One line per command: function, field (or callback method), and what it owns.
template<class T>
std::vector<std::string> Describe(const SerializationCommandQueue& queue)
{
    const auto names = CommandNames<T>();
    auto nameOf = [&](SerializationCommandFunction function)
    {
        auto found = names.find(function);
        // A function outside the map shows up as "?", so an unexpected command makes the
        // comparison fail instead of going unnoticed.
        return found != names.end() ? found->second : std::string("?");
    };
    std::vector<std::string> lines;
    for (size_t i = 0; i < queue.size(); ++i)
    {
        const SerializationCommandArguments& a = queue[i].arguments;
        std::string line = nameOf(queue[i].function);
        // A command with a method is a callback and has no field to print. It is named after the
        // class that declares the method, which lets a test see whether the base or the derived
        // version was picked.
        if (a.method.method != nullptr)
            line += std::string(" ") + scripting_class_get_name(scripting_method_get_class(a.method)) + "." +
                    scripting_method_get_name(a.method) + (a.beforeSerialize ? " before" : "") +
                    (a.afterDeserialize ? " after" : "");
        else
            line += std::string(" ") + a.name;
        if (a.elementFunction != nullptr)
            line += " of " + nameOf(a.elementFunction);
        // The count covers all entries behind the command that belong to it, including those owned
        // by deeper commands, so it is also the distance a parent has to skip.
        if (a.commandCount != 0)
            line += " owns " + std::to_string(a.commandCount);
        lines.push_back(line);
    }
    return lines;
}

class SerializationCommandQueueTest : public ManagedRuntimeTest
{
protected:
    // Runs the builder for one transfer kind with the fixture class as both the class and the
    // script class, as for a top-level script. The commands are copied out on return, so the queue
    // does not depend on the local builder.
    template<class T>
    SerializationCommandQueue Build(const char* className, bool* depthLimitReported = nullptr)
    {
        BuildSerializationCommandQueueArgs args;
        args.klass = FixtureClass(className);
        args.scriptClass = args.klass;
        args.coreClasses = &GetCoreScriptingClasses();
        args.signature = TransferSignatureOf<T>();
        SerializationCommandQueueBuilder builder;
        AllowNameConversions* conversions = nullptr;
        BuildSerializationCommandQueueFor<T>(args, builder, conversions, false, nullptr);
        // The flag lives in the builder, so it has to be read before the builder goes out of
        // scope.
        if (depthLimitReported != nullptr)
            *depthLimitReported = builder.depthLimitReported;
        return builder.commands;
    }
    template<class T>
    std::vector<std::string> Shape(const char* className)
    {
        return Describe<T>(Build<T>(className));
    }
};

using Lines = std::vector<std::string>;

TEST_F(SerializationCommandQueueTest, SignaturesNameEachKind)
{
    // The numbers are written out, so renumbering a kind fails here. Only RemapPPtrTransfer has a
    // second number other than 0 in this list.
    EXPECT_EQ(TransferSignatureOf<StreamedBinaryRead<false>>(), (TransferRequestSignature{1, 0}));
    EXPECT_EQ(TransferSignatureOf<StreamedBinaryRead<true>>(), (TransferRequestSignature{2, 0}));
    EXPECT_EQ(TransferSignatureOf<StreamedBinaryWrite<false>>(), (TransferRequestSignature{3, 0}));
    EXPECT_EQ(TransferSignatureOf<SafeBinaryRead>(), (TransferRequestSignature{5, 0}));
    EXPECT_EQ(TransferSignatureOf<GenerateTypeTreeTransfer>(), (TransferRequestSignature{6, 0}));
    EXPECT_EQ(TransferSignatureOf<RemapPPtrTransfer>(), (TransferRequestSignature{7, 1}));
}

TEST_F(SerializationCommandQueueTest, NestedObjectsAndCollectionsLieFlatBehindTheirCommandInEveryKind)
{
    // b owns the entry p and c owns the entry s, while a, b, c and d are the fields of Example
    // itself. From b at index 1 the next field of Example is at index 1 + 1 + 1 = 3, which is c.
    const Lines expected = {"int a",    "nested b owns 1", "int p", "collection c of nested[] owns 1",
                            "string s", "float d"};
    EXPECT_EQ(expected, Shape<StreamedBinaryRead<false>>("Example"));
    EXPECT_EQ(expected, Shape<StreamedBinaryRead<true>>("Example"));
    EXPECT_EQ(expected, Shape<StreamedBinaryWrite<false>>("Example"));
    EXPECT_EQ(expected, Shape<SafeBinaryRead>("Example"));
    EXPECT_EQ(expected, Shape<GenerateTypeTreeTransfer>("Example"));

    // The static facts the value commands will read: the runtime's offset, classes and type codes.
    const SerializationCommandQueue queue = Build<StreamedBinaryWrite<false>>("Example");
    MonoClass* example = FixtureClass("Example");
    // d is the fourth field but has index 5, because the owned entries p and s take up positions
    // too.
    EXPECT_EQ(scripting_field_get_offset(scripting_class_get_field_from_name(example, "d")), queue[5].arguments.offset);
    EXPECT_EQ(FixtureClass("Inner"), queue[1].arguments.klass);
    EXPECT_EQ(18, queue[1].arguments.typeCode);
    // For a collection, klass, typeCode and elementTypeName describe the element, while typeName
    // and fieldTypeCode describe the field itself. That is why typeCode is 18 here as it is for
    // the nested object b, and the list's own code 21 is kept apart.
    EXPECT_EQ(FixtureClass("Item"), queue[3].arguments.klass);
    EXPECT_STREQ("Item", queue[3].arguments.elementTypeName);
    EXPECT_STREQ("List`1", queue[3].arguments.typeName);
    EXPECT_EQ(21, queue[3].arguments.fieldTypeCode);
    EXPECT_EQ(18, queue[3].arguments.typeCode);
}

TEST_F(SerializationCommandQueueTest, BaseClassFieldsComeFirstAndEngineBasesGiveNone)
{
    // The fields of the engine base class are left out, while a plain base class, as in the next
    // check, puts its fields before those of the derived class.
    EXPECT_EQ((Lines{"int own"}), Shape<StreamedBinaryWrite<false>>("FromBehaviour"));
    EXPECT_EQ((Lines{"int baseField", "int own"}), Shape<StreamedBinaryWrite<false>>("FromPlain"));
    // A class without fields to serialize gives an empty queue.
    EXPECT_EQ((Lines{}), Shape<StreamedBinaryWrite<false>>("Empty"));
}

TEST_F(SerializationCommandQueueTest, CallbackPairComesFromTheMostDerivedClassAroundAllFields)
{
    // The two callbacks are looked up separately: here one comes from the derived class and the
    // other from the base class. The first still stands before the base class's field and the
    // second after the derived one's. In the nested case below, the callbacks count as owned
    // entries: two callbacks and one field make 3.
    EXPECT_EQ((Lines{"callback CallbackDerived.OnBeforeSerialize before", "int baseValue", "int derivedValue",
                     "callback CallbackBase.OnAfterDeserialize after"}),
              Shape<StreamedBinaryRead<false>>("CallbackDerived"));
    // A nested class gets its own pair inside its run.
    EXPECT_EQ((Lines{"nested inner owns 3", "callback CallbackInner.OnBeforeSerialize before", "int p",
                     "callback CallbackInner.OnAfterDeserialize after"}),
              Shape<StreamedBinaryRead<false>>("HoldsCallbackInner"));
}

TEST_F(SerializationCommandQueueTest, OnlyArraysAndListsOfSerializableElementsGetACollectionCommand)
{
    // The element function is the array form of the integer command, and since integers need no
    // commands of their own, neither collection owns any entries. The comparison is exact, so a
    // command for any other field of the class would fail it.
    EXPECT_EQ((Lines{"collection list of int[]", "collection array of int[]"}), Shape<SafeBinaryRead>("Collections"));
}

TEST_F(SerializationCommandQueueTest, CommandSelectionByTypeCodeClassEnumerationAndEngineObject)
{
    // Has to exist before the build, because the refused enumeration is logged while the queue is
    // being built.
    LogCapture log;
    const SerializationCommandQueue queue = Build<StreamedBinaryWrite<false>>("Values");
    EXPECT_EQ((Lines{"Vector3f vector", "nested own owns 1", "int x", "uint8 small", "object target", "uint8 flag",
                     "uint16 letter"}),
              Describe<StreamedBinaryWrite<false>>(queue));
    // flag at index 5 and small at index 3 use the same uint8 command; only the meta flags tell
    // them apart, 0x100 against 0.
    EXPECT_EQ(0x100u, queue[5].arguments.metaFlags);
    EXPECT_EQ(0x2000000u, queue[6].arguments.metaFlags);
    EXPECT_EQ(0u, queue[3].arguments.metaFlags);
    // The 64-bit enumeration is refused with its error (and LongEnum is no serializable class).
    EXPECT_NE(std::string::npos,
              log.Text().find("Unsupported enum type 'LongEnum' used for field 'large' in class 'Values'"));
    EXPECT_EQ(1u, log.Count());
}

TEST_F(SerializationCommandQueueTest, ReferenceRemappingKeepsOnlyWhatCanReachAnEngineObject)
{
    // The nested holder and the list of holders stay because each leads to the object g; the
    // entries that carry no reference are dropped. This leaves 4 of the 10 entries that a full
    // kind has.
    EXPECT_EQ((Lines{"nested holder owns 1", "object g", "collection holders of nested[] owns 1", "object g"}),
              Shape<RemapPPtrTransfer>("ReferencesOnly"));
    // Nothing in Example leads to an engine object, so its nested object and its collection
    // disappear along with their plain values.
    EXPECT_EQ((Lines{}), Shape<RemapPPtrTransfer>("Example"));
    // The same class in a full kind keeps everything.
    EXPECT_EQ(10u, Shape<StreamedBinaryWrite<false>>("ReferencesOnly").size());
}

TEST_F(SerializationCommandQueueTest, AcceptanceRefusesStaticReadOnlyUnserializedDictionariesDelegatesAndPrivates)
{
    // The lists are compared whole, so a field accepted by mistake fails the check just as a
    // missing one does.
    EXPECT_EQ((Lines{"int shown", "object self", "int visible"}), Shape<StreamedBinaryWrite<false>>("Acceptance"));
    EXPECT_EQ((Lines{"int hidden"}), Shape<StreamedBinaryWrite<false>>("PrivateVariables"));
}

TEST_F(SerializationCommandQueueTest, DepthLimitStopsAtTheEighthLevelWithOneWarningPerBuild)
{
    LogCapture log;
    bool reported = false;
    const Lines shape = Describe<StreamedBinaryWrite<false>>(Build<StreamedBinaryWrite<false>>("Deep", &reported));
    EXPECT_TRUE(reported);
    // A1 to A8 are nested; A8 keeps its integer and loses its field of class A9.
    const Lines expected = {"nested first owns 8", "nested next owns 7", "nested next owns 6",
                            "nested next owns 5",  "nested next owns 4", "nested next owns 3",
                            "nested next owns 2",  "nested next owns 1", "int kept"};
    // Each nested command owns the whole rest of the queue. With nine entries the first owns 8,
    // and the eighth owns only the integer that A8 keeps.
    EXPECT_EQ(expected, shape);
    // Levels are counted from 0 at Deep.first, which holds an A1. A7.next is level 7 and still
    // allowed, which gives the eighth nested object, A8; A8.next would be level 8 and is refused.
    // The hierarchy is printed from the refused field back to the root.
    const std::string text = "Serialization depth limit 7 exceeded at 'A8.next'. There may be an object composition "
                             "cycle in one or more of your serialized classes.\n\nSerialization hierarchy:\n"
                             "8: A8.next\n7: A7.next\n6: A6.next\n5: A5.next\n4: A4.next\n3: A3.next\n2: A2.next\n"
                             "1: A1.next\n0: Deep.first\n";
    // Stops the test if nothing was logged, since the last check reads the first entry.
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find(text)) << log.Text();
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
}

// ---------------------------------------------------------------------------------------------------
// Running queues

std::vector<std::string> g_Ran;
// Command functions are plain function pointers and cannot reach the fixture, so they report
// through these globals. The values survive from one test to the next and have to be reset before
// use.
GeneralMonoObject g_LastInstance;
ArrayInfo g_SeenArray;
// While this is null, SeeArray only looks at the array; otherwise it also puts this one in its
// place.
MonoArray* g_Replacement = nullptr;

// Copies the instance at the moment the command runs, because the info may point to another object
// by the next command. Only the last call's instance is kept.
void Record(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    g_Ran.push_back(arguments.name);
    g_LastInstance = info.instance;
}

// Plays the element function of a collection. The array is copied before any replacement, so
// g_SeenArray holds what the collection command handed in. Replacing the array and its count
// imitates a reader that has loaded two elements, so a replacement has to be at least two long.
void SeeArray(const SerializationCommandArguments&, RuntimeSerializationCommandInfo& info)
{
    g_SeenArray = *info.arrayInfo;
    if (g_Replacement != nullptr)
    {
        info.arrayInfo->array = g_Replacement;
        info.arrayInfo->count = 2;
    }
}

// owned is the number of entries directly behind this command that it runs itself; the caller has
// to push exactly that many after it.
SerializationCommand Command(SerializationCommandFunction function, const char* name, int owned = 0)
{
    SerializationCommand command;
    command.function = function;
    command.arguments.name = name;
    command.arguments.commandCount = owned;
    return command;
}

TEST_F(SerializationCommandQueueTest, OwnedEntriesRunOverTheNestedObjectAndAreSkippedByTheParent)
{
    MonoClass* example = FixtureClass("Example");
    MonoObject* instance = scripting_object_new(example);
    MonoObject* inner = scripting_object_new(FixtureClass("Inner"));
    // The reference is stored directly at the field's offset, which is counted from the start of
    // the managed object, so Example.b points to inner before the queue runs.
    MonoClassField* b = scripting_class_get_field_from_name(example, "b");
    *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(instance) + scripting_field_get_offset(b)) = inner;

    SerializationCommandQueue queue;
    queue.push_back(Command(&Record, "a"));
    // Owns nothing and has neither an offset nor a class set. It must leave no trace, and the
    // entry behind it must still run.
    queue.push_back(Command(&Transfer_ManagedObject<StreamedBinaryWrite<false>, false>, "empty", 0));
    queue.push_back(Command(&Record, "after-empty"));
    SerializationCommand nested = Command(&Transfer_ManagedObject<StreamedBinaryWrite<false>, false>, "b", 1);
    // A queue put together by hand needs what the builder would fill in for b: where the reference
    // lies in Example, the class it leads to, and the type code.
    nested.arguments.offset = scripting_field_get_offset(b);
    nested.arguments.klass = FixtureClass("Inner");
    nested.arguments.typeCode = 18;
    queue.push_back(nested);
    // Belongs to b through its count of 1, so b runs it over the nested object and the outer run
    // has to step over it.
    queue.push_back(Command(&Record, "p"));
    queue.push_back(Command(&Record, "d"));

    g_Ran.clear();
    GeneralMonoObject object;
    object.data = instance;
    object.klass = example;
    RunSerializationCommandQueue(queue, nullptr, object);
    // p appears once, between its neighbours. If the outer run did not skip the owned entry, p
    // would be recorded a second time before d.
    EXPECT_EQ((std::vector<std::string>{"a", "after-empty", "p", "d"}), g_Ran);
    // The last command ran over the script object again, behind the nested run.
    EXPECT_EQ(instance, g_LastInstance.data);

    // The nested entry alone sees the nested object.
    SerializationCommandQueue only;
    // Without d at the end, p is the last command to be recorded, so g_LastInstance keeps the
    // nested object it ran over.
    only.push_back(nested);
    only.push_back(Command(&Record, "p"));
    RunSerializationCommandQueue(only, nullptr, object);
    EXPECT_EQ(inner, g_LastInstance.data);
    EXPECT_TRUE(g_LastInstance.isManagedObject);
}

// Runs a queue with a single collection command over an instance of ListHolder. SeeArray takes the
// place of the element function, so the tests see the array that the command takes from the field
// and what becomes of a replacement.
class LinearCollectionTest : public SerializationCommandQueueTest
{
protected:
    void SetUp() override
    {
        SerializationCommandQueueTest::SetUp();
        m_Holder = FixtureClass("ListHolder");
        m_Instance = scripting_object_new(m_Holder);
        m_Object.data = m_Instance;
        m_Object.klass = m_Holder;
        // Reset for every test: an array left over from an earlier one would otherwise be
        // substituted by SeeArray in a test that only wants to look.
        g_Replacement = nullptr;
        g_SeenArray = ArrayInfo();
    }
    SerializationCommandQueue CollectionQueue(const char* fieldName, SerializationCommandFunction function)
    {
        SerializationCommand command = Command(function, fieldName);
        command.arguments.field = scripting_class_get_field_from_name(m_Holder, fieldName);
        // The element class is a matter of the field's type, so an empty object is enough to ask
        // for it.
        command.arguments.klass = LinearCollectionField(GeneralMonoObject(), command.arguments.field).GetElementClass();
        command.arguments.elementFunction = &SeeArray;
        SerializationCommandQueue queue;
        queue.push_back(command);
        return queue;
    }
    // Reads the reference directly from the instance, past the collection code under test. A field
    // that was never set gives null.
    MonoObject* FieldValue(const char* name)
    {
        MonoClassField* field = scripting_class_get_field_from_name(m_Holder, name);
        return *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(m_Instance) + scripting_field_get_offset(field));
    }

    MonoClass* m_Holder = nullptr;
    MonoObject* m_Instance = nullptr;
    GeneralMonoObject m_Object;
};

TEST_F(LinearCollectionTest, AListGivesItsSizeNotItsCapacity)
{
    // Fill values with a list of three through the runtime, then hand it over.
    MonoClass* listClass = FieldTypeOf(scripting_class_get_field_from_name(m_Holder, "values"));
    // The constructor has to run, because a list that is only allocated has no inner array yet and
    // Add relies on one.
    MonoObject* list = scripting_object_new_and_invoke_default_constructor(listClass, nullptr);
    // The 1 is the number of parameters to look for.
    const ScriptingMethodMono add = scripting_class_get_method_from_name(listClass, "Add", 1);
    for (int value : {4, 5, 6})
    {
        // The value is passed by its address, not as a managed object.
        void* arguments[] = {&value};
        scripting_method_invoke(add, list, arguments, nullptr);
    }
    MonoClassField* values = scripting_class_get_field_from_name(m_Holder, "values");
    *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(m_Instance) + scripting_field_get_offset(values)) = list;

    RunSerializationCommandQueue(CollectionQueue("values", &TransferField_LinearCollection<StreamedBinaryWrite<false>>),
                                 nullptr, m_Object);
    ASSERT_NE(nullptr, g_SeenArray.array);
    // The count is the list's size, 3, while the array behind it has room for 4. A writer that
    // went by the array's length would write a fourth element that is not part of the list.
    EXPECT_EQ(3, g_SeenArray.count);
    EXPECT_EQ(4u, scripting_array_length(g_SeenArray.array)); // the list's first growth holds four
    // Index 1 with an element size of 4 bytes is the second value added, 5.
    EXPECT_EQ(5, *static_cast<int*>(scripting_array_element_ptr(g_SeenArray.array, 1, 4)));
}

TEST_F(LinearCollectionTest, WritersSubstituteAnEmptyArrayAndReadersStoreTheResultBack)
{
    // Writer, null field: an empty array of the element class, stored nowhere.
    RunSerializationCommandQueue(
        CollectionQueue("numbers", &TransferField_LinearCollection<StreamedBinaryWrite<false>>), nullptr, m_Object);
    // The element function gets a real array even though the field is null, so it need not handle
    // null when writing.
    ASSERT_NE(nullptr, g_SeenArray.array);
    EXPECT_EQ(0, g_SeenArray.count);
    // The substitute was for the transfer only; writing must not change the object being written.
    EXPECT_EQ(nullptr, FieldValue("numbers"));

    // Type-tree generation keeps what it found.
    RunSerializationCommandQueue(CollectionQueue("numbers", &TransferField_LinearCollection<GenerateTypeTreeTransfer>),
                                 nullptr, m_Object);
    EXPECT_EQ(nullptr, g_SeenArray.array);
    // A null collection is reported as -1, which keeps it apart from an empty one with its count
    // of 0.
    EXPECT_EQ(-1, g_SeenArray.count);

    // A reader's array lands in the field; for a list, in a new list of that size.
    MonoClass* intClass =
        LinearCollectionField(GeneralMonoObject(), scripting_class_get_field_from_name(m_Holder, "numbers"))
            .GetElementClass();
    // Four bytes per element and two elements, matching the count of 2 that SeeArray sets. From
    // here on every run in this test substitutes this array.
    g_Replacement = scripting_array_new(intClass, 4, 2);
    RunSerializationCommandQueue(CollectionQueue("numbers", &TransferField_LinearCollection<StreamedBinaryRead<false>>),
                                 nullptr, m_Object);
    // The same pointer, so the array itself was stored and not a copy.
    EXPECT_EQ(reinterpret_cast<MonoObject*>(g_Replacement), FieldValue("numbers"));
    // The list field is still null in this test, so the reader has to create the list as well as
    // fill it.
    RunSerializationCommandQueue(CollectionQueue("values", &TransferField_LinearCollection<SafeBinaryRead>), nullptr,
                                 m_Object);
    MonoObject* list = FieldValue("values");
    ASSERT_NE(nullptr, list);
    const ArrayInfo stored =
        LinearCollectionField(m_Object, scripting_class_get_field_from_name(m_Holder, "values")).GetArray();
    // The new list uses the reader's array as its own storage, and its size is 2.
    EXPECT_EQ(g_Replacement, stored.array);
    EXPECT_EQ(2, stored.count);
}
} // namespace

namespace
{
// Does the same direct read as FieldValue in the fixture above, but for any instance; klass must
// be a class through which the field can be found.
MonoObject* ListField(MonoObject* instance, MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    return *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(instance) + scripting_field_get_offset(field));
}

// Without a script cache every transfer builds (and logs for) a temporary queue, then runs it: the
// remapper stores a substituted empty collection back only when it writes references back.
// A thread's builds hand their grown arrays on to its next builds (nested ones included): each
// build still starts empty, and the queues it returns keep their commands through later builds.
TEST_F(SerializationCommandQueueTest, BuildsInARowOnOneThreadEachGiveTheirOwnWholeQueue)
{
    const Lines example = Shape<StreamedBinaryWrite<false>>("Example");
    // Stays alive during all the builds below, so that a later build writing into its entries
    // would show up when it is described again at the end.
    const SerializationCommandQueue first =
        BuildSerializationCommandQueue<StreamedBinaryWrite<false>>(FixtureClass("Example"));
    const Lines firstShape = Describe<StreamedBinaryWrite<false>>(first);
    EXPECT_EQ(example, firstShape);
    // The queues differ in length, so arrays handed on may have held more than the next build
    // needs. Deep's nine entries come just before Example's six, and any that were left over would
    // show up behind them.
    for (const char* other : {"StreamedAll", "ObjectCollections", "WordRuns", "Deep", "Example"})
    {
        SCOPED_TRACE(other);
        LogCapture log; // Deep's depth warning
        const Lines once = Shape<StreamedBinaryRead<false>>(other);
        // Built through the public entry point between two builds by the fixture's own helper; all
        // three must give the same lines.
        const SerializationCommandQueue queue =
            BuildSerializationCommandQueue<StreamedBinaryRead<false>>(FixtureClass(other));
        EXPECT_EQ(once, Describe<StreamedBinaryRead<false>>(queue));
        EXPECT_EQ(once, Shape<StreamedBinaryRead<false>>(other));
        // A builder made right after a build on the same thread may be given its used arrays, so
        // it has to come up with no commands in it.
        SerializationCommandQueueBuilder fresh;
        EXPECT_EQ(0u, fresh.commands.size());
    }
    // The first queue still describes the same commands after the builds in between, so it shares
    // no entries with them.
    EXPECT_EQ(firstShape, Describe<StreamedBinaryWrite<false>>(first));
    EXPECT_EQ(example, Shape<StreamedBinaryWrite<false>>("Example"));
}

TEST_F(SerializationCommandQueueTest, TransfersWithoutACacheBuildATemporaryQueueAndRunIt)
{
    MonoClass* klass = FixtureClass("ReferencesOnly");
    MonoObject* instance = scripting_object_new(klass);
    // The handle keeps the instance alive while the transfers allocate managed objects, which can
    // start a garbage collection.
    const ScriptingGCHandle handle = scripting_gchandle_new(instance);

    // With false the remapper does not write references back, so the null list stays null although
    // an empty collection was put in its place during the transfer.
    RemapPPtrTransfer keep(kNoTransferInstructionFlags, false);
    TransferScriptingObject(keep, instance, klass, nullptr);
    EXPECT_EQ(nullptr, ListField(instance, klass, "holders"));

    // The same object again, this time with writing back turned on, so the substitute has to end
    // up in the field.
    RemapPPtrTransfer writeBack(kNoTransferInstructionFlags, true);
    TransferScriptingObject(writeBack, instance, klass, nullptr);
    MonoObject* holders = ListField(instance, klass, "holders");
    ASSERT_NE(nullptr, holders);
    const ArrayInfo stored = LinearCollectionField(GeneralMonoObject{true, instance, klass, -1},
                                                   scripting_class_get_field_from_name(klass, "holders"))
                                 .GetArray();
    EXPECT_EQ(0, stored.count);
    // The stored list has to have an array of length 0, not a missing one, so that it is an
    // ordinary empty list.
    ASSERT_NE(nullptr, stored.array);
    EXPECT_EQ(0u, scripting_array_length(stored.array));
    // The list of plain values holds no reference, so the remapper never touches it.
    EXPECT_EQ(nullptr, ListField(instance, klass, "plains"));

    // Capturing starts only here, so the count below covers the two transfers of Deep alone.
    LogCapture log;
    MonoClass* deep = FixtureClass("Deep");
    MonoObject* deepInstance = scripting_object_new(deep);
    TransferScriptingObject(keep, deepInstance, deep, nullptr);
    // The second transfer builds its queue anew and so warns again. With a queue kept from the
    // first one, the log would hold one entry instead of 2.
    TransferScriptingObject(keep, deepInstance, deep, nullptr);
    EXPECT_EQ(2u, log.Count());
    // Freed only after the last use of the instance; until then the handle is what holds it.
    scripting_gchandle_free(handle);
}
} // namespace
