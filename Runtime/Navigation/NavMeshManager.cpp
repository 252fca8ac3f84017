/*
 * Keeps one navigation mesh with its query, height data, obstacle carving and crowd, and answers
 * path, sample, raycast and edge requests on it. LoadData builds these systems for the first data
 * asset and adds its tiles as a numbered surface; further assets must have matching parameters,
 * and unloading the last surface tears the mesh down. Agents, obstacles and links sit in plain
 * vectors and hold their own index as a handle. Update applies carving, moves links, steps the
 * crowd and writes agent transforms through jobs, while UpdatePostScript feeds obstacles to the
 * crowd or to carving. The crowd outlives the mesh and is attached to the next one.
 */
#include "Runtime/Navigation/NavMeshManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// The queries also take &v.x as a pointer to three floats, so a padded Vector3f would put every
// corner after the first in the wrong place.
static_assert(sizeof(Vector3f) == 12, "corners are written as packed float triples");
// Given to the manager's own query and, through setNavMesh, to the crowd as well.
const int kQueryNodes = 4096;
const int kPathSearchIterations = 65535;
const int kCrowdCapacity = 4;

bool AllFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Managers alive: the allocation hooks are the same for all and go only with the last.
int s_LiveManagers = 0;
// Null until InitializeNavMeshManager and again after CleanupNavMeshManager, which is why both
// loop slots test it.
NavMeshManager* s_Manager = nullptr;

void AIUpdateSlot()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

// An agent and an obstacle on one game object fight over its position.
void WarnCoActive(int gameObjectID)
{
    WarningStringObject("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to "
                        "errorneous behavior.",
                        gameObjectID);
}

void AIUpdatePostScriptSlot()
{
    if (s_Manager != nullptr)
        s_Manager->UpdatePostScript();
}

// Switches the handling of the transform change message for the whole NavMeshAgent class, not for
// one agent. A negative message ID cannot be registered, so nothing is switched then.
void SetAgentsHandleTransformChanged(bool handles)
{
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    if (messageID >= 0)
        MessageHandler::Get().SetClassHandlesMessage(TypeOf<NavMeshAgent>()->GetRuntimeTypeIndex(), messageID, handles);
}
} // namespace

NavMeshManager* GetNavMeshManagerPtr()
{
    return s_Manager;
}

void InitializeNavMeshManager()
{
    // A repeated call changes nothing: the existing manager and its registered callbacks stay.
    if (s_Manager != nullptr)
        return;
    s_Manager = TAVLO_NEW(NavMeshManager, kMemAI)();
    gPlayerLoopCallbacks.PreUpdateAIUpdate = &AIUpdateSlot;
    gPlayerLoopCallbacks.PreLateUpdateAIUpdatePostScript = &AIUpdatePostScriptSlot;
}

void CleanupNavMeshManager()
{
    if (s_Manager == nullptr)
        return;
    // Each slot is cleared only while it still holds the function set by InitializeNavMeshManager,
    // so a callback that other code has put there since is kept.
    if (gPlayerLoopCallbacks.PreUpdateAIUpdate == &AIUpdateSlot)
        gPlayerLoopCallbacks.PreUpdateAIUpdate = nullptr;
    if (gPlayerLoopCallbacks.PreLateUpdateAIUpdatePostScript == &AIUpdatePostScriptSlot)
        gPlayerLoopCallbacks.PreLateUpdateAIUpdatePostScript = nullptr;
    TAVLO_DELETE(s_Manager, kMemAI);
    s_Manager = nullptr;
}

// The sign is tested before the cast, because -1 turned into size_t would ask for almost the whole
// address space. The block carries the kMemAI label and has to go back through TavloDetourFree,
// which frees with that same label; the temp pair below does the same with kMemTempAlloc.
void* TavloDetourAlloc(int size)
{
    return size >= 0 ? TAVLO_MALLOC_ALIGNED(kMemAI, size_t(size), 16) : nullptr;
}
void TavloDetourFree(void* pointer)
{
    TAVLO_FREE(kMemAI, pointer);
}
void* TavloDetourAllocTemp(int size)
{
    return size >= 0 ? TAVLO_MALLOC_ALIGNED(kMemTempAlloc, size_t(size), 16) : nullptr;
}
void TavloDetourFreeTemp(void* pointer)
{
    TAVLO_FREE(kMemTempAlloc, pointer);
}
void* TavloDetourRealloc(void* pointer, int size)
{
    // On a negative size the old block is neither freed nor moved: the caller still owns it.
    if (size < 0)
        return nullptr;
    return realloc_internal(pointer, size_t(size), 16, kMemAI, kAllocateOptionNone, __FILE__, __LINE__);
}

NavMeshManager::NavMeshManager()
{
    ++s_LiveManagers;
    // Installed before this manager allocates its mesh, query or crowd, so that those blocks are
    // taken and released by the same allocator. A second manager installs the same five functions
    // again, which changes nothing for the first.
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
}

