/*
 * Orders vertices and measures how far they lie from a segment, in the projected s and t. The
 * order and both distance functions have twins with s and t exchanged. tesedgeIntersect uses both
 * sets: it sorts the endpoints, weighs two of them by their distance from the other segment and
 * interpolates, once for s and once for t. Nothing is kept between calls, and only the output
 * vertex of tesedgeIntersect is written.
 */
#include "Runtime/Meshes/Geometry/TessGeometry.h"

#include <cmath>
#include <utility>

bool tesvertLeq(const TESSvertex* u, const TESSvertex* v)
{
    // Equal vertices pass in either argument order, so a tie never causes a swap in
    // tesedgeIntersect.
    return u->sweepS < v->sweepS || (u->sweepS == v->sweepS && u->sweepT <= v->sweepT);
}

bool testransLeq(const TESSvertex* u, const TESSvertex* v)
{
    return u->sweepT < v->sweepT || (u->sweepT == v->sweepT && u->sweepS <= v->sweepS);
}

float tesedgeEval(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w)
{
    const float gapL = v->sweepS - u->sweepS;
    const float gapR = w->sweepS - v->sweepS;
    if (gapL + gapR > 0)
    {
        // Measures from the end nearer in s, so the fraction stays at or below one half. For u (0,
        // 0), v (1, 3), w (4, 4) the gaps are 1 and 3, giving 3 - 4 * 0.25 = 2: the segment is at
        // t = 1 there and v lies 2 above it.
        if (gapL < gapR)
            return (v->sweepT - u->sweepT) + (u->sweepT - w->sweepT) * (gapL / (gapL + gapR));
        return (v->sweepT - w->sweepT) + (w->sweepT - u->sweepT) * (gapR / (gapL + gapR));
    }
    return 0;
}

float tesedgeSign(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w)
{
    const float gapL = v->sweepS - u->sweepS;
    const float gapR = w->sweepS - v->sweepS;
    // This is tesedgeEval multiplied by gapL + gapR, which saves the division. The points used
    // there give -1 * 1 + 3 * 3 = 8, which is 2 * 4.
    if (gapL + gapR > 0)
        return (v->sweepT - w->sweepT) * gapL + (v->sweepT - u->sweepT) * gapR;
    return 0;
}

float testransEval(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w)
{
    // Needs u <= v <= w in the order of testransLeq. The result is the distance along s, positive
    // when v has the greater s.
    const float gapL = v->sweepT - u->sweepT;
    const float gapR = w->sweepT - v->sweepT;
    if (gapL + gapR > 0)
    {
        if (gapL < gapR)
            return (v->sweepS - u->sweepS) + (u->sweepS - w->sweepS) * (gapL / (gapL + gapR));
        return (v->sweepS - w->sweepS) + (w->sweepS - u->sweepS) * (gapR / (gapL + gapR));
    }
    return 0;
}

float testransSign(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w)
{
    const float gapL = v->sweepT - u->sweepT;
    const float gapR = w->sweepT - v->sweepT;
    if (gapL + gapR > 0)
        return (v->sweepS - w->sweepS) * gapL + (v->sweepS - u->sweepS) * gapR;
    return 0;
}

bool tesvertCCW(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w)
{
    // Tests twice the signed area, so collinear points pass as well. (0, 0), (1, 0), (0, 1) give
    // 1.
    return (u->sweepS * (v->sweepT - w->sweepT) + v->sweepS * (w->sweepT - u->sweepT) +
            w->sweepS * (u->sweepT - v->sweepT)) >= 0;
}

float tesvertL1dist(const TESSvertex* u, const TESSvertex* v)
{
    return std::fabs(u->sweepS - v->sweepS) + std::fabs(u->sweepT - v->sweepT);
}

