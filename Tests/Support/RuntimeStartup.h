#pragma once
// Brings the runtime up for one test as the player does (main thread recorded, memory manager,
// file system, ordered initialisers, asynchronous reads) and takes it down again afterwards.
#include <gtest/gtest.h>

class RuntimeStartupTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

private:
    // Loading a game's player settings sets the log's stack-trace modes, which outlive a clean-up;
    // they are put back so the next test's log reads as it would alone.
    int m_SavedStackTraceTypes[6] = {};
};

// For a test that starts ordered initialisers itself: nothing of the runtime is started when the
// scope begins, and what the test started is cleaned up when it ends, so a repeated run or the next
// test finds the same process state.
struct NothingStartedScope
{
    NothingStartedScope();
    ~NothingStartedScope();
};
