/*
 * Exercises threads, the mutex, the semaphore, sleep intervals and the startup clock with real
 * threads. Most bodies are captureless lambdas that receive their data through one void pointer,
 * usually to a context struct on the test's stack. The tests therefore join before that data goes
 * out of scope, and mostly read the results after the join. Failures to start or join are checked
 * through captured log text, and one test forks a child to make the system itself refuse a thread.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Filled in by the new thread and read after the join. mainThread starts as true so that a body
// that never ran fails the check for false. The name buffer exceeds the 16 bytes, terminator
// included, that Linux needs for a thread name.
struct NameProbe
{
    char name[32] = {};
    bool mainThread = true;
};

// Runs on the new thread and asks for its own name, so the name has to be in place by the time the
// body reads it.
void* ReadOwnName(void* data)
{
    NameProbe* probe = static_cast<NameProbe*>(data);
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    probe->mainThread = Thread::CurrentThreadIsMainThread();
    return nullptr;
}
}

TEST(Thread, RunsNamedAndJoins)
{
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {{"Loading.Preload", "Loading.Preload"},
                 // Over the platform's 15 bytes: cut instead of left unnamed.
                 {"BackgroundWorker", "BackgroundWorke"}};
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetName(c.name);
        NameProbe probe;
        ASSERT_TRUE(thread.Run(&ReadOwnName, &probe));
        // The probe lives on this stack, so the join must come before it is read or destroyed.
        thread.WaitForExit();
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
        EXPECT_STREQ(c.expected, probe.name);
        EXPECT_FALSE(probe.mainThread);
    }
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
}

TEST(Thread, QuitSignalReachesALoopingBody)
{
    Thread thread;
    std::atomic<int> loops{0};
    struct Context
    {
        Thread* thread;
        std::atomic<int>* loops;
    } context{&thread, &loops};
    ASSERT_TRUE(thread.Run(
        [](void* data) -> void* {
            Context* c = static_cast<Context*>(data);
            // Nothing but the quit signal ends this loop.
            while (!c->thread->IsQuitSignaled())
                c->loops->fetch_add(1);
            return nullptr;
        },
        &context));
    EXPECT_TRUE(thread.IsRunning());
    // Passing true raises the quit signal before the join; a plain join would wait forever on this
    // body.
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // The thread may be run again after it has been joined.
    ASSERT_TRUE(thread.Run([](void*) -> void* { return nullptr; }, nullptr));
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, PriorityRoundTripKeepsThePlatformDefault)
{
    Thread thread;
    // Holds the thread alive while its scheduling is queried, as the handle must belong to a
    // thread that has not been joined.
    Semaphore release;
    ASSERT_TRUE(thread.Run(
        [](void* data) -> void* {
            static_cast<Semaphore*>(data)->WaitForSignal();
            return nullptr;
        },
        &release));
    const pthread_t handle = thread.GetPlatformThread().GetHandle();
    int policy = 0;
    sched_param parameter{};
    ASSERT_EQ(0, pthread_getschedparam(handle, &policy, &parameter));
    EXPECT_EQ(thread.GetPlatformThread().GetDefaultPriority(), parameter.sched_priority);
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(kHighPriority, thread.GetPriority());
    ASSERT_EQ(0, pthread_getschedparam(handle, &policy, &parameter));
    // The expected maximum is asked of the policy in force, since it depends on it: on Linux it is
    // 0 under SCHED_OTHER and 99 under SCHED_FIFO.
    EXPECT_EQ(sched_get_priority_max(policy), parameter.sched_priority);
    thread.SetPriority(kNormalPriority);
    ASSERT_EQ(0, pthread_getschedparam(handle, &policy, &parameter));
    // Normal priority means the default the thread started with, not a fixed number.
    EXPECT_EQ(thread.GetPlatformThread().GetDefaultPriority(), parameter.sched_priority);
    // Has to come before the join, because the body returns only after this signal.
    release.Signal();
    thread.WaitForExit();
}

// Fault: creation was unchecked, leaving the running flag set over an undefined handle.
TEST(Thread, FailedCreationIsReportedAndLeavesNoHandle)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer ends a child forked from a process that has run threads as soon as the
    // child starts one (die_after_fork), which a whole program of tests may have done by now; this
    // test is about the report, not about threads meeting, and runs in the other builds.
    GTEST_SKIP() << "a thread started after fork in a process that ran threads ends under the thread sanitizer";
#endif
    // In a child process whose address space cannot take another thread stack.
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    // The address space limit set below cannot be undone for the test program, so only a child
    // process gets it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child's standard output goes into the pipe, which lets the parent check the error
        // text.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r"))
        {
            // The first number in statm is the total size of the process in pages.
            if (fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            fclose(statm);
        }
        // Allows the present size plus 64 MiB. With 50,000 pages of 4096 bytes that is about 195 +
        // 64 = 259 MiB, so the 512 MiB stack requested below cannot be mapped, while small
        // allocations still succeed.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        rlimit addressSpace{limit, limit};
        // Exit codes tell the parent what went wrong: 3 is a failed setup, 4 a thread that started
        // after all, 5 a refused start that left the running flag or a handle behind.
        if (pages == 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0)
            _exit(3);
        Thread thread;
        thread.SetName("Huge");
        const bool started = thread.Run([](void*) -> void* { return nullptr; }, nullptr, 512u << 20);
        const bool clean = !thread.IsRunning() && !thread.GetPlatformThread().HasHandle();
        thread.WaitForExit();  // joining a thread that never started does nothing
        // _exit does not flush stdio buffers, so without this the message could be lost.
        fflush(stdout);
        _exit(started ? 4 : (clean ? 0 : 5));
    }
    // The parent's own write end must be closed, or read would never report the end of the data
    // and the loop would hang.
    close(pipeFds[1]);
    std::string output;
    char buffer[512];
    ssize_t got;
    // Drained before waitpid: a child blocked on a full pipe would never exit if the parent waited
    // for it first.
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, size_t(got));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(0, WEXITSTATUS(status)) << output;
    // Position 0 means that the message is the very first thing the child printed.
    EXPECT_EQ(0u, output.find("Could not create thread 'Huge': ")) << output;
}

TEST(Thread, RefusedStartsAreCountedDownAndReportedLikeTheSystemsOwn)
{
    LogCapture log;
    // One start goes ahead, the next two are refused, the rest go ahead again.
    RefuseNextThreadStartsForTests(2, 1);
    Thread threads[4];
    bool started[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        threads[i].SetName("Refused");
        started[i] = threads[i].Run([](void*) -> void* { return nullptr; }, nullptr);
    }
    // Start 0 uses up the one start let through, and starts 1 and 2 use up both refusals, so start
    // 3 finds none pending.
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    EXPECT_TRUE(started[0]);
    EXPECT_FALSE(started[1]);
    EXPECT_FALSE(started[2]);
    EXPECT_TRUE(started[3]);
    for (Thread& thread : threads)
        thread.WaitForExit();
    // Only the two refused threads are checked here; they must look as if they had never been run.
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_FALSE(threads[i].IsRunning());
        EXPECT_FALSE(threads[i].GetPlatformThread().HasHandle());
    }
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(2u, lines.size()) << log.Text();
    for (const LogCapture::Line& line : lines)
    {
        EXPECT_EQ(kLogTypeError, line.type);
        // 11 is EAGAIN on Linux, the code pthread_create returns when resources run out, so a
        // refusal made for the test reads like a real one.
        EXPECT_EQ(0u, line.text.find("Could not create thread 'Refused': Resource temporarily unavailable (11)\n"))
            << line.text;
    }
    // A count of 0 (or less) ends refusals set up and not yet used.
    RefuseNextThreadStartsForTests(5);
    // Cancels the five refusals just set up; left pending, they would make thread starts in later
    // tests fail.
    RefuseNextThreadStartsForTests(-1);
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
}

// The thread handle was stored only after the new thread ran, so a thread that joined itself at
// once raced with its creator and could find no handle to report.
TEST(Thread, SelfJoinIsReported)
{
    Thread thread;
    thread.SetName("Selfish");
    Semaphore joined;
    struct Context
    {
        Thread* thread;
        Semaphore* joined;
        pthread_t self;
    } context{&thread, &joined, pthread_t{}};
    LogCapture log;
    ASSERT_TRUE(thread.Run(
        [](void* data) -> void* {
            Context* c = static_cast<Context*>(data);
            // Saved before the self-join, because afterwards the Thread object no longer holds a
            // handle to join by.
            c->self = pthread_self();
            c->thread->WaitForExit(false);
            c->joined->Signal();
            return nullptr;
        },
        &context));
    // The failed self-join clears the handle, so the thread is reaped by the identity it reported.
    joined.WaitForSignal();
    // self was written before the signal was sent, so it can be read here. This join also keeps
    // the context alive until the body has returned.
    pthread_join(context.self, nullptr);
    const std::vector<LogCapture::Line> lines = log.Lines();
    // One failed self-join logs twice: first the message naming the thread, then the error code of
    // the join.
    ASSERT_EQ(2u, lines.size()) << log.Text();
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_EQ(0u, lines[0].text.find("***Thread 'Selfish' tried to join itself!***")) << lines[0].text;
    EXPECT_EQ(kLogTypeError, lines[1].type);
    EXPECT_EQ(0u, lines[1].text.find("Error joining threads: 35")) << lines[1].text;  // EDEADLK
    EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
}

TEST(ThreadHelper, SleepIntervalHasMicrosecondResolution)
{
    // Fractions below a microsecond are dropped: half a microsecond gives a zero interval but
    // still returns true. 0.000123 s is 123 microseconds, or 123000 ns. A negative time returns
    // false.
    struct Case
    {
        double seconds;
        bool sleeps;
        long wholeSeconds;
        long nanoseconds;
    } cases[] = {{0.0000005, true, 0, 0}, {1.25, true, 1, 250000000}, {0.0, true, 0, 0},
                 {0.000123, true, 0, 123000}, {-1.0, false, 0, 0}};
    for (const Case& c : cases)
    {
        // Left uninitialised on purpose of the check: both fields must be written even when the
        // result is false.
        timespec interval;
        EXPECT_EQ(c.sleeps, ThreadHelper::SecondsToSleepInterval(c.seconds, interval)) << c.seconds;
        EXPECT_EQ(c.wholeSeconds, long(interval.tv_sec)) << c.seconds;
        EXPECT_EQ(c.nanoseconds, long(interval.tv_nsec)) << c.seconds;
    }
}

TEST(ThreadHelper, RunningTimeGrowsWithWork)
{
    const double before = ThreadHelper::GetThreadRunningTime(pthread_self());
    // volatile keeps the compiler from removing the loop, which has to use up processor time
    // between the two readings.
    volatile double sink = 0;
    for (int i = 0; i < 2000000; ++i)
        sink = sink + i * 0.5;
    EXPECT_GT(ThreadHelper::GetThreadRunningTime(pthread_self()), before);
}

TEST(Mutex, IsRecursiveAndIsLockedIsFalseForTheOwner)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    // The owner's try succeeds on a recursive mutex, taking the hold count from 2 to 3 and back to
    // 2, hence the answer false.
    EXPECT_FALSE(mutex.IsLocked());
    // -1 stands for "never ran", distinct from the 0 and 1 the body stores.
    std::atomic<int> seenLocked{-1};
    Thread other;
    struct Context
    {
        Mutex* mutex;
        std::atomic<int>* seen;
    } context{&mutex, &seenLocked};
    ASSERT_TRUE(other.Run(
        [](void* data) -> void* {
            Context* c = static_cast<Context*>(data);
            c->seen->store(c->mutex->IsLocked() ? 1 : 0);
            return nullptr;
        },
        &context));
    other.WaitForExit();
    EXPECT_EQ(1, seenLocked.load());
    // Two unlocks for two locks: the mutex is free only after the second.
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    // On a free mutex this returns without waiting and leaves it unlocked.
    mutex.BlockUntilUnlocked();
}

TEST(Mutex, ProtectsACounterUnderContention)
{
    Mutex mutex;
    // A plain long, so the mutex alone prevents lost updates. Four threads adding 20000 each must
    // give 80000; a lost update would leave less.
    long counter = 0;
    struct Context
    {
        Mutex* mutex;
        long* counter;
    } context{&mutex, &counter};
    Thread threads[4];
    for (Thread& t : threads)
    {
        ASSERT_TRUE(t.Run(
            [](void* data) -> void* {
                Context* c = static_cast<Context*>(data);
                for (int i = 0; i < 20000; ++i)
                {
                    // Scoped to one pass of the loop, so the lock is released after each increment
                    // and the threads keep competing for it.
                    AutoLock lock(*c->mutex);
                    ++*c->counter;
                }
                return nullptr;
            },
            &context));
    }
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_EQ(80000, counter);
}

TEST(Semaphore, CountsSignalsAndResetDropsThem)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();  // both signals were counted
    semaphore.Signal();
    // Allowed here because no thread is waiting: Reset destroys the semaphore and creates it anew
    // with a count of 0.
    semaphore.Reset();
    // After the reset a fresh signal is needed: a waiter on another thread gets exactly one.
    std::atomic<int> woken{0};
    Thread waiter;
    struct Context
    {
        Semaphore* semaphore;
        std::atomic<int>* woken;
    } context{&semaphore, &woken};
    ASSERT_TRUE(waiter.Run(
        [](void* data) -> void* {
            Context* c = static_cast<Context*>(data);
            c->semaphore->WaitForSignal();
            c->woken->fetch_add(1);
            return nullptr;
        },
        &context));
    // May run before the waiter reaches its wait; the count keeps the signal until it is taken.
    semaphore.Signal();
    waiter.WaitForExit();
    EXPECT_EQ(1, woken.load());
}

TEST(TimeSinceStartup, NeverStepsBackOnAnyThread)
{
    const double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    std::atomic<bool> backwards{false};
    Thread threads[4];
    for (Thread& t : threads)
    {
        ASSERT_TRUE(t.Run(
            [](void* data) -> void* {
                // Each thread compares only its own successive readings, so no ordering between
                // threads is assumed.
                double last = GetTimeSinceStartup();
                for (int i = 0; i < 20000; ++i)
                {
                    const double now = GetTimeSinceStartup();
                    // Equal readings are accepted, as two calls may fall within one step of the
                    // clock.
                    if (now < last)
                        static_cast<std::atomic<bool>*>(data)->store(true);
                    last = now;
                }
                return nullptr;
            },
            &backwards));
    }
    for (Thread& t : threads)
        t.WaitForExit();
    // The flag is only ever set to true, so one backward step on one thread is enough to fail the
    // test.
    EXPECT_FALSE(backwards.load());
    EXPECT_GE(GetTimeSinceStartup(), first);
}
