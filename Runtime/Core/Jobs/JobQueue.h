#pragma once
// JobQueue runs small units of work (jobs) on a pool of worker threads. Jobs are gathered in job
// groups; a group is complete when every job in it, and its optional completion function, has run.
// A finished group releases the threads waiting for it and the groups that depend on it. The queue
// is lock-free; workers sleep on a semaphore only when fewer jobs are pending than workers are
// awake, and a thread that waits for a group runs other work meanwhile.
//
// There is one process-wide engine queue (CreateJobSystem / DestroyJobSystem); other subsystems
// build private queues of the same class after it and shut them down before it. Group and job
// records circulate through two pools shared by every queue; only DestroyJobQueue frees them, so a
// stale identifier or a lock-free pop in flight never reads freed memory while the engine queue
// lives. Every operation may be called from any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/AtomicList.h"
#include "Runtime/Core/Containers/AtomicQueue.h"
#include "Runtime/Core/Containers/AtomicStack.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"

using JobFunc = void (*)(void* userData);
using JobForEachFunc = void (*)(void* userData, unsigned index);

struct JobGroup;

// A group and the tag T it carries once complete: the group's list tag reads T - 2 while it is
// pending, T - 1 while it runs and anything else once it is complete (recycled groups keep their
// tag, so an old identifier still reads as complete). A null group is empty and counts as complete.
struct JobGroupID
{
    JobGroup* group = nullptr;
    uint32_t tag = 0;

    bool IsEmpty() const { return group == nullptr; }
    bool operator==(const JobGroupID& other) const { return group == other.group && tag == other.tag; }
};

// One job, or a waiter record (function SignalSemaphore, user data a Semaphore). Pooled.
struct JobInfo : AtomicNode
{
    void* function = nullptr;
    void* userData = nullptr;
    uint32_t index = 0; // bit 31 marks a for-each job, whose index is the low 31 bits
    JobGroup* group = nullptr;

    JobInfo* NextJob() const { return static_cast<JobInfo*>(Next()); }
};

struct JobGroup
{
    // Every job of the group counts down count while the other fields are only read: count has a
    // cache line of its own, so that those reads do not miss while the group's jobs run side by side.
    AtomicList jobs;                         // the jobs while pending, the waiters while running; tag = state clock
    alignas(64) std::atomic<uint32_t> count; // unfinished jobs (+1 for an unrun completion), bit 31 the queue reference
    alignas(64) JobInfo* lastJob = nullptr;
    JobFunc completion = nullptr;
    void* completionData = nullptr;
    AtomicNode* node = nullptr; // travels through queues and the group pool; data[0] names the group
    JobGroupID dependency;
    std::atomic<int> priority{0};
    std::atomic<bool> isNoDependency{false}; // a queue's default dependency, which counts as none
    // A main-thread group keeps its jobs here so that its list can collect waiters while pending.
    JobInfo* mainThreadJobs = nullptr;
    // The jobs it was created with, for the pending count when it is handed to the workers.
    int scheduledJobs = 0;

    JobGroup() : count(0) {}
    JobInfo* FirstJob() const { return static_cast<JobInfo*>(jobs.Peek()); }
    JobInfo* LastJob() const { return lastJob; }
    void SetCompletionFunction(JobFunc function, void* userData);
    void SetDependency(JobGroupID id) { dependency = id; }
    int GetJobCountExcludingCompleteJob() const;
};

class JobQueue
{
public:
    enum JobQueuePriority
    {
        kNormalJobPriority = 0, // the group's node goes to the first-in-first-out group queue
        kHighJobPriority = 1,   // the group's jobs go straight onto the ready stack
        kMainThreadJobPriority = 4,
        // Work that may block its thread (a transfer's teardown, a file or network wait): the group's
        // node, and later its ready jobs, go to a queue and a stack that only the workers take from.
        // A thread waiting for another group never runs its jobs; a thread waiting for this group,
        // or running a job that depends on it, still may.
        kWorkerOnlyJobPriority = 8
    };
    enum ShutdownMode
    {
        kShutdownRunning = 0,
        kShutdownImmediate = 1, // workers stop at their next pass; queued jobs never run
        kShutdownWaitForAllJobs = 2
    };
    enum JobQueueFlags
    {
        kQueueFlagsNone = 0,
        kQueueFlagsEngine = 3,
        kQueueFlagsPrivate = 2
    };

