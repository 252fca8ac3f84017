#include "Runtime/Navigation/Crowd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"

namespace
{
const int kJobQueryNodes = 500;
const int kCrowdQueryNodes = 4096;
const int kRepairIterations = 128;
const int kRepairMaxPolys = 128;
const int kRepairTested = 8;
const int kRepairWindow = 21;
const int kCollisionIterations = 4;
// The path result buffer and the queue's path array grow in steps of this.
const int kPathBufferSize = 32;
const int kMaxNeighbourCandidates = 64;

float Dist2D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dz * dz);
}

void Zero(float* v)
{
    v[0] = v[1] = v[2] = 0.0f;
}

// A polygon an agent may stand on: valid, and sharing a flag bit with the agent's include mask.
bool Passes(const dtNavMesh* mesh, const dtQueryFilter& filter, dtNavRef ref)
{
    return ref != 0 && mesh->isValidPolyRef(ref) && filter.passFilter(mesh->getPolyFlags(ref));
}

float DistSqr2D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}

float Dist3D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The weight one agent gives another by their ranks: a half each when equal, all of it to the
// higher-ranked one.
float RankFactor(int mine, int theirs)
{
    return mine == theirs ? 0.5f : theirs > mine ? 1.0f : 0.0f;
}

// The cost of walking the straight line over the surface, as far as it goes.
float RayCost(const dtNavMeshQuery* query, dtNavRef start, const float* from, const float* to,
              const dtQueryFilter& filter)
{
    dtRaycastResult hit = {};
    dtNavRef visited[32];
    int count = 0;
    query->raycast(start, from, to, &filter, &hit, visited, &count, 32);
    return hit.pathCost;
}

// The length of the path left from the position to the corridor's target, the three-dimensional
// distances over the straight path's corners. The steering keeps only its first few corners; on a
// corridor of many small polygons the straight path turns at staircase steps until the corridor is
// shortened, so the end lies beyond them for most of a walk, and the rest of the straight path is
// then followed from the last of them. +infinity when the end is not known: a corridor of several
// polygons without corners, a partial straight path, or an off-mesh link before the end (its
// crossing is no walk over the surface).
float CalculateKnownPathLength(const float* position, int cornerCount, const uint8_t* cornerFlags,
                               const float* cornerVerts, const dtNavRef* cornerPolys, const dtPathCorridor& corridor,
                               const dtNavMeshQuery* query)
{
    const float unknown = std::numeric_limits<float>::infinity();
    if (cornerCount == 0)
        return corridor.pathCount == 1 ? Dist3D(position, corridor.target) : unknown;
    float length = Dist3D(position, cornerVerts);
    for (int i = 1; i < cornerCount; ++i)
        length += Dist3D(cornerVerts + (i - 1) * 3, cornerVerts + i * 3);
    const int last = cornerCount - 1;
    if ((cornerFlags[last] & kStraightPathEnd) != 0)
        return length;
    if ((cornerFlags[last] & kStraightPathOffMesh) != 0 || query == nullptr)
        return unknown;
    constexpr int kStretch = 16;
    float verts[kStretch * 3];
    uint8_t flags[kStretch];
    dtNavRef refs[kStretch];
    float from[3];
    dtVcopy(from, cornerVerts + last * 3);
    dtNavRef ref = cornerPolys[last];
    // A corner's polygon is the one the path enters at it; each stretch starts further along the
    // corridor, so there are at most as many stretches as polygons.
    for (int index = 0;; ++index)
    {
        while (index < corridor.pathCount && corridor.path[index] != ref)
            ++index;
        if (index >= corridor.pathCount)
            return unknown;
        int count = 0;
        const dtStatusCode status =
            query->findStraightPath(from, corridor.target, corridor.path + index, corridor.pathCount - index, verts,
                                    flags, refs, &count, kStretch);
        if (dtStatusFailed(status) || (status & kNavPartialResult) != 0 || count < 2)
            return unknown;
        for (int i = 1; i < count; ++i)
        {
            length += Dist3D(verts + (i - 1) * 3, verts + i * 3);
            if ((flags[i] & kStraightPathEnd) != 0)
                return length;
            if ((flags[i] & kStraightPathOffMesh) != 0)
                return unknown;
        }
        dtVcopy(from, verts + (count - 1) * 3);
        ref = refs[count - 1];
    }
}

// Turns velocity towards target by at most maxChange.
void Accelerate(float* velocity, const float* target, float maxChange)
{
    const float d[3] = {target[0] - velocity[0], target[1] - velocity[1], target[2] - velocity[2]};
    const float change2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (maxChange * maxChange >= change2)
    {
        dtVcopy(velocity, target);
        return;
    }
    const float scale = maxChange / std::sqrt(change2);
    for (int c = 0; c < 3; ++c)
        velocity[c] += d[c] * scale;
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

// The half-extents in world axes of the box an obstacle spans.
void ObstacleWorldHalfExtents(const dtCrowdObstacle& o, float* out)
{
    if (o.shape != kCrowdObstacleBox)
    {
        out[0] = out[2] = o.extents[0];
        out[1] = o.extents[1];
        return;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = std::fabs(o.xAxis[c]) * o.extents[0] + std::fabs(o.yAxis[c]) * o.extents[1] +
                 std::fabs(o.zAxis[c]) * o.extents[2];
}

template<void (dtCrowd::*Stage)(const CrowdInfo&, int)>
void StageJob(void* data, unsigned slice)
{
    CrowdInfo& info = *static_cast<CrowdInfo*>(data);
    (info.crowd->*Stage)(info, int(slice));
}
} // namespace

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
        const int count = (all.count - first) / (jobCount - k);
        slices[k] = {all.agents, all.activeAgentIds + first, count};
        first += count;
    }
}

dtCrowd::~dtCrowd()
{
    dtFreeNavMeshQuery(m_Query);
    for (dtNavMeshQuery*& query : m_JobQueries)
        dtFreeNavMeshQuery(query);
}

bool dtCrowd::init(int maxAgents, const dtNavMesh* mesh, const float* queryExtents)
{
    if (maxAgents < 1 || mesh == nullptr)
        return false;
    m_Mesh = mesh;
    dtVcopy(m_QueryExtents, queryExtents);
    m_Query = dtAllocNavMeshQuery(mesh, kCrowdQueryNodes);
    if (m_Query == nullptr)
        return false;
    for (dtNavMeshQuery*& query : m_JobQueries)
        if ((query = dtAllocNavMeshQuery(mesh, kJobQueryNodes)) == nullptr)
            return false;
    m_AgentCapacity = maxAgents;
    m_Agents.reset(new dtCrowdAgent[size_t(maxAgents)]);
    m_Filters.assign(size_t(maxAgents), dtQueryFilter());
    m_Traversals.assign(size_t(maxAgents), dtCrowdLinkTraversal());
    m_ActiveIds.assign(size_t(maxAgents), 0);
    m_Snapshot.assign(size_t(maxAgents), CrowdAgentSnapshot());
    m_PathBuffer.assign(kPathBufferSize, 0);
    if (!m_PathQueue.init(kPathBufferSize, kCrowdQueryNodes, mesh))
        return false;
    m_MoveRequests.clear();
    m_MoveRequests.reserve(size_t(maxAgents));
    m_CurrentRequest = 0;
    if (!m_Grid.init(8 * (maxAgents + m_GridObstacleCapacity)))
        return false;
    for (int i = 0; i < maxAgents; ++i)
        if (!m_Agents[size_t(i)].corridor.init(mesh, 32))
            return false;
    return true;
}

