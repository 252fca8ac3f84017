#pragma once
// The worker side of a dual-thread allocator: several locked heaps, so that worker threads do not
// queue on one lock. A thread allocates from the heap it was given at its first request (the one
// with the fewest live threads; a thread's heap is the same in every set, and is given back when
// the thread ends). Any thread may resize or free any block: it goes back to the heap that holds
// it, found by asking the caller's heap, then the heap last seen allocating in the block's address
// range (a hint, always confirmed by that heap under its lock), then every other heap that holds
// memory. All calls are thread-safe. Statistics are the sums over the heaps; the peak is the sum
// of the heaps' peaks (an upper bound).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

namespace WorkerHeapDetail
{
// The heap the thread allocates from; -1 until its first request. (Plain thread storage: it has
// no initialiser to run, so reading it from other files needs no call.)
extern __thread int t_HeapIndex __attribute__((tls_model("initial-exec")));
}

class WorkerHeapAllocator : public BaseAllocator
{
public:
    using Heap = DynamicHeapAllocator<LowLevelAllocator>;
    static constexpr int kHeapCount = 16;

    // Every heap: pools of poolSize bytes, the split size, locking on, no bucket allocator.
    WorkerHeapAllocator(uint32_t poolSize, size_t splitLimit, const char* name);
    ~WorkerHeapAllocator() override;

    void* Allocate(size_t size, int alignment) override
    {
        const int index = CurrentHeapIndex();
        void* block = HeapAt(index)->Heap::Allocate(size, alignment);
        if (block != nullptr)
            NoteOwner(block, index);
        return block;
    }
    // A block of another thread's heap is resized by that heap (it stays there).
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    // 0 for a block that no heap holds.
    size_t GetPtrSize(const void* block) const override;
    bool CheckIntegrity() override;

    // TryDeallocate in two steps, for a caller that has another owner to ask in between: the
    // caller's heap and the hinted one, then the rest.
    bool TryDeallocateFromLikelyHeaps(void* block)
    {
        const int own = WorkerHeapDetail::t_HeapIndex;
        if (own >= 0 && HeapAt(own)->Heap::TryDeallocate(block))
            return true;
        return TryDeallocateFromHintedHeap(block, own);
    }
    bool TryDeallocateFromOtherHeaps(void* block);

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    int GetNumberOfAllocations() const override;

    // The owner hints are only hints: with them forgotten every lookup still finds the owner,
    // by asking every heap.
    void ForgetOwnerHints();

    // The heap the calling thread allocates from (given on the first call).
    static int CurrentHeapIndex()
    {
        const int index = WorkerHeapDetail::t_HeapIndex;
        return index >= 0 ? index : AssignHeap();
    }
    // Threads living now that were given the heap.
    static int GetThreadCountOfHeap(int index);
    const Heap& GetHeap(int index) const { return *HeapAt(index); }

private:
    static constexpr int kHintBits = 12;
    static constexpr uint8_t kNoHint = 0xFF;
    static constexpr size_t kHeapStride = (sizeof(Heap) + 63) & ~size_t(63);

    Heap* HeapAt(int index) const
    {
        return reinterpret_cast<Heap*>(const_cast<unsigned char*>(m_HeapStorage) + size_t(index) * kHeapStride);
    }
    static size_t HintSlot(const void* block)
    {
        const uintptr_t granule = reinterpret_cast<uintptr_t>(block) >> 20;
        return size_t(granule ^ (granule >> kHintBits)) & ((size_t(1) << kHintBits) - 1);
    }
    void NoteOwner(const void* block, int index)
    {
        std::atomic<uint8_t>& hint = m_Hints[HintSlot(block)];
        if (hint.load(std::memory_order_relaxed) != uint8_t(index))
            hint.store(uint8_t(index), std::memory_order_relaxed);
    }
    // The heap holding the block, or -1.
    int FindOwner(const void* block) const;
    // Gives the calling thread the heap the fewest live threads use.
    static int AssignHeap();
    bool TryDeallocateFromHintedHeap(void* block, int own);
    template<typename T, typename Read>
    T SumOverHeaps(Read read) const
    {
        T total = 0;
        for (int index = 0; index < kHeapCount; ++index)
            total += T(read(*HeapAt(index)));
        return total;
    }

    alignas(64) unsigned char m_HeapStorage[kHeapCount * kHeapStride];
    alignas(64) std::atomic<uint8_t> m_Hints[size_t(1) << kHintBits];
};
