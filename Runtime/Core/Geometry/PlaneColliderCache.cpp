#include "Runtime/Core/Geometry/PlaneColliderCache.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Hashing/MurmurHash.h"

namespace
{
const uint64_t kCellHashSeed = 0xDEADBEEF186726FEULL;

// floor(value) as a 32-bit integer. A quotient that is not finite or does not fit (a zero cell
// size, a far-away particle) takes the value x86's truncation gives it, without undefined behaviour.
int32_t FloorToCell(float value)
{
    const float floored = std::floor(value);
    if (!(floored >= -2147483648.0F && floored < 2147483648.0F))
        return INT32_MIN;
    return int32_t(floored);
}
} // namespace

PlaneColliderCache_dense_hashmap::PlaneColliderCache_dense_hashmap()
{
    m_Map.set_empty_key(kEmptyKey);
    m_Map.set_deleted_key(kDeletedKey);
}

uint32_t PlaneColliderCache_dense_hashmap::CalculateDirectionCode(const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0F ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0F ? 2 : 3;
    return d.z > 0.0F ? 4 : 5;
}

uint64_t PlaneColliderCache_dense_hashmap::CalculateKey(const Vector3f& position, const Vector3f& direction,
                                                        float cellSize)
{
    const float verticalCell = 4.0F * cellSize;
    const int32_t cell[3] = {FloorToCell(position.x / cellSize), FloorToCell(position.y / verticalCell),
                             FloorToCell(position.z / cellSize)};
    return MurmurHash64A(cell, int(sizeof(cell)), kCellHashSeed) ^ CalculateDirectionCode(direction);
}

void PlaneColliderCache_dense_hashmap::ReplaceByKey(uint64_t key, const PlaneData& data)
{
    // The map cannot hold its reserved keys (inserting the empty key breaks it): forget the hit.
    if (key == kEmptyKey || key == kDeletedKey)
        return;
    // Full: start again rather than grow (the table keeps its buckets, so the memory stays put).
    if (m_Map.size() >= kMaxEntries && m_Map.find(key) == m_Map.end())
        m_Map.clear_no_resize();
    m_Map[key] = data;
}

bool PlaneColliderCache_dense_hashmap::FindByKey(uint64_t key, PlaneData& data) const
{
    if (key == kEmptyKey || key == kDeletedKey)
        return false;
    const Map::const_iterator it = m_Map.find(key);
    if (it == m_Map.end())
        return false;
    data = it->second;
    return true;
}

void PlaneColliderCache_dense_hashmap::Replace(const Vector3f& position, const Vector3f& direction,
                                               const Vector3f& planePoint, const Vector3f& planeNormal, int32_t id1,
                                               int32_t id2, float cellSize)
{
    ReplaceByKey(CalculateKey(position, direction, cellSize), PlaneData{planePoint, planeNormal, id1, id2});
}

bool PlaneColliderCache_dense_hashmap::Find(const Vector3f& position, const Vector3f& direction, Vector3f& planePoint,
                                            Vector3f& planeNormal, int32_t& id1, int32_t& id2, float cellSize) const
{
    PlaneData data;
    if (!FindByKey(CalculateKey(position, direction, cellSize), data))
        return false;
    planePoint = data.point;
    planeNormal = data.normal;
    id1 = data.id1;
    id2 = data.id2;
    return true;
}
