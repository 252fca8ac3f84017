#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLO_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVLO_LEAK_CHECKER 1
#endif
#if defined(TAVLO_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

#include "Platform/Linux/DisplayManagerCalls.h"

namespace
{
// The engine's start lists the displays; in a test program it must not connect to whatever X
// servers run on the machine beside it. Display tests install calls of their own.
Display* NoDisplay(const char*)
{
    return nullptr;
}
int NoServer(const char*, int*, int*, int)
{
    return -1;
}
const DisplayManagerCalls kNoDisplays = {&NoDisplay, nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr,
                                         nullptr,    nullptr, nullptr, nullptr, &NoServer, ""};
} // namespace

int main(int argc, char** argv)
{
    SetDisplayManagerCalls(&kNoDisplays);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(TAVLO_LEAK_CHECKER)
    // Leaks are looked for here, while every thread of the process is still at rest: at exit the
    // GL driver's worker threads are being torn down, and stopping them then can crash the checker.
    __lsan_do_leak_check();
#endif
    return result;
}

// The managed runtime stays loaded until the process ends and is never cleaned up, so what it
// allocated is still held at exit: the leak checker of the sanitizer builds must not count it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libmono.so\n";
}
