/*
 * Steers a pool of agents over a navigation mesh, with one call of update for each time step.
 * Callers size the pools with init, attach a mesh, then add agents and obstacles and give agents
 * targets or ready paths; handles are slot numbers, and freed slots form an index-linked list.
 * update lists the active slots, cuts that list into slices and sends them through the stages
 * (path, proximity, steering, avoidance, move, velocity), with work on shared state done between
 * them on the calling thread. Snapshots let a slice read agents that another slice is writing.
 */
#include "Runtime/Navigation/Crowd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/CrowdInternal.h"

namespace
{
// Search node budgets: kJobQueryNodes for each job's query, kCrowdQueryNodes for the path queue
// when init is given a mesh, and kCrowdOwnQueryNodes as the cap on m_Query, which the methods here
// use for nearest-polygon and corridor work.
const int kJobQueryNodes = 500;
const int kCrowdQueryNodes = 4096;
const int kCrowdOwnQueryNodes = 512;
// The smallest obstacle extent the crowd keeps, as the obstacle component's.
const float kCrowdObstacleMinimumExtent = 0.00001f;

bool CrowdVectorFinite(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The x-z box an item of the given extents sweeps over time (min x, min z, max x, max z).
void CalculateRangeBounds(float time, float* bounds, const float* position, const float* velocity, const float* extents)
{
    const float x1 = position[0] + velocity[0] * time, z1 = position[2] + velocity[2] * time;
    bounds[0] = std::min(position[0], x1) - extents[0];
    bounds[1] = std::min(position[2], z1) - extents[2];
    bounds[2] = std::max(position[0], x1) + extents[0];
    bounds[3] = std::max(position[2], z1) + extents[2];
}

// Agents are sized no smaller than the agent component floors them and no larger than a size whose
// overlaps and pushes still square to finite numbers: a radius of 1e30 (a hostile scale) turned the
// collision pushes into infinities and every neighbour's position into NaN.
const float kCrowdAgentMinimumSize = 0.00001f;
const float kCrowdAgentMaximumSize = 1e6f;
// Squared this is 1e30, still well below the largest float, about 3.4e38.
const float kCrowdAgentMaximumSpeed = 1e15f;

// Written so that NaN, which fails the >= test, takes the minimum along with zero and negative
// sizes.
float BoundedSize(float size)
{
    return size >= kCrowdAgentMinimumSize ? std::min(size, kCrowdAgentMaximumSize) : kCrowdAgentMinimumSize;
}

float BoundedRate(float rate, float limit)
{
    return rate >= 0.0f ? std::min(rate, limit) : 0.0f;
}

// addAgent and updateAgentParameters both store params through here, so sizes are finite and
// positive and rates finite and not negative. Other fields, areaMask among them, pass unchanged.
dtCrowdAgentParams BoundedParams(const dtCrowdAgentParams& params)
{
    dtCrowdAgentParams bounded = params;
    bounded.radius = BoundedSize(params.radius);
    bounded.height = BoundedSize(params.height);
    bounded.maxSpeed = BoundedRate(params.maxSpeed, kCrowdAgentMaximumSpeed);
    bounded.maxAcceleration = BoundedRate(params.maxAcceleration, std::numeric_limits<float>::max());
    bounded.stoppingDistance = BoundedRate(params.stoppingDistance, std::numeric_limits<float>::max());
    return bounded;
}

// Adapts a member function to the plain function pointer that RunStage hands to the job system.
// The stage is a template argument, which leaves data free to carry the CrowdInfo.
template<void (dtCrowd::*Stage)(const CrowdInfo&, int)>
void StageJob(void* data, unsigned slice)
{
    CrowdInfo& info = *static_cast<CrowdInfo*>(data);
    (info.crowd->*Stage)(info, int(slice));
}
} // namespace

// The calling thread counts as a worker, hence the + 1. Below 50 agents, or with no worker
// threads, one slice does everything. Otherwise a slice has at least 50 agents: 430 agents and 3
// worker threads give min(8, 16) = 8 slices, if kCrowdMaxJobs allows as many.
int CalculateNumberOfJobs(int activeAgents, int workerThreads)
{
    const int w = workerThreads + 1;
    if (w < 2 || activeAgents < 50)
        return 1;
    return std::max(1, std::min(activeAgents / 50, std::min(4 * w, kCrowdMaxJobs)));
}

void PrepareJobData(const UpdateCrowdInfo& all, UpdateCrowdInfo* slices, int jobCount)
{
    int first = 0;
    for (int k = 0; k < jobCount; ++k)
    {
        // Dividing what is left by the jobs left spreads the remainder and gives the last slice
        // the rest: 10 agents in 3 jobs make 3, 3 and 4. The slices are disjoint runs of the id
        // list, so no agent belongs to two jobs.
        const int count = (all.count - first) / (jobCount - k);
        slices[k] = {all.agents, all.activeAgentIds + first, count};
        first += count;
    }
}

dtCrowd::~dtCrowd()
{
    Purge();
}

// Frees the pools and queries so that init can start over. m_Query ends null, which addAgent and
// update take to mean that no mesh is attached. m_HeightQuery keeps its value, and the init that
// takes a mesh passes it on.
void dtCrowd::Purge()
{
    m_PathQueue.clear();
    m_CurrentRequest = 0;
    m_MoveRequests.clear();
    m_OccupiedLinks.clear();
    m_Agents.reset();
    m_AgentCapacity = 0;
    m_AgentFreeHead = 0;
    m_AgentNextFree.clear();
    m_AgentGeneration.clear();
    m_Filters.clear();
    m_Traversals.clear();
    m_ActiveIds.clear();
    m_Snapshot.clear();
    m_ActiveAgentCount = 0;
    m_Obstacles.clear();
    m_ObstacleNextFree.clear();
    m_ObstacleFreeHead = 0;
    m_ActiveObstacleIds.clear();
    m_ActiveObstacleCount = 0;
    m_PathBuffer.clear();
    dtFreeNavMeshQuery(m_Query);
    m_Query = nullptr;
    for (dtNavMeshQuery*& query : m_JobQueries)
    {
        dtFreeNavMeshQuery(query);
        query = nullptr;
    }
}

// Purging first brings the capacity to 0, which ReserveAgents needs, as it returns false unless it
// grows the pool. Obstacles start with the same number of slots as agents.
bool dtCrowd::init(int maxAgents)
{
    Purge();
    if (maxAgents < 1)
        return false;
    m_PathBuffer.assign(kPathBufferSize, 0);
    return ReserveAgents(maxAgents) && ReserveObstacles(maxAgents) && m_GridItems > 0;
}

bool dtCrowd::init(int maxAgents, const dtNavMesh* mesh, const float* queryExtents)
{
    return init(maxAgents) && AttachNavMesh(mesh, m_HeightQuery, queryExtents, kCrowdQueryNodes);
}

bool dtCrowd::setNavMesh(const dtNavMesh* mesh, const HeightMeshQuery* heightQuery, float extentBase,
                         int maxSearchNodes)
{
    const float extents[3] = {2.0f * extentBase, 1.5f * extentBase, 2.0f * extentBase};
    return AttachNavMesh(mesh, heightQuery, extents, maxSearchNodes);
}

// Moves the crowd to another mesh; agents keep their slots, destinations and waiting requests.
// m_Query is replaced only once its successor exists, so methods working on a live agent can use
// it without a null test.
bool dtCrowd::AttachNavMesh(const dtNavMesh* mesh, const HeightMeshQuery* heightQuery, const float* extents,
                            int maxSearchNodes)
{
    if (mesh == nullptr || maxSearchNodes < 1 || !CrowdVectorFinite(extents))
        return false;
    // The queue's running search and the corridors name polygons of the old mesh.
    if (!m_PathQueue.init(kPathBufferSize, maxSearchNodes, mesh))
        return false;
    m_CurrentRequest = 0;
    dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, std::min(maxSearchNodes, kCrowdOwnQueryNodes));
    if (query == nullptr)
        return false;
    dtFreeNavMeshQuery(m_Query);
    m_Query = query;
    for (dtNavMeshQuery*& jobQuery : m_JobQueries)
    {
        dtFreeNavMeshQuery(jobQuery);
        // A null result is stored as it is: update uses the queries up to the first null and makes
        // no more slices than that.
        jobQuery = dtAllocNavMeshQuery(mesh, kJobQueryNodes);
    }
    m_Mesh = mesh;
    m_HeightQuery = heightQuery;
    dtVcopy(m_QueryExtents, extents);
    for (int i = 0; i < m_AgentCapacity; ++i)
    {
        dtCrowdAgent& agent = m_Agents[size_t(i)];
        // Free slots are included: they keep their corridor storage, and addAgent skips
        // corridor.init for them, so an old mesh pointer would pass to the slot's next agent.
        if (agent.corridor.capacity > 0)
            agent.corridor.navMesh = mesh;
        if ((agent.flags & kCrowdAgentActive) == 0)
            continue;
        // Its polygons are gone: the path step seats it on the new mesh and, with automatic
        // repathing, plans again to its destination.
        LeaveLink(i);
        if (agent.state == kCrowdAgentTraversingLink)
            agent.state = kCrowdAgentWalking;
        agent.corridor.invalidate();
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
        agent.boundary.reset();
        // Negative means unknown; CalculateRemainingPath then measures along the corridor.
        agent.remainingDistance = -1.0f;
        // Restarting the queue dropped the running search. The agent's handle is still in
        // m_MoveRequests, so at 1 it counts as waiting again.
        if (agent.requestState == 2)
            agent.requestState = 1;
    }
    return true;
}

