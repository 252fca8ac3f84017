// The crowd's off-mesh links: their occupation, triggering and traversal.
#include "Runtime/Navigation/Crowd.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/CrowdInternal.h"

// Reads the traversal records of all slots, not m_OccupiedLinks. The active flag is tested first,
// so a record left in an inactive slot does not count.
bool dtCrowd::IsLinkOccupied(dtNavRef link) const
{
    for (int i = 0; i < m_AgentCapacity; ++i)
        if ((m_Agents[size_t(i)].flags & kCrowdAgentActive) != 0 && m_Traversals[size_t(i)].linkPolygon == link)
            return true;
    return false;
}

// The link's reference is held twice, in the traversal records and in m_OccupiedLinks, and both
// must change together. Otherwise completeOffMeshLink would erase a reference the set does not
// hold, and the old one would stay occupied.
void dtCrowd::ReplaceLink(dtNavRef from, dtNavRef to)
{
    for (int i = 0; i < m_AgentCapacity; ++i)
        if ((m_Agents[size_t(i)].flags & kCrowdAgentActive) != 0 && m_Traversals[size_t(i)].linkPolygon == from)
            m_Traversals[size_t(i)].linkPolygon = to;
    if (m_OccupiedLinks.erase(from) != 0)
        m_OccupiedLinks.insert(to);
}

void dtCrowd::completeOffMeshLink(dtCrowdHandle handle, bool snapToEnd)
{
    if (!CheckAgent(handle, "completeOffMeshLink"))
        return;
    dtCrowdAgent& agent = m_Agents[size_t(handle)];
    // Only a crossing ends: an agent walking, idle or waiting at a link stays as it is.
    if (agent.state != kCrowdAgentTraversingLink)
        return;
    dtCrowdLinkTraversal& traversal = m_Traversals[size_t(handle)];
    // The set is keyed by the polygon, so the erase has to come before linkPolygon is cleared.
    m_OccupiedLinks.erase(traversal.linkPolygon);
    traversal.linkPolygon = 0;
    agent.state = kCrowdAgentWalking;
    agent.remainingDistance = -1.0f;
    if (snapToEnd)
        dtVcopy(agent.position, traversal.linkEnd);
}

// Agents are taken in active order, so of several reaching a free link in one call the first
// claims it. The others stay waiting and try again at the next call.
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
            // A radius of 0.4 triggers within 0.9. Beyond that speed decides: at speed 10 and a
            // step of 0.1 the agent covers 1.0, so a corner 0.95 away triggers too. Squares are
            // compared to spare the roots.
            const float reach = 2.25f * agent.params.radius;
            const float v2 = agent.velocity[0] * agent.velocity[0] + agent.velocity[2] * agent.velocity[2];
            // Near enough, or the corner would be reached within this step.
            atLink = reach * reach > d2 || v2 * timeStep * timeStep > d2;
        }
        if (!atLink)
        {
            // An agent pushed away from the link, or whose path no longer leads to it, goes back
            // to walking.
            if (agent.state == kCrowdAgentWaitingAtLink)
                agent.state = kCrowdAgentWalking;
            continue;
        }
        agent.state = kCrowdAgentWaitingAtLink;
        const dtNavRef link = agent.cornerPolys[agent.cornerCount - 1];
        if (m_OccupiedLinks.count(link) != 0)
            continue;
        dtCrowdLinkTraversal& traversal = m_Traversals[size_t(slot)];
        // On success this takes the corridor past the link and fills in both ends. The link is
        // claimed only after that, so a failure leaves it free for others.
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
        // The corners lead up to the link and the neighbours belong to walking, so neither serves
        // the crossing.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

// Moves crossing agents along their links. Stopped agents keep their progress, and those without
// the auto-traverse flag are left where they are, still holding the link.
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
        // elapsed is a distance, compared with the link's length, not a time.
        traversal.elapsed += 2.0f * agent.params.maxSpeed * timeStep;
        // The first stretch, ta, leads from where the agent stood to the link's start, the rest
        // over the link. With length 4 and radius 0.5, ta is min(1.125, 0.6) = 0.6; at elapsed
        // 2.3, u is 1.7 / 3.4 = 0.5.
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
        // The last step can carry u past 1, so the position is corrected through the corridor.
        // linkEnd is still readable, as completing clears just the polygon.
        if (traversal.elapsed >= traversal.length)
        {
            completeOffMeshLink(slot);
            agent.corridor.movePosition(agent.position, m_Query, &m_Filters[size_t(slot)]);
            dtVcopy(agent.position, agent.corridor.position);
            direction[0] = agent.position[0] - traversal.linkEnd[0];
            direction[1] = agent.position[2] - traversal.linkEnd[2];
        }
        const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
        // A zero direction stays zero, and so does the velocity made from it.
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
