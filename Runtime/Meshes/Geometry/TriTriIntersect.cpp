/*
 * Decides whether two triangles in space meet and, when they cross, along which segment. Each
 * triangle is first tested against the other's plane, and a triangle wholly on one side ends the
 * test. Otherwise each triangle cuts the line shared by both planes in an interval, and the
 * triangles meet where the two intervals overlap. Triangles in one plane have no such line and go
 * to a two-dimensional test of edges and containment. The functions share no state.
 */
#include "Runtime/Meshes/Geometry/TriTriIntersect.h"

#include <cmath>
#include <utility>

namespace
{
const double kEpsilon = 0.000001;

inline void Cross(float dest[3], const float a[3], const float b[3])
{
    dest[0] = a[1] * b[2] - a[2] * b[1];
    dest[1] = a[2] * b[0] - a[0] * b[2];
    dest[2] = a[0] * b[1] - a[1] * b[0];
}
inline float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void Sub(float dest[3], const float a[3], const float b[3])
{
    dest[0] = a[0] - b[0];
    dest[1] = a[1] - b[1];
    dest[2] = a[2] - b[2];
}
// Makes tiny distances exactly 0, so that the sign products later treat the vertex as lying on the
// plane. The normals are not normalised, so the compared value is the distance times twice the
// triangle's area.
inline void Snap(float& d)
{
    if (std::fabs(static_cast<double>(d)) < kEpsilon)
        d = 0.0F;
}

// Franklin Antonio's segment test of edge (v0, v1) against (u0, u1) in the kept coordinates i0, i1.
bool EdgeEdge(const float v0[3], const float ax, const float ay, const float u0[3], const float u1[3], int i0, int i1)
{
    const float bx = u0[i0] - u1[i0];
    const float by = u0[i1] - u1[i1];
    const float cx = v0[i0] - u0[i0];
    const float cy = v0[i1] - u0[i1];
    // The crossing lies at d / f along the first edge and e / f along the second, and both must be
    // within 0 to 1. Comparing d and e with f, by its sign, avoids the division; parallel edges
    // give f = 0 and count as no hit. For the edge (0,0)-(2,0) against (1,-1)-(1,1), f = 4, d = 2
    // and e = 2: they cross halfway along both.
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0 && d >= 0 && d <= f) || (f < 0 && d <= 0 && d >= f))
    {
        const float e = ax * cy - ay * cx;
        if (f > 0)
            return e >= 0 && e <= f;
        return e <= 0 && e >= f;
    }
    return false;
}

bool EdgeAgainstTriEdges(const float v0[3], const float v1[3], const float u0[3], const float u1[3], const float u2[3],
                         int i0, int i1)
{
    // The direction of edge (v0, v1) is the same for all three tests, so it is computed once.
    const float ax = v1[i0] - v0[i0];
    const float ay = v1[i1] - v0[i1];
    return EdgeEdge(v0, ax, ay, u0, u1, i0, i1) || EdgeEdge(v0, ax, ay, u1, u2, i0, i1) ||
           EdgeEdge(v0, ax, ay, u2, u0, i0, i1);
}

// Puts the point into the line equation of each edge and asks for three results of the same sign,
// which works for either winding. A point exactly on an edge gives 0 and is not inside; the edge
// tests that run before this one accept contact at the border.
bool PointInTri(const float v0[3], const float u0[3], const float u1[3], const float u2[3], int i0, int i1)
{
    float a = u1[i1] - u0[i1];
    float b = -(u1[i0] - u0[i0]);
    float c = -a * u0[i0] - b * u0[i1];
    const float d0 = a * v0[i0] + b * v0[i1] + c;
    a = u2[i1] - u1[i1];
    b = -(u2[i0] - u1[i0]);
    c = -a * u1[i0] - b * u1[i1];
    const float d1 = a * v0[i0] + b * v0[i1] + c;
    a = u0[i1] - u2[i1];
    b = -(u0[i0] - u2[i0]);
    c = -a * u2[i0] - b * u2[i1];
    const float d2 = a * v0[i0] + b * v0[i1] + c;
    return d0 * d1 > 0.0F && d0 * d2 > 0.0F;
}

