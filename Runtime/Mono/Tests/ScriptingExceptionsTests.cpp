#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

#if defined(__SANITIZE_THREAD__)
extern "C" unsigned long __tsan_testonly_shadow_stack_current_size();
#endif

namespace
{
template<typename Function>
Function RuntimeFunction(const char* name)
{
    return reinterpret_cast<Function>(GetMonoFunctionAddress(name));
}

const std::string kLong(6000, 'x');

// The internal call behind ExceptionFixture.Raise: each kind raises one way; length picks a
// 6,000-byte message in place of the short one.
void RaiseForTest(int kind, int length)
{
    const char* text = length != 0 ? kLong.c_str() : "bad thing";
    switch (kind)
    {
    case 0:
        Scripting::RaiseArgumentException("%s", text);
    case 1:
        Scripting::RaiseNullException("%s", text);
    case 2:
        Scripting::RaiseOutOfRangeException("%s", text);
    case 3:
        Scripting::RaiseInvalidOperationException("%s", text);
    case 4:
        Scripting::RaiseNotImplementedException("%s", text);
    case 5:
        Scripting::RaiseInvalidCastException("%s", text);
    case 6:
        Scripting::RaiseSecurityException("%s", text);
    case 7:
        Scripting::RaiseManagedException("System.IO", "IOException", "%s %d", text, 42);
    case 8:
        Scripting::RaiseMonoException("%s", text);
    case 9:
        Scripting::RaiseNullExceptionObject(nullptr);
    case 10:
        Scripting::RaiseIfNull(static_cast<const void*>(nullptr));
        break;
    case 11:
        Scripting::RaiseIfNull(static_cast<const void*>(&kLong));
        break; // returns
    case 12:
        Scripting::RaiseArgumentNullException("value");
    case 13:
        Scripting::RaiseObjectDisposedException("Thing", "gone");
    }
}

// Each test runs in its own process, so each starts the runtime once.
class ScriptingExceptionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstallManagedRuntime(m_Folder.PathOf("Data"), true));
        LogCapture quiet;
        ASSERT_TRUE(StartManagedRuntime(m_Folder.PathOf("Data")));
        auto domainGet = RuntimeFunction<MonoDomain* (*)()>("mono_domain_get");
        auto open = RuntimeFunction<MonoAssembly* (*)(MonoDomain*, const char*)>("mono_domain_assembly_open");
        auto image = RuntimeFunction<MonoImage* (*)(MonoAssembly*)>("mono_assembly_get_image");
        // The start-up loaded the engine's assembly and made it the engine image.
        m_EngineImage = GetEngineImage();
        ASSERT_NE(m_EngineImage, nullptr);
        MonoAssembly* fixture = open(domainGet(), GetExceptionFixtureAssemblyPath().c_str());
        ASSERT_NE(fixture, nullptr);
        m_FixtureImage = image(fixture);
        m_Fixture = RuntimeFunction<MonoClass* (*)(MonoImage*, const char*, const char*)>("mono_class_from_name")(
            image(fixture), "", "ExceptionFixture");
        ASSERT_NE(m_Fixture, nullptr);
        RuntimeFunction<void (*)(const char*, const void*)>("mono_add_internal_call")(
            "ExceptionFixture::Raise", reinterpret_cast<const void*>(&RaiseForTest));
    }
    void TearDown() override { SetEngineImage(nullptr); }

    MonoMethod* Method(const char* name, int count)
    {
        return RuntimeFunction<MonoMethod* (*)(MonoClass*, const char*, int)>("mono_class_get_method_from_name")(
            m_Fixture, name, count);
    }
    MonoObject* Invoke(MonoMethod* method, void** arguments, MonoObject** exception)
    {
        return RuntimeFunction<MonoObject* (*)(MonoMethod*, void*, void**, MonoObject**)>("mono_runtime_invoke")(
            method, nullptr, arguments, exception);
    }
    // What the managed caller caught: "class|message", or "returned".
    std::string Run(int kind, int length)
    {
        void* arguments[] = {&kind, &length};
        MonoObject* exception = nullptr;
        MonoObject* result = Invoke(Method("Run", 2), arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return MonoStringToCpp(reinterpret_cast<MonoString*>(result));
    }
    MonoObject* Thrown(const char* message)
    {
        void* arguments[] = {MonoStringNew(message)};
        MonoObject* exception = nullptr;
        Invoke(Method("Throw", 1), arguments, &exception);
        return exception;
    }

    TemporaryFolder m_Folder;
    MonoImage* m_EngineImage = nullptr;
    MonoImage* m_FixtureImage = nullptr;
    MonoClass* m_Fixture = nullptr;
};

