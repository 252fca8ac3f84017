#include "Runtime/Core/Jobs/JobQueue.h"

#include <climits>
#include <cstdio>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"

namespace
{
constexpr uint32_t kQueueReference = 0x80000000u;
constexpr uint32_t kForEachBit = 0x80000000u;

// The free group nodes and job records of every queue. Created with the first queue, freed only
// by DestroyJobQueue.
AtomicStack* g_GroupPool = nullptr;
AtomicStack* g_JobPool = nullptr;
JobQueue* g_Queue = nullptr;
std::atomic<int64_t> g_GroupRecordsMade{0};

// Marks a waiter record; never called.
void SignalSemaphore(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

inline uint32_t Tag32(uint64_t tag)
{
    return uint32_t(tag);
}

inline void Relax()
{
    AtomicList::Relax();
}

// The semaphore a thread sleeps on while a group it waits for runs elsewhere.
struct ThreadSemaphoreHolder
{
    Semaphore* semaphore = nullptr;
    ~ThreadSemaphoreHolder() { TAVLO_DELETE(semaphore, kMemThread); }
};
thread_local ThreadSemaphoreHolder t_Semaphore;

// The job this thread is running (jobs run nested while a thread waits).
struct CurrentJob
{
    JobQueue* queue;
    JobGroup* group;
};
__attribute__((tls_model("initial-exec"))) thread_local CurrentJob* t_CurrentJob = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local int t_WorkerIndex = -1;

Semaphore* GetThreadSemaphore()
{
    if (t_Semaphore.semaphore == nullptr)
        t_Semaphore.semaphore = TAVLO_NEW(Semaphore, kMemThread)();
    return t_Semaphore.semaphore;
}

void CreatePools()
{
    if (g_GroupPool == nullptr)
        g_GroupPool = CreateAtomicStack();
    if (g_JobPool == nullptr)
        g_JobPool = CreateAtomicStack();
}

void DestroyPools()
{
    if (g_GroupPool != nullptr)
    {
        while (AtomicNode* node = g_GroupPool->Pop())
        {
            TAVLO_DELETE(static_cast<JobGroup*>(static_cast<void*>(node->data[0])), kMemThread);
            if (JobInfo* spare = static_cast<JobInfo*>(static_cast<void*>(node->data[1])))
                TAVLO_DELETE(spare, kMemThread);
            DestroyAtomicNode(node);
        }
        DestroyAtomicStack(g_GroupPool);
        g_GroupPool = nullptr;
    }
    if (g_JobPool != nullptr)
    {
        while (AtomicNode* node = g_JobPool->Pop())
            TAVLO_DELETE(static_cast<JobInfo*>(node), kMemThread);
        DestroyAtomicStack(g_JobPool);
        g_JobPool = nullptr;
    }
}

// Links in the job pool only ever lead to other job records, which stay allocated until
// DestroyJobQueue, so a run may be taken from the pool by following them.
bool IsPooledRecord(const void*)
{
    return true;
}
constexpr int kPoolRun = 64;

JobInfo* AllocJob()
{
    if (AtomicNode* node = g_JobPool->Pop())
        return static_cast<JobInfo*>(node);
    return TAVLO_NEW(JobInfo, kMemThread)();
}

// Finished records go back to their pool in runs, one swap per run: with many small jobs a swap
// per record makes every thread fight for the pool's head. The same holds for the nodes of
// completed groups, which fifteen workers would otherwise push one by one onto the group pool's
// head while the scheduling thread pops from it. A thread returns its runs when they are full and
// before it leaves the queue's code (FreeRunFlush at every public way out).
constexpr int kFreeRun = 32;
struct FreeRun
{
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    int count = 0;

    void Flush(AtomicStack* pool)
    {
        if (first == nullptr)
            return;
        pool->PushAll(first, last);
        *this = FreeRun();
    }
    void Add(AtomicNode* node, AtomicStack* pool)
    {
        node->SetNext(first);
        if (first == nullptr)
            last = node;
        first = node;
        if (++count == kFreeRun)
            Flush(pool);
    }
};
__attribute__((tls_model("initial-exec"))) thread_local FreeRun t_FreeRun;
__attribute__((tls_model("initial-exec"))) thread_local FreeRun t_FreeGroupRun;

// The jobs this thread has run whose queue's pending count has not been lowered yet. That count
// only tells idle workers whether to stay awake (a count too high keeps them looking a while, never
// loses a wake), and every job lowering it at once makes all threads fight for its line: it is
// lowered once per run of jobs, and before the thread leaves the queue's code.
constexpr int32_t kDoneRun = 32;
struct DoneJobs
{
    std::atomic<int32_t>* pending = nullptr;
    int32_t count = 0;

    void Flush()
    {
        if (count != 0)
            pending->fetch_sub(count, std::memory_order_seq_cst);
        count = 0;
    }
    void Add(std::atomic<int32_t>* queuePending)
    {
        if (queuePending != pending)
        {
            Flush();
            pending = queuePending;
        }
        if (++count == kDoneRun)
            Flush();
    }
};
__attribute__((tls_model("initial-exec"))) thread_local DoneJobs t_DoneJobs;

void FlushFreeRun()
{
    t_DoneJobs.Flush();
    t_FreeRun.Flush(g_JobPool);
    t_FreeGroupRun.Flush(g_GroupPool);
}

void FreeJob(JobInfo* job)
{
    t_FreeRun.Add(job, g_JobPool);
}

// A thread making many groups in a row pops the group pool's records one after another, and their
// lines were last written by the workers that ran them. Taking a record, it fetches the lines of the
// record two below it (group and carried job record) and the node line of the one below that: the
// links and payload read here lie in node lines fetched by the takes before, and each record's
// misses overlap the work of the two records before it. Only hints: another thread may take those
// records meanwhile (pooled nodes, groups and records stay allocated until DestroyJobQueue, and
// links and payload words are atomics), and a prefetch of a stale address does not fault.
void PrefetchBelow(const AtomicNode* taken)
{
    const AtomicNode* below = taken->Next();
    if (below == nullptr)
        return;
    below = below->Next();
    if (below == nullptr)
        return;
    __builtin_prefetch(below->Next(), 1);
    const char* group = static_cast<const char*>(static_cast<void*>(below->data[0]));
    if (group != nullptr)
        for (size_t line = 0; line < sizeof(JobGroup); line += 64)
            __builtin_prefetch(group + line, 1);
    __builtin_prefetch(below->data[1], 1);
}

void ReleaseGroupNode(JobGroup* group)
{
    g_GroupPool->Push(group->node);
}

// Inside the queue's code only (a FreeRunFlush or a worker's loop returns the run).
void ReleaseGroupNodeLater(JobGroup* group)
{
    t_FreeGroupRun.Add(group->node, g_GroupPool);
}

// A group's pool node may carry the record of the job that completed the group (in its second
// payload word) to the next group made from it: a group scheduled and completed by one thread then
// takes nothing from the shared job pool and gives nothing back.
void ReleaseGroupNodeWithSpare(JobGroup* group, JobInfo* job)
{
    group->node->data[1] = job;
    ReleaseGroupNodeLater(group);
}

} // namespace

namespace
{
// The ready jobs of one group that this thread ran last and whose finish (the group count's
// decrement) it has not made yet. A thread that runs job after job of one for-each group lowers the
// count once for the run, where one decrement per job makes every thread fight for the count's line.
// The group cannot complete while one of its jobs runs, so holding the finish back delays nothing
// while the thread stays on the group: the run ends before the thread runs a job of another group,
// when it finds no ready job, and at every way out of the queue's code.
struct DeferredFinish
{
    JobQueue* queue = nullptr;
    JobInfo* job = nullptr; // the run's last record, kept for the group's spare
    uint64_t doneTag = 0;
    uint32_t count = 0;
};
__attribute__((tls_model("initial-exec"))) thread_local DeferredFinish t_Deferred;
} // namespace

void JobQueue::FinishDeferred()
{
    if (t_Deferred.job == nullptr)
        return;
    const DeferredFinish run = t_Deferred;
    t_Deferred = DeferredFinish();
    run.queue->Finish(run.job, run.doneTag, run.count, false);
}

void JobQueue::LeaveQueueCode()
{
    FinishDeferred();
    FlushFreeRun();
}

// A waiter that finds nothing to run lowers the count first: idle workers must not stay awake for
// the jobs it ran while it waits on.
void JobQueue::RelaxWaiting()
{
    FinishDeferred();
    t_DoneJobs.Flush();
    Relax();
}

// Ends the thread's deferred run and returns its free runs when the public call it guards returns.
struct JobQueue::FreeRunFlush
{
    FreeRunFlush() = default;
    FreeRunFlush(const FreeRunFlush&) = delete;
    FreeRunFlush& operator=(const FreeRunFlush&) = delete;
    ~FreeRunFlush() { LeaveQueueCode(); }
};

// JobGroup -----------------------------------------------------------------------------------------

void JobGroup::SetCompletionFunction(JobFunc function, void* userData)
{
    if (completion == nullptr && function != nullptr)
        count.fetch_add(1, std::memory_order_relaxed);
    completion = function;
    completionData = userData;
}

int JobGroup::GetJobCountExcludingCompleteJob() const
{
    return int(count.load(std::memory_order_relaxed) & 0x7FFFFFFF) - (completion != nullptr ? 1 : 0);
}

// Construction -------------------------------------------------------------------------------------

JobQueue::JobQueue(unsigned threadCount, uint64_t tempAllocatorSize, int processor, int flags, const char* queueName,
                   const char* threadName)
    : m_QueueName(queueName), m_ThreadName(threadName), m_Flags(flags)
{
    CreatePools();
    m_Semaphore.Create();
    m_ReadyStack = CreateAtomicStack();
    m_GroupQueue = CreateAtomicQueue();
    m_MainQueue = CreateAtomicQueue();
    m_WorkerQueue = CreateAtomicQueue();
    m_WorkerReadyStack = CreateAtomicStack();
    JobGroup* noDependency = CreateGroup(0, JobGroupID());
    noDependency->isNoDependency.store(true, std::memory_order_relaxed);
    m_NoDependency = GetJobGroupID(noDependency);
    m_ThreadCount = threadCount;
    m_WakeCap = threadCount;
    m_SpinWhenIdle = systeminfo::GetSchedulableProcessorCount() > 1;
    if (threadCount == 0)
        return;
    m_Threads = static_cast<Thread*>(
        malloc_internal(sizeof(Thread) * threadCount, 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Threads == nullptr)
    {
        ErrorString("JobQueue: no memory for the worker threads; jobs run only on waiting threads");
        m_ThreadCount = 0;
        m_WakeCap = 0;
        return;
    }
    for (unsigned i = 0; i < threadCount; ++i)
        new (&m_Threads[i]) Thread();
    unsigned started = 0;
    for (; started < threadCount; ++started)
    {
        m_Threads[started].SetName(threadName);
        m_Threads[started].SetTempAllocatorSize(tempAllocatorSize);
        // Processor values are handed on; the Linux threads ignore them and are never pinned.
        const int threadProcessor = processor >= 0 ? int(1u << ((unsigned(processor) + started) % 32)) : -1;
        // A system that refused one thread (logged) refuses the next: the queue keeps those it has.
        if (!m_Threads[started].Run(&JobQueue::WorkLoop, this, 0, threadProcessor))
            break;
    }
    if (started == threadCount)
        return;
    for (unsigned i = started; i < threadCount; ++i)
        m_Threads[i].~Thread();
    m_ThreadCount = started;
    m_WakeCap = started;
    char message[160];
    snprintf(message, sizeof(message),
             "JobQueue: started %u of %u worker threads; a thread that waits for jobs runs them itself", started,
             threadCount);
    ErrorString(message);
}

JobQueue::~JobQueue()
{
    Shutdown(kShutdownImmediate);
    m_Semaphore.Destroy();
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (unsigned i = 0; m_Threads != nullptr && i < m_ThreadCount; ++i)
        m_Threads[i].SetPriority(priority);
}

// Groups -------------------------------------------------------------------------------------------

JobGroup* JobQueue::CreateGroup(unsigned jobCount, JobGroupID dependency)
{
    return CreateGroupOf(jobCount, dependency, nullptr, nullptr, false);
}

JobGroup* JobQueue::CreateGroupOf(unsigned jobCount, JobGroupID dependency, void* function, void* userData,
                                  bool forEach)
{
    AtomicNode* node = g_GroupPool->Pop();
    JobGroup* group = nullptr;
    JobInfo* spare = nullptr;
    if (node != nullptr)
    {
        // Its link still names the record below it, most likely the next this thread takes.
        PrefetchBelow(node);
        group = static_cast<JobGroup*>(static_cast<void*>(node->data[0]));
        spare = static_cast<JobInfo*>(static_cast<void*>(node->data[1]));
        node->data[1] = nullptr;
        node->data[2] = nullptr;
    }
    else
    {
        node = CreateAtomicNode();
    }
    // A node retired from a queue comes back without a group.
    if (group == nullptr)
    {
        group = TAVLO_NEW(JobGroup, kMemThread)();
        g_GroupRecordsMade.fetch_add(1, std::memory_order_relaxed);
        node->data[0] = group;
    }
    group->node = node;
    node->SetNext(nullptr);
    group->lastJob = nullptr;
    group->completion = nullptr;
    group->completionData = nullptr;
    group->mainThreadJobs = nullptr;
    group->dependency = dependency;
    group->priority.store(kNormalJobPriority, std::memory_order_relaxed);
    group->isNoDependency.store(false, std::memory_order_relaxed);
    group->scheduledJobs = int(jobCount);
    if (jobCount == 0)
    {
        // Only a pooled node may carry a record: a node that travels through a queue hands its
        // payload on to another node.
        if (spare != nullptr)
            g_JobPool->Push(spare);
        group->count.store(0, std::memory_order_relaxed);
        return group;
    }
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    unsigned made = 0;
    if (spare != nullptr)
    {
        spare->group = group;
        spare->function = function;
        spare->userData = userData;
        spare->index = forEach ? kForEachBit : 0;
        spare->SetNext(nullptr);
        first = last = spare;
        made = 1;
    }
    while (made < jobCount)
    {
        // Records come off the pool in runs (one swap each); the rest are made new.
        AtomicNode* runLast = nullptr;
        int runCount = 0;
        const int wanted = jobCount - made < kPoolRun ? int(jobCount - made) : kPoolRun;
        AtomicNode* run = g_JobPool->PopSome(wanted, runLast, runCount, IsPooledRecord);
        if (run == nullptr)
        {
            run = TAVLO_NEW(JobInfo, kMemThread)();
            runLast = run;
            runCount = 1;
        }
        // The records are filled while the run is in the cache: a second walk over a large group
        // would miss on every record again.
        unsigned index = made;
        for (JobInfo* job = static_cast<JobInfo*>(run);; job = job->NextJob(), ++index)
        {
            job->group = group;
            job->function = function;
            job->userData = userData;
            job->index = forEach ? kForEachBit | index : 0;
            if (job == runLast)
                break;
        }
        runLast->SetNext(nullptr);
        if (last != nullptr)
            last->SetNext(run);
        else
            first = static_cast<JobInfo*>(run);
        last = static_cast<JobInfo*>(runLast);
        made += unsigned(runCount);
    }
    group->lastJob = last;
    group->count.store(jobCount, std::memory_order_relaxed);
    group->jobs.Reset(first, group->jobs.Tag());
    return group;
}

JobGroupID JobQueue::GetJobGroupID(JobGroup* group)
{
    JobGroupID id;
    id.group = group;
    id.tag = Tag32(group->jobs.Tag()) + 2;
    return id;
}

JobGroup* JobQueue::CreateJob(JobFunc function, void* userData, JobGroupID dependency)
{
    return CreateGroupOf(1, dependency, reinterpret_cast<void*>(function), userData, false);
}

namespace
{
// A group just made is known to no other thread (no identifier of it has been handed out): its count
// takes a plain store. A locked add would wait for every store before it, and the stores to a
// recycled record's lines, which workers wrote last, are misses.
void AddToCountOfNewGroup(JobGroup* group, uint32_t amount)
{
    group->count.store(group->count.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}
}

JobGroup* JobQueue::CreateJobsForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc completion,
                                      JobGroupID dependency)
{
    JobGroup* group = CreateGroupOf(count, dependency, reinterpret_cast<void*>(function), userData, true);
    if (count > 0)
    {
        // SetCompletionFunction on a group without one.
        group->completion = completion;
        group->completionData = userData;
        if (completion != nullptr)
            AddToCountOfNewGroup(group, 1);
    }
    return group;
}

JobGroup* JobQueue::CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJob(function, userData, dependency);
    AddToCountOfNewGroup(group, kQueueReference);
    if (previous != nullptr)
        previous->node->SetNext(group->node);
    return group;
}

JobGroup* JobQueue::CreateForEachJobBatch(JobForEachFunc function, void* userData, unsigned count, JobFunc completion,
                                          JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJobsForEach(function, userData, count, completion, dependency);
    AddToCountOfNewGroup(group, kQueueReference);
    if (previous != nullptr)
        previous->node->SetNext(group->node);
    return group;
}

int JobQueue::CountGroup(JobGroup* group)
{
    int jobs = 0;
    for (JobInfo* job = group->FirstJob(); job != nullptr; job = job->NextJob())
        ++jobs;
    return jobs + (group->completion != nullptr ? 1 : 0);
}

int JobQueue::CountGroups(JobGroup* first, JobGroup* last)
{
    int groups = 0;
    for (AtomicNode* node = first->node; node != nullptr; node = node->Next())
    {
        ++groups;
        if (node == last->node)
            break;
    }
    return groups;
}

bool JobQueue::IsRealDependency(JobGroupID id)
{
    return id.group != nullptr && !id.group->isNoDependency.load(std::memory_order_relaxed);
}

// Scheduling -----------------------------------------------------------------------------------------

JobGroupID JobQueue::ScheduleGroup(JobGroup* group, JobQueuePriority priority)
{
    uint64_t tag;
    AtomicNode* head = group->jobs.Load(tag);
    if (head == nullptr)
    {
        // Nothing will ever run it: give the record back.
        if (group->count.load(std::memory_order_relaxed) == 0)
            ReleaseGroupNode(group);
        return JobGroupID();
    }
    JobGroupID id;
    id.group = group;
    id.tag = Tag32(tag) + 2;
    group->priority.store(priority, std::memory_order_relaxed);
    if (priority == kMainThreadJobPriority)
    {
        // The jobs move out of the list, which then collects waiters while the group is pending.
        group->mainThreadJobs = static_cast<JobInfo*>(head);
        group->jobs.Reset(nullptr, tag);
        group->count.fetch_add(kQueueReference, std::memory_order_relaxed);
        m_MainQueue->Enqueue(group->node);
        return id;
    }
    const int jobs = group->scheduledJobs;
    m_PendingJobs.fetch_add(jobs, std::memory_order_seq_cst);
    if (priority == kHighJobPriority)
    {
        JobInfo* first = static_cast<JobInfo*>(group->jobs.Clear(head, tag));
        if (IsRealDependency(group->dependency))
            ScheduleDependencies(group, first, group->lastJob);
        else
            PushReady(first, group->lastJob);
    }
    else
    {
        group->count.fetch_add(kQueueReference, std::memory_order_relaxed);
        (priority == kWorkerOnlyJobPriority ? m_WorkerQueue : m_GroupQueue)->Enqueue(group->node);
    }
    Wake(jobs);
    return id;
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last)
{
    if (first == nullptr || last == nullptr)
        return;
    int jobs = 0;
    for (AtomicNode* node = first->node; node != nullptr; node = node->Next())
    {
        JobGroup* group = static_cast<JobGroup*>(static_cast<void*>(node->data[0]));
        group->priority.store(kNormalJobPriority, std::memory_order_relaxed);
        jobs += group->scheduledJobs;
        if (node == last->node)
            break;
    }
    m_PendingJobs.fetch_add(jobs, std::memory_order_seq_cst);
    m_GroupQueue->EnqueueAll(first->node, last->node);
    Wake(jobs);
}

JobGroupID JobQueue::ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, JobQueuePriority priority)
{
    return ScheduleGroup(CreateJob(function, userData, dependency), priority);
}

