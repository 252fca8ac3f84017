#pragma once

// What the race detector of the sanitizer builds leaves unreported, for the player and for the test
// programs alike (each program states its suppressions once, in its own executable).
// - The software GL driver synchronises its rendering threads in ways the race detector cannot see
//   (it is not instrumented): its own reports are not ours.
// - The managed runtime is a system library built without the race detector too: the atomics with
//   which it orders its own work across threads are invisible, so the C library calls that it makes
//   itself (its lazily made locks, its allocations) look unordered when two threads run scripts at
//   once, as the audio mixer's filters and the main thread do. Only calls made from its own code go
//   unchecked; the engine's code, the internal calls that scripts make included, is checked as ever.
inline const char* ThreadSanitizerSuppressions()
{
    return "race:swrast_dri.so\ncalled_from_lib:libmonosgen-2.0.so\n";
}
