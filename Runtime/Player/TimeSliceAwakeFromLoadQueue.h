#pragma once
// The objects a load leaves to be integrated a few at a time on the main thread: the loading thread
// appends their instance identifiers, the main thread integrates them (registration, then
// AwakeFromLoad with mode 3) within a budget per frame.
//
// Least real form: one lock-guarded list of identifiers stands in for the growing ring buffers, and
// texture upload fences are not waited for. One writer (the loading thread) and one reader (the
// main thread).
#include <cstddef>
#include <deque>
#include <mutex>

class Object;

class TimeSliceAwakeFromLoadQueue
{
public:
    // Loading thread; true when written.
    bool WriteInstance(int instanceID);
    // Main thread: integrates queued objects until the budget is spent. False while objects are
    // left, or when the persistent manager's integration mutex is busy (the same object is tried
    // again next time); true once the queue is empty.
    bool IntegrateTimeSliced(int budgetMilliseconds);
    size_t GetInstanceCount() const;

private:
    mutable std::mutex m_Mutex;
    std::deque<int> m_Instances;
};
