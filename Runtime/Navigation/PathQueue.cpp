/*
 * Runs one path search at a time, spread over several updates, and holds its result until it is
 * collected. request takes the slot and returns a handle, update starts, advances and finalizes
 * the search within an iteration budget, and getPathResult copies the path out and frees the slot.
 * The status drives this: 0 means not yet started, then in progress, then success or failure. On
 * demand the nodes the search visited are also saved as a snapshot that can be handed to the
 * caller.
 */
#include "Runtime/Navigation/PathQueue.h"

#include <cstring>
#include <new>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshNode.h"

namespace
{
// Keeps the detail flags of a status and drops its top byte, so they can be carried over to
// another outcome.
const dtStatusCode kDetailBits = 0x00FFFFFFu;

dtPathQuerySnapshot* AllocSnapshot()
{
    auto* snapshot = static_cast<dtPathQuerySnapshot*>(dtAlloc(int(sizeof(dtPathQuerySnapshot))));
    // Zeroed, so a snapshot that is only partly filled has null arrays and a node count of 0.
    if (snapshot != nullptr)
        std::memset(snapshot, 0, sizeof(dtPathQuerySnapshot));
    return snapshot;
}

// The snapshot owns both node arrays, so they go before it.
void FreeSnapshot(dtPathQuerySnapshot* snapshot)
{
    if (snapshot == nullptr)
        return;
    dtFree(snapshot->nodeParents);
    dtFree(snapshot->nodePositions);
    dtFree(snapshot);
}
} // namespace

void dtPathQueryInfo::purge()
{
    FreeSnapshot(m_Snapshot);
    m_Snapshot = nullptr;
}

// Records the request and flattens the query's node pool into arrays of positions and parent
// indices. Without nodes the snapshot still holds the ends and returns true.
bool dtPathQueryInfo::set(dtNavRef startRef, dtNavRef endRef, const float* startPos, const float* endPos,
                          const dtNavMeshQuery* query)
{
    // Read before purge frees the old snapshot, so the agent index survives a new recording.
    const int32_t agentIndex = m_Snapshot != nullptr ? m_Snapshot->agentIndex : 0;
    purge();
    m_Snapshot = AllocSnapshot();
    if (m_Snapshot == nullptr)
        return false;
    m_Snapshot->agentIndex = agentIndex;
    m_Snapshot->startRef = startRef;
    m_Snapshot->endRef = endRef;
    dtVcopy(m_Snapshot->startPos, startPos);
    dtVcopy(m_Snapshot->endPos, endPos);
    const dtNodePool* pool = query != nullptr ? query->getNodePool() : nullptr;
    if (pool == nullptr || pool->getHashSize() == 0)
        return true;
    // Buckets in index order, each chain in order: the order both passes visit the nodes in.
    int count = 0;
    for (int bucket = 0; bucket < pool->getHashSize(); ++bucket)
        for (uint16_t i = pool->getFirst(bucket); i != 0xFFFF; i = pool->getNext(i))
            ++count;
    if (count == 0)
        return true;
    auto* parents = static_cast<int32_t*>(dtAlloc(int(sizeof(int32_t)) * count));
    auto* positions = static_cast<float*>(dtAlloc(int(sizeof(float)) * 3 * count));
    auto* ids = static_cast<uint32_t*>(dtAlloc(int(sizeof(uint32_t)) * count));
    if (parents == nullptr || positions == nullptr || ids == nullptr)
    {
        // The snapshot itself stays, with the ends set and no nodes.
        dtFree(parents);
        dtFree(positions);
        dtFree(ids);
        return false;
    }
    int l = 0;
    for (int bucket = 0; bucket < pool->getHashSize(); ++bucket)
        for (uint16_t i = pool->getFirst(bucket); i != 0xFFFF; i = pool->getNext(i), ++l)
        {
            // Chains hold indices from 0, while node ids start at 1 so that 0 can mean no parent.
            const dtNode* node = pool->getNodeAtIdx(uint32_t(i) + 1);
            dtVcopy(positions + l * 3, node->pos);
            ids[l] = uint32_t(i) + 1;
        }
    int t = 0;
    for (int bucket = 0; bucket < pool->getHashSize(); ++bucket)
        for (uint16_t i = pool->getFirst(bucket); i != 0xFFFF; i = pool->getNext(i), ++t)
        {
            // Turns the parent's pool id into its place in the arrays. With ids 5, 2, 9 and a
            // third node whose parent is 2, parents[2] becomes 1. A node without a parent, or
            // whose parent is not listed, keeps -1.
            const uint32_t parent = pool->getNodeAtIdx(uint32_t(i) + 1)->parent();
            parents[t] = -1;
            if (parent == 0)
                continue;
            for (int w = 0; w < count; ++w)
                if (ids[w] == parent)
                {
                    parents[t] = w;
                    break;
                }
        }
    dtFree(ids);
    m_Snapshot->nodeParents = parents;
    m_Snapshot->nodePositions = positions;
    m_Snapshot->nodeCount = count;
    return true;
}

