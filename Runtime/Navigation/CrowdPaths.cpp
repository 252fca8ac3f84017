// The crowd's move requests and path results, the topology optimisation and the path slice's corridor repair.
#include "Runtime/Navigation/Crowd.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/CrowdInternal.h"

namespace
{
const int kRepairIterations = 128;
const int kRepairMaxPolys = 128;
// Polygons tested from the front of the corridor; a block further on is found once the agent has
// come closer.
const int kRepairTested = 8;
// Reach of the search for a polygon to rejoin at. With a block at 3, entries 4 to 23 are tried.
const int kRepairWindow = 21;
} // namespace

// A request's state is 1 while it waits to be submitted, 2 while its search runs and 0 when it is
// over. Search iterations are drawn from one budget for the whole call, and unfinished requests
// stay in the list for the next one.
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
        // FailAgent and other code may drop the flag while the entry is still listed; such an
        // entry is removed here without a search.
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
                // The latest destination: a request made while this one waited moved it.
                dtVcopy(nearest, agent.destination);
                m_Query->findNearestPoly(agent.destination, m_QueryExtents, &filter, &target, nearest);
                agent.targetPolygon = target;
                const dtNavRef start = agent.corridor.pathCount > 0 ? agent.corridor.path[0] : 0;
                // Cleared in advance, so that a missing start or target, or a refused request,
                // ends the entry below. Only an accepted request sets it to 2.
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
            // Not an else branch: a request submitted just above gets its first iterations in the
            // same call.
            if (agent.requestState == 2)
            {
                int used = 0;
                m_PathQueue.update(budget, &used);
                budget -= used;
                const dtStatusCode status = m_PathQueue.getRequestStatus(m_CurrentRequest);
                // A status that is neither failure nor success means the search is still running,
                // and the state stays 2.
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
            // The next entry slides into place i, so the index advances only when nothing is
            // erased.
            m_MoveRequests.erase(m_MoveRequests.begin() + std::ptrdiff_t(i));
        }
        else
            ++i;
        if (budget <= 0)
            break;
    }
}