namespace
{
// Hands the corridor's storage over to a new slot (corridors are not copied: they own their path).
void MoveCorridor(dtPathCorridor& to, dtPathCorridor& from)
{
    to.freePath();
    dtVcopy(to.position, from.position);
    dtVcopy(to.target, from.target);
    to.navMesh = from.navMesh;
    to.path = from.path;
    to.pathCount = from.pathCount;
    to.capacity = from.capacity;
    to.capacityStep = from.capacityStep;
    to.stateFlags = from.stateFlags;
    to.meshStamp = from.meshStamp;
    // Leaves the path with one owner before ReserveAgents destroys the old array.
    from.path = nullptr;
    from.pathCount = from.capacity = 0;
}
} // namespace

// Grows the agents and the arrays that run parallel to them. Agents and snapshots change address,
// so no reference to them may be held across a call. A request for no more than the present
// capacity returns false.
bool dtCrowd::ReserveAgents(int n)
{
    if (n <= m_AgentCapacity)
        return false;
    const size_t old = size_t(m_AgentCapacity);
    std::unique_ptr<dtCrowdAgent[]> agents(new (std::nothrow) dtCrowdAgent[size_t(n)]);
    // The allocation comes before the first change, so failing here leaves the crowd as it was.
    if (agents == nullptr)
        return false;
    for (size_t i = 0; i < old; ++i)
    {
        dtCrowdAgent& to = agents[i];
        dtCrowdAgent& from = m_Agents[i];
        MoveCorridor(to.corridor, from.corridor);
        to.boundary = from.boundary;
        to.params = from.params;
        std::copy(from.neighbours, from.neighbours + kCrowdMaxNeighbours, to.neighbours);
        to.neighbourCount = from.neighbourCount;
        std::copy(from.cornerPolys, from.cornerPolys + kCrowdMaxCorners, to.cornerPolys);
        std::copy(from.cornerVerts, from.cornerVerts + 3 * kCrowdMaxCorners, to.cornerVerts);
        std::copy(from.cornerFlags, from.cornerFlags + kCrowdMaxCorners, to.cornerFlags);
        to.cornerCount = from.cornerCount;
        dtVcopy(to.position, from.position);
        dtVcopy(to.displacement, from.displacement);
        dtVcopy(to.desiredVelocity, from.desiredVelocity);
        dtVcopy(to.velocity, from.velocity);
        dtVcopy(to.avoidanceVelocity, from.avoidanceVelocity);
        dtVcopy(to.effectiveVelocity, from.effectiveVelocity);
        to.remainingDistance = from.remainingDistance;
        to.topologyOptimizationTime = from.topologyOptimizationTime;
        to.desiredSpeed = from.desiredSpeed;
        dtVcopy(to.destination, from.destination);
        dtVcopy(to.requestedDestination, from.requestedDestination);
        to.targetPolygon = from.targetPolygon;
        to.requestState = from.requestState;
        to.state = from.state;
        to.flags = from.flags;
    }
    m_Agents = std::move(agents);
    m_MoveRequests.reserve(size_t(n));
    m_Filters.resize(size_t(n), dtQueryFilter());
    m_Traversals.resize(size_t(n), dtCrowdLinkTraversal());
    m_ActiveIds.resize(size_t(n), 0);
    m_Snapshot.resize(size_t(n), CrowdAgentSnapshot());
    m_AgentGeneration.resize(size_t(n), 0);
    m_AgentNextFree.resize(size_t(n), 0);
    // Each new slot points at the next and the last at n, which equals the new capacity and so
    // ends the list. Growing from 4 to 8 slots sets the head to 4, followed by 5, 6 and 7; 8 means
    // none free.
    for (int i = int(old); i < n; ++i)
    {
        m_Traversals[size_t(i)].linkPolygon = 0;
        m_AgentNextFree[size_t(i)] = i + 1;
    }
    // Pools grow only when no slot is free: the new slots are the whole free list.
    m_AgentFreeHead = int32_t(old);
    m_AgentCapacity = n;
    ResizeProximityGrid();
    return true;
}

