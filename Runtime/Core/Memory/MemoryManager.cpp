#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DebugAllocator.h"
#include "Runtime/Core/Memory/DualThreadAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/SystemAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Memory/WorkerHeapAllocator.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef ENGINE_SYSTEM_ALLOCATOR
#define ENGINE_SYSTEM_ALLOCATOR 0
#endif

namespace
{
const char* const _MemLabelName[kMemLabelCount] = {
#define TAVLO_MEM_LABEL_NAME(name) #name,
    TAVLO_MEM_LABELS(TAVLO_MEM_LABEL_NAME)
#undef TAVLO_MEM_LABEL_NAME
};

// The manager and the allocator objects of the set-up live here, never on the heap they build.
// Nothing is returned to the area; running past its end traps at once.
constexpr size_t kStaticAreaSize = 256 * 1024;
alignas(64) unsigned char s_StaticArea[kStaticAreaSize];
size_t s_StaticAreaUsed = 0;

// The system allocator under the heaps keeps what it is given back: glibc otherwise returns the
// top of its heap to the system once more than 128 KiB of it is free (raised only after a mapped
// block is freed), so every large temporary array, such as the unused-asset collection's tens of
// megabytes, is faulted in page by page again on its next use. These are the limits glibc's own
// adjustment works up to for large blocks (32 MiB and above are mapped), with room above them for
// the temporaries of one collection to stay.
constexpr int kSystemMapThreshold = 32 * 1024 * 1024;
constexpr int kSystemTrimThreshold = 128 * 1024 * 1024;
// glibc reserves 64 MiB of address space for every further arena, and gives each thread that
// calls malloc one of its own up to eight per processor: the job workers, the GL driver's
// rasterizer threads and the managed runtime's threads took 31 of them (about 2 GB) on 15
// processors, so a windowed player could not start under a 2.5 GB address-space limit. The
// engine's own heaps serve the hot paths, so a few arenas are enough for what reaches malloc.
constexpr int kSystemArenaLimit = 8;

void ConfigureSystemAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kSystemMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kSystemTrimThreshold);
    // A limit the user set (MALLOC_ARENA_MAX, or the tunable) stays.
    const char* tunables = getenv("GLIBC_TUNABLES");
    if (getenv("MALLOC_ARENA_MAX") == nullptr && (tunables == nullptr || strstr(tunables, "arena_max") == nullptr))
        mallopt(M_ARENA_MAX, kSystemArenaLimit);
#endif
}

void* GetPreallocatedMemory(size_t size, size_t alignment)
{
    s_StaticAreaUsed = (s_StaticAreaUsed + alignment - 1) & ~(alignment - 1);
    size = (size + 15) & ~size_t(15);
    if (s_StaticAreaUsed + size > kStaticAreaSize)
        __builtin_trap();
    void* piece = s_StaticArea + s_StaticAreaUsed;
    s_StaticAreaUsed += size;
    return piece;
}

template<typename T, typename... Args>
T* NewInStaticArea(Args&&... args)
{
    return new (GetPreallocatedMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16)) T(std::forward<Args>(args)...);
}

// In the sanitizer builds (ENGINE_SYSTEM_ALLOCATOR) every heap of the set-up is served by the
// system allocator (with exact ownership), so that the sanitizers see each block.
SystemAllocator* CreateHeapAllocator(const char* name)
{
    return NewInStaticArea<SystemAllocator>(name);
}

using HeapAllocator = DynamicHeapAllocator<LowLevelAllocator>;

HeapAllocator* CreateDynamicHeap(const char* name, uint32_t poolSize, size_t splitSize, bool useLocking)
{
    return NewInStaticArea<HeapAllocator>(poolSize, splitSize, useLocking, nullptr, name);
}

