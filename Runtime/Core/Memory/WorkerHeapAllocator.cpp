/*
 * Spreads allocation over a fixed array of heaps and finds the right one again when a block is
 * resized, queried or freed. AssignHeap binds a thread to one heap index, kept in thread storage
 * and counted in a process-wide table that every allocator object shares. Lookups go from the
 * cheapest guess to a full scan. The hint table only shortens that path, so its relaxed, racy
 * updates can cost time but never name a wrong owner.
 */
#include "Runtime/Core/Memory/WorkerHeapAllocator.h"

#include <climits>
#include <new>

namespace
{
std::atomic<int> s_ThreadsOnHeap[WorkerHeapAllocator::kHeapCount];

// Gives the thread's heap back when the thread ends, so that later threads spread over the heaps
// that live threads use least.
struct HeapLease
{
    // Stays -1 in a thread that never allocated, so its end takes nothing off the counts.
    int index = -1;
    ~HeapLease()
    {
        if (index >= 0)
            s_ThreadsOnHeap[index].fetch_sub(1, std::memory_order_relaxed);
    }
};
thread_local HeapLease t_HeapLease;
} // namespace

// The initial-exec model reads this at a fixed offset from the thread pointer. It is kept apart
// from the lease, whose destructor makes each access costlier.
__thread int WorkerHeapDetail::t_HeapIndex __attribute__((tls_model("initial-exec"))) = -1;
using WorkerHeapDetail::t_HeapIndex;

// Ties go to the lowest index: counts of 2, 1, 1 choose heap 1. Scan and increment are separate
// steps, so two threads starting together may pick the same heap; the counts stay exact and only
// the balance suffers.
int WorkerHeapAllocator::AssignHeap()
{
    int chosen = 0;
    int fewest = INT_MAX;
    for (int index = 0; index < WorkerHeapAllocator::kHeapCount; ++index)
    {
        const int threads = s_ThreadsOnHeap[index].load(std::memory_order_relaxed);
        if (threads < fewest)
        {
            fewest = threads;
            chosen = index;
        }
    }
    s_ThreadsOnHeap[chosen].fetch_add(1, std::memory_order_relaxed);
    t_HeapLease.index = chosen;
    t_HeapIndex = chosen;
    return chosen;
}

int WorkerHeapAllocator::GetThreadCountOfHeap(int index)
{
    return index >= 0 && index < kHeapCount ? s_ThreadsOnHeap[index].load(std::memory_order_relaxed) : 0;
}

WorkerHeapAllocator::WorkerHeapAllocator(uint32_t poolSize, size_t splitLimit, const char* name) : BaseAllocator(name)
{
    for (int index = 0; index < kHeapCount; ++index)
        new (HeapAt(index)) Heap(poolSize, splitLimit, true, nullptr, name);
    // Zeroed hints would all name heap 0; kNoHint lies outside the heap indices.
    ForgetOwnerHints();
}

void WorkerHeapAllocator::ForgetOwnerHints()
{
    for (std::atomic<uint8_t>& hint : m_Hints)
        hint.store(kNoHint, std::memory_order_relaxed);
}

WorkerHeapAllocator::~WorkerHeapAllocator()
{
    // The heaps were built by placement new in member storage, so their destructors must be called
    // by hand.
    for (int index = 0; index < kHeapCount; ++index)
        HeapAt(index)->~Heap();
}

int WorkerHeapAllocator::FindOwner(const void* block) const
{
    const int own = t_HeapIndex;
    if (own >= 0 && HeapAt(own)->Heap::Contains(block))
        return own;
    const int hinted = m_Hints[HintSlot(block)].load(std::memory_order_relaxed);
    // kNoHint must be ruled out first, since HeapAt would turn it into an address past the
    // storage. Distant blocks can share a slot: addresses 0x100000 and 0x100000000 both map to
    // slot 1, hence the Contains check.
    if (hinted != kNoHint && hinted != own && HeapAt(hinted)->Heap::Contains(block))
        return hinted;
    for (int index = 0; index < kHeapCount; ++index)
    {
        // A heap that holds no memory holds no block (its counts change under its lock before
        // a block is handed out, and the caller got the block after that).
        if (index == own || index == hinted || HeapAt(index)->Heap::GetReservedMemorySize() == 0)
            continue;
        if (HeapAt(index)->Heap::Contains(block))
            return index;
    }
    return -1;
}

