#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLO_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVLO_LEAK_CHECKER 1
#endif
#if defined(TAVLO_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Linux/DisplayManagerCalls.h"
#include "Tests/Support/ProcessPerTest.h"
#include "Tests/Support/RunProgram.h"

bool g_EachTestOwnsItsProcess = false;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer sleeps a second at every exit by default, to let threads still running race with
// the exit. ctest runs each test in a process of its own, so that second was most of the suite's
// time; the tests join what they start, and a TSAN_OPTIONS of the caller still comes first.
extern "C" const char* __tsan_default_options()
{
    return "atexit_sleep_ms=0";
}
#endif

namespace
{
// The engine's start lists the displays; in a test program it must not connect to whatever X
// servers run on the machine beside it. Display tests install calls of their own.
Display* NoDisplay(const char*)
{
    return nullptr;
}
int NoServer(const char*, int*, int*, int)
{
    return -1;
}
const DisplayManagerCalls kNoDisplays = {&NoDisplay, nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr,
                                         nullptr,    nullptr, nullptr, nullptr, &NoServer, ""};

// A gtest filter pattern: '*' stands for any text, '?' for one character.
bool MatchesPattern(const char* pattern, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0')
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern == '?' || *pattern == *name)
        {
            ++pattern;
            ++name;
        }
        else if (star != nullptr)
        {
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// One ':'-separated list of patterns; true when any of them matches.
bool MatchesAnyPattern(const std::string& patterns, const std::string& name)
{
    size_t begin = 0;
    while (true)
    {
        const size_t end = patterns.find(':', begin);
        const std::string pattern = patterns.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (MatchesPattern(pattern.c_str(), name.c_str()))
            return true;
        if (end == std::string::npos)
            return false;
        begin = end + 1;
    }
}

// The test framework's filter: the patterns to run, then after '-' the patterns to leave out.
bool MatchesFilter(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    const std::string positive = filter.substr(0, dash);
    if (!MatchesAnyPattern(positive.empty() ? "*" : positive, name))
        return false;
    return dash == std::string::npos || !MatchesAnyPattern(filter.substr(dash + 1), name);
}

// The tests of this program that the filter selects (disabled ones left out), in their order.
std::vector<std::string> SelectedTests()
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const std::string filter = GTEST_FLAG_GET(filter);
    std::vector<std::string> names;
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
    {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
        {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
            if (name.find("DISABLED_") == std::string::npos && MatchesFilter(filter, name))
                names.push_back(name);
        }
    }
    return names;
}

// A shard of a whole program's run (TAVLO_TEST_SHARD_COUNT parts, this one TAVLO_TEST_SHARD_INDEX):
// every count-th selected test, so that the slow ones spread over the parts. The variables are taken
// out of the environment, so that the processes a test starts (itself among them) run unsharded.
// False when they are malformed; a run without them is the whole program.
bool TakeShard(std::vector<std::string>* names)
{
    const char* countText = getenv("TAVLO_TEST_SHARD_COUNT");
    const char* indexText = getenv("TAVLO_TEST_SHARD_INDEX");
    if (countText == nullptr && indexText == nullptr)
        return true;
    char* end = nullptr;
    const long count = countText != nullptr ? strtol(countText, &end, 10) : 0;
    const bool countOk = countText != nullptr && *countText != '\0' && *end == '\0';
    const long index = indexText != nullptr ? strtol(indexText, &end, 10) : -1;
    const bool indexOk = indexText != nullptr && *indexText != '\0' && *end == '\0';
    unsetenv("TAVLO_TEST_SHARD_COUNT");
    unsetenv("TAVLO_TEST_SHARD_INDEX");
    if (!countOk || !indexOk || count < 1 || index < 0 || index >= count)
        return false;
    std::vector<std::string> kept;
    for (size_t i = size_t(index); i < names->size(); i += size_t(count))
        kept.push_back((*names)[i]);
    names->swap(kept);
    return true;
}

// Repeats, after the run's summary, where each failed test failed and the start of each failure's
// message: a long run's output is often read from its end only, where the failures' own reports,
// printed among hundreds of passing tests, are no longer.
class FailureRecap : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo& info) override
    {
        m_Current = std::string(info.test_suite_name()) + "." + info.name();
    }

    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        std::vector<std::string>& lines = m_Failures[m_Current];
        if (lines.empty())
            m_Order.push_back(m_Current);
        if (lines.size() >= kLinesPerTest)
        {
            if (lines.size() == kLinesPerTest)
                lines.push_back("  ... (further failures of this test not repeated)");
            return;
        }
        std::string message = result.message() != nullptr ? result.message() : "";
        // The first lines of the message, one line of at most kCharacters.
        std::string shown;
        int taken = 0;
        for (size_t at = 0; at < message.size() && taken < 8; ++taken)
        {
            const size_t end = message.find('\n', at);
            const std::string line = message.substr(at, end == std::string::npos ? std::string::npos : end - at);
            shown += (shown.empty() ? "" : " | ") + line;
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        if (shown.size() > kCharacters)
            shown = shown.substr(0, kCharacters) + "...";
        const char* file = result.file_name() != nullptr ? result.file_name() : "?";
        const char* slash = strrchr(file, '/');
        lines.push_back("  " + std::string(slash != nullptr ? slash + 1 : file) + ":" +
                        std::to_string(result.line_number()) + ": " + shown);
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        for (const std::string& name : m_Order)
        {
            printf("[ RECAP    ] %s\n", name.c_str());
            for (const std::string& line : m_Failures[name])
                printf("%s\n", line.c_str());
        }
        fflush(stdout);
    }

