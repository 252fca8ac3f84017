/*
 * Chooses a velocity for one agent by scoring candidate velocities against the obstacles around
 * it. A query is used in a fixed order: reset takes the agent's position and size, the add calls
 * fill fixed arrays of circles, wall segments and capsule bodies, and sampleVelocityAdaptive
 * prepares them and searches. Since obstacles are grown by the agent's radius and cut to its
 * height as they are added, reset has to come first. Everything is solved in plan, with x and z
 * stored as elements 0 and 1, while most velocities passed in from outside have three components.
 */
#include "Runtime/Navigation/ObstacleAvoidance.h"

#include "Runtime/Navigation/NavMeshCommon.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace
{
// Projects the point on the line and clamps to the segment. For the point (5, 4) and the segment
// (0, 0) to (2, 0), t is 2.5 and clamps to 1, giving 9 + 16 = 25. A segment of no length keeps t
// at 0, so the distance is to p.
float SegmentDistanceSquared2D(const float* point, const float* p, const float* q)
{
    const float dx = q[0] - p[0], dz = q[1] - p[1];
    const float length2 = dx * dx + dz * dz;
    float t = 0.0f;
    if (length2 > 0.0f)
        t = std::min(std::max(((point[0] - p[0]) * dx + (point[1] - p[1]) * dz) / length2, 0.0f), 1.0f);
    const float x = p[0] + dx * t - point[0], z = p[1] + dz * t - point[1];
    return x * x + z * z;
}

} // namespace

void dtObstacleAvoidanceQuery::reset(const float* position, float radius, float height)
{
    // Clearing the counts is enough to drop the old obstacles; the arrays are overwritten as new
    // ones arrive.
    m_CircleCount = m_SegmentCount = m_CapsuleCount = 0;
    m_Position[0] = position[0];
    m_Position[1] = position[1];
    m_Position[2] = position[2];
    m_Radius = radius;
    m_Height = height;
}

void dtObstacleAvoidanceQuery::addCircle(const float* position, float radius, float weight, const float* velocity,
                                         const float*)
{
    // Once the array is full, further circles are dropped without notice, so callers should add
    // the most important first. The other arrays behave the same.
    if (m_CircleCount >= kMaxItems)
        return;
    dtAvoidanceCircle& circle = m_Circles[m_CircleCount++];
    circle.position[0] = position[0];
    circle.position[1] = position[2];
    circle.velocity[0] = velocity[0];
    circle.velocity[1] = velocity[2];
    // Growing the circle by the agent's radius lets the rest of the query treat the agent as a
    // point.
    circle.radius = radius + m_Radius;
    circle.weight = weight;
}

void dtObstacleAvoidanceQuery::addBoundarySegment(const float* p, const float* q)
{
    if (m_SegmentCount >= kMaxItems)
        return;
    const float position[2] = {m_Position[0], m_Position[2]};
    const float a[2] = {p[0], p[2]}, b[2] = {q[0], q[2]};
    // The limit is 0.05 squared. A touched wall is kept whichever side the agent is on.
    const bool touch = SegmentDistanceSquared2D(position, a, b) < 0.0025f;
    // The sign of the cross product tells the side. For a wall from (0, 0) to (1, 0), an agent at
    // z 1 gives -1 and the wall is dropped; at z -1 it is kept.
    if (!touch && (position[0] - a[0]) * (b[1] - a[1]) - (position[1] - a[1]) * (b[0] - a[0]) < 0.0f)
        return; // the agent is behind it
    dtAvoidanceBoundarySegment& segment = m_Segments[m_SegmentCount++];
    segment.start[0] = a[0];
    segment.start[1] = a[1];
    segment.end[0] = b[0];
    segment.end[1] = b[1];
    // Hit times are divided by this, so a wall 1 second away counts as 2 and weighs less than a
    // moving obstacle at the same distance.
    segment.timeDivisor = 0.5f;
    segment.touch = touch;
}

// The end points are x, z pairs but the velocity has three components. The radius is stored as
// given, so the caller adds the agent's radius, unlike with addCircle. Centre, direction and half
// length are left to prepare.
void dtObstacleAvoidanceQuery::addCapsuleSegment(const float* a, const float* b, const float* velocity, float radius)
{
    if (m_CapsuleCount >= kMaxItems)
        return;
    dtAvoidanceCapsule& capsule = m_Capsules[m_CapsuleCount++];
    capsule.start[0] = a[0];
    capsule.start[1] = a[1];
    capsule.end[0] = b[0];
    capsule.end[1] = b[1];
    capsule.velocity[0] = velocity[0];
    capsule.velocity[1] = velocity[2];
    capsule.radius = radius;
    capsule.weight = 1.0f;
}

