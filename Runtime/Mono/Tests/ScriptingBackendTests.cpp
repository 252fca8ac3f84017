// The scripting layer on the real managed runtime: the method search rules, default constructors,
// GC handles, boxed values, stored objects and the memory layout the engine relies on.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Each test fetches fixture classes from managed assemblies, drives the engine's scripting calls
// on them, and checks the result against the runtime's own entry points, a managed side effect or
// a raw read of object memory. StaticInt is the shared way to see whether a constructor ran, so
// its checks expect the fixture's counters to start at zero in each test. Objects that must
// outlive a collection or be used from another thread are held by a GC handle, freed at the end of
// the test. The liveness test collects into namespace-level variables, while the threaded tests
// pass progress through atomics and join their threads before judging the outcome.
class ScriptingBackendTest : public ManagedRuntimeTest
{
protected:
    // Reads a static field through the runtime's own functions, so that a check does not depend on
    // the layer under test. Static storage belongs to a class within a domain, hence the vtable
    // look-up first. The runtime writes as many bytes as the field's type has, so the named field
    // must be a 32-bit integer.
    int StaticInt(MonoClass* klass, const char* name)
    {
        auto vtable = RuntimeEntry<MonoVTable* (*)(MonoDomain*, MonoClass*)>("mono_class_vtable");
        auto get = RuntimeEntry<void (*)(MonoVTable*, MonoClassField*, void*)>("mono_field_static_get_value");
        int value = 0;
        get(vtable(scripting_domain_get(), klass), scripting_class_get_field_from_name(klass, name), &value);
        return value;
    }
};

TEST_F(ScriptingBackendTest, MethodSearchTakesTheFirstMatchThatPassesTheFilter)
{
    using namespace ScriptingMethodFiltering;
    // MethodOrder declares an instance Foo without parameters, then a static Foo with one, then
    // two Picks. The order matters: several cases below depend on which Foo is met first.
    MonoClass* klass = FixtureClass("MethodOrder");
    struct Case
    {
        const char* name;
        // -1 accepts any number of parameters.
        int argCount;
        int filter;
        // When this is false the two members after it are not looked at, because the loop moves on
        // to the next case.
        bool found;
        bool isInstance;
        int parameters;
    };
    // Count and filter must both pass. With -1 and static only, the search steps over the instance
    // Foo and takes the static one with 1 parameter. With 1 and instance only it finds nothing,
    // since the one-parameter Foo is static. The lower-case name shows that matching is
    // case-sensitive.
    const Case cases[] = {
        {"Foo", -1, kAnyMethod, true, true, 0},
        {"Foo", -1, kStaticMethodsOnly, true, false, 1},
        {"Foo", -1, kMethodsWithoutArgumentsOnly, true, true, 0},
        {"Foo", -1, kInstanceMethodsOnly, true, true, 0},
        {"Foo", 1, kAnyMethod, true, false, 1},
        {"Foo", 1, kInstanceMethodsOnly, false, false, 0},
        {"Foo", 2, kAnyMethod, false, false, 0},
        {"foo", -1, kAnyMethod, false, false, 0},
        // The generic definition declared first is passed over.
        {"Pick", -1, kAnyMethod, true, true, 0},
    };
    for (const Case& c : cases)
    {
        const ScriptingMethodMono method =
            scripting_class_get_method_from_name_filter(klass, c.name, c.argCount, c.filter);
        SCOPED_TRACE(std::string(c.name) + " filter " + std::to_string(c.filter));
        // Fatal rather than an expectation, so that the name and argument count are never asked of
        // an empty method.
        ASSERT_EQ(c.found, method.method != nullptr);
        if (!c.found)
            continue;
        EXPECT_EQ(c.isInstance, method.isInstance);
        EXPECT_EQ(c.parameters, scripting_method_get_argument_count(method));
        EXPECT_STREQ(c.name, scripting_method_get_name(method));
    }
    // The one Pick that can be found returns 1 (not the generic definition).
    const ScriptingMethodMono pick = scripting_class_get_method_from_name(klass, "Pick", -1);
    MonoObject* target = scripting_object_new(klass);
    MonoObject* exception = nullptr;
    MonoObject* result = scripting_method_invoke(pick, target, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1, MonoObjectToInt(result));
    // A null name gives an empty method, the same answer as a name that is not there.
    EXPECT_EQ(nullptr, scripting_class_get_method_from_name(klass, nullptr, -1).method);
}

