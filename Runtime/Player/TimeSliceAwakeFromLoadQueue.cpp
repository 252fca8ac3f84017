#include "Runtime/Player/TimeSliceAwakeFromLoadQueue.h"

#include <chrono>

#include "Runtime/Persistence/PersistentManager.h"

bool TimeSliceAwakeFromLoadQueue::WriteInstance(int instanceID)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Instances.push_back(instanceID);
    return true;
}

size_t TimeSliceAwakeFromLoadQueue::GetInstanceCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Instances.size();
}

bool TimeSliceAwakeFromLoadQueue::IntegrateTimeSliced(int budgetMilliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [start]
    { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(); };
    PersistentManager& manager = GetPersistentManager();
    while (elapsed() < budgetMilliseconds)
    {
        int instanceID;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Instances.empty())
                return true;
            instanceID = m_Instances.front();
        }
        // The loading thread may hold the mutex: skip this turn rather than wait.
        if (!manager.GetIntegrationMutex().TryLock())
            return false;
        manager.IntegrateObjectAndUnlockIntegrationMutexInternal(instanceID);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Instances.pop_front();
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Instances.empty();
}
