#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/ScopeExit.h"

namespace
{
// Releases once on whichever exit the function takes, unless the success path keeps what it made.
int Acquire(int exitAt, bool keep, int& released)
{
    ScopeExit release([&] { ++released; });
    for (int step = 0; step < 3; ++step)
        if (step == exitAt)
            return step;
    if (keep)
        release.Dismiss();
    return 3;
}

TEST(ScopeExit, RunsOnceOnEveryExitAndNotWhenDismissed)
{
    const struct
    {
        int exitAt;
        bool keep;
        int expectedReleases;
    } cases[] = {{0, false, 1}, {2, false, 1}, {-1, false, 1}, {-1, true, 0}, {1, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.exitAt << " " << c.keep);
        int released = 0;
        Acquire(c.exitAt, c.keep, released);
        EXPECT_EQ(c.expectedReleases, released);
    }
}
} // namespace
