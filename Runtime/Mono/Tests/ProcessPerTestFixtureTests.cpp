#include <gtest/gtest.h>

#include <cstdlib>

// For the tests of the runner that gives each managed test a process of its own
// (Tests/ProcessPerTestTests.cpp): a test that fails only when its environment asks it to, and
// says which sanitizer options its process was given.
TEST(ProcessPerTestFixture, FailsWhenAsked)
{
    if (getenv("TAVLO_TEST_FAIL_ON_PURPOSE") == nullptr)
        GTEST_SKIP() << "fails only for the runner's tests";
    const char* asanOptions = getenv("ASAN_OPTIONS");
    ADD_FAILURE() << "failed on purpose; ASAN_OPTIONS=[" << (asanOptions != nullptr ? asanOptions : "") << "]";
}