void dtCrowd::addAgent(dtCrowdHandle* handle, const float* position, const dtCrowdAgentParams& params)
{
    *handle = -1;
    int slot = 0;
    while (slot < m_AgentCapacity && (m_Agents[size_t(slot)].flags & kCrowdAgentActive) != 0)
        ++slot;
    if (slot == m_AgentCapacity)
        return;
    dtCrowdAgent& agent = m_Agents[size_t(slot)];
    m_Filters[size_t(slot)] = dtQueryFilter();
    m_Filters[size_t(slot)].includeFlags = params.areaMask;
    agent.params = params;
    m_Traversals[size_t(slot)] = dtCrowdLinkTraversal();
    float nearest[3];
    dtVcopy(nearest, position);
    dtNavRef ref = 0;
    m_Query->findNearestPoly(position, m_QueryExtents, &m_Filters[size_t(slot)], &ref, nearest);
    // Off the mesh the agent still joins: its corridor is invalid and it stays idle.
    if (ref != 0 && m_HeightQuery != nullptr)
        m_HeightQuery->SetPositionHeight(nearest);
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
    agent.flags = kCrowdAgentActive;
    *handle = slot;
}

void dtCrowd::removeAgent(dtCrowdHandle* handle)
{
    if (*handle < 0)
        return;
    DropMoveRequest(*handle);
    m_Agents[size_t(*handle)].flags = 0;
    m_Traversals[size_t(*handle)].linkPolygon = 0;
    *handle = -1;
}

void dtCrowd::updateAgentParameters(dtCrowdHandle handle, const dtCrowdAgentParams& params)
{
    m_Agents[size_t(handle)].params = params;
    m_Filters[size_t(handle)].includeFlags = params.areaMask;
}

bool dtCrowd::requestMoveTarget(dtCrowdHandle handle, const float* position)
{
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

void dtCrowd::requestMoveTarget(dtCrowdHandle handle, dtNavRef polygon, const float* position)
{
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
        agent.targetPolygon = polygon;
        return;
    }
    else if (agent.corridor.updateTargetPosition(polygon, position))
    {
        // A new end within the fresh path's last polygon needs no search.
        agent.remainingDistance = -1.0f;
        return;
    }
    m_MoveRequests.push_back(handle);
    agent.targetPolygon = polygon;
    agent.requestState = 1;
    agent.flags |= kCrowdAgentMoveRequest;
    dtVcopy(agent.requestedDestination, position);
}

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
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    if (agent.state == kCrowdAgentTraversingLink)
        return;
    dtNavRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(m_Query->findNearestPoly(position, m_QueryExtents, &m_Filters[size_t(handle)], &ref, nearest)) ||
        ref == 0)
        return;
    DropMoveRequest(handle);
    agent.corridor.reset(ref, nearest);
    dtVcopy(agent.position, nearest);
    agent.cornerCount = 0;
    if ((agent.flags & kCrowdAgentHasDestination) != 0)
    {
        const float destination[3] = {agent.destination[0], agent.destination[1], agent.destination[2]};
        requestMoveTarget(handle, destination);
    }
}

