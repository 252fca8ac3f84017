/*
 * Keeps a queue of hierarchy blocks with pending change bits and hands a system the nodes whose
 * bit is set, clearing that bit on the way. A gather splits the queue into ranges, walks each
 * range in GatherRangeJob, then closes the gaps and renumbers what is left; the list and yes/no
 * queries are thin collectors on top of it. Queue and blocks are tied by changeDispatchIndex: the
 * block's position while queued, -1 when out, and -2 only inside a gather, for a block that stays.
 * That index is what keeps a block from being queued twice and lets it be removed without a
 * search.
 */
#include "Runtime/Objects/TransformChangeDispatch.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Logging/LogAssert.h"

TransformChangeDispatch* gTransformChangeDispatch = nullptr;

namespace
{
enum
{
    kHandleBatchSize = 128
};

// The unsigned compare rejects -1 as well, and it keeps every 1u << handle below within the width
// of the mask.
inline bool IsValidHandle(TransformChangeSystemHandle handle)
{
    return handle < uint32_t(TransformChangeDispatch::kMaxSystems);
}

// State of one gather, read by all its jobs. Each job writes only its own entry of kept and its
// own part of queue, so the jobs need no lock among themselves.
struct GatherShared
{
    TransformChangeSystemHandle handle;
    TransformChangeDispatch::JobFunction job;
    void* userData;
    TransformChangeDispatch::CompletionFunction completion;
    // Points into m_ChangedHierarchies itself, so a job callback must not queue a block: growing
    // the array could move it under the running jobs.
    TransformHierarchy** queue;
    uint32_t unqueuedSystems;
    int rangeCount;
    BlockRange ranges[kMaximumBlockRangeCount];
    JobFence fences[kMaximumBlockRangeCount];
    // How many blocks of each range stay queued; they are packed at the front of that range.
    uint64_t kept[kMaximumBlockRangeCount];
};

struct BatchJobDataSingle
{
    GatherShared* shared;
    int range;
};

// Walks one range of the queue, passing on and clearing the system's bit. The handle buffer is
// carried from block to block, so one call of the job function may mix nodes of several blocks.
void GatherRangeJob(void* data)
{
    const BatchJobDataSingle& single = *static_cast<BatchJobDataSingle*>(data);
    GatherShared& shared = *single.shared;
    const BlockRange& range = shared.ranges[single.range];
    const uint32_t bit = 1u << shared.handle;
    TransformAccessReadOnly buffer[kHandleBatchSize];
    uint32_t buffered = 0;
    uint64_t kept = 0;
    for (uint64_t position = range.startIndex; position < range.startIndex + range.rangeSize; ++position)
    {
        TransformHierarchy& h = *shared.queue[position];
        // Blocks are separate allocations: fetch the next one's header while this one is walked.
        if (position + 2 < range.startIndex + range.rangeSize)
            __builtin_prefetch(shared.queue[position + 2]);
        if (position + 1 < range.startIndex + range.rangeSize)
            __builtin_prefetch(shared.queue[position + 1]->systemChanged);
        // A block is visited only if its combined mask has the bit, which spares the node walk for
        // blocks that changed for other systems alone. Systems in the unqueued mask are filtered
        // out, so they neither receive handles here nor hold a block in the queue.
        uint32_t combined = h.combinedSystemChanged & ~shared.unqueuedSystems;
        if (combined & bit)
        {
            auto visit = [&](uint32_t node)
            {
                if ((h.systemChanged[node] & bit) == 0)
                    return;
                // A plain write is enough, because a block is in the queue once and so belongs to
                // exactly one job.
                h.systemChanged[node] &= ~bit;
                buffer[buffered++] = TransformAccessReadOnly(&h, node);
                if (buffered == kHandleBatchSize)
                {
                    shared.job(shared.userData, buffer, buffered);
                    buffered = 0;
                }
            };
            // A full block holds only live slots: a linear pass avoids the chain's dependent loads.
            if (h.firstFree == -1)
            {
                // Eight masks at a time: most groups have nothing for this system.
                uint32_t node = 0;
                for (; node + 8 <= h.capacity; node += 8)
                {
                    const uint32_t* changed = h.systemChanged + node;
                    const uint32_t any = changed[0] | changed[1] | changed[2] | changed[3] | changed[4] | changed[5] |
                                         changed[6] | changed[7];
                    if (any & bit)
                        for (uint32_t k = 0; k < 8; ++k)
                            visit(node + k);
                }
                // The remainder after the groups of eight: with a capacity of 20 the loop above
                // covers slots 0 to 15 and this one 16 to 19.
                for (; node < h.capacity; ++node)
                    visit(node);
            }
            else
                for (int32_t node = 0; node != -1; node = h.nextIndices[node])
                    visit(uint32_t(node));
            // Other systems' bits survive. With systems 0 and 3 pending, combined is 0x9; a gather
            // for system 3 leaves 0x1, and the block stays queued for system 0.
            combined &= ~bit;
            h.combinedSystemChanged = combined;
        }
        if (combined != 0)
        {
            h.changeDispatchIndex = -2;
            // Packing in place is possible because kept never exceeds the number of blocks already
            // read, so no unread entry is overwritten.
            shared.queue[range.startIndex + kept++] = &h;
        }
        else
            h.changeDispatchIndex = -1;
    }
    // Hands over the last, partly filled batch; without it up to 127 nodes would lose their bit
    // unreported.
    if (buffered != 0)
        shared.job(shared.userData, buffer, buffered);
    shared.kept[single.range] = kept;
}

struct GetChangedTransformsJobData
{
    TransformAccessReadOnly* output;
    std::atomic<uint32_t> counter;
};

// Several workers may call this at once. The atomic add reserves a separate stretch of the output
// for each batch, so the copies never overlap, but the order of the batches is left to chance.
void CopyChangedTransforms(void* userData, const TransformAccessReadOnly* handles, uint32_t count)
{
    GetChangedTransformsJobData& data = *static_cast<GetChangedTransformsJobData*>(userData);
    const uint32_t at = data.counter.fetch_add(count, std::memory_order_relaxed);
    memcpy(static_cast<void*>(data.output + at), handles, count * sizeof(TransformAccessReadOnly));
}

void CountChangedTransforms(void* userData, const TransformAccessReadOnly*, uint32_t count)
{
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(count, std::memory_order_relaxed);
}
} // namespace

