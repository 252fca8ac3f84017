// Linked into every test program of the builds without a sanitizer (the sanitizers intercept
// pthread_create themselves). The ThreadSanitizer build leaves out the test sources that the build
// lists as starting no thread (cmake/SingleThreadedTestSources.cmake) and the programs listed as
// starting none (ENGINE_SINGLE_THREADED_TEST_PROGRAMS); this guard keeps those lists true. Every
// thread the process starts comes through here (the program's own definition comes first in the
// dynamic lookup, before the C library's), and a listed test fails when a thread was started while
// it ran (its suite's set-up included), or when the program's test environment or static set-up had
// started one before the first test: a listed test could then use that thread without starting one.
// Threads that a test starts lazily (a worker pool on first use, a driver's threads) count as its
// own. Run one test per process (as ctest runs them), a test that reuses a pool an earlier test of
// the same process started is seen too.
//
// With ENGINE_THREAD_STARTS_LOG set to a file, every test appends a line to it instead of failing:
// its source, its name, the threads started while it ran and those started before the first test
// (tools/thread-starters fills the list from those lines).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
struct SingleThreadedEntry
{
    const char* path;     // a source under the tree's root, or a folder ending in "/"
    const char* listName; // the list that names it
};

const SingleThreadedEntry kSingleThreaded[] = {
#include "SingleThreadedTestSources.inc"
    {nullptr, nullptr}};

std::atomic<unsigned> s_ThreadsStarted{0};

// The entry that lists the source (a path as the compiler saw it, under the tree's root), or null.
const SingleThreadedEntry* FindListed(const char* file)
{
    if (file == nullptr)
        return nullptr;
    const size_t fileLength = strlen(file);
    for (const SingleThreadedEntry* entry = kSingleThreaded; entry->path != nullptr; ++entry)
    {
        const size_t length = strlen(entry->path);
        const bool folder = length > 0 && entry->path[length - 1] == '/';
        if (folder)
        {
            const std::string inside = std::string("/") + entry->path;
            if (strstr(file, inside.c_str()) != nullptr || strncmp(file, entry->path, length) == 0)
                return entry;
        }
        else if ((fileLength == length && strcmp(file, entry->path) == 0) ||
                 (fileLength > length && file[fileLength - length - 1] == '/' &&
                  strcmp(file + fileLength - length, entry->path) == 0))
            return entry;
    }
    return nullptr;
}

class ThreadStartListener : public testing::EmptyTestEventListener
{
public:
    ThreadStartListener() : m_Log(getenv("ENGINE_THREAD_STARTS_LOG")) {}

private:
    void OnEnvironmentsSetUpEnd(const testing::UnitTest&) override
    {
        // Repeated runs set the environment up again: only the first time counts as before any test.
        m_Mark = s_ThreadsStarted.load();
        if (!m_SetUpSeen)
            m_BeforeFirstTest = m_Mark;
        m_SetUpSeen = true;
    }

    void OnTestEnd(const testing::TestInfo& info) override
    {
        const unsigned now = s_ThreadsStarted.load();
        const unsigned started = now - m_Mark;
        m_Mark = now;
        if (m_Log != nullptr && m_Log[0] != '\0')
        {
            Record(info, started);
            return;
        }
        const SingleThreadedEntry* entry = FindListed(info.file());
        if (entry == nullptr || (started == 0 && m_BeforeFirstTest == 0))
            return;
        const std::string test = std::string(info.test_suite_name()) + "." + info.name();
        const bool wholeProgram = strcmp(entry->listName, "ENGINE_SINGLE_THREADED_TEST_PROGRAMS") == 0;
        const std::string what =
            wholeProgram ? std::string("take this test program out of ENGINE_SINGLE_THREADED_TEST_PROGRAMS")
                         : std::string("take ") + entry->path + " out of " + entry->listName;
        if (started > 0)
            ADD_FAILURE_AT(info.file(), info.line())
                << test << " (" << info.file() << ") starts a thread: " << what
                << " so that the ThreadSanitizer build runs it.";
        else
            ADD_FAILURE_AT(info.file(), info.line())
                << "the test environment started threads (" << m_BeforeFirstTest
                << ") before the first test, which " << test << " (" << info.file()
                << ") may use without starting one: " << what
                << " so that the ThreadSanitizer build runs it.";
    }

    void Record(const testing::TestInfo& info, unsigned started) const
    {
        FILE* file = fopen(m_Log, "a");
        if (file == nullptr)
            return;
        fprintf(file, "%s\t%s.%s\t%u\t%u\n", info.file() ? info.file() : "?", info.test_suite_name(), info.name(),
                started, m_BeforeFirstTest);
        fclose(file);
    }

    const char* m_Log;
    bool m_SetUpSeen = false;
    unsigned m_BeforeFirstTest = 0;
    unsigned m_Mark = 0;
};

struct ListenerRegistration
{
    ListenerRegistration() { testing::UnitTest::GetInstance()->listeners().Append(new ThreadStartListener); }
} s_Registration;
} // namespace

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    static const CreateFunction next = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    s_ThreadsStarted.fetch_add(1);
    return next(thread, attributes, start, argument);
}
