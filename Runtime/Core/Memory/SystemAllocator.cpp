/*
 * Takes each block from the C library and records its address and size in one of several locked
 * hash tables; questions about a block are answered from that record, and a pointer without one is
 * never freed. Public calls first pick this allocator or one of its two parts, then work on that
 * one's tables. Until the destructor runs, a record goes in after its block is obtained and comes
 * out before the block is freed. No call holds two stripe locks at once.
 */
#include "Runtime/Core/Memory/SystemAllocator.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sched.h>

#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Marks in a record's address word. Zero must mean empty because Grow gets its table from calloc,
// and the tests for a live entry rely on both marks being the smallest values.
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kRemoved = 1;

// The leak checker of the sanitizer builds takes any word that holds an address for a reference to
// its block, so a record table that named every live block kept each one reachable, and no block an
// owner lost was ever reported. Where asked for, the records hold each address inverted: no
// address (nor either mark above), so a lost block is reported.
uintptr_t RecordMask(bool hideAddresses)
{
    return hideAddresses ? ~uintptr_t(0) : 0;
}

size_t HashOf(uintptr_t block)
{
    // The low four bits are dropped because they are the same for all 16-byte aligned blocks.
    // StripeOf uses the high bits of the product and the tables use the low ones, so the blocks of
    // one stripe still spread over its slots.
    return size_t((block >> 4) * 0x9E3779B97F4A7C15ull);
}

void* SystemAlignedAllocate(size_t size, int alignment)
{
    // malloc already gives 16-byte alignment on this platform.
    if (alignment <= 16)
        return malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, size_t(alignment), size) == 0 ? block : nullptr;
}
} // namespace

// Asked for by the process's environment: TAVLO_LEAK_CHECK_ENGINE_BLOCKS=1 (read once; the first
// allocators are made before main). Off by default: test programs and games still keep engine
// blocks to their exit that the leak checker would report.
bool SystemAllocator::HidesAddressesByDefault()
{
    static const bool s_Hide = []
    {
        const char* value = getenv("TAVLO_LEAK_CHECK_ENGINE_BLOCKS");
        return value != nullptr && strcmp(value, "1") == 0;
    }();
    return s_Hide;
}

void SystemAllocator::SpinLock::lock()
{
    for (int spins = 0;; ++spins)
    {
        // Waiting threads only read until the lock looks free, so they do not keep pulling the
        // cache line away from the holder. The acquire pairs with the release in unlock and makes
        // the last holder's table changes visible.
        if (!m_Locked.load(std::memory_order_relaxed) && !m_Locked.exchange(true, std::memory_order_acquire))
            return;
        if (spins < 64)
            __builtin_ia32_pause();
        else
            sched_yield();  // the holder may not be running (more threads than processors)
    }
}

SystemAllocator::SystemAllocator(const char* name) : SystemAllocator(name, HidesAddressesByDefault())
{
}

SystemAllocator::SystemAllocator(const char* name, bool hideAddresses)
    : BaseAllocator(name), m_RecordMask(RecordMask(hideAddresses))
{
}

uintptr_t SystemAllocator::RecordOf(const void* block) const
{
    return reinterpret_cast<uintptr_t>(block) ^ m_RecordMask;
}

SystemAllocator::~SystemAllocator()
{
    // Blocks still recorded are freed along with the tables. No lock is taken, so no other thread
    // may be using the allocator by now. The parts are not touched.
    for (Stripe& stripe : m_Stripes)
    {
        for (size_t i = 0; i < stripe.capacity; ++i)
        {
            if (stripe.entries[i].block > kRemoved)
                free(reinterpret_cast<void*>(stripe.entries[i].block ^ m_RecordMask));
        }
        free(stripe.entries);
    }
}

// Give both parts or neither: the other methods test only the first pointer. Set them before the
// first allocation and before other threads use the allocator, since the pointers are plain and
// OwnerOf would no longer find blocks recorded here.
void SystemAllocator::SetThreadParts(SystemAllocator* mainThreadPart, SystemAllocator* workerPart)
{
    m_MainThreadPart = mainThreadPart;
    m_WorkerPart = workerPart;
}

SystemAllocator* SystemAllocator::PartFor() const
{
    if (m_MainThreadPart == nullptr)
        return const_cast<SystemAllocator*>(this);
    return Thread::CurrentThreadIsMainThread() ? m_MainThreadPart : m_WorkerPart;
}

SystemAllocator* SystemAllocator::OwnerOf(const void* block) const
{
    size_t size;
    if (m_MainThreadPart == nullptr)
        return Find(block, size) ? const_cast<SystemAllocator*>(this) : nullptr;
    // With parts, every block lives in one of them.
    if (m_MainThreadPart->Find(block, size))
        return m_MainThreadPart;
    if (m_WorkerPart->Find(block, size))
        return m_WorkerPart;
    return nullptr;
}