// Unlike ReserveAgents, this treats a request that is already met as success.
bool dtCrowd::ReserveObstacles(int n)
{
    const int old = int(m_Obstacles.size());
    if (n <= old)
        return true;
    m_Obstacles.resize(size_t(n), dtCrowdObstacle());
    m_ObstacleNextFree.resize(size_t(n), 0);
    m_ActiveObstacleIds.reserve(size_t(n));
    for (int i = old; i < n; ++i)
    {
        m_Obstacles[size_t(i)].shape = kCrowdObstacleFree;
        m_ObstacleNextFree[size_t(i)] = i + 1;
    }
    m_ObstacleFreeHead = old;
    ResizeProximityGrid();
    return true;
}

void dtCrowd::ResizeProximityGrid()
{
    // The grid reallocates its pools in place and keeps them when it cannot.
    const int items = 8 * (m_AgentCapacity + int(m_Obstacles.size()));
    // The budget is 8 items for each agent and obstacle slot, so 1600 for 100 of both. m_GridItems
    // records the last size granted, and init tests it.
    if (m_Grid.init(items))
        m_GridItems = items;
}

// A handle passes if its slot is in range and in use, so an old handle passes again once the slot
// has a new agent; getAgentGeneration tells the two apart. The log flag is shared with
// CheckObstacle: the crowd reports one bad handle and then stays quiet.
bool dtCrowd::CheckAgent(dtCrowdHandle handle, const char* operation) const
{
    if (handle >= 0 && handle < m_AgentCapacity && (m_Agents[size_t(handle)].flags & kCrowdAgentActive) != 0)
        return true;
    if (!m_BadHandleLogged)
    {
        m_BadHandleLogged = true;
        const std::string message = std::string("Crowd: \"") + operation + "\" called with a handle of no live agent.";
        ErrorString(message.c_str());
    }
    return false;
}

bool dtCrowd::CheckObstacle(int32_t handle, const char* operation) const
{
    if (handle >= 0 && size_t(handle) < m_Obstacles.size() && m_Obstacles[size_t(handle)].shape != kCrowdObstacleFree)
        return true;
    if (!m_BadHandleLogged)
    {
        m_BadHandleLogged = true;
        const std::string message =
            std::string("Crowd: \"") + operation + "\" called with a handle of no live obstacle.";
        ErrorString(message.c_str());
    }
    return false;
}

bool dtCrowd::IsAgentHandleLive(dtCrowdHandle handle) const
{
    return handle >= 0 && handle < m_AgentCapacity && (m_Agents[size_t(handle)].flags & kCrowdAgentActive) != 0;
}

bool dtCrowd::IsObstacleHandleLive(int32_t handle) const
{
    return handle >= 0 && size_t(handle) < m_Obstacles.size() &&
           m_Obstacles[size_t(handle)].shape != kCrowdObstacleFree;
}

// addAgent and removeAgent both raise the count, so it is odd while the slot is in use and even
// while it is free. A caller that keeps the count beside the handle can tell when the slot has
// changed hands. A handle out of range gives 0.
uint32_t dtCrowd::getAgentGeneration(dtCrowdHandle handle) const
{
    return handle >= 0 && handle < m_AgentCapacity ? m_AgentGeneration[size_t(handle)] : 0;
}

// The steps that can fail come before the slot leaves the free list, so a refusal has nothing to
// undo, though the pool may have grown by then. The handle is -1 after a refusal.
void dtCrowd::addAgent(dtCrowdHandle* handle, const float* position, const dtCrowdAgentParams& params)
{
    *handle = -1;
    // Without a mesh there is nothing to stand on (init without setNavMesh).
    if (m_Query == nullptr || !CrowdVectorFinite(position))
        return;
    // An agent joins standing on a polygon of its areas near the position; off the mesh (or at a
    // position not finite) it is refused and the crowd stays as it was.
    dtQueryFilter filter = m_DefaultFilter;
    filter.includeFlags = params.areaMask;
    float nearest[3] = {0.0f, 0.0f, 0.0f};
    dtNavRef ref = 0;
    if (dtStatusFailed(m_Query->findNearestPoly(position, m_QueryExtents, &filter, &ref, nearest)) || ref == 0)
        return;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->SetPositionHeight(nearest);
    // A head at the capacity means no free slot. Growing moves the agents, so the reference below
    // must be taken after it.
    if (m_AgentFreeHead >= m_AgentCapacity && !ReserveAgents(std::max(2 * m_AgentCapacity, 1)))
        return;
    const int slot = m_AgentFreeHead;
    dtCrowdAgent& agent = m_Agents[size_t(slot)];
    // A slot used before still has its corridor storage, so only a slot without any allocates.
    if (agent.corridor.capacity == 0 && !agent.corridor.init(m_Mesh, 32))
        return;
    m_AgentFreeHead = m_AgentNextFree[size_t(slot)];
    ++m_AgentGeneration[size_t(slot)];
    m_Filters[size_t(slot)] = filter;
    agent.params = BoundedParams(params);
    m_Traversals[size_t(slot)] = dtCrowdLinkTraversal();
    agent.corridor.reset(ref, nearest);
    dtVcopy(agent.position, nearest);
    dtVcopy(agent.destination, nearest);
    dtVcopy(agent.requestedDestination, nearest);
    Zero(agent.displacement);
    Zero(agent.desiredVelocity);
    Zero(agent.velocity);
    Zero(agent.avoidanceVelocity);
    Zero(agent.effectiveVelocity);
    agent.neighbourCount = 0;
    agent.boundary.reset();
    agent.cornerCount = 0;
    agent.remainingDistance = -1.0f;
    agent.topologyOptimizationTime = 0.0f;
    agent.desiredSpeed = 0.0f;
    agent.targetPolygon = 0;
    agent.requestState = 0;
    agent.state = kCrowdAgentIdle;
    // Assigned rather than or-ed, so no destination, stop or re-plan flag of the slot's last agent
    // survives.
    agent.flags = kCrowdAgentActive;
    *handle = slot;
}

