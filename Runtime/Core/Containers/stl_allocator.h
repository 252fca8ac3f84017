#pragma once
// Standard allocator that charges a memory label: the standard containers of the engine are
// instantiated with it so that their blocks are routed and counted like every other allocation.
// Allocation failure yields null (the engine throws no exceptions); the manager has logged it.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

template<typename T, MemLabelIdentifier Label = kMemSTL, int Align = kDefaultMemoryAlignment>
class stl_allocator
{
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template<typename U>
    struct rebind
    {
        using other = stl_allocator<U, Label, Align>;
    };

    stl_allocator() noexcept = default;
    template<typename U>
    stl_allocator(const stl_allocator<U, Label, Align>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > max_size())
            return nullptr;
        return static_cast<T*>(malloc_internal(count * sizeof(T), Align, Label, kAllocateOptionNone, __FILE__, __LINE__));
    }

    void deallocate(T* block, size_t) noexcept { free_alloc_internal(block, Label); }

    static constexpr size_t max_size() noexcept { return SIZE_MAX / sizeof(T); }
    static constexpr MemLabelIdentifier get_label() { return Label; }

    template<typename U>
    bool operator==(const stl_allocator<U, Label, Align>&) const noexcept
    {
        return true;
    }
    template<typename U>
    bool operator!=(const stl_allocator<U, Label, Align>&) const noexcept
    {
        return false;
    }
};