// The thread temporary allocator while no thread has a stack allocator: it serves nothing, so
// TempAlloc requests go on to TempOverflow, and it owns no block.
class NoStackTempAllocator : public BaseAllocator
{
public:
    explicit NoStackTempAllocator(const char* name) : BaseAllocator(name) {}
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    bool TryDeallocate(void*) override { return false; }
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

int NormaliseAlignment(int alignment)
{
    if (alignment < 1)
        alignment = 1;
    return ((alignment - 1) | 15) + 1;
}

bool IsOverflowing(size_t size, int alignment, AllocateOptions options)
{
    if (size_t(alignment) + 65536 <= SIZE_MAX - size)
        return false;
    DebugStringToFile("Overflow in memory allocator.", 0, "", __LINE__,
                      (options & kAllocateOptionMayFail) ? kLogModeWarning : kLogModeFailedCheck);
    return true;
}

bool IsCustomLabel(MemLabelIdentifier label)
{
    return label >= kMemFirstCustomLabel && int(label) < int(kMemFirstCustomLabel) + kMaxCustomAllocators;
}

void LogUnknownLabel(MemLabelIdentifier label)
{
    char message[96];
    snprintf(message, sizeof(message), "Memory label %d has no allocator", int(label));
    ErrorString(message);
}
}

namespace
{
MemoryManager* s_ManagerInstance = nullptr;

__attribute__((noinline)) MemoryManager& CreateManager()
{
    static MemoryManager* const s_Manager = NewInStaticArea<MemoryManager>();
    __atomic_store_n(&s_ManagerInstance, s_Manager, __ATOMIC_RELEASE);
    return *s_Manager;
}

// The entry points of this file reach the manager without a call.
__attribute__((always_inline)) inline MemoryManager& Manager()
{
    MemoryManager* manager = __atomic_load_n(&s_ManagerInstance, __ATOMIC_ACQUIRE);
    return manager != nullptr ? *manager : CreateManager();
}
}

MemoryManager& GetMemoryManager()
{
    return Manager();
}

bool ValidateAllocatorIntegrity(MemLabelIdentifier label)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(label);
    return allocator == nullptr || allocator->CheckIntegrity();
}

MemoryManager::MemoryManager()
{
    ConfigureSystemAllocator();
    // 1 MiB pools, no split, locked, no bucket allocator.
    if (ENGINE_SYSTEM_ALLOCATOR)
        m_FallbackAllocator = CreateHeapAllocator("ALLOC_FALLBACK");
    else
        m_FallbackAllocator = CreateDynamicHeap("ALLOC_FALLBACK", 1024 * 1024, 0, true);
    for (int slot = 0; slot < kMaxCustomAllocators; ++slot)
        m_CustomAllocators[slot] = uintptr_t(slot + 1);
    m_NextFreeCustomAllocatorIndex = 0;
    for (BaseAllocator*& allocator : m_LabelMap)
        allocator = m_FallbackAllocator;
}

void MemoryManager::StaticInitialize()
{
    GetMemoryManager().ThreadInitialize(1024 * 1024);
}

void MemoryManager::ThreadInitialize(size_t tempSize)
{
    if (Thread::CurrentThreadIsMainThread() && !m_IsInitialized)
        InitializeMainThreadAllocators();
    // Without stacks (debug allocator, sanitizer builds) TempAlloc overflows to TempOverflow.
    if (m_IsDebugAllocatorInUse || ENGINE_SYSTEM_ALLOCATOR || m_ThreadTempAllocator == nullptr ||
        m_ThreadTempAllocator->IsAssigned())
        return;
    const MemLabelIdentifier overflow = Thread::CurrentThreadIsMainThread() ? kMemTempJobAlloc : kMemTempOverflow;
    StackAllocator* stack = TAVLO_NEW(StackAllocator, kMemManager)(tempSize, overflow, "ALLOC_TEMP_THREAD");
    if (stack != nullptr)
        m_ThreadTempAllocator->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!Thread::CurrentThreadIsMainThread() && m_BucketAllocator != nullptr)
        m_BucketAllocator->ThreadCleanup();
    // The main thread never tears the manager down: it lives until the process ends.
}

void MemoryManager::AddListedAllocator(BaseAllocator* allocator, BaseAllocator* mainHeap, BaseAllocator* workerHeap)
{
    if (m_NumAllocators >= kMaxAllocators)
        __builtin_trap();
    m_MainAllocators[m_NumAllocators] = mainHeap;
    m_ThreadAllocators[m_NumAllocators] = workerHeap;
    m_Allocators[m_NumAllocators++] = allocator;
}