// The request and the link are given up with the slot; left behind, they would act for whichever
// agent gets it next. The freed slot goes to the head of the list and is reused first. Its
// corridor storage stays for that agent.
void dtCrowd::removeAgent(dtCrowdHandle* handle)
{
    if (!CheckAgent(*handle, "removeAgent"))
        return;
    const int slot = *handle;
    DropMoveRequest(slot);
    LeaveLink(slot);
    m_Agents[size_t(slot)].flags = 0;
    m_AgentNextFree[size_t(slot)] = m_AgentFreeHead;
    m_AgentFreeHead = slot;
    ++m_AgentGeneration[size_t(slot)];
    *handle = -1;
}

// A changed area mask can forbid polygons of the present path or open a shorter way, so it marks
// the path stale; the other parameters leave the path alone.
void dtCrowd::updateAgentParameters(dtCrowdHandle handle, const dtCrowdAgentParams& params)
{
    if (!CheckAgent(handle, "updateAgentParameters"))
        return;
    m_Agents[size_t(handle)].params = BoundedParams(params);
    if (m_Filters[size_t(handle)].includeFlags != params.areaMask)
    {
        m_Filters[size_t(handle)].includeFlags = params.areaMask;
        MarkPathStale(m_Agents[size_t(handle)]);
    }
}

// Records the destination even if no polygon lies near it, then looks up its polygon with the
// agent's own filter. On a failed lookup the destination stays set, but no new search is asked
// for.
bool dtCrowd::requestMoveTarget(dtCrowdHandle handle, const float* position)
{
    if (!CheckAgent(handle, "requestMoveTarget") || !CrowdVectorFinite(position))
        return false;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    dtVcopy(agent.destination, position);
    agent.flags |= kCrowdAgentHasDestination;
    dtNavRef ref = 0;
    float nearest[3];
    dtVcopy(nearest, position);
    if (dtStatusFailed(m_Query->findNearestPoly(position, m_QueryExtents, &m_Filters[size_t(handle)], &ref, nearest)) ||
        ref == 0)
    {
        agent.targetPolygon = 0;
        return false;
    }
    requestMoveTarget(handle, ref, nearest);
    if (agent.state != kCrowdAgentTraversingLink)
        agent.state = kCrowdAgentWalking;
    return true;
}

// requestState is 0 without a request, 1 while waiting in m_MoveRequests and 2 while the path
// queue searches. The agent being searched for is at the front of m_MoveRequests, which is why the
// front is erased when its search is abandoned; it then joins again at the back with the new
// target.
void dtCrowd::requestMoveTarget(dtCrowdHandle handle, dtNavRef polygon, const float* position)
{
    if (!CheckAgent(handle, "requestMoveTarget"))
        return;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.requestState == 2)
    {
        // The running search already heads for that polygon.
        if (polygon == agent.targetPolygon)
            return;
        m_PathQueue.clear();
        m_CurrentRequest = 0;
        if (!m_MoveRequests.empty())
            m_MoveRequests.erase(m_MoveRequests.begin());
    }
    else if (agent.requestState == 1)
    {
        // A waiting agent keeps its place in the list; a second push would enter it twice.
        agent.targetPolygon = polygon;
        return;
    }
    else if ((agent.corridor.stateFlags & kCorridorValid) != 0 &&
             agent.corridor.updateTargetPosition(polygon, position))
    {
        // A new end within the fresh path's last polygon needs no search. An invalid path is not
        // fresh: taken in place, the re-plan it asks for would leave it invalid for good.
        agent.remainingDistance = -1.0f;
        return;
    }
    m_MoveRequests.push_back(handle);
    agent.targetPolygon = polygon;
    agent.requestState = 1;
    agent.flags |= kCrowdAgentMoveRequest;
    dtVcopy(agent.requestedDestination, position);
}

// The path queue is cleared only if it is searching for this agent. A waiting agent is just taken
// off the list, and the search for another goes on.
void dtCrowd::DropMoveRequest(dtCrowdHandle handle)
{
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.requestState == 0)
        return;
    if (agent.requestState == 2)
    {
        m_PathQueue.clear();
        m_CurrentRequest = 0;
    }
    m_MoveRequests.erase(std::remove(m_MoveRequests.begin(), m_MoveRequests.end(), handle), m_MoveRequests.end());
    agent.requestState = 0;
    agent.flags &= uint8_t(~kCrowdAgentMoveRequest);
}

void dtCrowd::updateAgentPosition(dtCrowdHandle handle, const float* position)
{
    // A position not finite (a transform scaled or offset by NaN) never reaches the polygon search.
    if (!CheckAgent(handle, "updateAgentPosition") || !CrowdVectorFinite(position))
        return;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    dtVcopy(agent.position, position);
    // The distance walked so far no longer tells what is left.
    agent.remainingDistance = -1.0f;
    // A walking agent keeps its path and request: the next step moves its corridor along the
    // surface to the new position. An idle one stands where its corridor can reach.
    if (agent.state != kCrowdAgentIdle)
        return;
    dtPathCorridor& corridor = agent.corridor;
    corridor.movePosition(position, m_Query, &m_Filters[size_t(handle)]);
    // The corridor may have stopped short of the requested position. The agent is put where it
    // stopped, with a path of that one polygon, or polygon 0 if the corridor is empty.
    corridor.reset(corridor.pathCount > 0 ? corridor.path[0] : 0, corridor.position);
    dtVcopy(agent.position, corridor.position);
    agent.cornerCount = 0;
}

void dtCrowd::AddObstacle(int32_t* handle)
{
    *handle = -1;
    const int capacity = int(m_Obstacles.size());
    if (m_ObstacleFreeHead >= capacity && !ReserveObstacles(std::max(2 * capacity, 1)))
        return;
    const int slot = m_ObstacleFreeHead;
    m_ObstacleFreeHead = m_ObstacleNextFree[size_t(slot)];
    dtCrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
    obstacle = dtCrowdObstacle();
    // Held, though shapeless until its first update.
    obstacle.shape = kCrowdObstacleCylinder;
    Zero(obstacle.position);
    Zero(obstacle.velocity);
    Zero(obstacle.extents);
    Zero(obstacle.xAxis);
    Zero(obstacle.yAxis);
    Zero(obstacle.zAxis);
    *handle = int32_t(slot);
}

