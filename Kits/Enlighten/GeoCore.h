#pragma once
// The GI kit's foundation: its 128-bit object guid, the allocator the host installs, and the aligned
// allocation every kit object goes through. SetMemoryAllocator belongs to the host's start-up and
// shut-down (no kit object may be alive across a change); AlignedMalloc and AlignedFree may be called
// from any thread.
#include <cstddef>
#include <cstdint>
#include <new>

namespace Enlighten
{
// The solver type of data made for the kit's CPU solver (the player's own).
constexpr uint16_t kCpuSolverType = 1;
} // namespace Enlighten

namespace Geo
{
// Two unsigned 64-bit words, ordered by the first and then the second.
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    static GeoGuid Create(uint64_t a, uint64_t b)
    {
        GeoGuid guid;
        guid.A = a;
        guid.B = b;
        return guid;
    }
    bool operator==(const GeoGuid& other) const { return A == other.A && B == other.B; }
    bool operator!=(const GeoGuid& other) const { return !(*this == other); }
    bool operator<(const GeoGuid& other) const { return A != other.A ? A < other.A : B < other.B; }
};

// Where the kit's memory comes from. The description names what the block is for.
class IGeoMemoryAllocator
{
public:
    virtual ~IGeoMemoryAllocator() = default;
    // Null when the block cannot be had.
    virtual void* MallocAligned(size_t size, size_t alignment, const char* description) = 0;
    virtual void FreeAligned(void* pointer, const char* description) = 0;
};

// The plain allocator of the C library.
class AnsiAllocator : public IGeoMemoryAllocator
{
public:
    void* MallocAligned(size_t size, size_t alignment, const char* description) override;
    void FreeAligned(void* pointer, const char* description) override;
};

// Null goes back to the C library's allocator.
void SetMemoryAllocator(IGeoMemoryAllocator* allocator);
IGeoMemoryAllocator* GetMemoryAllocator();

// Alignment is raised to at least the pointer size; null when the block cannot be had.
void* AlignedMalloc(size_t size, size_t alignment, const char* description);
// A null pointer is ignored.
void AlignedFree(void* pointer, const char* description);

// Constructs a T in kit memory (null when the block cannot be had) and destroys one.
template<class T, class... Args>
T* GeoNew(const char* description, Args&&... args)
{
    void* memory = AlignedMalloc(sizeof(T), alignof(T), description);
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
template<class T>
void GeoDelete(T* object, const char* description)
{
    if (object == nullptr)
        return;
    object->~T();
    AlignedFree(object, description);
}
} // namespace Geo
