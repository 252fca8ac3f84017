/*
 * Perform feeds the time-sliced awake queue in two ways, through the progress callback as objects
 * are read and by extraction from the persistent manager at the end. IntegrateTimeSliced then
 * drains the queue within a budget per call, and IntegrateMainThread frees its blocks.
 */
#include "Runtime/Player/LoadOperation.h"

#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Procedural/SubstanceSystem.h"

LoadOperation::LoadOperation() : m_InstanceIDsToLoad(kMemThread)
{
}

LoadOperation::~LoadOperation()
{
    m_TimeSliceAwakeQueue.FreeAllBlocks();
}

void LoadOperation::Perform()
{
    if (SubstanceSystem* substance = GetSubstanceSystemPtr())
        substance->loadCount.fetch_add(1, std::memory_order_relaxed);
    LoadProgress progress(GetProgressTarget(), 0.9f, float(m_InstanceIDsToLoad.size()));
    progress.AddCallback(AddToTimeSliceAwakeFromLoadQueueProgressCallback, &m_TimeSliceAwakeQueue);
    PersistentManager& manager = GetPersistentManager();
    manager.LoadObjectsThreaded(m_InstanceIDsToLoad.data(), int(m_InstanceIDsToLoad.size()), progress);
    manager.ExtractTimeSliceAwakeFromLoadQueue(m_TimeSliceAwakeQueue);
    // The identifiers are spent: a second Perform would load nothing unless the list were filled
    // again.
    m_InstanceIDsToLoad.clear_dealloc();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (!m_TimeSliceAwakeQueue.IntegrateTimeSliced(budgetMilliseconds))
        return false;
    const SubstanceSystem* substance = GetSubstanceSystemPtr();
    // A missing system counts as idle; a processing one holds the operation back even when the
    // queue is empty.
    return substance == nullptr || !substance->IsProcessing();
}

void LoadOperation::IntegrateMainThread()
{
    m_TimeSliceAwakeQueue.FreeAllBlocks();
}

void LoadOperation::SetNoWorkToDo()
{
    SetProgress(1.0f);
    SetStatus(kStatusPerformed);
    SetStatus(kStatusDone);
}
