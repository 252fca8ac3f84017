#pragma once
// The progress record of a load: where the progress goes, how far it may go, how many items the load
// counts and has processed, and what to call for every object read. Filled by the caller, advanced
// by the persistent manager on the loading thread. The progress target is stored atomically, so the
// thread that owns it may read it meanwhile (with std::atomic_ref).
#include "Runtime/Core/Containers/dynamic_array.h"

class Object;

struct LoadProgress
{
    struct Callback
    {
        void (*function)(Object& object, void* userData);
        void* userData;
    };

    LoadProgress() : callbacks(kMemSerialization) {}
    LoadProgress(float* target, float maxProgress, float totalItems)
        : progress(target), maxProgress(maxProgress), totalItems(totalItems), callbacks(kMemSerialization)
    {
    }

    // One more item processed (never past the total); the target receives processed * max / total,
    // or 1 when there are no items.
    void ItemProcessed();
    void AddCallback(void (*function)(Object&, void*), void* userData) { callbacks.push_back({function, userData}); }
    void InvokeCallbacks(Object& object) const;

    float* progress = nullptr;
    float maxProgress = 1.0f;
    float totalItems = 0.0f;
    float processedItems = 0.0f;
    dynamic_array<Callback> callbacks;
};