// The caller's handle becomes -1 because the slot goes to the next AddObstacle, and a kept copy
// would then name that obstacle.
void dtCrowd::RemoveObstacle(int32_t* handle)
{
    if (!CheckObstacle(*handle, "RemoveObstacle"))
        return;
    m_Obstacles[size_t(*handle)].shape = kCrowdObstacleFree;
    m_ObstacleNextFree[size_t(*handle)] = m_ObstacleFreeHead;
    m_ObstacleFreeHead = *handle;
    *handle = -1;
}

// A free shape is refused: it would mark the slot as unused without putting it on the free list,
// and the slot would be lost.
void dtCrowd::UpdateObstacle(int32_t handle, const dtCrowdObstacle& obstacle)
{
    if (!CheckObstacle(handle, "UpdateObstacle") || obstacle.shape == kCrowdObstacleFree)
        return;
    // A shape from a hostile scene or script (a NaN anywhere) would poison every neighbour's
    // avoidance: it is not taken and the obstacle keeps its last shape. Extents that are not
    // positive (negative sizes, a zero scale) shrink it to a point, never turn it inside out.
    if (!CrowdVectorFinite(obstacle.position) || !CrowdVectorFinite(obstacle.velocity) ||
        !CrowdVectorFinite(obstacle.extents) || !CrowdVectorFinite(obstacle.xAxis) ||
        !CrowdVectorFinite(obstacle.yAxis) || !CrowdVectorFinite(obstacle.zAxis))
        return;
    dtCrowdObstacle& stored = m_Obstacles[size_t(handle)];
    stored = obstacle;
    for (float& extent : stored.extents)
        extent = std::max(extent, kCrowdObstacleMinimumExtent);
}

void dtCrowd::SetObstaclePositionAndVelocity(int32_t handle, const float* position, const float* velocity)
{
    if (!CheckObstacle(handle, "SetObstaclePositionAndVelocity"))
        return;
    dtVcopy(m_Obstacles[size_t(handle)].position, position);
    dtVcopy(m_Obstacles[size_t(handle)].velocity, velocity);
}

void dtCrowd::SetObstacleCylinder(int32_t handle, const float* extents, const float* xAxis, const float* yAxis,
                                  const float* zAxis)
{
    if (!CheckObstacle(handle, "SetObstacleCylinder"))
        return;
    dtCrowdObstacle& o = m_Obstacles[size_t(handle)];
    o.shape = kCrowdObstacleCylinder;
    dtVcopy(o.extents, extents);
    dtVcopy(o.xAxis, xAxis);
    dtVcopy(o.yAxis, yAxis);
    dtVcopy(o.zAxis, zAxis);
}

void dtCrowd::SetObstacleBox(int32_t handle, const float* extents, const float* xAxis, const float* yAxis,
                             const float* zAxis)
{
    if (!CheckObstacle(handle, "SetObstacleBox"))
        return;
    dtCrowdObstacle& o = m_Obstacles[size_t(handle)];
    o.shape = kCrowdObstacleBox;
    dtVcopy(o.extents, extents);
    dtVcopy(o.xAxis, xAxis);
    dtVcopy(o.yAxis, yAxis);
    dtVcopy(o.zAxis, zAxis);
}

// Counts the pool itself, since m_ActiveObstacleCount dates from the last update and misses
// obstacles added or removed since.
int dtCrowd::GetObstacleCount() const
{
    int count = 0;
    for (const dtCrowdObstacle& obstacle : m_Obstacles)
        count += obstacle.shape != kCrowdObstacleFree ? 1 : 0;
    return count;
}

// A link polygon of 0 means the agent is on no link, so this can be called for a walking agent and
// does nothing.
void dtCrowd::LeaveLink(dtCrowdHandle handle)
{
    dtCrowdLinkTraversal& traversal = m_Traversals[size_t(handle)];
    if (traversal.linkPolygon == 0)
        return;
    m_OccupiedLinks.erase(traversal.linkPolygon);
    traversal.linkPolygon = 0;
}

// Stops the agent where it stands: the link is released, the corridor shrinks to its first polygon
// and the destination becomes the agent's own position. A stop set by setStopped is lifted too.
void dtCrowd::resetAgentPath(dtCrowdHandle handle)
{
    if (!CheckAgent(handle, "resetAgentPath"))
        return;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.state == kCrowdAgentTraversingLink)
    {
        LeaveLink(handle);
        agent.state = kCrowdAgentWalking;
    }
    agent.cornerCount = 0;
    agent.flags &=
        uint8_t(~(kCrowdAgentMoveRequest | kCrowdAgentStopped | kCrowdAgentHasDestination | kCrowdAgentReplan));
    agent.corridor.reset(agent.corridor.pathCount > 0 ? agent.corridor.path[0] : 0, agent.position);
    agent.state = kCrowdAgentIdle;
    agent.remainingDistance = -1.0f;
    agent.targetPolygon = 0;
    Zero(agent.desiredVelocity);
    dtVcopy(agent.destination, agent.position);
}

// Leaves the agent idle on polygon p0 with its corridor marked invalid, so that requestMoveTarget
// queues a search instead of only shifting the corridor's end.
void dtCrowd::RefuseAgentPath(dtCrowdAgent& agent, dtNavRef p0)
{
    agent.corridor.reset(p0, agent.position);
    agent.corridor.SetPathValid(false);
    agent.state = kCrowdAgentIdle;
    agent.remainingDistance = -1.0f;
}

