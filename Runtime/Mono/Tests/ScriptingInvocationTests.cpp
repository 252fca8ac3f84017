// Managed calls on the real runtime: the argument list as the runtime reads it, the checks before
// a call, exceptions turned into failure values and logged against the engine object, and the
// static-call family with its look-ups and messages.
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// The list holds two sorts of argument. Numbers, booleans, enums and raw addresses are copied into
// it, while structs, out variables, objects and arrays stay with the caller and just their pointer
// is kept. The twelve calls below fill it to its limit.
TEST(ScriptingArguments, EachValueLivesInItsOwnSlotAndAThirteenthIsRefused)
{
    ScriptingArguments arguments;
    // One int serves as struct, raw address and object. Nothing in this test reads through those
    // pointers, so its address is enough as a recognisable value.
    int structValue = 5;
    MonoObject* outVariable = nullptr;
    arguments.AddBoolean(true);
    arguments.AddInt(-7);
    arguments.AddFloat(1.5f);
    arguments.AddDouble(-2.25);
    arguments.AddEnum(7);
    // This value and the unsigned one below lie outside the 32-bit range, so a slot or getter cut
    // to 32 bits would change them.
    arguments.AddInt64(-9000000000LL);
    arguments.AddIntPtr(&structValue);
    arguments.AddUInt64(18446744073709551615ULL);
    arguments.AddStruct(&structValue);
    arguments.AddOutObject(&outVariable);
    arguments.AddObject(reinterpret_cast<MonoObject*>(&structValue));
    arguments.AddArray(nullptr);
    ASSERT_EQ(12, arguments.GetCount());
    {
        // The refused argument leaves the count at 12 and logs one message. The twelve stored
        // values are checked after it, so a write past the end into them would show too.
        LogCapture log;
        arguments.AddInt(13);
        EXPECT_EQ(12, arguments.GetCount());
        EXPECT_EQ(1u, log.Count());
    }
    // The type codes in the order of the calls above, which is not their numeric order: the enum,
    // added fifth, has code 8 and the struct, added ninth, has code 6.
    const int kinds[] = {0, 1, 2, 3, 8, 9, 10, 11, 6, 12, 5, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(kinds[i], arguments.GetTypeAt(i)) << i;
    EXPECT_TRUE(arguments.GetBooleanAt(0));
    EXPECT_EQ(-7, arguments.GetIntAt(1));
    EXPECT_EQ(1.5f, arguments.GetFloatAt(2));
    EXPECT_EQ(-2.25, arguments.GetDoubleAt(3));
    // An enum has a type code of its own but is read back as an int.
    EXPECT_EQ(7, arguments.GetIntAt(4));
    EXPECT_EQ(-9000000000LL, arguments.GetInt64At(5));
    EXPECT_EQ(&structValue, arguments.GetIntPtrAt(6));
    EXPECT_EQ(18446744073709551615ULL, arguments.GetUInt64At(7));

    // Value kinds point inside the list, 8 bytes apart; the others are the caller's pointers.
    void** pointers = arguments.InMonoFormat();
    // The runtime expects the address of a value, not the value itself, so the eight value
    // arguments need storage that lasts until the call. Argument 3 lies 24 bytes behind argument
    // 0, whatever the size of its type.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(static_cast<char*>(pointers[0]) + 8 * i, static_cast<char*>(pointers[i])) << i;
    // The storage is part of the list object, so these pointers hold as long as the list lives and
    // stays where it is.
    EXPECT_GE(static_cast<char*>(pointers[0]), reinterpret_cast<char*>(&arguments));
    EXPECT_LT(static_cast<char*>(pointers[7]), reinterpret_cast<char*>(&arguments) + sizeof(arguments));
    EXPECT_EQ(&structValue, pointers[8]);
    // For the out variable the pointer leads to the caller's variable, which the method writes;
    // for an object the pointer is the reference itself.
    EXPECT_EQ(&outVariable, pointers[9]);
    EXPECT_EQ(&structValue, pointers[10]);

    // Only the byte 1 is true.
    *static_cast<uint8_t*>(pointers[0]) = 2;
    // The byte was written through the runtime's pointer and is read by the getter, so both use
    // the same storage. A getter that tested for non-zero would take the 2 for true.
    EXPECT_FALSE(arguments.GetBooleanAt(0));
}

// The runtime reads as many pointers as the method has parameters: those past the list's are null,
// also in memory that held something else.
TEST(ScriptingArguments, AFreshListClearsEveryArgumentPointer)
{
    // The list is built in memory filled with 0xab, so a pointer that the constructor left alone
    // shows up as that pattern instead of a zero that happened to be there. Placement new needs
    // the buffer aligned for the type.
    alignas(ScriptingArguments) unsigned char memory[sizeof(ScriptingArguments)];
    memset(memory, 0xab, sizeof(memory));
    ScriptingArguments* arguments = new (memory) ScriptingArguments();
    arguments->AddInt(5);
    void** pointers = arguments->InMonoFormat();
    EXPECT_EQ(5, *static_cast<int*>(pointers[0]));
    // Runs to kMaxArguments and not to the count, which is 1: the places behind the last argument
    // are the point of the test.
    for (int i = 1; i < ScriptingArguments::kMaxArguments; ++i)
        EXPECT_EQ(nullptr, pointers[i]) << i;
    // An object made by placement new is not destroyed when its buffer goes out of scope.
    arguments->~ScriptingArguments();
}

// The message is copied into a string, so an entry does not depend on how long the logger keeps
// its text.
struct LoggedEntry
{
    std::string message;
    int instanceID;
};
// Lies outside the fixture because the log callback is a plain function with no context argument.
// Tests that log from another thread join it before they read the list.
std::vector<LoggedEntry> s_Entries;
void RecordEntry(const char* message, int, const char*, int, uint32_t, int instanceID, int, LogEntryCallback)
{
    s_Entries.push_back({message, instanceID});
}

// Gives each test a new InvocationTarget and an empty log. Whether a managed method really ran is
// read from a static Count field, since a null result can mean a refused call as well as a method
// that returned nothing.
class ScriptingInvocationTest : public ManagedRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedRuntimeTest::SetUp();
        m_Target = scripting_object_new(FixtureClass("InvocationTarget"));
        s_Entries.clear();
        // Registered last, after the runtime is up and the list is cleared, so that the entries
        // come from the test itself.
        RegisterLogToConsole(&RecordEntry);
    }
    void TearDown() override { UnregisterLogToConsole(&RecordEntry); }

    ScriptingMethodMono Method(const char* name, const char* className = "InvocationTarget")
    {
        return Scripting::GetMethod(FixtureClass(className), name);
    }
    // Static fields belong to a class within a domain, so the runtime wants the class's vtable for
    // the current domain. It copies the value to the address passed, which therefore has to be as
    // wide as the managed field.
    int StaticCount(const char* className)
    {
        MonoClass* klass = FixtureClass(className);
        auto vtable = RuntimeEntry<MonoVTable* (*)(MonoDomain*, MonoClass*)>("mono_class_vtable");
        auto get = RuntimeEntry<void (*)(MonoVTable*, MonoClassField*, void*)>("mono_field_static_get_value");
        int value = 0;
        get(vtable(scripting_domain_get(), klass), scripting_class_get_field_from_name(klass, "Count"), &value);
        return value;
    }

    MonoObject* m_Target = nullptr;
};

