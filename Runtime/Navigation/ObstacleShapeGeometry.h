#pragma once
// Obstacle shapes cut to a height slab: avoidance sees boxes and capsules only where they meet the
// agent's height, as a convex hull in x-z or a segment with a radius. Points are (x, z) pairs. Pure
// functions on caller-sized arrays, no allocation.

#include <cstdint>

// Points are ordered by x, then by z.
bool CompareVertices(const float* a, const float* b);
// The convex hull of count points in x-z, clockwise (the inside on the right of each edge), without
// collinear points; sorts points in place. hull holds 2 × count points. One point gives none.
int CalculateConvexHull(float* hull, float* points, int count);
// The x-z points of the part of a box (8 corners, bit 0 / 1 / 2 for the positive end of its first /
// second / third axis) between yMin and yMax: corners strictly inside and the crossings of its 12
// edges with both planes. points holds 24 pairs; returns how many were written.
int CalculatePointsFromClippedBox(float* points, const float* corners, float yMin, float yMax);
// The hull of the clipped box, each point written as (x, yMin, z): at most 12 points (out holds 36
// floats). Returns the hull size, 0 when the box misses the slab.
int CalculateClippedBoxConvexHull(float* out, const float* corners, float yMin, float yMax);
// The hull of the clipped box; vertices (pairs) and, per hull edge p -> p + 1, that edge moved
// outward by radius (start x, z, end x, z). Fewer than 3 hull points return 0.
int CalculateExpandedClippedBoxConvexHull(float* edges, float* vertices, const float* corners, float yMin, float yMax,
                                          float radius);
// The part of a capsule (radius the larger of extents x and z, half length extents.y less it along
// axis) within the slab: 0, 1 or 2 points in x-z and the radius of its cut.
int CalculateClippedCapsule(float* points, float* radius, const float* center, const float* extents, const float* axis,
                            float yMin, float yMax);
// The 8 corners of an oriented box (bit 0 / 1 / 2 of the index for the positive end of axis x / y / z).
void CalculateOrientedBoxCorners(float* corners, const float* center, const float* extents, const float* axisX,
                                 const float* axisY, const float* axisZ);
// Whether an upright cylinder (x-z centre position, radius, spanning yMin ... yMax) overlaps the box
// given by its corners, and by how much in x-z (*penetration: the radius less the signed distance from
// the centre to the box's cut in the slab, positive on overlap).
bool AlignedCylinderOverlapsOrientedBox(float* penetration, const float* corners, const float* position, float radius,
                                        float yMin, float yMax);
// The same against a capsule (extents and axis as CalculateClippedCapsule).
bool AlignedCylinderOverlapsOrientedCapsule(float* penetration, const float* center, const float* extents,
                                            const float* axis, const float* position, float radius, float yMin,
                                            float yMax);

// A capsule's radius (the larger of extents x and z) and the half length of its inner segment
// (extents.y less the radius, never below 0).
void FitCapsuleToExtents(float* radius, float* halfLength, const float* extents);
// Half sizes along the world axes of a capsule standing along axisY (the other axes do not matter)
// and of an oriented box.
void CalcCapsuleWorldExtents(float* out, const float* extents, const float* axisX, const float* axisY,
                             const float* axisZ);
void CalcCapsuleWorldExtents(float* out, const float* extents, const float* axisY);
void CalcBoxWorldExtents(float* out, const float* extents, const float* axisX, const float* axisY, const float* axisZ);
// The 12 box edges as corner index pairs (first[i], second[i]): the four of the face at the negative
// end of the third axis, the four at its positive end, then the four along it.
void GetBoxEdgeVertices(const uint8_t** first, const uint8_t** second);
// Whether a circle (x-z centre) overlaps a clockwise convex hull of count points, and how deep: from
// outside the radius less the distance to the hull, from inside the distance to the edge facing the
// centre (seen from the hull's average point) plus the radius.
bool CircleHullOverlap(float* depth, const float* hull, int count, const float* center, float radius);
