#include "Runtime/Navigation/ProximityGrid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Navigation/NavMeshCommon.h"

namespace
{
const uint16_t kNone = 0xFFFF;
// Cells are kept as int16: positions beyond them, and non-finite ones, fall in the edge cells.
const float kCellMin = -32768.0f, kCellMax = 32767.0f;

// floor(v), kept to the cells: the floor is taken by truncation, one down for negative fractions
// (exact for every value between the edge cells, where the float holds the integer exactly).
int FloorCell(float v)
{
    if (!(v >= kCellMin)) // NaN too
        return int(kCellMin);
    if (v >= kCellMax)
        return int(kCellMax);
    const int t = int(v);
    return float(t) > v ? t - 1 : t;
}

// The step at which the square spiral from the centre cell, first heading right then up, reaches
// the cell (dx, dy) from the centre: ring r starts at (r, 1 - r) after the (2r - 1)^2 cells inside it
// and runs up the right side, left along the top, down the left side and right along the bottom.
uint64_t SpiralStep(int64_t dx, int64_t dy)
{
    const int64_t r = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (r == 0)
        return 0;
    const int64_t before = (2 * r - 1) * (2 * r - 1);
    int64_t offset;
    if (dx == r && dy > -r)
        offset = dy + r - 1;
    else if (dy == r)
        offset = 2 * r + (r - 1 - dx);
    else if (dx == -r)
        offset = 4 * r + (r - 1 - dy);
    else
        offset = 6 * r + (dx + r - 1);
    return uint64_t(before + offset);
}

// The spiral's first steps as offsets from the centre cell, for queries of up to kSpiralSide cells a
// side (the crowd's cover a few cells): read from the table rather than turned at every corner.
const int kSpiralSide = 15;
struct SpiralOffset
{
    int8_t dx, dy;
};
struct SpiralTable
{
    SpiralOffset steps[kSpiralSide * kSpiralSide];
};
constexpr SpiralTable MakeSpiralTable()
{
    SpiralTable table{};
    int dx = 0, dy = 0, ux = 0, uy = -1;
    for (int step = 0; step < kSpiralSide * kSpiralSide; ++step)
    {
        table.steps[step] = {int8_t(dx), int8_t(dy)};
        if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy))
        {
            const int t = ux;
            ux = -uy;
            uy = t;
        }
        dx += ux;
        dy += uy;
    }
    return table;
}
constexpr SpiralTable kSpiral = MakeSpiralTable();

int BucketOf(int x, int y, uint32_t mask)
{
    return int((uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) & mask);
}

// A cell's coordinates as one word, compared with an item's in one go.
uint32_t CellKey(int x, int y)
{
    return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
}

template <class Item>
uint32_t ItemKey(const Item& item)
{
    return CellKey(item.x, item.y);
}

// Whether a query already wrote the id before the current cell: by its mark (a mark from the query's
// first number up to the current cell's), else by a scan of the ids written before the cell. An id
// not yet met is marked with the current cell's number.
bool AlreadyTaken(uint16_t id, const uint16_t* ids, int before, uint32_t* mark, uint32_t first, uint32_t cell)
{
    if (mark != nullptr)
    {
        const uint32_t met = mark[id];
        if (met < first)
        {
            mark[id] = cell;
            return false;
        }
        return met < cell;
    }
    for (int k = 0; k < before; ++k)
        if (ids[k] == id)
            return true;
    return false;
}
} // namespace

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
    GridItem* pool = static_cast<GridItem*>(dtRealloc(m_Pool, int(sizeof(GridItem)) * size));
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
    return FloorCell(v * m_InvCellSizeX);
}

int dtProximityGrid::CellY(float v) const
{
    return FloorCell(v * m_InvCellSizeY);
}