bool SystemAllocator::ReleaseIfOwned(void* block)
{
    if (m_MainThreadPart == nullptr)
        return DeallocateOwn(block);
    // The part of the calling thread is the likelier owner.
    SystemAllocator* first = PartFor();
    SystemAllocator* second = first == m_MainThreadPart ? m_WorkerPart : m_MainThreadPart;
    // A block may be released by another thread than the one that allocated it, so a miss in the
    // first part is followed by a try in the other.
    return first->DeallocateOwn(block) || second->DeallocateOwn(block);
}

SystemAllocator::Stripe& SystemAllocator::StripeOf(uintptr_t block) const
{
    return m_Stripes[(HashOf(block) >> 59) & (kStripeCount - 1)];
}

bool SystemAllocator::Grow(Stripe& stripe)
{
    // Removed entries are dropped by the rehash; the table only doubles when live entries need it.
    size_t capacity = stripe.capacity == 0 ? 64 : stripe.capacity;
    // Leaves the table at most a quarter full, counting the entry to come. With 10 live entries,
    // 11 * 4 = 44 fits in 64 and the capacity stays; with 32, 33 * 4 = 132 takes it from 64
    // through 128 to 256.
    while ((stripe.live + 1) * 4 > capacity)
        capacity *= 2;
    // The record table comes from the C library directly: it must not recurse into the manager.
    Entry* entries = static_cast<Entry*>(calloc(capacity, sizeof(Entry)));
    if (entries == nullptr)
        return false;
    for (size_t i = 0; i < stripe.capacity; ++i)
    {
        const Entry& e = stripe.entries[i];
        if (e.block <= kRemoved)
            continue;
        size_t slot = HashOf(e.block) & (capacity - 1);
        while (entries[slot].block != kEmpty)
            slot = (slot + 1) & (capacity - 1);
        entries[slot] = e;
    }
    free(stripe.entries);
    stripe.entries = entries;
    stripe.capacity = capacity;
    stripe.used = stripe.live;
    return true;
}

bool SystemAllocator::Insert(void* block, size_t size)
{
    const uintptr_t key = RecordOf(block);
    Stripe& stripe = StripeOf(key);
    std::lock_guard<SpinLock> lock(stripe.lock);
    // Removed entries count here too: at most half the slots are ever used, so an empty one is
    // left to end each probe. At a capacity of 64, the 33rd used entry calls Grow.
    if ((stripe.used + 1) * 2 > stripe.capacity && !Grow(stripe))
        return false;
    // A new block cannot be recorded already, so the first removed entry may be reused.
    size_t slot = HashOf(key) & (stripe.capacity - 1);
    while (stripe.entries[slot].block > kRemoved)
        slot = (slot + 1) & (stripe.capacity - 1);
    if (stripe.entries[slot].block == kEmpty)
        ++stripe.used;
    stripe.entries[slot] = {key, size};
    ++stripe.live;
    stripe.bytes += size;
    return true;
}

bool SystemAllocator::Remove(void* block, size_t& size)
{
    const uintptr_t key = RecordOf(block);
    Stripe& stripe = StripeOf(key);
    std::lock_guard<SpinLock> lock(stripe.lock);
    if (stripe.capacity == 0)
        return false;
    for (size_t slot = HashOf(key) & (stripe.capacity - 1);; slot = (slot + 1) & (stripe.capacity - 1))
    {
        Entry& e = stripe.entries[slot];
        if (e.block == kEmpty)
            return false;
        if (e.block == key)
        {
            size = e.size;
            // Not set to empty, because entries that once probed past this slot would become
            // unreachable. For the same reason used is not lowered; Grow corrects it when it drops
            // the removed entries.
            e.block = kRemoved;
            --stripe.live;
            stripe.bytes -= e.size;
            return true;
        }
    }
}

bool SystemAllocator::Find(const void* block, size_t& size) const
{
    // Null and 1 are never blocks, and with a zero mask they would look like the two marks, so
    // they are turned away before the probe.
    if (reinterpret_cast<uintptr_t>(block) <= kRemoved)
        return false;
    const uintptr_t key = RecordOf(block);
    Stripe& stripe = StripeOf(key);
    std::lock_guard<SpinLock> lock(stripe.lock);
    if (stripe.capacity == 0)
        return false;
    for (size_t slot = HashOf(key) & (stripe.capacity - 1);; slot = (slot + 1) & (stripe.capacity - 1))
    {
        const Entry& e = stripe.entries[slot];
        if (e.block == kEmpty)
            return false;
        if (e.block == key)
        {
            size = e.size;
            return true;
        }
    }
}

void* SystemAllocator::AllocateOwn(size_t size, int alignment)
{
    void* block = SystemAlignedAllocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    if (!Insert(block, size))
    {
        // A block without a record could never be released through this allocator, so it goes back
        // at once.
        free(block);
        return nullptr;
    }
    return block;
}