void dtPathQueryInfo::setAgentIdx(int index)
{
    if (m_Snapshot != nullptr)
        m_Snapshot->agentIndex = index;
}

// Makes a deep copy, so both sides can be purged on their own. The old content goes first, and a
// failed allocation leaves this object empty instead of half filled. The agent index is not taken
// over: it starts at 0 until setAgentIdx sets it.
bool dtPathQueryInfo::copyFrom(const dtPathQueryInfo& other)
{
    purge();
    const dtPathQuerySnapshot* from = other.m_Snapshot;
    if (from == nullptr)
        return true;
    dtPathQuerySnapshot* to = AllocSnapshot();
    if (to == nullptr)
        return false;
    to->startRef = from->startRef;
    to->endRef = from->endRef;
    dtVcopy(to->startPos, from->startPos);
    dtVcopy(to->endPos, from->endPos);
    if (from->nodeCount > 0)
    {
        to->nodeParents = static_cast<int32_t*>(dtAlloc(int(sizeof(int32_t)) * from->nodeCount));
        to->nodePositions = static_cast<float*>(dtAlloc(int(sizeof(float)) * 3 * from->nodeCount));
        if (to->nodeParents == nullptr || to->nodePositions == nullptr)
        {
            FreeSnapshot(to);
            return false;
        }
        std::memcpy(to->nodeParents, from->nodeParents, sizeof(int32_t) * size_t(from->nodeCount));
        std::memcpy(to->nodePositions, from->nodePositions, sizeof(float) * 3 * size_t(from->nodeCount));
        to->nodeCount = from->nodeCount;
    }
    m_Snapshot = to;
    return true;
}

dtPathQueryInfo* dtAllocPathQueryInfo()
{
    void* memory = dtAlloc(int(sizeof(dtPathQueryInfo)));
    return memory != nullptr ? new (memory) dtPathQueryInfo() : nullptr;
}

// Counterpart of the placement new above: the destructor has to be called by hand before the
// memory is returned.
void dtFreePathQueryInfo(dtPathQueryInfo* info)
{
    if (info == nullptr)
        return;
    info->~dtPathQueryInfo();
    dtFree(info);
}

dtPathQueue::dtPathQueue() = default;

dtPathQueue::~dtPathQueue()
{
    purge();
    m_QueryInfo.purge();
}

// Releases the query and the path buffer but leaves the request and the recorded query info alone.
void dtPathQueue::purge()
{
    dtFreeNavMeshQuery(m_NavQuery);
    m_NavQuery = nullptr;
    dtFree(m_Path);
    m_Path = nullptr;
    m_Capacity = 0;
    m_PathCount = 0;
}

// Can be called again: the old query and buffer are released and a pending request is dropped. The
// handle counter is not reset, so a handle given out earlier does not match the next request.
bool dtPathQueue::init(int capacityStep, int maxSearchNodes, const dtNavMesh* navMesh)
{
    purge();
    if (capacityStep < 1)
        return false;
    m_NavMesh = navMesh;
    m_NavQuery = dtAllocNavMeshQuery(navMesh, maxSearchNodes);
    if (m_NavQuery == nullptr)
        return false;
    m_CapacityStep = capacityStep;
    clear();
    m_Path = static_cast<dtNavRef*>(dtAlloc(int(sizeof(dtNavRef)) * capacityStep));
    if (m_Path == nullptr)
        return false;
    m_Capacity = capacityStep;
    return true;
}

// Frees the slot only. The path and its count stay, which getPathResult relies on.
void dtPathQueue::clear()
{
    m_RequestRef = 0;
    m_Status = 0;
}

uint32_t dtPathQueue::request(dtNavRef startRef, dtNavRef endRef, const float* startPos, const float* endPos,
                              const dtQueryFilter* filter, bool collectQueryInfo)
{
    // 0 tells the caller that the slot is taken or that there is no query to search with.
    if (m_RequestRef != 0 || m_NavQuery == nullptr)
        return 0;
    m_RequestRef = m_NextHandle;
    // Skips 0 when the counter wraps, as 0 means no request.
    if (++m_NextHandle == 0)
        m_NextHandle = 1;
    m_StartRef = startRef;
    m_EndRef = endRef;
    dtVcopy(m_StartPos, startPos);
    dtVcopy(m_EndPos, endPos);
    // The filter is copied because the search uses it over later updates, when the caller's may be
    // gone.
    m_Filter = filter != nullptr ? *filter : dtQueryFilter();
    m_CollectQueryInfo = collectQueryInfo;
    m_Status = 0;
    m_PathCount = 0;
    m_KeepAlive = 0;
    m_QueryInfo.purge();
    return m_RequestRef;
}