// Echo joins what it received into one string, so an argument that is shifted, cut or misread
// shows at its own place in the text.
TEST_F(ScriptingInvocationTest, TwelveMixedArgumentsReachTheMethodIntact)
{
    MonoClass* int32 = scripting_class_from_name(scripting_get_corlib(), "System", "Int32");
    MonoArray* array = scripting_array_new(int32, 4, 3);
    // Has to match the managed struct field by field, since the runtime reads it from this
    // address.
    struct
    {
        int32_t a, b;
    } pair = {3, 4};
    ScriptingInvocation invocation(Method("Echo"));
    invocation.AddBoolean(true);
    invocation.AddInt(-5);
    invocation.AddFloat(1.5f);
    invocation.AddDouble(2.25);
    invocation.AddString("text");
    invocation.AddObject(reinterpret_cast<MonoObject*>(MonoStringNew("boxed")));
    invocation.AddStruct(&pair);
    invocation.AddArray(array);
    invocation.AddEnum(7);
    invocation.AddInt64(-9000000000LL);
    // The number is passed as an address and merely printed, so nothing has to lie there.
    invocation.AddIntPtr(reinterpret_cast<void*>(4096));
    invocation.AddUInt64(18446744073709551615ULL);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.InvokeChecked(&exception);
    EXPECT_EQ(nullptr, exception);
    // 1.5 and 2.25 come back as 150 and 225, the pair {3, 4} as its sum 7, the array as its length
    // 3 and the enum value 7 as the name Seventh.
    EXPECT_EQ("True|-5|150|225|text|boxed|7|3|Seventh|-9000000000|4096|18446744073709551615",
              MonoStringToCpp(reinterpret_cast<MonoString*>(result)));
    // The streamed entry is evaluated on failure alone, when the list holds at least one.
    EXPECT_TRUE(s_Entries.empty()) << s_Entries[0].message;

    // An out-object argument receives the method's reference in the caller's variable.
    MonoObject* made = nullptr;
    ScriptingInvocation produce(Method("Produce"));
    produce.AddOutObject(&made);
    // Check has to accept the address of a variable for an out parameter. The variable starts as
    // null, so the text read from it below proves that the method wrote it.
    EXPECT_TRUE(produce.Check());
    produce.Invoke(&exception);
    EXPECT_EQ("made", MonoStringToCpp(reinterpret_cast<MonoString*>(made)));
}

