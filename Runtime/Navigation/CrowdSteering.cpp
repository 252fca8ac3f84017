// The crowd's neighbours, boundaries, steering, separation and avoidance.
#include "Runtime/Navigation/Crowd.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Navigation/CrowdInternal.h"

namespace
{
const int kMaxNeighbourCandidates = 64;

float DistSqr2D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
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

// Turns velocity towards target by at most maxChange.
void Accelerate(float* velocity, const float* target, float maxChange)
{
    const float d[3] = {target[0] - velocity[0], target[1] - velocity[1], target[2] - velocity[2]};
    const float change2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Comparing squares leaves the root for when it is needed. Equal velocities end here as well,
    // since a change of 0 passes the test, and so the division below has a nonzero divisor.
    if (maxChange * maxChange >= change2)
    {
        dtVcopy(velocity, target);
        return;
    }
    // From rest towards (3, 0, 4) with maxChange 1, change2 is 25 and scale 0.2, giving (0.6, 0,
    // 0.8): a step of length 1 in the target's direction.
    const float scale = maxChange / std::sqrt(change2);
    for (int c = 0; c < 3; ++c)
        velocity[c] += d[c] * scale;
}

} // namespace

// Refreshes walls and neighbours for one slice of the active agents. AddSeparation and
// SampleAvoidanceVelocity read the lists it leaves, the latter also from agents in other slices,
// so every slice of this job has to be done before avoidance starts.
void dtCrowd::UpdateProximityJob(const CrowdInfo& info, int sliceIndex)
{
    const UpdateCrowdInfo& slice = info.slices[sliceIndex];
    // The slice's ids point into m_ActiveIds, so the pointer difference is the slice's offset
    // there. first + k is then the agent's active index, the one that info.snapshot and the
    // neighbour lists use, while slot indexes the agents and filters.
    const int first = int(slice.activeAgentIds - m_ActiveIds.data());
    for (int k = 0; k < slice.count; ++k)
    {
        const int slot = slice.activeAgentIds[k];
        dtCrowdAgent& agent = slice.agents[slot];
        // Cleared before the test below, so an agent that is skipped keeps no neighbours from an
        // earlier step and gets no separation push later.
        agent.neighbourCount = 0;
        if ((agent.params.updateFlags & kCrowdUpdateAvoid) == 0 || agent.state == kCrowdAgentTraversingLink)
            continue;
        UpdateBoundary(agent, info.queries[sliceIndex], m_Filters[size_t(slot)]);
        CollectNeighbourObstacles(info, first + k, agent, &info.neighbourMarks[sliceIndex]);
    }
}

// Fills agent.neighbours with what the agent could touch soonest, sorted by a rough time to
// contact. Entries hold a combined index: below m_ActiveAgentCount it is an active agent, from
// there on an active obstacle.
void dtCrowd::CollectNeighbourObstacles(const CrowdInfo& info, int activeIndex, dtCrowdAgent& agent,
                                        dtProximityMarks* marks) const
{
    const CrowdAgentSnapshot& self = info.snapshot[activeIndex];
    const float radius = agent.params.radius, maxSpeed = agent.params.maxSpeed;
    // The ground covered at full speed within the prediction time, plus the agent's own radius:
    // 3.5 units per second over 2 seconds with radius 0.5 gives 7.5.
    const float range = maxSpeed * m_AvoidancePredictionTime + radius;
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
        // A nearly standing agent has no dependable direction, so hasHeading stays false and
        // candidates on every side are kept.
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
            // An obstacle's position is its middle, whereas an agent's is the bottom of its height
            // range, so half the height goes each way here.
            bottom = o.position[1] - half[1];
            theirTop = o.position[1] + half[1];
        }
        const float dx = position[0] - self.position[0], dz = position[2] - self.position[2];
        // The dot product is the distance ahead along the heading, negative behind. With both
        // radii 0.5, a candidate 1.5 behind is dropped and one 0.8 behind stays, as the two may
        // still overlap.
        if (hasHeading && dx * heading[0] + dz * heading[1] < -(radius + theirRadius))
            continue;
        if (bottom > top || self.position[1] > theirTop)
            continue;
        // Roughly the time until the two could touch.
        const float gap = std::sqrt(dx * dx + dz * dz) - theirRadius - radius;
        // The worst case: both moving straight at each other, the agent at its full speed. A gap
        // of 3 with the other at 1 and maxSpeed 2 gives a key of 1 second.
        const float closing =
            std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]) + maxSpeed;
        // Overlapping pairs have a negative gap and so a negative key, which sorts them first.
        // When neither can move, infinity replaces the quotient: minus for touching pairs, plus
        // for separate ones, which the next test drops.
        const float key = closing > 0.0f ? gap / closing
                                         : (gap > 0.0f ? std::numeric_limits<float>::infinity()
                                                       : -std::numeric_limits<float>::infinity());
        // Written as a negation so that a key that is not a number is dropped too; it would upset
        // the ordered insertion.
        if (!(key <= m_AvoidancePredictionTime))
            continue;
        // Keep the smallest keys, ascending; an equal key keeps the earlier candidate first.
        int at = agent.neighbourCount;
        while (at > 0 && agent.neighbours[at - 1].key > key)
            --at;
        if (at >= kCrowdMaxNeighbours)
            continue;
        // With a full list the shift starts at the final slot and so overwrites the least urgent
        // entry; otherwise it opens one new slot at the end.
        const int last = std::min(agent.neighbourCount, kCrowdMaxNeighbours - 1);
        for (int m = last; m > at; --m)
            agent.neighbours[m] = agent.neighbours[m - 1];
        agent.neighbours[at] = {other, key};
        agent.neighbourCount = std::min(agent.neighbourCount + 1, kCrowdMaxNeighbours);
    }
}

