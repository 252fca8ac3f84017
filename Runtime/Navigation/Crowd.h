#pragma once
// The crowd: a pool of agents that follow corridors over the navigation mesh. One step runs as a
// fixed sequence of stages, six of them spread over up to 16 jobs (one slice of the active agents
// each, one navigation query per slice) with main-thread stages in between, so that a step gives
// the same result on any number of workers.
//
// Each agent steers along its first corners (taking shortcuts where the straight line costs less),
// brakes towards its path end, keeps apart from close neighbours, chooses its velocity by avoidance
// sampling against its neighbours (agents and obstacles found through a proximity grid) and the walls
// near it (its local boundary), integrates it under its acceleration, and overlaps left are pushed
// apart by collision resolution. Move requests wait in a queue, first come first, and are searched one
// at a time through the path queue within the step's budget; once a step the long corridor that waited
// longest is improved by a small local search. Agents off links stand on the ground the height query
// finds under them (the polygons' plane where it finds none).
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/LocalBoundary.h"
#include "Runtime/Navigation/ObstacleAvoidance.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"
#include "Runtime/Navigation/PathCorridor.h"
#include "Runtime/Navigation/PathQueue.h"
#include "Runtime/Navigation/ProximityGrid.h"

typedef int32_t dtCrowdHandle;

enum : uint8_t
{
    kCrowdUpdateAvoid = 1,
    kCrowdUpdateAutoTraverseOffMeshLink = 2,
    kCrowdUpdateAutoBraking = 4,
    kCrowdUpdateAutoRepath = 8
};

struct dtCrowdAgentParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    float stoppingDistance = 0.0f;
    uint32_t areaMask = 0xFFFFFFFFu;
    uint8_t avoidanceRank = 49;
    uint8_t updateFlags =
        kCrowdUpdateAvoid | kCrowdUpdateAutoTraverseOffMeshLink | kCrowdUpdateAutoBraking | kCrowdUpdateAutoRepath;
    uint8_t avoidanceQuality = 4;
};

enum CrowdAgentState : uint8_t
{
    kCrowdAgentIdle = 0,
    kCrowdAgentWalking = 1,
    kCrowdAgentTraversingLink = 2,
    kCrowdAgentWaitingAtLink = 3
};

enum : uint8_t
{
    kCrowdAgentActive = 1,
    kCrowdAgentBraking = 2,
    kCrowdAgentMoveRequest = 4,
    kCrowdAgentStopped = 8,
    kCrowdAgentHasDestination = 16,
    kCrowdAgentReplan = 32
};

struct dtCrowdNeighbour
{
    int32_t index;
    float key;
};

const int kCrowdMaxNeighbours = 8;
const int kCrowdMaxCorners = 4;
const int kCrowdMaxJobs = 16;

