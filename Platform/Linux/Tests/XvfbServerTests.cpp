// Stopping the test servers' processes: a child that misses termination signals still ends, so
// that a test's teardown never waits on it.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Linux/Tests/XvfbServer.h"

namespace
{
volatile sig_atomic_t s_SignalsToMiss = 0;

void CountTermination(int)
{
    const int left = s_SignalsToMiss;
    if (left <= 0)
        _exit(0);
    s_SignalsToMiss = left - 1;
}

// A child that ends on the termination signal after missing the first `missed` of them (every one
// when ignoring); it says it is ready through the pipe.
pid_t StartChild(int missed, bool ignoring)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    s_SignalsToMiss = missed;
    const pid_t child = fork();
    if (child == 0)
    {
        struct sigaction action = {};
        action.sa_handler = ignoring ? SIG_IGN : CountTermination;
        sigaction(SIGTERM, &action, nullptr);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    char byte = 0;
    close(ready[1]);
    const bool started = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return started ? child : -1;
}
} // namespace

TEST(XvfbServerProcesses, AChildIsEndedAndReapedThoughItMissesTerminationSignals)
{
    const struct
    {
        const char* name;
        int missed;
        bool ignoring;
    } cases[] = {
        {"ends on the first signal", 0, false},
        {"misses the first signal", 1, false},
        {"misses three", 3, false},
        {"ignores every one", 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pid_t child = StartChild(c.missed, c.ignoring);
        ASSERT_GT(child, 0);
        const pid_t started = child;
        StopChildProcess(child);
        EXPECT_EQ(-1, child);
        // Reaped: no such child is left to wait for.
        errno = 0;
        EXPECT_EQ(-1, waitpid(started, nullptr, WNOHANG));
        EXPECT_EQ(ECHILD, errno);
    }
}
