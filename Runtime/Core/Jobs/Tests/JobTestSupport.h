#pragma once
// Shared pieces of the job tests: the engine job system set up per test with a given worker count,
// a count of the process's threads by name, and a choice of some of the processors it may run on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define JOB_TESTS_UNDER_SANITIZER 1
#else
#define JOB_TESTS_UNDER_SANITIZER 0
#endif

// The first count processors of set (fewer when it has fewer).
inline cpu_set_t FirstProcessorsOf(const cpu_set_t& set, int count)
{
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    {
        if (CPU_ISSET(cpu, &set))
        {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return chosen;
}

inline int CountThreadsNamed(const char* name)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        if (FILE* file = fopen(path.c_str(), "r"))
        {
            char comm[64] = {};
            if (fgets(comm, sizeof(comm), file) != nullptr)
            {
                comm[strcspn(comm, "\n")] = 0;
                count += strcmp(comm, name) == 0;
            }
            fclose(file);
        }
    }
    closedir(tasks);
    return count;
}

// The number of threads with this name once it settles at the expected value, or whatever it is
// when the time runs out. Threads appear as they start and a joined thread can stay listed for a
// moment after the join returns, so a single count races with both.
inline int CountThreadsNamedWhenSettled(const char* name, int expected, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int count = CountThreadsNamed(name);
    while (count != expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
        count = CountThreadsNamed(name);
    }
    return count;
}

// The parameter is the worker count; 0 stands for the machine's own (processor count - 1).
class JobSystemTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { CreateJobQueue("Tavlo Job System", "Worker Thread", GetParam() == 0 ? -1 : GetParam()); }
    void TearDown() override { DestroyJobSystem(); }
};

inline std::string WorkerCountName(const testing::TestParamInfo<int>& info)
{
    return info.param == 0 ? std::string("AllCores") : std::to_string(info.param) + "Worker";
}

#define INSTANTIATE_JOB_SYSTEM_TEST(suite) \
    INSTANTIATE_TEST_SUITE_P(Workers, suite, testing::Values(1, 0), WorkerCountName)