struct dtCrowdAgent
{
    dtPathCorridor corridor;
    dtLocalBoundary boundary;
    dtCrowdAgentParams params;
    dtCrowdNeighbour neighbours[kCrowdMaxNeighbours];
    int32_t neighbourCount = 0;
    dtNavRef cornerPolys[kCrowdMaxCorners];
    float cornerVerts[kCrowdMaxCorners * 3];
    uint8_t cornerFlags[kCrowdMaxCorners];
    int32_t cornerCount = 0;
    float position[3] = {0, 0, 0};
    float displacement[3] = {0, 0, 0};
    float desiredVelocity[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float avoidanceVelocity[3] = {0, 0, 0};
    float effectiveVelocity[3] = {0, 0, 0};
    float remainingDistance = -1.0f;
    float topologyOptimizationTime = 0.0f;
    float desiredSpeed = 0.0f;
    float destination[3] = {0, 0, 0};
    float requestedDestination[3] = {0, 0, 0};
    dtNavRef targetPolygon = 0;
    uint8_t requestState = 0;
    uint8_t state = kCrowdAgentIdle;
    uint8_t flags = 0;
};

// An agent's crossing of an off-mesh connection; linkPolygon 0 while it crosses none.
struct dtCrowdLinkTraversal
{
    float beginPosition[3];
    float linkStart[3];
    float linkEnd[3];
    dtNavRef linkPolygon;
    float elapsed;
    float length;
};

// An obstacle agents are kept out of: an oriented box or an upright cylinder (extents.x its radius).
struct dtCrowdObstacle
{
    int32_t shape = 0; // 0 free, 1 cylinder, 2 box
    float position[3];
    float velocity[3];
    float extents[3];
    float xAxis[3];
    float yAxis[3];
    float zAxis[3];
};

enum : int32_t
{
    kCrowdObstacleFree = 0,
    kCrowdObstacleCylinder = 1,
    kCrowdObstacleBox = 2
};

// One slice of the active agents.
struct UpdateCrowdInfo
{
    dtCrowdAgent* agents;
    const int32_t* activeAgentIds;
    int32_t count;
};

// What every job of one step reads of another agent: the state when its stage began.
struct CrowdAgentSnapshot
{
    float position[3];
    float velocity[3];
    float desiredVelocity[3];
    float radius;
};

class dtCrowd;
struct CrowdInfo;
// Runs one stage's jobs (job(info, 0 .. jobs - 1)) and returns when all are done; the crowd runs
// them on the job system unless given another runner.
typedef void (*dtCrowdStageRunner)(void* context, CrowdInfo& info, int jobs, void (*job)(void*, unsigned));

struct CrowdInfo
{
    UpdateCrowdInfo slices[kCrowdMaxJobs];
    dtNavMeshQuery* queries[kCrowdMaxJobs];
    dtProximityMarks* neighbourMarks; // one per slice
    dtCrowd* crowd;
    const CrowdAgentSnapshot* snapshot; // indexed like the active list
    float timeStep;
};

// Jobs per stage for n active agents and the job system's worker count.
int CalculateNumberOfJobs(int activeAgents, int workerThreads);
// Cuts the active list into jobCount consecutive slices, later ones never smaller.
void PrepareJobData(const UpdateCrowdInfo& all, UpdateCrowdInfo* slices, int jobCount);

class dtCrowd
{
public:
    dtCrowd() = default;
    dtCrowd(const dtCrowd&) = delete;
    dtCrowd& operator=(const dtCrowd&) = delete;
    ~dtCrowd();

    // Frees everything, then takes pools of maxAgents agent and obstacle slots; false (the crowd
    // unusable until the next init) for fewer than 1 slot or when memory cannot be had.
    bool init(int maxAgents);
    // The mesh agents walk: the path queue (maxSearchNodes nodes), the crowd's own query (at most 512
    // nodes) and the jobs' queries (500 each; one that cannot be had leaves fewer jobs), and nearest
    // polygons searched within (2, 1.5, 2) times extentBase. Agents already in the crowd keep their
    // places and plan again over the new mesh. False when the queue or the crowd's query cannot be had.
    bool setNavMesh(const dtNavMesh* mesh, const HeightMeshQuery* heightQuery, float extentBase, int maxSearchNodes);
    // Both at once, nearest polygons searched within the given half extents.
    bool init(int maxAgents, const dtNavMesh* mesh, const float* queryExtents);
    const float* getQueryExtents() const { return m_QueryExtents; }

