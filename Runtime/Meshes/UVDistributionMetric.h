#pragma once
// How much surface one unit of texture-coordinate area covers on a mesh, for tools built on the
// engine: a robust ratio of world-space to UV-space triangle area that ignores degenerate, sliver and
// tiny triangles and leans towards the larger ratios. Main thread (reads the mesh).
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"

class Mesh;

// transform may be null. 1 (or GetDefaultMetric of the transform) when no triangle gives a ratio.
float ApproximateUVDistribution(const Matrix4x4f* transform, Mesh& mesh, const Vector2f& uvScale, float minUVArea,
                                int uvChannel);
float ApproximateUVDistribution(Mesh& mesh, int uvChannel);
// The squared product of the lengths of the first three columns (over their first three rows).
float GetDefaultMetric(const Matrix4x4f& transform);
// The largest squared world-to-UV length ratio over the triangle's edges; edges shorter than 0.001 in
// either space give 0. The two floats are not used.
float EvalTriUVUsingEdgeLen(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector2f& uv0,
                            const Vector2f& uv1, const Vector2f& uv2, float, float);
// qsort comparison of floats, ascending.
int SortFloatArrayFunction(const void* a, const void* b);