    // processor: first processor for the workers' affinity values, -1 for none (Linux never pins).
    JobQueue(unsigned threadCount, uint64_t tempAllocatorSize, int processor, int flags, const char* queueName,
             const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void SetThreadPriority(ThreadPriority priority);
    void Shutdown(ShutdownMode mode);
    unsigned GetThreadCount() const { return m_ThreadCount; }
    bool IsShuttingDown() const { return m_ShutdownMode.load(std::memory_order_acquire) != kShutdownRunning; }
    const char* GetQueueName() const { return m_QueueName; }
    const char* GetThreadName() const { return m_ThreadName; }
    JobGroupID GetNoDependencyID() const { return m_NoDependency; }

    // Groups ----------------------------------------------------------------------------------------
    JobGroup* CreateGroup(unsigned jobCount, JobGroupID dependency);
    static JobGroupID GetJobGroupID(JobGroup* group);
    JobGroup* CreateJob(JobFunc function, void* userData, JobGroupID dependency);
    JobGroup* CreateJobsForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc completion,
                                JobGroupID dependency);
    // As the two above, chained after previous (may be null) for ScheduleGroups.
    JobGroup* CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency, JobGroup* previous);
    JobGroup* CreateForEachJobBatch(JobForEachFunc function, void* userData, unsigned count, JobFunc completion,
                                    JobGroupID dependency, JobGroup* previous);
    static int CountGroup(JobGroup* group);
    static int CountGroups(JobGroup* first, JobGroup* last);

    // Scheduling and running --------------------------------------------------------------------------
    // An empty identifier when the group has no jobs.
    JobGroupID ScheduleGroup(JobGroup* group, JobQueuePriority priority);
    // Enqueues a chain made by the batch creators in one step.
    void ScheduleGroups(JobGroup* first, JobGroup* last);
    JobGroupID ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, JobQueuePriority priority);
    JobGroupID ScheduleJobsForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc completion,
                                   JobGroupID dependency, JobQueuePriority priority);

    // Returns once the group is complete, running other jobs meanwhile: ready jobs, and outside any
    // job also normal groups queued behind it (never a worker-only group other than its own).
    void WaitForJobGroup(JobGroupID id, bool runMainThreadJobs);
    static bool HasJobGroupCompleted(JobGroupID id);
    // Signals semaphore once the group completes; false (and a signal when signalIfFinished) when
    // the group is complete already.
    bool SignalOnFinish(JobGroupID id, Semaphore* semaphore, bool signalIfFinished);
    // One step of work: a ready job or a queued normal group (never a worker-only one). False when
    // there was none.
    bool ExecuteOneJob();
    // Runs one main-thread group (all of its jobs). Main thread only; false when none waits.
    bool ExecuteOneJobOnMainThread();

    static bool IsRealDependency(JobGroupID id);
    // The calling thread's place among its queue's workers (0 ... GetThreadCount() - 1), -1 on a
    // thread that is no worker: lets the jobs of a frame give the same data to the same worker
    // as the frame before, where it is still in that processor's cache.
    static int GetCurrentWorkerIndex();
    // Group records made since the process started: completed groups return theirs to the pools,
    // so a steady stream of groups stops making new ones.
    static int64_t GetGroupRecordsMade();

    // Called from inside a running job: keeps that job's group from completing and runs
    // function(userData) as a further job of the group once waitFor is complete. A job waits for
    // other work this way without blocking its thread (a blocked waiter that picks up work
    // depending on its own job would wait for ever). False when not called from a job.
    static bool ContinueCurrentGroupAfter(JobFunc function, void* userData, JobGroupID waitFor);