JobGroupID JobQueue::ScheduleJobsForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc completion,
                                         JobGroupID dependency, JobQueuePriority priority)
{
    return ScheduleGroup(CreateJobsForEach(function, userData, count, completion, dependency), priority);
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last)
{
    // The jobs of a chain pushed here are all of worker-only groups or all of others.
    if (first != nullptr)
        (first->group->priority.load(std::memory_order_relaxed) == kWorkerOnlyJobPriority ? m_WorkerReadyStack
                                                                                            : m_ReadyStack)
            ->PushAll(first, last);
}

JobInfo* JobQueue::PopReady()
{
    JobInfo* job = static_cast<JobInfo*>(m_ReadyStack->Pop());
    if (job == nullptr)
        FinishDeferred();
    return job;
}

void JobQueue::Wake(int count)
{
    const int64_t wakes = count < int(m_ThreadCount) ? count : int(m_ThreadCount);
    if (wakes <= 0)
        return;
    int32_t current = m_WakeCounter.load(std::memory_order_seq_cst);
    int32_t next;
    do
    {
        const int64_t wanted = int64_t(current) + wakes;
        next = int32_t(wanted < m_WakeCap ? wanted : m_WakeCap);
        if (next == current)
            return;
    } while (!m_WakeCounter.compare_exchange_weak(current, next, std::memory_order_seq_cst));
    for (int32_t k = current; k < next && k < 0; ++k)
        m_Semaphore.Signal();
}

