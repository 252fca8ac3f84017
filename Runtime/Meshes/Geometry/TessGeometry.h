#pragma once
// Predicates of the tessellator's sweep on the vertices' projected (s, t) coordinates.
#include "Runtime/Meshes/Geometry/TessMesh.h"

// Event order: s first, then t.
bool tesvertLeq(const TESSvertex* u, const TESSvertex* v);
// The transposed order: t first, then s.
bool testransLeq(const TESSvertex* u, const TESSvertex* v);
// For u <= v <= w: the signed vertical distance from the segment u-w to v (0 for a vertical one).
float tesedgeEval(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w);
// A cheaper value with the sign of tesedgeEval.
float tesedgeSign(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w);
float testransEval(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w);
float testransSign(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w);
bool tesvertCCW(const TESSvertex* u, const TESSvertex* v, const TESSvertex* w);
// The crossing of segments o1-d1 and o2-d2, within both segments' bounding boxes; writes sweepS
// and sweepT of v.
void tesedgeIntersect(const TESSvertex* o1, const TESSvertex* d1, const TESSvertex* o2, const TESSvertex* d2,
                      TESSvertex* v);
float tesvertL1dist(const TESSvertex* u, const TESSvertex* v);

inline bool tesvertEq(const TESSvertex* u, const TESSvertex* v)
{
    return u->sweepS == v->sweepS && u->sweepT == v->sweepT;
}
inline bool tesedgeGoesLeft(const TESShalfEdge* e)
{
    return tesvertLeq(Dst(e), e->origin);
}
inline bool tesedgeGoesRight(const TESShalfEdge* e)
{
    return tesvertLeq(e->origin, Dst(e));
}