// The runtime returns value types boxed, so Invoke<int> and Invoke<bool> have to take the value
// out of the box, while a string comes back as the reference it is.
TEST_F(ScriptingInvocationTest, TypedResultsAndTheFailureValueOfAThrowingMethod)
{
    MonoObject* exception = nullptr;
    ScriptingInvocation twice(m_Target, Method("Twice"));
    twice.AddInt(21);
    EXPECT_EQ(42, twice.Invoke<int>(&exception));
    ScriptingInvocation negate(Method("Not"));
    negate.AddBoolean(false);
    EXPECT_TRUE(negate.Invoke<bool>(&exception));
    // This constructor takes a name and finds the method through the class of the target.
    ScriptingInvocation join(m_Target, "Join");
    join.AddString("x");
    join.AddBoolean(true);
    EXPECT_EQ("x+", MonoStringToCpp(join.Invoke<MonoString*>(&exception)));
    EXPECT_TRUE(s_Entries.empty());

    ScriptingInvocation throws(m_Target, Method("Throws"));
    throws.SetContextInstanceID(4711);
    // A method that threw has no result, and the caller gets 0 in its place. Only the exception
    // tells it from a method that returned 0.
    EXPECT_EQ(0, throws.Invoke<int>(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", scripting_class_get_name(scripting_object_get_class(exception)));
    ASSERT_EQ(1u, s_Entries.size());
    // The context id set on the invocation travels with the log entry and ties it to an engine
    // object.
    EXPECT_EQ(4711, s_Entries[0].instanceID);
    EXPECT_NE(std::string::npos, s_Entries[0].message.find("invocation failed")) << s_Entries[0].message;

    // With logging off the caller alone learns of it.
    s_Entries.clear();
    throws.SetLogException(false);
    // Cleared, or the exception of the first call would satisfy the check below.
    exception = nullptr;
    EXPECT_EQ(nullptr, throws.InvokeChecked(&exception));
    EXPECT_NE(nullptr, exception);
    EXPECT_TRUE(s_Entries.empty());
}

// The table covers a null method, a wrong target and a wrong argument count. The part after it
// covers the classes of object arguments, which Check tests without a call.
TEST_F(ScriptingInvocationTest, CheckRefusesCallsThatDoNotFitTheMethod)
{
    MonoObject* shape = scripting_object_new(FixtureClass("InvocationShape"));
    int value = 0;
    const struct
    {
        ScriptingInvocation invocation;
        const char* message; // null: refused without a message; "": accepted
    } cases[] = {
        {ScriptingInvocation(), "Failed to call function because it was null"},
        // A raw address is no object to call an instance method on.
        {ScriptingInvocation(static_cast<void*>(&value), Method("Throws")),
         "Failed to call instance function Throws because the no object was provided"},
        {ScriptingInvocation(m_Target, Method("Nothing")),
         "Failed to call static function Nothing because an object was provided"},
        {ScriptingInvocation(Method("Nothing")), ""},
        {ScriptingInvocation(m_Target, Method("Twice")), nullptr}, // one parameter, no argument
    };
    for (const auto& c : cases)
    {
        // The table is const and the context id has to be set, so each case works on a copy.
        ScriptingInvocation invocation = c.invocation;
        invocation.SetContextInstanceID(12);
        s_Entries.clear();
        MonoObject* exception = nullptr;
        // Read anew for each case, because an accepted call of an earlier case has raised it.
        const int before = StaticCount("InvocationTarget");
        invocation.InvokeChecked(&exception);
        const bool called = StaticCount("InvocationTarget") != before;
        // An empty text marks the accepted call and a null pointer the silent refusal, so null is
        // tested before the text is looked at.
        if (c.message != nullptr && c.message[0] == '\0')
        {
            EXPECT_TRUE(called);
            EXPECT_TRUE(s_Entries.empty());
            continue;
        }
        EXPECT_FALSE(called);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(s_Entries.empty());
            continue;
        }
        ASSERT_EQ(1u, s_Entries.size()) << c.message;
        // The logged text ends in a line break, which the table leaves out.
        EXPECT_EQ(std::string(c.message) + "\n", s_Entries[0].message);
        // The null method has no object to name.
        EXPECT_EQ(strstr(c.message, "was null") != nullptr ? 0 : 12, s_Entries[0].instanceID);
    }

    // An object argument must derive from the parameter's class; an interface does not count.
    ScriptingInvocation throughInterface(Method("TakesShape"));
    // The object would be a legal argument in managed code, since its class implements the
    // interface. Check refuses it all the same, so such a method cannot be reached through a
    // checked call with this argument.
    throughInterface.AddObject(shape);
    EXPECT_FALSE(throughInterface.Check());
    ScriptingInvocation throughBase(Method("TakesBase"));
    throughBase.AddObject(shape);
    EXPECT_EQ(2, throughBase.Invoke<int>());
    EXPECT_TRUE(throughBase.Check());
    ScriptingInvocation wrongClass(Method("TakesBase"));
    // A string is a managed object too, but the parameter's class is not among its bases.
    wrongClass.AddObject(reinterpret_cast<MonoObject*>(MonoStringNew("no")));
    EXPECT_FALSE(wrongClass.Check());
    ScriptingInvocation nullObject(Method("TakesBase"));
    // Null has no class to compare and fits any parameter of a reference type.
    nullObject.AddObject(nullptr);
    EXPECT_TRUE(nullObject.Check());
}

TEST_F(ScriptingInvocationTest, ArgumentsAreCutToTheMethodsParameterCountOnly)
{
    ScriptingInvocation shorter(m_Target, Method("Twice"));
    ScriptingInvocation longer(Method("Five"));
    // Both lists get three arguments. Twice has one parameter, so 2 and 3 are dropped from the end
    // and 21 remains, which gives 42. Five has more than three, and its list stays at 3: nothing
    // is filled in for the missing ones.
    for (ScriptingInvocation* invocation : {&shorter, &longer})
    {
        invocation->AddInt(21);
        invocation->AddInt(2);
        invocation->AddInt(3);
        invocation->AdjustArgumentsToMatchMethod();
    }
    EXPECT_EQ(1, shorter.GetCount());
    EXPECT_EQ(42, shorter.Invoke<int>());
    EXPECT_EQ(3, longer.GetCount());
}

TEST_F(ScriptingInvocationTest, EachConstructorFindsItsMethod)
{
    MonoClass* targetClass = FixtureClass("InvocationTarget");
    // The third argument of this look-up is the number of parameters, 1 for both Twice and Not.
    auto fromName = RuntimeEntry<MonoMethod* (*)(MonoClass*, const char*, int)>("mono_class_get_method_from_name");
    // isInstance comes from the method that was found and not from the way the invocation was
    // built: the last two entries both start from a runtime method without a target and still
    // differ in it.
    const struct
    {
        ScriptingInvocation invocation;
        const char* name;
        bool isInstance;
    } cases[] = {
        {ScriptingInvocation(m_Target, "OnlyInBase"), "OnlyInBase", true}, // up the bases
        {ScriptingInvocation(targetClass, "OnlyInBase"), "OnlyInBase", true},
        {ScriptingInvocation("ScriptingFixture.dll", "", "InvocationTarget", "Nothing"), "Nothing", false},
        {ScriptingInvocation(fromName(targetClass, "Twice", 1)), "Twice", true},
        {ScriptingInvocation(fromName(targetClass, "Not", 1)), "Not", false},
    };
    for (const auto& c : cases)
    {
        // Asserted, because the name is read from the method next.
        ASSERT_NE(nullptr, c.invocation.GetMethod().method) << c.name;
        EXPECT_STREQ(c.name, c.invocation.GetMethodName());
        EXPECT_EQ(c.isInstance, c.invocation.GetMethod().isInstance) << c.name;
    }
    // A failed look-up leaves the method null and goes no further. It is reported when the
    // invocation is called, with the message for a null method.
    EXPECT_EQ(nullptr, ScriptingInvocation(m_Target, "Absent").GetMethod().method);
    EXPECT_EQ(nullptr, ScriptingInvocation("ScriptingFixture.dll", "", "Absent", "Nothing").GetMethod().method);
    // The cast selects the constructor that takes a runtime method; a bare nullptr would not say
    // which pointer is meant.
    EXPECT_EQ(nullptr, ScriptingInvocation(static_cast<MonoMethod*>(nullptr)).GetMethod().method);
}

TEST_F(ScriptingInvocationTest, StaticCallsFindTheirMethodOrSayWhy)
{
    MonoClass* derived = FixtureClass("StaticDerived");
    // The result is null for this call, which runs, as well as for one that finds nothing. The
    // count is what shows that Own ran.
    EXPECT_EQ(nullptr, CallStaticMonoMethod(derived, "Own", nullptr));
    EXPECT_EQ(1, StaticCount("StaticBase"));
    // The class form searches no base class.
    EXPECT_EQ(nullptr, CallStaticMonoMethod(derived, "OnlyInBase", nullptr));
    EXPECT_EQ(1, StaticCount("StaticBase"));

    // The namespace form finds the class in the scripting manager's images after the core library.
    EXPECT_NE(nullptr, FindStaticMonoMethod("", "StaticDerived", "Own"));
    // The two families order their names differently: FindStaticMonoMethod takes the namespace
    // before the class, CallStaticMonoMethod further down takes the class before the namespace.
    // All are plain strings, so swapped names compile and simply find nothing.
    EXPECT_EQ(nullptr, FindStaticMonoMethod("", "StaticDerived", "OnlyInBase"));
    EXPECT_NE(nullptr, FindStaticMonoMethod("System", "String", "Concat"));
    EXPECT_NE(nullptr, FindStaticMonoMethod(m_FixtureImage, "", "StaticBase", "OnlyInBase"));
    // The class-name form tries the engine's namespaces.
    EXPECT_NE(nullptr, FindStaticMonoMethod("StackTraceUtility", "SetProjectFolder"));
    // StaticDerived lies in no namespace, which this form does not try. The form with an explicit
    // empty namespace finds the same class.
    EXPECT_EQ(nullptr, FindStaticMonoMethod("StaticDerived", "Own"));
    EXPECT_EQ(nullptr, CallStaticMonoMethod("StaticDerived", "", "Own", nullptr));
    EXPECT_EQ(2, StaticCount("StaticBase"));

    MonoObject* exception = nullptr;
    EXPECT_EQ(nullptr, CallStaticMonoMethod("Absent", "Run", nullptr));
    EXPECT_EQ(nullptr, CallStaticMonoMethod("Absent", "Space", "Run", nullptr));
    // The form with an exception variable words its message differently and speaks of the class
    // alone.
    EXPECT_EQ(nullptr, CallStaticMonoMethod("Absent", "Space", "Run", nullptr, &exception));
    const char* const expected[] = {
        "Couldn't call method OnlyInBase in class StaticDerived because it wasn't found.\n",
        "Couldn't call method Run because the class Absent or method couldn't be found.\n",
        "Couldn't call method Run because the class Absent or method couldn't be found.\n",
        "Couldn't call method Run because the class Absent couldn't be found.\n",
    };
    // The Find functions fail without a message, so the four entries belong to the four calls that
    // failed: OnlyInBase and the three for Absent.
    ASSERT_EQ(4u, s_Entries.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], s_Entries[i].message);
    // A method that is not found is no managed exception, so the variable stays null and the log
    // alone tells of it.
    EXPECT_EQ(nullptr, exception);

    // A managed exception is logged and the result is null.
    s_Entries.clear();
    MonoObject* thrown = nullptr;
    EXPECT_EQ(nullptr, CallStaticMonoMethod(FixtureClass("InvocationTarget"), "StaticThrows", nullptr, &thrown));
    EXPECT_NE(nullptr, thrown);
    ASSERT_EQ(1u, s_Entries.size());
    EXPECT_NE(std::string::npos, s_Entries[0].message.find("static call failed"));
}

