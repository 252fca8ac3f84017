#include "Runtime/Textures/RenderTextureMap.h"

#include <atomic>
#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
// The table's allocator charges the standard-container label; sparsehash wants the pre-C++11
// member types that the engine's allocator does not declare.
template<typename T>
class SurfaceMapAllocator : public stl_allocator<T, kMemSTL, 16>
{
public:
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    template<typename U>
    struct rebind
    {
        using other = SurfaceMapAllocator<U>;
    };
    SurfaceMapAllocator() noexcept = default;
    template<typename U>
    SurfaceMapAllocator(const SurfaceMapAllocator<U>&) noexcept
    {
    }
    template<typename U>
    bool operator==(const SurfaceMapAllocator<U>&) const noexcept
    {
        return true;
    }
    template<typename U>
    bool operator!=(const SurfaceMapAllocator<U>&) const noexcept
    {
        return false;
    }
};

using SurfaceMap =
    google::dense_hash_map<const RenderSurfaceBase*, RenderTexture*, RenderTextureMap::HashFunctor,
                           std::equal_to<const RenderSurfaceBase*>,
                           SurfaceMapAllocator<std::pair<const RenderSurfaceBase* const, RenderTexture*>>>;

const RenderSurfaceBase* const kEmptyKey = reinterpret_cast<const RenderSurfaceBase*>(~uintptr_t(0));
const RenderSurfaceBase* const kDeletedKey = reinterpret_cast<const RenderSurfaceBase*>(~uintptr_t(0) - 1);

// Each on its own cache line: every query writes the lock word, and the map pointer and other
// globals beside it would otherwise travel between the readers' caches with it.
alignas(64) SurfaceMap* s_Map = nullptr;
alignas(64) std::atomic<uint64_t> s_RenderTextureMapLock{0};

inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

inline bool WriterInside(uint64_t word)
{
    return word >= RenderTextureMap::kWriterLock;
}

class WriterLock
{
public:
    WriterLock()
    {
        uint64_t expected = 0;
        while (!s_RenderTextureMapLock.compare_exchange_weak(expected, RenderTextureMap::kWriterLock,
                                                             std::memory_order_acquire))
        {
            expected = 0;
            Pause();
        }
    }
    // Subtracts rather than stores 0: a reader that counted itself in while the writer was inside
    // takes its 1 back afterwards.
    ~WriterLock() { s_RenderTextureMapLock.fetch_sub(RenderTextureMap::kWriterLock, std::memory_order_release); }
};

// A reader counts itself in with one atomic addition, which never fails; a compare-and-swap loop
// failed again and again when several threads queried at once. A reader that finds a writer inside
// takes its 1 back and waits, reading only, until the writer has left.
class ReaderLock
{
public:
    ReaderLock()
    {
        while (WriterInside(s_RenderTextureMapLock.fetch_add(1, std::memory_order_acquire)))
        {
            s_RenderTextureMapLock.fetch_sub(1, std::memory_order_relaxed);
            while (WriterInside(s_RenderTextureMapLock.load(std::memory_order_relaxed)))
                Pause();
        }
    }
    ~ReaderLock() { s_RenderTextureMapLock.fetch_sub(1, std::memory_order_release); }
};
} // namespace

void RenderTextureMap::Initialize()
{
    if (s_Map != nullptr)
        return;
    // No expected size: the table starts with its minimum of 32 buckets.
    SurfaceMap* map = TAVLO_NEW(SurfaceMap, kMemRenderer)();
    map->set_empty_key(kEmptyKey);
    map->set_deleted_key(kDeletedKey);
    WriterLock lock;
    s_Map = map;
}

void RenderTextureMap::Cleanup()
{
    SurfaceMap* map;
    {
        WriterLock lock;
        map = s_Map;
        s_Map = nullptr;
    }
    if (map != nullptr)
        TAVLO_DELETE(map, kMemRenderer);
}

bool RenderTextureMap::IsInitialized()
{
    ReaderLock lock;
    return s_Map != nullptr;
}

void RenderTextureMap::Update(const RenderSurfaceBase* surface, RenderTexture* texture)
{
    if (surface == nullptr)
        return;
    WriterLock lock;
    if (s_Map != nullptr)
        (*s_Map)[surface] = texture;
}

void RenderTextureMap::Remove(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    WriterLock lock;
    if (s_Map != nullptr)
        s_Map->erase(surface);
}

RenderTexture* RenderTextureMap::Query(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    ReaderLock lock;
    if (s_Map == nullptr)
        return nullptr;
    const SurfaceMap::const_iterator found = s_Map->find(surface);
    return found == s_Map->end() ? nullptr : found->second;
}

size_t RenderTextureMap::GetCount()
{
    ReaderLock lock;
    return s_Map == nullptr ? 0 : s_Map->size();
}
