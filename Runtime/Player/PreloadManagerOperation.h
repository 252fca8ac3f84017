#pragma once
// An operation of the preload manager: queued from any thread, performed on the loading thread
// ("TavloPreload"), then integrated on the main thread. Status goes 0 (waiting) -> 1 (performed)
// -> 2 (done), each store after a full barrier; timings are host ticks, kept as they are and
// converted only when reported (SetFinalTiming, in milliseconds).
//
// Threads: Perform runs on the loading thread; IntegrateTimeSliced may run on the main thread while
// Perform still runs (the manager tries the head of its integration queue whatever its status);
// IntegrateMainThread, SetFinalTiming and the continuation run on the main thread once Perform is
// over. Priority and progress may be read and written from any thread.
#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Objects/AsyncOperation.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status
    {
        kStatusWaiting = 0,
        kStatusPerformed = 1,
        kStatusDone = 2
    };

    PreloadManagerOperation() = default;
    ~PreloadManagerOperation() override = default;

    bool IsDone() override { return GetStatus() == kStatusDone; }
    float GetProgress() override { return std::atomic_ref<float>(m_Progress).load(std::memory_order_relaxed); }
    // Every preload operation keeps its priority here; the loading thread reads it directly.
    int GetPriority() final { return GetPriorityField(); }
    void SetPriority(int priority) final
    {
        m_Priority.store(priority, std::memory_order_relaxed);
        s_PriorityEpoch.fetch_add(1, std::memory_order_release);
    }
    int GetPriorityField() const { return m_Priority.load(std::memory_order_relaxed); }
    // Changes with every SetPriority of any preload operation: the preload manager keeps the queued
    // priorities and reads them again only when this has moved.
    static uint32_t GetPriorityEpoch() { return s_PriorityEpoch.load(std::memory_order_acquire); }

    // Durations in milliseconds: Perform, the main-thread integration, all time-sliced integration
    // steps together, and everything from the start of Perform to the end of integration.
    virtual void SetFinalTiming(float, float, float, float) {}
    virtual void Perform() = 0;
    // False while work is left (the operation stays at the head and is tried again).
    virtual bool IntegrateTimeSliced(int) { return true; }
    virtual void IntegrateMainThread() {}
    // True makes the next frame complete every queued operation at once. Asked once, when the
    // operation is queued: the answer is settled before AddToQueue and kept until it is done.
    virtual bool MustCompleteNextFrame() { return false; }
    // False keeps the loading thread waiting from the end of Perform until the main thread has
    // integrated the operation.
    virtual bool GetAllowParallelExecution() { return true; }
    virtual std::string GetDebugName() { return std::string(); }

    void SetStatus(Status status) { m_Status.store(status, std::memory_order_seq_cst); }
    Status GetStatus() const { return Status(m_Status.load(std::memory_order_seq_cst)); }

    uint64_t GetStartTime() const { return m_StartTime; }
    uint64_t GetPerformTime() const { return m_PerformTime; }
    uint64_t GetTimeSlicedIntegrationTime() const { return m_TimeSlicedIntegrationTime; }

protected:
    void SetProgress(float progress) { std::atomic_ref<float>(m_Progress).store(progress, std::memory_order_relaxed); }
    // The target of the load-progress records, written on the loading thread through atomic_ref.
    float* GetProgressTarget() { return &m_Progress; }

private:
    friend class PreloadManager;

    std::atomic<int> m_Status{kStatusWaiting};
    uint64_t m_StartTime = 0;
    uint64_t m_TimeSlicedIntegrationTime = 0;
    uint64_t m_PerformTime = 0;
    std::atomic<int> m_Priority{0};
    // Set by the preload manager while it counts this operation among those that must complete.
    bool m_CountedAsMustComplete = false;
    static inline std::atomic<uint32_t> s_PriorityEpoch{0};
    alignas(std::atomic_ref<float>::required_alignment) float m_Progress = 0.0f;
};
