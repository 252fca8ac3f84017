/*
 * Implements sleeping, yielding, naming and processor-time queries with POSIX calls, keeping no
 * state of its own. SleepInSeconds gets its interval from SecondsToSleepInterval, and the naming
 * calls end in SetCurrentThreadName, which acts on the calling thread.
 */
#include "Runtime/Core/Threads/ThreadHelper.h"

#include <dlfcn.h>
#include <sched.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Threads/Thread.h"

bool ThreadHelper::SecondsToSleepInterval(double seconds, timespec& interval)
{
    interval = {};
    // Written as a negated comparison so that NaN is refused along with negative durations.
    if (!(seconds >= 0.0))
        return false;
    // Whole seconds in single precision, the rest to the microsecond.
    const double whole = std::floor(double(float(seconds)));
    // Infinity and huge durations end here, before a conversion to an integer could overflow.
    if (whole >= double(INT_MAX))
    {
        interval.tv_sec = INT_MAX;
        return true;
    }
    // For 1.25 this gives 250000. Rounding to single precision can move the whole part past the
    // value: 16777217.5 becomes 16777218, and the rest of -0.5 s is raised to 0 below.
    long micro = long((seconds - whole) * 1000000.0);
    if (micro < 0)
        micro = 0;
    if (micro > 999999)
        micro = 999999;
    interval.tv_sec = time_t(whole);
    interval.tv_nsec = micro * 1000;
    return true;
}

void ThreadHelper::SleepInSeconds(double seconds)
{
    timespec interval;
    if (!SecondsToSleepInterval(seconds, interval))
        return;
    timespec remaining;
    // A signal can cut the sleep short, so it resumes with the time left; other errors end it.
    while (nanosleep(&interval, &remaining) != 0 && errno == EINTR)
        interval = remaining;
}

void ThreadHelper::YieldProcessor()
{
    sched_yield();
}

void ThreadHelper::SetCurrentThreadName(const char* name)
{
    if (name == nullptr)
        return;
    // Looked up at each call so that a C library without it costs nothing but the look-up.
    using SetNameFunction = int (*)(pthread_t, const char*);
    const auto setName = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    if (setName == nullptr)
        return;
    // Linux refuses names over 15 bytes (ERANGE); a cut name is better than none.
    char shortName[16];
    strncpy(shortName, name, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    setName(pthread_self(), shortName);
}

void ThreadHelper::SetThreadNameInternal(int, const char* name)
{
    SetCurrentThreadName(name);
}

void ThreadHelper::SetThreadName(const Thread* thread)
{
    // This names the calling thread, not the one passed in, so a thread has to call it for itself.
    if (thread != nullptr)
        SetCurrentThreadName(thread->GetName());
}

void ThreadHelper::SetThreadProcessor(const Thread*, int)
{
}

double ThreadHelper::GetThreadRunningTime(pthread_t thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread, &clock) != 0)
        return 0.0;
    timespec time;
    if (clock_gettime(clock, &time) != 0)
        return 0.0;
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}
