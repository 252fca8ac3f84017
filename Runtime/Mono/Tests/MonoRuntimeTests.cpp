#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Stacktrace.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
class MonoRuntimeTest : public ManagedRuntimeTest
{
};

void NativeFunction()
{
}

TEST_F(MonoRuntimeTest, CompiledManagedCodeNamesItsMethodAndImageAndNativeCodeIsNotManaged)
{
    const ScriptingMethodMono method =
        scripting_class_get_method_from_name(FixtureClass("MethodBase"), "OnlyInBase", 0);
    ASSERT_NE(nullptr, method.method);
    // The engine does not list the compiler's entry point.
    auto compile = reinterpret_cast<void* (*)(MonoMethod*)>(LookUpOptionalMonoFunction("mono_compile_method"));
    ASSERT_NE(nullptr, compile);
    char* code = static_cast<char*>(compile(method.method));
    ASSERT_NE(nullptr, code);

    ManagedStackFrame frame;
    ASSERT_TRUE(TryGetManagedStackFrameDetails(code + 1, frame));
    EXPECT_EQ(core::string("OnlyInBase"), frame.methodName);
    EXPECT_NE(std::string::npos, std::string(frame.fullMethodName.c_str()).find("MethodBase:OnlyInBase"))
        << frame.fullMethodName.c_str();
    EXPECT_EQ(core::string("ScriptingFixture"), frame.assemblyImageName);
    const char* description = DescribeManagedCodeAddress(code + 1);
    ASSERT_NE(nullptr, description);
    EXPECT_NE(std::string::npos, std::string(description).find("OnlyInBase")) << description;

    ManagedStackFrame native;
    EXPECT_FALSE(TryGetManagedStackFrameDetails(reinterpret_cast<void*>(&NativeFunction), native));
    EXPECT_TRUE(native.methodName.empty());
    EXPECT_EQ(nullptr, DescribeManagedCodeAddress(reinterpret_cast<void*>(&NativeFunction)));
}
} // namespace