TEST_F(ScriptingBackendTest, DeclaredMethodsComeInTheRuntimesOrderWithTheirInstanceFlag)
{
    std::vector<ScriptingMethodMono> methods;
    scripting_class_get_methods(FixtureClass("MethodOrder"), methods);
    std::vector<std::string> names;
    // Each method becomes one string, so a single comparison covers name, kind, argument count and
    // order: the static Foo reads "Foo static/1". Pick/0 appears twice because the listing keeps
    // the generic definition that the search by name passes over.
    for (const ScriptingMethodMono& method : methods)
        names.push_back(std::string(scripting_method_get_name(method)) + (method.isInstance ? "" : " static") + "/" +
                        std::to_string(scripting_method_get_argument_count(method)));
    // The runtime lists them in metadata order; the compiler put the constructor first.
    EXPECT_EQ((std::vector<std::string>{".ctor/0", "Foo/0", "Foo static/1", "Pick/0", "Pick/0"}), names);
    // Inherited methods are not listed.
    methods.clear();
    scripting_class_get_methods(FixtureClass("MethodDerived"), methods);
    // Only the constructor is left, although a search by name on this same class also reaches its
    // base's methods.
    ASSERT_EQ(1u, methods.size());
    EXPECT_STREQ(".ctor", scripting_method_get_name(methods[0]));
    const ScriptingMethodMono foo = scripting_class_get_method_from_name(FixtureClass("MethodOrder"), "Foo", 1);
    // Argument indices start at zero, so 1 is already past the only parameter and gives null
    // instead of reading beyond the signature.
    EXPECT_EQ(nullptr, scripting_method_get_nth_argumenttype(foo, 1));
    // 8 is the metadata element type code of a 32-bit signed integer.
    EXPECT_EQ(8, scripting_type_get_type(scripting_method_get_nth_argumenttype(foo, 0)));
    EXPECT_EQ(8, scripting_type_get_type(scripting_method_get_returntype(foo)));
}

TEST_F(ScriptingBackendTest, BaseClassesAreSearchedUnlessTheFilterSaysNot)
{
    using namespace ScriptingMethodFiltering;
    MonoClass* derived = FixtureClass("MethodDerived");
    const ScriptingMethodMono found = scripting_class_get_method_from_name(derived, "OnlyInBase", 0);
    ASSERT_NE(nullptr, found.method);
    // The method found belongs to the base class that declares it, not to the class the search
    // began with.
    EXPECT_EQ(FixtureClass("MethodBase"), scripting_method_get_class(found));
    EXPECT_EQ(nullptr,
              scripting_class_get_method_from_name_filter(derived, "OnlyInBase", 0, kDontSearchBaseClasses).method);
}

TEST_F(ScriptingBackendTest, DefaultConstructorIsTheClassOwnParameterlessOne)
{
    // A non-null marker that is never dereferenced: only if the call itself clears the exception
    // can the null check below pass. A variable that started as null would prove nothing.
    MonoObject* exception = reinterpret_cast<MonoObject*>(1);
    MonoObject* counted =
        scripting_object_new_and_invoke_default_constructor(FixtureClass("CountingConstructor"), &exception);
    ASSERT_NE(nullptr, counted);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1, StaticInt(FixtureClass("CountingConstructor"), "s_Runs"));

    // Only a parameterised constructor: nothing runs, no exception.
    exception = reinterpret_cast<MonoObject*>(1);
    MonoObject* other =
        scripting_object_new_and_invoke_default_constructor(FixtureClass("OnlyParameterisedConstructor"), &exception);
    // Creation and construction are separate outcomes: without a parameterless constructor the
    // caller still gets an object, with its constructor not run.
    EXPECT_NE(nullptr, other);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(0, StaticInt(FixtureClass("OnlyParameterisedConstructor"), "s_Runs"));

    // A throwing constructor leaves its exception; the object is still returned.
    MonoObject* thrown =
        scripting_object_new_and_invoke_default_constructor(FixtureClass("ThrowingConstructor"), &exception);
    // A non-null object therefore does not mean that construction succeeded; the caller has to
    // look at the exception as well. It was null after the previous call, so what is found here
    // comes from this constructor.
    EXPECT_NE(nullptr, thrown);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", scripting_class_get_name(scripting_object_get_class(exception)));
}