void MemoryManager::InitializeMainThreadAllocators()
{
    if (HasARGV("debugallocator"))
    {
        InitializeDebugAllocator();
        m_IsDebugAllocatorInUse = true;
    }
    else if (!m_IsDebugAllocatorInUse)
        InitializeDefaultAllocators();
    if (m_IsDebugAllocatorInUse || ENGINE_SYSTEM_ALLOCATOR)
        m_ThreadTempAllocator = NewInStaticArea<NoStackTempAllocator>("ALLOC_TEMP_THREAD");
    else
        m_ThreadTempAllocator = NewInStaticArea<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m_HasStacks = !m_IsDebugAllocatorInUse && !ENGINE_SYSTEM_ALLOCATOR;
    m_LabelMap[kMemTempAlloc] = m_ThreadTempAllocator;
    AddListedAllocator(m_ThreadTempAllocator);
    MapSmallBlockLabels();
    m_IsInitialized = true;
    __atomic_store_n(&m_IsActive, true, __ATOMIC_RELEASE);
}

void MemoryManager::InitializeDefaultAllocators()
{
    struct DualSetup
    {
        const char* mainName;
        const char* workerName;
        const char* name;
    };
    // Slot order: 0 default, 1 job temporaries, 2 graphics, 3 cache objects, 4 type trees, 5 profiler.
    const DualSetup duals[] = {
        {"ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD", "ALLOC_DEFAULT"},
        {nullptr, nullptr, "ALLOC_TEMP_JOB"},
        {"ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD", "ALLOC_GFX"},
        {"ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD", "ALLOC_CACHEOBJECTS"},
        {"ALLOC_TYPETREE_MAIN", "ALLOC_TYPETREE_THREAD", "ALLOC_TYPETREE"},
        {"ALLOC_PROFILER_MAIN", "ALLOC_PROFILER_THREAD", "ALLOC_PROFILER"},
    };
    if (!ENGINE_SYSTEM_ALLOCATOR)
    {
        InitializeEngineHeaps();
        return;
    }
    for (const DualSetup& setup : duals)
    {
        if (setup.mainName == nullptr)
        {
            AddListedAllocator(CreateHeapAllocator(setup.name));
            continue;
        }
        SystemAllocator* mainHeap = CreateHeapAllocator(setup.mainName);
        SystemAllocator* workerHeap = CreateHeapAllocator(setup.workerName);
        SystemAllocator* dual = CreateHeapAllocator(setup.name);
        dual->SetThreadParts(mainHeap, workerHeap);
        AddListedAllocator(dual, mainHeap, workerHeap);
    }

    MapDefaultLabels();
}

void MemoryManager::InitializeEngineHeaps()
{
    using DualAllocator = DualThreadAllocator<HeapAllocator>;
    BucketAllocator* bucket = NewInStaticArea<BucketAllocator>("ALLOC_BUCKET", 16, 8, 4 * 1024 * 1024, 1);
    m_BucketAllocator = bucket;
    struct DualSetup
    {
        const char* mainName;
        uint32_t mainPool;
        const char* workerName;
        uint32_t workerPool;
        size_t split;
        const char* name;
    };
    constexpr uint32_t kMiB = 1024 * 1024;
    const DualSetup duals[] = {
        {"ALLOC_DEFAULT_MAIN", 4 * kMiB, "ALLOC_DEFAULT_THREAD", kMiB, 1024, "ALLOC_DEFAULT"},
        {nullptr, 0, nullptr, 0, 0, "ALLOC_TEMP_JOB"},
        {"ALLOC_GFX_MAIN", 4 * kMiB, "ALLOC_GFX_THREAD", kMiB, 0, "ALLOC_GFX"},
        {"ALLOC_CACHEOBJECTS_MAIN", 8 * kMiB, "ALLOC_CACHEOBJECTS_THREAD", 2 * kMiB, 0, "ALLOC_CACHEOBJECTS"},
        {"ALLOC_TYPETREE_MAIN", 4 * kMiB, "ALLOC_TYPETREE_THREAD", kMiB, 0, "ALLOC_TYPETREE"},
        {"ALLOC_PROFILER_MAIN", 4 * kMiB, "ALLOC_PROFILER_THREAD", 4 * kMiB, 0, "ALLOC_PROFILER"},
    };
    for (const DualSetup& setup : duals)
    {
        if (setup.mainName == nullptr)
        {
            AddListedAllocator(NewInStaticArea<ThreadsafeLinearAllocator>(int(kMiB), 64, setup.name));
            continue;
        }
        HeapAllocator* mainHeap = CreateDynamicHeap(setup.mainName, setup.mainPool, setup.split, false);
        // Workers spread over several locked heaps rather than queueing on one.
        WorkerHeapAllocator* workerHeap =
            NewInStaticArea<WorkerHeapAllocator>(setup.workerPool, setup.split, setup.workerName);
        AddListedAllocator(NewInStaticArea<DualAllocator>(setup.name, bucket, mainHeap, workerHeap), mainHeap, workerHeap);
    }
    MapDefaultLabels();

    // Every dual-thread allocator here tries the bucket allocator first for small blocks; the
    // routing may as well go there directly.
    bucket->EnableThreadCaches();
    m_SmallBlocks = bucket;
    m_SmallBlockLimit = bucket->GetMaxBucketSize();
}