void dtObstacleAvoidanceQuery::addCapsule(const float* centre, const float* extents, const float* axisY,
                                          const float* velocity)
{
    // Only the part of the capsule within the agent's height slab is an obstacle.
    float points[4];
    float r = 0.0f;
    const int n = CalculateClippedCapsule(points, &r, centre, extents, axisY, m_Position[1], m_Position[1] + m_Height);
    const float zero[3] = {0, 0, 0};
    // Each point left after clipping becomes a disc. When there are two, the body between them is
    // added as well, and the discs serve as its round ends.
    for (int i = 0; i < n; ++i)
    {
        const float at[3] = {points[i * 2], 0.0f, points[i * 2 + 1]};
        addCircle(at, r, 1.0f, velocity, zero);
    }
    if (n == 2)
        addCapsuleSegment(&points[0], &points[2], velocity, r + m_Radius);
}

void dtObstacleAvoidanceQuery::addBox(const float* centre, const float* extents, const float* axisX, const float* axisY,
                                      const float* axisZ, const float* velocity)
{
    float corners[8 * 3];
    CalculateOrientedBoxCorners(corners, centre, extents, axisX, axisY, axisZ);
    // The box cut to the agent's height slab: nothing when it passes over its head or under its feet.
    float edges[48 * 4], hull[48 * 2];
    const int n =
        CalculateExpandedClippedBoxConvexHull(edges, hull, corners, m_Position[1], m_Position[1] + m_Height, m_Radius);
    if (n == 0)
        return;
    const float position[2] = {m_Position[0], m_Position[2]};
    // An edge matters if the agent is on its outer side or within 0.05 of it. The cross product is
    // the one addBoundarySegment uses, but here zero or negative means facing, because the hull's
    // edges are looked at from outside.
    bool facing[48] = {};
    for (int k = 0; k < n; ++k)
    {
        const float* v0 = &hull[k * 2];
        const float* v1 = &hull[((k + 1) % n) * 2];
        const float v = (v1[1] - v0[1]) * (position[0] - v0[0]) - (v1[0] - v0[0]) * (position[1] - v0[1]);
        facing[k] = v <= 0.0f || SegmentDistanceSquared2D(position, &edges[k * 4], &edges[k * 4 + 2]) < 0.0025f;
    }
    const float zero[3] = {0, 0, 0};
    for (int j = 0; j < n; ++j)
    {
        // Edge k ends at corner j, so a corner gets its disc when either edge meeting there faces
        // the agent. With four corners and only edge 0 facing, the result is one body and discs at
        // corners 0 and 1. Adding n before the modulo keeps the index from going negative at j =
        // 0.
        const int k = (j + n - 1) % n;
        if (facing[k])
            addCapsuleSegment(&hull[k * 2], &hull[j * 2], velocity, m_Radius);
        if (facing[k] || facing[j])
        {
            const float at[3] = {hull[j * 2], 0.0f, hull[j * 2 + 1]};
            // A disc of the agent's radius: addCircle adds the agent's radius itself.
            addCircle(at, 0.0f, 1.0f, velocity, zero);
        }
    }
}

