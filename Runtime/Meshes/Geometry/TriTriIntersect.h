#pragma once
// Triangle-triangle intersection by interval overlap on the line where the two planes meet, with
// the segment along which crossing triangles meet. Pure functions, safe on any thread.

// Vertices are three floats each. Returns 1 when the triangles intersect, else 0. coplanar is
// written on every call (1 when both lie in one plane). isectpt1 and isectpt2 are written only
// when the result is 1 and the triangles are not coplanar. Plane distances below 1e-6 count as 0.
int tri_tri_intersect_with_isectline(const float V0[3], const float V1[3], const float V2[3], const float U0[3],
                                     const float U1[3], const float U2[3], int* coplanar, float isectpt1[3],
                                     float isectpt2[3]);

// The interval of one triangle (P0, P1, P2) on the line: vv are the vertices' projections, D their
// signed distances to the other plane. Returns 1 (nothing written) when all three distances are 0.
int compute_intervals_isectline(const float P0[3], const float P1[3], const float P2[3], float VV0, float VV1,
                                float VV2, float D0, float D1, float D2, float D0D1, float D0D2, float* isect0,
                                float* isect1, float isectpoint0[3], float isectpoint1[3]);
