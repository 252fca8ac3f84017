#include "Runtime/Navigation/ProximityGrid.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Navigation/NavMeshCommon.h"

namespace
{
const uint16_t kNone = 0xFFFF;
}

dtProximityMarks::~dtProximityMarks()
{
    dtFree(m_Marks);
}

bool dtProximityMarks::reserve(int ids)
{
    if (ids <= m_Count)
        return true;
    auto* marks = static_cast<uint32_t*>(dtRealloc(m_Marks, int(sizeof(uint32_t)) * ids));
    if (marks == nullptr)
        return false;
    // New entries lie below every query's numbers: not met.
    memset(marks + m_Count, 0, sizeof(uint32_t) * size_t(ids - m_Count));
    m_Marks = marks;
    m_Count = ids;
    return true;
}

dtProximityGrid::~dtProximityGrid()
{
    dtFree(m_Buckets);
    dtFree(m_Pool);
}

bool dtProximityGrid::init(int maxItems)
{
    const int size = maxItems < 1 ? 1 : (maxItems > 65535 ? 65535 : maxItems);
    int buckets = 1;
    while (buckets < size)
        buckets *= 2;
    Item* pool = static_cast<Item*>(dtRealloc(m_Pool, int(sizeof(Item)) * size));
    if (pool == nullptr)
        return false;
    m_Pool = pool;
    uint16_t* table = static_cast<uint16_t*>(dtRealloc(m_Buckets, int(sizeof(uint16_t)) * buckets));
    if (table == nullptr)
        return false;
    m_Buckets = table;
    m_PoolSize = size;
    m_BucketCount = buckets;
    m_InvCellSizeX = m_InvCellSizeY = 1.0f;
    clear();
    return true;
}

void dtProximityGrid::clear()
{
    if (m_Buckets != nullptr)
        memset(m_Buckets, 0xFF, sizeof(uint16_t) * size_t(m_BucketCount));
    m_PoolHead = 0;
    m_IdLimit = 0;
    m_Bounds[0] = m_Bounds[1] = 65535;
    m_Bounds[2] = m_Bounds[3] = -65535;
}

void dtProximityGrid::resetCellSize(float cellSizeX, float cellSizeZ)
{
    clear();
    m_InvCellSizeX = 1.0f / cellSizeX;
    m_InvCellSizeY = 1.0f / cellSizeZ;
}

int dtProximityGrid::CellX(float v) const
{
    return int(std::floor(v * m_InvCellSizeX));
}

int dtProximityGrid::CellY(float v) const
{
    return int(std::floor(v * m_InvCellSizeY));
}

int dtProximityGrid::Bucket(int x, int y) const
{
    return int((uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) & uint32_t(m_BucketCount - 1));
}

void dtProximityGrid::addItem(uint16_t id, const float* rect)
{
    if (m_Pool == nullptr)
        return;
    const int x0 = CellX(rect[0]), y0 = CellY(rect[1]), x1 = CellX(rect[2]), y1 = CellY(rect[3]);
    m_Bounds[0] = x0 < m_Bounds[0] ? x0 : m_Bounds[0];
    m_Bounds[1] = y0 < m_Bounds[1] ? y0 : m_Bounds[1];
    m_Bounds[2] = x1 > m_Bounds[2] ? x1 : m_Bounds[2];
    m_Bounds[3] = y1 > m_Bounds[3] ? y1 : m_Bounds[3];
    m_IdLimit = int(id) + 1 > m_IdLimit ? int(id) + 1 : m_IdLimit;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            if (m_PoolHead >= m_PoolSize)
                return;
            const int index = m_PoolHead++;
            Item& item = m_Pool[index];
            item.id = id;
            item.x = int16_t(x);
            item.y = int16_t(y);
            const int bucket = Bucket(x, y);
            item.next = m_Buckets[bucket];
            m_Buckets[bucket] = uint16_t(index);
        }
}

int dtProximityGrid::queryItems(const float* rect, uint16_t* ids, int maxIds, dtProximityMarks* marks) const
{
    if (m_Pool == nullptr || maxIds < 1)
        return 0;
    int x0 = CellX(rect[0]), y0 = CellY(rect[1]), x1 = CellX(rect[2]), y1 = CellY(rect[3]);
    x0 = x0 > m_Bounds[0] ? x0 : m_Bounds[0];
    y0 = y0 > m_Bounds[1] ? y0 : m_Bounds[1];
    x1 = x1 < m_Bounds[2] ? x1 : m_Bounds[2];
    y1 = y1 < m_Bounds[3] ? y1 : m_Bounds[3];
    if (x0 > x1 || y0 > y1)
        return 0;
    // An id is left out when it was found in an earlier cell of this query. With marks, each cell
    // visited gets the next number and an id found is marked with its first cell's number: a mark
    // from this query's first number up to the current cell's tells it.
    const uint64_t cells = uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1);
    uint32_t* mark = nullptr;
    uint32_t first = 0, cell = 0;
    if (marks != nullptr && marks->m_Count >= m_IdLimit && cells < uint64_t(UINT32_MAX / 2))
    {
        if (uint64_t(marks->m_Next) + cells >= uint64_t(UINT32_MAX))
        {
            memset(marks->m_Marks, 0, sizeof(uint32_t) * size_t(marks->m_Count));
            marks->m_Next = 1;
        }
        mark = marks->m_Marks;
        first = cell = marks->m_Next;
        marks->m_Next += uint32_t(cells);
    }
    int n = 0;
    auto visit = [&](int x, int y, bool unique)
    {
        const int before = n;
        for (uint16_t i = m_Buckets[Bucket(x, y)]; i != kNone; i = m_Pool[i].next)
        {
            const Item& item = m_Pool[i];
            if (item.x != x || item.y != y)
                continue;
            bool seen = false;
            if (unique && mark != nullptr)
            {
                const uint32_t met = mark[item.id];
                seen = met >= first && met < cell;
                if (met < first)
                    mark[item.id] = cell;
            }
            else
            {
                for (int k = 0; unique && k < before && !seen; ++k)
                    seen = ids[k] == item.id;
            }
            if (seen)
                continue;
            ids[n++] = item.id;
            if (n >= maxIds)
                return false;
        }
        ++cell;
        return true;
    };
    if (x0 == x1 && y0 == y1)
    {
        visit(x0, y0, false);
        return n;
    }
    // A square spiral from the centre cell: the nearest cells first.
    const int w = (x1 - x0 + 1) | 1, h = (y1 - y0 + 1) | 1;
    const int side = w > h ? w : h;
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    int dx = 0, dy = 0, ux = 0, uy = -1;
    for (int step = 0, steps = side * side; step < steps; ++step)
    {
        const int x = cx + dx, y = cy + dy;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1 && !visit(x, y, true))
            return maxIds;
        if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy))
        {
            const int t = ux;
            ux = -uy;
            uy = t;
        }
        dx += ux;
        dy += uy;
    }
    return n;
}

int dtProximityGrid::getItemCountAt(int x, int y) const
{
    if (m_Pool == nullptr)
        return 0;
    int n = 0;
    for (uint16_t i = m_Buckets[Bucket(x, y)]; i != kNone; i = m_Pool[i].next)
        n += m_Pool[i].x == x && m_Pool[i].y == y ? 1 : 0;
    return n;
}

void dtProximityGrid::getBounds(int* bounds) const
{
    memcpy(bounds, m_Bounds, sizeof(m_Bounds));
}

void dtProximityGrid::getCellSize(float* size) const
{
    size[0] = 1.0f / m_InvCellSizeX;
    size[1] = 1.0f / m_InvCellSizeY;
}