// The class form remembers the methods it found: the remembered method is taken only for the same
// class and the same text, wherever the text lies; a name not found is looked for and logged each time.
TEST_F(ScriptingInvocationTest, AStaticCallByClassTakesARememberedMethodOnlyForTheSameClassAndText)
{
    MonoClass* derived = FixtureClass("StaticDerived");
    MonoClass* base = FixtureClass("StaticBase");
    const int before = StaticCount("StaticBase");
    // A writable buffer, so that the text can change while its address stays. A memory that
    // compared pointers would take OnlyInBase for Own.
    char name[16] = "Own";
    CallStaticMonoMethod(derived, name, nullptr);
    // The first call has to look the method up, the second may take the remembered one; both must
    // run it.
    CallStaticMonoMethod(derived, name, nullptr);
    EXPECT_EQ(before + 2, StaticCount("StaticBase"));
    // Other text in the same place: the derived class declares no OnlyInBase, twice.
    strcpy(name, "OnlyInBase");
    CallStaticMonoMethod(derived, name, nullptr);
    CallStaticMonoMethod(derived, name, nullptr);
    // Neither call ran anything, so the count stands still and both failures are logged.
    EXPECT_EQ(before + 2, StaticCount("StaticBase"));
    // The same text for the class that declares it, then again for the one that does not.
    CallStaticMonoMethod(base, name, nullptr);
    // OnlyInBase has just been found for the base class. The derived class still has to be
    // refused, since this form searches no bases.
    CallStaticMonoMethod(derived, name, nullptr);
    EXPECT_EQ(before + 3, StaticCount("StaticBase"));
    // A prefix of a remembered name and an extension of it are other names.
    CallStaticMonoMethod(derived, "Ow", nullptr);
    CallStaticMonoMethod(derived, "OwnX", nullptr);
    // The same text elsewhere finds the remembered method; the base class has no Own.
    const std::string own = "Own";
    CallStaticMonoMethod(derived, own.c_str(), nullptr);
    CallStaticMonoMethod(base, own.c_str(), nullptr);
    EXPECT_EQ(before + 4, StaticCount("StaticBase"));
    // Forgotten methods are found again.
    ForgetFoundStaticMethods();
    CallStaticMonoMethod(derived, own.c_str(), nullptr);
    // Five calls ran so far: Own twice, OnlyInBase on the base class, Own from other memory and
    // Own after the forgetting.
    EXPECT_EQ(before + 5, StaticCount("StaticBase"));

    const char* const expected[] = {
        "Couldn't call method OnlyInBase in class StaticDerived because it wasn't found.\n",
        "Couldn't call method OnlyInBase in class StaticDerived because it wasn't found.\n",
        "Couldn't call method OnlyInBase in class StaticDerived because it wasn't found.\n",
        "Couldn't call method Ow in class StaticDerived because it wasn't found.\n",
        "Couldn't call method OwnX in class StaticDerived because it wasn't found.\n",
        "Couldn't call method Own in class StaticBase because it wasn't found.\n",
    };
    // Three failures for OnlyInBase, then Ow, OwnX and Own on the base class. If a failed look-up
    // were remembered and passed over in silence, entries would be missing here.
    ASSERT_EQ(6u, s_Entries.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], s_Entries[i].message) << i;

    // Each other class of the fixture after the one that has the method: among so many, some share
    // its remembered place, and none of them may be given its method.
    s_Entries.clear();
    auto rows = RuntimeEntry<int (*)(MonoImage*, int)>("mono_image_get_table_rows");
    auto classAt = RuntimeEntry<MonoClass* (*)(MonoImage*, uint32_t)>("mono_class_get");
    size_t others = 0;
    // Rows of the metadata's type table count from 1, so the last row is included. A type token
    // has the table's number in its top byte and the row below it: row 5 gives 0x02000005.
    for (int row = 1; row <= rows(m_FixtureImage, 2); ++row)
    {
        MonoClass* other = classAt(m_FixtureImage, 0x02000000u | uint32_t(row));
        if (other == nullptr || other == derived)
            continue;
        // Called again in each round, so that the derived class's Own is freshly remembered when
        // the other class asks with the same text.
        CallStaticMonoMethod(derived, "Own", nullptr);
        CallStaticMonoMethod(other, "Own", nullptr);
        ++others;
    }
    // Guards the test itself: with few classes, perhaps none would share the place and the loop
    // would prove nothing.
    EXPECT_GT(others, 40u);
    EXPECT_EQ(others, s_Entries.size());
    // Each round adds one run, from the derived class. A class that was given the wrong method
    // would raise the count further and be missing from the log.
    EXPECT_EQ(before + 5 + int(others), StaticCount("StaticBase"));
}

