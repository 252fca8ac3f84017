/*
 * Keeps a polygon list in step with both of its ends by editing it in place instead of searching
 * anew. After init, reset seeds the list with one polygon and setCorridor replaces it with a found
 * path. Then movePosition and moveTargetPosition walk an end over the surface and splice the
 * polygons walked through into the front or back. Raycasts and the local search feed their
 * findings through the shortcut merge, and findCorners reads the list without changing it. A
 * failed walk clears the valid flag, while a mesh stamp that no longer matches makes the route
 * stale.
 */
#include "Runtime/Navigation/PathCorridor.h"

#include <cmath>
#include <cstring>

namespace
{
// The first path index (in the given direction) whose reference occurs in visited, and the lowest
// visited index holding it; false when none does.
bool FindCommon(const dtNavRef* path, int pathCount, const dtNavRef* visited, int visitedCount, bool backwards,
                int& pathIndex, int& visitedIndex)
{
    for (int n = 0; n < pathCount; ++n)
    {
        // Backwards finds the match farthest along the path, so a start merge drops as much of the
        // old front as it can.
        const int i = backwards ? pathCount - 1 - n : n;
        for (int j = 0; j < visitedCount; ++j)
            if (path[i] == visited[j])
            {
                // The indices are written on a match only.
                pathIndex = i;
                visitedIndex = j;
                return true;
            }
    }
    return false;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
} // namespace

// The merges hold every count to 0..maxPath: the corridor's visited lists are shorter than its
// capacity, but a caller with a smaller buffer must not have it written past its end.
int dtMergeCorridorStartMoved(dtNavRef* path, int pathCount, int maxPath, const dtNavRef* visited, int visitedCount)
{
    if (visitedCount <= 0 || maxPath <= 0)
        return pathCount;
    int i = -1, j = -1;
    if (!FindCommon(path, pathCount, visited, visitedCount, true, i, j))
        return pathCount;
    // visited runs from the old polygon to the new one. With path A B C and visited A X, the match
    // is A (i 0, j 0), req is 2 and the result is X A B C. With visited A B, the match is B, req
    // is 1 and the result is B C.
    const int req = Clamp(visitedCount - j, 0, maxPath);
    const int orig = i + 1 < pathCount ? i + 1 : pathCount;
    int size = pathCount - orig > 0 ? pathCount - orig : 0;
    // The far end of the path gives way when both parts do not fit: with maxPath 4, req 2 and 3
    // polygons left over, only 2 of them stay.
    if (req + size > maxPath)
        size = maxPath - req;
    // The kept tail moves before the front is written, since the front may overwrite it, and the
    // two ranges can overlap.
    if (size > 0)
        memmove(path + req, path + orig, sizeof(dtNavRef) * size_t(size));
    // Copied in reverse, because the corridor starts at the polygon the walk ended in.
    for (int k = 0; k < req; ++k)
        path[k] = visited[visitedCount - 1 - k];
    return req + size;
}

// Searches from the front, so the path is cut at the earliest polygon the walk touched. Path A B C
// with visited C D becomes A B C D; with visited C B the match is B, nothing is appended and A B
// remains.
int dtMergeCorridorEndMoved(dtNavRef* path, int pathCount, int maxPath, const dtNavRef* visited, int visitedCount)
{
    if (pathCount <= 0 || visitedCount <= 0)
        return pathCount;
    int i = -1, j = -1;
    if (!FindCommon(path, pathCount, visited, visitedCount, false, i, j))
        return pathCount;
    const int ppos = i + 1, vpos = j + 1;
    int n = visitedCount - vpos < maxPath - ppos ? visitedCount - vpos : maxPath - ppos;
    n = n > 0 ? n : 0;
    if (n > 0)
        memcpy(path + ppos, visited + vpos, sizeof(dtNavRef) * size_t(n));
    return ppos + n;
}

// Here visited starts at the corridor's first polygon and leads forward, so it is copied in its
// own order. Path A B C D with visited A X D matches D (i 3, j 2): the two entries before it
// replace A B C, giving A X D.
int dtMergeCorridorStartShortcut(dtNavRef* path, int pathCount, int maxPath, const dtNavRef* visited,
                                 int visitedCount)
{
    if (visitedCount <= 0 || maxPath <= 0)
        return pathCount;
    int i = -1, j = -1;
    if (!FindCommon(path, pathCount, visited, visitedCount, true, i, j))
        return pathCount;
    const int req = Clamp(j, 0, maxPath);
    // A match at visited[0] offers no new way, so the path stays untouched.
    if (req <= 0)
        return pathCount;
    int size = pathCount - i > 0 ? pathCount - i : 0;
    if (req + size > maxPath)
        size = maxPath - req;
    if (size > 0)
        memmove(path + req, path + i, sizeof(dtNavRef) * size_t(size));
    for (int k = 0; k < req; ++k)
        path[k] = visited[k];
    return req + size;
}

bool dtPathCorridor::init(const dtNavMesh* mesh, int step)
{
    // A step below 1 could never hold the one reference every corridor keeps.
    if (mesh == nullptr || step < 1)
        return false;
    // A second init must release the old list first, or it would leak.
    freePath();
    path = static_cast<dtNavRef*>(dtAlloc(int(sizeof(dtNavRef)) * step));
    if (path == nullptr)
        return false;
    navMesh = mesh;
    capacity = step;
    capacityStep = step;
    pathCount = 0;
    stateFlags = kCorridorValid;
    meshStamp = mesh->getChangeStamp();
    return true;
}

void dtPathCorridor::freePath()
{
    dtFree(path);
    path = nullptr;
    pathCount = 0;
    capacity = 0;
}

// A ref of 0 leaves a one-entry list holding 0 with no flags set, and keeps the old position and
// target. The stamp is renewed in both cases, so the corridor does not count as stale right after.
void dtPathCorridor::reset(dtNavRef ref, const float* pos)
{
    if (capacity < 1)
        return;
    path[0] = ref;
    pathCount = 1;
    if (ref != 0)
    {
        dtVcopy(position, pos);
        dtVcopy(target, pos);
        stateFlags = kCorridorValid;
    }
    else
        stateFlags = 0;
    meshStamp = navMesh->getChangeStamp();
}

void dtPathCorridor::invalidate()
{
    if (capacity < 1)
        return;
    path[0] = 0;
    pathCount = 1;
    stateFlags = 0;
    meshStamp = navMesh->getChangeStamp();
}

// Jumps to the target: the last polygon becomes the only one, which keeps position inside path[0].
void dtPathCorridor::setToEnd()
{
    if (pathCount < 1)
        return;
    dtVcopy(position, target);
    path[0] = path[pathCount - 1];
    pathCount = 1;
}

dtStatusCode dtPathCorridor::findCorners(float* cornerVerts, uint8_t* cornerFlags, dtNavRef* cornerPolys,
                                         int* cornerCount, int maxCorners, const dtNavMeshQuery* query) const
{
    *cornerCount = 0;
    // The empty list init leaves would have the straight path read an unwritten reference.
    if (pathCount < 1)
        return kNavSuccess;
    int count = 0;
    const dtStatusCode status = query->findStraightPath(position, target, path, pathCount, cornerVerts, cornerFlags,
                                                        cornerPolys, &count, maxCorners);
    if (count == 0)
        return kNavSuccess;
    // Leading corners within 0.01 of the position on the ground plane are skipped, as they give no
    // direction to steer in: one 0.005 away has a squared distance of 0.000025, below 0.0001. An
    // off-mesh corner stays however near, since the connection has still to be taken.
    int first = 0;
    for (; first < count; ++first)
    {
        const bool offMesh = cornerFlags != nullptr && (cornerFlags[first] & kStraightPathOffMesh) != 0;
        const float dx = cornerVerts[first * 3] - position[0], dz = cornerVerts[first * 3 + 2] - position[2];
        if (offMesh || dx * dx + dz * dz > 0.0001f)
            break;
    }
    // The flag and polygon arrays are optional, but those given shift by the same amount so that
    // their indices keep matching the vertices.
    if (first > 0)
    {
        memmove(cornerVerts, cornerVerts + first * 3, sizeof(float) * 3 * size_t(count - first));
        if (cornerFlags != nullptr)
            memmove(cornerFlags, cornerFlags + first, size_t(count - first));
        if (cornerPolys != nullptr)
            memmove(cornerPolys, cornerPolys + first, sizeof(dtNavRef) * size_t(count - first));
        count -= first;
    }
    // The list ends with the first off-mesh corner, because what follows lies beyond the
    // connection. Without flags this cut cannot be made.
    if (cornerFlags != nullptr)
        for (int i = 0; i < count; ++i)
            if ((cornerFlags[i] & kStraightPathOffMesh) != 0)
            {
                count = i + 1;
                break;
            }
    *cornerCount = count;
    return kNavSuccess | (status & kNavPartialResult);
}

void dtPathCorridor::optimizePathVisibility(const float* next, float range, const dtNavMeshQuery* query,
                                            const dtQueryFilter* filter)
{
    const float dx = next[0] - position[0], dz = next[2] - position[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d < 0.01f || pathCount < 1)
        return;
    // Stretches the ray past next to about range: with d 2 and range 10 the scale is 10 / 2.01, so
    // the goal lies about 9.95 away. When d is range or more the scale is 1 and the goal is next
    // itself.
    const float scale = range / std::fmin(d + 0.01f, range);
    float goal[3];
    for (int i = 0; i < 3; ++i)
        goal[i] = position[i] + (next[i] - position[i]) * scale;
    dtNavRef visited[32];
    int count = 0;
    dtRaycastResult hit;
    query->raycast(path[0], position, goal, filter, &hit, visited, &count, 32);
    // Only a ray that got practically all the way and crossed into another polygon may replace the
    // front of the path.
    if (count > 1 && hit.t > 0.99f)
        pathCount = dtMergeCorridorStartShortcut(path, pathCount, capacity, visited, count);
}

// Casts to next exactly, without stretching the ray.
void dtPathCorridor::optimizePathVisibilitySimple(const float* next, const dtNavMeshQuery* query,
                                                  const dtQueryFilter* filter)
{
    if (pathCount < 1)
        return;
    dtNavRef visited[32];
    int count = 0;
    dtRaycastResult hit;
    query->raycast(path[0], position, next, filter, &hit, visited, &count, 32);
    if (count > 1 && hit.t > 0.99f)
        pathCount = dtMergeCorridorStartShortcut(path, pathCount, capacity, visited, count);
}

// Searches anew between the two ends within a small iteration budget and splices up to 8 polygons
// of the result into the front. Fewer than 3 polygons leave no middle to improve. The list stays
// as it is unless each step of the search reports success.
bool dtPathCorridor::optimizePathTopology(dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    if (pathCount < 3)
        return false;
    const int kMaxIterations = 8;
    const int kMaxResult = 8;
    dtNavRef result[kMaxResult];
    int count = 0;
    dtStatusCode status = query->initSlicedFindPath(path[0], path[pathCount - 1], position, target, filter);
    if (!dtStatusFailed(status))
        status = query->updateSlicedFindPath(kMaxIterations, nullptr);
    if (!dtStatusSucceed(status))
        return false;
    int length = 0;
    status = query->finalizeSlicedFindPathPartial(&length, path, pathCount);
    if (!dtStatusSucceed(status))
        return false;
    status = query->getPath(result, &count, kMaxResult);
    if (!dtStatusSucceed(status) || count < 1)
        return false;
    pathCount = dtMergeCorridorStartShortcut(path, pathCount, capacity, result, count);
    return true;
}

// Cuts the list up to and including the connection, then puts the position at its far end. For A B
// L C with connection L, previous is B, npos is 3 and C remains. The polygon before the connection
// is passed on because it tells from which side it is entered.
bool dtPathCorridor::moveOverOffmeshConnection(dtNavRef offMeshRef, float* startPos, float* endPos,
                                               const dtNavMeshQuery* query)
{
    dtNavRef previous = 0;
    int npos = -1;
    for (int i = 0; i < pathCount; ++i)
    {
        if (path[i] == offMeshRef)
        {
            npos = i + 1;
            break;
        }
        previous = path[i];
    }
    // Fails when the connection is not in the list, or is its last entry and so has no polygon to
    // land in.
    if (npos < 0 || npos >= pathCount)
        return false;
    memmove(path, path + npos, sizeof(dtNavRef) * size_t(pathCount - npos));
    pathCount -= npos;
    if (dtStatusFailed(query->getAttachedNavMesh()->getOffMeshConnectionEndPoints(previous, offMeshRef, startPos, endPos)))
        return false;
    dtVcopy(position, endPos);
    return true;
}

// A position on the portal into the corridor's second polygon stands in both polygons. Keeping the
// one the corridor leads into matters for a walk along that portal's edge: searched from the polygon
// left behind, the next step across a corner lands in that polygon's neighbour on the wrong side,
// and the corridor doubles back to the corner every step after (the agent never arrives). The same
// tolerance as the straight path's skip of a portal under its start.
void dtPathCorridor::dropStartBehindPortal(const float* pos, const dtNavMeshQuery* query)
{
    // A second entry that is not a polygon, such as an off-mesh connection, must not become the
    // start here.
    if (pathCount < 2 || dtRefKind(path[1]) != kRefKindPolygon)
        return;
    float left[3], right[3];
    if (dtStatusFailed(query->getPortalPoints(path[0], path[1], left, right)))
        return;
    float t = 0.0f;
    // Both sides are squared, so the tolerance is a distance of 0.001 on the ground plane.
    if (dtDistancePtSegSqr2D(pos, left, right, t) >= 0.001f * 0.001f)
        return;
    memmove(path, path + 1, sizeof(dtNavRef) * size_t(pathCount - 1));
    --pathCount;
}

void dtPathCorridor::movePosition(const float* newPos, const dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    const float dx = newPos[0] - position[0], dz = newPos[2] - position[2];
    // A change in height alone is not a move; the height comes from the surface.
    if (dx * dx + dz * dz == 0.0f || pathCount < 1)
        return;
    float result[3];
    dtNavRef visited[16];
    int count = 0;
    if (dtStatusFailed(query->moveAlongSurface(path[0], position, newPos, filter, result, visited, &count, 16)))
    {
        // The list and position stay as they were, only marked unusable.
        SetPathValid(false);
        return;
    }
    // The order matters: the merge makes path[0] the polygon the walk ended in, the portal check
    // may advance it by one, and only then is the height read from path[0].
    pathCount = dtMergeCorridorStartMoved(path, pathCount, capacity, visited, count);
    dropStartBehindPortal(result, query);
    float h = position[1];
    query->getPolyHeight(path[0], result, &h);
    position[0] = result[0];
    position[1] = h;
    position[2] = result[2];
}

void dtPathCorridor::moveTargetPosition(const float* newTarget, const dtNavMeshQuery* query,
                                        const dtQueryFilter* filter)
{
    if (pathCount < 1)
        return;
    float result[3];
    dtNavRef visited[16];
    int count = 0;
    if (dtStatusFailed(
            query->moveAlongSurface(path[pathCount - 1], target, newTarget, filter, result, visited, &count, 16)))
    {
        SetPathValid(false);
        return;
    }
    // After the merge the last entry is the polygon the height is sampled from. The walk may stop
    // short of newTarget, so its result becomes the target.
    pathCount = dtMergeCorridorEndMoved(path, pathCount, capacity, visited, count);
    float h = target[1];
    query->getPolyHeight(path[pathCount - 1], result, &h);
    target[0] = result[0];
    target[1] = h;
    target[2] = result[2];
}

// Accepts a new target without any walk, which holds only while it lies in the last polygon of a
// route that is not stale.
bool dtPathCorridor::updateTargetPosition(dtNavRef ref, const float* pos)
{
    if (ref != lastPoly() || isPathStale())
        return false;
    dtVcopy(target, pos);
    return true;
}

// Replaces the list and target but neither the position nor the mesh stamp; polys must begin at
// the polygon the position is in.
void dtPathCorridor::setCorridor(const float* newTarget, const dtNavMeshQuery* query, const dtNavRef* polys,
                                 int count, bool partial)
{
    if (count < 1 || capacityStep < 1)
        return;
    if (capacity < count)
    {
        // Rounds up to whole steps: count 70 with step 32 gives 101 / 32 = 3 steps, so 96. The
        // 64-bit arithmetic keeps the sum and the byte size from overflowing before the check
        // against the int limit.
        const int64_t grown = (int64_t(count) + capacityStep - 1) / capacityStep * capacityStep;
        dtNavRef* moved = grown * int64_t(sizeof(dtNavRef)) <= 0x7FFFFFFF
                              ? static_cast<dtNavRef*>(dtRealloc(path, int(grown * int64_t(sizeof(dtNavRef)))))
                              : nullptr;
        if (moved == nullptr)
        {
            // The list cannot be held: keep the one there, no longer usable.
            SetPathValid(false);
            return;
        }
        path = moved;
        capacity = int(grown);
    }
    dtVcopy(target, newTarget);
    memcpy(path, polys, sizeof(dtNavRef) * size_t(count));
    pathCount = count;
    stateFlags = uint8_t(kCorridorValid | (partial ? kCorridorPartial : 0));
    float h = newTarget[1];
    query->getPolyHeight(path[count - 1], newTarget, &h);
    target[1] = h;
}

bool dtPathCorridor::containsPolyByRef(dtNavRef ref) const
{
    for (int i = 0; i < pathCount; ++i)
        if (path[i] == ref)
            return true;
    return false;
}

// A stamp of 0 means stale whatever the mesh's stamp is; SetPathStale uses it to force a new path.
bool dtPathCorridor::isPathStale() const { return meshStamp == 0 || meshStamp != navMesh->getChangeStamp(); }

void dtPathCorridor::SetPathStale(bool stale) { meshStamp = stale ? 0 : navMesh->getChangeStamp(); }
