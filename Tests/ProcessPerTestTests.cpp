#include <gtest/gtest.h>

#include <string>

#include "Tests/Support/RunProgram.h"

#if defined(RUNTIME_MONO_TESTS_PATH)
// The managed runtime starts once per process: a program of managed tests gives every test that a
// filter selects a process of its own, and a filter of one test runs it in place.
TEST(ProcessPerTest, AFilterOfSeveralManagedTestsRunsEachInAProcessOfItsOwn)
{
    struct Case
    {
        const char* filter;
        const char* expected;
    };
    const Case cases[] = {
        {"ScriptObjectFieldTest.EachKind*:ScriptObjectFieldTest.Elements*", "2 tests ran, each in a process of its own."},
        {"ScriptObjectFieldTest.Ea*:ScriptObjectFieldTest.Elements*:ScriptObjectFieldTest.Writing*Nested*-*Elements*", "2 tests ran, each in a process of its own."},
        {"ScriptObjectFieldTest.EachKindRunsOnlyItsOwnCallbacks", "1 test from 1 test suite ran."},
    };
    for (const Case& c : cases)
    {
        ProgramOptions options;
        options.timeoutSeconds = 300.0;
        const ProgramResult result =
            RunProgram(RUNTIME_MONO_TESTS_PATH, {std::string("--gtest_filter=") + c.filter}, options);
        EXPECT_EQ(0, result.exitCode) << c.filter << "\n" << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.output.find(c.expected)) << c.filter << "\n" << result.output;
    }
}
#endif