TEST_F(ScriptingExceptionsTest, EachRaiseArrivesInTheManagedCallerWithItsClassAndMessage)
{
    const struct
    {
        int kind;
        const char* expected;
    } cases[] = {
        {0, "System.ArgumentException|bad thing"},          {1, "System.NullReferenceException|bad thing"},
        {2, "System.IndexOutOfRangeException|bad thing"},   {3, "System.InvalidOperationException|bad thing"},
        {4, "System.NotImplementedException|bad thing"},    {5, "System.InvalidCastException|bad thing"},
        {6, "System.Security.SecurityException|bad thing"}, {7, "System.IO.IOException|bad thing 42"},
        {8, "TavloEngine.TavloException|bad thing"},        {9, "System.NullReferenceException|"},
        {10, "System.NullReferenceException|(null)"},       {11, "returned"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.kind, 0), c.expected) << c.kind;
}

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer's record of the frames a raise unwinds is taken back with them: raising a
// thousand times leaves the record as it was, where it grew by each raise's frames before.
TEST_F(ScriptingExceptionsTest, RaisesLeaveTheSanitizersRecordOfFramesAsItWas)
{
    EXPECT_EQ(Run(0, 0), "System.ArgumentException|bad thing");
    const unsigned long before = __tsan_testonly_shadow_stack_current_size();
    for (int i = 0; i < 1000; ++i)
        Run(i % 11, 0);
    EXPECT_EQ(__tsan_testonly_shadow_stack_current_size(), before);
}
#endif

TEST_F(ScriptingExceptionsTest, RuntimeBuiltMessagesNameTheirTexts)
{
    const std::string argumentNull = Run(12, 0);
    EXPECT_EQ(argumentNull.rfind("System.ArgumentNullException|", 0), 0u) << argumentNull;
    EXPECT_NE(argumentNull.find("value"), std::string::npos) << argumentNull;
    const std::string disposed = Run(13, 0);
    EXPECT_EQ(disposed.rfind("System.ObjectDisposedException|", 0), 0u) << disposed;
    EXPECT_NE(disposed.find("gone"), std::string::npos) << disposed;
    EXPECT_NE(disposed.find("Thing"), std::string::npos) << disposed;
}

TEST_F(ScriptingExceptionsTest, LongMessagesAreCutTo5119Bytes)
{
    for (int kind : {0, 7, 8})
    {
        const std::string caught = Run(kind, 1);
        const std::string message = caught.substr(caught.find('|') + 1);
        EXPECT_EQ(message, kLong.substr(0, 5119)) << kind;
    }
}

TEST_F(ScriptingExceptionsTest, EscapedExceptionGivesMessageAndTrace)
{
    MonoObject* exception = Thrown("it broke");
    ASSERT_NE(exception, nullptr);
    StackTraceInfo info;
    info.errorNum = 5;
    scripting_stack_trace_info_for(exception, info);
    EXPECT_EQ(info.condition, "InvalidOperationException: it broke");
    EXPECT_NE(info.stacktrace.find("ExceptionFixture.Throw"), std::string::npos) << info.stacktrace;
    EXPECT_NE(info.strippedStacktrace.find("ExceptionFixture.Throw"), std::string::npos) << info.strippedStacktrace;
    EXPECT_EQ(info.errorNum, 0);
    // Without debug symbols the runtime names a frame's source by its module id, at line 0.
    EXPECT_EQ(info.file.rfind("<", 0), 0u) << info.file;
    EXPECT_EQ(info.line, 0);

    LogCapture log;
    Scripting::LogException(exception, 17, "Prefix: ");
    ASSERT_GT(log.Count(), 0u);
    EXPECT_EQ(log.Text().rfind("Prefix: InvalidOperationException: it broke\n", 0), 0u) << log.Text();
}

TEST_F(ScriptingExceptionsTest, AnExceptionWhileExtractingIsLoggedAndLeavesTheRecord)
{
    MonoObject* exception = Thrown("it broke");
    SetEngineImage(m_FixtureImage); // its StackTraceUtility throws
    StackTraceInfo info;
    info.condition = "old";
    info.line = 3;
    LogCapture log;
    scripting_stack_trace_info_for(exception, info);
    EXPECT_EQ(log.Text().rfind("Couldn't extract exception string from exception (another exception of class "
                               "'FormatException' was thrown while processing the stack trace)",
                               0),
              0u)
        << log.Text();
    EXPECT_EQ(info.condition, "old");
    EXPECT_EQ(info.line, 3);
}

TEST_F(ScriptingExceptionsTest, WithoutTheEngineAssemblyTheRecordIsEmpty)
{
    MonoObject* exception = Thrown("it broke");
    SetEngineImage(nullptr);
    StackTraceInfo info;
    info.condition = "old";
    info.line = 3;
    scripting_stack_trace_info_for(exception, info);
    EXPECT_EQ(info.condition, "");
    EXPECT_EQ(info.stacktrace, "");
    EXPECT_EQ(info.strippedStacktrace, "");
    EXPECT_EQ(info.line, -1);
}
} // namespace

TEST(IsAbsoluteFilePathSafeTest, NeedsAColon)
{
    EXPECT_FALSE(IsAbsoluteFilePathSafe(""));
    EXPECT_FALSE(IsAbsoluteFilePathSafe("Assets/A.cs"));
    EXPECT_TRUE(IsAbsoluteFilePathSafe("C:/x/A.cs"));
}