// Workers ------------------------------------------------------------------------------------------

void* JobQueue::WorkLoop(void* queue)
{
    static_cast<JobQueue*>(queue)->ProcessJobs();
    return nullptr;
}

int64_t JobQueue::GetGroupRecordsMade()
{
    return g_GroupRecordsMade.load(std::memory_order_relaxed);
}

int JobQueue::GetCurrentWorkerIndex()
{
    return t_WorkerIndex;
}

void JobQueue::ProcessJobs()
{
    t_WorkerIndex = m_StartedWorkers.fetch_add(1, std::memory_order_relaxed);
    m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
    // Set when the worker stayed awake on a wake credit: its next look at the group queue goes
    // through LookForWorkAWhile, which leaves a group to the thread that scheduled it for a moment.
    // A credit is stored by every schedule that found no sleeper, so a thread that schedules and
    // waits for one job after another would otherwise lose its group to a cycling worker again and
    // again.
    bool lookFirst = false;
    while (m_ShutdownMode.load(std::memory_order_acquire) != kShutdownImmediate)
    {
        if (JobInfo* job = PopReady())
        {
            ExecReady(job);
            continue;
        }
        const bool takeGroup = !lookFirst;
        lookFirst = false;
        // Worker-only work first: it is rare, and no other thread takes it.
        if (ExecuteWorkerOnlyJob())
            continue;
        if (takeGroup && ExecuteJobFromQueue(m_GroupQueue, kWorkerTakeBackoff))
            continue;
        if (takeGroup && m_ShutdownMode.load(std::memory_order_acquire) == kShutdownWaitForAllJobs)
            break;
        LeaveQueueCode();
        if (LookForWorkAWhile())
            continue;
        if (m_PendingJobs.load(std::memory_order_seq_cst) < m_ActiveWorkers.load(std::memory_order_seq_cst))
        {
            m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
            int32_t before = m_WakeCounter.load(std::memory_order_seq_cst);
            bool sleep = true;
            for (;;)
            {
                if (int64_t(before) - 1 == int64_t(INT_MIN))
                {
                    sleep = false;
                    break;
                }
                if (m_WakeCounter.compare_exchange_weak(before, before - 1, std::memory_order_seq_cst))
                    break;
            }
            if (sleep && before <= 0)
                WaitForWork();
            else
                lookFirst = m_SpinWhenIdle;
            m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
            continue;
        }
        Thread::Sleep(0);
    }
    LeaveQueueCode();
    m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
    t_WorkerIndex = -1;
}