private:
    // CreateGroup with every job record set to function and userData (for-each indices in chain order).
    JobGroup* CreateGroupOf(unsigned jobCount, JobGroupID dependency, void* function, void* userData, bool forEach);
    static void* WorkLoop(void* queue);
    void ProcessJobs();
    void Wake(int count);
    void WaitForWork();
    bool LookForWorkAWhile() const;
    static constexpr int kSpinsBeforeSleep = 4000;
    // The longest spin of a worker after a failed take from the group queue, in pause hints: longer
    // than a waiting thread's, so that many workers thin out at the queue's head.
    static constexpr uint32_t kWorkerTakeBackoff = 256;
    // An idle worker looks for work with growing gaps (pauses between looks, up to the maximum: a
    // microsecond or less at the ready stack, some microseconds at the group queue) for about
    // this many pauses before it gives up its wake credit: some 100 microseconds.
    static constexpr int kMaxPausesPerLook = 32;
    static constexpr int kMaxPausesPerGroupLook = 256;
    static constexpr int kPausesPerYield = 256;
    static constexpr int kIdlePauses = 4096;
    bool ExecuteJobFromQueue(AtomicQueue* queue, uint32_t backoffMost = 64);
    // A ready job or a queued group of kWorkerOnlyJobPriority. False when there was none.
    bool ExecuteWorkerOnlyJob();
    // Takes the pending group's jobs: behind a dependency they are parked on it, else the first runs
    // here and the rest go to the ready stack. 1 when the job run was the group's only one, -1 when
    // others went to the ready stack, else 0; a queue reference in decrement is dropped either way.
    int Steal(JobGroup* group, AtomicNode* head, uint64_t tag, uint32_t decrement);
    // Runs a job and finishes it (lowers its group's count, completing the group at zero). With
    // mayDefer a ready job's finish may be held back as part of the thread's run of its group.
    bool Exec(JobInfo* job, uint64_t doneTag, uint32_t decrement, bool mayDefer = false);
    void ExecReady(JobInfo* job);
    bool Finish(JobInfo* job, uint64_t doneTag, uint32_t decrement, bool discard);
    // Makes the thread's held-back finishes (see JobQueue.cpp); then, for the way out, its free runs.
    static void FinishDeferred();
    static void LeaveQueueCode();
    static void RelaxWaiting();
    struct FreeRunFlush;
    void ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last);
    void ParkAfter(JobGroupID dependency, JobInfo* first, JobInfo* last);
    void ResolveDependency(JobGroup* group);
    void PushReady(JobInfo* first, JobInfo* last);
    JobInfo* PopReady();
    void DropQueueReference(JobGroup* group);
    void RetireQueue(AtomicQueue*& queue);

    // Read by every thread and written only at construction and shutdown; the counters below each
    // have a cache line of their own, so that a write to one does not take the others' line away
    // from the threads that read them.
    AtomicStack* m_ReadyStack = nullptr;
    AtomicQueue* m_GroupQueue = nullptr;
    AtomicQueue* m_MainQueue = nullptr;
    AtomicQueue* m_WorkerQueue = nullptr;       // kWorkerOnlyJobPriority groups
    AtomicStack* m_WorkerReadyStack = nullptr;  // and their ready jobs
    JobGroupID m_NoDependency;
    unsigned m_ThreadCount = 0;
    Thread* m_Threads = nullptr;
    int64_t m_WakeCap = 0;
    bool m_SpinWhenIdle = false; // idle workers look for work a while before sleeping (not on one processor)
    std::atomic<int> m_ShutdownMode{kShutdownRunning};
    std::atomic<bool> m_Discarding{false};
    const char* m_QueueName;
    const char* m_ThreadName;
    [[maybe_unused]] int m_Flags;
    alignas(64) std::atomic<int32_t> m_WakeCounter{0};
    alignas(64) PlatformSemaphore m_Semaphore;
    alignas(64) std::atomic<int32_t> m_PendingJobs{0};
    alignas(64) std::atomic<int32_t> m_ActiveWorkers{0};
    std::atomic<int32_t> m_StartedWorkers{0}; // hands out the worker indices, once per thread
};

// The engine job system ------------------------------------------------------------------------------
// Creates the shared pools and the engine queue: threadCount -1 means the processors the process may
// run on (systeminfo::GetSchedulableProcessorCount) - 1; the count is held to 1 ... 128.
void CreateJobQueue(const char* queueName, const char* threadName, int threadCount);
void CreateJobSystem();
// Shuts the engine queue down (queued jobs are dropped), frees it and then the shared pools.
void DestroyJobQueue();
void DestroyJobSystem();
bool JobQueueCreated();
JobQueue* GetJobQueue();
unsigned GetJobQueueThreadCount();
bool ExecuteOneJobQueueJob();

// A one-job group on the engine queue that only the main thread runs.
JobGroupID ScheduleMainThreadJob(JobFunc function, void* userData, JobGroupID dependency);