TEST_F(ScriptingBackendTest, NativeEntriesCallTheMethodAndHandOutWhatItThrew)
{
    // The entry point is not in the runtime's table: a lookup through the table alone found nothing,
    // and every caller silently fell back to the slow road.
    using Entry = int32_t (*)(int32_t value, MonoObject** exception);
    MonoClass* probe = FixtureClass("NativeEntryProbe");
    const Entry twice = reinterpret_cast<Entry>(
        scripting_method_get_unmanaged_thunk(scripting_class_get_method_from_name(probe, "Twice", 1)));
    const Entry refuse = reinterpret_cast<Entry>(
        scripting_method_get_unmanaged_thunk(scripting_class_get_method_from_name(probe, "Refuse", 1)));
    ASSERT_NE(nullptr, twice);
    ASSERT_NE(nullptr, refuse);
    MonoObject* exception = nullptr;
    EXPECT_EQ(42, twice(21, &exception));
    EXPECT_EQ(nullptr, exception);
    // The return value is ignored because it means nothing after a throw. The exception arrives
    // through the last argument instead of unwinding through native frames.
    refuse(7, &exception);
    ASSERT_NE(nullptr, exception);
    StackTraceInfo info;
    scripting_stack_trace_info_for(exception, info);
    EXPECT_EQ("InvalidOperationException: refused 7", info.condition);

    // Null is a regular answer here, so a caller must test the entry before calling through it.
    EXPECT_EQ(nullptr, scripting_method_get_unmanaged_thunk(ScriptingMethodMono()));
    EXPECT_EQ(nullptr, scripting_method_get_unmanaged_thunk(
                           scripting_class_get_method_from_name(FixtureClass("NativeEntryValue"), "Get", 0)));
}

TEST_F(ScriptingBackendTest, GCHandlesUseAllOnesForNone)
{
    EXPECT_EQ(kInvalidScriptingGCHandle, scripting_gchandle_new(nullptr));
    EXPECT_EQ(kInvalidScriptingGCHandle, scripting_gchandle_weak_new(nullptr));
    // Having no handle is a valid state: its target is null and freeing it does nothing, so
    // callers need no test of their own before either call. They must compare with the constant,
    // though, and not with zero.
    EXPECT_EQ(nullptr, scripting_gchandle_get_target(kInvalidScriptingGCHandle));
    scripting_gchandle_free(kInvalidScriptingGCHandle);

    MonoObject* object = scripting_object_new(FixtureClass("CountingConstructor"));
    const ScriptingGCHandle strong = scripting_gchandle_new(object);
    const ScriptingGCHandle weak = scripting_gchandle_weak_new(object);
    EXPECT_NE(kInvalidScriptingGCHandle, strong);
    EXPECT_LE(strong, 0xFFFFFFFFu); // the runtime's 32-bit handle, zero-extended
    EXPECT_EQ(object, scripting_gchandle_get_target(strong));
    // The weak handle still resolves because the object is alive; it would not keep the object
    // alive by itself.
    EXPECT_EQ(object, scripting_gchandle_get_target(weak));
    scripting_gchandle_free(strong);
    scripting_gchandle_free(weak);
}

TEST_F(ScriptingBackendTest, BoxedValuesAreReadOnlyWithTheirOwnTypeCode)
{
    EXPECT_EQ(42, MonoObjectToInt(CreateBoxedObjectFromPrimitive(42)));
    EXPECT_TRUE(MonoObjectToBool(CreateBoxedObjectFromPrimitive(true)));
    EXPECT_FALSE(MonoObjectToBool(CreateBoxedObjectFromPrimitive(false)));
    int64_t wide = 42;
    MonoClass* int64Class = scripting_class_from_name(scripting_get_corlib(), "System", "Int64");
    // The box holds 42, yet the answer is -1: the type code is compared before the value is read,
    // and no conversion from 64 bits is made. As null gives -1 too, a caller cannot tell either
    // case from a boxed -1.
    EXPECT_EQ(-1, MonoObjectToInt(scripting_value_box(int64Class, &wide)));
    EXPECT_EQ(-1, MonoObjectToInt(nullptr));
    // A boxed int 1 does not count as true, for the same reason.
    EXPECT_FALSE(MonoObjectToBool(CreateBoxedObjectFromPrimitive(1)));
    // Unboxing gives a pointer to the value inside the box and leaves the type to the caller, so
    // the cast must match what was boxed.
    EXPECT_EQ(7u, *static_cast<unsigned*>(scripting_object_unbox(CreateBoxedObjectFromPrimitive(7u))));
}