bool JobQueue::LookForWorkAWhile() const
{
    // Work comes in bursts: a worker that stays awake a while keeps its wake credit, so the next
    // schedule wakes nobody and the job is picked up without a semaphore on either side. The looks
    // only read. The ready stack is looked at often: jobs land there in bursts for every worker
    // (a high-priority group, a for-each group's rest), and a worker that looks late leaves its
    // share to the others. The group queue is looked at with growing gaps: a thread that
    // schedules a group and waits for it takes the group itself, and every look pulls the queue's
    // lines away from that thread.
    if (!m_SpinWhenIdle)
        return false;
    int gap = 8;
    int groupGap = 8;
    int sinceGroupLook = 0;
    int sinceYield = 0;
    for (int paused = 0; paused < kIdlePauses; paused += gap)
    {
        for (int pause = 0; pause < gap; ++pause)
            Relax();
        if (gap < kMaxPausesPerLook)
            gap *= 2;
        // Now and then give the processor to any thread that waits for one: on a busy machine
        // that is often the thread about to schedule the next job. Not at every look: a yield is
        // a system call, and a worker that comes back from one late misses the work it waited for.
        sinceYield += gap;
        if (sinceYield >= kPausesPerYield)
        {
            sinceYield = 0;
            Thread::YieldProcessor();
        }
        if (m_ShutdownMode.load(std::memory_order_relaxed) != kShutdownRunning)
            return true;
        if (!m_ReadyStack->IsEmpty() || !m_WorkerReadyStack->IsEmpty() || m_WorkerQueue->MayHoldNodes())
            return true;
        sinceGroupLook += gap;
        if (sinceGroupLook < groupGap)
            continue;
        sinceGroupLook = 0;
        if (groupGap < kMaxPausesPerGroupLook)
            groupGap *= 2;
        if (!m_GroupQueue->MayHoldNodes())
            continue;
        // A thread that schedules a group and waits for it takes the group itself within a few
        // dozen nanoseconds: give it that moment, and go for the group only if it is still there
        // as it was (same group, same state). Otherwise no worker wins the group and leaves the
        // waiter waiting on a thread that may lose its processor, and a thread that schedules and
        // waits over and over does not have the queue's head taken from it by every idle worker
        // that happens to look. A group found in a new state is looked at again later.
        const JobGroup* seen = static_cast<const JobGroup*>(m_GroupQueue->PeekPayload());
        const uint64_t seenTag = seen != nullptr ? seen->jobs.Tag() : 0;
        for (int pause = 0; pause < 8; ++pause)
            Relax();
        if (!m_ReadyStack->IsEmpty())
            return true;
        const JobGroup* now = static_cast<const JobGroup*>(m_GroupQueue->PeekPayload());
        if (now != nullptr && now == seen && now->jobs.Tag() == seenTag)
            return true;
        if (now == nullptr && m_GroupQueue->MayHoldNodes())
            return true;
    }
    return false;
}

