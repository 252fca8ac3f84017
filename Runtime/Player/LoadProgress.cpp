#include "Runtime/Player/LoadProgress.h"

#include <algorithm>

void LoadProgress::ItemProcessed()
{
    processedItems = std::min(processedItems + 1.0f, totalItems);
    if (progress != nullptr)
        *progress = totalItems == 0.0f ? 1.0f : processedItems * maxProgress / totalItems;
}

void LoadProgress::InvokeCallbacks(Object& object) const
{
    for (const Callback& callback : callbacks)
        callback.function(object, callback.userData);
}
