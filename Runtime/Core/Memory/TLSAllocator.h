#pragma once
// Stands for every thread's stack allocator towards the memory manager: each call reaches the
// calling thread's own stack through a thread-local value. A thread without a stack gets null
// (the manager then serves TempAlloc under TempOverflow). Only one instance may exist.
#include <cstddef>

#include "Runtime/Core/Memory/BaseAllocator.h"

class StackAllocator;

namespace TLSDetail
{
// The calling thread's own stack (a StackAllocator); null when it has none. Read directly by the
// memory manager's TempAlloc path.
extern __thread BaseAllocator* t_UniqueThreadAllocator __attribute__((tls_model("initial-exec")));
}

template<class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    enum
    {
        kMaxThreadTempAllocators = 128
    };
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;
    bool IsAssigned() const override { return GetCurrentAllocator() != nullptr; }
    bool CheckIntegrity() override { return true; }

    // Sums over every thread's stack.
    size_t GetAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    size_t GetReservedMemorySize() const override;

    // Takes ownership of the calling thread's stack allocator (created under label Manager).
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Destroys the calling thread's stack allocator.
    void ThreadCleanup() override;
    // Acts on the calling thread's stack only.
    void FrameMaintenance(bool cleanup) override;

    UnderlyingAllocator* GetCurrentAllocator() const;
};

extern template class TLSAllocator<StackAllocator>;
