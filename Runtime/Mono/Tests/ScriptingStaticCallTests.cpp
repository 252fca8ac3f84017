// Static managed methods called by name on the real runtime: which methods qualify, the 32-bit
// arguments, and a managed exception logged (with its trace) and the call reported as thrown.
#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
class ScriptingStaticCallTest : public ManagedRuntimeTest
{
protected:
    // The vector is taken by value, so the raw pointer handed over in the call stays valid until
    // the call has returned. Without arguments the count is 0.
    StaticCallResult Call(const char* className, const char* method, std::vector<int32_t> arguments = {},
                          const char* assembly = "ScriptingFixture.dll")
    {
        ScriptingStaticCall call;
        call.assemblyName = assembly;
        call.nameSpace = "Startup";
        call.className = className;
        call.methodName = method;
        call.arguments = arguments.data();
        call.argumentCount = int(arguments.size());
        return CallStaticManagedMethod(call);
    }
    // Reads a static integer of the managed class Marked straight from its vtable in the current
    // domain, so the tests see what the method did without going through the call under test. The
    // class is fixed: calls aimed at another class are checked by Marked's counters staying put.
    int Counter(const char* name)
    {
        MonoClass* klass = scripting_class_from_name(m_FixtureImage, "Startup", "Marked");
        auto vtable = RuntimeEntry<MonoVTable* (*)(MonoDomain*, MonoClass*)>("mono_class_vtable");
        auto get = RuntimeEntry<void (*)(MonoVTable*, MonoClassField*, void*)>("mono_field_static_get_value");
        int value = 0;
        get(vtable(scripting_domain_get(), klass), scripting_class_get_field_from_name(klass, name), &value);
        return value;
    }
};

TEST_F(ScriptingStaticCallTest, OnlyAStaticMethodWithThatManyParametersIsCalled)
{
    LogCapture log;
    EXPECT_EQ(StaticCallResult::kReturned, Call("Marked", "First"));
    EXPECT_EQ(StaticCallResult::kReturned, Call("Marked", "First"));
    EXPECT_EQ(2, Counter("s_First"));
    EXPECT_EQ(StaticCallResult::kReturned, Call("Marked", "Values", {3, 4}));
    // 34 holds both arguments in their order, 3 before 4.
    EXPECT_EQ(34, Counter("s_Values"));
    const struct
    {
        const char* className;
        const char* method;
        const char* assembly;
    } missing[] = {
        {"Marked", "Second", "ScriptingFixture.dll"},   // takes a parameter
        {"Marked", "Instance", "ScriptingFixture.dll"}, // not static
        {"Marked", "Absent", "ScriptingFixture.dll"},
        {"Unmarked", "First", "ScriptingFixture.dll"},
        {"Marked", "First", "Missing.dll"},
    };
    // Each row is called without arguments, which is why the method that takes a parameter counts
    // as not found.
    for (const auto& m : missing)
        EXPECT_EQ(StaticCallResult::kNotFound, Call(m.className, m.method, {}, m.assembly)) << m.method;
    EXPECT_EQ(0, Counter("s_Wrong"));
    // Still 2 from the calls above, so neither the row for another class nor the one for another
    // assembly fell back to Marked.First.
    EXPECT_EQ(2, Counter("s_First"));
    // A method that is not found is reported by the result alone; nothing is logged.
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

TEST_F(ScriptingStaticCallTest, AThrowingMethodIsLoggedAndReportedAsThrown)
{
    LogCapture log;
    EXPECT_EQ(StaticCallResult::kThrew, Call("Marked", "Throws"));
    // The counter shows that the method body was entered, so kThrew does not come from a call that
    // was never made.
    EXPECT_EQ(1, Counter("s_Throws"));
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("InvalidOperationException: marked method failed")) << log.Text();
    // The next call goes through as usual.
    EXPECT_EQ(StaticCallResult::kReturned, Call("Marked", "First"));
}

TEST_F(ScriptingStaticCallTest, AnInstalledHandlerTakesTheCallInstead)
{
    // Static, because a lambda without captures can still reach it.
    static int s_Handled = 0;
    SetStaticCallHandler([](const ScriptingStaticCall&) {
        ++s_Handled;
        // Differs from the kReturned that First gives elsewhere, so the result can only be the
        // handler's.
        return StaticCallResult::kThrew;
    });
    EXPECT_EQ(StaticCallResult::kThrew, Call("Marked", "First"));
    // The handler is removed before the remaining checks, since it would otherwise take the calls
    // of later tests too.
    SetStaticCallHandler(nullptr);
    EXPECT_EQ(1, s_Handled);
    EXPECT_EQ(0, Counter("s_First"));
}
} // namespace