void* SystemAllocator::ReallocateOwn(void* block, size_t size, int alignment)
{
    size_t oldSize = 0;
    if (!Find(block, oldSize))
        return nullptr;
    // Takes a new block even to shrink: realloc could give up the old address while its record
    // still names it. On failure the old block and its record stay as they were.
    void* moved = SystemAlignedAllocate(size, alignment);
    if (moved == nullptr || !Insert(moved, size))
    {
        free(moved);
        return nullptr;
    }
    memcpy(moved, block, oldSize < size ? oldSize : size);
    DeallocateOwn(block);
    return moved;
}

bool SystemAllocator::DeallocateOwn(void* block)
{
    size_t size = 0;
    // The record goes first: once freed, the address may be handed to another thread, whose Insert
    // would then meet the old record.
    if (!Remove(block, size))
        return false;
    free(block);
    return true;
}

void* SystemAllocator::Allocate(size_t size, int alignment)
{
    return PartFor()->AllocateOwn(size, alignment);
}

void* SystemAllocator::Reallocate(void* block, size_t size, int alignment)
{
    SystemAllocator* owner = OwnerOf(block);
    return owner != nullptr ? owner->ReallocateOwn(block, size, alignment) : nullptr;
}

void SystemAllocator::Deallocate(void* block)
{
    ReleaseIfOwned(block);
}

bool SystemAllocator::TryDeallocate(void* block)
{
    return ReleaseIfOwned(block);
}

bool SystemAllocator::Contains(const void* block) const
{
    return OwnerOf(block) != nullptr;
}

size_t SystemAllocator::GetPtrSize(const void* block) const
{
    SystemAllocator* owner = OwnerOf(block);
    size_t size = 0;
    if (owner != nullptr)
        owner->Find(block, size);
    return size;
}

bool SystemAllocator::CheckIntegrity()
{
    size_t live = 0;
    for (Stripe& stripe : m_Stripes)
    {
        std::lock_guard<SpinLock> lock(stripe.lock);
        size_t counted = 0;
        for (size_t i = 0; i < stripe.capacity; ++i)
            counted += stripe.entries[i].block > kRemoved;
        if (counted != stripe.live)
            return false;
        live += counted;
    }
    // The second total is taken after the stripe locks are released, so call this while no thread
    // allocates or frees here.
    return live == size_t(OwnCount());
}

size_t SystemAllocator::OwnBytes() const
{
    size_t total = 0;
    for (const Stripe& stripe : m_Stripes)
    {
        std::lock_guard<SpinLock> lock(stripe.lock);
        total += stripe.bytes;
    }
    return total;
}

int SystemAllocator::OwnCount() const
{
    size_t total = 0;
    for (const Stripe& stripe : m_Stripes)
    {
        std::lock_guard<SpinLock> lock(stripe.lock);
        total += stripe.live;
    }
    return int(total);
}

size_t SystemAllocator::SamplePeak() const
{
    const uint64_t now = OwnBytes();
    uint64_t peak = m_SampledPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as high. With peak 100 and now 150, success leaves the local peak at 100 and 150 is
    // returned; if another thread stored 200 first, 200 is returned.
    while (now > peak && !m_SampledPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed))
    {
    }
    return size_t(now > peak ? now : peak);
}

void SystemAllocator::FrameMaintenance(bool)
{
    SamplePeak();
    if (m_MainThreadPart != nullptr)
    {
        m_MainThreadPart->SamplePeak();
        m_WorkerPart->SamplePeak();
    }
}

size_t SystemAllocator::GetAllocatedMemorySize() const
{
    size_t total = OwnBytes();
    if (m_MainThreadPart != nullptr)
        total += m_MainThreadPart->GetAllocatedMemorySize() + m_WorkerPart->GetAllocatedMemorySize();
    return total;
}

size_t SystemAllocator::GetReservedMemorySize() const
{
    // The C library's own overhead is not visible; what the callers hold is what was taken.
    return GetAllocatedMemorySize();
}

size_t SystemAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = SamplePeak();
    // Adds peaks that may belong to different moments: 80 for one part and 60 for the other give
    // 140 even if they were never held together.
    if (m_MainThreadPart != nullptr)
        total += m_MainThreadPart->GetPeakAllocatedMemorySize() + m_WorkerPart->GetPeakAllocatedMemorySize();
    return total;
}

size_t SystemAllocator::GetBookKeepingMemorySize() const
{
    size_t total = 0;
    for (const Stripe& stripe : m_Stripes)
    {
        std::lock_guard<SpinLock> lock(stripe.lock);
        total += stripe.capacity * sizeof(Entry);
    }
    if (m_MainThreadPart != nullptr)
        total += m_MainThreadPart->GetBookKeepingMemorySize() + m_WorkerPart->GetBookKeepingMemorySize();
    return total;
}

int SystemAllocator::GetNumberOfAllocations() const
{
    int total = OwnCount();
    if (m_MainThreadPart != nullptr)
        total += m_MainThreadPart->GetNumberOfAllocations() + m_WorkerPart->GetNumberOfAllocations();
    return total;
}