// Returns a penalty, lower being better. It finds the earliest time at which the candidate meets
// an obstacle, capped at the horizon, and weighs it against the distance from the desired and
// current velocities. All three velocities are x, z pairs, and prepare must have run since the
// last add.
float dtObstacleAvoidanceQuery::processSample(const float* candidate, const float* velocity,
                                              const float* desiredVelocity) const
{
    const float px = m_Position[0], pz = m_Position[2];
    float tmin = m_HorizonTime;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const dtAvoidanceCircle& circle = m_Circles[i];
        // The weight sets how much of the obstacle's own motion counts. At 1 the candidate is
        // taken relative to the obstacle's velocity; at 0.5, relative to the mean of the
        // obstacle's and the agent's, which leaves half of the avoiding to the other side.
        const float rvx = candidate[0] - (circle.weight * circle.velocity[0] + (1.0f - circle.weight) * velocity[0]);
        const float rvz = candidate[1] - (circle.weight * circle.velocity[1] + (1.0f - circle.weight) * velocity[1]);
        const float a = rvx * rvx + rvz * rvz;
        // With almost no relative motion the gap does not close, and the division by a below would
        // blow up.
        if (a < 0.0001f)
            continue;
        const float sx = circle.position[0] - px, sz = circle.position[1] - pz;
        const float b = rvx * sx + rvz * sz;
        const float c = sx * sx + sz * sz - circle.radius * circle.radius;
        // Roots of |s - v t| = radius. A circle 5 ahead with radius 1, approached at 2, has a = 4,
        // b = 10, c = 24, so the discriminant is 4 and first contact is at (10 - 2) / 4 = 2. A
        // negative discriminant is a miss.
        const float disc = b * b - a * c;
        if (disc < 0.0f)
            continue;
        const float root = std::sqrt(disc);
        float t = (b - root) / a;
        if (t < 0.0f)
        {
            // Inside the circle, entry lies in the past and exit in the future. Entry -1 with exit
            // 3 gives 0.67, entry -3 with exit 1 gives 6, so velocities that get out sooner are
            // favoured. If both are past, t stays negative and is ignored.
            const float t2 = (b + root) / a;
            if (t2 > 0.0f)
                t = -2.0f * t / t2; // already overlapping
        }
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_CapsuleCount; ++i)
    {
        const dtAvoidanceCapsule& capsule = m_Capsules[i];
        const float rvx = candidate[0] - (capsule.weight * capsule.velocity[0] + (1.0f - capsule.weight) * velocity[0]);
        const float rvz = candidate[1] - (capsule.weight * capsule.velocity[1] + (1.0f - capsule.weight) * velocity[1]);
        float t = 0.0f, t2 = 0.0f;
        // prepare leaves such a capsule without a direction, so it is solved as a circle.
        if (capsule.halfLength < 0.000001f)
        {
            const float a = rvx * rvx + rvz * rvz;
            if (a < 0.0001f)
                continue;
            const float sx = capsule.centre[0] - px, sz = capsule.centre[1] - pz;
            const float b = rvx * sx + rvz * sz;
            const float disc = b * b - a * (sx * sx + sz * sz - capsule.radius * capsule.radius);
            if (disc < 0.0f)
                continue;
            t = (b - std::sqrt(disc)) / a;
            t2 = (b + std::sqrt(disc)) / a;
        }
        else
        {
            // Slabs along the axis (half length) and across it (radius).
            const float ox = px - capsule.centre[0], oz = pz - capsule.centre[1];
            const float axes[2][2] = {{capsule.direction[0], capsule.direction[1]},
                                      {-capsule.direction[1], capsule.direction[0]}};
            // The body is a plain rectangle without round ends; addCapsule and addBox cover the
            // ends with discs.
            const float limits[2] = {capsule.halfLength, capsule.radius};
            float lower = -FLT_MAX, upper = FLT_MAX;
            bool applied = false;
            for (int s = 0; s < 2; ++s)
            {
                const float speed = rvx * axes[s][0] + rvz * axes[s][1];
                if (std::fabs(speed) <= 0.000001f)
                    continue;
                applied = true;
                const float offset = ox * axes[s][0] + oz * axes[s][1];
                // Times of entering and leaving this slab. An agent 5 before the axis, closing at
                // 2 on a radius of 1, is inside from 2 to 3. A negative speed gives them in
                // reverse, hence the swap.
                float t0 = (-limits[s] - offset) / speed, t1 = (limits[s] - offset) / speed;
                if (t0 > t1)
                    std::swap(t0, t1);
                lower = std::max(lower, t0);
                upper = std::min(upper, t1);
            }
            // Leaving one slab before entering the other means the path misses the rectangle.
            if (!applied || lower > upper)
                continue;
            t = lower;
            t2 = upper;
        }
        if (t < 0.0f && t2 > 0.0f)
            t = -2.0f * t / t2;
        // A hit near the middle of an edge counts as closer than one near its ends.
        const float ex = capsule.end[0] - capsule.start[0], ez = capsule.end[1] - capsule.start[1];
        const float e2 = ex * ex + ez * ez;
        float u = 0.0f;
        if (e2 > 0.0f)
            u = std::min(
                std::max(((px + rvx * t - capsule.start[0]) * ex + (pz + rvz * t - capsule.start[1]) * ez) / e2, 0.0f),
                1.0f);
        // The factor is 0.5 for a hit at the middle (u = 0.5), 0.625 at a quarter and 1 at either
        // end.
        t *= (1.0f - 2.0f * u) * (1.0f - 2.0f * u) * 0.5f + 0.5f;
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const dtAvoidanceBoundarySegment& segment = m_Segments[i];
        const float qx = segment.end[0] - segment.start[0], qz = segment.end[1] - segment.start[1];
        if (segment.touch)
        {
            // Positive means heading towards the side from which the wall counts. Standing still
            // or sliding exactly along the wall gives 0 and is treated as a hit.
            if (candidate[0] * qz - candidate[1] * qx > 0.0f)
                continue; // moving away from it
            tmin = 0.0f;
            // No later wall can give a time below 0.
            break;
        }
        const float den = candidate[1] * qx - candidate[0] * qz;
        if (std::fabs(den) < 0.000001f)
            continue;
        const float sx = px - segment.start[0], sz = pz - segment.start[1];
        // Crosses the agent's path with the wall: t is the time, v the place along the wall from 0
        // to 1. For a wall (0, 0) to (2, 0), an agent at (1, -3) moving (0, 1.5) gets t = 2 and v
        // = 0.5, and the hit then counts as 4.
        const float t = (qz * sx - qx * sz) / den;
        const float v = (sx * candidate[1] - sz * candidate[0]) / den;
        if (t < 0.0f || v < 0.0f || v > 1.0f)
            continue;
        tmin = std::min(tmin, t / segment.timeDivisor);
    }
    const float dvx = candidate[0] - desiredVelocity[0], dvz = candidate[1] - desiredVelocity[1];
    const float cvx = candidate[0] - velocity[0], cvz = candidate[1] - velocity[1];
    // The 0.1 keeps the last term finite. A free path to the horizon costs the impact weight
    // divided by 1.1, an immediate hit ten times the weight.
    return m_Params.desiredVelocityWeight * std::sqrt(dvx * dvx + dvz * dvz) * m_InvMaxSpeed +
           m_Params.currentVelocityWeight * std::sqrt(cvx * cvx + cvz * cvz) * m_InvMaxSpeed +
           m_Params.impactTimeWeight / (tmin * m_InvHorizonTime + 0.1f);
}

