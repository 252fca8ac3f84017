#include "Runtime/Objects/BatchDelete.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"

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

// Hands objects whose first stage has run to the thread, in `reserved` slots of which the first
// `filled` are taken from `objects` (null ones stay empty), or frees them here when no thread runs.
// A batch reaches the stream only now, in one piece and with nothing called out meanwhile: a first
// stage that destroys more objects writes and submits batches of its own, and the stream may
// publish whatever is written whenever it has to wait for room, so a batch written earlier would
// reach the thread with objects whose first stage had not run.
void WriteFirstStagedObjects(Object* const* objects, size_t filled, size_t reserved)
{
    BatchDeleteManager* manager = gBatchDeleteManager;
    Object** slots = nullptr;
    if (manager != nullptr)
    {
        manager->stream.WriteValueType<uint32_t>(uint32_t(reserved));
        slots = static_cast<Object**>(manager->stream.GetWriteDataPointer(uint32_t(reserved * sizeof(Object*)), 8));
    }
    if (slots == nullptr)
    {
        for (size_t i = 0; i < filled; ++i)
            delete_object_internal_step2(objects[i]);
        return;
    }
    std::copy(objects, objects + filled, slots);
    std::fill(slots + filled, slots + reserved, nullptr);
    Submit(*manager);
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
    // Each batch has slots of its own: a first stage may fill and commit other batches meanwhile.
    batch.objects = static_cast<Object**>(TAVLO_MALLOC(kMemTempAlloc, reserved * sizeof(Object*)));
    if (batch.objects == nullptr)
        batch.reservedObjectCount = 0;
}

void CommitBatchDelete(BatchDelete& batch)
{
    // The caller's record is emptied first: a first stage may start another destruction with it.
    const BatchDelete taken = batch;
    batch = BatchDelete();
    if (taken.objects == nullptr)
        return;
    {
        CreationLock lock;
        for (size_t i = 0; i < taken.objectCount; ++i)
            delete_object_internal_step1(taken.objects[i]);
    }
    WriteFirstStagedObjects(taken.objects, taken.objectCount, taken.reservedObjectCount);
    TAVLO_FREE(kMemTempAlloc, taken.objects);
}

void AddObjectToBatchDelete(BatchDelete& batch, Object* object)
{
    if (batch.objectCount == batch.reservedObjectCount)
    {
        CommitBatchDelete(batch);
        CreateBatchDelete(batch, kMaxObjectsPerBatchDelete);
    }
    if (batch.objects == nullptr)
    {
        // No slots to be had: the object goes at once.
        CreationLock lock;
        delete_object_internal(object);
        return;
    }
    batch.objects[batch.objectCount++] = object;
}

namespace
{
// Deletes in chunks of 256, each chunk's first stages followed by its second; with deferred, the
// game objects are left out (empty slots) and their identifiers appended there instead.
void DeleteInChunks(const int* instanceIDs, size_t count, dynamic_array<int>* deferred)
{
    Object* objects[kMaxObjectsPerBatchDelete];
    size_t next = 0;
    while (next < count)
    {
        const size_t chunk = std::min<size_t>(count - next, kMaxObjectsPerBatchDelete);
        {
            // Each identifier leaves the table in its first stage before the next one is looked up,
            // so a repeat no longer resolves and leaves an empty slot instead of a second free.
            CreationLock lock;
            // Identifiers lie in the table in no order: each one's slot is fetched a few look-ups
            // ahead of it, and the look-up that erases it finds it there too.
            const size_t kLookAhead = 8;
            for (size_t i = 0; i < kLookAhead && next + i < count; ++i)
                __builtin_prefetch(Object::InstanceIDSlot(instanceIDs[next + i]));
            for (size_t i = 0; i < chunk; ++i)
            {
                if (next + i + kLookAhead < count)
                    __builtin_prefetch(Object::InstanceIDSlot(instanceIDs[next + i + kLookAhead]));
                Object* object = Object::IDToPointer(instanceIDs[next + i]);
                if (object != nullptr && deferred != nullptr && object->Is<GameObject>())
                {
                    deferred->push_back(instanceIDs[next + i]);
                    object = nullptr;
                }
                if (object != nullptr)
                    delete_object_internal_step1(object);
                objects[i] = object;
            }
        }
        next += chunk;
        WriteFirstStagedObjects(objects, chunk, chunk);
    }
}
} // namespace

void BatchDeleteObjectInternal(const int* instanceIDs, size_t count)
{
    // Game objects go after every other object: a chunk is freed before the next chunk's first
    // stage runs, and a component's cleanup may still read its game object.
    dynamic_array<int> gameObjects(kMemTempAlloc);
    DeleteInChunks(instanceIDs, count, &gameObjects);
    DeleteInChunks(gameObjects.data(), gameObjects.size(), nullptr);
}

bool HasBatchDeleteObjects()
{
    const BatchDeleteManager* manager = gBatchDeleteManager;
    return manager != nullptr &&
           manager->finished.load(std::memory_order_acquire) != manager->submitted.load(std::memory_order_relaxed);
}
