#include "Runtime/Navigation/NavMeshCarving.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshTileData.h"

namespace
{
// An obstacle's hull reaches past its bounds by the grown outline sideways (1.415 x the radius
// covers a turned outline's corners) and by the agents' height downwards: a tile is reached by an
// obstacle whose bounds meet the tile's widened by that much and raised by the height.
const float kCarveTileReach = 1.415f;

void ExpandTileBox(float* bmin, float* bmax, const NavMeshCarveSettings& settings)
{
    const float e = settings.walkableRadius * kCarveTileReach;
    bmin[0] -= e;
    bmin[2] -= e;
    bmax[0] += e;
    bmax[2] += e;
    bmax[1] += settings.walkableHeight;
}

bool Overlaps(const MinMaxAABB& a, const float* bMin, const float* bMax)
{
    return a.m_Min.x <= bMax[0] && a.m_Max.x >= bMin[0] && a.m_Min.y <= bMax[1] && a.m_Max.y >= bMin[1] &&
           a.m_Min.z <= bMax[2] && a.m_Max.z >= bMin[2];
}
} // namespace

NavMeshCarving::~NavMeshCarving()
{
    Clear();
}

bool CompareCarveData(const NavMeshCarveData& a, const NavMeshCarveData& b)
{
    if (a.position.x != b.position.x)
        return a.position.x < b.position.x;
    if (a.position.z != b.position.z)
        return a.position.z < b.position.z;
    if (a.position.y != b.position.y)
        return a.position.y < b.position.y;
    // Coincident obstacles: the larger first.
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int32_t& handle)
{
    CarvedObstacle entry;
    entry.obstacle = &obstacle;
    // Never a version the obstacle has: its shape is read at the next carving.
    entry.version = obstacle.GetVersion() - 1;
    obstacle.GetCarveData(entry.carveData);
    entry.bounds = MinMaxAABB(entry.carveData.boundsMin, entry.carveData.boundsMax);
    // The last freed record first, so handles stay small and records stay put.
    if (!m_FreeSlots.empty())
    {
        handle = m_FreeSlots.back();
        m_FreeSlots.pop_back();
        m_Obstacles[size_t(handle)] = entry;
        return;
    }
    handle = int32_t(m_Obstacles.size());
    m_Obstacles.push_back(entry);
}

void NavMeshCarving::RemoveObstacle(int32_t& handle)
{
    if (handle < 0 || size_t(handle) >= m_Obstacles.size() || m_Obstacles[size_t(handle)].obstacle == nullptr)
        return;
    CarvedObstacle& gone = m_Obstacles[size_t(handle)];
    m_DirtyBounds.push_back(gone.bounds);
    gone.obstacle = nullptr;
    m_FreeSlots.push_back(handle);
    handle = -1;
}

int NavMeshCarving::GetObstacleCount() const
{
    return int(m_Obstacles.size() - m_FreeSlots.size());
}

void NavMeshCarving::MarkBounds(const MinMaxAABB& bounds)
{
    const int count = m_Manager->GetSourceTileCount();
    for (int i = 0; i < count; ++i)
    {
        float bmin[3], bmax[3];
        if (!m_Manager->GetSourceTileBounds(i, bmin, bmax))
            continue;
        ExpandTileBox(bmin, bmax, m_Settings);
        if (Overlaps(bounds, bmin, bmax) &&
            std::find(m_DirtyTiles.begin(), m_DirtyTiles.end(), i) == m_DirtyTiles.end())
            m_DirtyTiles.push_back(i);
    }
}

void NavMeshCarving::PrepareCarving(const NavMeshManager& manager)
{
    // Tiles not cut yet (the last carving still running) stay in the list.
    m_Manager = &manager;
    for (const MinMaxAABB& bounds : m_DirtyBounds)
        MarkBounds(bounds);
    m_DirtyBounds.clear();
    for (CarvedObstacle& entry : m_Obstacles)
    {
        if (entry.obstacle == nullptr || entry.version == entry.obstacle->GetVersion())
            continue;
        entry.version = entry.obstacle->GetVersion();
        // The hole moves: the tiles under both the old and the new place are cut anew.
        MarkBounds(entry.bounds);
        entry.obstacle->GetCarveData(entry.carveData);
        entry.bounds = MinMaxAABB(entry.carveData.boundsMin, entry.carveData.boundsMax);
        MarkBounds(entry.bounds);
    }
    if (m_DirtyLayers.empty() || GetObstacleCount() == 0)
        return;
    const int count = manager.GetSourceTileCount();
    for (int i = 0; i < count; ++i)
    {
        float bmin[3], bmax[3];
        if (m_DirtyLayers.count(manager.GetSourceTileLayer(i)) == 0 || !manager.GetSourceTileBounds(i, bmin, bmax) ||
            std::find(m_DirtyTiles.begin(), m_DirtyTiles.end(), i) != m_DirtyTiles.end())
            continue;
        ExpandTileBox(bmin, bmax, m_Settings);
        for (const CarvedObstacle& entry : m_Obstacles)
            if (entry.obstacle != nullptr && Overlaps(entry.bounds, bmin, bmax))
            {
                m_DirtyTiles.push_back(i);
                break;
            }
    }
    m_DirtyLayers.clear();
}

void NavMeshCarving::CarveJobMultithreaded(void* userData, unsigned index)
{
    const CarveJobInfo& info = *static_cast<const CarveJobInfo*>(userData);
    if (index >= info.count)
        return;
    const CarveDataArrays& tile = info.carveData[index];
    const CarveSource& source = info.sources[index];
    CarveResult& result = info.results[index];
    result.status = CarveNavMeshTile(&result.data, &result.dataSize, source.data, source.size, tile.carveData.size(),
                                     tile.carveData.data(), info.settings.walkableHeight, info.settings.walkableRadius,
                                     info.settings.tileSize, &result.outOfMemory);
}

