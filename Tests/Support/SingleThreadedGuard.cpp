// Linked into the test programs that the build lists as starting no thread, which the thread
// sanitizer build therefore skips. Every thread the process starts comes through here (the
// program's own definition comes first in the dynamic lookup, before the C library's), so a test
// that begins to start threads fails and names itself, instead of silently escaping the thread
// sanitizer.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <string>

namespace
{
std::atomic<bool> s_ThreadStarted{false};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

class ThreadStartListener : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (s_ThreadStarted.exchange(false))
            m_Starters += std::string(" ") + info.test_suite_name() + "." + info.name();
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (m_Starters.empty())
            return;
        fprintf(stderr,
                "This test program is listed as starting no thread, but these tests started one:%s\n"
                "Take the program off ENGINE_SINGLE_THREADED_TEST_PROGRAMS so that the thread sanitizer "
                "runs it.\n",
                m_Starters.c_str());
        fflush(stderr);
        _exit(1);
    }

    std::string m_Starters;
};

struct ListenerRegistration
{
    ListenerRegistration() { testing::UnitTest::GetInstance()->listeners().Append(new ThreadStartListener); }
} s_Registration;
} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    static const CreateFunction next = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    s_ThreadStarted.store(true);
    return next(thread, attributes, start, argument);
}
