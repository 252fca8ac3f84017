#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>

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

// A child that fails fails the whole run, once, and only its output is given whole. Under the leak checker the children run without
// symbolized reports (the checker's symbolizing was a third of each child's time), the caller's
// options after that; a failed child then runs again with the caller's options alone, so that its
// report names functions and lines.
TEST(ProcessPerTest, AFailedChildFailsTheRunAndUnderTheLeakCheckerRunsAgainSymbolized)
{
    ProgramOptions options;
    options.timeoutSeconds = 300.0;
    options.environment["TAVLO_TEST_FAIL_ON_PURPOSE"] = "1";
    options.environment["ASAN_OPTIONS"] = "detect_leaks=1";
    const ProgramResult result = RunProgram(
        RUNTIME_MONO_TESTS_PATH,
        {"--gtest_filter=ProcessPerTestFixture.FailsWhenAsked:ScriptObjectFieldTest.EachKindRunsOnlyItsOwnCallbacks"},
        options);
    const std::string& out = result.output;
    EXPECT_NE(0, result.exitCode) << out << result.errors;
    EXPECT_NE(std::string::npos, out.find("2 tests ran, each in a process of its own.")) << out;
    EXPECT_NE(std::string::npos, out.find("\n[  FAILED  ] ProcessPerTestFixture.FailsWhenAsked\n1 FAILED TESTS\n")) << out;
    // The passing child is one line; the failing one's output is there whole.
    EXPECT_NE(std::string::npos, out.find("\n[       OK ] ScriptObjectFieldTest.EachKindRunsOnlyItsOwnCallbacks\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("[ RUN      ] ScriptObjectFieldTest.EachKindRunsOnlyItsOwnCallbacks")) << out;
    EXPECT_NE(std::string::npos, out.find("[ RUN      ] ProcessPerTestFixture.FailsWhenAsked\n")) << out;
    const size_t rerun = out.find("[ RERUN    ] ProcessPerTestFixture.FailsWhenAsked, its reports symbolized\n");
#if defined(__SANITIZE_ADDRESS__)
    ASSERT_NE(std::string::npos, rerun) << out;
    const std::string_view first = std::string_view(out).substr(0, rerun);
    const std::string_view second = std::string_view(out).substr(rerun);
    EXPECT_NE(std::string_view::npos, first.find("ASAN_OPTIONS=[symbolize=0:detect_leaks=1]")) << out;
    EXPECT_NE(std::string_view::npos, second.find("ASAN_OPTIONS=[detect_leaks=1]")) << out;
    EXPECT_EQ(std::string_view::npos, second.find("symbolize=0")) << out;
#else
    EXPECT_EQ(std::string::npos, rerun) << out;
    EXPECT_NE(std::string::npos, out.find("ASAN_OPTIONS=[detect_leaks=1]")) << out;
#endif
}
// A whole program run as shards: every test the filter selects runs in exactly one of them, the
// children of a shard run their one test unsharded, and a malformed shard is refused.
TEST(ProcessPerTest, ShardsOfAProgramRunEachSelectedTestOnce)
{
    const std::string filter = "--gtest_filter=ScriptObjectFieldTest.*";
    const auto passedTests = [](const std::string& out) {
        std::multiset<std::string> names;
        std::istringstream lines(out);
        const std::string ok = "[       OK ] ";
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, ok.size(), ok) == 0)
                names.insert(line.substr(ok.size(), line.find(' ', ok.size()) - ok.size()));
        return names;
    };
    ProgramOptions options;
    options.timeoutSeconds = 300.0;
    const ProgramResult whole = RunProgram(RUNTIME_MONO_TESTS_PATH, {filter}, options);
    ASSERT_EQ(0, whole.exitCode) << whole.output << whole.errors;
    const std::multiset<std::string> expected = passedTests(whole.output);
    ASSERT_GT(expected.size(), 3u) << whole.output;

    std::multiset<std::string> fromShards;
    for (int index = 0; index < 3; ++index)
    {
        ProgramOptions shard = options;
        shard.environment["TAVLO_TEST_SHARD_COUNT"] = "3";
        shard.environment["TAVLO_TEST_SHARD_INDEX"] = std::to_string(index);
        const ProgramResult result = RunProgram(RUNTIME_MONO_TESTS_PATH, {filter}, shard);
        ASSERT_EQ(0, result.exitCode) << index << "\n" << result.output << result.errors;
        const std::multiset<std::string> passed = passedTests(result.output);
        EXPECT_GE(passed.size(), expected.size() / 3) << index << "\n" << result.output;
        fromShards.insert(passed.begin(), passed.end());
    }
    EXPECT_EQ(expected, fromShards);

    for (const char* count : {"0", "3x", ""})
    {
        ProgramOptions bad = options;
        bad.environment["TAVLO_TEST_SHARD_COUNT"] = count;
        bad.environment["TAVLO_TEST_SHARD_INDEX"] = "0";
        const ProgramResult result = RunProgram(RUNTIME_MONO_TESTS_PATH, {filter}, bad);
        EXPECT_EQ(2, result.exitCode) << count << "\n" << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.errors.find("TAVLO_TEST_SHARD_COUNT")) << count << "\n" << result.errors;
    }
}
#endif