NavMeshManager::~NavMeshManager()
{
    // Cleanup lets agents and links leave while the crowd still exists, then DestroyCrowd frees
    // it. Both release memory through the Detour hooks, so the hooks can be reset only after them.
    Cleanup();
    DestroyCrowd();
    // The registry dies with the manager, so no agent may keep an index into it.
    for (NavMeshAgent* agent : m_Agents)
        agent->GetManagerHandle() = -1;
    if (--s_LiveManagers == 0)
        dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs while mesh and crowd are still alive, since agents have to leave a crowd that exists and
// links are told before their connections vanish with the mesh.
void NavMeshManager::NotifyNavMeshCleanup()
{
    if (m_Crowd != nullptr)
        for (NavMeshAgent* agent : m_Agents)
            agent->RemoveFromCrowdSystem();
    // Obstacles stay in the crowd, which outlives the mesh: their shapes name no polygon.
    for (OffMeshLink* link : m_Links)
        link->OnNavMeshCleanup();
}

void NavMeshManager::DestroyCrowd()
{
    if (m_Crowd == nullptr)
        return;
    // The crowd was built with placement new in dtAlloc memory, so the destructor is called by
    // hand and the raw block is returned with dtFree; a plain delete would go to the wrong
    // allocator.
    m_Crowd->~dtCrowd();
    dtFree(m_Crowd);
    m_Crowd = nullptr;
    // A handle of -1 makes UpdateObstacles add the obstacle afresh once there is a crowd again. An
    // old index would be taken for a slot in the new crowd.
    for (NavMeshObstacle* obstacle : m_Obstacles)
        obstacle->GetCrowdHandle() = -1;
}

void NavMeshManager::Cleanup()
{
    // Carving jobs read the baked tiles: they end first.
    m_Carving.Clear();
    // Must come before the mesh and m_Surfaces go: agents and links react to the loss here, and
    // the loop below still needs the surface IDs to drop their height data.
    NotifyNavMeshCleanup();
    for (const auto& surface : m_Surfaces)
        m_HeightQuery.RemoveHeightData(uint32_t(surface.first));
    // The crowd stays (its agents have left it): the next mesh is attached to it.
    dtFreeNavMeshQuery(m_Query);
    // The query was created on the mesh, so it is freed first. A null m_Query is also how Update
    // and the path functions recognise that there is no mesh to work on.
    m_Query = nullptr;
    dtFreeNavMesh(m_Mesh);
    m_Mesh = nullptr;
    // Numbering restarts, so the next surface is 1 again. A surface ID kept from before a Cleanup
    // may therefore name a different surface afterwards.
    m_NextSurfaceID = 0;
    m_Surfaces.clear();
    m_SourceTable.clear();
    // These two settings live no longer than the mesh: the next InitializeCrowdSystem hands the
    // defaults to the crowd unless they are set again in between.
    m_PathfindingIterationsPerFrame = kDefaultPathfindingIterationsPerFrame;
    m_AvoidancePredictionTime = kDefaultAvoidancePredictionTime;
}

void NavMeshManager::SetAvoidancePredictionTime(float seconds)
{
    // Written as a positive test so that NaN, for which every comparison is false, becomes 0 just
    // as a negative time does.
    m_AvoidancePredictionTime = seconds > 0.0f ? seconds : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->setAvoidancePredictionTime(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int iterations)
{
    // The value is stored even without a crowd; InitializeCrowdSystem passes it on when one is
    // attached. Negative budgets are raised to 0.
    m_PathfindingIterationsPerFrame = std::max(iterations, 0);
    if (m_Crowd != nullptr)
        m_Crowd->setSearchBudget(m_PathfindingIterationsPerFrame);
}

void NavMeshManager::CleanupWithError(const char* message)
{
    if (message != nullptr)
        ErrorString(Format("Creating NavMesh failed: '%s'", message).c_str());
    else
        ErrorString("Creating NavMesh failed");
    Cleanup();
}

// Builds the systems in the order of their needs: the query takes the mesh, and the crowd takes
// the mesh and the height query. A failing step goes through CleanupWithError, which logs and
// tears down what is there, and the comma expression then returns false. No tiles are added here.
bool NavMeshManager::CreateNavMeshSystems(const dtNavMeshParams& params)
{
    m_Params = params;
    // Search box for mapping a point onto the mesh in path, raycast and edge requests: the
    // walkable radius sideways and the walkable height up and down.
    m_QueryExtents = Vector3f(params.walkableRadius, params.walkableHeight, params.walkableRadius);
    m_Mesh = dtAllocNavMesh();
    if (m_Mesh == nullptr)
        return CleanupWithError("Out of memory"), false;
    if (dtStatusFailed(m_Mesh->init(params)))
        return CleanupWithError("Initialization"), false;
    m_Query = dtAllocNavMeshQuery(m_Mesh, kQueryNodes);
    if (m_Query == nullptr)
        return CleanupWithError("Query allocation"), false;
    // The height query gets slightly more than the climb: a walkableClimb of 0.4 is passed as
    // 0.42.
    m_HeightQuery.Init(params.walkableClimb * 1.05f, params.cellSize);
    // The crowd's nearest-polygon searches reach as far as the widest agent the mesh allows.
    if (!InitializeCrowdSystem(params.walkableRadius * 10.0f))
        return CleanupWithError("Crowd initialization"), false;
    return true;
}

// Prepares an empty mesh with the parameters of the data; LoadData adds the tiles afterwards. What
// was loaded before is dropped even when data is null or has no tiles, and a failure shows only in
// m_Mesh staying null.
void NavMeshManager::InitializeNavMeshSystems(const NavMeshData* data)
{
    Cleanup();
    if (data == nullptr || data->GetNavMeshTiles().empty())
        return;
    CreateNavMeshSystems(data->GetMeshParams());
}

// Builds a mesh straight from tile blocks, without a data asset. The result is all or nothing:
// when one tile is refused, everything is cleaned up and false returned.
bool NavMeshManager::InitializeNavMeshSystems(const dtNavMeshParams& params,
                                              const std::vector<std::vector<uint8_t>>& tiles)
{
    Cleanup();
    if (tiles.empty() || !CreateNavMeshSystems(params))
        return false;
    LayerData layer;
    // The blocks are copied, because the mesh reads tiles in place and the caller's vectors may be
    // gone after this call.
    for (const std::vector<uint8_t>& block : tiles)
        layer.ownTiles.push_back(NavMeshTileData{block});
    if (AddSurface(std::move(layer)) == 0)
    {
        Cleanup();
        return false;
    }
    return true;
}

const std::vector<NavMeshTileData>& NavMeshManager::LayerData::Source() const
{
    // A surface made from an asset reads the asset's own blocks, so the asset has to stay alive
    // and unchanged while the surface is loaded. Otherwise the surface reads the copies it owns.
    return data != nullptr ? data->GetNavMeshTiles() : ownTiles;
}

// Compares the bake settings of data with those the current mesh was created with. Tiles of all
// surfaces share one grid, so they have to agree on tile and cell size as well as on the agent's
// size.
bool NavMeshManager::TileDataConforms(const NavMeshData& data) const
{
    NavMeshParams params;
    params.tileSize = m_Params.tileSize;
    params.walkableHeight = m_Params.walkableHeight;
    params.walkableRadius = m_Params.walkableRadius;
    params.walkableClimb = m_Params.walkableClimb;
    params.cellSize = m_Params.cellSize;
    return CompareNavMeshParams(params, data.GetNavMeshParams());
}

bool NavMeshManager::InitializeCrowdSystem(float maxAgentRadius)
{
    // A crowd that survived an earlier Cleanup is reused and skips allocation and sampling setup.
    // The settings and the mesh below are passed on every time, because the mesh is a new one.
    if (m_Crowd == nullptr)
    {
        void* memory = dtAlloc(int(sizeof(dtCrowd)));
        if (memory == nullptr)
            return false;
        m_Crowd = new (memory) dtCrowd();
        if (!m_Crowd->init(kCrowdCapacity))
        {
            // DestroyCrowd serves here too: it runs the destructor, returns the block and leaves
            // m_Crowd null, so a later attempt starts from nothing.
            DestroyCrowd();
            return false;
        }
        // Qualities 1 ... 4 sample quality 0's pattern ever more finely: (divisions, rings, depth).
        static const uint8_t kSampling[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        // Starting from quality 0's parameters keeps every field that the table does not name.
        // Quality 3, for instance, takes row 2 and gets 7 divisions, 2 rings and depth 3.
        dtObstacleAvoidanceParams params = m_Crowd->getObstacleAvoidanceParams(0);
        for (int quality = 1; quality <= 4; ++quality)
        {
            params.adaptiveDivisions = kSampling[quality - 1][0];
            params.adaptiveRings = kSampling[quality - 1][1];
            params.adaptiveDepth = kSampling[quality - 1][2];
            m_Crowd->setObstacleAvoidanceParams(quality, params);
        }
    }
    m_Crowd->setSearchBudget(m_PathfindingIterationsPerFrame);
    m_Crowd->setAvoidancePredictionTime(m_AvoidancePredictionTime);
    return m_Crowd->setNavMesh(m_Mesh, &m_HeightQuery, maxAgentRadius, kQueryNodes);
}

// Steps the crowd and writes the result to the agents' transforms. The return value tells whether
// the crowd had active agents after the step, not whether one of them changed its position. A time
// step of exactly 0 skips the step, so nothing moves while time stands still.
bool NavMeshManager::UpdateCrowdSystem(float timeStep)
{
    if (GetCrowd() == nullptr || timeStep == 0.0f)
        return false;
    m_Crowd->update(timeStep);
    const bool moved = m_Crowd->getActiveAgentCount() > 0;
    if (!m_Agents.empty())
        UpdateAgentTransforms(timeStep);
    return moved;
}

void NavMeshManager::Update()
{
    // Without a query there is no mesh: no carving to apply and no polygon to walk on. A kept
    // crowd is not stepped either.
    if (m_Query == nullptr)
        return;
    // Carved tiles go in first, so that links and crowd work in this frame on the mesh as it then
    // stands.
    ApplyCarving();
    // Links move their connections before the crowd steps over them.
    UpdateOffMeshLinks();
    if (TimeManager* time = GetTimeManagerPtr())
        UpdateCrowdSystem(time->GetDeltaTime());
}

void NavMeshManager::UpdatePostScript()
{
    TimeManager* time = GetTimeManagerPtr();
    // Runs even without a time manager, then with a delta of 0, so that obstacles still update
    // their state and their place in the crowd or in carving.
    UpdateObstacles(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// Gives each obstacle one of two roles: a stationary carving obstacle cuts the mesh, any other is
// steered around as a crowd obstacle. The two handles show the current role, and a change of role
// ends the old one before it starts the new one. Without a mesh only the obstacle's own state
// advances.
void NavMeshManager::UpdateObstacles(float deltaTime)
{
    for (NavMeshObstacle* obstacle : m_Obstacles)
    {
        obstacle->UpdateState(deltaTime);
        if (m_Mesh == nullptr)
            continue;
        int32_t& crowdHandle = obstacle->GetCrowdHandle();
        int32_t& carveHandle = obstacle->GetCarveHandle();
        if (obstacle->GetCarving() && obstacle->GetStatus() == NavMeshObstacle::kStationary)
        {
            if (m_Crowd != nullptr && crowdHandle >= 0)
                m_Crowd->RemoveObstacle(&crowdHandle);
            // Added only on the change to stationary: afterwards carveHandle is no longer negative
            // and the obstacle is left alone until it moves or stops carving.
            if (carveHandle < 0)
                m_Carving.AddObstacle(*obstacle, carveHandle);
            continue;
        }
        // The obstacle moves or no longer carves, so its hole is given up before it is handed to
        // the crowd.
        if (carveHandle >= 0)
            m_Carving.RemoveObstacle(carveHandle);
        if (m_Crowd == nullptr)
            continue;
        if (crowdHandle < 0)
            m_Crowd->AddObstacle(&crowdHandle);
        // The crowd may have refused the obstacle. It then has no shape to update, and the next
        // call tries again.
        if (crowdHandle < 0)
            continue;
        // The full shape is sent every time, not just on a change, because position, axes and
        // velocity of a moving obstacle differ from frame to frame.
        dtCrowdObstacle shape;
        shape.shape = obstacle->GetShape() != kObstacleShapeCapsule ? kCrowdObstacleBox : kCrowdObstacleCylinder;
        Vector3f center, x, y, z;
        obstacle->GetWorldCenterAndAxes(center, x, y, z);
        const Vector3f extents = obstacle->GetWorldExtents();
        const Vector3f& velocity = obstacle->GetVelocity();
        for (int i = 0; i < 3; ++i)
        {
            shape.position[i] = center[i];
            shape.velocity[i] = velocity[i];
            shape.extents[i] = extents[i];
            shape.xAxis[i] = x[i];
            shape.yAxis[i] = y[i];
            shape.zAxis[i] = z[i];
        }
        m_Crowd->UpdateObstacle(crowdHandle, shape);
    }
    if (m_Mesh == nullptr)
        return;
    // The carving settings come from the parameters of the current mesh, so they follow a mesh
    // that was replaced since the last call. They are set before PrepareCarving, and Carve comes
    // last.
    NavMeshCarveSettings settings;
    settings.walkableRadius = m_Params.walkableRadius;
    settings.walkableHeight = m_Params.walkableHeight;
    settings.walkableClimb = m_Params.walkableClimb;
    settings.tileSize = m_Params.tileSize;
    m_Carving.SetSettings(settings);
    m_Carving.PrepareCarving(*this);
    m_Carving.Carve(settings);
}

namespace
{
// Components unregister with their own m_ManagerHandle. A copy of a handle kept after its
// component left, or after another component was moved into its slot, is in range but names a
// slot that is not its own: it is refused, so that it cannot take out the component there now.
template<class Component>
bool HoldsSlot(const std::vector<Component*>& components, const int& handle, const char* operation)
{
    // A handle of -1 is refused without an error, so unregistering a component twice does nothing
    // the second time.
    if (handle < 0 || size_t(handle) >= components.size())
        return false;
    // Compares addresses, not values: callers must pass the reference from the component's
    // GetManagerHandle. A local int with the right number is refused.
    if (&components[size_t(handle)]->GetManagerHandle() == &handle)
        return true;
    ErrorString(
        Format("NavMeshManager: \"%s\" called with a handle that is not the component's own.", operation).c_str());
    return false;
}
} // namespace

// The handle is the index in m_Obstacles and must be the component's own manager handle, since
// UnregisterObstacle checks for that very variable. The warning is raised here and in
// RegisterAgent, so it appears whichever of the two components comes first.
void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int& handle)
{
    handle = int(m_Obstacles.size());
    m_Obstacles.push_back(&obstacle);
    for (const NavMeshAgent* agent : m_Agents)
        if (agent->GetGameObjectPtr() != nullptr && agent->GetGameObjectPtr() == obstacle.GetGameObjectPtr())
            WarnCoActive(obstacle.GetGameObjectPtr()->GetInstanceID());
}

void NavMeshManager::UnregisterObstacle(int& handle)
{
    if (!HoldsSlot(m_Obstacles, handle, "UnregisterObstacle"))
        return;
    NavMeshObstacle* gone = m_Obstacles[size_t(handle)];
    // Carving and crowd are left before the slot goes; afterwards nothing in the registry would
    // lead to these two handles any more.
    if (gone->GetCarveHandle() >= 0)
        m_Carving.RemoveObstacle(gone->GetCarveHandle());
    if (m_Crowd != nullptr && gone->GetCrowdHandle() >= 0)
        m_Crowd->RemoveObstacle(&gone->GetCrowdHandle());
    gone->GetCrowdHandle() = -1;
    // Removal in constant time: the last obstacle moves into the free slot. With handles 0, 1 and
    // 2, removing 0 puts the obstacle of slot 2 into slot 0 and gives it handle 0. The order of
    // the registry is therefore not kept.
    NavMeshObstacle* last = m_Obstacles.back();
    m_Obstacles[size_t(handle)] = last;
    last->GetManagerHandle() = handle;
    m_Obstacles.pop_back();
    // Has to be last: when the removed obstacle is itself the last one, the assignment above wrote
    // to this same variable, and -1 must win.
    handle = -1;
}

void NavMeshManager::UpdateOffMeshLinks()
{
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        // A link may drop its connection and add a new one while it updates, so the references
        // before and after are compared. Zero on either side means that there was no connection to
        // continue from or to.
        const dtNavRef before = m_Links[i]->GetConnectionRef();
        if (IsWorldPlaying())
            m_Links[i]->UpdateMovedPositions();
        else
            m_Links[i]->UpdatePositions();
        // Agents half way across keep crossing the link's new connection.
        const dtNavRef after = m_Links[i]->GetConnectionRef();
        if (before != 0 && after != 0 && after != before && m_Crowd != nullptr)
            m_Crowd->ReplaceLink(before, after);
    }
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLink& link, int& handle)
{
    handle = int(m_Links.size());
    m_Links.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(int& handle)
{
    if (!HoldsSlot(m_Links, handle, "UnregisterOffMeshLink"))
        return;
    // Same swap with the last entry as in UnregisterObstacle, with the handle reset at the end for
    // the same reason.
    OffMeshLink* last = m_Links.back();
    m_Links[size_t(handle)] = last;
    last->GetManagerHandle() = handle;
    m_Links.pop_back();
    handle = -1;
}

// Adds a link's connection to the mesh and returns its reference, or 0 when there is no mesh. The
// reference belongs to this mesh and means nothing after a Cleanup.
dtNavRef NavMeshManager::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, uint32_t userId,
                                              bool bidirectional, uint8_t area)
{
    if (m_Mesh == nullptr)
        return 0;
    dtOffMeshConnectionParams params = {};
    for (int i = 0; i < 3; ++i)
    {
        params.startPos[i] = start[i];
        params.endPos[i] = end[i];
    }
    params.radius = m_Params.walkableRadius;
    params.costModifier = -1.0f;
    params.direction = bidirectional ? 1 : 0;
    params.area = area;
    // One bit per area: area 3 gives flags 8. An area outside the table gets no bit at all, and
    // the test also keeps the shift within range.
    params.flags = area < kNavMeshAreaCount ? 1u << area : 0u;
    params.userId = userId;
    return m_Mesh->addOffMeshConnection(params);
}

void NavMeshManager::RemoveOffMeshConnection(dtNavRef ref)
{
    if (m_Mesh != nullptr)
        m_Mesh->removeOffMeshConnection(ref);
}

void NavMeshManager::SetOffMeshConnectionCostOverride(dtNavRef ref, float cost)
{
    if (m_Mesh != nullptr)
        m_Mesh->setOffMeshConnectionCostModifier(ref, cost);
}

void NavMeshManager::SetOffMeshConnectionActive(dtNavRef ref, bool active)
{
    const dtOffMeshConnection* connection = GetOffMeshConnection(ref);
    // GetOffMeshConnection returns null without a mesh too, so this one test also covers the use
    // of m_Mesh below.
    if (connection == nullptr)
        return;
    // Switching off leaves the connection in the mesh under the same reference and only takes its
    // flags away; switching on computes them again from the stored area.
    const uint32_t flags = active && connection->area < kNavMeshAreaCount ? 1u << connection->area : 0u;
    m_Mesh->setOffMeshConnectionFlags(ref, flags);
}

const dtOffMeshConnection* NavMeshManager::GetOffMeshConnection(dtNavRef ref) const
{
    return m_Mesh != nullptr ? m_Mesh->getOffMeshConnectionByRef(ref) : nullptr;
}

bool NavMeshManager::IsOffMeshConnectionOccupied(dtNavRef ref) const
{
    return ref != 0 && m_Crowd != nullptr && m_Crowd->IsLinkOccupied(ref);
}

namespace
{
bool ReadTileHeader(const std::vector<uint8_t>& block, dtTileHeader* header)
{
    // Rejects blocks too short for a header, empty ones included. The header's contents are not
    // checked here. Copying it out avoids reading a struct directly from a byte buffer.
    if (block.size() < sizeof(dtTileHeader))
        return false;
    memcpy(header, block.data(), sizeof(*header));
    return true;
}
} // namespace

// Lists the non-empty blocks of all surfaces, and carving names a tile by its position in this
// list. Blocks that are full, empty, full become entries 0 and 1, so a position is not an index
// into Source(). The entries point into m_Surfaces or into the assets, so the list is rebuilt
// whenever a surface comes or goes.
void NavMeshManager::RebuildSourceTable()
{
    m_SourceTable.clear();
    for (const auto& surface : m_Surfaces)
        for (const NavMeshTileData& tile : surface.second.Source())
            if (!tile.m_MeshData.empty())
                m_SourceTable.push_back(SourceTile{surface.first, &tile.m_MeshData});
}

// Appends to locations and leaves what the caller already has in it. The bounds come from the
// source blocks, so they are the baked ones even where a carved tile is in the mesh.
void NavMeshManager::GetSourceTileDataBounds(std::vector<TileLocation>& locations) const
{
    size_t total = 0;
    for (const auto& surface : m_Surfaces)
        total += surface.second.Source().size();
    locations.reserve(locations.size() + total);
    for (const auto& surface : m_Surfaces)
        for (const NavMeshTileData& tile : surface.second.Source())
        {
            dtTileHeader header;
            if (!ReadTileHeader(tile.m_MeshData, &header))
                continue;
            TileLocation location;
            location.minimum = Vector3f(header.bmin[0], header.bmin[1], header.bmin[2]);
            location.maximum = Vector3f(header.bmax[0], header.bmax[1], header.bmax[2]);
            location.tileX = header.x;
            location.tileY = header.y;
            location.surfaceID = surface.first;
            locations.push_back(location);
        }
}

// Finds the baked block by the tile coordinates in its header, with a linear search through the
// surface. Null stands for an unknown surface or for no tile at that place.
const NavMeshTileData* NavMeshManager::GetSourceTileDataAt(int surfaceID, int x, int y) const
{
    const auto found = m_Surfaces.find(surfaceID);
    if (found == m_Surfaces.end())
        return nullptr;
    for (const NavMeshTileData& tile : found->second.Source())
    {
        dtTileHeader header;
        if (ReadTileHeader(tile.m_MeshData, &header) && header.x == x && header.y == y)
            return &tile;
    }
    return nullptr;
}

void NavMeshManager::RemoveTileAt(int surfaceID, int x, int y)
{
    if (m_Mesh == nullptr)
        return;
    const dtNavRef ref = m_Mesh->getTileRefAt(surfaceID, x, y);
    if (ref != 0)
        m_Mesh->removeTile(ref, nullptr, nullptr);
}

void NavMeshManager::RestoreTileAt(int surfaceID, int x, int y)
{
    const NavMeshTileData* source = GetSourceTileDataAt(surfaceID, x, y);
    if (m_Mesh == nullptr || source == nullptr || source->m_MeshData.empty())
        return;
    // Baked tiles are added in place, so a tile in the mesh that points at the source block is the
    // baked one already. Leaving it there avoids a needless removal, which would also give the
    // tile a new reference.
    const dtMeshTile* current = m_Mesh->getTileAt(surfaceID, x, y);
    if (current != nullptr && current->data == source->m_MeshData.data())
        return;
    RemoveTileAt(surfaceID, x, y);
    // Flags 0, unlike kTileFreeData in AddTile: the mesh does not own this block and must not free
    // it.
    m_Mesh->addTile(source->m_MeshData.data(), int(source->m_MeshData.size()), 0, surfaceID, nullptr);
}

// Takes ownership of data in every case: the mesh frees it with the tile, or it is freed here when
// the mesh refuses it. The caller must not touch it after a false result, and it has to come from
// dtAlloc.
bool NavMeshManager::AddTile(uint8_t* data, int dataSize, int surfaceID)
{
    if (m_Mesh != nullptr && !dtStatusFailed(m_Mesh->addTile(data, dataSize, kTileFreeData, surfaceID, nullptr)))
        return true;
    dtFree(data);
    return false;
}

// Takes a position in m_SourceTable. Both outputs hold three floats and are written only when true
// is returned.
bool NavMeshManager::GetSourceTileBounds(int index, float* bmin, float* bmax) const
{
    dtTileHeader header;
    if (index < 0 || size_t(index) >= m_SourceTable.size() ||
        !ReadTileHeader(*m_SourceTable[size_t(index)].block, &header))
        return false;
    memcpy(bmin, header.bmin, sizeof(header.bmin));
    memcpy(bmax, header.bmax, sizeof(header.bmax));
    return true;
}

// Puts a carved tile in place of the source tile, or the baked one back when carved is null. It
// owns carved from the start, so the block is also freed when the source tile cannot be found.
void NavMeshManager::ReplaceTile(int sourceIndex, uint8_t* carved, int carvedSize)
{
    dtTileHeader header;
    if (m_Mesh == nullptr || sourceIndex < 0 || size_t(sourceIndex) >= m_SourceTable.size() ||
        !ReadTileHeader(*m_SourceTable[size_t(sourceIndex)].block, &header))
    {
        dtFree(carved);
        return;
    }
    const int surfaceID = m_SourceTable[size_t(sourceIndex)].surfaceID;
    if (carved != nullptr)
    {
        // The place is emptied first, because the carved tile has the same surface and coordinates
        // as the one it replaces.
        RemoveTileAt(surfaceID, header.x, header.y);
        if (AddTile(carved, carvedSize, surfaceID))
            return;
    }
    // The baked tile, also when the carved one is refused: a tile is never left out.
    RestoreTileAt(surfaceID, header.x, header.y);
}

namespace
{
// Whether the change message of an agent's move reaches anyone but the agent: a child of its
// transform, or another component of its game object whose class handles the message.
bool HeardBesidesTheAgent(const Transform& transform, uint32_t agentType, int messageID)
{
    if (transform.GetChildrenCount() != 0)
        return true;
    const GameObject* object = transform.GetGameObjectPtr();
    if (object == nullptr)
        return false;
    const MessageHandler& handler = MessageHandler::Get();
    for (int c = 0; c < object->GetComponentCount(); ++c)
    {
        const uint32_t type = object->GetComponentPairAtIndex(c).typeIndex;
        if (type != agentType && handler.HasMessageCallback(type, messageID))
            return true;
    }
    return false;
}
} // namespace

void NavMeshManager::UpdateTransformsJob(void* userData, unsigned)
{
    // The ranges are the same from frame to frame while the agents stand: a job takes the ranges of
    // its worker first (the thread that is no worker, the last place), so that a worker mostly sets
    // the transforms it set the frame before and finds them in its cache, not in another
    // processor's. Then it takes any range not yet taken, until none is left: a thread that starts
    // late leaves its ranges to the ones that run.
    NavMeshManager& self = *static_cast<NavMeshManager*>(userData);
    const int ranges = self.m_TransformPlan.jobCount;
    const uint32_t frame = self.m_WriteBackFrame;
    const int threads = int(GetJobQueueThreadCount()) + 1;
    const int worker = JobQueue::GetCurrentWorkerIndex();
    // The calling thread's home place. With 3 workers there are 4 threads: workers 0 to 2 get
    // places 0 to 2, and a thread that is no worker gets place 3.
    const int place = worker >= 0 && worker < threads - 1 ? worker : threads - 1;
    auto take = [&](int range)
    {
        // A range is claimed by stamping it with the current frame number. The plain load skips
        // claimed ranges cheaply; the exchange decides between two threads that both saw the old
        // stamp, so a range is written by one of them. The order of other memory does not hang on
        // this stamp, hence relaxed.
        uint32_t seen = self.m_RangeTaken[range].load(std::memory_order_relaxed);
        return seen != frame &&
               self.m_RangeTaken[range].compare_exchange_strong(seen, frame, std::memory_order_relaxed);
    };
    // With 4 threads and 10 ranges, place 1 tries ranges 1, 5 and 9 here.
    for (int range = place; range < ranges; range += threads)
        if (take(range))
            self.WriteBackRange(range);
    // Walks round all ranges from the home place: with place 1 of 10 that is 1, 2 and so on to 9,
    // then 0. Ranges already claimed are passed over.
    for (int k = 0; k < ranges; ++k)
        if (take((place + k) % ranges))
            self.WriteBackRange((place + k) % ranges);
}

void NavMeshManager::WriteBackRange(int job)
{
    const TransformJobPlan& plan = m_TransformPlan;
    const float timeStep = m_WriteBackTimeStep;
    const uint32_t agentType = TypeOf<NavMeshAgent>()->GetRuntimeTypeIndex();
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    // The agents' crowd records, components, transforms and hierarchies lie apart (and were last
    // written on other threads): each is asked for a few agents before its turn, each wave reading
    // what the one before brought.
    // The crowd record of an agent that has a transform to write, null for one that writes nothing.
    auto crowdAgent = [this](size_t i) -> const dtCrowdAgent*
    {
        const NavMeshAgent& agent = *m_Agents[i];
        return m_AgentTransforms[i] != nullptr && agent.InCrowd() && m_Crowd != nullptr
                   ? m_Crowd->getAgent(agent.GetAgentHandle())
                   : nullptr;
    };
    const int end = plan.jobStart[job + 1];
    constexpr int kAhead = 12, kNearer = 8, kNearest = 4;
    for (int a = plan.jobStart[job]; a < end; ++a)
    {
        // Looks ahead no further than this range's end, as the agents after it are another job's.
        if (a + kAhead < end)
        {
            const size_t ahead = size_t(plan.agents[size_t(a + kAhead)]);
            __builtin_prefetch(m_AgentTransforms[ahead]);
            __builtin_prefetch(m_Agents[ahead]);
        }
        if (a + kNearer < end)
        {
            const size_t ahead = size_t(plan.agents[size_t(a + kNearer)]);
            if (const dtCrowdAgent* record = crowdAgent(ahead))
            {
                const Transform& transform = *m_AgentTransforms[ahead];
                __builtin_prefetch(transform.GetTransformAccess().hierarchy);
                __builtin_prefetch(transform.GetGameObjectPtr());
                // The position and velocity lie deep in the record (the moving thread wrote them).
                __builtin_prefetch(record->position);
                __builtin_prefetch(record->velocity + 2);
            }
        }
        if (a + kNearest < end)
        {
            const size_t ahead = size_t(plan.agents[size_t(a + kNearest)]);
            if (m_AgentTransforms[ahead] != nullptr)
            {
                const TransformAccess access = m_AgentTransforms[ahead]->GetTransformAccess();
                if (access.hierarchy != nullptr)
                {
                    __builtin_prefetch(&access.hierarchy->localTransforms[access.index], 1);
                    __builtin_prefetch(&access.hierarchy->parentIndices[access.index]);
                    __builtin_prefetch(&access.hierarchy->pendingChangeBits[access.index], 1);
                }
            }
        }
        // The loop counts positions in the plan; i is the agent's index in the registry, which the
        // mask, heard and transform arrays use.
        const size_t i = size_t(plan.agents[size_t(a)]);
        // Tells the main thread what is left to do for this agent. Mask 0 means nothing, a mask
        // with heard 1 means a message has to be sent, and a mask with heard 0 means the changed
        // block is just to be queued. An agent without transform or crowd record keeps 0.
        uint32_t mask = 0;
        uint8_t heard = 0;
        if (const dtCrowdAgent* record = crowdAgent(i))
        {
            Transform& transform = *m_AgentTransforms[i];
            mask = m_Agents[i]->UpdateTransformGetMessageMask(timeStep, transform, *record);
            if (mask != 0)
                heard = HeardBesidesTheAgent(transform, agentType, messageID) ? 1 : 0;
            // No one else hears it and the agent has no children: nothing is left to deliver. The
            // job owns the agent's hierarchy, so it clears what the move left pending and sees
            // whether the block still has to be queued (by the main thread, in registry order).
            if (mask != 0 && heard == 0)
            {
                transform.ForgetPendingChange();
                if (!transform.ChangedBlockAwaitsQueue())
                    mask = 0;
            }
        }
        // Every agent is some job's: each entry is written here, and only when it changes (the
        // main thread reads them after the jobs; a store of the same value takes the line back).
        if (m_AgentMasks[i] != mask)
            m_AgentMasks[i] = mask;
        if (m_AgentHeard[i] != heard)
            m_AgentHeard[i] = heard;
    }
}

// Refreshes the cached transform and the root of every agent, and cuts new job ranges only when a
// root has changed. With sameTransforms set, the cached pointers are still good and only the roots
// are looked at again.
void NavMeshManager::PlanAgentTransforms(bool sameTransforms)
{
    const size_t count = m_Agents.size();
    // Resizing keeps the old entries, which the comparisons below need in order to write only what
    // changed.
    m_AgentRoots.resize(count);
    m_AgentTransforms.resize(count);
    m_AgentMasks.resize(count);
    m_AgentHeard.resize(count);
    // A different count clears samePlan at once, and the short circuit in the loop then keeps
    // m_PlannedRoots from being read past its end.
    bool samePlan = m_PlannedRoots.size() == count;
    // The agents, their game objects and transforms lie apart: each is asked for a few agents
    // before its turn, each wave reading what the one before brought.
    constexpr size_t kAhead = 12, kNearer = 8, kNearest = 4;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
        {
            __builtin_prefetch(m_Agents[i + kAhead]);
            if (sameTransforms)
                __builtin_prefetch(m_AgentTransforms[i + kAhead]);
        }
        if (!sameTransforms && i + kNearer < count)
            __builtin_prefetch(m_Agents[i + kNearer]->GetGameObjectPtr());
        if (!sameTransforms && i + kNearest < count)
            if (const GameObject* ahead = m_Agents[i + kNearest]->GetGameObjectPtr())
                if (ahead->GetComponentCount() != 0)
                    __builtin_prefetch(ahead->GetComponentPtrAtIndex(0));
        Transform* transform = m_AgentTransforms[i];
        if (!sameTransforms)
        {
            GameObject* object = m_Agents[i]->GetGameObjectPtr();
            transform = object != nullptr ? object->QueryComponentTransform() : nullptr;
        }
        // Written only when changed: the jobs read this array on other threads, and a store of the
        // same value would take their lines back from them.
        if (m_AgentTransforms[i] != transform)
            m_AgentTransforms[i] = transform;
        // A root's whole tree lies in the root's one hierarchy block: the block stands for the root
        // (a tree not yet given its block is found by its parents).
        const void* root = m_Agents[i];
        if (transform != nullptr)
        {
            const TransformHierarchy* hierarchy = transform->GetTransformAccess().hierarchy;
            root = hierarchy != nullptr ? static_cast<const void*>(hierarchy)
                                        : static_cast<const void*>(&transform->GetRoot());
        }
        if (m_AgentRoots[i] != root)
            m_AgentRoots[i] = root;
        samePlan = samePlan && m_PlannedRoots[i] == root;
    }
    if (!samePlan)
    {
        PlanTransformJobs(m_AgentRoots, &m_TransformPlan);
        m_PlannedRoots = m_AgentRoots;
    }
}

// Writes the crowd's result to the transforms in three steps: refresh the plan if needed, let jobs
// write positions and masks, then deliver messages on the calling thread.
void NavMeshManager::UpdateAgentTransforms(float timeStep)
{
    const size_t count = m_Agents.size();
    const uint32_t cleanups = Transform::GetCleanupCount();
    const uint32_t hierarchyChanges = GetTransformHierarchyChangeCount();
    // Cached transform pointers hold only while no agent has come or gone and no transform has
    // been cleaned up. Registry swaps count as well: they change which agent an index means.
    const bool sameTransforms = m_AgentTransformsValid && m_AgentTransformsChanges == m_AgentsChanges &&
                                m_AgentTransformsCleanupCount == cleanups;
    // The jobs' ranges stand while the agents do and no transform has changed its block or root:
    // then nothing is looked at before the jobs.
    if (!sameTransforms || m_PlannedHierarchyChanges != hierarchyChanges || m_PlannedRoots.size() != count)
        PlanAgentTransforms(sameTransforms);
    m_AgentTransformsChanges = m_AgentsChanges;
    m_AgentTransformsCleanupCount = cleanups;
    m_AgentTransformsValid = true;
    m_PlannedHierarchyChanges = hierarchyChanges;
    m_WriteBackTimeStep = timeStep;
    if (!JobQueueCreated())
    {
        for (int k = 0; k < m_TransformPlan.jobCount; ++k)
            WriteBackRange(k);
    }
    else
    {
        // After the counter wraps, an old stamp could equal the new frame number, and a range
        // unused for long would be skipped as already taken. All stamps are therefore reset to 0,
        // a value that no frame uses.
        if (++m_WriteBackFrame == 0)
        {
            for (std::atomic<uint32_t>& taken : m_RangeTaken)
                taken.store(0, std::memory_order_relaxed);
            m_WriteBackFrame = 1;
        }
        // No more jobs than threads: each job runs ranges until none is left.
        const int jobs = std::min(m_TransformPlan.jobCount, int(GetJobQueueThreadCount()) + 1);
        JobFence fence;
        ScheduleJobForEachInternal(fence, &UpdateTransformsJob, this, jobs, nullptr, kHighJobPriority);
        // The masks, heard flags and transforms may be read only after this wait.
        CompleteFenceInternal(fence);
    }
    // The agents' own moves are not news to them: only the other components hear of them. A move
    // that no one else hears is only queued for the change dispatch: no message goes out.
    SetAgentsHandleTransformChanged(false);
    // Goes through the registry on one thread, so the order of messages does not depend on which
    // job finished first.
    for (size_t i = 0; i < count; ++i)
    {
        if (m_AgentMasks[i] == 0)
            continue;
        if (m_AgentHeard[i] != 0)
            m_AgentTransforms[i]->SendTransformChanged(m_AgentMasks[i]);
        else
            m_AgentTransforms[i]->QueueChangedBlock();
    }
    // Must follow the loop in every case: left off, agents would no longer hear of transform
    // changes made by anyone else.
    SetAgentsHandleTransformChanged(true);
}

// Records that a scene wants the asset and loads it on the first request, so several scenes share
// one surface. True means that the asset is in the mesh, whether from this call or an earlier one.
bool NavMeshManager::LoadNavMeshData(int sceneHandle, const NavMeshData* data)
{
    if (data == nullptr)
        return false;
    bool requested = false;
    for (const auto& entry : m_LoadedData)
        requested = requested || entry.second == data;
    if (!requested)
        LoadData(data);
    m_LoadedData.push_back(std::make_pair(sceneHandle, data));
    for (const auto& surface : m_Surfaces)
        if (surface.second.data == data)
            return true;
    return false;
}

void NavMeshManager::UnloadNavMeshData(int sceneHandle)
{
    // The scene's requests are all removed before any asset is judged, so the check below sees
    // just those of other scenes.
    std::vector<const NavMeshData*> assets;
    for (size_t i = 0; i < m_LoadedData.size();)
    {
        if (m_LoadedData[i].first != sceneHandle)
        {
            ++i;
            continue;
        }
        assets.push_back(m_LoadedData[i].second);
        // The last entry takes the place of the removed one, so i does not advance: the entry now
        // in this slot has not been looked at yet.
        m_LoadedData[i] = m_LoadedData.back();
        m_LoadedData.pop_back();
    }
    for (const NavMeshData* data : assets)
    {
        bool stillAsked = false;
        for (const auto& entry : m_LoadedData)
            stillAsked = stillAsked || entry.second == data;
        // An asset that the scene had asked for twice comes up twice here; the second round finds
        // no surface left.
        if (!stillAsked)
            PurgeData(data);
    }
}

// Adds the asset as a new surface and returns its ID, or 0 on failure. The first asset sets the
// mesh parameters, and later ones have to match them. Loading the same asset again makes a second
// surface, so sharing is left to LoadNavMeshData.
int NavMeshManager::LoadData(const NavMeshData* data)
{
    if (data == nullptr)
        return 0;
    if (m_Mesh == nullptr)
    {
        // The stored parameters place every tile: a tile size or cell size that is not a positive
        // number, or a size of the baked agent that is not a number, would put tiles nowhere.
        const dtNavMeshParams params = data->GetMeshParams();
        // The comparisons are negated so that NaN fails them, and isfinite catches infinity, which
        // would pass. Zero is refused for tile and cell size but accepted for the agent's height,
        // radius and climb.
        if (!(params.tileSize > 0.0f) || !(params.cellSize > 0.0f) || !std::isfinite(params.tileSize) ||
            !std::isfinite(params.cellSize) || !(params.walkableHeight >= 0.0f) || !(params.walkableRadius >= 0.0f) ||
            !(params.walkableClimb >= 0.0f) || !std::isfinite(params.walkableHeight) ||
            !std::isfinite(params.walkableRadius) || !std::isfinite(params.walkableClimb))
        {
            ErrorString("Loading NavMesh failed: 'Invalid parameters'");
            return 0;
        }
        InitializeNavMeshSystems(data);
        if (m_Mesh == nullptr)
            return 0;
    }
    else if (!TileDataConforms(*data))
    {
        ErrorString("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        return 0;
    }
    const int id = LoadDataInternal(data);
    if (id == 0)
    {
        // An empty mesh would keep the parameters of the refused asset, and the next one would
        // have to conform to them. Without it, the next asset sets its own.
        if (m_Surfaces.empty())
            Cleanup();
        return 0;
    }
    // An agent may register before the mesh of its scene arrives.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->OnNavMeshAdded();
    return id;
}

int NavMeshManager::LoadDataInternal(const NavMeshData* data)
{
    LayerData layer;
    layer.data = data;
    return AddSurface(std::move(layer));
}

// Adds all tiles of a layer under a new ID, or none. Height data and baked links follow only once
// every tile is in, so a refusal has only tiles to take back.
int NavMeshManager::AddSurface(LayerData&& layer)
{
    if (m_Mesh == nullptr)
        return 0;
    // Carving jobs read the source tiles, and their results and waiting tiles name them by position.
    m_Carving.SourceTilesChanging(*this);
    // The first ID is 1, which leaves 0 free as the sign of failure. A refused surface uses up its
    // number.
    const int id = ++m_NextSurfaceID;
    const std::vector<NavMeshTileData>& tiles = layer.Source();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const std::vector<uint8_t>& block = tiles[i].m_MeshData;
        if (block.empty())
            continue;
        dtNavRef ref = 0;
        // addTile takes an int size, so a block beyond 0x7FFFFFFF bytes is refused before the cast
        // could make its size negative.
        const dtStatusCode status = block.size() > 0x7FFFFFFF
                                        ? dtStatusCode(kNavFailure | kNavInvalidParam)
                                        : m_Mesh->addTile(block.data(), int(block.size()), 0, id, &ref);
        if (dtStatusFailed(status))
        {
            if ((status & (kNavWrongMagic | kNavWrongVersion)) != 0)
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if ((status & kNavOutOfMemory) != 0)
                ErrorString("Loading NavMesh failed - out of memory.");
            else
                ErrorString(
                    Format("Loading NavMesh tile #%i failed. Error code: %x", int(i), unsigned(status)).c_str());
            // Tiles already added read the blocks in place: they go now, not with the mesh.
            for (const auto& location : layer.tiles)
                RemoveTileAt(id, location.first, location.second);
            return 0;
        }
        const dtMeshTile* tile = m_Mesh->getTileByRef(ref);
        // The coordinates are remembered, not the reference: carving replaces tiles, and
        // RemoveTileAt then has to find whichever tile stands there.
        layer.tiles.push_back(std::make_pair(tile->header->x, tile->header->y));
    }
    if (layer.data != nullptr)
    {
        m_HeightQuery.AddHeightData(uint32_t(id), &layer.data->GetHeightMeshes(), &layer.data->GetHeightmaps());
        for (const AutoOffMeshLinkData& link : layer.data->GetOffMeshLinks())
        {
            dtOffMeshConnectionParams params = {};
            for (int k = 0; k < 3; ++k)
            {
                params.startPos[k] = link.m_Start[k];
                params.endPos[k] = link.m_End[k];
            }
            params.radius = link.m_Radius;
            params.costModifier = -1.0f;
            params.direction = link.m_LinkDirection;
            params.area = link.m_Area;
            // Same rule as for links added at run time: area 2 gives flags 4, an area outside the
            // table none.
            params.flags = link.m_Area < kNavMeshAreaCount ? 1u << link.m_Area : 0u;
            params.linkType = link.m_LinkType;
            params.userId = 0;
            const dtNavRef ref = m_Mesh->addOffMeshConnection(params);
            // A baked link that the mesh refuses is left out without failing the surface; only the
            // accepted ones have to be removed in UnloadData.
            if (ref != 0)
                layer.connections.push_back(ref);
        }
    }
    // The layer must be moved, not copied. The mesh points into the blocks of ownTiles, and moving
    // a vector keeps its buffer where it is.
    m_Surfaces.emplace(id, std::move(layer));
    RebuildSourceTable();
    // Obstacles already standing where the new tiles are cut them at the next carving.
    m_Carving.SetDirtyLayer(id);
    return id;
}

void NavMeshManager::PurgeData(const NavMeshData* data)
{
    // The IDs are gathered first, because UnloadData erases from m_Surfaces and would break the
    // loop over it.
    std::vector<int> ids;
    for (const auto& surface : m_Surfaces)
        if (surface.second.data == data)
            ids.push_back(surface.first);
    for (int id : ids)
        UnloadData(id);
    std::vector<int> scenes;
    for (const auto& entry : m_LoadedData)
        if (entry.second == data)
            scenes.push_back(entry.first);
    for (int scene : scenes)
        for (size_t i = 0; i < m_LoadedData.size();)
        {
            if (m_LoadedData[i].first != scene)
            {
                ++i;
                continue;
            }
            m_LoadedData[i] = m_LoadedData.back();
            m_LoadedData.pop_back();
        }
}

// Undoes AddSurface. The tiles leave the mesh before the surface is erased, since the mesh may be
// reading blocks that the surface owns. When no surface remains, the whole mesh goes, and the next
// asset may bring other parameters.
void NavMeshManager::UnloadData(int surfaceID)
{
    // No carving result or waiting tile may refer to the surface's tiles afterwards.
    m_Carving.SourceTilesChanging(*this);
    const auto found = m_Surfaces.find(surfaceID);
    if (found == m_Surfaces.end())
        return;
    m_HeightQuery.RemoveHeightData(uint32_t(surfaceID));
    for (const auto& location : found->second.tiles)
        RemoveTileAt(surfaceID, location.first, location.second);
    for (dtNavRef ref : found->second.connections)
        m_Mesh->removeOffMeshConnection(ref);
    m_Surfaces.erase(found);
    RebuildSourceTable();
    if (m_Surfaces.empty())
        Cleanup();
}

// The index counts loaded surfaces in container order and is not a surface ID. The result 0 stands
// for an index out of range as well as for a surface built from plain tiles.
int NavMeshManager::GetNavMeshDataInstanceID(int index) const
{
    if (index < 0 || size_t(index) >= m_Surfaces.size())
        return 0;
    auto it = m_Surfaces.begin();
    std::advance(it, index);
    return it->second.data != nullptr ? it->second.data->GetInstanceID() : 0;
}

const std::vector<std::pair<int, int>>* NavMeshManager::GetSurfaceTiles(int surfaceID) const
{
    const auto found = m_Surfaces.find(surfaceID);
    return found != m_Surfaces.end() ? &found->second.tiles : nullptr;
}

// The handle must be the agent's own manager handle, as for obstacles. The change count makes the
// next UpdateAgentTransforms look up all transforms again.
void NavMeshManager::RegisterAgent(NavMeshAgent& agent, int& handle)
{
    handle = int(m_Agents.size());
    m_Agents.push_back(&agent);
    ++m_AgentsChanges;
    for (const NavMeshObstacle* obstacle : m_Obstacles)
        if (obstacle->GetGameObjectPtr() != nullptr && obstacle->GetGameObjectPtr() == agent.GetGameObjectPtr())
            WarnCoActive(agent.GetGameObjectPtr()->GetInstanceID());
}

void NavMeshManager::UnregisterAgent(int& handle)
{
    if (!HoldsSlot(m_Agents, handle, "UnregisterAgent"))
        return;
    NavMeshAgent* last = m_Agents.back();
    m_Agents[size_t(handle)] = last;
    last->GetManagerHandle() = handle;
    m_Agents.pop_back();
    handle = -1;
    // The swap has put another agent at this index, so cached transforms no longer match the
    // registry, even if a new agent brings the count back to what it was.
    ++m_AgentsChanges;
}

void NavMeshManager::UpdateAllNavMeshAgentCosts(int area, float cost)
{
    if (m_Crowd != nullptr)
        m_Crowd->UpdateFilterCost(area, cost);
}

// One job for up to 9 agents and one more for every further 10, up to kMaxJobs: 10 agents give 2
// jobs, 25 give 3.
int CalculateTransformJobCount(int agents)
{
    return agents <= 0 ? 0 : std::min(agents / 10 + 1, int(TransformJobPlan::kMaxJobs));
}

// Splits the agents into ranges such that agents under one root fall into one job, since two jobs
// must not write the same hierarchy. Roots must not be null. In the result, plan->agents holds
// registry indices, and job k owns the positions from jobStart[k] up to jobStart[k + 1].
void PlanTransformJobs(const std::vector<const void*>& roots, TransformJobPlan* plan)
{
    const int count = int(roots.size());
    plan->jobCount = CalculateTransformJobCount(count);
    plan->agents.resize(roots.size());
    // The job of each agent by the plain cut of the registry.
    std::vector<int>& job = plan->jobOf;
    job.resize(roots.size());
    int first = 0;
    for (int k = 0; k < plan->jobCount; ++k)
    {
        // Dividing what is left by the jobs left spreads the remainder: 25 agents in 3 jobs give
        // 8, 8 and 9.
        const int size = (count - first) / (plan->jobCount - k);
        for (int i = first; i < first + size; ++i)
            job[size_t(i)] = k;
        first += size;
    }
    // A hierarchy goes whole to the job of its first agent.
    size_t capacity = 16;
    // The table has a power of two as size, so the mask can replace a modulo, and is at most half
    // full, so probing finds a free slot. For 25 roots it grows to 64.
    while (capacity < roots.size() * 2)
        capacity *= 2;
    std::vector<std::pair<const void*, int>>& table = plan->rootJobs;
    table.assign(capacity, {nullptr, 0});
    int perJob[TransformJobPlan::kMaxJobs] = {};
    for (int i = 0; i < count; ++i)
    {
        const void* root = roots[size_t(i)];
        size_t slot = (std::hash<const void*>()(root) * 0x9E3779B97F4A7C15ull) & (capacity - 1);
        while (table[slot].first != nullptr && table[slot].first != root)
            slot = (slot + 1) & (capacity - 1);
        if (table[slot].first == nullptr)
            table[slot] = {root, job[size_t(i)]};
        // A later agent follows the first one with its root. If agents 0 and 20 of 25 share a
        // root, agent 20 leaves job 2 for job 0, and the jobs hold 9, 8 and 8.
        job[size_t(i)] = table[slot].second;
        ++perJob[job[size_t(i)]];
    }
    // Each job's agents in registry order.
    int next[TransformJobPlan::kMaxJobs];
    int start = 0;
    // Running sums turn the counts into starts: 9, 8 and 8 give 0, 9 and 17, with 25 as the end of
    // the last range. next[k] is the place for job k's next agent.
    for (int k = 0; k < plan->jobCount; ++k)
    {
        plan->jobStart[k] = next[k] = start;
        start += perJob[k];
    }
    plan->jobStart[plan->jobCount] = start;
    for (int i = 0; i < count; ++i)
        plan->agents[size_t(next[job[size_t(i)]]++)] = i;
}

bool NavMeshManager::MapPosition(dtNavRef* ref, Vector3f* nearest, const Vector3f& position, const Vector3f& extents,
                                 const dtQueryFilter& filter) const
{
    if (m_Query == nullptr)
        return false;
    // Without a hit, ref is still set to 0 and nearest is still written, so callers have to go by
    // the return value. Without a query neither is touched.
    dtNavRef found = 0;
    float point[3] = {0, 0, 0};
    m_Query->findNearestPoly(&position.x, &extents.x, &filter, &found, point);
    if (ref != nullptr)
        *ref = found;
    if (nearest != nullptr)
        *nearest = Vector3f(point[0], point[1], point[2]);
    return found != 0;
}

bool NavMeshManager::SamplePosition(NavMeshHit* hit, const Vector3f& position, const dtQueryFilter& filter,
                                    float maxDistance) const
{
    InvalidateNavMeshHit(hit);
    dtNavRef ref = 0;
    Vector3f nearest;
    const Vector3f extents(maxDistance, maxDistance, maxDistance);
    if (!MapPosition(&ref, &nearest, position, extents, filter))
        return false;
    const Vector3f offset = nearest - position;
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // The search covers a cube, the limit is a sphere. With maxDistance 1, a point at offset (0.8,
    // 0, 0.8) is found but lies about 1.13 away and is refused. The negated test also refuses NaN.
    if (!(distance <= maxDistance))
        return false;
    // The height is corrected after measuring, so hit->distance refers to the point on the polygon
    // and may differ from the distance to hit->position.
    m_HeightQuery.SetPositionHeight(&nearest.x);
    hit->position = nearest;
    hit->normal = Vector3f(0, 0, 0);
    hit->distance = distance;
    hit->mask = m_Mesh->getPolyFlags(ref);
    hit->hit = true;
    return true;
}

void NavMeshManager::Triangulate(Triangulation& triangulation) const
{
    // Swapping with an empty vector also gives the old memory back, which clear() need not do. The
    // output is empty when there is no mesh.
    std::vector<int32_t>().swap(triangulation.areas);
    std::vector<int32_t>().swap(triangulation.indices);
    std::vector<Vector3f>().swap(triangulation.vertices);
    if (m_Mesh == nullptr || m_Query == nullptr)
        return;
    for (int t = 0; t < m_Mesh->getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = m_Mesh->getTile(t);
        // A tile slot without a header is not in use.
        if (tile->header == nullptr)
            continue;
        const dtNavRef base = m_Mesh->getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polygonCount; ++p)
        {
            const dtPoly& poly = tile->polys[p];
            if (poly.vertCount < 3)
                continue;
            // A polygon's vertices are its own: unique within it, shared with no other polygon.
            int mapped[kNavMeshMaxVertsPerPoly];
            for (int k = 0; k < poly.vertCount; ++k)
            {
                mapped[k] = -1;
                for (int j = 0; j < k; ++j)
                    if (poly.verts[j] == poly.verts[k])
                        mapped[k] = mapped[j];
                // The vertex appeared earlier in this polygon and already has its place in the
                // output.
                if (mapped[k] >= 0)
                    continue;
                const float* v = &tile->verts[poly.verts[k] * 3];
                float point[3] = {v[0], v[1], v[2]};
                float height = 0.0f;
                // The y comes from the polygon's height where the query can give one; otherwise
                // the stored vertex height stays.
                if (!dtStatusFailed(m_Query->getPolyHeight(base | dtNavRef(p), point, &height)))
                    point[1] = height;
                mapped[k] = int(triangulation.vertices.size());
                triangulation.vertices.push_back(Vector3f(point[0], point[1], point[2]));
            }
            // A fan around the first vertex: 5 vertices give (0,1,2), (0,2,3) and (0,3,4). Each
            // triangle adds three indices and one area, so areas[n] belongs to the indices from 3n
            // on.
            for (int k = 2; k < poly.vertCount; ++k)
            {
                triangulation.indices.push_back(mapped[0]);
                triangulation.indices.push_back(mapped[k - 1]);
                triangulation.indices.push_back(mapped[k]);
                triangulation.areas.push_back(poly.area);
            }
        }
    }
}

// Finds the polygons from source to target and returns their count, with 0 for no path. Both ends
// are first mapped onto the mesh. If that fails or the input is refused, path is left exactly as
// it was, so a caller must not read its status after a 0 without having set it beforehand.
int NavMeshManager::CalculatePolygonPath(NavMeshPath* path, const Vector3f& source, const Vector3f& target,
                                         const dtQueryFilter& filter) const
{
    if (m_Query == nullptr || path == nullptr || !AllFinite(source) || !AllFinite(target))
        return 0;
    dtNavRef targetRef = 0, sourceRef = 0;
    Vector3f targetPoint, sourcePoint;
    if (!MapPosition(&targetRef, &targetPoint, target, m_QueryExtents, filter) ||
        !MapPosition(&sourceRef, &sourcePoint, source, m_QueryExtents, filter))
        return 0;
    dtStatusCode status = m_Query->initSlicedFindPath(sourceRef, targetRef, &sourcePoint.x, &targetPoint.x, &filter);
    // The sliced search is run here in one call, limited to kPathSearchIterations, so the caller
    // gets its answer at once.
    if (!dtStatusFailed(status))
        status = m_Query->updateSlicedFindPath(kPathSearchIterations, nullptr);
    int count = 0;
    if (!dtStatusFailed(status))
        status = m_Query->finalizeSlicedFindPath(&count);
    if (dtStatusFailed(status))
        count = 0;
    path->ReservePolygons(size_t(count));
    path->polygons.assign(size_t(count), 0);
    if (count > 0)
    {
        int copied = 0;
        status = m_Query->getPath(path->polygons.data(), &copied, count);
        count = dtStatusFailed(status) ? 0 : copied;
        path->polygons.resize(size_t(count));
    }
    path->timeStamp = m_Mesh->getChangeStamp();
    // The mapped points are stored, not the ones passed in; CalculatePathCorners starts and ends
    // at them.
    path->sourcePosition = sourcePoint;
    path->targetPosition = targetPoint;
    if (!dtStatusFailed(status) && count != 0)
    {
        if (!dtStatusDetail(status, kNavPartialResult))
        {
            path->status = NavMeshPath::kPathComplete;
            return count;
        }
        float closest[3];
        // The target was not reached, so the path ends at the point of its last polygon closest to
        // the target. If no such point can be found, the path counts as invalid.
        if (!dtStatusFailed(m_Query->closestPointOnPoly(path->polygons[size_t(count) - 1], &targetPoint.x, closest)))
        {
            path->targetPosition = Vector3f(closest[0], closest[1], closest[2]);
            path->status = NavMeshPath::kPathPartial;
            return count;
        }
    }
    path->status = NavMeshPath::kPathInvalid;
    return 0;
}

// Writes the corner points of a computed path and returns their number. At least two places are
// needed, for the start and the end. The polygon references must still belong to the current mesh.
int NavMeshManager::CalculatePathCorners(Vector3f* corners, int capacity, const NavMeshPath& path) const
{
    if (capacity <= 1 || corners == nullptr || m_Query == nullptr || path.polygons.empty())
        return 0;
    int count = 0;
    const dtStatusCode status =
        m_Query->findStraightPath(&path.sourcePosition.x, &path.targetPosition.x, path.polygons.data(),
                                  int(path.polygons.size()), &corners[0].x, nullptr, nullptr, &count, capacity);
    return dtStatusFailed(status) ? 0 : count;
}

void InvalidateNavMeshHit(NavMeshHit* hit)
{
    // Infinity marks a hit that was not filled in, so position and distance cannot be taken for a
    // real point near the origin.
    const float inf = std::numeric_limits<float>::infinity();
    hit->position = Vector3f(inf, inf, inf);
    hit->normal = Vector3f(0, 0, 0);
    hit->distance = inf;
    hit->mask = 0;
    hit->hit = false;
}

// True means that the ray was stopped before the target. False covers both a free way and a failed
// query: after a failure hit->distance is still infinite, after a free way it is a computed
// length.
bool NavMeshManager::Raycast(NavMeshHit* hit, const Vector3f& source, const Vector3f& target,
                             const dtQueryFilter& filter) const
{
    InvalidateNavMeshHit(hit);
    dtNavRef start = 0;
    Vector3f nearest;
    if (!MapPosition(&start, &nearest, source, m_QueryExtents, filter))
        return false;
    dtRaycastResult result;
    if (dtStatusFailed(m_Query->raycast(start, &nearest.x, &target.x, &filter, &result, nullptr, nullptr, 0)))
        return false;
    const float t = result.t;
    // A ray from (0,0,0) to (10,0,0) with t = 0.4 ends at (4,0,0). The line starts at the mapped
    // point, while the distance below is measured from the source as passed in.
    Vector3f point = nearest * (1.0F - t) + target * t;
    float height = point.y;
    if (result.lastPoly != 0 && dtStatusSucceed(m_Query->getPolyHeight(result.lastPoly, &point.x, &height)))
        point.y = height;
    m_HeightQuery.SetPositionHeight(&point.x);
    hit->position = point;
    // The result holds the wall normal in the ground plane, so its second value is z, and y is 0.
    hit->normal = Vector3f(result.hitNormal[0], 0.0F, result.hitNormal[1]);
    hit->distance = Magnitude(point - source);
    hit->mask =
        t < 1.0F && result.hitNeighbour != 0 && m_Mesh != nullptr ? m_Mesh->getPolyFlags(result.hitNeighbour) : 0;
    hit->hit = t < 1.0F;
    return hit->hit;
}

bool NavMeshManager::DistanceToEdge(NavMeshHit* hit, const Vector3f& position, const dtQueryFilter& filter) const
{
    InvalidateNavMeshHit(hit);
    dtNavRef start = 0;
    Vector3f centre;
    if (!MapPosition(&start, &centre, position, m_QueryExtents, filter))
        return false;
    // The mask names the polygon the wall belongs to, not the one the search started from.
    uint32_t flags = 0;
    if (dtStatusFailed(m_Query->findDistanceToWall(start, &centre.x, &filter, &hit->distance, &hit->position.x,
                                                   &hit->normal.x, &flags)))
    {
        // The query was given the fields of hit to write into directly, so they are reset in case
        // it filled some before failing.
        InvalidateNavMeshHit(hit);
        return false;
    }
    hit->mask = flags;
    hit->hit = true;
    return true;
}
