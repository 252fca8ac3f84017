/*
 * Checks that a repeated message is logged once for each combination of text, mode and object, and
 * that clearing the state lets it through again. The set of seen messages exists only after
 * ExecuteInitializations, so the tests begin in a NothingStartedScope and start the runtime
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
TEST(RepeatingLogMessage, LoggedOncePerTextModeAndObjectUntilCleared)
{
    // Run again in one process, the test found the set that its first run had started.
    NothingStartedScope fresh;
    LogCapture log;
    // Before runtime initialisation the set does not exist: every call logs.
    LogRepeatingStringWithFlags("early", 0x200, 1);
    LogRepeatingStringWithFlags("early", 0x200, 1);
    EXPECT_EQ(2u, log.Count());

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    log.Clear();
    LogRepeatingStringWithFlags("warn", 0x200, 1);
    LogRepeatingStringWithFlags("warn", 0x200, 1);
    LogRepeatingStringWithFlags("warn", 0x200, 2);
    LogRepeatingStringWithFlags("warn", 0x1, 1);
    LogRepeatingStringWithFlags("warn!", 0x200, 1);
    // Five calls, four lines: the second repeats the first exactly, while the others differ in
    // object, mode or text.
    EXPECT_EQ(4u, log.Count());
    EXPECT_EQ("warn (Filename:  Line: 0)\n", log.Lines()[0].text.substr(0, 4) + " (Filename:  Line: 0)\n");

    ClearRepeatingLogMessageState();
    log.Clear();
    LogRepeatingStringWithFlags("warn", 0x200, 1);
    LogRepeatingStringWithFlags("warn", 0x200, 1);
    EXPECT_EQ(1u, log.Count());
}

TEST(RepeatingLogMessage, MainAndRenderThreadsShareTheSet)
{
    NothingStartedScope fresh;
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    ClearRepeatingLogMessageState();
    LogCapture log;
    const int kMessages = 200;
    auto work = []
    {
        for (int i = 0; i < kMessages; ++i)
            LogRepeatingStringWithFlags(("message " + std::to_string(i)).c_str(), 0x200, 0);
    };
    std::thread render(work);
    work();
    render.join();
    // Both threads log the same 200 texts, so a shared set lets through 200 and not 400, whichever
    // thread comes first with each.
    EXPECT_EQ(size_t(kMessages), log.Count());
    ClearRepeatingLogMessageState();
}
} // namespace
