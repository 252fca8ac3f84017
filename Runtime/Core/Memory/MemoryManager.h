#pragma once
// The one process-wide memory manager behind every allocation entry point. It is created in a
// static area on first use (before any static initialiser may allocate) and never destroyed.
// Until StaticInitialize every request is served by the locked fallback allocator; afterwards each
// label reaches the allocator of the label map, custom labels (127 and up) their registered
// allocator. Allocation failure returns null after an out-of-memory report (silently with
// kAllocateOptionMayFail). All routing calls are thread-safe; the set-up runs on the main thread
// before other engine threads exist.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Mutex.h"

class BaseAllocator;
class BucketAllocator;
class LowLevelAllocator;
template<class LLAlloc>
class DynamicHeapAllocator;
template<class UnderlyingAllocator>
class DualThreadAllocator;

constexpr int kMaxAllocators = 16;
constexpr int kMaxCustomAllocators = 512;

// Returned by AddCustomAllocator when every custom slot is taken.
constexpr MemLabelIdentifier kMemInvalidLabel = MemLabelIdentifier(-1);

class MemoryManager
{
public:
    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // Start-up (main thread): the default or debug set-up and the main thread's temporary allocator.
    static void StaticInitialize();
    static void StaticDestroy() {}
    void ThreadInitialize(size_t tempSize);
    void ThreadCleanup();

    void* Allocate(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options = kAllocateOptionNone,
                   const char* file = "", int line = 0);
    void* Reallocate(void* block, size_t size, int alignment, MemLabelIdentifier label,
                     AllocateOptions options = kAllocateOptionNone, const char* file = "", int line = 0);
    void Deallocate(void* block, MemLabelIdentifier label);
    // The part of Allocate / Deallocate that serves the common requests without routing; null or
    // false when the routed path must serve the request. Defined for the memory manager's own file
    // (the entry points); other callers use Allocate and Deallocate.
    inline void* AllocateShortcut(size_t size, int alignment, MemLabelIdentifier label);
    inline bool DeallocateShortcut(void* block, MemLabelIdentifier label);
    // The entry points' form of the shortcuts: TempAlloc blocks on the thread's stack and small
    // blocks from the thread's bucket cache are served without a call (so without saving
    // registers); larger blocks of a dual-thread allocator's label go straight to its heaps.
    inline void* AllocateEntry(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options,
                               const char* file, int line);
    inline void DeallocateEntry(void* block, MemLabelIdentifier label);
    // The unlabelled release: whichever allocator owns the block releases it.
    void Deallocate(void* block);
    BaseAllocator* GetAllocatorContainingPtr(const void* block);
    // The label's allocator; null for a free custom slot or a label out of range.
    BaseAllocator* GetAllocator(MemLabelIdentifier label);

    void FrameMaintenance(bool cleanup);
    void ThreadTempAllocFrameMaintenance();
    bool SetTempAllocatorRequestedSize(size_t size);
    size_t GetTempAllocatorSize();
    void SetTempAllocatorSize(size_t size);
    static void DisallowAllocationsOnThisThread() {}
    static void ReallowAllocationsOnThisThread() {}