void JobQueue::WaitForWork()
{
    // Work usually comes in bursts: a worker that polls the semaphore a while before it blocks
    // takes the next signal without a system call on either side (a post that finds no blocked
    // waiter stays in user space).
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin)
    {
        if (m_Semaphore.TryWaitForSignal())
            return;
        for (int pause = 0; pause < 8; ++pause)
            Relax();
    }
    m_Semaphore.WaitForSignal();
}

void JobQueue::DropQueueReference(JobGroup* group)
{
    const uint32_t after = group->count.fetch_add(kQueueReference, std::memory_order_acq_rel) + kQueueReference;
    if (after != 0)
        return;
    // Last holder: a completion in progress finishes with an even tag.
    while (group->jobs.Tag() & 1)
        Relax();
    ReleaseGroupNodeLater(group);
}

bool JobQueue::ExecuteWorkerOnlyJob()
{
    if (JobInfo* job = static_cast<JobInfo*>(m_WorkerReadyStack->Pop()))
    {
        ExecReady(job);
        return true;
    }
    return ExecuteJobFromQueue(m_WorkerQueue);
}

bool JobQueue::ExecuteJobFromQueue(AtomicQueue* queue, uint32_t backoffMost)
{
    AtomicNode* node = queue->Dequeue(backoffMost);
    if (node == nullptr)
        return false;
    // The node handed out is not the one enqueued: it becomes the group's node.
    JobGroup* group = static_cast<JobGroup*>(static_cast<void*>(node->data[0]));
    group->node = node;
    uint64_t tag;
    AtomicNode* head = group->jobs.Load(tag);
    if (head != nullptr && (tag & 1) == 0)
        Steal(group, head, tag, kQueueReference | 1);
    else
        DropQueueReference(group);
    return true;
}

int JobQueue::Steal(JobGroup* group, AtomicNode* head, uint64_t tag, uint32_t decrement)
{
    JobInfo* taken = static_cast<JobInfo*>(group->jobs.Clear(head, tag));
    if (taken != nullptr)
    {
        JobInfo* last = group->lastJob;
        if (IsRealDependency(group->dependency) && !m_Discarding.load(std::memory_order_relaxed))
        {
            ScheduleDependencies(group, taken, last);
        }
        else if (taken == last)
        {
            Exec(taken, tag + 2, decrement);
            return 1;
        }
        else
        {
            PushReady(taken->NextJob(), last);
            Exec(taken, tag + 2, decrement);
            return -1;
        }
    }
    if (int32_t(decrement) >= 0)
        return 0;
    DropQueueReference(group);
    return 0;
}

