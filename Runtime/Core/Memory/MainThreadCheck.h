#pragma once
// Whether the calling thread is the main thread, for the allocators' per-request routing: the
// thread's own identity is read from the system once and kept in a thread-local, so each check is
// a compare with the main thread's identity (which may still be set again later).
#include <pthread.h>

#include "Runtime/Core/Threads/Thread.h"

namespace MemoryThreads
{
struct KnownSelf
{
    pthread_t self;
    bool known;
};

inline bool IsMainThread()
{
    [[gnu::tls_model("initial-exec")]] static thread_local KnownSelf t_Self{};
    if (__builtin_expect(!t_Self.known, 0))
    {
        t_Self.self = pthread_self();
        t_Self.known = true;
    }
    return pthread_equal(t_Self.self, Thread::mainThreadId) != 0;
}
}
