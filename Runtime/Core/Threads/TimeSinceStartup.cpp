#include "Runtime/Core/Threads/TimeSinceStartup.h"

#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The start is taken on the first call; the last returned value (in nanoseconds since the start)
// only ever moves forward, so concurrent callers never see the clock step back.
struct StartupClock
{
    int64_t start = MonotonicNanoseconds();
    std::atomic<int64_t> last{0};
};
}

double GetTimeSinceStartup()
{
    static StartupClock s_Clock;
    int64_t elapsed = MonotonicNanoseconds() - s_Clock.start;
    int64_t last = s_Clock.last.load(std::memory_order_relaxed);
    while (elapsed > last)
    {
        if (s_Clock.last.compare_exchange_weak(last, elapsed, std::memory_order_relaxed))
            break;
    }
    if (elapsed < last)
        elapsed = last;
    return double(elapsed) * 1e-9;
}