TransformChangeDispatch::TransformChangeDispatch()
    : m_ChangedHierarchies(kMemDynamicArray), m_InterestSystems{}, m_RegisteredSystems(0), m_UnqueuedSystems(0)
{
}

TransformChangeDispatch::~TransformChangeDispatch() = default;

void TransformChangeDispatch::InitializeClass()
{
    gTransformChangeDispatch = TAVLO_NEW(TransformChangeDispatch, kMemDefault)();
}

void TransformChangeDispatch::CleanupClass()
{
    if (gTransformChangeDispatch == nullptr)
        return;
    gTransformChangeDispatch->m_ChangedHierarchies.clear_dealloc();
    TAVLO_DELETE(gTransformChangeDispatch, kMemDefault);
    gTransformChangeDispatch = nullptr;
}

// Bits are reused: with systems 0, 1 and 3 registered the next one gets 2. Bit i of interests
// selects entry i of m_InterestSystems, so interests of 0x5 enter the system for position and
// scale.
TransformChangeSystemHandle TransformChangeDispatch::RegisterSystem(uint32_t interests)
{
    if (m_RegisteredSystems == 0xFFFFFFFFu)
    {
        ErrorString("Only up to 32 subystems are supported in TransformChangeDispatch");
        return kInvalidTransformChangeSystemHandle;
    }
    uint32_t handle = 0;
    while (m_RegisteredSystems & (1u << handle))
        ++handle;
    const uint32_t bit = 1u << handle;
    m_RegisteredSystems |= bit;
    for (int i = 0; i < int(kInterestCount); ++i)
        if (interests & (1u << i))
            m_InterestSystems[i] |= bit;
    return handle;
}