int CoplanarTriTri(const float n[3], const float v0[3], const float v1[3], const float v2[3], const float u0[3],
                   const float u1[3], const float u2[3])
{
    // Drops the axis along which the normal is longest, which keeps the projected triangles as
    // large as possible. A normal of (0, 0, 1) keeps x and y; one of (5, 1, 2) keeps y and z.
    const float a0 = std::fabs(n[0]), a1 = std::fabs(n[1]), a2 = std::fabs(n[2]);
    int i0, i1;
    if (a0 > a1)
    {
        if (a0 > a2)
        {
            i0 = 1;
            i1 = 2;
        }
        else
        {
            i0 = 0;
            i1 = 1;
        }
    }
    else if (a2 > a1)
    {
        i0 = 0;
        i1 = 1;
    }
    else
    {
        i0 = 0;
        i1 = 2;
    }
    if (EdgeAgainstTriEdges(v0, v1, u0, u1, u2, i0, i1) || EdgeAgainstTriEdges(v1, v2, u0, u1, u2, i0, i1) ||
        EdgeAgainstTriEdges(v2, v0, u0, u1, u2, i0, i1))
        return 1;
    // With no edges crossing, the triangles are either apart or one lies inside the other, so one
    // vertex of each is enough to tell.
    if (PointInTri(v0, u0, u1, u2, i0, i1) || PointInTri(u0, v0, v1, v2, i0, i1))
        return 1;
    return 0;
}

// One interval end: a + (b - a) * t with its point A + (B - A) * t, t = dA / (dA - dB).
void IntervalEnds(const float a[3], const float b[3], const float c[3], float va, float vb, float vc, float da,
                  float db, float dc, float* isect0, float* isect1, float p0[3], float p1[3])
{
    // Vertex a is the one apart from b and c, so the edges a-b and a-c reach the plane. Distances
    // of 1 at a and -1 at b give t = 1 / 2, the middle of the edge.
    float t = da / (da - db);
    *isect0 = va + (vb - va) * t;
    for (int k = 0; k < 3; ++k)
        p0[k] = a[k] + (b[k] - a[k]) * t;
    t = da / (da - dc);
    *isect1 = va + (vc - va) * t;
    for (int k = 0; k < 3; ++k)
        p1[k] = a[k] + (c[k] - a[k]) * t;
}

inline void Copy(float dest[3], const float src[3])
{
    dest[0] = src[0];
    dest[1] = src[1];
    dest[2] = src[2];
}
} // namespace

int compute_intervals_isectline(const float P0[3], const float P1[3], const float P2[3], float VV0, float VV1,
                                float VV2, float D0, float D1, float D2, float D0D1, float D0D2, float* isect0,
                                float* isect1, float isectpoint0[3], float isectpoint1[3])
{
    // Picks the vertex that is alone on its side of the plane, so that no division in IntervalEnds
    // is by 0. Equal signs at P0 and P1 leave P2 alone: distances 1, 2, -1 give t = 1/2 and 1/3
    // from P2. The later branches deal with vertices on the plane; distances 0, 0, 4 end in the
    // last one with t = 1 for both ends, which are P0 and P1. The caller must already have ruled
    // out three distances of one sign, since the ends would then lie off the edges.
    if (D0D1 > 0.0F)
        IntervalEnds(P2, P0, P1, VV2, VV0, VV1, D2, D0, D1, isect0, isect1, isectpoint0, isectpoint1);
    else if (D0D2 > 0.0F)
        IntervalEnds(P1, P0, P2, VV1, VV0, VV2, D1, D0, D2, isect0, isect1, isectpoint0, isectpoint1);
    else if (D1 * D2 > 0.0F || D0 != 0.0F)
        IntervalEnds(P0, P1, P2, VV0, VV1, VV2, D0, D1, D2, isect0, isect1, isectpoint0, isectpoint1);
    else if (D1 != 0.0F)
        IntervalEnds(P1, P0, P2, VV1, VV0, VV2, D1, D0, D2, isect0, isect1, isectpoint0, isectpoint1);
    else if (D2 != 0.0F)
        IntervalEnds(P2, P0, P1, VV2, VV0, VV1, D2, D0, D1, isect0, isect1, isectpoint0, isectpoint1);
    else
        return 1;
    return 0;
}

