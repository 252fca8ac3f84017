#pragma once
// The process's navigation manager: owns the runtime navigation mesh and its main-thread query, and
// installs the allocation hooks every navigation allocation goes through (label "AI"; temporaries
// from the thread's temporary allocator) for as long as it lives.
//
// Once a frame, in the player loop's AI step, it steps the crowd and writes the registered agents'
// positions and headings back to their transforms in up to 16 jobs.
//
// After the scripts it brings the obstacles' states up to date: a still carving obstacle is cut into
// the mesh (in jobs that finish before the next crowd step), any other is an obstacle of the crowd.
//
// Every loaded navigation asset is a surface of the one runtime mesh: its tiles join the mesh in
// place under the surface's id (tiles of all surfaces link where they meet), its height meshes and
// terrains put agents onto the real ground through the height query, and its baked off-mesh links
// become connections. All surfaces share the bake parameters of the first.
#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshQuery.h"

class Transform;

// A calculated path: the mesh stamp it was made on, its status (0 complete, 1 partial, 2 invalid),
// its polygons and its two end points.
struct NavMeshPath
{
    enum Status
    {
        kPathComplete = 0,
        kPathPartial = 1,
        kPathInvalid = 2
    };
    uint32_t timeStamp = 0;
    int status = kPathInvalid;
    std::vector<dtNavRef> polygons;
    Vector3f sourcePosition = Vector3f(0, 0, 0);
    Vector3f targetPosition = Vector3f(0, 0, 0);

    // Room for at least n polygons, in steps of 32, never less than there is; the polygons stay.
    void ReservePolygons(size_t n)
    {
        const size_t rounded = (n + 31) / 32 * 32;
        if (rounded > polygons.capacity())
            polygons.reserve(rounded);
    }
};

// How the transform write-back of a frame is spread over jobs: the agents each job sets, as runs of
// agents (registry indices, registry order within a job) from jobStart[i] to jobStart[i + 1].
struct TransformJobPlan
{
    enum
    {
        kMaxJobs = 16
    };
    std::vector<int> agents;
    int jobStart[kMaxJobs + 1] = {};
    int jobCount = 0;
    // Kept from one plan to the next so that a frame's plan allocates nothing: each agent's job, and
    // an open-addressed table of the roots met (root, job).
    std::vector<int> jobOf;
    std::vector<std::pair<const void*, int>> rootJobs;
};

// Jobs for the write-back of n agents: one per 10 agents plus one, at most 16.
int CalculateTransformJobCount(int agents);
// Cuts the registry into that many consecutive ranges (r agents over j jobs left: r / j next), then
// gives every hierarchy to the job of its first agent: transforms under one root share one block,
// which only one thread may write at a time. roots[i] is the root of agent i's transform.
void PlanTransformJobs(const std::vector<const void*>& roots, TransformJobPlan* plan);

class NavMeshAgent;
class NavMeshObstacle;
class OffMeshLink;

// A baked tile of a surface as carving sees it: its bounds, its tile coordinates and its surface.
struct TileLocation
{
    Vector3f minimum = Vector3f(0, 0, 0);
    Vector3f maximum = Vector3f(0, 0, 0);
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t surfaceID = 0;
};

// A query's answer: where, the surface or edge normal there, how far from where the query began,
// the polygon flags met and whether anything was hit.
struct NavMeshHit
{
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    float distance = 0.0F;
    uint32_t mask = 0;
    bool hit = false;
};
// Position at infinity, zero normal, infinite distance, no mask, no hit.
void InvalidateNavMeshHit(NavMeshHit* hit);

class NavMeshManager
{
public:
    NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;
    ~NavMeshManager();

    // Replaces the mesh with an empty one for the asset's parameters, with its query, height query
    // and crowd; an asset without tiles leaves the manager empty without a message. A step that
    // fails logs "Creating NavMesh failed: '<why>'" and leaves the manager empty.
    void InitializeNavMeshSystems(const NavMeshData* data);
    // Replaces the mesh with one surface of copies of the blocks (for tools and tests that have no
    // asset); false, the manager empty, when a block is refused.
    bool InitializeNavMeshSystems(const dtNavMeshParams& params, const std::vector<std::vector<uint8_t>>& tiles);
    // The mesh, its queries and every surface go (the crowd stays); the components are told first.
    void Cleanup();
    // Logs "Creating NavMesh failed: '<message>'" ("Creating NavMesh failed" for null), then Cleanup.
    void CleanupWithError(const char* message);
    void NotifyNavMeshCleanup();