TEST_F(ScriptingBackendTest, ArrayLayoutMatchesTheRuntime)
{
    MonoClass* int32 = scripting_class_from_name(scripting_get_corlib(), "System", "Int32");
    // The arguments are the element class, the element size in bytes and the length: five ints of
    // 4 bytes.
    MonoArray* array = scripting_array_new(int32, 4, 5);
    EXPECT_EQ(5u, scripting_array_length(array));
    EXPECT_EQ(0u, scripting_array_length_safe(nullptr));
    auto address = RuntimeEntry<char* (*)(MonoArray*, int, uintptr_t)>("mono_array_addr_with_size");
    // The two functions take index and size in opposite order: the runtime wants size 4 then index
    // 3, the engine index 3 then size 4. Both must arrive 12 bytes past the first element.
    EXPECT_EQ(address(array, 4, 3), scripting_array_element_ptr(array, 3, 4));
    MonoArray* grid = scripting_array_new_2d(int32, 4, 2, 3);
    // The length of a two-dimensional array is its total element count, 2 * 3 = 6, and not the
    // length of one dimension.
    EXPECT_EQ(6u, scripting_array_length(grid));
    EXPECT_EQ(2, RuntimeEntry<int (*)(MonoClass*)>("mono_class_get_rank")(
                     scripting_object_get_class(reinterpret_cast<MonoObject*>(grid))));
    // A System.Type leads back to its class.
    MonoClass* klass = FixtureClass("MethodOrder");
    EXPECT_EQ(klass, scripting_class_from_systemtypeinstance(scripting_class_get_object(klass)));
    EXPECT_EQ(nullptr, scripting_class_from_systemtypeinstance(nullptr));
}

TEST_F(ScriptingBackendTest, FullNameLookupGoesToTheCoreLibraryOrALoadedAssembly)
{
    EXPECT_EQ(scripting_class_from_name(scripting_get_corlib(), "System", "Int32"),
              scripting_class_from_fullname("mscorlib.dll", "System", "Int32"));
    // The assembly name is accepted with or without its .dll ending.
    EXPECT_EQ(FixtureClass("MethodOrder"), scripting_class_from_fullname("ScriptingFixture.dll", "", "MethodOrder"));
    EXPECT_EQ(FixtureClass("MethodOrder"), scripting_class_from_fullname("ScriptingFixture", "", "MethodOrder"));
    EXPECT_EQ(EngineClass("GameObject"), scripting_class_from_fullname("TavloEngine", "TavloEngine", "GameObject"));
    // The class exists in another loaded assembly, but the look-up does not go on to search there.
    EXPECT_EQ(nullptr, scripting_class_from_fullname("Missing.dll", "", "MethodOrder"));
    EXPECT_EQ(nullptr, scripting_class_from_fullname("ScriptingFixture.dll", "", "Missing"));
}

TEST_F(ScriptingBackendTest, StoredObjectOfAnEmbeddedStructIsReadAtItsOffset)
{
    MonoClass* owner = FixtureClass("StoredOwner");
    MonoClass* holder = FixtureClass("StoredHolder");
    MonoObject* instance = scripting_object_new(owner);
    MonoClassField* embedded = scripting_class_get_field_from_name(owner, "m_Embedded");
    MonoClassField* stored = scripting_class_get_field_from_name(holder, "m_Stored");

    GeneralMonoObject value;
    // The value describes a struct inside another object: data points to the owner's start,
    // dataOffset leads to the struct within it, and klass names the struct's class rather than the
    // owner's.
    value.isManagedObject = false;
    value.data = instance;
    value.klass = holder;
    value.dataOffset = scripting_field_get_offset(embedded);
    // Field offsets count from the start of an object, including its 16-byte header, even for a
    // struct's fields. An embedded struct has no header, so one is taken off: with the struct at
    // 24 and the field at 16, the slot is at 24 + 16 - 16 = 24.
    MonoObject** slot = reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(instance) + value.dataOffset +
                                                       scripting_field_get_offset(stored) - 16);

    // Not stored: a constructed object comes back, the field stays null.
    const GeneralMonoObject created = GetOrCreateObjectStoredInField(stored, value, false);
    ASSERT_NE(nullptr, created.data);
    EXPECT_EQ(FixtureClass("CountingConstructor"), created.klass);
    EXPECT_EQ(nullptr, *slot);
    MonoClassField* valueField = scripting_class_get_field_from_name(created.klass, "m_Value");
    // Here the offset is used as it is, because the new object is a managed one with a header of
    // its own. The 7 shows that the object was constructed and not merely allocated as zeroed
    // memory.
    EXPECT_EQ(7, *reinterpret_cast<int*>(static_cast<char*>(created.data) + scripting_field_get_offset(valueField)));

    const GeneralMonoObject kept = GetOrCreateObjectStoredInField(stored, value, true);
    EXPECT_EQ(kept.data, *slot);
    // Once the field holds an object, that one is returned and no second one is made.
    EXPECT_EQ(kept.data, GetOrCreateObjectStoredInField(stored, value, true).data);
    // A value without data has no field to read or fill, so the answer is empty even when storing
    // is asked for.
    EXPECT_EQ(nullptr, GetOrCreateObjectStoredInField(stored, GeneralMonoObject(), true).data);
}

