/*
 * Forwards navigation memory requests to installed hooks and answers geometry questions about
 * points, segments, triangles, polygons and boxes. The five hook pointers are the only state; the
 * geometry routines work purely from their arguments and write results through references or
 * caller arrays. Loops over polygon edges let j trail i, so an edge runs from vertex j to vertex
 * i, the first pass handles the closing edge, and per-edge results are indexed by the starting
 * vertex j. dtPointInPolygon and dtIntersectSegmentPoly2D expect convex polygons of the same
 * winding.
 */
#include "Runtime/Navigation/NavMeshCommon.h"

#include <cmath>

namespace
{
dtAllocFunc sAllocFunc = nullptr;
dtFreeFunc sFreeFunc = nullptr;
dtAllocFunc sAllocTempFunc = nullptr;
dtFreeFunc sFreeTempFunc = nullptr;
dtReallocFunc sReallocFunc = nullptr;

inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Sub(float* out, const float* a, const float* b)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void Mad(float* out, const float* a, const float* d, float s)
{
    out[0] = a[0] + d[0] * s;
    out[1] = a[1] + d[1] * s;
    out[2] = a[2] + d[2] * s;
}
} // namespace

void dtAllocSetCustom(dtAllocFunc alloc, dtFreeFunc free, dtAllocFunc allocTemp, dtFreeFunc freeTemp,
                      dtReallocFunc realloc)
{
    // Replaces all five hooks together without locking. A block is released by the hook installed
    // at that moment, not the one current when it was allocated, so hooks must not change while
    // blocks are alive.
    sAllocFunc = alloc;
    sFreeFunc = free;
    sAllocTempFunc = allocTemp;
    sFreeTempFunc = freeTemp;
    sReallocFunc = realloc;
}

void* dtAlloc(int size) { return sAllocFunc(size); }
void* dtRealloc(void* pointer, int size) { return sReallocFunc(pointer, size); }
// Null is passed on to the hook: NavMeshCarving::Clear frees results without testing their data,
// so the installed function has to accept it.
void dtFree(void* pointer) { sFreeFunc(pointer); }
void* dtAllocTemp(int size) { return sAllocTempFunc(size); }
void dtFreeTemp(void* pointer) { sFreeTempFunc(pointer); }

bool dtVequal(const float* p, const float* q)
{
    const float threshold = (1.0f / 16384.0f) * (1.0f / 16384.0f);
    return dtVdistSqr(p, q) < threshold;
}

// Finds which region of the triangle p projects to, in full 3D: corners and edges are ruled out in
// turn, each with an early return, and the face comes last. Later tests reuse the dot products of
// earlier ones.
void dtClosestPtPointTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    float ab[3], ac[3], ap[3];
    Sub(ab, b, a);
    Sub(ac, c, a);
    Sub(ap, p, a);
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        dtVcopy(closest, a);
        return;
    }
    float bp[3];
    Sub(bp, p, b);
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        dtVcopy(closest, b);
        return;
    }
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        // d1 - d3 equals ab's squared length, so the ratio is the fraction along ab. With ab 4
        // long and p 1 along it, d1 = 4 and d3 = -12 give 4 / 16 = 0.25.
        Mad(closest, a, ab, d1 / (d1 - d3));
        return;
    }
    float cp[3];
    Sub(cp, p, c);
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        dtVcopy(closest, c);
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        Mad(closest, a, ac, d2 / (d2 - d6));
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        float bc[3];
        Sub(bc, c, b);
        Mad(closest, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return;
    }
    const float s = 1.0f / (va + vb + vc);
    for (int i = 0; i < 3; ++i)
        closest[i] = a[i] + ab[i] * vb * s + ac[i] * vc * s;
}

// Solves for p in x-z as a + u * (c - a) + v * (b - a), then applies the same weights to the
// heights; p's own y has no effect. With heights a = 1, b = 1, c = 5 and u = 0.5, v = 0.25, height
// is 3. On false, height is left untouched.
bool dtClosestHeightPointTriangle(const float* p, const float* a, const float* b, const float* c, float& height)
{
    float v0[3], v1[3], v2[3];
    Sub(v0, c, a);
    Sub(v1, b, a);
    Sub(v2, p, a);
    const float dot00 = v0[0] * v0[0] + v0[2] * v0[2];
    const float dot01 = v0[0] * v1[0] + v0[2] * v1[2];
    const float dot02 = v0[0] * v2[0] + v0[2] * v2[2];
    const float dot11 = v1[0] * v1[0] + v1[2] * v1[2];
    const float dot12 = v1[0] * v2[0] + v1[2] * v2[2];
    const float denominator = dot00 * dot11 - dot01 * dot01;
    if (denominator == 0.0f)
        return false;
    const float u = (dot11 * dot02 - dot01 * dot12) / denominator;
    const float v = (dot00 * dot12 - dot01 * dot02) / denominator;
    // The slack keeps a point on an edge shared by two triangles from being rejected by both
    // through rounding.
    const float eps = 0.0001f;
    if (u >= -eps && v >= -eps && (u + v) <= 1.0f + eps)
    {
        height = a[1] + v0[1] * u + v1[1] * v;
        return true;
    }
    return false;
}