void MemoryManager::MapSmallBlockLabels()
{
    for (int label = 0; label < kMemLabelCount; ++label)
    {
        m_LabelUsesBuckets[label] = false;
        m_LabelHeaps[label] = nullptr;
        // Only the engine heaps' set-up has a bucket allocator; its listed allocators with a main
        // heap are its dual-thread allocators.
        for (int i = 0; m_SmallBlocks != nullptr && m_SmallBlockLimit > 0 && i < m_NumAllocators; ++i)
        {
            if (m_LabelMap[label] == m_Allocators[i] && m_MainAllocators[i] != nullptr)
            {
                m_LabelUsesBuckets[label] = true;
                m_LabelHeaps[label] = static_cast<DualThreadAllocator<HeapAllocator>*>(m_Allocators[i]);
            }
        }
    }
}

void MemoryManager::MapDefaultLabels()
{
    for (BaseAllocator*& allocator : m_LabelMap)
        allocator = m_Allocators[0];
    m_LabelMap[kMemTempJobAlloc] = m_Allocators[1];
    m_LabelMap[kMemThread] = m_ThreadAllocators[0];
    for (MemLabelIdentifier label :
         {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_LabelMap[label] = m_Allocators[2];
    m_LabelMap[kMemGfxThread] = m_ThreadAllocators[2];
    for (MemLabelIdentifier label : {kMemTextureCache, kMemSerialization, kMemFile})
        m_LabelMap[label] = m_Allocators[3];
    m_LabelMap[kMemTypeTree] = m_Allocators[4];
    for (MemLabelIdentifier label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelMap[label] = m_Allocators[5];
}

void MemoryManager::InitializeDebugAllocator()
{
    // The first value of the option picks the protection mode: '0' or '1', anything else 2.
    const std::string value = GetFirstValueForARGV("debugallocator");
    m_DebugAllocatorMode = value.empty() ? 2 : value[0] == '0' ? 0 : value[0] == '1' ? 1 : 2;
    DebugAllocator* debug = NewInStaticArea<DebugAllocator>("ALLOC_DEBUG");
    debug->SetBufferOverrunProtectionMode(m_DebugAllocatorMode);
    AddListedAllocator(debug);
    for (BaseAllocator*& allocator : m_LabelMap)
        allocator = debug;
}

BaseAllocator* MemoryManager::AllocatorForLabel(MemLabelIdentifier label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelMap[label];
    return IsCustomLabel(label) ? GetCustomAllocator(label) : nullptr;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelIdentifier label)
{
    return AllocatorForLabel(label);
}

inline __attribute__((always_inline)) void* MemoryManager::AllocateShortcut(size_t size, int alignment,
                                                                          MemLabelIdentifier label)
{
    // The common requests take a shortcut that ends where the routing would: blocks of labels
    // whose allocator is a dual-thread allocator (small ones from the bucket allocator, the rest
    // from its heaps), and TempAlloc blocks that fit the calling thread's stack. Anything else, and
    // anything the shortcut cannot serve, is routed.
    if (alignment > 16 || uint32_t(label) >= uint32_t(kMemLabelCount) || !__atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
        return nullptr;
    const size_t request = size == 0 ? 1 : size;
    if (m_LabelUsesBuckets[label])
    {
        if (request <= m_SmallBlockLimit)
            return m_SmallBlocks->AllocateSmall(request);
        // Sizes near the overflow limit are left to the routing, which reports them.
        return request < (size_t(1) << 40) ? m_LabelHeaps[label]->AllocateFromHeaps(request, 16) : nullptr;
    }
    if (label == kMemTempAlloc && m_HasStacks)
    {
        if (StackAllocator* stack = static_cast<StackAllocator*>(TLSDetail::t_UniqueThreadAllocator))
            return stack->AllocateInRegion(request, 16);
    }
    return nullptr;
}

inline __attribute__((always_inline)) bool MemoryManager::DeallocateShortcut(void* block, MemLabelIdentifier label)
{
    // The shortcuts of allocation, in reverse: a block of a dual-thread allocator's label, or the
    // top of the calling thread's stack.
    if (uint32_t(label) >= uint32_t(kMemLabelCount) || !__atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
        return false;
    if (m_LabelUsesBuckets[label])
        return m_SmallBlocks->TryDeallocateSmall(block) || (block != nullptr && m_LabelHeaps[label]->TryDeallocateFromHeaps(block));
    if (label == kMemTempAlloc && m_HasStacks)
    {
        StackAllocator* stack = static_cast<StackAllocator*>(TLSDetail::t_UniqueThreadAllocator);
        return stack != nullptr && stack->ReleaseTop(block);
    }
    return false;
}

void* MemoryManager::Allocate(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options,
                              const char* file, int line)
{
    if (void* block = AllocateShortcut(size, alignment, label))
        return block;
    return AllocateRouted(size, alignment, label, options, file, line);
}

__attribute__((noinline)) void* MemoryManager::AllocateRouted(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options,
                                    const char* file, int line)
{
    for (;;)
    {
        if (size == 0)
            size = 1;
        alignment = NormaliseAlignment(alignment);
        if (IsOverflowing(size, alignment, options))
            return nullptr;
        if (!__atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
        {
            if (label >= 0 && label <= kMemTempOverflow)
                __atomic_add_fetch(&m_EarlyTempAllocationCount, 1, __ATOMIC_RELAXED);
            return m_FallbackAllocator->Allocate(size, alignment);
        }
        if (label == kMemTempAlloc)
        {
            if (void* block = m_ThreadTempAllocator->Allocate(size, alignment))
                return block;
            label = kMemTempOverflow;  // this thread has no stack allocator
            continue;
        }
        BaseAllocator* allocator = AllocatorForLabel(label);
        if (allocator == nullptr)
        {
            LogUnknownLabel(label);
            return nullptr;
        }
        if (void* block = allocator->Allocate(size, alignment))
            return block;
        if ((options & kAllocateOptionMayFail) == 0)
            OutOfMemoryError(size, alignment, label, line, file);
        return nullptr;
    }
}

void* MemoryManager::Reallocate(void* block, size_t size, int alignment, MemLabelIdentifier label,
                                AllocateOptions options, const char* file, int line)
{
    for (;;)
    {
        if (block == nullptr)
            return Allocate(size, alignment, label, options, file, line);
        if (size == 0)
        {
            Deallocate(block, label);
            return nullptr;
        }
        alignment = NormaliseAlignment(alignment);
        if (IsOverflowing(size, alignment, options))
            return nullptr;
        if (!__atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
            return m_FallbackAllocator->Reallocate(block, size, alignment);

        // The temporary allocators resize their own blocks and pass what they handed on to
        // TempOverflow to its allocator themselves. They are not asked whether they own the block
        // first: an overflow block is owned by TempOverflow's allocator, which may not recognise it
        // (a job block overflows from inside a larger reservation), yet the temporary allocator
        // resizes it correctly.
        if (label >= 0 && label <= kMemTempOverflow)
        {
            BaseAllocator* temporary = label == kMemTempAlloc ? m_ThreadTempAllocator : AllocatorForLabel(label);
            if (void* moved = temporary->Reallocate(block, size, alignment))
                return moved;
            if (label != kMemTempOverflow)
            {
                label = kMemTempOverflow;
                continue;
            }
            if ((options & kAllocateOptionMayFail) == 0)
                OutOfMemoryError(size, alignment, label, line, file);
            return nullptr;
        }

        BaseAllocator* allocator = AllocatorForLabel(label);
        if (allocator == nullptr)
        {
            LogUnknownLabel(label);
            return nullptr;
        }
        // Only an allocator that owns the block may resize it; anything else moves it below.
        if (allocator->Contains(block))
        {
            if (void* moved = allocator->Reallocate(block, size, alignment))
                return moved;
            if ((options & kAllocateOptionMayFail) == 0)
                OutOfMemoryError(size, alignment, label, line, file);
            return nullptr;
        }

        // The block was obtained under another label: move it into this label's allocator.
        BaseAllocator* owner = GetAllocatorContainingPtr(block);
        if (owner == nullptr)
        {
            ErrorString("Reallocating a block that no allocator owns");
            return nullptr;
        }
        void* moved = Allocate(size, alignment, label, options, file, line);
        if (moved == nullptr)
            return nullptr;  // the old block stays as it was
        const size_t oldSize = owner->GetPtrSize(block);
        memcpy(moved, block, oldSize < size ? oldSize : size);
        owner->Deallocate(block);
        return moved;
    }
}

void MemoryManager::Deallocate(void* block, MemLabelIdentifier label)
{
    if (!DeallocateShortcut(block, label))
        DeallocateRouted(block, label);
}

__attribute__((noinline)) void MemoryManager::DeallocateRouted(void* block, MemLabelIdentifier label)
{
    if (block == nullptr)
        return;
    if (__atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
    {
        if (label == kMemTempAlloc)
        {
            if (!m_ThreadTempAllocator->TryDeallocate(block))
                m_LabelMap[kMemTempOverflow]->Deallocate(block);
            return;
        }
        BaseAllocator* allocator = AllocatorForLabel(label);
        if (allocator != nullptr && allocator->TryDeallocate(block))
            return;
    }
    else if (label >= 0 && label <= kMemTempOverflow)
        __atomic_sub_fetch(&m_EarlyTempAllocationCount, 1, __ATOMIC_RELAXED);
    Deallocate(block);
}

void MemoryManager::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Bucket blocks belong to the bucket allocator whichever dual-thread allocator handed them out.
    if (m_SmallBlocks != nullptr && m_SmallBlocks->TryDeallocateSmall(block))
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(block))
    {
        owner->Deallocate(block);
        return;
    }
    // Not ours: while active it came from the C library; before, it is left alone.
    if (__atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
        free(block);
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* block)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(block))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(block))
        return m_FallbackAllocator;
    {
        AutoLock lock(m_CustomAllocatorMutex);
        for (uintptr_t value : m_CustomAllocators)
        {
            if (value > uintptr_t(kMaxCustomAllocators) && reinterpret_cast<BaseAllocator*>(value)->Contains(block))
                return reinterpret_cast<BaseAllocator*>(value);
        }
    }
    // Asked last: its Contains also answers for blocks its stacks overflowed elsewhere.
    if (m_ThreadTempAllocator != nullptr && m_ThreadTempAllocator->Contains(block))
        return m_ThreadTempAllocator;
    return nullptr;
}

namespace
{
// The places whose refusals were reported: a place that asks again every frame is reported once.
// The newest places replace the oldest, so a long run of different places still reports each.
struct ReportedOutOfMemory
{
    const char* file;
    int line;
    MemLabelIdentifier label;
};
bool FirstOutOfMemoryAt(const char* file, int line, MemLabelIdentifier label)
{
    static Mutex mutex;
    static ReportedOutOfMemory reported[32];
    static size_t count = 0;
    AutoLock lock(mutex);
    const size_t kept = count < 32 ? count : 32;
    for (size_t i = 0; i < kept; ++i)
        if (reported[i].line == line && reported[i].label == label &&
            (reported[i].file == file ||
             (reported[i].file != nullptr && file != nullptr && strcmp(reported[i].file, file) == 0)))
            return false;
    reported[count % 32] = {file, line, label};
    ++count;
    return true;
}
} // namespace

void MemoryManager::OutOfMemoryError(size_t size, int alignment, MemLabelIdentifier label, int line, const char* file)
{
    static const char kShortText[] = "Could not allocate memory: System out of memory!\n";
    if (!FirstOutOfMemoryAt(file, line, label))
        return;
    char stackBuffer[512];
    char* heapBuffer =
        static_cast<char*>(Allocate(32768, 16, kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__));
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    const size_t capacity = heapBuffer != nullptr ? 32768 : sizeof(stackBuffer);
    const int length = snprintf(buffer, capacity,
                                "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %d "
                                "alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                                size, alignment, GetMemcatName(label), line, file != nullptr ? file : "");
    if (length < 0 || size_t(length) >= capacity)
    {
        printf_console("%s", kShortText);
        DebugStringToFile(kShortText, 0, "", __LINE__, 0x8011);
        if (heapBuffer != nullptr)
            Deallocate(heapBuffer, kMemTempAlloc);
        return;
    }
    if (heapBuffer != nullptr)
    {
        size_t used = size_t(length);
        static const char kOverview[] = "Memory overview\n\n";
        if (capacity - used >= sizeof(kOverview))
        {
            memcpy(buffer + used, kOverview, sizeof(kOverview));
            used += sizeof(kOverview) - 1;
            for (int i = 0; i < m_NumAllocators; ++i)
            {
                const BaseAllocator* allocator = m_Allocators[i];
                if (allocator == nullptr)
                    continue;
                char lineBuffer[256];
                const int lineLength =
                    snprintf(lineBuffer, sizeof(lineBuffer), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                             allocator->GetName(), allocator->GetAllocatedMemorySize(),
                             allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
                if (lineLength < 0 || size_t(lineLength) >= sizeof(lineBuffer))
                    continue;
                if (size_t(lineLength) >= capacity - used)
                    break;
                memcpy(buffer + used, lineBuffer, size_t(lineLength) + 1);
                used += size_t(lineLength);
            }
        }
    }
    printf_console("%s", buffer);
    DebugStringToFile(buffer, 0, "", __LINE__, 0x8011);
    if (heapBuffer != nullptr)
        Deallocate(heapBuffer, kMemTempAlloc);
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ThreadTempAllocFrameMaintenance()
{
    if (m_ThreadTempAllocator != nullptr)
        m_ThreadTempAllocator->FrameMaintenance(false);
}

namespace
{
StackAllocator* CurrentStack(BaseAllocator* threadTempAllocator, bool hasStacks)
{
    if (!hasStacks || threadTempAllocator == nullptr)
        return nullptr;
    return static_cast<TLSAllocator<StackAllocator>*>(threadTempAllocator)->GetCurrentAllocator();
}
}

bool MemoryManager::SetTempAllocatorRequestedSize(size_t size)
{
    StackAllocator* stack = CurrentStack(m_ThreadTempAllocator, !m_IsDebugAllocatorInUse && !ENGINE_SYSTEM_ALLOCATOR);
    if (size < 1024 * 1024 || stack == nullptr)
        return false;
    stack->SetRequestedSize(size);
    return true;
}

size_t MemoryManager::GetTempAllocatorSize()
{
    StackAllocator* stack = CurrentStack(m_ThreadTempAllocator, !m_IsDebugAllocatorInUse && !ENGINE_SYSTEM_ALLOCATOR);
    return stack ? stack->GetCapacity() : 0;
}

void MemoryManager::SetTempAllocatorSize(size_t size)
{
    // Only an empty stack is resized; live blocks never move.
    if (StackAllocator* stack = CurrentStack(m_ThreadTempAllocator, !m_IsDebugAllocatorInUse && !ENGINE_SYSTEM_ALLOCATOR))
        stack->SetBlockSize(size);
}

MemLabelIdentifier MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    if (allocator == nullptr)
        return kMemInvalidLabel;
    AutoLock lock(m_CustomAllocatorMutex);
    const uint64_t slot = m_NextFreeCustomAllocatorIndex;
    if (slot >= kMaxCustomAllocators)
    {
        ErrorString("Could not register the custom allocator: all 512 custom allocator slots are in use");
        return kMemInvalidLabel;
    }
    m_NextFreeCustomAllocatorIndex = m_CustomAllocators[slot];
    m_CustomAllocators[slot] = reinterpret_cast<uintptr_t>(allocator);
    return MemLabelIdentifier(kMemFirstCustomLabel + int(slot));
}

void MemoryManager::RemoveCustomAllocator(MemLabelIdentifier label)
{
    AutoLock lock(m_CustomAllocatorMutex);
    // A free slot already holds a chain link: putting it on the chain twice would hand it out twice.
    if (!IsCustomLabel(label) || m_CustomAllocators[label - kMemFirstCustomLabel] <= uintptr_t(kMaxCustomAllocators))
    {
        LogUnknownLabel(label);
        return;
    }
    const int slot = label - kMemFirstCustomLabel;
    m_CustomAllocators[slot] = uintptr_t(m_NextFreeCustomAllocatorIndex);
    m_NextFreeCustomAllocatorIndex = uint64_t(slot);
}

BaseAllocator* MemoryManager::GetCustomAllocator(MemLabelIdentifier label)
{
    if (!IsCustomLabel(label))
        return nullptr;
    AutoLock lock(m_CustomAllocatorMutex);
    const uintptr_t value = m_CustomAllocators[label - kMemFirstCustomLabel];
    return value > uintptr_t(kMaxCustomAllocators) ? reinterpret_cast<BaseAllocator*>(value) : nullptr;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetAllocatedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetAllocatedMemorySize();
    AutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t value : m_CustomAllocators)
    {
        if (value > uintptr_t(kMaxCustomAllocators))
            total += reinterpret_cast<BaseAllocator*>(value)->GetAllocatedMemorySize();
    }
    return total;
}

size_t MemoryManager::GetTotalReservedMemory()
{
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetReservedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        total += m_Allocators[i]->GetReservedMemorySize();
    AutoLock lock(m_CustomAllocatorMutex);
    for (uintptr_t value : m_CustomAllocators)
    {
        if (value > uintptr_t(kMaxCustomAllocators))
            total += reinterpret_cast<BaseAllocator*>(value)->GetReservedMemorySize();
    }
    return total;
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

size_t MemoryManager::GetTotalProfilerMemory()
{
    BaseAllocator* allocator = AllocatorForLabel(kMemProfiler);
    return allocator != nullptr ? allocator->GetAllocatedMemorySize() : 0;
}

BaseAllocator* MemoryManager::GetAllocatorAtIndex(int index) const
{
    return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr;
}

int MemoryManager::GetAllocatorIndex(const BaseAllocator* allocator) const
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        if (m_Allocators[i] == allocator)
            return i;
    }
    return m_NumAllocators;
}

const char* MemoryManager::GetAllocatorName(int index) const
{
    return index >= 0 && index < m_NumAllocators ? m_Allocators[index]->GetName() : "Custom";
}

const char* MemoryManager::GetMemcatName(MemLabelIdentifier label)
{
    return label >= 0 && label < kMemLabelCount ? _MemLabelName[label] : "Custom";
}

void MemoryManager::StartLoggingAllocations(size_t threshold)
{
    m_LogAllocations = true;
    m_LogThreshold = threshold;
}

void* MemoryManager::LowLevelAllocate(size_t size)
{
    return malloc(size);
}

void* MemoryManager::LowLevelCAllocate(size_t count, size_t size)
{
    if (count != 0 && SIZE_MAX / count < size)
    {
        DebugStringToFile("Overflow in memory allocator.", 0, "", __LINE__, kLogModeFailedCheck);
        return nullptr;
    }
    return calloc(count, size);
}

void* MemoryManager::LowLevelReallocate(void* block, size_t size)
{
    return realloc(block, size);
}

void MemoryManager::LowLevelFree(void* block)
{
    free(block);
}

// The allocation entry points and the global new and delete, in this file so that they reach the
// manager's shortcuts without a call through the library's symbol table.
#include "Runtime/Core/Memory/MemoryEntryPoints.inl"