    const dtNavMesh* GetInternalNavMesh() const { return m_Mesh; }
    // The crowd of the loaded mesh, null while none is loaded. The crowd itself is made with the
    // first mesh and kept (its obstacles, capacity and avoidance settings with it) until the manager
    // goes; each new mesh is attached to it.
    dtCrowd* GetCrowd() const { return m_Mesh != nullptr ? m_Crowd : nullptr; }
    const HeightMeshQuery& GetHeightMeshQuery() const { return m_HeightQuery; }
    // The path-search node expansions the crowd may spend per update (100 at start and again after
    // a clean-up; a negative count is 0); the crowd takes it at once.
    void SetPathfindingIterationsPerFrame(int iterations);
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    // How far ahead the crowd's avoidance looks, in seconds (2 at start and again after a clean-up;
    // a negative or NaN time is 0); the crowd takes it at once.
    void SetAvoidancePredictionTime(float seconds);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    // Steps the crowd by the frame's time step and writes the registered agents back to their
    // transforms; false (nothing moved) when the step is 0, no mesh is loaded or no agent is in the
    // crowd.
    bool UpdateCrowdSystem(float timeStep);
    // The player loop's two AI steps: the last carving's tiles, the crowd and the write-back by the
    // frame's scaled delta time (nothing without a mesh); after the scripts, the obstacles' states,
    // their crowd and carving membership, and the start of carving.
    void Update();
    void UpdatePostScript();
    void UpdateObstacles(float deltaTime);
    // The links' connections follow their ends (re-added where asked or moved).
    void UpdateOffMeshLinks();
    // Waits for the carving started after the scripts and swaps the cut tiles in.
    void ApplyCarving() { m_Carving.ApplyCarveResults(*this); }

    // The scene asks for the asset: it is loaded as a surface unless another scene's request loaded
    // it already; true when the asset backs a surface afterwards. A null asset is ignored.
    bool LoadNavMeshData(int sceneHandle, const NavMeshData* data);
    // The scene's requests go; an asset no other scene asked for leaves the mesh.
    void UnloadNavMeshData(int sceneHandle);
    // A new surface of the asset (the mesh made first when there is none): its id, 0 on failure.
    int LoadData(const NavMeshData* data);
    int LoadDataInternal(const NavMeshData* data);
    // Every surface of the asset and every scene's request for it go (the asset is destroyed).
    void PurgeData(const NavMeshData* data);
    void UnloadData(int surfaceID);
    bool TileDataConforms(const NavMeshData& data) const;
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    // The asset of the index-th surface in ascending id order, 0 out of range.
    int GetNavMeshDataInstanceID(int index) const;
    // The tiles the mesh holds for a surface, at their locations in the order they were added.
    const std::vector<std::pair<int, int>>* GetSurfaceTiles(int surfaceID) const;

    // Agent registry: handle becomes the agent's index; removal moves the last agent into the gap.
    // Unregistering takes the component's own handle: -1 does nothing, and any other int (a copy
    // kept after the component left, even one that holds an index in range) is refused and logged.
    void RegisterAgent(NavMeshAgent& agent, int& handle);
    void UnregisterAgent(int& handle);
    const std::vector<NavMeshAgent*>& GetAgents() const { return m_Agents; }
    // Obstacle registry, like the agents'; removal also takes the obstacle out of the crowd and the
    // carving.
    void RegisterObstacle(NavMeshObstacle& obstacle, int& handle);
    void UnregisterObstacle(int& handle);
    const std::vector<NavMeshObstacle*>& GetObstacles() const { return m_Obstacles; }
    const NavMeshCarving& GetCarving() const { return m_Carving; }
    NavMeshCarving& GetCarving() { return m_Carving; }