namespace
{
// Weighted mean of x and y that never leaves [x, y], even for tiny or negative weights.
float Interpolate(float a, float x, float b, float y)
{
    // Rounding can leave a weight slightly negative; zero keeps the result inside the range.
    a = a < 0 ? 0 : a;
    b = b < 0 ? 0 : b;
    // A small a pulls the result towards x: weights 1 and 3 between 0 and 8 give 8 * 0.25 = 2. Two
    // zero weights give the midpoint instead of dividing zero by zero.
    if (a <= b)
        return b == 0 ? (x + y) / 2 : x + (y - x) * (a / (a + b));
    return y + (x - y) * (b / (a + b));
}
} // namespace

void tesedgeIntersect(const TESSvertex* o1, const TESSvertex* d1, const TESSvertex* o2, const TESSvertex* d2,
                      TESSvertex* v)
{
    // s, found in the event order.
    {
        const TESSvertex* a1 = o1;
        const TESSvertex* b1 = d1;
        const TESSvertex* a2 = o2;
        const TESSvertex* b2 = d2;
        if (!tesvertLeq(a1, b1))
            std::swap(a1, b1);
        if (!tesvertLeq(a2, b2))
            std::swap(a2, b2);
        // With each segment running forward and the one that starts first named 1, only the three
        // arrangements below remain.
        if (!tesvertLeq(a1, a2))
        {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        if (!tesvertLeq(a2, b1))
        {
            // Segment 1 ends before segment 2 starts, so there is no overlap, and the middle of
            // the gap is taken.
            v->sweepS = (a2->sweepS + b1->sweepS) / 2;
        }
        else if (tesvertLeq(b1, b2))
        {
            // The order is a1, a2, b1, b2, and at a crossing both distances have the same sign.
            // For (0, 0)-(4, 4) and (1, 3)-(5, -1), z1 is 2 and z2 is 4, so s = 1 + 3 * 2 / 6 = 2.
            float z1 = tesedgeEval(a1, a2, b1);
            float z2 = tesedgeEval(a2, b1, b2);
            if (z1 + z2 < 0)
            {
                // Interpolate turns negative weights into zero, so two negative distances would
                // otherwise give a plain midpoint.
                z1 = -z1;
                z2 = -z2;
            }
            v->sweepS = Interpolate(z1, a2->sweepS, z2, b1->sweepS);
        }
        else
        {
            // Segment 2 lies within the span of segment 1, so both its ends are measured against
            // segment 1. They fall on opposite sides at a crossing, hence the one negation. Both
            // values carry the same scale, which cancels in the ratio.
            float z1 = tesedgeSign(a1, a2, b1);
            float z2 = -tesedgeSign(a1, b2, b1);
            if (z1 + z2 < 0)
            {
                z1 = -z1;
                z2 = -z2;
            }
            v->sweepS = Interpolate(z1, a2->sweepS, z2, b2->sweepS);
        }
    }
    // t, the same in the transposed order.
    {
        // Starts again from the arguments, because the endpoints may sort differently by t.
        const TESSvertex* a1 = o1;
        const TESSvertex* b1 = d1;
        const TESSvertex* a2 = o2;
        const TESSvertex* b2 = d2;
        if (!testransLeq(a1, b1))
            std::swap(a1, b1);
        if (!testransLeq(a2, b2))
            std::swap(a2, b2);
        if (!testransLeq(a1, a2))
        {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        if (!testransLeq(a2, b1))
        {
            v->sweepT = (a2->sweepT + b1->sweepT) / 2;
        }
        else if (testransLeq(b1, b2))
        {
            float z1 = testransEval(a1, a2, b1);
            float z2 = testransEval(a2, b1, b2);
            if (z1 + z2 < 0)
            {
                z1 = -z1;
                z2 = -z2;
            }
            v->sweepT = Interpolate(z1, a2->sweepT, z2, b1->sweepT);
        }
        else
        {
            float z1 = testransSign(a1, a2, b1);
            float z2 = -testransSign(a1, b2, b1);
            if (z1 + z2 < 0)
            {
                z1 = -z1;
                z2 = -z2;
            }
            v->sweepT = Interpolate(z1, a2->sweepT, z2, b2->sweepT);
        }
    }
}
