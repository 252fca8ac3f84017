#pragma once
// SessionEventManager: gathers queued event records into four session containers on the service's
// worker thread. One container collects at a time; it is closed (archived and offered to the
// listener, the data dispatcher) when full, on a high-priority event, on a change of group, when its
// timer expires, on a flush and on a stop.
//
// The API and the timer check belong to the main thread; the jobs run on the scheduler's single
// worker. The active index, the timer flag and the pending count are atomic; the session header
// text has its own mutex; containers are otherwise only touched by the worker (and by Stop, which
// archives only when no event job is pending).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Runtime/Telemetry/CloudWebService/SessionContainer.h"

namespace TavloEngine
{
namespace CloudWebService
{
class ICloudJobScheduler;

class ISessionContainerListener
{
public:
    // A container that is still collecting was written to disk: its folder is not to be touched.
    virtual void OnSessionContainerArchived(SessionContainer* container) = 0;
    // A closed container may be taken (the listener sets its held-by-dispatcher flag).
    virtual void OnSessionContainerArchivedAndReady(SessionContainer* container) = 0;
    virtual ~ISessionContainerListener() = default;
};

class SessionEventManager
{
public:
    enum RunState
    {
        kClosed = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3
    };
    static constexpr int kContainerCount = 4;

    SessionEventManager() = default;
    SessionEventManager(const SessionEventManager&) = delete;
    SessionEventManager& operator=(const SessionEventManager&) = delete;

    bool Initialize(const std::string& archivedEventsFolder, ICloudJobScheduler* scheduler);
    bool Start(const std::string& sessionInfo, int maxEventsPerContainer, int containerTimeoutSec);
    bool Pause(bool flush);
    bool FlushEvents();
    bool Stop();
    bool Close();
    void SetSessionInfo(const std::string& sessionInfo);
    // Takes a reference for the event job; false (the caller keeps its reference) unless running or
    // paused.
    bool QueueEvent(CloudEventInfo* info);
    // The container timer, once per frame on the main thread.
    void PlayerLoopHandler();

    void SetListener(ISessionContainerListener* listener) { m_Listener = listener; }
    int GetRunState() const { return m_RunState.load(std::memory_order_acquire); }
    int GetActiveIndex() const { return m_ActiveIndex.load(std::memory_order_acquire); }
    int GetPendingEvents() const { return m_PendingEvents.load(std::memory_order_acquire); }
    bool IsTimerArmed() const { return m_TimerArmed.load(std::memory_order_acquire) != 0; }
    SessionContainer& GetContainer(int index) { return m_Containers[index]; }

    // Closing a container: archive it when dirty, offer it to the listener while running or paused,
    // and free its slot unless the listener took it.
    void SessionContainerDoneArchiveIt(SessionContainer& container);

private:
    static void ProcessEventQueueJobStatic(void* userData);
    static void ProcessFlushEventsJobStatic(void* userData);
    static void OnTimerExpiredPerformArchiveJobStatic(void* userData);
    bool ProcessEventQueueJob(CloudEventInfo* info);
    void ProcessFlushEventsJob();
    void OnTimerExpiredPerformArchiveJob(SessionContainer& container);
    bool SetupNextActiveSessionContainer();
    bool CheckAndSetupActiveSessionContainer();
    bool GetUnusedSessionContainer(int& index) const;
    void StartExpiryTimer(SessionContainer& container);
    void HandleTimerExpired();
    void ArchiveAndResetSessionContainer(SessionContainer& container);
    void ArchivePendingEvents();
    bool IsRunningOrPaused() const;
    void DisarmTimer() { m_TimerArmed.store(0, std::memory_order_release); }

    std::atomic<int32_t> m_RunState{kClosed};
    // Set by a start on the main thread while jobs of the session before may still be running.
    std::atomic<int32_t> m_MaxEventsPerContainer{0};
    int32_t m_ContainerTimeoutSec = 0;
    std::string m_SessionInfo;
    std::mutex m_SessionInfoMutex;
    ICloudJobScheduler* m_JobScheduler = nullptr;
    ISessionContainerListener* m_Listener = nullptr;
    SessionContainer m_Containers[kContainerCount];
    std::atomic<int32_t> m_ActiveIndex{kContainerCount};
    std::atomic<int32_t> m_PendingEvents{0};
    std::atomic<int32_t> m_TimerArmed{0};
    std::atomic<uint64_t> m_TimerDataId{0};
    uint64_t m_TimerSeenDataId = 0;
    uint32_t m_TimerStart = 0;
};

} // namespace CloudWebService
} // namespace TavloEngine
