#pragma once
// The open-addressing hash map of the object model (sparsehash's dense hash map) over a labelled
// allocator, so that its tables are charged to a memory label like every other allocation.
#include <cstddef>
#include <new>
#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Memory/MemoryMacros.h"

template<typename T, MemLabelIdentifier Label>
class dense_hash_allocator
{
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    template<typename U>
    struct rebind
    {
        using other = dense_hash_allocator<U, Label>;
    };

    dense_hash_allocator() = default;
    template<typename U>
    dense_hash_allocator(const dense_hash_allocator<U, Label>&)
    {
    }

    pointer allocate(size_type count)
    {
        return static_cast<pointer>(malloc_internal(count * sizeof(T), alignof(T) > 16 ? int(alignof(T)) : 16, Label,
                                                    kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(pointer block, size_type) { free_alloc_internal(block, Label); }
    size_type max_size() const { return size_type(-1) / sizeof(T); }
    void construct(pointer place, const T& value) { new (place) T(value); }
    void destroy(pointer place) { place->~T(); }
    pointer address(reference value) const { return &value; }
    const_pointer address(const_reference value) const { return &value; }

    template<typename U>
    bool operator==(const dense_hash_allocator<U, Label>&) const
    {
        return true;
    }
    template<typename U>
    bool operator!=(const dense_hash_allocator<U, Label>&) const
    {
        return false;
    }
};

template<typename Key, typename Value, typename Hash, typename Equal, MemLabelIdentifier Label>
using labelled_dense_hash_map =
    google::dense_hash_map<Key, Value, Hash, Equal, dense_hash_allocator<std::pair<const Key, Value>, Label>>;