void JobQueue::ExecReady(JobInfo* job)
{
    Exec(job, job->group->jobs.Tag() + 1, 1, true);
}

bool JobQueue::Exec(JobInfo* job, uint64_t doneTag, uint32_t decrement, bool mayDefer)
{
    JobGroup* group = job->group;
    const bool mainThreadGroup = group->priority.load(std::memory_order_relaxed) == kMainThreadJobPriority;
    if (!mainThreadGroup)
        t_DoneJobs.Add(&m_PendingJobs);
    // Another group's deferred finish is made before this job runs: that group may be complete.
    if (t_Deferred.job != nullptr && t_Deferred.job->group != group)
        FinishDeferred();
    const bool discard = m_Discarding.load(std::memory_order_relaxed);
    if (!discard)
    {
        if (IsRealDependency(group->dependency))
            ResolveDependency(group);
        CurrentJob* const outer = t_CurrentJob;
        CurrentJob current{this, group};
        t_CurrentJob = &current;
        if (job->index & kForEachBit)
            reinterpret_cast<JobForEachFunc>(job->function)(job->userData, job->index & 0x7FFFFFFF);
        else
            reinterpret_cast<JobFunc>(job->function)(job->userData);
        t_CurrentJob = outer;
    }
    if (mayDefer && !discard && !mainThreadGroup && decrement == 1)
    {
        // Jobs run nested in this one may have left a run of another group.
        if (t_Deferred.job != nullptr && (t_Deferred.job->group != group || t_Deferred.queue != this))
            FinishDeferred();
        if (t_Deferred.job != nullptr)
        {
            FreeJob(t_Deferred.job);
            t_Deferred.job = job;
            ++t_Deferred.count;
        }
        else
        {
            t_Deferred.queue = this;
            t_Deferred.job = job;
            t_Deferred.doneTag = doneTag;
            t_Deferred.count = 1;
        }
        return false;
    }
    return Finish(job, doneTag, decrement, discard);
}

bool JobQueue::Finish(JobInfo* job, uint64_t doneTag, uint32_t decrement, bool discard)
{
    JobGroup* group = job->group;
    const JobFunc completion = group->completion;
    void* const completionData = group->completionData;
    uint32_t remaining = group->count.fetch_sub(decrement, std::memory_order_acq_rel) - decrement;
    if (completion != nullptr && (remaining & 0x7FFFFFFF) == 1)
    {
        if (!discard)
            completion(completionData);
        remaining = group->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    else if ((remaining & 0x7FFFFFFF) != 0)
    {
        FreeJob(job);
        return false;
    }

    // Complete: release the waiters and the jobs of the groups that depend on this one.
    AtomicNode* waiters = group->jobs.Touch(doneTag);
    // The released jobs of worker-only groups go to their own stack, the others to the ready stack.
    JobInfo* readyFirst[2] = {nullptr, nullptr};
    JobInfo* readyLast[2] = {nullptr, nullptr};
    int readyCount = 0;
    for (JobInfo* waiter = static_cast<JobInfo*>(waiters); waiter != nullptr;)
    {
        JobInfo* next = waiter->NextJob();
        if (waiter->function == reinterpret_cast<void*>(&SignalSemaphore))
        {
            static_cast<Semaphore*>(waiter->userData)->Signal();
            FreeJob(waiter);
        }
        else
        {
            const int chain =
                waiter->group->priority.load(std::memory_order_relaxed) == kWorkerOnlyJobPriority ? 1 : 0;
            waiter->SetNext(nullptr);
            if (readyLast[chain] != nullptr)
                readyLast[chain]->SetNext(waiter);
            else
                readyFirst[chain] = waiter;
            readyLast[chain] = waiter;
            ++readyCount;
        }
        waiter = next;
    }
    if (readyCount != 0)
    {
        PushReady(readyFirst[0], readyLast[0]);
        PushReady(readyFirst[1], readyLast[1]);
        Wake(readyCount);
    }
    if (remaining == 0)
    {
        ReleaseGroupNodeWithSpare(group, job);
        return true;
    }
    FreeJob(job);
    return true;
}

void JobQueue::ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last)
{
    ParkAfter(group->dependency, first, last);
}

void JobQueue::ParkAfter(JobGroupID dependency, JobInfo* first, JobInfo* last)
{
    for (;;)
    {
        if (!IsRealDependency(dependency))
        {
            PushReady(first, last);
            return;
        }
        JobGroup* d = dependency.group;
        uint64_t tag;
        AtomicNode* head = d->jobs.Load(tag);
        const uint32_t state = Tag32(tag);
        if (state == dependency.tag - 2)
        {
            // A pending main-thread group keeps its list for waiters; its jobs stay with the main thread.
            if (d->priority.load(std::memory_order_relaxed) == kMainThreadJobPriority)
            {
                if (d->jobs.Add(first, last, tag))
                    return;
                continue;
            }
            JobInfo* taken = head != nullptr ? static_cast<JobInfo*>(d->jobs.Clear(head, tag)) : nullptr;
            if (taken == nullptr)
                continue;
            // d now runs: park our chain on it and start d's own jobs after its dependency.
            if (!d->jobs.Add(first, last, tag + 1))
                PushReady(first, last);
            first = taken;
            last = d->lastJob;
            dependency = d->dependency;
            continue;
        }
        if (state == dependency.tag - 1)
        {
            if (d->jobs.Add(first, last, tag))
                return;
            continue;
        }
        PushReady(first, last);
        return;
    }
}

