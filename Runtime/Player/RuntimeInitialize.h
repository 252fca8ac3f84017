#pragma once
// The runtime's start and end, called by the platform shell's entry point on the main thread.
// RuntimeInitialize records the main thread, sets up the memory manager and runs the ordered
// initialisers, once; RuntimeCleanup undoes it, once, and no engine call is allowed afterwards.

void RuntimeInitialize();
// The same, with the command line made known first: options that shape the set-up (such as
// "debugallocator") are only seen when the arguments are there before the memory manager starts.
void RuntimeInitialize(int argc, const char** argv);
void RuntimeCleanup();
bool IsRuntimeInitialized();