TEST_F(ScriptingBackendTest, UnsupportedEnumFieldMessageNamesTypeFieldAndClass)
{
    MonoClassField* field = scripting_class_get_field_from_name(FixtureClass("Values"), "large");
    EXPECT_EQ("Unsupported enum type 'LongEnum' used for field 'large' in class 'Values'",
              Scripting::ErrorMessageForUnsupportedEnumField(field));
    MonoClass* listClass = FieldTypeOf(scripting_class_get_field_from_name(FixtureClass("ListHolder"), "values"));
    EXPECT_TRUE(Scripting::IsSystemCollectionsGenericList(listClass));
    EXPECT_STREQ("_items", scripting_field_get_name(Scripting::BackingArrayFieldForListOfT(listClass)));
    // A class that is not a generic list has no backing array field, and the answer is null.
    EXPECT_EQ(nullptr, Scripting::BackingArrayFieldForListOfT(FixtureClass("ListHolder")));
}
// The liveness callbacks capture nothing and report through these three variables. Nothing resets
// them, so the checks for one stop and one start count from the beginning of the process.
std::vector<MonoObject*> g_Found;
int g_WorldStops = 0;
int g_WorldStarts = 0;

TEST_F(ScriptingBackendTest, LivenessReportsHeldObjectsOfTheFilterClassInBatches)
{
    MonoClass* klass = FixtureClass("CountingConstructor");
    std::vector<MonoObject*> held;
    std::vector<ScriptingGCHandle> handles;
    for (int i = 0; i < 5; ++i)
    {
        held.push_back(scripting_object_new(klass));
        // The vector is native memory that the collector does not scan, so the handles are what
        // keeps these objects alive.
        handles.push_back(scripting_gchandle_new(held.back()));
    }
    MonoObject* other = scripting_object_new(FixtureClass("MethodOrder"));
    const ScriptingGCHandle otherHandle = scripting_gchandle_new(other);

    // The start callback comes before the stop callback in the argument list, although stopping
    // happens first. The object callback appends, because the results may arrive over several
    // calls.
    MonoLivenessState* state = scripting_liveness_calculation_begin(
        klass, 2,
        [](MonoObject** objects, int count, void*) { g_Found.insert(g_Found.end(), objects, objects + count); },
        nullptr, [] { ++g_WorldStarts; }, [] { ++g_WorldStops; });
    ASSERT_NE(nullptr, state);
    // The world is stopped by the begin call and started again by the end call. Everything that
    // allocates managed memory or handles is therefore done before this span.
    EXPECT_EQ(1, g_WorldStops);
    scripting_liveness_calculation_from_statics(state);
    scripting_liveness_calculation_from_root(other, state);
    scripting_liveness_calculation_end(state);
    EXPECT_EQ(1, g_WorldStarts);
    // Every held object of the class is reported (erring on alive), nothing of another class.
    for (MonoObject* object : held)
        EXPECT_NE(g_Found.end(), std::find(g_Found.begin(), g_Found.end(), object));
    // This object is held by a handle and was even passed as a root, so only the class filter can
    // have kept it out.
    EXPECT_EQ(g_Found.end(), std::find(g_Found.begin(), g_Found.end(), other));
    for (MonoObject* found : g_Found)
        EXPECT_EQ(klass, scripting_object_get_class(found));
    for (ScriptingGCHandle handle : handles)
        scripting_gchandle_free(handle);
    scripting_gchandle_free(otherHandle);
}

// Fault: the attachment was tested only after the constructor search, whose runtime calls abort
// the process on an unattached thread.
TEST_F(ScriptingBackendTest, DefaultConstructorRefusesAThreadNotAttachedToTheRuntime)
{
    MonoClass* klass = FixtureClass("CountingConstructor");
    // Creating an object runs no constructor, which is why the counter can still be expected to be
    // zero at the end.
    MonoObject* object = scripting_object_new(klass);
    const ScriptingGCHandle handle = scripting_gchandle_new(object);
    LogCapture log;
    MonoObject* exception = reinterpret_cast<MonoObject*>(1);
    std::thread outside([&] { scripting_object_invoke_default_constructor(object, &exception); });
    // The join has to come before the exception and the log are read, as the other thread writes
    // both.
    outside.join();
    EXPECT_EQ(nullptr, exception);
    EXPECT_NE(std::string::npos, log.Text().find("Thread is not attached to scripting runtime")) << log.Text();
    EXPECT_EQ(0, StaticInt(klass, "s_Runs"));
    scripting_gchandle_free(handle);
}
} // namespace

