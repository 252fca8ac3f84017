/*
 * Keeps a fixed table of attached threads under one mutex, so that nested attaches of a thread
 * only raise a count and just the first attach and the last detach go on to the scripting thread
 * functions. Both look up the calling thread's slot with FindSlot; a slot is free exactly when its
 * count is 0.
 */
#include "Runtime/Mono/ScriptingThreadAttachment.h"

#include <mutex>

#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
struct AttachedThread
{
    ThreadId thread{};
    MonoThread* managed = nullptr;
    int count = 0;
};

// Leaked on purpose: foreign threads may still detach while static objects are destroyed.
std::mutex& AttachMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

AttachedThread s_Attached[kMaxAttachedScriptingThreads];

// Call with AttachMutex held. The count is tested first because a free slot holds only a
// zero-initialized identifier, which must not be compared as a thread.
AttachedThread* FindSlot(ThreadId thread)
{
    for (AttachedThread& slot : s_Attached)
    {
        if (slot.count > 0 && pthread_equal(slot.thread, thread))
            return &slot;
    }
    return nullptr;
}
} // namespace

ThreadId AttachScriptingThread(MonoDomain* domain)
{
    const ThreadId self = Thread::GetCurrentThreadID();
    std::lock_guard<std::mutex> lock(AttachMutex());
    if (AttachedThread* own = FindSlot(self))
    {
        ++own->count;
        return self;
    }
    for (AttachedThread& slot : s_Attached)
    {
        if (slot.count != 0)
            continue;
        slot.thread = self;
        slot.managed = scripting_thread_attach(domain);
        slot.count = 1;
        return self;
    }
    return ThreadId();
}

bool DetachScriptingThread(ThreadId)
{
    std::lock_guard<std::mutex> lock(AttachMutex());
    AttachedThread* own = FindSlot(Thread::GetCurrentThreadID());
    if (own == nullptr)
        return false;
    // Two attaches and two detaches take the count through 1, 2, 1, 0; reaching 0 also frees the
    // slot for another thread.
    if (--own->count == 0)
    {
        scripting_thread_detach(own->managed);
        own->managed = nullptr;
        own->thread = ThreadId();
    }
    return true;
}

int CountAttachedScriptingThreads()
{
    std::lock_guard<std::mutex> lock(AttachMutex());
    int count = 0;
    for (const AttachedThread& slot : s_Attached)
        count += slot.count > 0 ? 1 : 0;
    return count;
}
