#pragma once
// The carving system: the obstacles that are cut into the mesh, and the tiles they change. After the
// scripts (PrepareCarving, Carve) it reads the obstacles whose version moved on, finds the baked tiles
// their old and new bounds touch and cuts each such tile anew from its baked form in a job; before
// the next crowd step (ApplyCarveResults) it waits for those jobs and swaps the tiles in the mesh.
// Main thread, apart from the jobs, which read only the copies made for them.
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshTileCarving.h"

class NavMeshManager;

// The order in which a tile's obstacles are cut: by position x, z, y, and the larger first where
// they coincide.
bool CompareCarveData(const NavMeshCarveData& a, const NavMeshCarveData& b);

// One registered obstacle; its index is the obstacle's carving handle. A free record has no obstacle.
struct CarvedObstacle
{
    NavMeshCarveData carveData; // as of the last refresh
    MinMaxAABB bounds;          // carveData's bounds: where its tiles were cut
    NavMeshObstacle* obstacle;
    int32_t version;
};

// One tile to cut: its layer and place, and the obstacles over it in CompareCarveData order.
struct CarveDataArrays
{
    int32_t layer;
    int32_t x;
    int32_t y;
    std::vector<NavMeshCarveData> carveData;
};

// What cutting one tile gave: a block (the caller's to hand on or free with dtFree) and its size,
// and kCarveTileCarved, kCarveTileUnchanged or kCarveTileBadSource.
struct CarveResult
{
    uint8_t* data;
    int32_t dataSize;
    int32_t status;
    // Carved without data because memory was refused, not because nothing walkable is left.
    bool outOfMemory;
};

class NavMeshCarving
{
public:
    NavMeshCarving() = default;
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;
    ~NavMeshCarving();

    void AddObstacle(NavMeshObstacle& obstacle, int32_t& handle);
    // The tiles the obstacle was cut into are restored at the next carving.
    void RemoveObstacle(int32_t& handle);
    int GetObstacleCount() const;

    // Newly loaded tiles of the layer are cut by the obstacles over them; with no obstacle
    // registered the layer waits.
    void SetDirtyLayer(int layer) { m_DirtyLayers.insert(layer); }
    // The agents' radius and height by which obstacles reach past their bounds, before PrepareCarving.
    void SetSettings(const NavMeshCarveSettings& settings) { m_Settings = settings; }
    void PrepareCarving(const NavMeshManager& manager);
    // Nothing while the last carving's jobs run: their tiles wait for the next one.
    void Carve(const NavMeshCarveSettings& settings);
    void ApplyCarveResults(NavMeshManager& manager);
    bool IsCarving() const { return !m_CarveData.empty(); }
    // Before navigation data is loaded or unloaded: the running jobs end and their tiles go in, and
    // tiles still waiting are kept by their bounds instead of their place in the source table.
    void SourceTilesChanging(NavMeshManager& manager);
    // Waits for the running jobs; their results stay for ApplyCarveResults.
    void CompleteJobs();
    // Waits for the jobs and forgets everything, handles included (the mesh goes away).
    void Clear();

private:
    // The baked block a tile is cut from, taken from the source table when the carving starts.
    struct CarveSource
    {
        int sourceIndex;
        const uint8_t* data;
        int size;
    };
    // What the jobs of one carving read and write: entry i of each array is job index i's.
    struct CarveJobInfo
    {
        uint32_t count;
        const CarveDataArrays* carveData;
        CarveResult* results;
        const CarveSource* sources;
        NavMeshCarveSettings settings;
    };
    static void CarveJobMultithreaded(void* userData, unsigned index);
    static void RemoveSourceTile(NavMeshManager& manager, int sourceIndex);
    void MarkBounds(const MinMaxAABB& bounds);

    // Records of removed obstacles have no obstacle; their indices wait in m_FreeSlots.
    std::vector<CarvedObstacle> m_Obstacles;
    std::vector<int32_t> m_FreeSlots;
    // Where removed obstacles stood: their tiles are restored or cut again with the rest.
    std::vector<MinMaxAABB> m_DirtyBounds;
    std::set<int> m_DirtyLayers;
    std::vector<int> m_DirtyTiles;
    // The carving in flight (empty when none): the jobs own these until ApplyCarveResults.
    std::vector<CarveDataArrays> m_CarveData;
    std::vector<CarveResult> m_Results;
    std::vector<CarveSource> m_Sources;
    CarveJobInfo m_JobInfo = {};
    const NavMeshManager* m_Manager = nullptr;
    NavMeshCarveSettings m_Settings;
    JobFence m_Fence;
};
