#include "Runtime/Core/Threads/TimeSinceStartup.h"

#include <time.h>

#include <cstdint>

namespace
{
int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Taken on the first call (thread-safe static initialisation).
int64_t StartNanoseconds()
{
    static const int64_t s_Start = MonotonicNanoseconds();
    return s_Start;
}

// The monotonic clock never steps back, not even across processors, so the values of different
// threads are ordered already; each thread also keeps its own last value as a floor, which costs
// no shared write (a shared one made every call of every thread contend for one cache line).
// Initial-exec: the engine library is linked at start-up, so the slot is at a fixed offset.
__attribute__((tls_model("initial-exec"))) thread_local int64_t t_LastElapsed = 0;
}

double GetTimeSinceStartup()
{
    const int64_t start = StartNanoseconds();
    int64_t elapsed = MonotonicNanoseconds() - start;
    if (elapsed < t_LastElapsed)
        elapsed = t_LastElapsed;
    t_LastElapsed = elapsed;
    return double(elapsed) * 1e-9;
}