// Keeps the wall segments that SampleAvoidanceVelocity adds to its query. It goes by the corners
// last stored by UpdateSteeringJob and gathers segments again only after enough movement.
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
    const float range = speed * m_AvoidancePredictionTime + agent.params.radius;
    const float* centre = agent.boundary.getCenter();
    const float dx = centre[0] - agent.position[0], dz = centre[2] - agent.position[2];
    // 0.0625 is a quarter squared: the segments are renewed once the agent is a quarter of the
    // range from where they were last centred, so with range 4 after 1 unit.
    if (dx * dx + dz * dz >= range * range * 0.0625f)
        agent.boundary.update(corridor.path[0], agent.position, range, query, &filter);
}

// Two passes over the slice: the first settles corners and remaining distance, which the second
// turns into a desired velocity. Arrival and braking also change the agent's flags, and arrival
// its position and velocity, which UpdateAvoidanceJob then relies on.
void dtCrowd::UpdateSteeringJob(const CrowdInfo& info, int sliceIndex)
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
                // The second leg starts at the first corner, hence in that corner's polygon. With
                // legs of 3 and 4 and a direct cost of 5, 5 < 7 and the corridor is optimized
                // towards the second corner.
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
        // Set again below where it applies; a flag left from the previous step would make
        // UpdateAvoidanceJob pass over the avoidance velocity.
        agent.flags &= uint8_t(~kCrowdAgentBraking);
        if (agent.state != kCrowdAgentWalking)
        {
            agent.desiredSpeed = 0.0f;
            Zero(agent.desiredVelocity);
            continue;
        }
        dtPathCorridor& corridor = agent.corridor;
        float heading[2] = {0.0f, 0.0f};
        // Without corners the agent heads for the corridor's target, and without a path for
        // nothing: the heading then stays zero, as it does when the agent stands on the point.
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
            // Arrival means this step would cover what is left. The first case is an end within
            // reach, the second a step longer than the reach itself. With radius 0.5, speed 5 and
            // dt 0.02, travel is 0.1, so an end 0.08 away counts as reached.
            if ((reach > v && v < travel + 0.0001f) || (reach < travel && endKnown && endDistance < travel))
            {
                // Arrived: on the end, standing.
                speed = 0.0f;
                // Zeroing the velocity matters as much as the move: UpdateAvoidanceJob still
                // advances the position by it and would carry the agent off the end.
                corridor.setToEnd();
                dtVcopy(agent.position, corridor.position);
                Zero(agent.velocity);
                agent.boundary.reset();
                agent.flags |= kCrowdAgentBraking;
            }
            else if (reach > v && reach * s > agent.params.maxSpeed * v)
            {
                // An even deceleration that brings the agent to rest over v. With s 2, v 0.5 and
                // dt 0.1 that is 4 per second squared, so speed becomes 1.6. v is not zero here,
                // since the arrival test has taken everything below 0.0001.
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

// Adds the average push away from nearby agents to the desired velocity. Where the sum is longer
// than desiredSpeed it is scaled down, so an agent that should stand, with desiredSpeed 0, is not
// pushed along.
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
        // Agents on nearly the same spot give no direction to push in, and the division by d would
        // blow up.
        if (d2 < 0.00001f || d2 > reach * reach)
            continue;
        const float d = std::sqrt(d2);
        const int mine = agent.params.avoidanceRank;
        const int theirs = m_Agents[size_t(m_ActiveIds[size_t(other)])].params.avoidanceRank;
        const float f = mine == theirs ? 1.0f : theirs > mine ? 2.0f : 0.0f;
        // Dividing by d makes the offset a unit vector, so the push depends on the bracket and the
        // rank factor. With radius 0.5 the reach is 1.25; at d 0.625 an equal rank gives 0.75 *
        // 0.7 = 0.525, a higher-ranked neighbour 1.05.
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

// Gathers the obstacles, agents and wall segments around one agent into a query and has it choose
// avoidanceVelocity. The neighbour list and boundary must be current, so UpdateProximityJob comes
// first.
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
        // This reads another agent's list directly, not through the snapshot, which works because
        // the avoidance job leaves the lists untouched. A neighbour that does not list this agent,
        // for instance because it ranks higher, leaves the weight at 1.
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
                                 m_AvoidancePredictionTime,
                                 m_AvoidanceParams[std::min<int>(agent.params.avoidanceQuality, 4)]);
}

// Chooses new velocities for the whole slice first, then moves its agents. Agents on a link are
// left out of both, apart from storing their position in effectiveVelocity.
void dtCrowd::UpdateAvoidanceJob(const CrowdInfo& info, int sliceIndex)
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
        // Braking agents follow their desired velocity instead of the sampled one, so avoidance
        // does not disturb the stop.
        if ((agent.flags & kCrowdAgentBraking) == 0)
        {
            Accelerate(agent.velocity, agent.avoidanceVelocity, allowed);
            continue;
        }
        const float* d = agent.desiredVelocity;
        const float* v = agent.velocity;
        // Slowing down takes effect at once, without the acceleration limit, or the planned
        // braking could be missed; a gain in speed stays limited.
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
