#pragma once
// The preload operation that loads a list of objects: the loading thread reads them (with every
// object's threaded awake) into the persistent manager's activation queue and hands them to the
// operation's time-sliced awake queue; the main thread then integrates them a few per frame.
// Derived operations (scene loads, resource loads) fill the list and the name.
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Player/PreloadManagerOperation.h"
#include "Runtime/Player/TimeSliceAwakeFromLoadQueue.h"

class LoadOperation : public PreloadManagerOperation
{
public:
    LoadOperation();
    ~LoadOperation() override;

    // Loading thread: loads the identifiers (progress up to 0.9 as objects are read), moves what
    // waits for integration to the time-sliced queue, frees the list, sets progress 1.
    void Perform() override;
    // False while objects are left after spending the budget, or while the procedural-material
    // system still processes.
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    // Frees the time-sliced queue's blocks.
    void IntegrateMainThread() override;
    std::string GetDebugName() override { return m_Name; }

    // Done without being queued: progress 1, then performed, then done.
    void SetNoWorkToDo();

    // Filled before the operation is queued.
    dynamic_array<int>& GetInstanceIDsToLoad() { return m_InstanceIDsToLoad; }
    void SetName(const std::string& name) { m_Name = name; }
    TimeSliceAwakeFromLoadQueue& GetTimeSliceAwakeQueue() { return m_TimeSliceAwakeQueue; }

protected:
    dynamic_array<int> m_InstanceIDsToLoad;
    TimeSliceAwakeFromLoadQueue m_TimeSliceAwakeQueue;
    std::string m_Name;
};
