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

bool Overlaps(const Vector3f& aMin, const Vector3f& aMax, const float* bMin, const float* bMax)
{
    return aMin.x <= bMax[0] && aMax.x >= bMin[0] && aMin.y <= bMax[1] && aMax.y >= bMin[1] && aMin.z <= bMax[2] &&
           aMax.z >= bMin[2];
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
    Entry entry;
    entry.obstacle = &obstacle;
    // Never a version the obstacle has: its shape is read at the next carving.
    entry.version = obstacle.GetVersion() - 1;
    obstacle.GetCarveData(entry.data);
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
    Entry& gone = m_Obstacles[size_t(handle)];
    m_DirtyBounds.push_back({gone.data.boundsMin, gone.data.boundsMax});
    gone.obstacle = nullptr;
    m_FreeSlots.push_back(handle);
    handle = -1;
}

int NavMeshCarving::GetObstacleCount() const
{
    return int(m_Obstacles.size() - m_FreeSlots.size());
}

void NavMeshCarving::MarkBounds(const Vector3f& boundsMin, const Vector3f& boundsMax)
{
    const int count = m_Manager->GetSourceTileCount();
    for (int i = 0; i < count; ++i)
    {
        float bmin[3], bmax[3];
        if (!m_Manager->GetSourceTileBounds(i, bmin, bmax))
            continue;
        ExpandTileBox(bmin, bmax, m_Settings);
        if (Overlaps(boundsMin, boundsMax, bmin, bmax) &&
            std::find(m_DirtyTiles.begin(), m_DirtyTiles.end(), i) == m_DirtyTiles.end())
            m_DirtyTiles.push_back(i);
    }
}

void NavMeshCarving::PrepareCarving(const NavMeshManager& manager)
{
    // Tiles not cut yet (the last carving still running) stay in the list.
    m_Manager = &manager;
    for (const auto& bounds : m_DirtyBounds)
        MarkBounds(bounds.first, bounds.second);
    m_DirtyBounds.clear();
    for (Entry& entry : m_Obstacles)
    {
        if (entry.obstacle == nullptr || entry.version == entry.obstacle->GetVersion())
            continue;
        entry.version = entry.obstacle->GetVersion();
        // The hole moves: the tiles under both the old and the new place are cut anew.
        MarkBounds(entry.data.boundsMin, entry.data.boundsMax);
        entry.obstacle->GetCarveData(entry.data);
        MarkBounds(entry.data.boundsMin, entry.data.boundsMax);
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
        for (const Entry& entry : m_Obstacles)
            if (entry.obstacle != nullptr && Overlaps(entry.data.boundsMin, entry.data.boundsMax, bmin, bmax))
            {
                m_DirtyTiles.push_back(i);
                break;
            }
    }
    m_DirtyLayers.clear();
}

void NavMeshCarving::CarveTileJob(void* userData, unsigned index)
{
    TileJob& job = static_cast<std::vector<TileJob>*>(userData)->at(index);
    job.status = CarveNavMeshTile(&job.result, &job.resultSize, job.source, job.sourceSize, job.obstacles.size(),
                                  job.obstacles.data(), job.settings.walkableHeight, job.settings.walkableRadius,
                                  job.settings.tileSize, &job.outOfMemory);
}

void NavMeshCarving::Carve(const NavMeshCarveSettings& settings)
{
    // One carving at a time: its jobs own the records until ApplyCarveResults.
    m_Settings = settings;
    if (m_DirtyTiles.empty() || m_Manager == nullptr || !m_Jobs.empty())
        return;
    for (int tile : m_DirtyTiles)
    {
        float bmin[3], bmax[3];
        if (!m_Manager->GetSourceTileBounds(tile, bmin, bmax))
            continue;
        TileJob job = {};
        job.sourceIndex = tile;
        job.settings = settings;
        const std::vector<uint8_t>& source = m_Manager->GetSourceTileData(tile);
        job.source = source.data();
        job.sourceSize = int(source.size());
        ExpandTileBox(bmin, bmax, settings);
        for (const Entry& entry : m_Obstacles)
            if (entry.obstacle != nullptr && Overlaps(entry.data.boundsMin, entry.data.boundsMax, bmin, bmax))
                job.obstacles.push_back(entry.data);
        std::sort(job.obstacles.begin(), job.obstacles.end(), CompareCarveData);
        m_Jobs.push_back(std::move(job));
    }
    m_DirtyTiles.clear();
    if (!JobQueueCreated())
    {
        for (size_t i = 0; i < m_Jobs.size(); ++i)
            CarveTileJob(&m_Jobs, unsigned(i));
        return;
    }
    ScheduleJobForEachInternal(m_Fence, &NavMeshCarving::CarveTileJob, &m_Jobs, int(m_Jobs.size()), nullptr);
}

void NavMeshCarving::ApplyCarveResults(NavMeshManager& manager)
{
    if (m_Jobs.empty())
        return;
    if (!m_Fence.IsEmpty())
        CompleteFenceInternal(m_Fence);
    for (TileJob& job : m_Jobs)
    {
        if (job.obstacles.empty() || job.status == kCarveTileUnchanged)
        {
            // No obstacle left over it, or none reaching its ground: the baked tile.
            dtFree(job.result);
            manager.ReplaceTile(job.sourceIndex, nullptr, 0);
        }
        else if (job.status == kCarveTileCarved && job.result != nullptr)
            manager.ReplaceTile(job.sourceIndex, job.result, job.resultSize);
        else if (job.outOfMemory)
        {
            // Memory refused: the baked tile stands in for now and the tile is cut again next time,
            // so the obstacle's hole comes back without the obstacle having to move.
            manager.ReplaceTile(job.sourceIndex, nullptr, 0);
            if (std::find(m_DirtyTiles.begin(), m_DirtyTiles.end(), job.sourceIndex) == m_DirtyTiles.end())
                m_DirtyTiles.push_back(job.sourceIndex);
        }
        else
            // Cut away whole, or a source block that is not sound: the tile leaves the mesh.
            RemoveSourceTile(manager, job.sourceIndex);
        job.result = nullptr;
    }
    m_Jobs.clear();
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
            m_DirtyBounds.push_back({Vector3f(bmin), Vector3f(bmax)});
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
    for (TileJob& job : m_Jobs)
        dtFree(job.result);
    m_Jobs.clear();
    for (Entry& entry : m_Obstacles)
        if (entry.obstacle != nullptr)
            entry.obstacle->GetCarveHandle() = -1;
    m_Obstacles.clear();
    m_FreeSlots.clear();
    m_DirtyBounds.clear();
    m_DirtyTiles.clear();
    m_DirtyLayers.clear();
    m_Manager = nullptr;
}