void dtCrowd::AddObstacle(int32_t* handle)
{
    size_t slot = 0;
    while (slot < m_Obstacles.size() && m_Obstacles[slot].shape != kCrowdObstacleFree)
        ++slot;
    if (slot == m_Obstacles.size())
    {
        m_Obstacles.emplace_back();
        m_ActiveObstacleIds.reserve(m_Obstacles.size());
        if (int(m_Obstacles.size()) > m_GridObstacleCapacity)
        {
            // The grid holds agents and obstacles; a grid that cannot grow keeps its pools.
            const int capacity = std::max(int(m_Obstacles.size()), 2 * m_GridObstacleCapacity);
            if (m_Grid.init(8 * (m_AgentCapacity + capacity)))
                m_GridObstacleCapacity = capacity;
        }
    }
    dtCrowdObstacle& obstacle = m_Obstacles[slot];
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

void dtCrowd::RemoveObstacle(int32_t* handle)
{
    if (*handle >= 0 && size_t(*handle) < m_Obstacles.size())
        m_Obstacles[size_t(*handle)].shape = kCrowdObstacleFree;
    *handle = -1;
}

void dtCrowd::UpdateObstacle(int32_t handle, const dtCrowdObstacle& obstacle)
{
    if (handle < 0 || size_t(handle) >= m_Obstacles.size() || obstacle.shape == kCrowdObstacleFree)
        return;
    m_Obstacles[size_t(handle)] = obstacle;
}

int dtCrowd::GetObstacleCount() const
{
    int count = 0;
    for (const dtCrowdObstacle& obstacle : m_Obstacles)
        count += obstacle.shape != kCrowdObstacleFree ? 1 : 0;
    return count;
}

void dtCrowd::LeaveLink(dtCrowdHandle handle)
{
    dtCrowdLinkTraversal& traversal = m_Traversals[size_t(handle)];
    if (traversal.linkPolygon == 0)
        return;
    m_OccupiedLinks.erase(traversal.linkPolygon);
    traversal.linkPolygon = 0;
}

void dtCrowd::resetAgentPath(dtCrowdHandle handle)
{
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

void dtCrowd::RefuseAgentPath(dtCrowdAgent& agent, dtNavRef p0)
{
    agent.corridor.reset(p0, agent.position);
    agent.corridor.SetPathValid(false);
    agent.state = kCrowdAgentIdle;
    agent.remainingDistance = -1.0f;
}

void dtCrowd::setAgentPath(dtCrowdHandle handle, const float* start, const float* end, const dtNavRef* path, int n,
                           bool partial)
{
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    const dtQueryFilter& filter = m_Filters[size_t(handle)];
    if (agent.state == kCrowdAgentTraversingLink)
    {
        LeaveLink(handle);
        dtNavRef ref = 0;
        float nearest[3];
        dtVcopy(nearest, agent.position);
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
        dtVcopy(corridor.position, start);
        corridor.movePosition(position, m_Query, &filter);
        if (corridor.pathCount == 0 || corridor.path[0] != p0)
        {
            RefuseAgentPath(agent, p0);
            return;
        }
    }
    // The queue's request, if any, is no longer wanted: the next serving drops it.
    agent.flags &= uint8_t(~(kCrowdAgentMoveRequest | kCrowdAgentReplan));
    agent.flags |= kCrowdAgentHasDestination;
    corridor.SetPathStale(false);
    corridor.findCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount, kCrowdMaxCorners,
                         m_Query);
    agent.state = kCrowdAgentWalking;
    agent.remainingDistance = -1.0f;
    agent.targetPolygon = path[n - 1];
    dtVcopy(agent.destination, end);
    dtVcopy(agent.requestedDestination, end);
}

float dtCrowd::CalculateRemainingPath(dtCrowdHandle handle) const
{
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

bool dtCrowd::hasPath(dtCrowdHandle handle) const
{
    const dtCrowdAgent& agent = m_Agents[size_t(handle)];
    return agent.state == kCrowdAgentTraversingLink || agent.state == kCrowdAgentWaitingAtLink ||
           (agent.state == kCrowdAgentWalking && (agent.corridor.stateFlags & kCorridorValid) != 0);
}

void dtCrowd::moveAgent(dtCrowdHandle handle, const float* position)
{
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

void dtCrowd::initializeAgentFilter(dtCrowdHandle handle, const float* costs, int n)
{
    if (n < 1)
        return;
    dtQueryFilter& filter = m_Filters[size_t(handle)];
    for (int i = 0; i < std::min(n, int(kNavMeshAreaCount)); ++i)
        filter.areaCost[i] = costs[i];
}

void dtCrowd::MarkPathStale(dtCrowdAgent& agent)
{
    if (agent.cornerCount > 0 || agent.corridor.pathCount > 1 || (agent.corridor.stateFlags & kCorridorPartial) != 0)
        agent.corridor.SetPathStale(true);
}

void dtCrowd::updateAgentFilterCost(dtCrowdHandle handle, int area, float cost)
{
    if (area < 0 || area >= kNavMeshAreaCount)
        return;
    dtQueryFilter& filter = m_Filters[size_t(handle)];
    if (filter.areaCost[area] == cost)
        return;
    filter.areaCost[area] = cost;
    MarkPathStale(m_Agents[size_t(handle)]);
}

void dtCrowd::setStopped(dtCrowdHandle handle, bool stopped)
{
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    agent.flags = stopped ? uint8_t(agent.flags | kCrowdAgentStopped) : uint8_t(agent.flags & ~kCrowdAgentStopped);
}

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
    const int agents = std::min(m_ActiveAgentCount, 65535);
    const int obstacles = std::min(m_ActiveObstacleCount, 65535 - agents);
    float cell[2] = {1.0f, 1.0f};
    if (agents + obstacles > 0)
    {
        float sum[2] = {0.0f, 0.0f};
        for (int i = 0; i < agents; ++i)
        {
            const CrowdAgentSnapshot& a = m_Snapshot[size_t(i)];
            sum[0] += 2.0f * a.radius + std::fabs(a.velocity[0]) * kAvoidancePredictionTime;
            sum[1] += 2.0f * a.radius + std::fabs(a.velocity[2]) * kAvoidancePredictionTime;
        }
        for (int j = 0; j < obstacles; ++j)
        {
            const dtCrowdObstacle& o = m_Obstacles[size_t(m_ActiveObstacleIds[size_t(j)])];
            float half[3];
            ObstacleWorldHalfExtents(o, half);
            sum[0] += 2.0f * half[0] + std::fabs(o.velocity[0]) * kAvoidancePredictionTime;
            sum[1] += 2.0f * half[2] + std::fabs(o.velocity[2]) * kAvoidancePredictionTime;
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
        CalculateRangeBounds(kAvoidancePredictionTime, rect, a.position, a.velocity, extents);
        m_Grid.addItem(uint16_t(i), rect);
    }
    for (int j = 0; j < obstacles; ++j)
    {
        const dtCrowdObstacle& o = m_Obstacles[size_t(m_ActiveObstacleIds[size_t(j)])];
        float half[3];
        ObstacleWorldHalfExtents(o, half);
        CalculateRangeBounds(kAvoidancePredictionTime, rect, o.position, o.velocity, half);
        m_Grid.addItem(uint16_t(m_ActiveAgentCount + j), rect);
    }
}

void dtCrowd::update(float timeStep)
{
    m_ActiveAgentCount = 0;
    for (int i = 0; i < m_AgentCapacity; ++i)
        if ((m_Agents[size_t(i)].flags & kCrowdAgentActive) != 0)
            m_ActiveIds[size_t(m_ActiveAgentCount++)] = i;
    m_OccupiedLinks.clear();
    for (int i = 0; i < m_ActiveAgentCount; ++i)
        if (m_Traversals[size_t(m_ActiveIds[size_t(i)])].linkPolygon != 0)
            m_OccupiedLinks.insert(m_Traversals[size_t(m_ActiveIds[size_t(i)])].linkPolygon);
    m_LastJobCount = 0;
    if (m_ActiveAgentCount == 0)
        return;
    m_ActiveObstacleIds.clear();
    for (size_t j = 0; j < m_Obstacles.size(); ++j)
        if (m_Obstacles[j].shape != kCrowdObstacleFree)
            m_ActiveObstacleIds.push_back(int32_t(j));
    m_ActiveObstacleCount = int(m_ActiveObstacleIds.size());

    CrowdInfo info;
    info.crowd = this;
    info.snapshot = m_Snapshot.data();
    info.neighbourMarks = m_NeighbourMarks;
    info.timeStep = timeStep;
    for (int i = 0; i < kCrowdMaxJobs; ++i)
        info.queries[i] = m_JobQueries[i];
    const int workers = JobQueueCreated() ? int(GetJobQueueThreadCount()) : 0;
    const int jobs = CalculateNumberOfJobs(m_ActiveAgentCount, workers);
    m_LastJobCount = jobs;
    PrepareJobData({m_Agents.get(), m_ActiveIds.data(), m_ActiveAgentCount}, info.slices, jobs);
    // Marks for every id the grid is given (agents, then obstacles); a slice whose marks cannot
    // grow finds its neighbours without them.
    for (int k = 0; k < jobs; ++k)
        m_NeighbourMarks[k].reserve(std::min(m_ActiveAgentCount + m_ActiveObstacleCount, 65535));

    RunStage(info, jobs, StageJob<&dtCrowd::UpdatePathSlice>);
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveIds[size_t(i)];
        dtCrowdAgent& agent = m_Agents[size_t(slot)];
        if ((agent.flags & kCrowdAgentReplan) == 0)
            continue;
        const float destination[3] = {agent.destination[0], agent.destination[1], agent.destination[2]};
        requestMoveTarget(slot, destination);
        agent.flags &= uint8_t(~kCrowdAgentReplan);
    }
    UpdateMoveRequest();
    UpdateTopologyOptimization(timeStep);
    // Stages that read other slices' agents see them as they were when the stage began.
    TakeSnapshot();
    UpdateProximityGrid();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateProximitySlice>);
    TakeSnapshot();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateSteeringSlice>);
    TakeSnapshot();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateAvoidanceSlice>);
    ResolveCollisions();
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateMoveSlice>);
    TriggerOffMeshLinks(timeStep);
    TraverseOffMeshLinks(timeStep);
    RunStage(info, jobs, StageJob<&dtCrowd::UpdateVelocitySlice>);
}

bool dtCrowd::IsLinkOccupied(dtNavRef link) const
{
    for (int i = 0; i < m_AgentCapacity; ++i)
        if ((m_Agents[size_t(i)].flags & kCrowdAgentActive) != 0 && m_Traversals[size_t(i)].linkPolygon == link)
            return true;
    return false;
}

void dtCrowd::ReplaceLink(dtNavRef from, dtNavRef to)
{
    for (int i = 0; i < m_AgentCapacity; ++i)
        if ((m_Agents[size_t(i)].flags & kCrowdAgentActive) != 0 && m_Traversals[size_t(i)].linkPolygon == from)
            m_Traversals[size_t(i)].linkPolygon = to;
    if (m_OccupiedLinks.erase(from) != 0)
        m_OccupiedLinks.insert(to);
}