// Derives what processSample reads for each capsule, so it runs after the last add. It divides by
// both the speed and the horizon; the caller turns away values near zero beforehand.
void dtObstacleAvoidanceQuery::prepare(float maxSpeed, float horizonTime, const dtObstacleAvoidanceParams& params)
{
    for (int i = 0; i < m_CapsuleCount; ++i)
    {
        dtAvoidanceCapsule& capsule = m_Capsules[i];
        capsule.centre[0] = 0.5f * capsule.end[0] + 0.5f * capsule.start[0];
        capsule.centre[1] = 0.5f * capsule.end[1] + 0.5f * capsule.start[1];
        float dx = capsule.end[0] - capsule.start[0], dz = capsule.end[1] - capsule.start[1];
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length < 0.000001f)
        {
            capsule.direction[0] = capsule.direction[1] = 0.0f;
            capsule.halfLength = 0.0f;
            continue;
        }
        capsule.direction[0] = dx / length;
        capsule.direction[1] = dz / length;
        capsule.halfLength = length * 0.5f;
    }
    m_Params = params;
    m_HorizonTime = horizonTime;
    m_InvHorizonTime = 1.0f / horizonTime;
    m_InvMaxSpeed = 1.0f / maxSpeed;
}

// Scores a pattern of velocities around a centre, moves the centre to the best and repeats at half
// the size. Returns how many candidates were scored, 0 when no search was needed.
int dtObstacleAvoidanceQuery::sampleVelocityAdaptive(const float* velocity, const float* desiredVelocity,
                                                     float maxSpeed, float* newVelocity, float horizonTime,
                                                     const dtObstacleAvoidanceParams& params,
                                                     dtCrowdAgentDebugInfo* /*debugInfo*/)
{
    // Capsule bodies need no test of their own, because addCapsule and addBox add discs along with
    // them.
    if (horizonTime < 0.00001f || (m_CircleCount == 0 && m_SegmentCount == 0))
    {
        newVelocity[0] = desiredVelocity[0];
        newVelocity[1] = desiredVelocity[1];
        newVelocity[2] = desiredVelocity[2];
        return 0;
    }
    newVelocity[0] = newVelocity[1] = newVelocity[2] = 0.0f;
    if (maxSpeed < 0.00001f)
        return 0;
    prepare(maxSpeed, horizonTime, params);

    // The clamps keep the pattern within its 1 + 7 * 3 entries whatever the parameters say.
    const int divisions = std::min(std::max(int(params.adaptiveDivisions), 1), 7);
    const int rings = std::min(std::max(int(params.adaptiveRings), 1), 3);
    const int depth = params.adaptiveDepth;
    float pattern[1 + 7 * 3][2] = {{0.0f, 0.0f}};
    int count = 1;
    const float da = 6.28318548f / float(divisions);
    // The pattern is turned so that its first sample points along the desired velocity.
    const float base = std::atan2(desiredVelocity[2], desiredVelocity[0]);
    for (int r = 0; r < rings; ++r)
    {
        const float radius = float(rings - r) / float(rings);
        // Rings run from the outside in, two of them at radii 1 and 0.5. Every second ring is
        // turned by half a step so that its samples fall between those of its neighbour.
        float angle = base + ((r & 1) != 0 ? da * 0.5f : 0.0f);
        for (int i = 0; i < divisions; ++i, ++count)
        {
            pattern[count][0] = std::cos(angle) * radius;
            pattern[count][1] = std::sin(angle) * radius;
            angle += da;
        }
    }
    const float desired[2] = {desiredVelocity[0], desiredVelocity[2]};
    const float current[2] = {velocity[0], velocity[2]};
    // The centre starts at a share of the desired velocity, nudged sideways by 0.04 of it so that
    // the search is not symmetrical when an obstacle is dead ahead. Desired (1, 0) with bias 0.4
    // gives (0.4, -0.04).
    float res[2] = {params.velocityBias * desired[0] + 0.04f * desired[1],
                    params.velocityBias * desired[1] - 0.04f * desired[0]};
    // With bias 0.4 and a top speed of 3.5 the first pattern reaches 2.1 from the centre. The
    // small slack in the limit below keeps rounding from rejecting candidates at full speed.
    float cr = (1.0f - params.velocityBias) * maxSpeed;
    const float limit = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    int samples = 0;
    for (int level = 0; level < depth; ++level)
    {
        float best = FLT_MAX;
        float bestVelocity[2] = {0.0f, 0.0f};
        for (int i = 0; i < count; ++i)
        {
            float candidate[2];
            // The first slot of the first level tries the desired velocity itself, without the
            // speed test. On later levels that slot has no offset and tries the previous best
            // again.
            if (level == 0 && i == 0)
            {
                candidate[0] = desired[0];
                candidate[1] = desired[1];
            }
            else
            {
                candidate[0] = res[0] + pattern[i][0] * cr;
                candidate[1] = res[1] + pattern[i][1] * cr;
                if (candidate[0] * candidate[0] + candidate[1] * candidate[1] > limit)
                    continue;
            }
            const float penalty = processSample(candidate, current, desired);
            ++samples;
            // On a tie the earlier candidate stays, which favours the desired velocity on the
            // first level.
            if (penalty < best)
            {
                best = penalty;
                bestVelocity[0] = candidate[0];
                bestVelocity[1] = candidate[1];
            }
        }
        res[0] = bestVelocity[0];
        res[1] = bestVelocity[1];
        cr *= 0.5f;
    }
    // The vertical component keeps the 0 set above.
    newVelocity[0] = res[0];
    newVelocity[2] = res[1];
    return samples;
}

// The object is built in memory from dtAlloc, so it must be released through
// dtFreeObstacleAvoidanceQuery and not with delete. Gives null when the allocation fails.
dtObstacleAvoidanceQuery* dtAllocObstacleAvoidanceQuery()
{
    void* memory = dtAlloc(int(sizeof(dtObstacleAvoidanceQuery)));
    return memory != nullptr ? new (memory) dtObstacleAvoidanceQuery() : nullptr;
}

void dtFreeObstacleAvoidanceQuery(dtObstacleAvoidanceQuery* query)
{
    if (query == nullptr)
        return;
    query->~dtObstacleAvoidanceQuery();
    dtFree(query);
}