    // Off-mesh link registry, like the agents'.
    void RegisterOffMeshLink(OffMeshLink& link, int& handle);
    void UnregisterOffMeshLink(int& handle);
    const std::vector<OffMeshLink*>& GetOffMeshLinks() const { return m_Links; }
    // A connection from start to end (crossable both ways when asked) in the area, its user
    // identifier the link's; 0 without a mesh or when the mesh refuses it.
    dtNavRef AddOffMeshConnection(const Vector3f& start, const Vector3f& end, uint32_t userId, bool bidirectional,
                                  uint8_t area);
    void RemoveOffMeshConnection(dtNavRef ref);
    void SetOffMeshConnectionCostOverride(dtNavRef ref, float cost);
    // A closed connection has no flags: no filter lets an agent onto it.
    void SetOffMeshConnectionActive(dtNavRef ref, bool active);
    const dtOffMeshConnection* GetOffMeshConnection(dtNavRef ref) const;
    bool IsOffMeshConnectionOccupied(dtNavRef ref) const;

    // The baked tiles of all surfaces (ascending surface id, stored order), which carving cuts from.
    void GetSourceTileDataBounds(std::vector<TileLocation>& locations) const;
    const NavMeshTileData* GetSourceTileDataAt(int surfaceID, int x, int y) const;
    void RemoveTileAt(int surfaceID, int x, int y);
    // The baked block in place again, unless it stands there already.
    void RestoreTileAt(int surfaceID, int x, int y);
    // The mesh takes the block (and frees it when the tile goes); a refused block is freed at once.
    bool AddTile(uint8_t* data, int dataSize, int surfaceID);

    // The same baked tiles by position in that order, for the carving's bookkeeping.
    int GetSourceTileCount() const { return int(m_SourceTable.size()); }
    // The surface (layer) a source tile belongs to, -1 past the table.
    int GetSourceTileLayer(int index) const
    {
        return index >= 0 && size_t(index) < m_SourceTable.size() ? m_SourceTable[size_t(index)].surfaceID : -1;
    }
    bool GetSourceTileBounds(int index, float* bmin, float* bmax) const;
    const std::vector<uint8_t>& GetSourceTileData(int index) const { return *m_SourceTable[size_t(index)].block; }
    // Puts the carved block (the mesh takes it) in place of the tile, or the baked tile again for null.
    void ReplaceTile(int sourceIndex, uint8_t* carved, int carvedSize);

    // A project area cost changed: every agent in the crowd takes it.
    void UpdateAllNavMeshAgentCosts(int area, float cost);
    dtNavMeshQuery* GetInternalNavMeshQuery() const { return m_Query; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }

    // The polygon nearest to the position within the extents and its nearest point.
    bool MapPosition(dtNavRef* ref, Vector3f* nearest, const Vector3f& position, const Vector3f& extents,
                     const dtQueryFilter& filter) const;
    int CalculatePolygonPath(NavMeshPath* path, const Vector3f& source, const Vector3f& target,
                             const dtQueryFilter& filter) const;
    int CalculatePathCorners(Vector3f* corners, int capacity, const NavMeshPath& path) const;
    // The mesh point nearest to position within maxDistance (Euclidean, searched in the box of that
    // half-size), its height refined; an invalid hit when there is none.
    bool SamplePosition(NavMeshHit* hit, const Vector3f& position, const dtQueryFilter& filter,
                        float maxDistance) const;
    // The loaded mesh as triangles: a fan per polygon over its own copies of its vertices, each at
    // the polygon's surface height, and the polygon's area per triangle.
    struct Triangulation
    {
        std::vector<int32_t> areas;
        std::vector<int32_t> indices;
        std::vector<Vector3f> vertices;
    };
    void Triangulate(Triangulation& triangulation) const;
    // Casts a ray over the surface from the polygon nearest to source towards target; true when an
    // edge stopped it before the target (hit then names where, the edge's normal and the blocked
    // polygon's flags, 0 for a wall). False without a surface under source (an invalid hit).
    bool Raycast(NavMeshHit* hit, const Vector3f& source, const Vector3f& target, const dtQueryFilter& filter) const;
    // The boundary edge nearest to the point on the polygon nearest to position, searched outward
    // over the polygons the filter lets through: where, its normal (from the wall towards the point,
    // the wall's own perpendicular for a point on its line), how far, and as mask the flags of the
    // polygon the wall belongs to. False, with an invalid hit, without a surface there.
    bool DistanceToEdge(NavMeshHit* hit, const Vector3f& position, const dtQueryFilter& filter) const;

