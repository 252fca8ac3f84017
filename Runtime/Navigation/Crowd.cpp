#include "Runtime/Navigation/Crowd.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/CrowdInternal.h"

namespace
{
const int kJobQueryNodes = 500;
const int kCrowdQueryNodes = 4096;

// The x-z box an item of the given extents sweeps over time (min x, min z, max x, max z).
void CalculateRangeBounds(float time, float* bounds, const float* position, const float* velocity, const float* extents)
{
    const float x1 = position[0] + velocity[0] * time, z1 = position[2] + velocity[2] * time;
    bounds[0] = std::min(position[0], x1) - extents[0];
    bounds[1] = std::min(position[2], z1) - extents[2];
    bounds[2] = std::max(position[0], x1) + extents[0];
    bounds[3] = std::max(position[2], z1) + extents[2];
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
