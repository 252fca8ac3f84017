#pragma once
// Base of the handles that scripts hold on work finishing later (the handle wrapped by a managed
// object). Reference-counted and shared between threads: the count starts at 1, Release drops one
// reference and deletes the operation with the last. A script coroutine that waits on the
// operation is resumed with InvokeCoroutine, through the resume function the scripting runtime
// installs (none yet: nothing to resume).
#include <atomic>
#include <cstddef>

class AsyncOperation
{
public:
    using CoroutineResume = void (*)(AsyncOperation& operation, void* userData);

    AsyncOperation() {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual ~AsyncOperation() {}
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return m_Priority; }
    virtual void SetPriority(int priority) { m_Priority = priority; }
    virtual bool GetAllowSceneActivation() { return m_AllowSceneActivation; }
    virtual void SetAllowSceneActivation(bool allow) { m_AllowSceneActivation = allow; }
    virtual void Release();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Resumes the waiting coroutine, if any. Main thread.
    void InvokeCoroutine();
    void SetCoroutineResume(CoroutineResume resume, void* userData);

    // Live operations in the process (for leak checks).
    static int GetLiveCount();

private:
    // Operations come from the Default label (plain new and delete) and are counted.
    static void* Allocate(size_t size);
    static void Free(void* block);

    std::atomic<int> m_RefCount{1};
    int m_Priority = 0;
    bool m_AllowSceneActivation = true;
    CoroutineResume m_CoroutineResume = nullptr;
    void* m_CoroutineUserData = nullptr;

public:
    static void* operator new(size_t size) noexcept { return Allocate(size); }
    static void operator delete(void* block) noexcept { Free(block); }
};
