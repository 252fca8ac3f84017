/*
 * Counts the processed items of a load, publishes the scaled fraction atomically and runs the
 * registered callbacks on an object.
 */
#include "Runtime/Player/LoadProgress.h"

#include <algorithm>
#include <atomic>

void LoadProgress::ItemProcessed()
{
    // With 4 items and a maximum of 0.9, the second call stores 2 * 0.9 / 4 = 0.45.
    processedItems = std::min(processedItems + 1.0f, totalItems);
    // Read meanwhile on the main thread (the operation's progress).
    if (progress != nullptr)
        std::atomic_ref<float>(*progress).store(totalItems == 0.0f ? 1.0f : processedItems * maxProgress / totalItems,
                                                std::memory_order_relaxed);
}

void LoadProgress::InvokeCallbacks(Object& object) const
{
    for (const Callback& callback : callbacks)
        callback.function(object, callback.userData);
}
