#pragma once
// The crowd's path searches, run a bounded number of node expansions per frame: one request at a
// time, polled by handle, its result collected once (or dropped two updates after it finished).
// A search can leave a snapshot of its tree (every node touched, its position and its parent).
#include "Runtime/Navigation/NavMeshQuery.h"

struct dtPathQuerySnapshot
{
    int32_t agentIndex;
    dtNavRef startRef;
    dtNavRef endRef;
    float startPos[3];
    float endPos[3];
    int32_t* nodeParents;
    float* nodePositions;
    int32_t nodeCount;
};

class dtPathQueryInfo
{
public:
    dtPathQueryInfo() = default;
    dtPathQueryInfo(const dtPathQueryInfo&) = delete;
    dtPathQueryInfo& operator=(const dtPathQueryInfo&) = delete;
    ~dtPathQueryInfo() { purge(); }

    void purge();
    // Takes the query's search tree (false when memory cannot be had: the info is then empty).
    bool set(dtNavRef startRef, dtNavRef endRef, const float* startPos, const float* endPos,
             const dtNavMeshQuery* query);
    void setAgentIdx(int index);
    // A deep copy of the other's snapshot, its agent index left 0.
    bool copyFrom(const dtPathQueryInfo& other);
    const dtPathQuerySnapshot* snapshot() const { return m_Snapshot; }

private:
    dtPathQuerySnapshot* m_Snapshot = nullptr;
};

dtPathQueryInfo* dtAllocPathQueryInfo();
void dtFreePathQueryInfo(dtPathQueryInfo* info);

class dtPathQueue
{
public:
    dtPathQueue();
    dtPathQueue(const dtPathQueue&) = delete;
    dtPathQueue& operator=(const dtPathQueue&) = delete;
    ~dtPathQueue();

    // False when the query or the result array cannot be had.
    bool init(int capacityStep, int maxSearchNodes, const dtNavMesh* navMesh);
    void purge();
    void clear();
    // The request's handle, 0 when the slot is busy.
    uint32_t request(dtNavRef startRef, dtNavRef endRef, const float* startPos, const float* endPos,
                     const dtQueryFilter* filter, bool collectQueryInfo = false);
    void update(int maxIterations, int* iterationsUsed);
    dtStatusCode getRequestStatus(uint32_t handle) const;
    int getRequestPathSize(uint32_t handle) const;
    // A search still running will report its result stale.
    void setStaleInProgress(uint32_t handle);
    dtStatusCode getPathResult(uint32_t handle, dtNavRef* path, int* pathCount, float* endPos, uint32_t* meshStamp,
                               dtPathQueryInfo* info, int maxPath);
    const dtNavMeshQuery* getNavQuery() const { return m_NavQuery; }
    // Where the handles go next; tests start it near the wrap.
    void setNextHandle(uint32_t handle) { m_NextHandle = handle != 0 ? handle : 1; }

private:
    uint32_t m_RequestRef = 0;
    float m_StartPos[3] = {0, 0, 0};
    float m_EndPos[3] = {0, 0, 0};
    dtNavRef m_StartRef = 0;
    dtNavRef m_EndRef = 0;
    dtNavRef* m_Path = nullptr;
    int m_PathCount = 0;
    int m_Capacity = 0;
    dtStatusCode m_Status = 0;
    int m_KeepAlive = 0;
    uint32_t m_MeshStamp = 0;
    dtQueryFilter m_Filter;
    bool m_CollectQueryInfo = false;
    dtPathQueryInfo m_QueryInfo;
    uint32_t m_NextHandle = 1;
    int m_CapacityStep = 0;
    const dtNavMesh* m_NavMesh = nullptr;
    dtNavMeshQuery* m_NavQuery = nullptr;
};