void dtCrowd::completeOffMeshLink(dtCrowdHandle handle)
{
    dtCrowdLinkTraversal& traversal = m_Traversals[size_t(handle)];
    m_OccupiedLinks.erase(traversal.linkPolygon);
    traversal.linkPolygon = 0;
    m_Agents[size_t(handle)].state = kCrowdAgentWalking;
}

void dtCrowd::TriggerOffMeshLinks(float timeStep)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveIds[size_t(i)];
        dtCrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state == kCrowdAgentTraversingLink)
            continue;
        bool atLink = false;
        if (agent.cornerCount > 0 && (agent.cornerFlags[agent.cornerCount - 1] & kStraightPathOffMesh) != 0)
        {
            const float* corner = agent.cornerVerts + (agent.cornerCount - 1) * 3;
            const float dx = corner[0] - agent.position[0], dz = corner[2] - agent.position[2];
            const float d2 = dx * dx + dz * dz;
            const float reach = 2.25f * agent.params.radius;
            const float v2 = agent.velocity[0] * agent.velocity[0] + agent.velocity[2] * agent.velocity[2];
            // Near enough, or the corner would be reached within this step.
            atLink = reach * reach > d2 || v2 * timeStep * timeStep > d2;
        }
        if (!atLink)
        {
            if (agent.state == kCrowdAgentWaitingAtLink)
                agent.state = kCrowdAgentWalking;
            continue;
        }
        agent.state = kCrowdAgentWaitingAtLink;
        const dtNavRef link = agent.cornerPolys[agent.cornerCount - 1];
        if (m_OccupiedLinks.count(link) != 0)
            continue;
        dtCrowdLinkTraversal& traversal = m_Traversals[size_t(slot)];
        if (!agent.corridor.moveOverOffmeshConnection(link, traversal.linkStart, traversal.linkEnd, m_Query))
        {
            agent.corridor.SetPathValid(false);
            continue;
        }
        m_OccupiedLinks.insert(link);
        dtVcopy(traversal.beginPosition, agent.position);
        traversal.linkPolygon = link;
        traversal.elapsed = 0.0f;
        traversal.length = Dist2D(traversal.linkStart, traversal.linkEnd);
        agent.state = kCrowdAgentTraversingLink;
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

void dtCrowd::TraverseOffMeshLinks(float timeStep)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveIds[size_t(i)];
        dtCrowdAgent& agent = m_Agents[size_t(slot)];
        dtCrowdLinkTraversal& traversal = m_Traversals[size_t(slot)];
        if ((agent.flags & kCrowdAgentStopped) != 0 || traversal.linkPolygon == 0 ||
            (agent.params.updateFlags & kCrowdUpdateAutoTraverseOffMeshLink) == 0)
            continue;
        traversal.elapsed += 2.0f * agent.params.maxSpeed * timeStep;
        const float ta = std::min(2.25f * agent.params.radius, 0.15f * traversal.length);
        const float* from = traversal.linkStart;
        const float* to = traversal.linkEnd;
        float u = traversal.length == ta ? 1.0f : (traversal.elapsed - ta) / (traversal.length - ta);
        if (traversal.elapsed < ta)
        {
            from = traversal.beginPosition;
            to = traversal.linkStart;
            u = ta == 0.0f ? 1.0f : traversal.elapsed / ta;
        }
        float direction[2] = {to[0] - from[0], to[2] - from[2]};
        dtVlerp(agent.position, from, to, u);
        if (traversal.elapsed >= traversal.length)
        {
            completeOffMeshLink(slot);
            agent.corridor.movePosition(agent.position, m_Query, &m_Filters[size_t(slot)]);
            dtVcopy(agent.position, agent.corridor.position);
            direction[0] = agent.position[0] - traversal.linkEnd[0];
            direction[1] = agent.position[2] - traversal.linkEnd[2];
        }
        const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
        if (length > 0.0f)
        {
            direction[0] /= length;
            direction[1] /= length;
        }
        agent.velocity[0] = agent.avoidanceVelocity[0] = direction[0] * agent.params.maxSpeed;
        agent.velocity[1] = agent.avoidanceVelocity[1] = 0.0f;
        agent.velocity[2] = agent.avoidanceVelocity[2] = direction[1] * agent.params.maxSpeed;
    }
}

void dtCrowd::UpdateMoveRequest()
{
    if (m_MoveRequests.empty())
        return;
    int budget = m_SearchBudget;
    size_t i = 0;
    while (i < m_MoveRequests.size())
    {
        const int slot = m_MoveRequests[i];
        dtCrowdAgent& agent = m_Agents[size_t(slot)];
        const dtQueryFilter& filter = m_Filters[size_t(slot)];
        bool finish = false;
        if ((agent.flags & kCrowdAgentActive) == 0 || (agent.flags & kCrowdAgentMoveRequest) == 0)
        {
            agent.requestState = 0;
            finish = true;
        }
        else
        {
            if (agent.requestState == 1)
            {
                dtNavRef target = 0;
                float nearest[3];
                dtVcopy(nearest, agent.requestedDestination);
                m_Query->findNearestPoly(agent.requestedDestination, m_QueryExtents, &filter, &target, nearest);
                agent.targetPolygon = target;
                const dtNavRef start = agent.corridor.pathCount > 0 ? agent.corridor.path[0] : 0;
                agent.requestState = 0;
                if (target != 0 && start != 0)
                {
                    const float from[3] = {agent.corridor.position[0], agent.corridor.position[1],
                                           agent.corridor.position[2]};
                    m_CurrentRequest = m_PathQueue.request(start, target, from, nearest, &filter);
                    if (m_CurrentRequest != 0)
                    {
                        agent.requestState = 2;
                        // The agent waits where it stands while the search runs.
                        agent.corridor.reset(start, from);
                    }
                }
            }
            if (agent.requestState == 2)
            {
                int used = 0;
                m_PathQueue.update(budget, &used);
                budget -= used;
                const dtStatusCode status = m_PathQueue.getRequestStatus(m_CurrentRequest);
                if (dtStatusFailed(status))
                {
                    agent.corridor.SetPathValid(false);
                    agent.requestState = 0;
                }
                else if (dtStatusSucceed(status))
                {
                    FetchPathResult(agent);
                    agent.requestState = 0;
                }
            }
            finish = agent.requestState == 0;
        }
        if (finish)
        {
            agent.flags &= uint8_t(~kCrowdAgentMoveRequest);
            m_PathQueue.clear();
            m_CurrentRequest = 0;
            m_MoveRequests.erase(m_MoveRequests.begin() + std::ptrdiff_t(i));
        }
        else
            ++i;
        if (budget <= 0)
            break;
    }
}