void dtPathQueue::update(int maxIterations, int* iterationsUsed)
{
    int remaining = maxIterations;
    if (m_RequestRef != 0)
    {
        if ((m_Status & (kNavSuccess | kNavFailure)) != 0)
        {
            // An uncollected result lives through the two updates after the one that finished it.
            if (m_KeepAlive++ >= 2)
                clear();
        }
        else
        {
            if (m_Status == 0)
            {
                m_Status = m_NavQuery->initSlicedFindPath(m_StartRef, m_EndRef, m_StartPos, m_EndPos, &m_Filter);
                // Taken as the search starts, so a mesh change while it runs leaves the result
                // with an old stamp, which a corridor can see as stale.
                m_MeshStamp = m_NavMesh != nullptr ? m_NavMesh->getChangeStamp() : 0;
            }
            if (dtStatusInProgress(m_Status))
            {
                int done = 0;
                m_Status = m_NavQuery->updateSlicedFindPath(remaining, &done);
                remaining -= done;
            }
            // Not an else: a search that succeeds in this update is finalized in the same one.
            if (dtStatusSucceed(m_Status))
            {
                // Saved first, because finalizing and getPath each overwrite the status.
                const dtStatusCode details = m_Status & kDetailBits;
                int n = 0;
                m_Status = m_NavQuery->finalizeSlicedFindPath(&n);
                if (dtStatusSucceed(m_Status))
                {
                    if (n > m_Capacity)
                    {
                        // Rounds up to whole steps: 70 polygons with step 32 need 96 entries. If
                        // the buffer cannot grow, the old one stays and getPath is held to its
                        // capacity.
                        const int grown = (n + m_CapacityStep - 1) / m_CapacityStep * m_CapacityStep;
                        if (void* path = dtRealloc(m_Path, int(sizeof(dtNavRef)) * grown))
                        {
                            m_Path = static_cast<dtNavRef*>(path);
                            m_Capacity = grown;
                        }
                    }
                    m_Status = m_NavQuery->getPath(m_Path, &m_PathCount, m_Capacity);
                }
                m_Status |= details;
                // Must happen now, while the query's pool still holds this search's nodes; the
                // next search uses the same query.
                if (m_CollectQueryInfo)
                    m_QueryInfo.set(m_StartRef, m_EndRef, m_StartPos, m_EndPos, m_NavQuery);
            }
        }
    }
    if (iterationsUsed != nullptr)
        *iterationsUsed = maxIterations - remaining;
}

dtStatusCode dtPathQueue::getRequestStatus(uint32_t handle) const
{
    return handle != 0 && handle == m_RequestRef ? m_Status : kNavFailure;
}

int dtPathQueue::getRequestPathSize(uint32_t handle) const
{
    return handle != 0 && handle == m_RequestRef ? m_PathCount : 0;
}

// Only a running search needs this: one not yet started takes its stamp when it starts. The 0 is
// passed on by getPathResult.
void dtPathQueue::setStaleInProgress(uint32_t handle)
{
    if (handle != 0 && handle == m_RequestRef && dtStatusInProgress(m_Status))
        m_MeshStamp = 0;
}

// Collects a result once, since the handle no longer matches afterwards. Success means that the
// handle matched; the search's own outcome has to be asked from getRequestStatus before this call.
dtStatusCode dtPathQueue::getPathResult(uint32_t handle, dtNavRef* path, int* pathCount, float* endPos,
                                        uint32_t* meshStamp, dtPathQueryInfo* info, int maxPath)
{
    if (handle == 0 || handle != m_RequestRef)
        return kNavFailure;
    const dtStatusCode status = m_Status;
    clear();
    // A path longer than maxPath is cut at its far end.
    const int n = m_PathCount < maxPath ? m_PathCount : maxPath;
    if (n > 0)
        std::memcpy(path, m_Path, sizeof(dtNavRef) * size_t(n));
    *pathCount = n > 0 ? n : 0;
    dtVcopy(endPos, m_EndPos);
    // A stamp of 0 marks the path stale.
    *meshStamp = dtStatusDetail(status, kNavOutOfNodes) ? 0 : m_MeshStamp;
    if (info != nullptr)
    {
        // The info is handed over: the caller gets a copy and the queue drops its own.
        info->copyFrom(m_QueryInfo);
        m_QueryInfo.purge();
    }
    return kNavSuccess | (status & kDetailBits);
}
