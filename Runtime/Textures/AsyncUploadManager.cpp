#include "Runtime/Textures/AsyncUploadManager.h"

namespace
{
std::atomic<AsyncUploadManager::FenceProvider> s_FenceProvider{nullptr};
}

AsyncUploadFenceValue AsyncUploadManager::GetAsyncFence(Object& object)
{
    if (FenceProvider provider = s_FenceProvider.load(std::memory_order_acquire))
        return provider(object);
    return AsyncUploadFenceValue();
}

bool AsyncUploadManager::HasCompleted(const AsyncUploadFence& fence, uint32_t value)
{
    if (fence.counter == nullptr)
        return true;
    return int32_t(fence.counter->load(std::memory_order_acquire) - value) >= 0;
}

void AsyncUploadManager::TimeSlicedUpdate()
{
}

void AsyncUploadManager::SetFenceProviderForTests(FenceProvider provider)
{
    s_FenceProvider.store(provider, std::memory_order_release);
}
