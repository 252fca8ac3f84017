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
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshTileCarving.h"

class NavMeshManager;

// The order in which a tile's obstacles are cut: by position x, z, y, and the larger first where
// they coincide.
bool CompareCarveData(const NavMeshCarveData& a, const NavMeshCarveData& b);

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
    bool IsCarving() const { return !m_Jobs.empty(); }
    // Before navigation data is loaded or unloaded: the running jobs end and their tiles go in, and
    // tiles still waiting are kept by their bounds instead of their place in the source table.
    void SourceTilesChanging(NavMeshManager& manager);
    // Waits for the running jobs; their results stay for ApplyCarveResults.
    void CompleteJobs();
    // Waits for the jobs and forgets everything, handles included (the mesh goes away).
    void Clear();

private:
    struct Entry
    {
        NavMeshObstacle* obstacle;
        int32_t version;
        NavMeshCarveData data;
    };
    struct TileJob
    {
        int sourceIndex;
        std::vector<NavMeshCarveData> obstacles;
        const uint8_t* source;
        int sourceSize;
        NavMeshCarveSettings settings;
        uint8_t* result;
        int resultSize;
        int status; // kCarveTileCarved, kCarveTileUnchanged or kCarveTileBadSource
        bool outOfMemory;
    };
    static void CarveTileJob(void* userData, unsigned index);
    static void RemoveSourceTile(NavMeshManager& manager, int sourceIndex);
    void MarkBounds(const Vector3f& boundsMin, const Vector3f& boundsMax);

    // Records of removed obstacles have no obstacle; their indices wait in m_FreeSlots.
    std::vector<Entry> m_Obstacles;
    std::vector<int32_t> m_FreeSlots;
    // Where removed obstacles stood: their tiles are restored or cut again with the rest.
    std::vector<std::pair<Vector3f, Vector3f>> m_DirtyBounds;
    std::set<int> m_DirtyLayers;
    std::vector<int> m_DirtyTiles;
    std::vector<TileJob> m_Jobs;
    const NavMeshManager* m_Manager = nullptr;
    NavMeshCarveSettings m_Settings;
    JobFence m_Fence;
};