TEST_F(ScriptingBackendTest, InvocationCallsTheTargetsMethodByName)
{
    MonoObject* target = scripting_object_new(FixtureClass("InvocationTarget"));
    MonoObject* exception = nullptr;
    {
        ScriptingInvocation invocation(target, "Join");
        // Arguments are passed in the order they are added, so this calls Join("x", true).
        invocation.AddString("x");
        invocation.AddBoolean(true);
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ("x+", MonoStringToCpp(reinterpret_cast<MonoString*>(result)));
    }
    {
        // A base class's method is found; a wrong argument count is refused by the check and
        // calls nothing.
        ScriptingInvocation inherited(target, "OnlyInBase");
        EXPECT_NE(nullptr, inherited.GetMethod().method);
        EXPECT_EQ(nullptr, inherited.Invoke(&exception));
        EXPECT_EQ(nullptr, exception);
        ScriptingInvocation wrongCount(target, "Join");
        wrongCount.AddString("x");
        // Join takes two arguments and gets one. The refusal shows neither in the exception nor in
        // a distinct return value: null is also what a method that returns nothing gives.
        EXPECT_EQ(nullptr, wrongCount.InvokeChecked(&exception));
        EXPECT_EQ(nullptr, exception);
    }
    ScriptingInvocation failing(target, "Fail");
    failing.AddString("refused");
    LogCapture log;
    // A managed exception is both logged once and handed to the caller, who need not log it again.
    EXPECT_EQ(nullptr, failing.Invoke(&exception));
    EXPECT_EQ(1u, log.Count());
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", scripting_class_get_name(scripting_object_get_class(exception)));
}

// A binding's result goes into the caller's own list: a long enough items array is kept (its
// slots past the result cleared), a short one replaced by one of exactly the result's length, and
// the count and version change even for an empty result.
TEST_F(ScriptingBackendTest, FillingACallersListKeepsOrReplacesItsArrayAndBumpsItsVersion)
{
    MonoClass* klass = FixtureClass("ListTargets");
    MonoObject* exception = nullptr;
    MonoObject* targets = scripting_object_new_and_invoke_default_constructor(klass, &exception);
    ASSERT_NE(nullptr, targets);
    const ScriptingGCHandle handle = scripting_gchandle_new(targets);
    // Reads the reference from the object anew on each call, so the checks at the end would notice
    // a replaced list. The offset already includes the header, because the base is the object
    // itself.
    auto listIn = [&](const char* name)
    {
        const int32_t offset = scripting_field_get_offset(scripting_class_get_field_from_name(klass, name));
        return *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(targets) + offset);
    };
    struct ListView
    {
        MonoArray* items;
        int32_t size;
        int32_t version;
    };
    // The list's items, count and version fields (the runtime lays out references first).
    auto view = [](MonoObject* list)
    {
        MonoClass* listClass = scripting_object_get_class(list);
        char* base = reinterpret_cast<char*>(list);
        auto at = [&](const char* field)
        { return base + scripting_field_get_offset(scripting_class_get_field_from_name(listClass, field)); };
        // The result is a snapshot: it does not follow later changes, so the list has to be viewed
        // again after each step.
        ListView result;
        memcpy(&result.items, at("_items"), sizeof(result.items));
        memcpy(&result.size, at("_size"), sizeof(result.size));
        memcpy(&result.version, at("_version"), sizeof(result.version));
        return result;
    };

    MonoObject* names = listIn("names");
    const ListView before = view(names);
    ASSERT_EQ(3, before.size);
    // Filling takes three steps: prepare returns the array to write into, the caller writes the
    // elements, and finish sets the count and version. One element fits in the array of a list of
    // three, so the same array comes back.
    MonoArray* items = Scripting::PrepareListForFill(names, sizeof(MonoObject*), 1);
    EXPECT_EQ(before.items, items);
    Scripting::SetScriptingArrayStringElementImpl(items, 0, MonoStringNew("z"));
    // The last argument is true for this list of references: slots past the new count become null.
    // Left as they were, they would keep the dropped strings alive.
    Scripting::FinishListFill(names, 1, true);
    const ListView one = view(names);
    EXPECT_EQ(1, one.size);
    EXPECT_EQ(before.version + 1, one.version);
    EXPECT_EQ("z", MonoStringToCpp(Scripting::GetScriptingArrayStringElementNoRefImpl(items, 0)));
    for (uint32_t i = 1; i < scripting_array_length(items); ++i)
        EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementNoRefImpl(items, int(i))) << i;
    Scripting::PrepareListForFill(names, sizeof(MonoObject*), 0);
    Scripting::FinishListFill(names, 0, true);
    EXPECT_EQ(0, view(names).size);
    EXPECT_EQ(before.version + 2, view(names).version);
    EXPECT_EQ(before.items, view(names).items);

    MonoObject* numbers = listIn("numbers");
    MonoArray* grown = Scripting::PrepareListForFill(numbers, sizeof(int32_t), 5);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(5u, scripting_array_length(grown));
    // The new array is in the list before any element is written, while the count is set only by
    // the finish call. The list should not be used by others between the two.
    EXPECT_EQ(grown, view(numbers).items);
    for (int i = 0; i < 5; ++i)
        *static_cast<int32_t*>(scripting_array_element_ptr(grown, i, sizeof(int32_t))) = i * 10;
    Scripting::FinishListFill(numbers, 5, false);
    EXPECT_EQ(5, view(numbers).size);
    // One fill raises the version by one, even when the array was replaced on the way.
    EXPECT_EQ(1, view(numbers).version);
    EXPECT_EQ(nullptr, Scripting::PrepareListForFill(targets, sizeof(int32_t), 1)) << "not a list";

    // A whole copy: into the array it has when that is long enough, into a new one when not,
    // and null data empties the list; each bumps the version once. Not a list: left alone.
    const int32_t values[7] = {7, 6, 5, 4, 3, 2, 1};
    Scripting::CopyIntoList(numbers, sizeof(int32_t), values, 3);
    EXPECT_EQ(grown, view(numbers).items);
    EXPECT_EQ(3, view(numbers).size);
    EXPECT_EQ(2, view(numbers).version);
    EXPECT_EQ(0, memcmp(scripting_array_element_ptr(grown, 0, sizeof(int32_t)), values, 3 * sizeof(int32_t)));
    // Slot 3 still holds 30 from the earlier fill: for plain values, what lies past the count is
    // left in place.
    EXPECT_EQ(30, *static_cast<int32_t*>(scripting_array_element_ptr(grown, 3, sizeof(int32_t))));
    // Seven elements do not fit into five slots, so the list gets a new array of exactly seven.
    Scripting::CopyIntoList(numbers, sizeof(int32_t), values, 7);
    MonoArray* copied = view(numbers).items;
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(grown, copied);
    EXPECT_EQ(7u, scripting_array_length(copied));
    EXPECT_EQ(7, view(numbers).size);
    EXPECT_EQ(3, view(numbers).version);
    EXPECT_EQ(0, memcmp(scripting_array_element_ptr(copied, 0, sizeof(int32_t)), values, sizeof(values)));
    // With null data the count of 7 is ignored. The array stays for later use.
    Scripting::CopyIntoList(numbers, sizeof(int32_t), nullptr, 7);
    EXPECT_EQ(copied, view(numbers).items);
    EXPECT_EQ(0, view(numbers).size);
    EXPECT_EQ(4, view(numbers).version);
    Scripting::CopyIntoList(targets, sizeof(int32_t), values, 7);
    EXPECT_EQ(numbers, listIn("numbers")) << "not a list";
    EXPECT_EQ(names, listIn("names"));
    scripting_gchandle_free(handle);
}

