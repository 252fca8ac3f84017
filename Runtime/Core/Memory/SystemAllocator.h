#pragma once
// Allocator over the system's malloc that knows exactly which blocks are its own: every live block
// is recorded in a hash set striped over several locks, so Contains never guesses and never reads
// memory outside its blocks. It serves the memory manager's slots in the sanitizer builds (the
// sanitizers then see every block) and until the engine's own heaps exist.
//
// An allocator may be given a main-thread part and a worker part: it then serves the main thread
// from the first and every other thread from the second, and answers for the blocks of both.
// All operations are thread-safe.
#include <cstddef>
#include <cstdint>
#include <atomic>

#include "Runtime/Core/Memory/BaseAllocator.h"

// Internal helpers are not exported, so calls inside the engine library bind directly and inline.
#define TAVLO_INTERNAL __attribute__((visibility("hidden")))

class SystemAllocator : public BaseAllocator
{
public:
    explicit SystemAllocator(const char* name);
    // hideAddresses: the records keep each block's address inverted, so that the leak checker of
    // the sanitizer builds still reports a block whose owner lost it; the first form takes the
    // process's choice (HidesAddressesByDefault: TAVLO_LEAK_CHECK_ENGINE_BLOCKS=1 in its environment).
    SystemAllocator(const char* name, bool hideAddresses);
    static bool HidesAddressesByDefault();
    ~SystemAllocator() override;

    void SetThreadParts(SystemAllocator* mainThreadPart, SystemAllocator* workerPart);

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;
    bool CheckIntegrity() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    int GetNumberOfAllocations() const override;
    void FrameMaintenance(bool cleanup) override;

private:
    struct Entry
    {
        uintptr_t block;  // 0 empty, 1 removed
        size_t size;
    };
    // A short spin lock: the critical sections are a few probes, and a sleeping lock made
    // contended threads pay for system calls.
    class SpinLock
    {
    public:
        TAVLO_INTERNAL void lock();
        void unlock() { m_Locked.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> m_Locked{false};
    };
    struct alignas(64) Stripe
    {
        mutable SpinLock lock;
        Entry* entries = nullptr;
        size_t capacity = 0;  // a power of two
        size_t used = 0;      // live plus removed entries
        size_t live = 0;
        size_t bytes = 0;     // sizes of the live blocks
    };
    static constexpr int kStripeCount = 64;

    TAVLO_INTERNAL SystemAllocator* PartFor() const;
    TAVLO_INTERNAL SystemAllocator* OwnerOf(const void* block) const;
    // Releases the block when it is recorded here or in a part; false otherwise.
    TAVLO_INTERNAL bool ReleaseIfOwned(void* block);
    TAVLO_INTERNAL uintptr_t RecordOf(const void* block) const;
    TAVLO_INTERNAL Stripe& StripeOf(uintptr_t block) const;
    TAVLO_INTERNAL bool Insert(void* block, size_t size);
    // Removes the record; false when the block is not ours. The size is returned in size.
    TAVLO_INTERNAL bool Remove(void* block, size_t& size);
    TAVLO_INTERNAL bool Find(const void* block, size_t& size) const;
    static TAVLO_INTERNAL bool Grow(Stripe& stripe);

    TAVLO_INTERNAL void* AllocateOwn(size_t size, int alignment);
    TAVLO_INTERNAL void* ReallocateOwn(void* block, size_t size, int alignment);
    TAVLO_INTERNAL bool DeallocateOwn(void* block);

    // Statistics live in the stripes (a shared counter made every thread contend for it); the
    // peak is sampled whenever statistics are read and at frame maintenance.
    TAVLO_INTERNAL size_t OwnBytes() const;
    TAVLO_INTERNAL int OwnCount() const;
    TAVLO_INTERNAL size_t SamplePeak() const;

    mutable std::atomic<uint64_t> m_SampledPeak{0};
    const uintptr_t m_RecordMask;
    SystemAllocator* m_MainThreadPart = nullptr;
    SystemAllocator* m_WorkerPart = nullptr;
    mutable Stripe m_Stripes[kStripeCount];
};