    // The new slot in *handle, -1 when the crowd is full or the position is off the mesh. Sizes are
    // kept within 0.00001 ... 1e6, speeds and accelerations not negative (NaN counts as the least).
    void addAgent(dtCrowdHandle* handle, const float* position, const dtCrowdAgentParams& params);
    void removeAgent(dtCrowdHandle* handle);
    // A changed area mask marks the path stale.
    void updateAgentParameters(dtCrowdHandle handle, const dtCrowdAgentParams& params);
    // Grow the pools (agents, obstacles) to n slots; the proximity grid follows. Agents: false when
    // n is no more than today's capacity.
    bool ReserveAgents(int n);
    bool ReserveObstacles(int n);
    // Sizes the grid for every agent and obstacle slot; a grid that cannot be had keeps the old one.
    void ResizeProximityGrid();
    int getAgentCapacity() const { return m_AgentCapacity; }
    int getObstacleCapacity() const { return int(m_Obstacles.size()); }
    // Whether the handle names a live agent (obstacle) slot. Every entry point checks it: a bad
    // handle does nothing and is logged once per crowd.
    bool IsAgentHandleLive(dtCrowdHandle handle) const;
    bool IsObstacleHandleLive(int32_t handle) const;
    // Counts the uses of the slot: it changes whenever the slot is taken or freed, so a holder
    // that kept it can tell its agent from a later one in the same slot.
    uint32_t getAgentGeneration(dtCrowdHandle handle) const;
    // Queues a path request to the position; false when no polygon lies near it.
    bool requestMoveTarget(dtCrowdHandle handle, const float* position);
    // The request proper, the destination already on the mesh in that polygon.
    void requestMoveTarget(dtCrowdHandle handle, dtNavRef polygon, const float* position);
    // Drops the path and the destination: the agent stands idle where it is.
    void resetAgentPath(dtCrowdHandle handle);
    // Gives the agent a ready path from start to end; a path that neither holds the agent's polygon
    // nor leads to it over the surface from start, or crosses a polygon the agent may not use, leaves
    // the agent idle with an invalid corridor.
    void setAgentPath(dtCrowdHandle handle, const float* start, const float* end, const dtNavRef* path, int n,
                      bool partial);
    // Corners to steer by, more than one corridor polygon, or a link being crossed.
    bool hasPath(dtCrowdHandle handle) const;
    // The length of the agent's path left to walk: the value the update keeps, or, when the path
    // changed since, worked out from its corridor now; +infinity when the end is not known (an
    // off-mesh link on the way or being crossed, a partial straight path).
    float CalculateRemainingPath(dtCrowdHandle handle) const;
    // Moves the agent over the surface toward the position (it slides along walls).
    void moveAgent(dtCrowdHandle handle, const float* position);
    // The first min(n, 32) area costs become the agent's; nothing for n < 1.
    void initializeAgentFilter(dtCrowdHandle handle, const float* costs, int n);
    // A changed cost marks the agent's path stale.
    void updateAgentFilterCost(dtCrowdHandle handle, int area, float cost);
    // Puts the agent where it was moved from outside (its corridor starts anew at the nearest
    // polygon; a destination is asked for again); nothing when no polygon lies near.
    void updateAgentPosition(dtCrowdHandle handle, const float* position);
    void setStopped(dtCrowdHandle handle, bool stopped);
    void updateAgentVelocity(dtCrowdHandle handle, const float* velocity);
    void stopExplicit(dtCrowdHandle handle, bool stopped) { setStopped(handle, stopped); }
    // The path is re-planned when next asked (see the path requests).
    void markPathStale(dtCrowdHandle handle);
    // The area's cost for agents joining from now on and for every agent in the crowd; only agents
    // whose cost it changes have their paths marked stale.
    void UpdateFilterCost(int area, float cost);
    // The agent at a position of the step's active list, the obstacle a neighbour index past the
    // agents names; null outside them.
    const dtCrowdAgent* getAgentFromProximityIndex(int index) const;
    const dtCrowdObstacle* getObstacleFromProximityIndex(int index) const;
    // The pending request's destination while one waits, else the corridor's target; false for a
    // bad handle.
    bool getMoveTarget(dtCrowdHandle handle, float* out) const;
    // The end of the link being crossed, else the first steering corner, else the corridor's target;
    // false for a bad handle.
    bool getSteerTarget(dtCrowdHandle handle, float* out) const;
    // The slots of the agents among its first min(count, max) neighbours; how many were written.
    int getAgentNeighbours(dtCrowdHandle handle, dtCrowdHandle* out, int max) const;
    void setAgentAnimationPolyRef(dtCrowdHandle handle, dtNavRef polygon);
    bool IsRefOccupied(dtNavRef polygon) const { return m_OccupiedLinks.count(polygon) != 0; }
    void OccupyRef(dtNavRef polygon) { m_OccupiedLinks.insert(polygon); }
    // The active lists (and the links agents cross) as a step rebuilds them first.
    void UpdateActiveAgentIDs();
    void UpdateActiveObstacleIDs();
    int getActiveObstacleCount() const { return m_ActiveObstacleCount; }
    const int32_t* getActiveAgentIds() const { return m_ActiveIds.data(); }

    // A new obstacle slot in *handle (-1 when none can be had); its shape is set by UpdateObstacle.
    void AddObstacle(int32_t* handle);
    void RemoveObstacle(int32_t* handle);
    void UpdateObstacle(int32_t handle, const dtCrowdObstacle& obstacle);
    void SetObstaclePositionAndVelocity(int32_t handle, const float* position, const float* velocity);
    // The obstacle's shape and orientation; extents are half sizes (box) or radius x, half height y.
    void SetObstacleCylinder(int32_t handle, const float* extents, const float* xAxis, const float* yAxis,
                             const float* zAxis);
    void SetObstacleBox(int32_t handle, const float* extents, const float* xAxis, const float* yAxis,
                        const float* zAxis);
    int GetObstacleCount() const;
    const dtCrowdObstacle* GetObstacle(int32_t handle) const { return &m_Obstacles[size_t(handle)]; }