// Joins the finished search to the corridor the agent has now. The result must begin at the
// corridor's last polygon; if it does not, the old path stays.
void dtCrowd::FetchPathResult(dtCrowdAgent& agent)
{
    dtPathCorridor& corridor = agent.corridor;
    const int corridorCount = corridor.pathCount;
    const int size = m_PathQueue.getRequestPathSize(m_CurrentRequest);
    // Room for the polygons crossed since the search began and the whole result: a corridor that
    // alone filled the buffer left no room, and the merged path lost its end.
    const int needed = std::max(size, 0) + std::max(corridorCount - 1, 0);
    if (needed > int(m_PathBuffer.size()))
    {
        // Rounded up to a whole number of steps: a need of 40 gives (40 + 31) / 32 * 32 = 64.
        const size_t grown = size_t((needed + kPathBufferSize - 1) / kPathBufferSize * kPathBufferSize);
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
    // Taken even when the result is turned down below.
    corridor.meshStamp = stamp;
    // Joining a result that starts elsewhere would leave a gap between neighbouring entries of the
    // path.
    if (n <= 0 || dtStatusFailed(status) || corridorCount < 1 || corridor.path[corridorCount - 1] != m_PathBuffer[0])
        return;
    // Polygons the agent crossed since the search began lead into the result.
    std::vector<dtNavRef> merged(corridor.path, corridor.path + (corridorCount - 1));
    // The corridor's last polygon was left out because the result starts with it: A, B, C and C,
    // D, E become A, B, C, D, E. If the buffer could not grow, the result's far end is what gets
    // cut.
    const int room = std::max(0, capacity - int(merged.size()));
    merged.insert(merged.end(), m_PathBuffer.begin(), m_PathBuffer.begin() + std::min(n, room));
    if (merged.empty())
        return;
    // A path that was cut or falls short ends before the target polygon. Its end point is then
    // moved onto the last polygon, so that the corridor's target lies on its path.
    if (merged.back() != agent.targetPolygon)
    {
        float closest[3];
        if (dtStatusFailed(m_Query->closestPointOnPoly(merged.back(), end, closest)))
            return;
        dtVcopy(end, closest);
    }
    corridor.setCorridor(end, m_Query, merged.data(), int(merged.size()), dtStatusDetail(status, kNavPartialResult));
    // Written again so that the corridor ends up with the search's stamp, whatever setCorridor
    // leaves there.
    corridor.meshStamp = stamp;
    agent.remainingDistance = -1.0f;
}

// Optimises at most one agent per call, the one that has waited longest beyond 0.5, which bounds
// the cost. With waits of 0.6 and 0.9 the second is served, and the first keeps its time for a
// later call. Paths under three polygons gather no time.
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

// Brings an agent whose path cannot be kept to a halt and asks for a new plan. With a polygon it
// stands on, the corridor shrinks to that; with 0 it becomes invalid. The destination flag is not
// touched, and clearing the request flag makes UpdateMoveRequest drop a pending entry.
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

// Repairs the corridors of one slice near the agent, then marks those that need a new plan. Each
// repair joins three pieces: the sound start, a short search around the block, and the old path
// from where it is passable again.
void dtCrowd::UpdatePathJob(const CrowdInfo& info, int sliceIndex)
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
        // The polygon underfoot may be gone or no longer allowed. The agent is then put on the
        // nearest one that passes, and p0 stands for the corridor's first entry from here on.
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
        // Entry 0 is tested through p0, as corridor.path[0] may still hold the polygon just
        // replaced.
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
        // Nothing passable follows, but the window reaches the path's end, so the search may aim
        // at the target's surroundings instead. Setting j to the last entry means no old tail is
        // added.
        if (j < 0 && b + kRepairWindow >= n)
        {
            query->findNearestPoly(corridor.target, m_QueryExtents, &filter, &endRef, endPos);
            if (endRef != 0)
                j = n - 1;
        }
        else if (j >= 0)
        {
            // The search rejoins at polygon j, but endPos stays the corridor's target, because
            // setCorridor takes it as the end of the whole repaired path.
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
        // The search starts from the last passable polygon before the block: for b = 3 that is
        // entry 2, with the agent's position projected onto it.
        const int prev = std::max(b - 1, 0);
        const dtNavRef startRef = prev == 0 ? p0 : corridor.path[prev];
        float startPos[3];
        dtVcopy(startPos, agent.position);
        if (prev != 0)
            query->closestPointOnPoly(startRef, agent.position, startPos);
        dtNavRef found[kRepairMaxPolys];
        int foundCount = 0, length = 0, done = 0;
        // The sliced search is started and finished within this call, under the iteration limit. A
        // partial result counts as failure, since the old tail could not be joined to it.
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
        // found[0] repeats the start polygon and the tail begins after j, so neither is counted
        // twice. With n = 12, prev = 2, j = 5 and four polygons found, the total is 1 + 2 + 3 + 6
        // = 12.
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
        // The last polygon differs only when the search had to aim near the target. On a path this
        // short the agent will soon arrive, so a full plan is asked for now.
        if (count <= 7 && (agent.params.updateFlags & kCrowdUpdateAutoRepath) != 0 &&
            assembled[count - 1] != corridor.path[n - 1])
            agent.flags |= kCrowdAgentReplan;
        // Read before the corridor is replaced: a local repair does not make a partial path
        // complete.
        const bool partial = (corridor.stateFlags & kCorridorPartial) != 0;
        corridor.setCorridor(endPos, query, assembled, count, partial);
        dtFreeTemp(assembled);
    }
    // A separate loop, so that agents which left the first one early are checked too, in the state
    // the repairs left them.
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        if (agent.state == kCrowdAgentTraversingLink || (agent.flags & kCrowdAgentHasDestination) == 0 ||
            (agent.params.updateFlags & kCrowdUpdateAutoRepath) == 0)
            continue;
        const dtPathCorridor& corridor = agent.corridor;
        // An invalid path is replanned at once. A partial one waits until it is stale and the
        // agent is within its radius of the path's end, so the part that can be walked is used
        // first.
        if ((corridor.stateFlags & kCorridorValid) == 0)
            agent.flags |= kCrowdAgentReplan;
        else if ((corridor.stateFlags & kCorridorPartial) != 0 && corridor.isPathStale() && agent.cornerCount > 0 &&
                 (agent.cornerFlags[0] & kStraightPathEnd) != 0 &&
                 Dist2D(agent.position, agent.cornerVerts) < agent.params.radius)
            agent.flags |= kCrowdAgentReplan;
    }
}
