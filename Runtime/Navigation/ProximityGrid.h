#pragma once
// A sparse hashed grid over the x-z plane: cleared and refilled every crowd step with the boxes the
// agents sweep, then asked for the ids near each agent, nearest cells first. Fixed pools after init;
// filled on one thread, then only read (by the neighbour jobs), no lock.
#include <cstdint>

// One thread's scratch for dtProximityGrid::queryItems: a mark per item id, so that an id met in an
// earlier cell of a query is known at once, not by a scan of the ids found so far. The marks need no
// clearing between queries or grids. Marks with room for fewer ids than a grid holds are not used:
// the query scans as without them.
class dtProximityMarks
{
public:
    dtProximityMarks() = default;
    dtProximityMarks(const dtProximityMarks&) = delete;
    dtProximityMarks& operator=(const dtProximityMarks&) = delete;
    ~dtProximityMarks();

    // Room for ids 0 .. ids - 1; false (the marks as they were) when memory cannot be had.
    bool reserve(int ids);

private:
    friend class dtProximityGrid;
    uint32_t* m_Marks = nullptr;
    int m_Count = 0;
    // The number the next query's first cell gets; a mark below a query's first number is older.
    uint32_t m_Next = 1;
};

class dtProximityGrid
{
public:
    dtProximityGrid() = default;
    dtProximityGrid(const dtProximityGrid&) = delete;
    dtProximityGrid& operator=(const dtProximityGrid&) = delete;
    ~dtProximityGrid();

    // Pools for min(maxItems, 65535) items; false (the grid unusable) when memory cannot be had.
    bool init(int maxItems);
    void clear();
    void resetCellSize(float cellSizeX, float cellSizeZ);
    // rect: min x, min z, max x, max z. A full pool drops the rest of the rectangle. Cells run from
    // -32768 to 32767 a side: positions beyond them, and non-finite ones, fall in the edge cells.
    void addItem(uint16_t id, const float* rect);
    // The ids of the items in the rectangle's cells, from its centre cell outward, each once. The
    // marks, when given, only make it faster: the ids and their order are the same.
    int queryItems(const float* rect, uint16_t* ids, int maxIds, dtProximityMarks* marks = nullptr) const;
    int getItemCountAt(int x, int y) const;
    void getBounds(int* bounds) const;
    void getCellSize(float* size) const;

private:
    struct GridItem
    {
        uint16_t id;
        uint16_t next;
        int16_t x, y;
    };
    int CellX(float v) const;
    int CellY(float v) const;
    int Bucket(int x, int y) const;

    float m_InvCellSizeX = 1.0f;
    float m_InvCellSizeY = 1.0f;
    GridItem* m_Pool = nullptr;
    int m_PoolHead = 0;
    int m_PoolSize = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    int m_Bounds[4] = {65535, 65535, -65535, -65535};
    // One past the largest id added since the grid was cleared.
    int m_IdLimit = 0;
};

// A grid on the navigation heap with no pools yet (null when it cannot be had), and its release
// with its pools (null ignored).
dtProximityGrid* dtAllocProximityGrid();
void dtFreeProximityGrid(dtProximityGrid* grid);
