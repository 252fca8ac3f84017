#pragma once
// Base of the engine's operations that complete over several frames and that scripts can wait for
// (loads, unloads, web requests, the authorisation request). Shared by reference count between the
// engine, its managed wrapper and a waiting coroutine: the count starts at 1 (the creator's
// reference) and the last Release deletes the operation. Retain and Release may be called from any
// thread; the continuation calls (SetCoroutineCallback, InvokeCoroutine, CleanupCoroutine) belong
// to the main thread.
//
// The continuation is the resume function of a coroutine that yields the operation. It runs at most
// once, with the object the coroutine belongs to, and only while that object still exists; its
// cleanup runs whenever the continuation is consumed, whether it ran or not.
#include <cstddef>
#include <new>

#include "Runtime/Core/Utilities/ThreadSharedObject.h"

class Object;

class AsyncOperation : public ThreadSharedObject
{
public:
    using CoroutineCallback = void (*)(Object* target, void* userData);
    using CoroutineCleanup = void (*)(void* userData);

    AsyncOperation();
    ~AsyncOperation() override;

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    // Defaults for operations that have no priority and no scene to activate.
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Drops one reference; the last deletes the operation.
    virtual void Release();

    int GetRefCount() const { return int(ThreadSharedObject::GetRefCount()); }

    // Stores the continuation; the target is kept as its instance identifier (0 for null). All null
    // clears it (a coroutine destroyed before the operation finished).
    void SetCoroutineCallback(CoroutineCallback callback, Object* target, void* userData, CoroutineCleanup cleanup);
    // Runs the continuation when its target still resolves, then the cleanup, and clears both: a
    // second call does nothing.
    void InvokeCoroutine();
    // Drops a continuation that will never run: its cleanup runs, the continuation does not.
    void CleanupCoroutine();
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    int GetCoroutineTargetInstanceID() const { return m_CoroutineTarget; }

    // Live operations in the process (for leak checks).
    static int GetLiveCount();

    // Operations come from the Default label, at the alignment their class asks for (a class that
    // declares an operator new gets the over-aligned form only when it declares it too).
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t size, std::align_val_t alignment) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, std::align_val_t) noexcept;

private:
    void ClearCoroutine();

    CoroutineCallback m_CoroutineCallback = nullptr;
    CoroutineCleanup m_CoroutineCleanup = nullptr;
    void* m_CoroutineUserData = nullptr;
    int m_CoroutineTarget = 0;
};