// Clips the segment against each edge's line, narrowing tmin..tmax. Crossing x from -1 to 3 over a
// square spanning 0 to 2 gives 0.25 and 0.75. An edge stays -1 when that end of the segment needs
// no clipping. On false the outputs may be partly updated.
bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, int count, float& tmin,
                              float& tmax, int& entryEdge, int& exitEdge)
{
    tmin = 0.0f;
    tmax = 1.0f;
    entryEdge = -1;
    exitEdge = -1;
    float dir[3];
    Sub(dir, p1, p0);
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        float edge[3], diff[3];
        Sub(edge, &verts[i * 3], &verts[j * 3]);
        Sub(diff, p0, &verts[j * 3]);
        // n is p0's side of the edge, negative outside, and it changes by -d over the segment:
        // negative d means entering, positive d leaving.
        const float n = edge[2] * diff[0] - edge[0] * diff[2];
        const float d = dir[2] * edge[0] - dir[0] * edge[2];
        if (std::fabs(d) < 1e-8f)
        {
            // Parallel to this edge: the whole segment is on one side, so outside here means no
            // hit at all.
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        if (d < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                entryEdge = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else
        {
            if (t < tmax)
            {
                tmax = t;
                exitEdge = j;
                if (tmax < tmin)
                    return false;
            }
        }
    }
    return true;
}

float dtDistancePtSegSqr(const float* point, const float* p, const float* q, float& t)
{
    float pq[3], dp[3];
    Sub(pq, q, p);
    Sub(dp, point, p);
    const float d = Dot(pq, pq);
    t = 0.0f;
    if (d != 0.0f)
    {
        t = Dot(pq, dp) / d;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        for (int i = 0; i < 3; ++i)
            dp[i] = p[i] + t * pq[i] - point[i];
    }
    return Dot(dp, dp);
}

bool dtPointInPolygon(const float* point, const float* verts, int count)
{
    if (count <= 0)
        return true;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // Strict comparison, so points on the outline count as inside.
        if ((point[2] - vj[2]) * (vi[0] - vj[0]) > (point[0] - vj[0]) * (vi[2] - vj[2]))
            return false;
    }
    return true;
}

bool dtDistancePtPolyEdgesSqr(const float* point, const float* verts, int count, float* distances, float* parameters)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // Even-odd crossing test, independent of winding. The one-sided comparison counts a vertex
        // level with the point once, and guarantees a nonzero divisor.
        if (((vi[2] > point[2]) != (vj[2] > point[2])) &&
            (point[0] < (vj[0] - vi[0]) * (point[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        distances[j] = dtDistancePtSegSqr2D(point, vj, vi, parameters[j]);
    }
    return inside;
}

namespace
{
// Needs at least one vertex. The axis is not normalized, so the range is scaled by its length.
void ProjectPoly(const float* axis, const float* poly, int count, float& rmin, float& rmax)
{
    rmin = rmax = axis[0] * poly[0] + axis[2] * poly[2];
    for (int i = 1; i < count; ++i)
    {
        const float d = axis[0] * poly[i * 3] + axis[2] * poly[i * 3 + 2];
        rmin = d < rmin ? d : rmin;
        rmax = d > rmax ? d : rmax;
    }
}

bool SeparatedOnEdges(const float* a, int countA, const float* b, int countB)
{
    for (int i = 0, j = countA - 1; i < countA; j = i++)
    {
        const float* va = &a[j * 3];
        const float* vb = &a[i * 3];
        const float n[3] = {vb[2] - va[2], 0.0f, -(vb[0] - va[0])};
        float amin, amax, bmin, bmax;
        ProjectPoly(n, a, countA, amin, amax);
        ProjectPoly(n, b, countB, bmin, bmax);
        // Ranges that merely touch count as separated, so neighbours sharing an edge do not
        // overlap. The slack is in units scaled by the edge's length.
        if (amin + 0.0001f > bmax || amax - 0.0001f < bmin)
            return true;
    }
    return false;
}
} // namespace

// Convex polygons are disjoint exactly when an edge normal of either one separates them, hence
// both passes.
bool dtOverlapPolyPoly2D(const float* a, int countA, const float* b, int countB)
{
    return !SeparatedOnEdges(a, countA, b, countB) && !SeparatedOnEdges(b, countB, a, countA);
}

// A maximum face counts as outside and a minimum face as inside. Beyond both maxima the code is 1
// + 2 = 3, giving side 1; within the box's x-z extent the result is 255.
uint8_t classifyPoint(const float* point, const float* boxMin, const float* boxMax)
{
    int code = 0;
    code |= point[0] >= boxMax[0] ? 1 : 0;
    code |= point[2] >= boxMax[2] ? 2 : 0;
    code |= point[0] < boxMin[0] ? 4 : 0;
    code |= point[2] < boxMin[2] ? 8 : 0;
    static const uint8_t kSides[12] = {0, 2, 1, 4, 255, 3, 255, 6, 7, 255, 255, 5};
    return code >= 1 && code <= 12 ? kSides[code - 1] : 255;
}

// Clamps the point to the box on all three axes, so a point inside gives 0. Offsets of 3, 0 and 4
// give 5.
float dtDistancePtAABB(const float* point, const float* boxMin, const float* boxMax)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float c = point[i] < boxMin[i] ? boxMin[i] : point[i] > boxMax[i] ? boxMax[i] : point[i];
        sum += (c - point[i]) * (c - point[i]);
    }
    return std::sqrt(sum);
}