namespace
{
// A collection stops every thread attached to the runtime. The engine's attached threads (the
// loading thread above all) wait for work on their own semaphores, outside any managed code: the
// collection must not wait for them to reach a safe point they never reach.
TEST_F(ScriptingBackendTest, ACollectionEndsWhileAnAttachedThreadWaitsOnAnEngineSemaphore)
{
    MonoDomain* domain = scripting_domain_get();
    Semaphore work;
    std::atomic<bool> attached{false};
    // This thread plays the engine's loader: attached to the runtime, then blocked in native code
    // where it runs no managed instruction.
    std::thread loader(
        [&]
        {
            MonoThread* thread = scripting_thread_attach(domain);
            attached = thread != nullptr;
            work.WaitForSignal();
            if (thread != nullptr)
                scripting_thread_detach(thread);
        });
    // The collection must not begin before the loader is attached, or it would have no such thread
    // to deal with.
    while (!attached)
        std::this_thread::yield();

    std::atomic<bool> collected{false};
    // The collection runs on a thread of its own, so that this one stays free to notice that it
    // never ends.
    std::thread collector(
        [&]
        {
            MonoThread* thread = scripting_thread_attach(domain);
            scripting_gc_collect(scripting_gc_maxgeneration());
            collected = true;
            scripting_thread_detach(thread);
        });
    // 3000 waits of 10 ms make the 30 seconds named in the message; the loop ends as soon as the
    // collection is done.
    for (int i = 0; i < 3000 && !collected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!collected)
    {
        ADD_FAILURE() << "the collection still waits for the attached thread after 30 s";
        // Leaving through _exit skips the flushing of output streams, so the failure text would be
        // lost without this.
        fflush(nullptr);
        _exit(1); // the stopped world cannot be left cleanly
    }
    collector.join();
    // The loader is released only after the collection has ended, so it stays attached throughout.
    // Without the signal the join below would wait forever.
    work.Signal();
    loader.join();
}
// Fills the array with fresh strings; kept out of line so that no reference to them stays on the
// caller's stack, where the collector would pin them in place.
__attribute__((noinline)) void FillWithFreshStrings(MonoArray* array, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Odd slots are written twice, first as a string and then as an object, so both store
        // functions are covered: slot 4 ends as "s4" and slot 5 as "o5".
        Scripting::SetScriptingArrayStringElementImpl(array, i, MonoStringNew(("s" + std::to_string(i)).c_str()));
        if (i % 2 == 1)
            Scripting::SetScriptingArrayObjectElementImpl(
                array, i, reinterpret_cast<MonoObject*>(MonoStringNew(("o" + std::to_string(i)).c_str())));
    }
}

