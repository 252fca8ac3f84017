#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The managed runtime stays loaded until the process ends and is never cleaned up, so what it
// allocated is still held at exit: the leak checker of the sanitizer builds must not count it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libmono.so\n";
}
