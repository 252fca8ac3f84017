#pragma once
// Where the kit's memory comes from: the allocation hooks a program installs before it makes its
// first system (FMOD_Memory_Initialize), or the C library's. Every block is asked for with the kind
// of memory it holds, so that the program can account for it. Safe to call from every kit thread.
#include <cstddef>
#include <cstdint>
#include <vector>

// The kinds of kit memory (bits; other values are the kit's general memory).
using FMOD_MEMORY_TYPE = uint32_t;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x0;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x1;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x2;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x4;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xffffffff;

using FMOD_MEMORY_ALLOCCALLBACK = void* (*)(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
using FMOD_MEMORY_REALLOCCALLBACK = void* (*)(void* block, unsigned int size, FMOD_MEMORY_TYPE type,
                                              const char* source);
using FMOD_MEMORY_FREECALLBACK = void (*)(void* block, FMOD_MEMORY_TYPE type, const char* source);

namespace FMOD
{
// A block of the kind, through the hooks; null when none can be had.
void* Allocate(size_t size, FMOD_MEMORY_TYPE type);
void Free(void* block, FMOD_MEMORY_TYPE type);
// Kit blocks not yet freed.
size_t LiveAllocations();

// The hooks' allocator for the kit's containers.
template<class T, FMOD_MEMORY_TYPE Type>
struct KitAllocator
{
    using value_type = T;
    template<class U>
    struct rebind
    {
        using other = KitAllocator<U, Type>;
    };
    KitAllocator() = default;
    template<class U>
    KitAllocator(const KitAllocator<U, Type>&)
    {
    }
    // As the engine's own allocators: null past what the hooks can be asked for (their sizes are
    // 32-bit), and whatever the hooks answer otherwise.
    T* allocate(size_t count)
    {
        if (count > size_t(UINT32_MAX) / sizeof(T))
            return nullptr;
        return static_cast<T*>(Allocate(count * sizeof(T), Type));
    }
    void deallocate(T* block, size_t) { Free(block, Type); }
    template<class U>
    bool operator==(const KitAllocator<U, Type>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const KitAllocator<U, Type>&) const
    {
        return false;
    }
};

using SampleVector = std::vector<float, KitAllocator<float, FMOD_MEMORY_SAMPLEDATA>>;
using DecodeVector = std::vector<float, KitAllocator<float, FMOD_MEMORY_STREAM_DECODE>>;
} // namespace FMOD
