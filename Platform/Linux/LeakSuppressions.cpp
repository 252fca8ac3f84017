// The managed runtime stays loaded until the process ends and is never cleaned up, so what it
// allocated is still held at exit: the leak checker of the sanitizer builds must not count it.
// Nor what the system's GL driver keeps to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libmono.so\nleak:swrast_dri.so\n";
}