private:
    static constexpr size_t kLinesPerTest = 6;
    static constexpr size_t kCharacters = 400;
    std::string m_Current;
    std::vector<std::string> m_Order;
    std::map<std::string, std::vector<std::string>> m_Failures;
};

// The recap a failed child printed at its end, added to those the run repeats at its own end.
void AddRecap(const std::string& output, std::string* recaps)
{
    const size_t recap = output.find("[ RECAP    ]");
    if (recap != std::string::npos)
        *recaps += output.substr(recap);
}

// Each test (each repetition of it) in a child process of this program; 0 when every one passed.
int RunEachTestInItsOwnProcess(const std::vector<std::string>& names)
{
    const int repeat = GTEST_FLAG_GET(repeat) < 1 ? 1 : GTEST_FLAG_GET(repeat);
    std::vector<std::string> failed;
    std::string recaps; // the failed children's recaps, repeated at the end
    int runs = 0;
    ProgramOptions options;
    options.timeoutSeconds = 300.0;
#if defined(TAVLO_LEAK_CHECKER)
    // The managed runtime's blocks, still held at exit, are told from leaks by their module; the
    // leak checker symbolizes each one's stack first, which reads the debug information of every
    // loaded library: more than a third of each child's time. The children run without
    // symbolized reports (an ASAN_OPTIONS of the caller still comes last and wins), and a child
    // that fails runs once more as the caller asked, so that its report names functions and lines.
    ProgramOptions quick = options;
    const char* asanOptions = getenv("ASAN_OPTIONS");
    quick.environment["ASAN_OPTIONS"] = std::string("symbolize=0") + (asanOptions ? std::string(":") + asanOptions : "");
    const bool rerunFailures = true;
#else
    const ProgramOptions& quick = options;
    const bool rerunFailures = false;
#endif
    for (int round = 0; round < repeat; ++round)
    {
        for (const std::string& name : names)
        {
            const std::vector<std::string> arguments = {"--gtest_filter=" + name};
            const ProgramResult result = RunProgram("/proc/self/exe", arguments, quick);
            ++runs;
            // A passing test's output is a line; a failing one's is given whole, so that among a
            // program's hundreds of tests what failed is not buried in what passed.
            if (result.exitCode == 0)
            {
                printf("[       OK ] %s\n", name.c_str());
                fflush(stdout);
                continue;
            }
            fputs(result.output.c_str(), stdout);
            fputs(result.errors.c_str(), stderr);
            fflush(stdout);
            failed.push_back(name + (result.timedOut ? " (timed out)" : ""));
            if (rerunFailures && !result.timedOut)
            {
                // The failure stands whatever the second run does.
                printf("[ RERUN    ] %s, its reports symbolized\n", name.c_str());
                fflush(stdout);
                const ProgramResult again = RunProgram("/proc/self/exe", arguments, options);
                fputs(again.output.c_str(), stdout);
                fputs(again.errors.c_str(), stderr);
                AddRecap(again.output, &recaps);
            }
            else
                AddRecap(result.output, &recaps);
        }
    }
    printf("[==========] %d tests ran, each in a process of its own.\n", runs);
    if (failed.empty())
    {
        printf("[  PASSED  ] %d tests.\n", runs);
        return 0;
    }
    for (const std::string& name : failed)
        printf("[  FAILED  ] %s\n", name.c_str());
    printf("%zu FAILED TESTS\n", failed.size());
    fputs(recaps.c_str(), stdout);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
#if defined(TAVLO_LEAK_CHECKER)
    // The software GL driver's rasterizer and shader-cache threads crash the leak checker's tracer now
    // and then when it stops the world (seen after a passing draw test): rasterize on the calling
    // thread and keep no shader cache, so no driver thread runs beside the tests. The player processes
    // a test starts inherit it; a value set from outside is kept.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
    SetDisplayManagerCalls(&kNoDisplays);
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && GTEST_FLAG_GET(internal_run_death_test).empty())
    {
        std::vector<std::string> names = SelectedTests();
        const size_t selected = names.size();
        if (!TakeShard(&names))
        {
            fprintf(stderr, "TAVLO_TEST_SHARD_COUNT and TAVLO_TEST_SHARD_INDEX must be a count and an index below it\n");
            return 2;
        }
        if (names.size() != selected)
        {
            // The shard's tests by name; a shard left empty runs none ("-*" leaves out every test).
            std::string filter;
            for (const std::string& name : names)
                filter += (filter.empty() ? "" : ":") + name;
            GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
        }
    }
    // A run of one test (as ctest and the children below run them), a listing or a death-test child
    // stays in this process; a run of several tests gives each a process of its own.
    if (g_EachTestOwnsItsProcess && !GTEST_FLAG_GET(list_tests) && GTEST_FLAG_GET(internal_run_death_test).empty())
    {
        const std::vector<std::string> names = SelectedTests();
        if (names.size() > 1)
            return RunEachTestInItsOwnProcess(names);
    }
    testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
    const int result = RUN_ALL_TESTS();
#if defined(TAVLO_LEAK_CHECKER)
    // Leaks are looked for here, while every thread of the process is still at rest: at exit the
    // GL driver's worker threads are being torn down, and stopping them then can crash the checker.
    __lsan_do_leak_check();
#endif
    return result;
}

// The managed runtime stays loaded until the process ends and is never cleaned up, so what it
// allocated is still held at exit: the leak checker of the sanitizer builds must not count it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libmono.so\n";
}