void dtCrowd::FetchPathResult(dtCrowdAgent& agent)
{
    dtPathCorridor& corridor = agent.corridor;
    const int corridorCount = corridor.pathCount;
    const int size = m_PathQueue.getRequestPathSize(m_CurrentRequest);
    if (size > int(m_PathBuffer.size()))
    {
        const size_t grown = size_t((size + kPathBufferSize - 1) / kPathBufferSize * kPathBufferSize);
        try
        {
            m_PathBuffer.resize(grown, 0);
        }
        catch (const std::bad_alloc&)
        {
            // The result is then cut to the buffer.
        }
    }
    const int capacity = int(m_PathBuffer.size());
    int n = 0;
    float end[3];
    uint32_t stamp = 0;
    const dtStatusCode status =
        m_PathQueue.getPathResult(m_CurrentRequest, m_PathBuffer.data(), &n, end, &stamp, nullptr, capacity);
    corridor.meshStamp = stamp;
    if (n <= 0 || dtStatusFailed(status) || corridorCount < 1 || corridor.path[corridorCount - 1] != m_PathBuffer[0])
        return;
    // Polygons the agent crossed since the search began lead into the result.
    std::vector<dtNavRef> merged(corridor.path, corridor.path + (corridorCount - 1));
    const int room = std::max(0, capacity - int(merged.size()));
    merged.insert(merged.end(), m_PathBuffer.begin(), m_PathBuffer.begin() + std::min(n, room));
    if (merged.empty())
        return;
    if (merged.back() != agent.targetPolygon)
    {
        float closest[3];
        if (dtStatusFailed(m_Query->closestPointOnPoly(merged.back(), end, closest)))
            return;
        dtVcopy(end, closest);
    }
    corridor.setCorridor(end, m_Query, merged.data(), int(merged.size()), dtStatusDetail(status, kNavPartialResult));
    corridor.meshStamp = stamp;
    agent.remainingDistance = -1.0f;
}

void dtCrowd::UpdateTopologyOptimization(float timeStep)
{
    dtCrowdAgent* chosen = nullptr;
    int chosenSlot = -1;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveIds[size_t(i)];
        dtCrowdAgent& agent = m_Agents[size_t(slot)];
        if (agent.state != kCrowdAgentWalking || agent.corridor.pathCount < 3)
            continue;
        agent.topologyOptimizationTime += timeStep;
        if (agent.topologyOptimizationTime > 0.5f &&
            (chosen == nullptr || agent.topologyOptimizationTime > chosen->topologyOptimizationTime))
        {
            chosen = &agent;
            chosenSlot = slot;
        }
    }
    if (chosen == nullptr)
        return;
    chosen->corridor.optimizePathTopology(m_Query, &m_Filters[size_t(chosenSlot)]);
    chosen->topologyOptimizationTime = 0.0f;
}

void dtCrowd::FailAgent(dtCrowdAgent& agent, dtNavRef p0)
{
    if (p0 != 0)
        agent.corridor.reset(p0, agent.position);
    else
        agent.corridor.invalidate();
    agent.flags |= kCrowdAgentReplan;
    agent.flags &= uint8_t(~kCrowdAgentMoveRequest);
    agent.cornerCount = 0;
    agent.neighbourCount = 0;
    agent.boundary.reset();
    agent.targetPolygon = 0;
    agent.state = kCrowdAgentIdle;
    agent.remainingDistance = -1.0f;
    Zero(agent.desiredVelocity);
}

void dtCrowd::UpdatePathSlice(const CrowdInfo& info, int sliceIndex)
{
    const UpdateCrowdInfo& slice = info.slices[sliceIndex];
    dtNavMeshQuery* query = info.queries[sliceIndex];
    for (int k = 0; k < slice.count; ++k)
    {
        const int slot = slice.activeAgentIds[k];
        dtCrowdAgent& agent = slice.agents[slot];
        const dtQueryFilter& filter = m_Filters[size_t(slot)];
        if (agent.state == kCrowdAgentTraversingLink)
            continue;
        dtPathCorridor& corridor = agent.corridor;
        dtNavRef p0 = corridor.pathCount > 0 ? corridor.path[0] : 0;
        if (!Passes(m_Mesh, filter, p0))
        {
            float nearest[3];
            dtNavRef found = 0;
            query->findNearestPoly(agent.position, m_QueryExtents, &filter, &found, nearest);
            if (found == 0)
            {
                FailAgent(agent, 0);
                continue;
            }
            p0 = found;
            dtVcopy(agent.position, nearest);
        }
        if (agent.state == kCrowdAgentIdle)
        {
            corridor.reset(p0, agent.position);
            continue;
        }
        const int n = corridor.pathCount;
        int b = -1;
        for (int i = 0; i < std::min(n, kRepairTested) && b < 0; ++i)
            if (!Passes(m_Mesh, filter, i == 0 ? p0 : corridor.path[i]))
                b = i;
        if (b < 0)
        {
            if (p0 != corridor.path[0])
                corridor.path[0] = p0;
            continue;
        }
        const int limit = std::min(b + kRepairWindow, n);
        int j = -1;
        for (int i = b + 1; i < limit && j < 0; ++i)
            if (Passes(m_Mesh, filter, corridor.path[i]))
                j = i;
        dtNavRef endRef = 0;
        float endPos[3];
        if (j < 0 && b + kRepairWindow >= n)
        {
            query->findNearestPoly(corridor.target, m_QueryExtents, &filter, &endRef, endPos);
            if (endRef != 0)
                j = n - 1;
        }
        else if (j >= 0)
        {
            endRef = corridor.path[j];
            dtVcopy(endPos, corridor.target);
        }
        if (j < 0)
        {
            // Blocked a little way ahead with nothing passable in reach: wait until the agent comes closer.
            if (b <= 1)
                FailAgent(agent, p0);
            continue;
        }
        const int prev = std::max(b - 1, 0);
        const dtNavRef startRef = prev == 0 ? p0 : corridor.path[prev];
        float startPos[3];
        dtVcopy(startPos, agent.position);
        if (prev != 0)
            query->closestPointOnPoly(startRef, agent.position, startPos);
        dtNavRef found[kRepairMaxPolys];
        int foundCount = 0, length = 0, done = 0;
        dtStatusCode status = query->initSlicedFindPath(startRef, endRef, startPos, endPos, &filter);
        if (!dtStatusFailed(status))
            status = query->updateSlicedFindPath(kRepairIterations, &done);
        if (!dtStatusFailed(status))
            status = query->finalizeSlicedFindPath(&length);
        if (dtStatusFailed(status) || dtStatusDetail(status, kNavPartialResult) ||
            dtStatusFailed(query->getPath(found, &foundCount, kRepairMaxPolys)) || foundCount < 1)
        {
            FailAgent(agent, p0);
            continue;
        }
        const int total = 1 + prev + (foundCount - 1) + (n - 1 - j);
        dtNavRef* assembled = static_cast<dtNavRef*>(dtAllocTemp(int(sizeof(dtNavRef)) * total));
        if (assembled == nullptr)
        {
            FailAgent(agent, p0);
            continue;
        }
        int count = 0;
        assembled[count++] = p0;
        for (int i = 1; i <= prev; ++i)
            assembled[count++] = corridor.path[i];
        for (int i = 1; i < foundCount; ++i)
            assembled[count++] = found[i];
        for (int i = j + 1; i < n; ++i)
            assembled[count++] = corridor.path[i];
        if (count <= 7 && (agent.params.updateFlags & kCrowdUpdateAutoRepath) != 0 &&
            assembled[count - 1] != corridor.path[n - 1])
            agent.flags |= kCrowdAgentReplan;
        const bool partial = (corridor.stateFlags & kCorridorPartial) != 0;
        corridor.setCorridor(endPos, query, assembled, count, partial);
        dtFreeTemp(assembled);
    }
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        if (agent.state == kCrowdAgentTraversingLink || (agent.flags & kCrowdAgentHasDestination) == 0 ||
            (agent.params.updateFlags & kCrowdUpdateAutoRepath) == 0)
            continue;
        const dtPathCorridor& corridor = agent.corridor;
        if ((corridor.stateFlags & kCorridorValid) == 0)
            agent.flags |= kCrowdAgentReplan;
        else if ((corridor.stateFlags & kCorridorPartial) != 0 && corridor.isPathStale() && agent.cornerCount > 0 &&
                 (agent.cornerFlags[0] & kStraightPathEnd) != 0 &&
                 Dist2D(agent.position, agent.cornerVerts) < agent.params.radius)
            agent.flags |= kCrowdAgentReplan;
    }
}