void NavMeshCarving::Carve(const NavMeshCarveSettings& settings)
{
    // One carving at a time: its jobs own the records until ApplyCarveResults.
    m_Settings = settings;
    if (m_DirtyTiles.empty() || m_Manager == nullptr || !m_CarveData.empty())
        return;
    for (int tile : m_DirtyTiles)
    {
        float bmin[3], bmax[3];
        if (!m_Manager->GetSourceTileBounds(tile, bmin, bmax))
            continue;
        const std::vector<uint8_t>& block = m_Manager->GetSourceTileData(tile);
        CarveDataArrays entry;
        entry.layer = m_Manager->GetSourceTileLayer(tile);
        entry.x = entry.y = 0;
        if (block.size() >= sizeof(dtTileHeader))
        {
            dtTileHeader header;
            memcpy(&header, block.data(), sizeof(header));
            entry.x = header.x;
            entry.y = header.y;
        }
        ExpandTileBox(bmin, bmax, settings);
        for (const CarvedObstacle& obstacle : m_Obstacles)
            if (obstacle.obstacle != nullptr && Overlaps(obstacle.bounds, bmin, bmax))
                entry.carveData.push_back(obstacle.carveData);
        std::sort(entry.carveData.begin(), entry.carveData.end(), CompareCarveData);
        m_CarveData.push_back(std::move(entry));
        m_Sources.push_back({tile, block.data(), int(block.size())});
    }
    m_DirtyTiles.clear();
    m_Results.assign(m_CarveData.size(), CarveResult{nullptr, 0, kCarveTileBadSource, false});
    m_JobInfo = {uint32_t(m_CarveData.size()), m_CarveData.data(), m_Results.data(), m_Sources.data(), settings};
    if (!JobQueueCreated())
    {
        for (uint32_t i = 0; i < m_JobInfo.count; ++i)
            CarveJobMultithreaded(&m_JobInfo, i);
        return;
    }
    ScheduleJobForEachInternal(m_Fence, &NavMeshCarving::CarveJobMultithreaded, &m_JobInfo, int(m_JobInfo.count),
                               nullptr);
}

void NavMeshCarving::ApplyCarveResults(NavMeshManager& manager)
{
    if (m_CarveData.empty())
        return;
    if (!m_Fence.IsEmpty())
        CompleteFenceInternal(m_Fence);
    for (size_t i = 0; i < m_CarveData.size(); ++i)
    {
        const int sourceIndex = m_Sources[i].sourceIndex;
        CarveResult& result = m_Results[i];
        if (m_CarveData[i].carveData.empty() || result.status == kCarveTileUnchanged)
        {
            // No obstacle left over it, or none reaching its ground: the baked tile.
            dtFree(result.data);
            manager.ReplaceTile(sourceIndex, nullptr, 0);
        }
        else if (result.status == kCarveTileCarved && result.data != nullptr)
            manager.ReplaceTile(sourceIndex, result.data, result.dataSize);
        else if (result.outOfMemory)
        {
            // Memory refused: the baked tile stands in for now and the tile is cut again next time,
            // so the obstacle's hole comes back without the obstacle having to move.
            manager.ReplaceTile(sourceIndex, nullptr, 0);
            if (std::find(m_DirtyTiles.begin(), m_DirtyTiles.end(), sourceIndex) == m_DirtyTiles.end())
                m_DirtyTiles.push_back(sourceIndex);
        }
        else
            // Cut away whole, or a source block that is not sound: the tile leaves the mesh.
            RemoveSourceTile(manager, sourceIndex);
        result.data = nullptr;
    }
    m_CarveData.clear();
    m_Results.clear();
    m_Sources.clear();
    m_JobInfo = {};
}

void NavMeshCarving::RemoveSourceTile(NavMeshManager& manager, int sourceIndex)
{
    if (sourceIndex < 0 || sourceIndex >= manager.GetSourceTileCount())
        return;
    const std::vector<uint8_t>& block = manager.GetSourceTileData(sourceIndex);
    if (block.size() < sizeof(dtTileHeader))
        return;
    dtTileHeader header;
    memcpy(&header, block.data(), sizeof(header));
    manager.RemoveTileAt(manager.GetSourceTileLayer(sourceIndex), header.x, header.y);
}

void NavMeshCarving::SourceTilesChanging(NavMeshManager& manager)
{
    ApplyCarveResults(manager);
    // Tiles still to be cut are named by their place in the table: they are found again by bounds.
    for (int tile : m_DirtyTiles)
    {
        float bmin[3], bmax[3];
        if (manager.GetSourceTileBounds(tile, bmin, bmax))
            m_DirtyBounds.push_back(MinMaxAABB(Vector3f(bmin), Vector3f(bmax)));
    }
    m_DirtyTiles.clear();
}

void NavMeshCarving::CompleteJobs()
{
    if (!m_Fence.IsEmpty())
        CompleteFenceInternal(m_Fence);
}

void NavMeshCarving::Clear()
{
    if (!m_Fence.IsEmpty())
        CompleteFenceInternal(m_Fence);
    for (CarveResult& result : m_Results)
        dtFree(result.data);
    m_CarveData.clear();
    m_Results.clear();
    m_Sources.clear();
    m_JobInfo = {};
    for (CarvedObstacle& entry : m_Obstacles)
        if (entry.obstacle != nullptr)
            entry.obstacle->GetCarveHandle() = -1;
    m_Obstacles.clear();
    m_FreeSlots.clear();
    m_DirtyBounds.clear();
    m_DirtyTiles.clear();
    m_DirtyLayers.clear();
    m_Manager = nullptr;
}