    const dtCrowdAgent* getAgent(dtCrowdHandle handle) const { return &m_Agents[size_t(handle)]; }
    dtCrowdAgent* getEditableAgent(dtCrowdHandle handle) { return &m_Agents[size_t(handle)]; }
    dtCrowdLinkTraversal* getAgentAnimation(dtCrowdHandle handle) { return &m_Traversals[size_t(handle)]; }
    // Whether an agent is crossing the connection.
    bool IsLinkOccupied(dtNavRef link) const;
    // Agents crossing the old connection cross the new one (a link added its connection anew).
    void ReplaceLink(dtNavRef from, dtNavRef to);
    // Ends the agent's crossing (nothing when it crosses none): it walks again, from the link's end
    // when asked to snap there, and its link is free for others.
    void completeOffMeshLink(dtCrowdHandle handle, bool snapToEnd = false);
    const dtQueryFilter& getFilter(dtCrowdHandle handle) const { return m_Filters[size_t(handle)]; }
    const dtQueryFilter& getAgentFilter(dtCrowdHandle handle) const { return getFilter(handle); }
    // The sampling configurations, indexed by an agent's avoidance quality (0 ... 4; 0 samples none).
    void setObstacleAvoidanceParams(int quality, const dtObstacleAvoidanceParams& params)
    {
        m_AvoidanceParams[quality] = params;
    }
    const dtObstacleAvoidanceParams& getObstacleAvoidanceParams(int quality) const
    {
        return m_AvoidanceParams[quality];
    }
    // The time ahead that avoidance looks (2 s unless the project sets it).
    void setAvoidancePredictionTime(float seconds) { m_AvoidancePredictionTime = seconds; }
    float getAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    int getActiveAgentCount() const { return m_ActiveAgentCount; }
    // Jobs per stage of the last step.
    int getLastJobCount() const { return m_LastJobCount; }
    // The height query that puts agents onto the ground (the manager's; null for none).
    void SetHeightMeshQuery(const HeightMeshQuery* query) { m_HeightQuery = query; }
    void SetStageRunner(dtCrowdStageRunner runner, void* context)
    {
        m_StageRunner = runner;
        m_StageRunnerContext = context;
    }
    // Path-search iterations one step may spend on move requests.
    void setSearchBudget(int iterations) { m_SearchBudget = iterations; }
    int getSearchBudget() const { return m_SearchBudget; }
    // The agents waiting for a path, first come first; the head's search is the one running.
    const std::vector<int32_t>& getMoveRequestQueue() const { return m_MoveRequests; }
    const dtPathQueue& getPathQueue() const { return m_PathQueue; }
    // Serves the move requests with one step's search budget.
    void UpdateMoveRequest();
    // Splices a better route into the start of the long corridor that waited longest (over 0.5 s).
    void UpdateTopologyOptimization(float timeStep);

    void update(float timeStep);

