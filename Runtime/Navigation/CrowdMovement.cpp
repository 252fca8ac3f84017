// The crowd's collision resolution, moves and velocity updates.
#include "Runtime/Navigation/Crowd.h"

#include <cmath>
#include <limits>

#include "Runtime/Navigation/CrowdInternal.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"

namespace
{
// With equal ranks each agent of a touching pair covers 0.35 of the overlap in a pass, so one pass
// leaves 0.3 of it and four leave about 0.008, if nothing else presses on them.
const int kCollisionIterations = 4;
} // namespace

// Each pass has two loops: the first works out the displacements from unchanged positions, the
// second applies them. Moving agents inside the first loop would make the result depend on their
// order in the active list.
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
                // Neighbour indices share one range: those below the active agent count are places
                // in the active list, the rest are obstacles. With 10 active agents, index 12
                // means entry 2 of m_ActiveObstacleIds.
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
                    // Dividing by dist makes (dx, dz) a unit direction; the branch above keeps
                    // near-zero distances out. With radii of 0.5, a distance of 0.8 and equal
                    // ranks, the push is 0.2 * 0.5 * 0.7 = 0.07 long.
                    const float push = (reach - dist) * f * 0.7f / dist;
                    agent.displacement[0] += dx * push;
                    agent.displacement[2] += dz * push;
                }
                weight += 1.0f;
            }
            // The weight counts the contacts, so the agent moves by the mean of its pushes. Their
            // plain sum would throw an agent in a crowd too far.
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
            // Height is left alone here; UpdateMoveJob settles it on the surface afterwards.
            agent.position[0] += agent.displacement[0];
            agent.position[2] += agent.displacement[2];
        }
    }
}

// Adds the push to agent.displacement and returns its weight for the caller's mean, 1 on contact
// and 0 without. No rank factor applies: the obstacle does not give way here, so the agent takes
// the whole correction.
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
    // Straight above or below the obstacle's centre there is no horizontal direction to normalise,
    // so +x is taken.
    if (length < 0.0001f)
        dx = 1.0f, dz = 0.0f;
    else
        dx /= length, dz /= length;
    agent.displacement[0] += dx * penetration * 0.7f;
    agent.displacement[2] += dz * penetration * 0.7f;
    return 1.0f;
}

// Works on the agents listed in one slice, with the query of the same index. The corridor has to
// move before the corners are found, and the corners before the remaining distance, since each
// step reads the result of the one before.
void dtCrowd::UpdateMoveJob(const CrowdInfo& info, int sliceIndex)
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
        // The corridor keeps the move on the walkable surface, so its position may differ from the
        // one asked for. Copying it back keeps agent and path together.
        dtVcopy(agent.position, corridor.position);
        // An idle agent has nowhere to go: its corridor shrinks to the polygon it stands on, or to
        // 0 when it is empty.
        if (agent.state == kCrowdAgentIdle)
            corridor.reset(corridor.pathCount > 0 ? corridor.path[0] : 0, corridor.position);
        corridor.findCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount,
                             kCrowdMaxCorners, query);
        agent.remainingDistance = CalculateKnownPathLength(agent.position, agent.cornerCount, agent.cornerFlags,
                                                           agent.cornerVerts, agent.cornerPolys, corridor, query);
    }
    // Snapping comes after the corridor work, so the remaining distances above are measured from
    // heights not yet snapped.
    if (m_HeightQuery == nullptr || !m_HeightQuery->HasHeightData())
        return;
    for (int k = 0; k < slice.count; ++k)
    {
        dtCrowdAgent& agent = slice.agents[slice.activeAgentIds[k]];
        if (agent.state != kCrowdAgentTraversingLink)
            SnapHeight(agent);
    }
}

// On entry effectiveVelocity must hold the agent's earlier position; the difference over dt then
// replaces it. From 1.0 to 1.1 in 0.05 gives 2.0. A second run without storing the position again
// would subtract a velocity from a position.
void dtCrowd::UpdateVelocityJob(const CrowdInfo& info, int sliceIndex)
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