// Gives the agent a path computed by the caller. The corridor must begin on the polygon the agent
// stands on, p0: either the path contains p0, or the agent can be reached from the path's start.
// Otherwise the path is refused and the agent is left idle.
void dtCrowd::setAgentPath(dtCrowdHandle handle, const float* start, const float* end, const dtNavRef* path, int n,
                           bool partial)
{
    if (!CheckAgent(handle, "setAgentPath"))
        return;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    const dtQueryFilter& filter = m_Filters[size_t(handle)];
    if (agent.state == kCrowdAgentTraversingLink)
    {
        LeaveLink(handle);
        dtNavRef ref = 0;
        float nearest[3];
        dtVcopy(nearest, agent.position);
        // The crossing is broken off, so the corridor restarts on the polygon nearest the agent;
        // p0 below has to be read after this.
        m_Query->findNearestPoly(agent.position, m_QueryExtents, &filter, &ref, nearest);
        RefuseAgentPath(agent, ref);
    }
    agent.cornerCount = 0;
    const dtNavRef p0 = agent.corridor.pathCount > 0 ? agent.corridor.path[0] : 0;
    if (n <= 0 || path == nullptr)
    {
        RefuseAgentPath(agent, p0);
        return;
    }
    // Finds where the path meets the agent and drops what lies before it: with p0 = 7 and a path
    // of 3, 7, 9, 12, b is 1 and the corridor becomes 7, 9, 12. If p0 is 0 the loop runs to n.
    int b = 0;
    while (b < n && (p0 == 0 || path[b] != p0))
        ++b;
    dtPathCorridor& corridor = agent.corridor;
    if (b < n)
    {
        for (int i = b; i < n; ++i)
            if (!Passes(m_Mesh, filter, path[i]))
            {
                RefuseAgentPath(agent, p0);
                return;
            }
        const float position[3] = {agent.position[0], agent.position[1], agent.position[2]};
        corridor.setCorridor(end, m_Query, path + b, n - b, partial);
        dtVcopy(corridor.position, position);
    }
    else
    {
        const float position[3] = {agent.position[0], agent.position[1], agent.position[2]};
        corridor.setCorridor(end, m_Query, path, n, partial);
        // The path does not name p0, so the corridor begins at the path's own start and is then
        // moved to the agent. The path fits only if that move ends on p0.
        dtVcopy(corridor.position, start);
        corridor.movePosition(position, m_Query, &filter);
        if (corridor.pathCount == 0 || corridor.path[0] != p0)
        {
            RefuseAgentPath(agent, p0);
            return;
        }
    }
    // A request still in the queue goes on: only a reset or a new request ends it.
    agent.flags &= uint8_t(~kCrowdAgentReplan);
    agent.flags |= kCrowdAgentHasDestination;
    corridor.SetPathStale(false);
    // Corners are found at once, so hasPath and getSteerTarget answer for the new path before the
    // next update.
    corridor.findCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount, kCrowdMaxCorners,
                         m_Query);
    agent.state = kCrowdAgentWalking;
    agent.remainingDistance = -1.0f;
    agent.targetPolygon = path[n - 1];
    dtVcopy(agent.destination, end);
    dtVcopy(agent.requestedDestination, end);
}

// Returns the stored distance if it is known, else infinity on a link, else a length measured
// along freshly found corners, which is not stored. A bad handle gives -1.
float dtCrowd::CalculateRemainingPath(dtCrowdHandle handle) const
{
    if (!CheckAgent(handle, "CalculateRemainingPath"))
        return -1.0f;
    const dtCrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.remainingDistance >= 0.0f)
        return agent.remainingDistance;
    if (agent.state == kCrowdAgentTraversingLink)
        return std::numeric_limits<float>::infinity();
    float verts[kCrowdMaxCorners * 3];
    uint8_t flags[kCrowdMaxCorners];
    dtNavRef polys[kCrowdMaxCorners];
    int count = 0;
    agent.corridor.findCorners(verts, flags, polys, &count, kCrowdMaxCorners, m_Query);
    return CalculateKnownPathLength(agent.position, count, flags, verts, polys, agent.corridor, m_Query);
}

// One polygon in the corridor does not prove arrival: the target can lie in the polygon the agent
// stands on, and then the corners show that there is a path.
bool dtCrowd::hasPath(dtCrowdHandle handle) const
{
    if (!CheckAgent(handle, "hasPath"))
        return false;
    const dtCrowdAgent& agent = m_Agents[size_t(handle)];
    return agent.cornerCount > 0 || agent.corridor.pathCount > 1 || agent.state == kCrowdAgentTraversingLink;
}

void dtCrowd::moveAgent(dtCrowdHandle handle, const float* position)
{
    if (!CheckAgent(handle, "moveAgent") || !CrowdVectorFinite(position))
        return;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.state == kCrowdAgentTraversingLink)
        return;
    agent.corridor.movePosition(position, m_Query, &m_Filters[size_t(handle)]);
    dtVcopy(agent.position, agent.corridor.position);
    SnapHeight(agent);
    agent.remainingDistance = -1.0f;
}

void dtCrowd::SnapHeight(dtCrowdAgent& agent) const
{
    if (m_HeightQuery != nullptr)
        m_HeightQuery->SetPositionHeight(agent.position);
}

// Areas from n on keep their costs. The path is not marked stale, unlike in updateAgentFilterCost,
// so an existing path is kept as planned.
void dtCrowd::initializeAgentFilter(dtCrowdHandle handle, const float* costs, int n)
{
    if (!CheckAgent(handle, "initializeAgentFilter"))
        return;
    if (n < 1)
        return;
    dtQueryFilter& filter = m_Filters[size_t(handle)];
    for (int i = 0; i < std::min(n, int(kNavMeshAreaCount)); ++i)
        filter.areaCost[i] = costs[i];
}

// An agent standing on a single polygon without corners has nothing to re-plan and is not marked.
// A partial path counts even at one polygon, since a new area mask may open the rest of the way.
void dtCrowd::MarkPathStale(dtCrowdAgent& agent)
{
    if (agent.cornerCount > 0 || agent.corridor.pathCount > 1 || (agent.corridor.stateFlags & kCorridorPartial) != 0)
        agent.corridor.SetPathStale(true);
    // A search under way was planned with the old costs or mask: its path comes back stale.
    if (agent.requestState == 2)
        m_PathQueue.setStaleInProgress(m_CurrentRequest);
}

void dtCrowd::updateAgentFilterCost(dtCrowdHandle handle, int area, float cost)
{
    if (!CheckAgent(handle, "updateAgentFilterCost"))
        return;
    if (area < 0 || area >= kNavMeshAreaCount)
        return;
    dtQueryFilter& filter = m_Filters[size_t(handle)];
    if (filter.areaCost[area] == cost)
        return;
    filter.areaCost[area] = cost;
    MarkPathStale(m_Agents[size_t(handle)]);
}