// The caller's handle is reset through the reference, so a second call with it does nothing.
void TransformChangeDispatch::UnregisterSystem(TransformChangeSystemHandle& handle)
{
    if (!IsValidHandle(handle))
        return;
    const uint32_t bit = 1u << handle;
    m_RegisteredSystems &= ~bit;
    for (uint32_t& systems : m_InterestSystems)
        systems &= ~bit;
    handle = kInvalidTransformChangeSystemHandle;
}

uint32_t TransformChangeDispatch::GetChangeMaskForInterest(uint32_t interests) const
{
    uint32_t mask = 0;
    for (int i = 0; i < int(kInterestCount); ++i)
        if (interests & (1u << i))
            mask |= m_InterestSystems[i];
    return mask;
}

// Caches the masks in the block. The entries are indexed by the bit number of the interest, 5
// being kAuxInterest; those for hierarchy moves and children are not copied.
void TransformChangeDispatch::InitTransformHierarchyTRSChangedMasks(TransformHierarchy& h) const
{
    h.positionChangeSystems = m_InterestSystems[0];
    h.rotationChangeSystems = m_InterestSystems[1];
    h.scaleChangeSystems = m_InterestSystems[2];
    h.auxChangeSystems = m_InterestSystems[5];
}

bool TransformChangeDispatch::GetSubSystemInterested(TransformAccessReadOnly access,
                                                     TransformChangeSystemHandle handle) const
{
    if (!IsValidHandle(handle))
        return false;
    return (access.hierarchy->systemInterested[access.index] & (1u << handle)) != 0;
}

void TransformChangeDispatch::SetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle,
                                                  bool interested)
{
    if (!IsValidHandle(handle))
        return;
    TransformHierarchy& h = *access.hierarchy;
    // Refreshes the block's cached masks first, so that a system registered after they were last
    // filled is included.
    InitTransformHierarchyTRSChangedMasks(h);
    const uint32_t bit = 1u << handle;
    if (interested)
        h.systemInterested[access.index] |= bit;
    else
    {
        h.systemInterested[access.index] &= ~bit;
        // Drops a pending change too, so a system is not told of a node it no longer follows. The
        // block's combined mask may keep the bit; the next gather then finds no node for it and
        // clears it.
        h.systemChanged[access.index] &= ~bit;
    }
}

void TransformChangeDispatch::Enqueue(TransformHierarchy& h)
{
    h.changeDispatchIndex = int32_t(m_ChangedHierarchies.size());
    m_ChangedHierarchies.push_back(&h);
}

// Constant-time removal: the last entry takes the freed position, so queue order is not kept. The
// queue holds plain pointers, so a block must leave it before it is freed.
void TransformChangeDispatch::RemoveTransformHierarchy(TransformHierarchy& h)
{
    if (h.changeDispatchIndex < 0)
        return;
    const size_t position = size_t(h.changeDispatchIndex);
    TransformHierarchy* last = m_ChangedHierarchies.back();
    m_ChangedHierarchies[position] = last;
    last->changeDispatchIndex = int32_t(position);
    m_ChangedHierarchies.pop_back();
    // Has to come last: when h is itself the last entry, the lines above have just written its
    // position back into it.
    h.changeDispatchIndex = -1;
}