void JobQueue::ResolveDependency(JobGroup* group)
{
    const JobGroupID dependency = group->dependency;
    JobGroup* d = dependency.group;
    for (;;)
    {
        uint64_t tag;
        AtomicNode* head = d->jobs.Load(tag);
        const uint32_t state = Tag32(tag);
        const bool pending = state == dependency.tag - 2;
        if (!pending && state != dependency.tag - 1)
            return;
        if (pending && d->priority.load(std::memory_order_relaxed) == kMainThreadJobPriority)
        {
            // Only the main thread may run it.
            if (Thread::CurrentThreadIsMainThread() && ExecuteOneJobOnMainThread())
                continue;
        }
        else if (pending)
        {
            JobInfo* taken = head != nullptr ? static_cast<JobInfo*>(d->jobs.Clear(head, tag)) : nullptr;
            if (taken == nullptr)
                continue;
            if (IsRealDependency(d->dependency))
            {
                ScheduleDependencies(d, taken, d->lastJob);
                continue;
            }
            if (taken != d->lastJob)
                PushReady(taken->NextJob(), d->lastJob);
            Exec(taken, tag + 2, 1);
            continue;
        }
        if (JobInfo* job = PopReady())
            ExecReady(job);
        else
            RelaxWaiting();
    }
}

bool JobQueue::ContinueCurrentGroupAfter(JobFunc function, void* userData, JobGroupID waitFor)
{
    FreeRunFlush flush;
    CurrentJob* current = t_CurrentJob;
    // A main-thread group's further job would run on a worker.
    if (current == nullptr || current->group->priority.load(std::memory_order_relaxed) == kMainThreadJobPriority)
        return false;
    JobQueue* queue = current->queue;
    JobGroup* group = current->group;
    // One more job keeps the group from completing when the running one returns.
    group->count.fetch_add(1, std::memory_order_acq_rel);
    queue->m_PendingJobs.fetch_add(1, std::memory_order_seq_cst);
    JobInfo* job = AllocJob();
    job->function = reinterpret_cast<void*>(function);
    job->userData = userData;
    job->index = 0;
    job->group = group;
    job->SetNext(nullptr);
    queue->ParkAfter(waitFor, job, job);
    queue->Wake(1);
    return true;
}

// Waiting ------------------------------------------------------------------------------------------

bool JobQueue::HasJobGroupCompleted(JobGroupID id)
{
    if (id.group == nullptr)
        return true;
    const uint32_t state = Tag32(id.group->jobs.Tag());
    return state != id.tag - 1 && state != id.tag - 2;
}

void JobQueue::WaitForJobGroup(JobGroupID id, bool runMainThreadJobs)
{
    FreeRunFlush flush;
    JobGroup* group = id.group;
    if (group == nullptr)
        return;
    auto stateOf = [&]() { return Tag32(group->jobs.Tag()); };
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    uint32_t state = stateOf();
    if (state != id.tag - 1 && state != id.tag - 2)
        return;

    if (group->priority.load(std::memory_order_relaxed) == kMainThreadJobPriority)
    {
        while (state == id.tag - 2 || state == id.tag - 1)
        {
            if (mainThread)
            {
                if (!ExecuteOneJobOnMainThread())
                    RelaxWaiting();
            }
            else if (JobInfo* job = PopReady())
            {
                ExecReady(job);
            }
            else
            {
                RelaxWaiting();
            }
            state = stateOf();
        }
        return;
    }

    if (state == id.tag - 2)
    {
        // A thread that schedules and then waits mostly finds its group's node at the front of the
        // group queue: taking the node as well runs the group here, and no worker has to come and
        // drop the queue reference afterwards.
        if (m_GroupQueue->PeekPayload() == group)
        {
            ExecuteJobFromQueue(m_GroupQueue);
            state = stateOf();
            if (state != id.tag - 1 && state != id.tag - 2)
                return;
        }
    }
    if (state == id.tag - 2)
    {
        uint64_t tag;
        AtomicNode* head = group->jobs.Load(tag);
        if (Tag32(tag) == id.tag - 2 && head != nullptr && Steal(group, head, tag, 1) == 1)
            return;
        state = stateOf();
    }
    // The main thread sleeps only after the group has run elsewhere for a while: most groups are
    // short, and a sleep costs a system call on both sides and a wake-up.
    int idleSpins = 0;
    const bool takesGroups = t_CurrentJob == nullptr;
    while (state == id.tag - 1 || state == id.tag - 2)
    {
        if (mainThread && runMainThreadJobs && ExecuteOneJobOnMainThread())
        {
            state = stateOf();
            continue;
        }
        // While the group runs elsewhere the waiter works as a worker would: ready jobs first, then,
        // outside any job, the normal groups queued behind it (often the next ones it will wait
        // for). Worker-only groups stay with the workers: they may block, and this thread's caller
        // (a frame, a loader) must not stall on them. A wait inside a job takes only ready jobs: a
        // queued group's job run beneath the waiting one could itself wait for that job.
        if (JobInfo* job = PopReady())
        {
            ExecReady(job);
            idleSpins = 0;
        }
        else if (takesGroups && ExecuteJobFromQueue(m_GroupQueue))
        {
            idleSpins = 0;
        }
        else if (mainThread && idleSpins < kSpinsBeforeSleep)
        {
            ++idleSpins;
            RelaxWaiting();
        }
        else if (mainThread)
        {
            Semaphore* semaphore = GetThreadSemaphore();
            if (SignalOnFinish(id, semaphore, false))
                semaphore->WaitForSignal();
        }
        else
        {
            RelaxWaiting();
        }
        state = stateOf();
    }
}

bool JobQueue::SignalOnFinish(JobGroupID id, Semaphore* semaphore, bool signalIfFinished)
{
    FreeRunFlush flush;
    JobGroup* group = id.group;
    if (group != nullptr)
    {
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            uint64_t tag;
            AtomicNode* head = group->jobs.Load(tag);
            const uint32_t state = Tag32(tag);
            const bool pending = state == id.tag - 2;
            if (!pending && state != id.tag - 1)
                break;
            const bool mainThreadGroup = group->priority.load(std::memory_order_relaxed) == kMainThreadJobPriority;
            if (pending && !mainThreadGroup)
            {
                // Start it, so that the waiter is added to a running group.
                if (JobInfo* taken = head != nullptr ? static_cast<JobInfo*>(group->jobs.Clear(head, tag)) : nullptr)
                {
                    if (IsRealDependency(group->dependency))
                        ScheduleDependencies(group, taken, group->lastJob);
                    else
                        PushReady(taken, group->lastJob);
                }
                continue;
            }
            JobInfo* waiter = AllocJob();
            waiter->function = reinterpret_cast<void*>(&SignalSemaphore);
            waiter->userData = semaphore;
            waiter->index = 0;
            waiter->group = nullptr;
            if (group->jobs.Add(waiter, waiter, tag))
                return true;
            FreeJob(waiter);
        }
    }
    if (signalIfFinished)
        semaphore->Signal();
    return false;
}

