#include <gtest/gtest.h>

#include "Platform/Linux/DisplayManagerCalls.h"

namespace
{
// The engine's start lists the displays; in a test program it must not connect to whatever X
// servers run on the machine beside it. Display tests install calls of their own.
Display* NoDisplay(const char*)
{
    return nullptr;
}
const DisplayManagerCalls kNoDisplays = {&NoDisplay, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr,    nullptr, nullptr, nullptr, nullptr, ""};
} // namespace

int main(int argc, char** argv)
{
    SetDisplayManagerCalls(&kNoDisplays);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The managed runtime stays loaded until the process ends and is never cleaned up, so what it
// allocated is still held at exit: the leak checker of the sanitizer builds must not count it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libmono.so\n";
}
