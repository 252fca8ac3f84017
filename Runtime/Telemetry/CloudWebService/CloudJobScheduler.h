#pragma once
// CloudJobScheduler: the service handler's private job queue with one worker thread, so that every
// telemetry job (events, flushes, timers, dispatcher steps, restores) runs one at a time in the
// order scheduled. Close runs what was already queued before the worker exits.
//
// Initialize and Close belong to the owner's thread; ScheduleJob may be called from any thread
// between them.
class JobQueue;

namespace TavloEngine
{
namespace CloudWebService
{
using CloudJobFunction = void (*)(void* userData);

class ICloudJobScheduler
{
public:
    virtual bool Initialize() = 0;
    virtual bool Close() = 0;
    virtual bool ScheduleJob(CloudJobFunction function, void* userData) = 0;
    virtual ~ICloudJobScheduler() = default;
};

class CloudJobScheduler : public ICloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;
    ~CloudJobScheduler() override { Close(); }

    // False when already initialised or when the worker thread cannot start (logged).
    bool Initialize() override;
    // Drains the queue, stops the worker; false when not initialised.
    bool Close() override;
    // False (and nothing runs) when not initialised.
    bool ScheduleJob(CloudJobFunction function, void* userData) override;
    bool IsInitialized() const { return m_Initialized; }

private:
    bool m_Initialized = false;
    JobQueue* m_JobQueue = nullptr;
};

} // namespace CloudWebService
} // namespace TavloEngine
