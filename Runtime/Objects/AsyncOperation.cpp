#include "Runtime/Objects/AsyncOperation.h"

#include <atomic>

#include "Runtime/Objects/BaseObject.h"

namespace
{
std::atomic<int> s_LiveOperations{0};
}

// Counted here rather than in operator new, so that a release through the base (which frees under
// the label) keeps the count right as well.
AsyncOperation::AsyncOperation() : ThreadSharedObject(kMemDefault)
{
    s_LiveOperations.fetch_add(1, std::memory_order_relaxed);
}

AsyncOperation::~AsyncOperation()
{
    s_LiveOperations.fetch_sub(1, std::memory_order_relaxed);
}

void AsyncOperation::Release()
{
    if (DropReference())
        delete this;
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* target, void* userData,
                                          CoroutineCleanup cleanup)
{
    m_CoroutineCallback = callback;
    m_CoroutineTarget = target != nullptr ? target->GetInstanceID() : 0;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::ClearCoroutine()
{
    m_CoroutineCallback = nullptr;
    m_CoroutineCleanup = nullptr;
    m_CoroutineUserData = nullptr;
    m_CoroutineTarget = 0;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // Cleared before anything runs: a continuation that completes the operation again (or a
    // cleanup that releases it) must not run it twice.
    const CoroutineCallback callback = m_CoroutineCallback;
    const CoroutineCleanup cleanup = m_CoroutineCleanup;
    void* const userData = m_CoroutineUserData;
    const int target = m_CoroutineTarget;
    ClearCoroutine();
    if (target != 0)
    {
        Object* object = Object::IDToPointer(target);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(target);
        if (object != nullptr)
            callback(object, userData);
    }
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    const CoroutineCleanup cleanup = m_CoroutineCleanup;
    void* const userData = m_CoroutineUserData;
    ClearCoroutine();
    if (cleanup != nullptr)
        cleanup(userData);
}

int AsyncOperation::GetLiveCount()
{
    return s_LiveOperations.load(std::memory_order_relaxed);
}

void* AsyncOperation::operator new(size_t size) noexcept
{
    return TAVLO_MALLOC(kMemDefault, size);
}

void* AsyncOperation::operator new(size_t size, std::align_val_t alignment) noexcept
{
    return TAVLO_MALLOC_ALIGNED(kMemDefault, size, int(alignment));
}

void AsyncOperation::operator delete(void* block) noexcept
{
    if (block != nullptr)
        TAVLO_FREE(kMemDefault, block);
}

void AsyncOperation::operator delete(void* block, std::align_val_t) noexcept
{
    operator delete(block);
}