void TransformChangeDispatch::GetAndClearChangedAsBatchedJobs_Internal(TransformChangeSystemHandle handle,
                                                                       JobFunction job, void* userData,
                                                                       CompletionFunction completion)
{
    const size_t queued = m_ChangedHierarchies.size();
    if (queued == 0 || !IsValidHandle(handle))
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }

    BlockRange ranges[kMaximumBlockRangeCount];
    const bool haveWorkers = JobQueueCreated() && GetJobQueueThreadCount() > 0;
    const int rangeCount = haveWorkers ? ConfigureBlockRangesWithMinIndicesPerJob(ranges, int64_t(queued), 1)
                                       : ConfigureBlockRanges(ranges, int64_t(queued), 1);

    // One allocation holds the shared state followed by the per-job records. It must outlive every
    // job, so it is freed only after all fences are complete.
    const size_t size = sizeof(GatherShared) + sizeof(BatchJobDataSingle) * size_t(rangeCount);
    void* memory = TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16);
    GatherShared& shared = *new (memory) GatherShared();
    BatchJobDataSingle* singles =
        reinterpret_cast<BatchJobDataSingle*>(static_cast<char*>(memory) + sizeof(GatherShared));
    shared.handle = handle;
    shared.job = job;
    shared.userData = userData;
    shared.completion = completion;
    shared.queue = m_ChangedHierarchies.data();
    shared.unqueuedSystems = m_UnqueuedSystems;
    shared.rangeCount = rangeCount;
    for (int r = 0; r < rangeCount; ++r)
    {
        shared.ranges[r] = ranges[r];
        singles[r].shared = &shared;
        singles[r].range = r;
    }

    if (haveWorkers)
    {
        {
            JobBatchDispatcher dispatcher(kNormalJobPriority, JobBatchDispatcher::kKickNever);
            for (int r = 0; r < rangeCount; ++r)
                dispatcher.ScheduleJobDependsInternal(shared.fences[r], GatherRangeJob, &singles[r], JobFence());
            dispatcher.KickJobs();
        }
        for (int r = 0; r < rangeCount; ++r)
            CompleteFenceInternal(shared.fences[r]);
    }
    else
    {
        // Without workers the same ranges run one after another on the calling thread.
        for (int r = 0; r < rangeCount; ++r)
            GatherRangeJob(&singles[r]);
    }

    // Close the gaps the jobs left: the kept blocks sit at the front of each range, in order.
    size_t write = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        const size_t start = size_t(shared.ranges[r].startIndex);
        // For ranges 0 to 3 and 4 to 7 that kept 2 and 3 blocks, entries 4, 5 and 6 move to 2, 3
        // and 4, and the queue shrinks to 5.
        for (uint64_t k = 0; k < shared.kept[r]; ++k)
            m_ChangedHierarchies[write++] = m_ChangedHierarchies[start + k];
    }
    m_ChangedHierarchies.resize_uninitialized(write);
    // Replaces the -2 left by the jobs with real positions, which RemoveTransformHierarchy relies
    // on.
    for (size_t i = 0; i < write; ++i)
        m_ChangedHierarchies[i]->changeDispatchIndex = int32_t(i);

    // Called once the queue and its indices agree again.
    if (completion != nullptr)
        completion(userData);
    shared.~GatherShared();
    TAVLO_FREE(kMemTempJobAlloc, memory);
}

void TransformChangeDispatch::GetAndClearChangedTransforms(TransformChangeSystemHandle handle,
                                                           dynamic_array<TransformAccessReadOnly>& out)
{
    out.clear();
    if (!IsValidHandle(handle))
        return;
    const uint32_t bit = 1u << handle;
    // The capacity bounds a block's changed nodes as well as its live count does, and it sits in the
    // header the gather reads anyway: no extra cache line per queued block.
    size_t bound = 0;
    // The test must match the one in GatherRangeJob, since the copies into out are not bounds
    // checked. Two matching blocks of capacity 8 and 20 reserve 28 handles; if 3 nodes changed,
    // out is trimmed to 3 at the end.
    for (TransformHierarchy* h : m_ChangedHierarchies)
        if ((h->combinedSystemChanged & ~m_UnqueuedSystems) & bit)
            bound += h->capacity;
    out.resize_uninitialized(bound);
    GetChangedTransformsJobData data;
    data.output = out.data();
    data.counter.store(0, std::memory_order_relaxed);
    GetAndClearChangedAsBatchedJobs_Internal(handle, CopyChangedTransforms, &data, nullptr);
    out.resize_uninitialized(data.counter.load(std::memory_order_relaxed));
}

// Runs a full gather rather than stopping at the first hit, so the system's pending changes are
// consumed even though only their count is looked at.
bool TransformChangeDispatch::CheckAndClearChanged(TransformChangeSystemHandle handle)
{
    std::atomic<uint32_t> counter{0};
    GetAndClearChangedAsBatchedJobs_Internal(handle, CountChangedTransforms, &counter, nullptr);
    return counter.load(std::memory_order_relaxed) != 0;
}