int tri_tri_intersect_with_isectline(const float V0[3], const float V1[3], const float V2[3], const float U0[3],
                                     const float U1[3], const float U2[3], int* coplanar, float isectpt1[3],
                                     float isectpt2[3])
{
    *coplanar = 0;
    float e1[3], e2[3], n1[3], n2[3];
    Sub(e1, V1, V0);
    Sub(e2, V2, V0);
    Cross(n1, e1, e2);
    // The plane of the first triangle is n1 * X + d1 = 0, so putting in a vertex of the other
    // triangle gives its signed, unscaled distance.
    const float d1 = -Dot(n1, V0);
    float du0 = Dot(n1, U0) + d1, du1 = Dot(n1, U1) + d1, du2 = Dot(n1, U2) + d1;
    Snap(du0);
    Snap(du1);
    Snap(du2);
    const float du0du1 = du0 * du1, du0du2 = du0 * du2;
    // Both products above 0 mean that all three vertices are strictly on one side. A vertex on the
    // plane makes a product 0 and keeps the test going.
    if (du0du1 > 0.0F && du0du2 > 0.0F)
        return 0;

    Sub(e1, U1, U0);
    Sub(e2, U2, U0);
    Cross(n2, e1, e2);
    const float d2 = -Dot(n2, U0);
    float dv0 = Dot(n2, V0) + d2, dv1 = Dot(n2, V1) + d2, dv2 = Dot(n2, V2) + d2;
    Snap(dv0);
    Snap(dv1);
    Snap(dv2);
    const float dv0dv1 = dv0 * dv1, dv0dv2 = dv0 * dv2;
    if (dv0dv1 > 0.0F && dv0dv2 > 0.0F)
        return 0;

    float dir[3];
    Cross(dir, n1, n2);
    // The line runs along dir. Projecting onto the axis where dir is longest keeps the order of
    // points along the line and needs only one coordinate of each vertex.
    float maxc = std::fabs(dir[0]);
    int index = 0;
    const float b = std::fabs(dir[1]), c = std::fabs(dir[2]);
    if (b > maxc)
    {
        maxc = b;
        index = 1;
    }
    if (c > maxc)
        index = 2;
    const float vp0 = V0[index], vp1 = V1[index], vp2 = V2[index];
    const float up0 = U0[index], up1 = U1[index], up2 = U2[index];

    float isect1[2], isect2[2], isectpointA1[3], isectpointA2[3], isectpointB1[3], isectpointB2[3];
    if (compute_intervals_isectline(V0, V1, V2, vp0, vp1, vp2, dv0, dv1, dv2, dv0dv1, dv0dv2, &isect1[0], &isect1[1],
                                    isectpointA1, isectpointA2))
    {
        *coplanar = 1;
        // All three distances are 0, so the triangles lie in one plane and there is no line to
        // compare on.
        return CoplanarTriTri(n1, V0, V1, V2, U0, U1, U2);
    }
    compute_intervals_isectline(U0, U1, U2, up0, up1, up2, du0, du1, du2, du0du1, du0du2, &isect2[0], &isect2[1],
                                isectpointB1, isectpointB2);

    // The ends come in no fixed order. They are sorted by value, and the flags let the 3D points
    // be put in the same order further down.
    bool swapped1 = false, swapped2 = false;
    if (isect1[0] > isect1[1])
    {
        std::swap(isect1[0], isect1[1]);
        swapped1 = true;
    }
    if (isect2[0] > isect2[1])
    {
        std::swap(isect2[0], isect2[1]);
        swapped2 = true;
    }
    // Intervals that share just one value still count as meeting.
    if (isect1[1] < isect2[0] || isect2[1] < isect1[0])
        return 0;

    // Interval ends with their 3D points, in ascending order.
    const float* a0 = swapped1 ? isectpointA2 : isectpointA1;
    const float* a1 = swapped1 ? isectpointA1 : isectpointA2;
    const float* b0 = swapped2 ? isectpointB2 : isectpointB1;
    const float* b1 = swapped2 ? isectpointB1 : isectpointB2;
    // The common segment runs from the larger start to the smaller end. Intervals 1 to 5 and 3 to
    // 8 give 3 to 5: the start comes from the second triangle and the end from the first.
    if (isect2[0] < isect1[0])
    {
        Copy(isectpt1, a0);
        Copy(isectpt2, isect2[1] < isect1[1] ? b1 : a1);
    }
    else
    {
        Copy(isectpt1, b0);
        Copy(isectpt2, isect2[1] > isect1[1] ? a1 : b1);
    }
    return 1;
}