void dtCrowd::UpdateProximitySlice(const CrowdInfo& info, int sliceIndex)
{
    const UpdateCrowdInfo& slice = info.slices[sliceIndex];
    const int first = int(slice.activeAgentIds - m_ActiveIds.data());
    for (int k = 0; k < slice.count; ++k)
    {
        const int slot = slice.activeAgentIds[k];
        dtCrowdAgent& agent = slice.agents[slot];
        agent.neighbourCount = 0;
        if ((agent.params.updateFlags & kCrowdUpdateAvoid) == 0 || agent.state == kCrowdAgentTraversingLink)
            continue;
        UpdateBoundary(agent, info.queries[sliceIndex], m_Filters[size_t(slot)]);
        CollectNeighbours(info, first + k, agent, &info.neighbourMarks[sliceIndex]);
    }
}

void dtCrowd::CollectNeighbours(const CrowdInfo& info, int activeIndex, dtCrowdAgent& agent,
                                dtProximityMarks* marks) const
{
    const CrowdAgentSnapshot& self = info.snapshot[activeIndex];
    const float radius = agent.params.radius, maxSpeed = agent.params.maxSpeed;
    const float range = maxSpeed * kAvoidancePredictionTime + radius;
    // Candidates from the grid, agents in active-list order and then the obstacles (an equal key
    // keeps the earlier one first).
    const float rect[4] = {self.position[0] - range, self.position[2] - range, self.position[0] + range,
                           self.position[2] + range};
    uint16_t candidates[kMaxNeighbourCandidates];
    const int found = m_Grid.queryItems(rect, candidates, kMaxNeighbourCandidates, marks);
    std::sort(candidates, candidates + found);
    // Where the agent heads: candidates well behind it are no concern.
    float heading[2] = {0.0f, 0.0f};
    bool hasHeading = false;
    {
        const float* dv = self.desiredVelocity;
        const float length = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
        if (length > 0.01f)
        {
            heading[0] = dv[0] / length;
            heading[1] = dv[2] / length;
            hasHeading = true;
        }
    }
    const float top = self.position[1] + agent.params.height;
    for (int c = 0; c < found; ++c)
    {
        const int other = candidates[c];
        if (other == activeIndex || other >= m_ActiveAgentCount + m_ActiveObstacleCount)
            continue;
        const float* position;
        const float* velocity;
        float theirRadius, bottom, theirTop;
        if (other < m_ActiveAgentCount)
        {
            const dtCrowdAgentParams& theirs = m_Agents[size_t(m_ActiveIds[size_t(other)])].params;
            // A higher-ranked agent pays no heed to lower-ranked ones: they give way to it.
            if (theirs.avoidanceRank < agent.params.avoidanceRank)
                continue;
            const CrowdAgentSnapshot& seen = info.snapshot[other];
            position = seen.position;
            velocity = seen.velocity;
            theirRadius = seen.radius;
            bottom = seen.position[1];
            theirTop = seen.position[1] + theirs.height;
        }
        else
        {
            const dtCrowdObstacle& o = m_Obstacles[size_t(m_ActiveObstacleIds[size_t(other - m_ActiveAgentCount)])];
            float half[3];
            ObstacleWorldHalfExtents(o, half);
            position = o.position;
            velocity = o.velocity;
            theirRadius = std::sqrt(half[0] * half[0] + half[2] * half[2]);
            bottom = o.position[1] - half[1];
            theirTop = o.position[1] + half[1];
        }
        const float dx = position[0] - self.position[0], dz = position[2] - self.position[2];
        if (hasHeading && dx * heading[0] + dz * heading[1] < -(radius + theirRadius))
            continue;
        if (bottom > top || self.position[1] > theirTop)
            continue;
        // Roughly the time until the two could touch.
        const float gap = std::sqrt(dx * dx + dz * dz) - theirRadius - radius;
        const float closing =
            std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]) + maxSpeed;
        const float key = closing > 0.0f ? gap / closing
                                         : (gap > 0.0f ? std::numeric_limits<float>::infinity()
                                                       : -std::numeric_limits<float>::infinity());
        if (!(key <= kAvoidancePredictionTime))
            continue;
        // Keep the smallest keys, ascending; an equal key keeps the earlier candidate first.
        int at = agent.neighbourCount;
        while (at > 0 && agent.neighbours[at - 1].key > key)
            --at;
        if (at >= kCrowdMaxNeighbours)
            continue;
        const int last = std::min(agent.neighbourCount, kCrowdMaxNeighbours - 1);
        for (int m = last; m > at; --m)
            agent.neighbours[m] = agent.neighbours[m - 1];
        agent.neighbours[at] = {other, key};
        agent.neighbourCount = std::min(agent.neighbourCount + 1, kCrowdMaxNeighbours);
    }
}

void dtCrowd::UpdateBoundary(dtCrowdAgent& agent, const dtNavMeshQuery* query, const dtQueryFilter& filter) const
{
    const dtPathCorridor& corridor = agent.corridor;
    // Walls matter on the way, not on the last polygon or at the corner where a link begins.
    if (corridor.pathCount == 0 || corridor.path[0] == corridor.path[corridor.pathCount - 1] ||
        (agent.cornerCount > 0 && (agent.cornerFlags[0] & (kStraightPathEnd | kStraightPathOffMesh)) != 0))
    {
        agent.boundary.reset();
        return;
    }
    const float speed = std::sqrt(agent.velocity[0] * agent.velocity[0] + agent.velocity[1] * agent.velocity[1] +
                                  agent.velocity[2] * agent.velocity[2]);
    const float range = speed * kAvoidancePredictionTime + agent.params.radius;
    const float* centre = agent.boundary.getCenter();
    const float dx = centre[0] - agent.position[0], dz = centre[2] - agent.position[2];
    if (dx * dx + dz * dz >= range * range * 0.0625f)
        agent.boundary.update(corridor.path[0], agent.position, range, query, &filter);
}

