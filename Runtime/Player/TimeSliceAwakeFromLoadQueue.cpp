/*
 * Integrates loaded objects on the main thread in small portions, bounded by a time budget.
 * Objects enter through the progress callback, which sends those with a pending texture upload to
 * one ring buffer and the identifiers of selected asset types to the other. IntegrateTimeSliced
 * drains the upload buffer first, then the identifiers. In both, a record is copied out,
 * integrated and only then advanced past, so an object that could not be integrated stays at the
 * front for the next call.
 */
#include "Runtime/Player/TimeSliceAwakeFromLoadQueue.h"

#include <chrono>
#include <cstring>
#include <initializer_list>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"

namespace
{
uint64_t NowNanoseconds()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Elapsed time is cut to whole milliseconds: with a budget of 3, 2,999,999 ns counts as 2 and
// leaves some, while 3,000,000 ns counts as 3 and leaves none. A budget of 0 is spent from the
// start. The unsigned difference does not wrap, because the steady clock never runs backwards.
bool BudgetLeft(uint64_t start, int budgetMilliseconds)
{
    return int64_t((NowNanoseconds() - start) / 1000000) < int64_t(budgetMilliseconds);
}

// Persistent type identifiers of the asset classes that are integrated a few at a time.
enum : int
{
    kMaterialClassID = 21,
    kTextureClassID = 27,
    kMeshClassID = 43,
    kAnimationClipClassID = 74,
    kSpriteClassID = 213
};

// The bases are found by identifier in the registry: a class whose code is not in this build is not
// registered, and nothing derives from it.
bool DerivesFromAny(const Tavlo::Type* type, std::initializer_list<int> baseClassIDs)
{
    if (type == nullptr)
        return false;
    for (int classID : baseClassIDs)
    {
        if (type->IsDerivedFrom(Tavlo::Type::FindTypeByPersistentTypeID(classID)))
            return true;
    }
    return false;
}

// Takes the integration mutex without waiting and integrates; false when the mutex is busy.
bool TryIntegrate(int instanceID)
{
    PersistentManager& manager = GetPersistentManager();
    if (!manager.GetIntegrationMutex().TryLock())
        return false;
    // The mutex is handed over to this call, which gives it back itself, so no unlock follows
    // here.
    manager.IntegrateObjectAndUnlockIntegrationMutexInternal(instanceID);
    return true;
}
} // namespace

TimeSliceAwakeFromLoadQueue::TimeSliceAwakeFromLoadQueue()
    : m_InstanceBuffer(kMemSerialization, kInstanceBlockSize), m_AsyncBuffer(kMemSerialization, kAsyncBlockSize)
{
}

void TimeSliceAwakeFromLoadQueue::FreeAllBlocks()
{
    m_InstanceBuffer.FreeAllBlocks();
    m_AsyncBuffer.FreeAllBlocks();
}

TimeSliceAwakeFromLoadQueue::DrainResult TimeSliceAwakeFromLoadQueue::DrainAsync(uint64_t start, int budgetMilliseconds)
{
    for (;;)
    {
        const void* data = nullptr;
        const uint32_t readable = m_AsyncBuffer.GetReadable(data);
        if (readable == 0)
            return kDrainEmpty;
        if (readable < sizeof(AsyncInstance))
        {
            // Padding: the writer found no room for a whole record here.
            m_AsyncBuffer.ReadAdvance(readable);
            continue;
        }
        AsyncInstance instance;
        memcpy(&instance, data, sizeof(instance));
        // The fence is tested first, so the mutex is not even tried while the upload still runs.
        // Either failure returns before ReadAdvance and keeps the record.
        if (!AsyncUploadManager::HasCompleted(instance.fence) || !TryIntegrate(instance.instanceID))
            return kDrainBlocked;
        m_AsyncBuffer.ReadAdvance(sizeof(AsyncInstance));
        if (!BudgetLeft(start, budgetMilliseconds))
            return kDrainBudget;
    }
}

TimeSliceAwakeFromLoadQueue::DrainResult TimeSliceAwakeFromLoadQueue::DrainInstances(uint64_t start,
                                                                                     int budgetMilliseconds)
{
    for (;;)
    {
        const void* data = nullptr;
        const uint32_t readable = m_InstanceBuffer.GetReadable(data);
        if (readable == 0)
            return kDrainEmpty;
        if (readable < sizeof(int32_t))
        {
            m_InstanceBuffer.ReadAdvance(readable);
            continue;
        }
        int32_t instanceID;
        memcpy(&instanceID, data, sizeof(instanceID));
        if (!TryIntegrate(instanceID))
            return kDrainBlocked;
        m_InstanceBuffer.ReadAdvance(sizeof(int32_t));
        if (!BudgetLeft(start, budgetMilliseconds))
            return kDrainBudget;
    }
}

bool TimeSliceAwakeFromLoadQueue::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (IsEmpty())
        return true;
    const uint64_t start = NowNanoseconds();
    // With a budget of 0 nothing is integrated and only the final emptiness test runs.
    if (BudgetLeft(start, budgetMilliseconds))
    {
        const DrainResult async = DrainAsync(start, budgetMilliseconds);
        if (async == kDrainBlocked)
            return false;
        // A pending upload (above) holds back the identifiers too: they come after it.
        if (BudgetLeft(start, budgetMilliseconds) && DrainInstances(start, budgetMilliseconds) == kDrainBlocked)
            return false;
    }
    // Asked afresh instead of derived from the drain results: the budget may have run out on the
    // very last object, or the loading thread may have appended more in the meantime.
    return IsEmpty();
}

void AddToTimeSliceAwakeFromLoadQueueProgressCallback(Object& object, void* userData)
{
    TimeSliceAwakeFromLoadQueue& queue = *static_cast<TimeSliceAwakeFromLoadQueue*>(userData);
    const AsyncFence pending = AsyncUploadManager::GetAsyncFence(&object);
    // Comes before the type test, so an object of any type is queued while its upload is pending.
    if (pending.instruction != nullptr)
    {
        queue.WriteAsyncInstance({pending, object.GetInstanceID()});
        return;
    }
    if (DerivesFromAny(object.GetType(), {kAnimationClipClassID, kTextureClassID, kMeshClassID}))
        queue.WriteInstance(object.GetInstanceID());
}

bool IsTimeslicableSceneAsset(const Tavlo::Type* type)
{
    // Wider than the callback's list by materials and sprites.
    return DerivesFromAny(type,
                          {kMaterialClassID, kSpriteClassID, kAnimationClipClassID, kTextureClassID, kMeshClassID});
}
