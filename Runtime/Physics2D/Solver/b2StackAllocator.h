#pragma once
// Last-in-first-out arena of one step's temporaries: 100 KiB inside the object (16-byte aligned,
// blocks follow each other unpadded), larger requests from b2Alloc. Blocks are freed in exact
// reverse order. At most 32 live blocks (a step uses at most 8): a 33rd is a broken invariant that
// ends the process in the dev and sanitizer builds; without checks it is refused with null.
#include <cstdint>

constexpr int32_t b2_stackSize = 100 * 1024;
constexpr int32_t b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32_t size;
    bool usedMalloc;
};

class b2StackAllocator
{
public:
    b2StackAllocator();
    ~b2StackAllocator();
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    void* Allocate(int32_t size);
    void Free(void* p);
    int32_t GetMaxAllocation() const { return m_maxAllocation; }
    int32_t GetAllocation() const { return m_allocation; }
    int32_t GetEntryCount() const { return m_entryCount; }

private:
    alignas(16) char m_data[b2_stackSize];
    int32_t m_index;
    int32_t m_allocation;
    int32_t m_maxAllocation;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32_t m_entryCount;
};