    // Custom allocators stay owned by whoever registers them. AddCustomAllocator returns the new
    // label (127 + slot), or kMemInvalidLabel (logged) when all 512 slots are taken.
    MemLabelIdentifier AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabelIdentifier label);
    BaseAllocator* GetCustomAllocator(MemLabelIdentifier label);

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();
    size_t GetTotalProfilerMemory();
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAtIndex(int index) const;
    int GetAllocatorIndex(const BaseAllocator* allocator) const;
    const char* GetAllocatorName(int index) const;
    static const char* GetMemcatName(MemLabelIdentifier label);
    // Per-label statistics are not kept.
    size_t GetAllocatedMemory(MemLabelIdentifier) const { return 0; }
    int GetAllocCount(MemLabelIdentifier) const { return 0; }
    size_t GetLargestAlloc(MemLabelIdentifier) const { return 0; }
    void StartLoggingAllocations(size_t threshold);
    void StopLoggingAllocations() { m_LogAllocations = false; }

    bool IsInitialized() const { return m_IsInitialized; }
    bool IsActive() const { return m_IsActive; }
    bool IsDebugAllocatorInUse() const { return m_IsDebugAllocatorInUse; }
    int GetEarlyTempAllocationCount() const { return m_EarlyTempAllocationCount; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    // The small-block allocator that the dual-thread allocators share; null in the other set-ups.
    BaseAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    // Protection mode chosen for the debug allocator (0, 1 or 2), -1 without it.
    int GetDebugAllocatorMode() const { return m_DebugAllocatorMode; }

    // The C library's allocator, for allocators that draw on the system.
    static void* LowLevelAllocate(size_t size);
    static void* LowLevelCAllocate(size_t count, size_t size);
    static void* LowLevelReallocate(void* block, size_t size);
    static void LowLevelFree(void* block);

private:
    __attribute__((visibility("hidden"))) void InitializeMainThreadAllocators();
    __attribute__((visibility("hidden"))) void InitializeDefaultAllocators();
    __attribute__((visibility("hidden"))) void InitializeDebugAllocator();
    __attribute__((visibility("hidden"))) void InitializeEngineHeaps();
    __attribute__((visibility("hidden"))) void MapDefaultLabels();
    __attribute__((visibility("hidden"))) void MapSmallBlockLabels();
    void AddListedAllocator(BaseAllocator* allocator, BaseAllocator* mainHeap = nullptr,
                            BaseAllocator* workerHeap = nullptr);
    __attribute__((visibility("hidden"))) BaseAllocator* AllocatorForLabel(MemLabelIdentifier label);
    __attribute__((visibility("hidden"))) void* AllocateRouted(size_t size, int alignment, MemLabelIdentifier label,
                                                               AllocateOptions options, const char* file, int line);
    __attribute__((visibility("hidden"))) void DeallocateRouted(void* block, MemLabelIdentifier label);
    __attribute__((visibility("hidden"))) static void* AllocateFromLabelHeaps(size_t size, int alignment,
                                                                              MemLabelIdentifier label,
                                                                              AllocateOptions options, const char* file,
                                                                              int line);
    __attribute__((visibility("hidden"))) static void DeallocateFromLabelHeaps(void* block, MemLabelIdentifier label);
    __attribute__((visibility("hidden"))) void OutOfMemoryError(size_t size, int alignment, MemLabelIdentifier label,
                                                                int line, const char* file);

    int m_NumAllocators = 0;
    bool m_LogAllocations = false;
    bool m_IsInitialized = false;
    bool m_IsActive = false;
    bool m_IsDebugAllocatorInUse = false;
    int m_DebugAllocatorMode = -1;
    BaseAllocator* m_ThreadTempAllocator = nullptr;
    BaseAllocator* m_BucketAllocator = nullptr;
    BaseAllocator* m_FallbackAllocator = nullptr;
    int m_EarlyTempAllocationCount = 0;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    BaseAllocator* m_MainAllocators[kMaxAllocators] = {};
    BaseAllocator* m_ThreadAllocators[kMaxAllocators] = {};
    Mutex m_CustomAllocatorMutex;
    // A value of kMaxCustomAllocators or less is the next free slot; anything larger an allocator.
    uintptr_t m_CustomAllocators[kMaxCustomAllocators] = {};
    uint64_t m_NextFreeCustomAllocatorIndex = 0;
    size_t m_LogThreshold = 0;
    BaseAllocator* m_LabelMap[kMemLabelCount] = {};
    // The shortcuts of the common requests: labels whose allocator serves small blocks from the
    // bucket allocator first, and whether threads have TempAlloc stacks.
    BucketAllocator* m_SmallBlocks = nullptr;
    size_t m_SmallBlockLimit = 0;
    bool m_HasStacks = false;
    bool m_LabelUsesBuckets[kMemLabelCount] = {};
    // For those labels, their dual-thread allocator (whose heaps serve the larger blocks).
    DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator>>* m_LabelHeaps[kMemLabelCount] = {};
};

MemoryManager& GetMemoryManager();
bool ValidateAllocatorIntegrity(MemLabelIdentifier label);