void* WorkerHeapAllocator::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    const int owner = FindOwner(block);
    // Null here means that no heap holds the block, and nothing was changed.
    if (owner < 0)
        return nullptr;
    void* moved = HeapAt(owner)->Heap::Reallocate(block, size, alignment);
    // The resized block may lie in another 1 MiB range, which has its own hint slot.
    if (moved != nullptr)
        NoteOwner(moved, owner);
    return moved;
}

bool WorkerHeapAllocator::TryDeallocateFromHintedHeap(void* block, int own)
{
    const int hinted = m_Hints[HintSlot(block)].load(std::memory_order_relaxed);
    return hinted != kNoHint && hinted != own && HeapAt(hinted)->Heap::TryDeallocate(block);
}

bool WorkerHeapAllocator::TryDeallocateFromOtherHeaps(void* block)
{
    // The hint may have changed since the likely heaps were asked, so only the caller's own heap
    // is passed over here.
    const int own = t_HeapIndex;
    for (int index = 0; index < kHeapCount; ++index)
    {
        if (index == own || HeapAt(index)->Heap::GetReservedMemorySize() == 0)
            continue;
        if (HeapAt(index)->Heap::TryDeallocate(block))
        {
            // The block is already freed; only its address is used, so that the next free in this
            // range finds the heap by its hint.
            NoteOwner(block, index);
            return true;
        }
    }
    return false;
}

bool WorkerHeapAllocator::TryDeallocate(void* block)
{
    // Null counts as handled, so a caller does not go on to ask another owner.
    if (block == nullptr)
        return true;
    return TryDeallocateFromLikelyHeaps(block) || TryDeallocateFromOtherHeaps(block);
}

void WorkerHeapAllocator::Deallocate(void* block)
{
    TryDeallocate(block);
}

bool WorkerHeapAllocator::Contains(const void* block) const
{
    return FindOwner(block) >= 0;
}

size_t WorkerHeapAllocator::GetPtrSize(const void* block) const
{
    const int owner = FindOwner(block);
    return owner >= 0 ? HeapAt(owner)->Heap::GetPtrSize(block) : 0;
}

bool WorkerHeapAllocator::CheckIntegrity()
{
    bool intact = true;
    // The call stands left of the && so that every heap is checked even after one has failed.
    for (int index = 0; index < kHeapCount; ++index)
        intact = HeapAt(index)->Heap::CheckIntegrity() && intact;
    return intact;
}

size_t WorkerHeapAllocator::GetAllocatedMemorySize() const
{
    return SumOverHeaps<size_t>([](const Heap& heap) { return heap.Heap::GetAllocatedMemorySize(); });
}

size_t WorkerHeapAllocator::GetReservedMemorySize() const
{
    return SumOverHeaps<size_t>([](const Heap& heap) { return heap.Heap::GetReservedMemorySize(); });
}

size_t WorkerHeapAllocator::GetBookKeepingMemorySize() const
{
    return SumOverHeaps<size_t>([](const Heap& heap) { return heap.Heap::GetBookKeepingMemorySize(); });
}

size_t WorkerHeapAllocator::GetPeakAllocatedMemorySize() const
{
    // Peaks of 10 and 20 bytes reached at different times give 30.
    return SumOverHeaps<size_t>([](const Heap& heap) { return heap.Heap::GetPeakAllocatedMemorySize(); });
}

int WorkerHeapAllocator::GetNumberOfAllocations() const
{
    return SumOverHeaps<int>([](const Heap& heap) { return heap.Heap::GetNumberOfAllocations(); });
}