void dtCrowd::UpdateSteeringSlice(const CrowdInfo& info, int sliceIndex)
{
    const UpdateCrowdInfo& slice = info.slices[sliceIndex];
    dtNavMeshQuery* query = info.queries[sliceIndex];
    const float dt = info.timeStep;
    // Corners, the distance left and shortcuts for the walking agents.
    for (int k = 0; k < slice.count; ++k)
    {
        const int slot = slice.activeAgentIds[k];
        dtCrowdAgent& agent = slice.agents[slot];
        if (agent.state != kCrowdAgentWalking)
            continue;
        const dtQueryFilter& filter = m_Filters[size_t(slot)];
        dtPathCorridor& corridor = agent.corridor;
        const dtStatusCode status = corridor.findCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys,
                                                         &agent.cornerCount, kCrowdMaxCorners, query);
        agent.remainingDistance = CalculateKnownPathLength(agent.position, agent.cornerCount, agent.cornerFlags,
                                                           agent.cornerVerts, agent.cornerPolys, corridor, query);
        if (agent.cornerCount == 1)
        {
            if ((status & kNavPartialResult) != 0)
                corridor.SetPathValid(false);
            else if (DistSqr2D(corridor.position, agent.cornerVerts) >= 0.0001f)
                corridor.optimizePathVisibilitySimple(agent.cornerVerts, query, &filter);
        }
        else if (agent.cornerCount >= 2 && DistSqr2D(corridor.position, agent.cornerVerts + 3) >= 0.0001f)
        {
            // Straight to the second corner when that costs less than going by the first.
            const float c01 = RayCost(query, corridor.path[0], corridor.position, agent.cornerVerts + 3, filter);
            if (c01 >= 1.0f)
            {
                const float c0 = RayCost(query, corridor.path[0], corridor.position, agent.cornerVerts, filter);
                const float c1 = RayCost(query, agent.cornerPolys[0], agent.cornerVerts, agent.cornerVerts + 3, filter);
                if (c01 < c0 + c1)
                    corridor.optimizePathVisibilitySimple(agent.cornerVerts + 3, query, &filter);
            }
        }
    }
    // The desired velocity of every agent: heading, speed, braking and separation.
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        agent.flags &= uint8_t(~kCrowdAgentBraking);
        if (agent.state != kCrowdAgentWalking)
        {
            agent.desiredSpeed = 0.0f;
            Zero(agent.desiredVelocity);
            continue;
        }
        dtPathCorridor& corridor = agent.corridor;
        float heading[2] = {0.0f, 0.0f};
        const float* towards =
            agent.cornerCount > 0 ? agent.cornerVerts : (corridor.pathCount > 0 ? corridor.target : nullptr);
        if (towards != nullptr)
        {
            const float dx = towards[0] - agent.position[0], dz = towards[2] - agent.position[2];
            const float length = std::sqrt(dx * dx + dz * dz);
            if (length > 0.0f)
            {
                heading[0] = dx / length;
                heading[1] = dz / length;
            }
        }
        float speed = (agent.flags & kCrowdAgentStopped) != 0 ? 0.0f : agent.params.maxSpeed;
        if (agent.params.stoppingDistance > agent.remainingDistance &&
            (agent.cornerCount > 0 || corridor.pathCount >= 2))
            speed = 0.0f;
        if ((agent.params.updateFlags & kCrowdUpdateAutoBraking) != 0)
        {
            const float reach = 2.0f * agent.params.radius;
            // How far the path end lies, up to the reach; unknown ends count as the reach.
            const bool endKnown =
                agent.cornerCount == 0 || (agent.cornerFlags[agent.cornerCount - 1] & kStraightPathEnd) != 0;
            const float* end =
                agent.cornerCount > 0 ? agent.cornerVerts + (agent.cornerCount - 1) * 3 : corridor.target;
            const float endDistance = endKnown ? Dist2D(agent.position, end) : reach;
            const float v = std::min(endDistance, reach);
            const float* u = agent.velocity;
            const float s = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            const float travel = s * dt;
            if ((reach > v && v < travel + 0.0001f) || (reach < travel && endKnown && endDistance < travel))
            {
                // Arrived: on the end, standing.
                speed = 0.0f;
                corridor.setToEnd();
                dtVcopy(agent.position, corridor.position);
                Zero(agent.velocity);
                agent.boundary.reset();
                agent.flags |= kCrowdAgentBraking;
            }
            else if (reach > v && reach * s > agent.params.maxSpeed * v)
            {
                speed = s - s * s * dt / (2.0f * v);
                agent.boundary.reset();
                agent.flags |= kCrowdAgentBraking;
            }
        }
        agent.desiredSpeed = speed;
        agent.desiredVelocity[0] = heading[0] * speed;
        agent.desiredVelocity[1] = 0.0f;
        agent.desiredVelocity[2] = heading[1] * speed;
        if (agent.neighbourCount > 0)
            AddSeparation(info, agent);
    }
}

void dtCrowd::AddSeparation(const CrowdInfo& info, dtCrowdAgent& agent) const
{
    const float reach = 2.5f * agent.params.radius;
    float sum[2] = {0.0f, 0.0f};
    float count = 0.0f;
    for (int n = 0; n < agent.neighbourCount; ++n)
    {
        const int other = agent.neighbours[n].index;
        if (other >= m_ActiveAgentCount)
            continue;
        const CrowdAgentSnapshot& seen = info.snapshot[other];
        const float dx = agent.position[0] - seen.position[0], dz = agent.position[2] - seen.position[2];
        const float d2 = dx * dx + dz * dz;
        if (d2 < 0.00001f || d2 > reach * reach)
            continue;
        const float d = std::sqrt(d2);
        const int mine = agent.params.avoidanceRank;
        const int theirs = m_Agents[size_t(m_ActiveIds[size_t(other)])].params.avoidanceRank;
        const float f = mine == theirs ? 1.0f : theirs > mine ? 2.0f : 0.0f;
        const float weight = (1.0f - d2 / (reach * reach)) * 0.7f * f / d;
        sum[0] += dx * weight;
        sum[1] += dz * weight;
        count += 1.0f;
    }
    if (count <= 0.0001f)
        return;
    float* dv = agent.desiredVelocity;
    dv[0] += sum[0] / count;
    dv[2] += sum[1] / count;
    const float length2 = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2];
    const float speed2 = agent.desiredSpeed * agent.desiredSpeed;
    if (length2 > speed2)
    {
        const float scale = speed2 / length2;
        dv[0] *= scale;
        dv[1] *= scale;
        dv[2] *= scale;
    }
}

void dtCrowd::SampleAvoidanceVelocity(const CrowdInfo& info, int activeIndex, dtCrowdAgent& agent) const
{
    // Other agents are read from the step's snapshot: their slices may be writing them meanwhile.
    const CrowdAgentSnapshot& self = info.snapshot[activeIndex];
    dtObstacleAvoidanceQuery query;
    query.reset(self.position, agent.params.radius, agent.params.height);
    for (int n = 0; n < agent.neighbourCount; ++n)
    {
        const int other = agent.neighbours[n].index;
        if (other >= m_ActiveAgentCount)
        {
            const dtCrowdObstacle& o = m_Obstacles[size_t(m_ActiveObstacleIds[size_t(other - m_ActiveAgentCount)])];
            if (o.shape == kCrowdObstacleBox)
                query.addBox(o.position, o.extents, o.xAxis, o.yAxis, o.zAxis, o.velocity);
            else
                query.addCapsule(o.position, o.extents, o.yAxis, o.velocity);
            continue;
        }
        const dtCrowdAgent& neighbour = m_Agents[size_t(m_ActiveIds[size_t(other)])];
        // A neighbour that avoids this agent too shares the avoidance by rank.
        float weight = 1.0f;
        for (int m = 0; m < neighbour.neighbourCount; ++m)
            if (neighbour.neighbours[m].index == activeIndex)
            {
                weight = RankFactor(agent.params.avoidanceRank, neighbour.params.avoidanceRank);
                break;
            }
        const CrowdAgentSnapshot& seen = info.snapshot[other];
        query.addCircle(seen.position, seen.radius, weight, seen.velocity, seen.desiredVelocity);
    }
    for (int i = 0; i < agent.boundary.getSegmentCount(); ++i)
    {
        const float* segment = agent.boundary.getSegment(i);
        query.addBoundarySegment(segment, segment + 3);
    }
    query.sampleVelocityAdaptive(self.velocity, self.desiredVelocity, agent.desiredSpeed, agent.avoidanceVelocity,
                                 kAvoidancePredictionTime,
                                 m_AvoidanceParams[std::min<int>(agent.params.avoidanceQuality, 4)]);
}

