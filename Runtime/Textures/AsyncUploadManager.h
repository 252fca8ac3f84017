#pragma once
// The queue of texture uploads that run while a load goes on. A texture whose data is still on its
// way to the graphics device carries a fence: the loaders hold its integration back until the
// fence has completed.
//
// Least real form: no upload is ever queued, so every object answers the zero fence and a time
// slice has nothing to do. A test may install a fence provider that hands out fences it completes
// itself.
#include <atomic>
#include <cstdint>

class Object;

// A reference to the completion counter of one upload queue and the queue's index.
struct AsyncUploadFence
{
    const std::atomic<uint32_t>* counter = nullptr;
    uint32_t queueIndex = 0;
};

// A pending upload: its fence and the value the fence's counter must reach; value 0 when none.
struct AsyncUploadFenceValue
{
    AsyncUploadFence fence;
    uint32_t value = 0;
};

class AsyncUploadManager
{
public:
    using FenceProvider = AsyncUploadFenceValue (*)(Object& object);

    // Loading thread: the pending upload of a texture; the zero value for anything else.
    static AsyncUploadFenceValue GetAsyncFence(Object& object);
    // Any thread: true when the fence's counter has reached the value (a fence without a counter
    // has always completed). Counters wrap; a value is at most 2^31 ahead of its counter.
    static bool HasCompleted(const AsyncUploadFence& fence, uint32_t value);
    // Main thread: one time slice of the queued uploads.
    static void TimeSlicedUpdate();

    // Tests: answers GetAsyncFence in place of the manager; null restores it. Main thread, while no
    // load runs.
    static void SetFenceProviderForTests(FenceProvider provider);
};
