// The managed runtime stays loaded until the process ends and is never cleaned up, so what it
// allocated is still held at exit: the leak checker of the sanitizer builds must not count it.
// Nor what the system's GL driver keeps to the end of the process, including the fence memory it
// maps through libxshmfence. The GL context code keeps the driver's module loaded in this build
// (closing the display would unload it before the check), so its frames carry its name.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libmono.so\nleak:swrast_dri.so\nleak:libxshmfence.so\n";
}

// The software GL driver synchronises its rendering threads in ways the race detector cannot see
// (it is not instrumented): its own reports are not ours, its races nor the mutexes it destroys
// while the detector still counts them locked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\nmutex:swrast_dri.so\n";
}