TEST_F(ScriptingInvocationTest, AStaticCallFromAThreadTheRuntimeDoesNotKnowCallsNothing)
{
    MonoClass* derived = FixtureClass("StaticDerived");
    // Starts as a value that is not null, so null afterwards is the answer of the call and not the
    // initial state.
    MonoObject* result = reinterpret_cast<MonoObject*>(1);
    std::thread plain([&] { result = CallStaticMonoMethod(derived, "Own", nullptr); });
    // The other thread writes both the result and the log, so it has to end before either is read.
    plain.join();
    EXPECT_EQ(nullptr, result);
    ASSERT_EQ(1u, s_Entries.size());
    EXPECT_EQ("Thread is not attached to scripting runtime\n", s_Entries[0].message);
    EXPECT_EQ(0, StaticCount("StaticBase"));
}
// A thread's attachment is remembered by the calls: once the thread detaches, a call is refused again.
TEST_F(ScriptingInvocationTest, AThreadThatDetachedIsRefusedAgain)
{
    MonoClass* derived = FixtureClass("StaticDerived");
    // Fetched on the test's own thread, which the runtime knows, and handed to the worker for its
    // attachment.
    MonoDomain* domain = scripting_domain_get();
    const int before = StaticCount("StaticBase");
    std::thread worker(
        [&]
        {
            MonoThread* thread = scripting_thread_attach(domain);
            // The first call has to find out that the thread is attached; the second may rely on
            // what the first remembered.
            CallStaticMonoMethod(derived, "Own", nullptr);
            CallStaticMonoMethod(derived, "Own", nullptr);
            scripting_thread_detach(thread);
            // If the attachment were remembered past the detach, this call would go through and
            // the count would reach before + 3.
            CallStaticMonoMethod(derived, "Own", nullptr);
        });
    // The lambda refers to locals of this test, and the counts and the log are read next, so the
    // worker has to be finished here.
    worker.join();
    EXPECT_EQ(before + 2, StaticCount("StaticBase"));
    ASSERT_EQ(1u, s_Entries.size());
    EXPECT_EQ("Thread is not attached to scripting runtime\n", s_Entries[0].message);
}
} // namespace
