#include "Runtime/Objects/AsyncOperation.h"

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
std::atomic<int> s_LiveOperations{0};
}

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineResume != nullptr)
        m_CoroutineResume(*this, m_CoroutineUserData);
}

void AsyncOperation::SetCoroutineResume(CoroutineResume resume, void* userData)
{
    m_CoroutineResume = resume;
    m_CoroutineUserData = userData;
}

int AsyncOperation::GetLiveCount()
{
    return s_LiveOperations.load(std::memory_order_relaxed);
}

void* AsyncOperation::Allocate(size_t size)
{
    void* block = TAVLO_MALLOC(kMemDefault, size);
    if (block != nullptr)
        s_LiveOperations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void AsyncOperation::Free(void* block)
{
    if (block == nullptr)
        return;
    s_LiveOperations.fetch_sub(1, std::memory_order_relaxed);
    TAVLO_FREE(kMemDefault, block);
}
