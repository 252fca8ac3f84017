#pragma once
// Remembers, for a particle system's world collision, which plane a particle moving in a coarse
// direction from a cell of space hit last time. Keys are 64-bit: a hash of the cell (the vertical
// cell is four times as tall) XOR a direction code. One job at a time.
//
// The cache holds at most kMaxEntries entries (65,536): a new key met when it is full first empties
// it, and it fills again from the casts that follow. A system sweeping a large world would otherwise
// grow it for as long as the game runs; what an emptied cache no longer serves is cast again in
// turn, as with a cache that has just been made.
#include <cstdint>
#include <functional>
#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Math/Vector3.h"

class PlaneColliderCache_dense_hashmap
{
public:
    struct PlaneData
    {
        Vector3f point;
        Vector3f normal;
        int32_t id1; // the collider that was hit, as the caller identifies it
        int32_t id2;
    };

    // The six directions of one cell share a probe sequence.
    struct UInt64HashFunctor
    {
        size_t operator()(uint64_t key) const { return size_t(key >> 32); }
    };

    // Reserved by the map. A computed key may equal one of them; such a key is never stored.
    static constexpr uint64_t kEmptyKey = 0xFFFFFFFFFFFFFFFFULL;
    static constexpr uint64_t kDeletedKey = 0xFFFFFFFFFFFFFFFEULL;
    static constexpr size_t kMaxEntries = 65536;

    PlaneColliderCache_dense_hashmap();

    void Replace(const Vector3f& position, const Vector3f& direction, const Vector3f& planePoint,
                 const Vector3f& planeNormal, int32_t id1, int32_t id2, float cellSize);
    bool Find(const Vector3f& position, const Vector3f& direction, Vector3f& planePoint, Vector3f& planeNormal,
              int32_t& id1, int32_t& id2, float cellSize) const;

    static uint64_t CalculateKey(const Vector3f& position, const Vector3f& direction, float cellSize);
    // 0/1 for +x/-x, 2/3 for y, 4/5 for z; ties go x over y over z, and zero gives 1.
    static uint32_t CalculateDirectionCode(const Vector3f& direction);

    // The same by key (Replace and Find compute the key first).
    void ReplaceByKey(uint64_t key, const PlaneData& data);
    bool FindByKey(uint64_t key, PlaneData& data) const;

    size_t size() const { return m_Map.size(); }
    size_t bucket_count() const { return m_Map.bucket_count(); }

private:
    // The map's table is charged to STL; the hash map also wants the older allocator typedefs.
    template<typename T>
    struct TableAllocator : stl_allocator<T, kMemSTL, 16>
    {
        typedef T* pointer;
        typedef const T* const_pointer;
        typedef T& reference;
        typedef const T& const_reference;
        template<typename U>
        struct rebind
        {
            typedef TableAllocator<U> other;
        };
        TableAllocator() noexcept = default;
        template<typename U>
        TableAllocator(const TableAllocator<U>&) noexcept
        {
        }
    };
    typedef std::pair<const uint64_t, PlaneData> Entry;
    typedef google::dense_hash_map<uint64_t, PlaneData, UInt64HashFunctor, std::equal_to<uint64_t>,
                                   TableAllocator<Entry>>
        Map;
    Map m_Map;
};
