#pragma once
// A clip's blob memory: a chain of blocks handed out front to back and released all at once. The
// first block can be reserved with the size the stored blob says it needs, so a well-formed blob
// lands in one block; what does not fit opens a further block of at least the block size.
// Deallocate returns nothing: the memory goes back when the chain is released.
//
// BlobAllocator puts a standard container's elements in a chain (on the heap when it has none), so
// the arrays a clip reads live in the clip's blob.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "Runtime/Core/Memory/VelkranAllocator.h"

namespace velkran
{
namespace memory
{
class ChainedAllocator : public Allocator
{
public:
    explicit ChainedAllocator(size_t blockSize = 4096) : m_BlockSize(blockSize) {}
    ~ChainedAllocator() override { Release(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Appends a block of exactly size bytes and continues there; nothing for 0 or when it cannot be
    // had.
    void Reserve(size_t size);
    // Room for size bytes at the alignment (a power of two); null when no block can be had.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Frees every block.
    void Release();

    size_t GetBlockCount() const;
    // Whether the address lies in one of the chain's data areas.
    bool Contains(const void* address) const;
    // Bytes the chain's blocks hold for data (their capacities).
    size_t GetCapacity() const;

private:
    struct Block
    {
        Block* next;
        uint8_t* start;
        size_t capacity;
    };
    Block* NewBlock(size_t capacity, size_t alignment);

    size_t m_BlockSize;
    Block* m_First = nullptr;
    Block* m_Last = nullptr;
};

// A standard allocator over a chain; a default one (no chain) uses the heap. Copies of a container
// made by copy construction go to the heap; assignment keeps the target's chain.
template<class T>
struct BlobAllocator
{
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    ChainedAllocator* chain = nullptr;

    BlobAllocator() = default;
    explicit BlobAllocator(ChainedAllocator* c) : chain(c) {}
    template<class U>
    BlobAllocator(const BlobAllocator<U>& other) : chain(other.chain)
    {
    }

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        if (chain == nullptr)
            return std::allocator<T>().allocate(n);
        void* p = chain->Allocate(n * sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n)
    {
        if (chain == nullptr)
            std::allocator<T>().deallocate(p, n);
    }
    BlobAllocator select_on_container_copy_construction() const { return BlobAllocator(); }

    template<class U>
    bool operator==(const BlobAllocator<U>& other) const
    {
        return chain == other.chain;
    }
};

template<class T>
using BlobVector = std::vector<T, BlobAllocator<T>>;

// Destroys a record that lives in a chain (its memory goes with the chain), or deletes one made on
// the heap.
template<class T>
struct DestroyInChain
{
    bool inChain = true;
    void operator()(T* record) const
    {
        if (inChain)
            record->~T();
        else
            delete record;
    }
};
} // namespace memory
} // namespace velkran