bool JobQueue::ExecuteOneJob()
{
    FreeRunFlush flush;
    if (JobInfo* job = PopReady())
    {
        ExecReady(job);
        return true;
    }
    return ExecuteJobFromQueue(m_GroupQueue);
}

bool JobQueue::ExecuteOneJobOnMainThread()
{
    FreeRunFlush flush;
    AtomicNode* node = m_MainQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(static_cast<void*>(node->data[0]));
    group->node = node;
    JobInfo* job = group->mainThreadJobs;
    group->mainThreadJobs = nullptr;
    // The tag stays as it is (pending) until the last job completes the group.
    const uint64_t doneTag = group->jobs.Tag() + 2;
    uint32_t decrement = kQueueReference | 1;
    // Every job of the group runs now: a group left half run would never complete.
    while (job != nullptr)
    {
        JobInfo* next = job->NextJob();
        Exec(job, doneTag, decrement);
        decrement = 1;
        job = next;
    }
    return true;
}

// Shutdown -----------------------------------------------------------------------------------------

void JobQueue::RetireQueue(AtomicQueue*& queue)
{
    // The queue's dummy is a node that has travelled through the shared group pool, where a pop in
    // flight may still read it: swap a fresh node in and keep the old dummy in the pool.
    AtomicNode* fresh = CreateAtomicNode();
    if (fresh != nullptr)
    {
        fresh->data[0] = nullptr;
        queue->Enqueue(fresh);
        if (AtomicNode* old = queue->Dequeue())
            g_GroupPool->Push(old);
    }
    DestroyAtomicQueue(queue);
    queue = nullptr;
}

void JobQueue::Shutdown(ShutdownMode mode)
{
    int expected = kShutdownRunning;
    if (!m_ShutdownMode.compare_exchange_strong(expected, mode))
        return;
    for (unsigned i = 0; i < m_ThreadCount; ++i)
        Wake(1);
    // Every worker that goes to sleep after the mode was set consumes one of those wakes and leaves.
    for (unsigned i = 0; m_Threads != nullptr && i < m_ThreadCount; ++i)
        m_Threads[i].WaitForExit(true);
    if (m_Threads != nullptr)
    {
        for (unsigned i = 0; i < m_ThreadCount; ++i)
            m_Threads[i].~Thread();
        free_alloc_internal(m_Threads, kMemThread);
        m_Threads = nullptr;
    }

    while (ExecuteOneJobOnMainThread())
    {
    }
    // What is left was released after the workers stopped (mode 2 runs it) or never ran (mode 1:
    // dropped, but its groups complete so that waiters and records are released).
    m_Discarding.store(mode == kShutdownImmediate, std::memory_order_relaxed);
    while (ExecuteOneJob() || ExecuteWorkerOnlyJob() || ExecuteOneJobOnMainThread())
    {
    }
    LeaveQueueCode();
    m_Discarding.store(false, std::memory_order_relaxed);

    ReleaseGroupNode(m_NoDependency.group);
    m_NoDependency = JobGroupID();
    RetireQueue(m_GroupQueue);
    RetireQueue(m_MainQueue);
    RetireQueue(m_WorkerQueue);
    DestroyAtomicStack(m_ReadyStack);
    m_ReadyStack = nullptr;
    DestroyAtomicStack(m_WorkerReadyStack);
    m_WorkerReadyStack = nullptr;
}

// The engine job system ----------------------------------------------------------------------------

void CreateJobQueue(const char* queueName, const char* threadName, int threadCount)
{
    if (g_Queue != nullptr)
    {
        ErrorString("The job system is already created");
        return;
    }
    CreatePools();
    Thread::SetCurrentThreadProcessor(0);
    if (threadCount == -1)
        threadCount = systeminfo::GetSchedulableProcessorCount() - 1;
    if (threadCount < 0)
        threadCount = 0;
    if (threadCount > 128)
        threadCount = 128;
    if (threadCount == 0)
        threadCount = 1;
    g_Queue = TAVLO_NEW(JobQueue, kMemThread)(unsigned(threadCount), 262144, 1, JobQueue::kQueueFlagsEngine, queueName,
                                              threadName);
}

void CreateJobSystem()
{
    CreateJobQueue("Tavlo Job System", "Worker Thread", -1);
}

void DestroyJobQueue()
{
    if (g_Queue != nullptr)
    {
        g_Queue->Shutdown(JobQueue::kShutdownImmediate);
        JobQueue* queue = g_Queue;
        TAVLO_DELETE(queue, kMemThread);
        g_Queue = nullptr;
    }
    DestroyPools();
}

void DestroyJobSystem()
{
    DestroyJobQueue();
}

bool JobQueueCreated()
{
    return g_Queue != nullptr;
}

JobQueue* GetJobQueue()
{
    return g_Queue;
}

unsigned GetJobQueueThreadCount()
{
    return g_Queue != nullptr ? g_Queue->GetThreadCount() : 0;
}

bool ExecuteOneJobQueueJob()
{
    return g_Queue != nullptr && g_Queue->ExecuteOneJob();
}

JobGroupID ScheduleMainThreadJob(JobFunc function, void* userData, JobGroupID dependency)
{
    if (g_Queue == nullptr)
    {
        ErrorString("ScheduleMainThreadJob: the job system does not exist");
        return JobGroupID();
    }
    return g_Queue->ScheduleJob(function, userData, dependency, JobQueue::kMainThreadJobPriority);
}
