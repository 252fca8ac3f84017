#pragma once
// Threads the engine does not own (audio callbacks, platform completion blocks) attach to the
// managed runtime for the length of a call into managed code. At most four such threads are
// attached at a time; attaches nest per thread. Any thread.
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoTypes.h"

enum
{
    kMaxAttachedScriptingThreads = 4
};

// The calling thread's identifier once it is attached (again), or 0 when four other threads hold
// every slot; the thread is then not attached.
ThreadId AttachScriptingThread(MonoDomain* domain);
// Undoes one attach of the calling thread (the argument is not consulted); the last one detaches
// it from the runtime. False when the calling thread is not attached.
bool DetachScriptingThread(ThreadId thread);
// How many threads are attached through AttachScriptingThread now.
int CountAttachedScriptingThreads();
