#pragma once
// Collects a root structure and the arrays hanging off it, makes one allocation for all of them
// and fills every pointer, including pointers that live inside other pieces of the same block.
// A value type for one thread; the whole batch is released with one free of the root pointer.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

class BatchAllocator
{
public:
    enum
    {
        kMaxAllocationCount = 32
    };
    BatchAllocator() = default;

    // The root: the caller's own pointer is filled.
    template<typename T>
    void AllocateRoot(T*& root, size_t count = 1, int alignment = alignof(T))
    {
        AllocateInternal(&root, -1, sizeof(T), count, alignment);
    }
    // An array of T whose pointer is the field at pointerOffset (offsetof) inside the piece of
    // entry 'parent'.
    template<typename T>
    void AllocateArray(size_t pointerOffset, size_t count, int parent = 0, int alignment = alignof(T))
    {
        AllocateInternal(reinterpret_cast<void*>(pointerOffset), parent, sizeof(T), count, alignment);
    }

    // target: the pointer's address for parent -1, else the pointer's offset inside the parent's
    // piece. A piece past the 32nd is refused (logged) and makes Commit fail.
    void AllocateInternal(void* target, int parent, size_t elementSize, size_t count, int alignment);
    // One allocation of the total size; false (no pointer filled) when it fails or a piece was
    // refused. Without kAllocateOptionMayFail an allocation that cannot be had ends the process.
    bool Commit(MemLabelIdentifier label, AllocateOptions options = kAllocateOptionNone);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetLargestAlignment() const { return m_LargestAlignment; }
    size_t GetAllocationCount() const { return m_AllocationCount; }

private:
    struct Allocation
    {
        int32_t parentIndex;
        size_t offset;
        size_t size;
        uintptr_t target;
    };
    size_t m_TotalSize = 0;
    size_t m_AllocationCount = 0;
    size_t m_LargestAlignment = 4;
    bool m_Overflowed = false;
    Allocation m_Allocations[kMaxAllocationCount] = {};
};