    // Writes every agent's crowd position and heading to its transform, in up to 16 jobs (the part of
    // UpdateCrowdSystem after the crowd's step).
    void UpdateAgentTransforms(float timeStep);
    // The write-back's jobs as the last write-back cut them.
    const TransformJobPlan& GetTransformJobPlan() const { return m_TransformPlan; }

private:
    struct LayerData
    {
        const NavMeshData* data = nullptr;
        std::vector<NavMeshTileData> ownTiles; // the blocks of a surface made without an asset
        std::vector<std::pair<int, int>> tiles;
        std::vector<dtNavRef> connections;
        const std::vector<NavMeshTileData>& Source() const;
    };
    struct SourceTile
    {
        int surfaceID;
        const std::vector<uint8_t>* block;
    };
    bool CreateNavMeshSystems(const dtNavMeshParams& params);
    bool InitializeCrowdSystem(float maxAgentRadius);
    void DestroyCrowd();
    int AddSurface(LayerData&& layer);
    void RebuildSourceTable();
    static void UpdateTransformsJob(void* userData, unsigned job);
    void WriteBackRange(int range);
    // Looks the agents' transforms up again (unless they stand) and cuts the jobs' ranges anew when
    // an agent's hierarchy is not the one the ranges were cut for.
    void PlanAgentTransforms(bool sameTransforms);

    dtNavMesh* m_Mesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
    dtCrowd* m_Crowd = nullptr;
    int m_PathfindingIterationsPerFrame = kDefaultPathfindingIterationsPerFrame;
    static constexpr int kDefaultPathfindingIterationsPerFrame = 100;
    float m_AvoidancePredictionTime = kDefaultAvoidancePredictionTime;
    static constexpr float kDefaultAvoidancePredictionTime = 2.0f;
    dtNavMeshParams m_Params = {};
    Vector3f m_QueryExtents = Vector3f(0, 0, 0);
    int m_NextSurfaceID = 0;
    std::map<int, LayerData> m_Surfaces;
    std::vector<std::pair<int, const NavMeshData*>> m_LoadedData;
    std::vector<SourceTile> m_SourceTable;
    std::vector<NavMeshAgent*> m_Agents;
    std::vector<NavMeshObstacle*> m_Obstacles;
    std::vector<OffMeshLink*> m_Links;
    HeightMeshQuery m_HeightQuery;
    NavMeshCarving m_Carving;
    // The write-back's per-frame arrays, kept between frames.
    TransformJobPlan m_TransformPlan;
    std::vector<const void*> m_AgentRoots;
    std::vector<Transform*> m_AgentTransforms;
    std::vector<const void*> m_PlannedRoots; // the roots m_TransformPlan was made for
    uint32_t m_PlannedHierarchyChanges = 0;  // the transforms' hierarchy changes counted then
    std::vector<uint32_t> m_AgentMasks;
    std::vector<uint8_t> m_AgentHeard; // the agent's move reaches another component

    float m_WriteBackTimeStep = 0.0f;
    // The write-back's frames counted (never 0 while jobs run), and the frame in which each range
    // of the plan was last taken by a job: every job takes one range not yet taken this frame.
    uint32_t m_WriteBackFrame = 0;
    std::atomic<uint32_t> m_RangeTaken[TransformJobPlan::kMaxJobs] = {};
    // The agents' transforms stand while no agent registers or leaves and no transform is
    // destroyed: then m_AgentTransforms is reused, not looked up again through the game objects.
    uint32_t m_AgentsChanges = 0;
    uint32_t m_AgentTransformsChanges = 0;
    uint32_t m_AgentTransformsCleanupCount = 0;
    bool m_AgentTransformsValid = false;
};

// The process's manager, made by the navigation settings' class initialisation; null before.
NavMeshManager* GetNavMeshManagerPtr();
// Makes the manager and fills the player loop's two AI slots; the clean-up empties them again.
void InitializeNavMeshManager();
void CleanupNavMeshManager();

// The five hooks the manager installs.
void* TavloDetourAlloc(int size);
void TavloDetourFree(void* pointer);
void* TavloDetourAllocTemp(int size);
void TavloDetourFreeTemp(void* pointer);
void* TavloDetourRealloc(void* pointer, int size);
