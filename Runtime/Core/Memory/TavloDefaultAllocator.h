#pragma once
// Blocks straight from the system allocator with a small header, plus a bitmap tree of every
// block handed out (one bit per 16-byte granule), so that Contains is exact. Any thread may use it.
// LLAlloc supplies Malloc(size), Realloc(block, size, oldSize) and Free(block, size).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

template<class LLAlloc>
class TavloDefaultAllocator : public BaseAllocator
{
public:
    explicit TavloDefaultAllocator(const char* name);
    ~TavloDefaultAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;

    static size_t GetOverheadSize(const void*) { return 23; }

private:
    enum PageAction
    {
        kRegister,
        kUnregister,
        kTest
    };
    struct Region
    {
        uint32_t highBits;
        void** root;
    };
    static void* AddHeaderAndFooter(void* raw, size_t size, int alignment);
    static size_t SkippedBytes(const void* block);
    void RegisterAllocation(const void* block);
    void RegisterDeallocation(const void* block);
    // Walks the tracking tree for the block; test returns whether its bit is set.
    bool AllocationPage(const void* block, PageAction action) const;

    mutable Region m_Regions[5] = {};
    mutable Mutex m_Mutex;
};

extern template class TavloDefaultAllocator<LowLevelAllocator>;
