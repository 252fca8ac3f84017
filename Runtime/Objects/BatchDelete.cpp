#include "Runtime/Objects/BatchDelete.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
struct BatchDeleteManager
{
    Thread thread;
    ThreadedStreamBuffer stream;
    // Batches submitted by the main thread and batches the thread has finished; kept apart from
    // the stream's own positions, which belong to one side each.
    std::atomic<uint64_t> submitted{0};
    std::atomic<uint64_t> finished{0};
};

BatchDeleteManager* gBatchDeleteManager = nullptr;

// Slots of a batch made while no thread runs: the objects are deleted at commit.
Object* s_LocalSlots[kMaxObjectsPerBatchDelete];

struct CreationLock
{
    CreationLock() { LockObjectCreation(); }
    ~CreationLock() { UnlockObjectCreation(); }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
};

void* BatchDeleteStep2Threaded(void* userData)
{
    BatchDeleteManager& manager = *static_cast<BatchDeleteManager*>(userData);
    ThreadedStreamBuffer& stream = manager.stream;
    while (true)
    {
        const uint32_t count = stream.ReadValueType<uint32_t>();
        if (count == 0)
        {
            stream.ReadReleaseData();
            break;
        }
        Object* const* objects =
            static_cast<Object* const*>(stream.GetReadDataPointer(uint32_t(count * sizeof(Object*)), 8));
        if (objects != nullptr)
            for (uint32_t i = 0; i < count; ++i)
                if (objects[i] != nullptr)
                    delete_object_internal_step2(objects[i]);
        stream.ReadReleaseData();
        manager.finished.fetch_add(1, std::memory_order_release);
    }
    return nullptr;
}
void Submit(BatchDeleteManager& manager)
{
    manager.submitted.fetch_add(1, std::memory_order_relaxed);
    manager.stream.WriteSubmitData();
}
} // namespace

void InitializeBatchDelete()
{
    if (gBatchDeleteManager != nullptr)
        return;
    BatchDeleteManager* manager = TAVLO_NEW(BatchDeleteManager, kMemGarbageCollector)();
    if (!manager->stream.Create(ThreadedStreamBuffer::kModeThreaded, uint32_t(kBatchDeleteStreamSize)))
    {
        TAVLO_DELETE(manager, kMemGarbageCollector);
        return;
    }
    manager->thread.SetName("BatchDeleteObjects");
    manager->thread.SetPriority(kBelowNormalPriority);
    if (!manager->thread.Run(&BatchDeleteStep2Threaded, manager, 0, -1))
    {
        manager->stream.Destroy();
        TAVLO_DELETE(manager, kMemGarbageCollector);
        return;
    }
    gBatchDeleteManager = manager;
}

void CleanupBatchDelete()
{
    BatchDeleteManager* manager = gBatchDeleteManager;
    if (manager == nullptr)
        return;
    manager->stream.WriteValueType<uint32_t>(0);
    manager->stream.WriteSubmitData();
    manager->thread.WaitForExit(false);
    manager->stream.Destroy();
    gBatchDeleteManager = nullptr;
    TAVLO_DELETE(manager, kMemGarbageCollector);
}

bool IsBatchDeleteRunning()
{
    return gBatchDeleteManager != nullptr;
}

void CreateBatchDelete(BatchDelete& batch, size_t count)
{
    const size_t reserved = std::min<size_t>(count, kMaxObjectsPerBatchDelete);
    batch.reservedObjectCount = reserved;
    batch.objectCount = 0;
    batch.objects = nullptr;
    // A zero count in the stream would stop the thread: an empty batch reserves nothing.
    if (reserved == 0)
        return;
    if (gBatchDeleteManager == nullptr)
    {
        batch.objects = s_LocalSlots;
        return;
    }
    ThreadedStreamBuffer& stream = gBatchDeleteManager->stream;
    stream.WriteValueType<uint32_t>(uint32_t(reserved));
    batch.objects = static_cast<Object**>(stream.GetWriteDataPointer(uint32_t(reserved * sizeof(Object*)), 8));
}

void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.objects == nullptr)
    {
        batch = BatchDelete();
        return;
    }
    {
        CreationLock lock;
        for (size_t i = 0; i < batch.objectCount; ++i)
            delete_object_internal_step1(batch.objects[i]);
        for (size_t i = batch.objectCount; i < batch.reservedObjectCount; ++i)
            batch.objects[i] = nullptr;
    }
    if (batch.objects == s_LocalSlots)
    {
        for (size_t i = 0; i < batch.objectCount; ++i)
            delete_object_internal_step2(s_LocalSlots[i]);
    }
    else if (gBatchDeleteManager != nullptr)
        Submit(*gBatchDeleteManager);
    batch = BatchDelete();
}

void AddObjectToBatchDelete(BatchDelete& batch, Object* object)
{
    if (batch.objectCount == batch.reservedObjectCount)
    {
        CommitBatchDelete(batch);
        CreateBatchDelete(batch, kMaxObjectsPerBatchDelete);
    }
    batch.objects[batch.objectCount++] = object;
}

void BatchDeleteObjectInternal(const int* instanceIDs, size_t count)
{
    size_t next = 0;
    while (next < count)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, count - next);
        {
            // Each identifier leaves the table in its first stage before the next one is looked up,
            // so a repeat no longer resolves and leaves an empty slot instead of a second free.
            CreationLock lock;
            for (size_t i = 0; i < batch.reservedObjectCount; ++i)
            {
                Object* object = Object::IDToPointer(instanceIDs[next + i]);
                if (object != nullptr)
                    delete_object_internal_step1(object);
                batch.objects[i] = object;
            }
        }
        next += batch.reservedObjectCount;
        if (batch.objects == s_LocalSlots)
        {
            for (size_t i = 0; i < batch.reservedObjectCount; ++i)
                if (s_LocalSlots[i] != nullptr)
                    delete_object_internal_step2(s_LocalSlots[i]);
        }
        else if (gBatchDeleteManager != nullptr)
            Submit(*gBatchDeleteManager);
    }
}

bool HasBatchDeleteObjects()
{
    const BatchDeleteManager* manager = gBatchDeleteManager;
    return manager != nullptr &&
           manager->finished.load(std::memory_order_acquire) != manager->submitted.load(std::memory_order_relaxed);
}