void dtCrowd::UpdateAvoidanceSlice(const CrowdInfo& info, int sliceIndex)
{
    const UpdateCrowdInfo& slice = info.slices[sliceIndex];
    const float dt = info.timeStep;
    const int first = int(slice.activeAgentIds - m_ActiveIds.data());
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        if (agent.state == kCrowdAgentTraversingLink)
            continue;
        if ((agent.params.updateFlags & kCrowdUpdateAvoid) == 0)
            dtVcopy(agent.avoidanceVelocity, agent.desiredVelocity);
        else
            SampleAvoidanceVelocity(info, first + k, agent);
    }
    // Integration: the step moves by the last velocity, then the velocity turns towards the new one
    // within the acceleration.
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        // The position before integration, for the effective velocity.
        dtVcopy(agent.effectiveVelocity, agent.position);
        if (agent.state == kCrowdAgentTraversingLink)
            continue;
        for (int c = 0; c < 3; ++c)
            agent.position[c] += agent.velocity[c] * dt;
        const float allowed = agent.params.maxAcceleration * dt;
        if ((agent.flags & kCrowdAgentBraking) == 0)
        {
            Accelerate(agent.velocity, agent.avoidanceVelocity, allowed);
            continue;
        }
        const float* d = agent.desiredVelocity;
        const float* v = agent.velocity;
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
        {
            Accelerate(agent.velocity, agent.desiredVelocity, allowed);
            dtVcopy(agent.desiredVelocity, agent.velocity);
        }
        else
            dtVcopy(agent.velocity, agent.desiredVelocity);
        dtVcopy(agent.avoidanceVelocity, agent.velocity);
    }
}

void dtCrowd::ResolveCollisions()
{
    for (int iteration = 0; iteration < kCollisionIterations; ++iteration)
    {
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            const int slot = m_ActiveIds[size_t(i)];
            dtCrowdAgent& agent = m_Agents[size_t(slot)];
            Zero(agent.displacement);
            if (agent.state == kCrowdAgentTraversingLink)
                continue;
            float weight = 0.0f;
            for (int n = 0; n < agent.neighbourCount; ++n)
            {
                const int other = agent.neighbours[n].index;
                if (other >= m_ActiveAgentCount)
                {
                    weight += PushOutOfObstacle(
                        agent, m_Obstacles[size_t(m_ActiveObstacleIds[size_t(other - m_ActiveAgentCount)])]);
                    continue;
                }
                const int otherSlot = m_ActiveIds[size_t(other)];
                const dtCrowdAgent& neighbour = m_Agents[size_t(otherSlot)];
                const float dx = agent.position[0] - neighbour.position[0];
                const float dz = agent.position[2] - neighbour.position[2];
                const float reach = agent.params.radius + neighbour.params.radius;
                const float distSqr = dx * dx + dz * dz;
                if (distSqr > reach * reach)
                    continue;
                const float dist = std::sqrt(distSqr);
                if (dist < 0.0001f)
                {
                    // Coincident agents part sideways to their desired velocities, opposite ways.
                    const float* dv = agent.desiredVelocity;
                    const float side = slot > otherSlot ? 0.01f : -0.01f;
                    agent.displacement[0] += -dv[2] * side;
                    agent.displacement[2] += dv[0] * side;
                }
                else
                {
                    const float f = RankFactor(agent.params.avoidanceRank, neighbour.params.avoidanceRank);
                    const float push = (reach - dist) * f * 0.7f / dist;
                    agent.displacement[0] += dx * push;
                    agent.displacement[2] += dz * push;
                }
                weight += 1.0f;
            }
            if (weight > 0.0001f)
            {
                agent.displacement[0] /= weight;
                agent.displacement[2] /= weight;
            }
        }
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            dtCrowdAgent& agent = m_Agents[size_t(m_ActiveIds[size_t(i)])];
            if (agent.state == kCrowdAgentTraversingLink)
                continue;
            agent.position[0] += agent.displacement[0];
            agent.position[2] += agent.displacement[2];
        }
    }
}

float dtCrowd::PushOutOfObstacle(dtCrowdAgent& agent, const dtCrowdObstacle& o) const
{
    const float yMin = agent.position[1], yMax = agent.position[1] + agent.params.height;
    float penetration = 0.0f;
    bool overlaps;
    if (o.shape == kCrowdObstacleBox)
    {
        float corners[8 * 3];
        CalculateOrientedBoxCorners(corners, o.position, o.extents, o.xAxis, o.yAxis, o.zAxis);
        overlaps =
            AlignedCylinderOverlapsOrientedBox(&penetration, corners, agent.position, agent.params.radius, yMin, yMax);
    }
    else
        overlaps = AlignedCylinderOverlapsOrientedCapsule(&penetration, o.position, o.extents, o.yAxis, agent.position,
                                                          agent.params.radius, yMin, yMax);
    if (!overlaps)
        return 0.0f;
    float dx = agent.position[0] - o.position[0], dz = agent.position[2] - o.position[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length < 0.0001f)
        dx = 1.0f, dz = 0.0f;
    else
        dx /= length, dz /= length;
    agent.displacement[0] += dx * penetration * 0.7f;
    agent.displacement[2] += dz * penetration * 0.7f;
    return 1.0f;
}

void dtCrowd::UpdateMoveSlice(const CrowdInfo& info, int sliceIndex)
{
    const UpdateCrowdInfo& slice = info.slices[sliceIndex];
    dtNavMeshQuery* query = info.queries[sliceIndex];
    for (int k = 0; k < slice.count; ++k)
    {
        const int slot = slice.activeAgentIds[k];
        dtCrowdAgent& agent = slice.agents[slot];
        if (agent.state == kCrowdAgentTraversingLink)
        {
            agent.remainingDistance = std::numeric_limits<float>::infinity();
            continue;
        }
        dtPathCorridor& corridor = agent.corridor;
        corridor.movePosition(agent.position, query, &m_Filters[size_t(slot)]);
        dtVcopy(agent.position, corridor.position);
        if (agent.state == kCrowdAgentIdle)
            corridor.reset(corridor.pathCount > 0 ? corridor.path[0] : 0, corridor.position);
        corridor.findCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount,
                             kCrowdMaxCorners, query);
        agent.remainingDistance = CalculateKnownPathLength(agent.position, agent.cornerCount, agent.cornerFlags,
                                                           agent.cornerVerts, agent.cornerPolys, corridor, query);
    }
    if (m_HeightQuery == nullptr || !m_HeightQuery->HasHeightData())
        return;
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        if (agent.state != kCrowdAgentTraversingLink)
            SnapHeight(agent);
    }
}

void dtCrowd::UpdateVelocitySlice(const CrowdInfo& info, int sliceIndex)
{
    const UpdateCrowdInfo& slice = info.slices[sliceIndex];
    const float dt = info.timeStep;
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        for (int c = 0; c < 3; ++c)
            agent.effectiveVelocity[c] = dt > 0.0f ? (agent.position[c] - agent.effectiveVelocity[c]) / dt : 0.0f;
    }
}
