#pragma once
// Helpers for the calling thread: sleeping, naming, processor affinity and processor time.
#include <pthread.h>
#include <time.h>

class Thread;

class ThreadHelper
{
public:
    // Sleeps with a resolution of one microsecond; 0 yields, a negative duration returns at once.
    static void SleepInSeconds(double seconds);
    // Gives the processor to another runnable thread, if any, and returns at once otherwise (a
    // zero-length sleep instead costs a timer round trip of tens of microseconds).
    static void YieldProcessor();
    // The interval SleepInSeconds sleeps for; false for a negative duration (no sleep at all).
    static bool SecondsToSleepInterval(double seconds, timespec& interval);

    // Names the calling thread (names longer than the platform's 15 bytes are cut); null does nothing.
    static void SetCurrentThreadName(const char* name);
    static void SetThreadNameInternal(int threadNumber, const char* name);
    static void SetThreadName(const Thread* thread);

    // Processor affinity is advisory on Linux and the engine never pins threads: this does nothing.
    static void SetThreadProcessor(const Thread* thread, int processor);

    // Processor time (user plus system) that the thread has used, in seconds; 0 on failure.
    static double GetThreadRunningTime(pthread_t thread);
};