    // Stage bodies, run by the jobs over one slice.
    void UpdatePathJob(const CrowdInfo& info, int slice);
    void UpdateProximityJob(const CrowdInfo& info, int slice);
    // The agent's (at most 8) neighbours: the agents of the grid around its reach that it may meet
    // within the prediction time, soonest first; none behind it, above or below it, or of lower rank.
    void CollectNeighbourObstacles(const CrowdInfo& info, int activeIndex, dtCrowdAgent& agent,
                                   dtProximityMarks* marks) const;
    // Collects the agent's walls again once it has moved a quarter of its reach from where they were.
    void UpdateBoundary(dtCrowdAgent& agent, const dtNavMeshQuery* query, const dtQueryFilter& filter) const;
    void UpdateSteeringJob(const CrowdInfo& info, int slice);
    // The avoidance velocity of the agent at activeIndex, sampled against its neighbours and the
    // obstacles within its reach.
    void SampleAvoidanceVelocity(const CrowdInfo& info, int activeIndex, dtCrowdAgent& agent) const;
    void UpdateAvoidanceJob(const CrowdInfo& info, int slice);
    void UpdateMoveJob(const CrowdInfo& info, int slice);
    void UpdateVelocityJob(const CrowdInfo& info, int slice);

private:
    // Takes the finished search's path into the agent's corridor (merged with the polygons it
    // crossed since), or leaves the corridor as it is.
    void FetchPathResult(dtCrowdAgent& agent);
    // Takes the agent out of the move request queue, abandoning its search.
    void DropMoveRequest(dtCrowdHandle handle);
    void ResolveCollisions();
    // Adds the push out of the obstacle to the agent's displacement; 1 when it overlaps, else 0.
    float PushOutOfObstacle(dtCrowdAgent& agent, const dtCrowdObstacle& obstacle) const;
    // Keeps the agent's desired velocity away from neighbours closer than 2.5 radii.
    void AddSeparation(const CrowdInfo& info, dtCrowdAgent& agent) const;
    void TriggerOffMeshLinks(float timeStep);
    void TraverseOffMeshLinks(float timeStep);
    void TakeSnapshot();
    // Refills the grid with the boxes the active agents sweep over the prediction time.
    void UpdateProximityGrid();
    void RunStage(CrowdInfo& info, int jobCount, void (*job)(void*, unsigned));
    void FailAgent(dtCrowdAgent& agent, dtNavRef p0);
    void RefuseAgentPath(dtCrowdAgent& agent, dtNavRef p0);
    void LeaveLink(dtCrowdHandle handle);
    void MarkPathStale(dtCrowdAgent& agent);
    // The checks behind IsAgentHandleLive and IsObstacleHandleLive, logging a bad handle once.
    bool CheckAgent(dtCrowdHandle handle, const char* operation) const;
    bool CheckObstacle(int32_t handle, const char* operation) const;

    // The agent's height onto the ground the height query finds, if it holds any.
    void SnapHeight(dtCrowdAgent& agent) const;
    void Purge();
    bool AttachNavMesh(const dtNavMesh* mesh, const HeightMeshQuery* heightQuery, const float* extents,
                       int maxSearchNodes);

    const dtNavMesh* m_Mesh = nullptr;
    const HeightMeshQuery* m_HeightQuery = nullptr;
    float m_QueryExtents[3] = {0, 0, 0};
    std::unique_ptr<dtCrowdAgent[]> m_Agents;
    int m_AgentCapacity = 0;
    // Free slots, most recently freed first; a free slot's entry names the next one (capacity: none).
    std::vector<int32_t> m_AgentNextFree;
    int32_t m_AgentFreeHead = 0;
    std::vector<uint32_t> m_AgentGeneration;
    std::vector<int32_t> m_ObstacleNextFree;
    int32_t m_ObstacleFreeHead = 0;
    mutable bool m_BadHandleLogged = false;
    // Costs of 1 and every area: what a joining agent's filter starts from.
    dtQueryFilter m_DefaultFilter;
    std::vector<dtQueryFilter> m_Filters;
    std::vector<dtCrowdLinkTraversal> m_Traversals;
    std::vector<dtCrowdObstacle> m_Obstacles;
    // Quality 0 keeps the richest pattern (it is never sampled); 1 ... 4 sample more and more.
    dtObstacleAvoidanceParams m_AvoidanceParams[5] = {{0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3},
                                                      {0.7f, 0.2f, 0.1f, 2.0f, 5, 2, 1},
                                                      {0.7f, 0.2f, 0.1f, 2.0f, 5, 2, 2},
                                                      {0.7f, 0.2f, 0.1f, 2.0f, 7, 2, 3},
                                                      {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3}};
    std::set<dtNavRef> m_OccupiedLinks;
    std::vector<dtNavRef> m_PathBuffer;
    std::vector<int32_t> m_ActiveIds;
    std::vector<CrowdAgentSnapshot> m_Snapshot;
    dtProximityGrid m_Grid;
    dtProximityMarks m_NeighbourMarks[kCrowdMaxJobs];
    int m_ActiveAgentCount = 0;
    std::vector<int32_t> m_ActiveObstacleIds;
    int m_ActiveObstacleCount = 0;
    // Items the grid's pools were last sized for.
    int m_GridItems = 0;
    int m_LastJobCount = 0;
    int m_SearchBudget = 100;
    float m_AvoidancePredictionTime = 2.0f;
    dtCrowdStageRunner m_StageRunner = nullptr;
    void* m_StageRunnerContext = nullptr;
    dtPathQueue m_PathQueue;
    std::vector<int32_t> m_MoveRequests;
    uint32_t m_CurrentRequest = 0;
    dtNavMeshQuery* m_Query = nullptr;
    dtNavMeshQuery* m_JobQueries[kCrowdMaxJobs] = {};
};