int dtProximityGrid::Bucket(int x, int y) const
{
    return BucketOf(x, y, uint32_t(m_BucketCount - 1));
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
            GridItem& item = m_Pool[index];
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
    // The rectangle's cells are visited on a square spiral from the centre cell, nearest first. A
    // spiral of many more cells than the grid holds items (items far apart) instead orders the items
    // inside the rectangle by the step at which the spiral would reach their cells; within a cell
    // the chain's order, the most recent first. Both answer the same ids in the same order.
    const int w = (x1 - x0 + 1) | 1, h = (y1 - y0 + 1) | 1;
    const int side = w > h ? w : h;
    const uint64_t steps = uint64_t(side) * uint64_t(side);
    uint64_t* order = nullptr;
    int ordered = 0;
    if (steps > 4096 && steps > 8 * uint64_t(m_PoolHead))
        order = static_cast<uint64_t*>(dtAlloc(int(sizeof(uint64_t)) * (m_PoolHead > 0 ? m_PoolHead : 1)));
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    if (order != nullptr)
    {
        for (int i = 0; i < m_PoolHead; ++i)
        {
            const GridItem& item = m_Pool[i];
            if (item.x >= x0 && item.x <= x1 && item.y >= y0 && item.y <= y1)
                order[ordered++] = SpiralStep(int64_t(item.x) - cx, int64_t(item.y) - cy) << 16 | uint64_t(kNone - i);
        }
        std::sort(order, order + ordered);
    }
    // An id is left out when it was found in an earlier cell of this query. With marks, each cell
    // visited gets the next number and an id found is marked with its first cell's number: a mark
    // from this query's first number up to the current cell's tells it.
    const uint64_t cells =
        order != nullptr ? uint64_t(ordered) : uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1);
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
    if (x0 == x1 && y0 == y1)
    {
        // One cell: its chain as it is, no duplicate check.
        const uint32_t key = CellKey(x0, y0);
        for (uint16_t i = m_Buckets[Bucket(x0, y0)]; i != kNone; i = m_Pool[i].next)
            if (ItemKey(m_Pool[i]) == key)
            {
                ids[n++] = m_Pool[i].id;
                if (n >= maxIds)
                    break;
            }
        return n;
    }
    if (order != nullptr)
    {
        int before = 0;
        for (int k = 0; k < ordered && n < maxIds; ++k)
        {
            if (k > 0 && order[k] >> 16 != order[k - 1] >> 16)
            {
                before = n;
                ++cell;
            }
            const uint16_t id = m_Pool[kNone - int(order[k] & 0xFFFF)].id;
            if (!AlreadyTaken(id, ids, before, mark, first, cell))
                ids[n++] = id;
        }
        dtFree(order);
        return n;
    }
    // The cell walk, kept in registers: this is the crowd's per-agent query. The spiral's cells are
    // taken a batch at a time and their chains' heads read before any chain is walked, so that those
    // reads overlap rather than each waiting on the walk before it.
    const GridItem* const pool = m_Pool;
    const uint16_t* const buckets = m_Buckets;
    const uint32_t bucketMask = uint32_t(m_BucketCount - 1);
    struct Cell
    {
        uint32_t key;
        uint16_t head;
    };
    const int kBatch = 16;
    Cell batch[kBatch];
    int dx = 0, dy = 0, ux = 0, uy = -1;
    uint64_t step = 0;
    while (step < steps)
    {
        int count = 0;
        if (side <= kSpiralSide)
        {
            for (; step < steps && count < kBatch; ++step)
            {
                const int x = cx + kSpiral.steps[step].dx, y = cy + kSpiral.steps[step].dy;
                if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                    batch[count++] = {CellKey(x, y), buckets[BucketOf(x, y, bucketMask)]};
            }
        }
        else
        {
            for (; step < steps && count < kBatch; ++step)
            {
                const int x = cx + dx, y = cy + dy;
                if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                    batch[count++] = {CellKey(x, y), buckets[BucketOf(x, y, bucketMask)]};
                if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy))
                {
                    const int t = ux;
                    ux = -uy;
                    uy = t;
                }
                dx += ux;
                dy += uy;
            }
        }
        for (int c = 0; c < count; ++c)
        {
            const int before = n;
            const uint32_t key = batch[c].key;
            // One loop for each way of telling an id met before, so that neither holds a test of
            // which it is (the marks' loop is the crowd's).
            if (mark != nullptr)
            {
                for (uint16_t i = batch[c].head; i != kNone; i = pool[i].next)
                {
                    const GridItem& item = pool[i];
                    if (ItemKey(item) != key)
                        continue;
                    const uint32_t met = mark[item.id];
                    if (met < first)
                        mark[item.id] = cell;
                    else if (met < cell)
                        continue;
                    ids[n++] = item.id;
                    if (n >= maxIds)
                        return maxIds;
                }
            }
            else
            {
                for (uint16_t i = batch[c].head; i != kNone; i = pool[i].next)
                {
                    const GridItem& item = pool[i];
                    if (ItemKey(item) != key || AlreadyTaken(item.id, ids, before, nullptr, first, cell))
                        continue;
                    ids[n++] = item.id;
                    if (n >= maxIds)
                        return maxIds;
                }
            }
            ++cell;
        }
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

dtProximityGrid* dtAllocProximityGrid()
{
    void* memory = dtAlloc(int(sizeof(dtProximityGrid)));
    return memory != nullptr ? new (memory) dtProximityGrid() : nullptr;
}

void dtFreeProximityGrid(dtProximityGrid* grid)
{
    if (grid == nullptr)
        return;
    grid->~dtProximityGrid();
    dtFree(grid);
}
