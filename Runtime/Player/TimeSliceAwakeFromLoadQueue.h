#pragma once
// The objects a load leaves to be integrated a few at a time on the main thread: the loading thread
// appends them while it reads (LoadOperation::Perform, the scene load), the main thread integrates
// them (registration, then AwakeFromLoad with mode 3) within the preload manager's budget per
// frame, possibly while the loading thread is still appending. Two single-writer, single-reader
// growing rings: instance identifiers, and the objects whose texture upload must complete first
// (these go before every identifier).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/GrowingRingbuffer.h"
#include "Runtime/Textures/AsyncUploadManager.h"

class Object;
namespace Tavlo
{
class Type;
}

class TimeSliceAwakeFromLoadQueue
{
public:
    // One object held back by its texture upload (24 bytes in the async buffer).
    struct AsyncInstance
    {
        AsyncFence fence;
        int32_t instanceID;
    };
    static_assert(sizeof(AsyncInstance) == 24, "the async buffer's records are 24 bytes");

    enum : uint32_t
    {
        kInstanceBlockSize = 4096,
        kAsyncBlockSize = 24576
    };

    TimeSliceAwakeFromLoadQueue();

    // Main thread: integrates queued objects until the budget in milliseconds is spent (checked
    // after each object). True when both buffers are empty; false while objects are left, while the
    // next object's texture upload runs (it blocks every later one, and every identifier), or while
    // the persistent manager's integration mutex is busy (the same object is tried next time).
    bool IntegrateTimeSliced(int budgetMilliseconds);

    // Loading thread: appends an identifier; true when written.
    bool WriteInstance(int instanceID)
    {
        return RingbufferTemplates::WriteValueToRingBuffer(m_InstanceBuffer, instanceID);
    }
    bool WriteAsyncInstance(const AsyncInstance& instance)
    {
        return RingbufferTemplates::WriteValueToRingBuffer(m_AsyncBuffer, instance);
    }

    // Frees every block of both buffers; only when the loading thread no longer writes. Nothing can
    // be queued afterwards.
    void FreeAllBlocks();

    // Snapshots.
    size_t GetInstanceCount() const { return m_InstanceBuffer.GetUsed() / sizeof(int32_t); }
    bool IsEmpty() const { return m_InstanceBuffer.GetUsed() == 0 && m_AsyncBuffer.GetUsed() == 0; }
    const GrowingRingbuffer& GetInstanceBuffer() const { return m_InstanceBuffer; }
    const GrowingRingbuffer& GetAsyncBuffer() const { return m_AsyncBuffer; }

private:
    enum DrainResult
    {
        kDrainEmpty,  // nothing readable now
        kDrainBudget, // the budget is spent
        kDrainBlocked // a texture upload or the integration mutex
    };
    DrainResult DrainAsync(uint64_t start, int budgetMilliseconds);
    DrainResult DrainInstances(uint64_t start, int budgetMilliseconds);

    GrowingRingbuffer m_InstanceBuffer;
    GrowingRingbuffer m_AsyncBuffer;
};

// The per-object callback of a load's progress record (loading thread, right after each object is
// read); queue is the TimeSliceAwakeFromLoadQueue. An object with a pending texture upload goes to
// the async buffer; an animation clip, texture or mesh to the instance buffer; anything else is
// integrated by other means.
void AddToTimeSliceAwakeFromLoadQueueProgressCallback(Object& object, void* queue);

// Whether objects of the type in a scene file are left to time-sliced integration instead of the
// scene's awake queue: materials, sprites, animation clips, textures and meshes.
bool IsTimeslicableSceneAsset(const Tavlo::Type* type);