// The default changes as well, so agents added later start with this cost. Live agents that
// already have it are skipped and keep their paths.
void dtCrowd::UpdateFilterCost(int area, float cost)
{
    if (area < 0 || area >= kNavMeshAreaCount)
        return;
    m_DefaultFilter.areaCost[area] = cost;
    for (int i = 0; i < m_AgentCapacity; ++i)
    {
        dtCrowdAgent& agent = m_Agents[size_t(i)];
        dtQueryFilter& filter = m_Filters[size_t(i)];
        if ((agent.flags & kCrowdAgentActive) == 0 || filter.areaCost[area] == cost)
            continue;
        filter.areaCost[area] = cost;
        MarkPathStale(agent);
    }
}

const dtCrowdAgent* dtCrowd::getAgentFromProximityIndex(int index) const
{
    if (index < 0 || index >= m_ActiveAgentCount)
        return nullptr;
    return &m_Agents[size_t(m_ActiveIds[size_t(index)])];
}

// Proximity indices number the active agents first and the obstacles after them: with 3 agents and
// 2 obstacles, index 4 is entry 1 of m_ActiveObstacleIds. The numbering is that of the last
// update.
const dtCrowdObstacle* dtCrowd::getObstacleFromProximityIndex(int index) const
{
    const int j = index - m_ActiveAgentCount;
    if (index < m_ActiveAgentCount || j >= m_ActiveObstacleCount)
        return nullptr;
    return &m_Obstacles[size_t(m_ActiveObstacleIds[size_t(j)])];
}

void dtCrowd::setStopped(dtCrowdHandle handle, bool stopped)
{
    if (!CheckAgent(handle, "stopExplicit"))
        return;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    agent.flags = stopped ? uint8_t(agent.flags | kCrowdAgentStopped) : uint8_t(agent.flags & ~kCrowdAgentStopped);
}

// Must not return before each slice is done, and a runner set from outside has to keep to that
// too: info lives on the stack of update, and the next stage reads what this one wrote. Without a
// runner or a job queue, the slices run in a plain loop; otherwise the fence does the waiting.
void dtCrowd::RunStage(CrowdInfo& info, int jobCount, void (*job)(void*, unsigned))
{
    if (m_StageRunner != nullptr)
    {
        m_StageRunner(m_StageRunnerContext, info, jobCount, job);
        return;
    }
    if (!JobQueueCreated())
    {
        for (int i = 0; i < jobCount; ++i)
            job(&info, unsigned(i));
        return;
    }
    JobFence fence;
    ScheduleJobForEachInternal(fence, job, &info, jobCount, nullptr, kHighJobPriority);
    CompleteFenceInternal(fence);
}

// Entries follow the active list, not the slots, so entry i belongs to proximity index i, the
// number the grid is given.
void dtCrowd::TakeSnapshot()
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const dtCrowdAgent& agent = m_Agents[size_t(m_ActiveIds[size_t(i)])];
        CrowdAgentSnapshot& copy = m_Snapshot[size_t(i)];
        dtVcopy(copy.position, agent.position);
        dtVcopy(copy.velocity, agent.velocity);
        dtVcopy(copy.desiredVelocity, agent.desiredVelocity);
        copy.radius = agent.params.radius;
    }
}

void dtCrowd::UpdateProximityGrid()
{
    // Grid ids are 16 bits wide. Agents come first and obstacles get what is left: 65000 agents
    // leave room for 535 obstacles. If the agents are cut at 65535 no obstacle is added, so
    // m_ActiveAgentCount + j below fits the type.
    const int agents = std::min(m_ActiveAgentCount, 65535);
    const int obstacles = std::min(m_ActiveObstacleCount, 65535 - agents);
    float cell[2] = {1.0f, 1.0f};
    if (agents + obstacles > 0)
    {
        float sum[2] = {0.0f, 0.0f};
        for (int i = 0; i < agents; ++i)
        {
            const CrowdAgentSnapshot& a = m_Snapshot[size_t(i)];
            // An item counts with its width plus the distance it may cover: radius 0.5 at speed 3
            // over a prediction time of 2 gives 1 + 6 = 7. The cell is the mean of these and at
            // least 1, so a crowd of tiny, still agents does not shrink it towards 0.
            sum[0] += 2.0f * a.radius + std::fabs(a.velocity[0]) * m_AvoidancePredictionTime;
            sum[1] += 2.0f * a.radius + std::fabs(a.velocity[2]) * m_AvoidancePredictionTime;
        }
        for (int j = 0; j < obstacles; ++j)
        {
            const dtCrowdObstacle& o = m_Obstacles[size_t(m_ActiveObstacleIds[size_t(j)])];
            float half[3];
            ObstacleWorldHalfExtents(o, half);
            sum[0] += 2.0f * half[0] + std::fabs(o.velocity[0]) * m_AvoidancePredictionTime;
            sum[1] += 2.0f * half[2] + std::fabs(o.velocity[2]) * m_AvoidancePredictionTime;
        }
        cell[0] = std::max(sum[0] / float(agents + obstacles), 1.0f);
        cell[1] = std::max(sum[1] / float(agents + obstacles), 1.0f);
    }
    m_Grid.resetCellSize(cell[0], cell[1]);
    float rect[4];
    for (int i = 0; i < agents; ++i)
    {
        const CrowdAgentSnapshot& a = m_Snapshot[size_t(i)];
        const float extents[3] = {a.radius, 0.0f, a.radius};
        CalculateRangeBounds(m_AvoidancePredictionTime, rect, a.position, a.velocity, extents);
        m_Grid.addItem(uint16_t(i), rect);
    }
    for (int j = 0; j < obstacles; ++j)
    {
        const dtCrowdObstacle& o = m_Obstacles[size_t(m_ActiveObstacleIds[size_t(j)])];
        float half[3];
        ObstacleWorldHalfExtents(o, half);
        CalculateRangeBounds(m_AvoidancePredictionTime, rect, o.position, o.velocity, half);
        m_Grid.addItem(uint16_t(m_ActiveAgentCount + j), rect);
    }
}

// Packs the slots in use into the front of m_ActiveIds in rising order; slices and proximity
// indices refer to this list until the next update.
void dtCrowd::UpdateActiveAgentIDs()
{
    m_ActiveAgentCount = 0;
    for (int i = 0; i < m_AgentCapacity; ++i)
        if ((m_Agents[size_t(i)].flags & kCrowdAgentActive) != 0)
            m_ActiveIds[size_t(m_ActiveAgentCount++)] = i;
    // The set is rebuilt from the traversals, so a link polygon set by setAgentAnimationPolyRef is
    // taken in here.
    m_OccupiedLinks.clear();
    for (int i = 0; i < m_ActiveAgentCount; ++i)
        if (m_Traversals[size_t(m_ActiveIds[size_t(i)])].linkPolygon != 0)
            m_OccupiedLinks.insert(m_Traversals[size_t(m_ActiveIds[size_t(i)])].linkPolygon);
}