// An array element store skipped the collector's write barrier: an old array holding a young
// string lost it to the next nursery collection, which moved the string and left the slot stale.
TEST_F(ScriptingBackendTest, ArrayStoresSurviveANurseryCollection)
{
    // Past the small-object size the array lives in the large-object space, which is old from
    // the start; the handle keeps it alive.
    const int kCount = 2048;
    MonoClass* stringClass = RuntimeEntry<MonoClass* (*)()>("mono_get_string_class")();
    MonoArray* array = scripting_array_new(stringClass, sizeof(void*), kCount);
    const ScriptingGCHandle keep = scripting_gchandle_new(reinterpret_cast<MonoObject*>(array));
    FillWithFreshStrings(array, kCount);
    // Generation 0 collects the nursery alone. A full collection would trace the old array itself
    // and find the strings even if the stores had not been recorded.
    scripting_gc_collect(0);
    // Reuse the nursery, so that a string lost by the collection no longer reads as itself.
    for (int i = 0; i < 4 * kCount; ++i)
        MonoStringNew("overwritten by a later allocation");
    // Mismatches are counted and checked once, so that a broken store gives one failure and not
    // thousands.
    int wrong = 0;
    for (int i = 0; i < kCount; ++i)
    {
        const std::string expected = (i % 2 == 1 ? "o" : "s") + std::to_string(i);
        if (MonoStringToCpp(Scripting::GetScriptingArrayStringElementNoRefImpl(array, i)) != expected)
            ++wrong;
    }
    EXPECT_EQ(0, wrong);
    scripting_gchandle_free(keep);
}
TEST_F(ScriptingBackendTest, ClassesNativeTypesReadRightWhileAnotherThreadAddsMore)
{
    // Type queries read a class's native type on any thread while assembly loads add more.
    // The table keys on addresses alone: distinct bytes of one block stand for classes and types.
    const int kClasses = 20000;
    // Both blocks get their full size here and are never resized, because a reallocation would
    // change the addresses used as keys. The made-up pointers are only compared, never
    // dereferenced.
    std::vector<char> classes(kClasses);
    std::vector<char> types(kClasses);
    const auto klass = [&classes](int i) { return reinterpret_cast<MonoClass*>(&classes[size_t(i)]); };
    const auto type = [&types](int i) { return reinterpret_cast<const Tavlo::Type*>(&types[size_t(i)]); };
    // The first class is entered before any reader starts, since published begins at 1 and a
    // reader at once looks up class 1 - 1 = 0.
    scripting_class_set_tavloclassinformation(klass(0), type(0));

    std::atomic<int> published{1};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back(
            [&]
            {
                for (int last = 0; last < kClasses;)
                {
                    // The acquire pairs with the release in the writing loop: a reader that sees
                    // 42 is certain to find class 41 in the table. Each round checks the oldest
                    // entry, which must survive the table's growth, and the newest one.
                    last = published.load(std::memory_order_acquire);
                    if (scripting_class_get_tavloclassinformation(klass(0)) != type(0) ||
                        scripting_class_get_tavloclassinformation(klass(last - 1)) != type(last - 1))
                        wrong.fetch_add(1);
                }
            });
    for (int i = 1; i < kClasses; ++i)
    {
        // The entry must be set before the count is raised, or a reader could look for a class
        // that is not there yet.
        scripting_class_set_tavloclassinformation(klass(i), type(i));
        published.store(i + 1, std::memory_order_release);
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
    // Readers see only the entries that were newest when they looked, so this pass covers all of
    // them after the last insertion.
    int lost = 0;
    for (int i = 0; i < kClasses; ++i)
        lost += scripting_class_get_tavloclassinformation(klass(i)) != type(i);
    EXPECT_EQ(0, lost);
    // A type changes in place; a class never given one has none.
    scripting_class_set_tavloclassinformation(klass(7), nullptr);
    EXPECT_EQ(nullptr, scripting_class_get_tavloclassinformation(klass(7)));
    int outside = 0;
    EXPECT_EQ(nullptr, scripting_class_get_tavloclassinformation(reinterpret_cast<MonoClass*>(&outside)));
}
} // namespace