void dtCrowd::UpdateActiveObstacleIDs()
{
    m_ActiveObstacleIds.clear();
    for (size_t j = 0; j < m_Obstacles.size(); ++j)
        if (m_Obstacles[j].shape != kCrowdObstacleFree)
            m_ActiveObstacleIds.push_back(int32_t(j));
    m_ActiveObstacleCount = int(m_ActiveObstacleIds.size());
}

void dtCrowd::updateAgentVelocity(dtCrowdHandle handle, const float* velocity)
{
    if (CheckAgent(handle, "updateAgentVelocity"))
        dtVcopy(m_Agents[size_t(handle)].velocity, velocity);
}

void dtCrowd::markPathStale(dtCrowdHandle handle)
{
    if (CheckAgent(handle, "markPathStale"))
        MarkPathStale(m_Agents[size_t(handle)]);
}

// With a move request flagged, the corridor may still end at the previous target, so the requested
// end is given instead.
bool dtCrowd::getMoveTarget(dtCrowdHandle handle, float* out) const
{
    if (!CheckAgent(handle, "getMoveTarget"))
        return false;
    const dtCrowdAgent& agent = m_Agents[size_t(handle)];
    // The corridor's target is the end the agent walks to: on the mesh, and short of the destination
    // where the path is partial.
    dtVcopy(out, (agent.flags & kCrowdAgentMoveRequest) != 0 ? agent.requestedDestination : agent.corridor.target);
    return true;
}

// On a link the agent heads for the link's end; otherwise for its first corner, the first three
// floats of cornerVerts, or for the corridor's target if it has no corners.
bool dtCrowd::getSteerTarget(dtCrowdHandle handle, float* out) const
{
    if (!CheckAgent(handle, "getSteerTarget"))
        return false;
    const dtCrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.state == kCrowdAgentTraversingLink)
        dtVcopy(out, m_Traversals[size_t(handle)].linkEnd);
    else
        dtVcopy(out, agent.cornerCount > 0 ? agent.cornerVerts : agent.corridor.target);
    return true;
}

// Neighbour entries hold proximity indices, which can also name obstacles; those are skipped, so
// fewer handles may come back than entries were examined.
int dtCrowd::getAgentNeighbours(dtCrowdHandle handle, dtCrowdHandle* out, int max) const
{
    if (max <= 0 || !CheckAgent(handle, "getAgentNeighbours"))
        return 0;
    const dtCrowdAgent& agent = m_Agents[size_t(handle)];
    int written = 0;
    for (int i = 0; i < std::min(agent.neighbourCount, max); ++i)
        if (agent.neighbours[i].index < m_ActiveAgentCount)
            out[written++] = m_ActiveIds[size_t(agent.neighbours[i].index)];
    return written;
}

void dtCrowd::setAgentAnimationPolyRef(dtCrowdHandle handle, dtNavRef polygon)
{
    if (CheckAgent(handle, "setAgentAnimationPolyRef"))
        m_Traversals[size_t(handle)].linkPolygon = polygon;
}

// The stages run one after another, each over all the slices, so each builds on what the one
// before left in the agents. Without a live agent or a query it returns early, and m_LastJobCount
// stays 0.
void dtCrowd::update(float timeStep)
{
    UpdateActiveAgentIDs();
    m_LastJobCount = 0;
    if (m_ActiveAgentCount == 0)
        return;
    UpdateActiveObstacleIDs();

    // info carries raw pointers into the pools, so no agent may be added until the last stage has
    // returned: growth would move m_Snapshot and m_Agents.
    CrowdInfo info;
    info.crowd = this;
    info.snapshot = m_Snapshot.data();
    info.neighbourMarks = m_NeighbourMarks;
    info.timeStep = timeStep;
    for (int i = 0; i < kCrowdMaxJobs; ++i)
        info.queries[i] = m_JobQueries[i];
    const int workers = JobQueueCreated() ? int(GetJobQueueThreadCount()) : 0;
    // A job query that could not be had leaves the slices before it.
    int queries = 0;
    while (queries < kCrowdMaxJobs && m_JobQueries[queries] != nullptr)
        ++queries;
    if (queries == 0 || m_Query == nullptr)
        return;
    const int jobs = std::min(CalculateNumberOfJobs(m_ActiveAgentCount, workers), queries);
    m_LastJobCount = jobs;
    PrepareJobData({m_Agents.get(), m_ActiveIds.data(), m_ActiveAgentCount}, info.slices, jobs);
    // Marks for every id the grid is given (agents, then obstacles); a slice whose marks cannot
    // grow finds its neighbours without them.
    for (int k = 0; k < jobs; ++k)
        m_NeighbourMarks[k].reserve(std::min(m_ActiveAgentCount + m_ActiveObstacleCount, 65535));

    RunStage(info, jobs, StageJob<&dtCrowd::UpdatePathJob>);
    // Agents flagged for a re-plan are served here, with no job running, because requestMoveTarget
    // changes the request list and the path queue, which the agents share.
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveIds[size_t(i)];
        dtCrowdAgent& agent = m_Agents[size_t(slot)];
        if ((agent.flags & kCrowdAgentReplan) == 0)
            continue;
        // A copy, since requestMoveTarget writes agent.destination from the pointer it is given.
        const float destination[3] = {agent.destination[0], agent.destination[1], agent.destination[2]};
        requestMoveTarget(slot, destination);
        // Cleared even if no polygon was found, so the attempt is not repeated until the flag is
        // set again.
        agent.flags &= uint8_t(~kCrowdAgentReplan);
    }
    UpdateMoveRequest();
    UpdateTopologyOptimization(timeStep);
    // Stages that read other slices' agents see them as they were when the stage began.
    TakeSnapshot();
    // Takes agent positions, velocities and radii from the snapshot, so it has to follow
    // TakeSnapshot.
    UpdateProximityGrid();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateProximityJob>);
    TakeSnapshot();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateSteeringJob>);
    TakeSnapshot();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateAvoidanceJob>);
    ResolveCollisions();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateMoveJob>);
    // Both link steps run between stages, on the calling thread, since the set of occupied links
    // is shared by the agents.
    TriggerOffMeshLinks(timeStep);
    TraverseOffMeshLinks(timeStep);
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateVelocityJob>);
}
