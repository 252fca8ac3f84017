#pragma once
// Carve hulls: the convex region an obstacle takes out of the navigation surface, its outline grown
// sideways by the agents' radius and reaching the agents' height below it. Planes are half spaces
// n . p + d <= 0 (DynamicMesh::Plane), written relative to an origin (a tile's centre). Free
// functions without state, safe on any thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/DynamicMesh.h"

struct NavMeshCarveData;

enum
{
    kCarveShapeCapsule = 0,
    kCarveShapeBox = 1
};

// False, with the hull empty, when the grown outline has 2 points or fewer.
bool CalculateBoxHull(DynamicMesh::Hull& hull, const NavMeshCarveData& data, const Vector3f& origin, float height,
                      float radius);
bool CalculateCapsuleHull(DynamicMesh::Hull& hull, const NavMeshCarveData& data, const Vector3f& origin, float height,
                          float radius);
// Side planes of the grown x-z outline of the points, the bottom and top planes along the obstacle's
// up direction, and for a tilted obstacle a horizontal floor and ceiling from its world bounds.
bool CalculateCarveHullFromPoints(DynamicMesh::Hull& hull, const NavMeshCarveData& data, const Vector3f& origin,
                                  float height, float radius, const Vector3f* points, int count);
// The hull (origin zero) as line segments, two positions each, appended to out; nothing for a shape
// that is neither box nor capsule or gives no hull.
void CalculateHullWireMesh(dynamic_array<Vector3f>& out, const NavMeshCarveData& data, float height, float radius);
// -1: the polygon lies wholly behind or on the plane, 1: wholly in front (out untouched either way);
// 0: out holds the part behind. in has 1 to 32 vertices and is not out.
int SplitPolyByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& in, const DynamicMesh::Plane& plane);
// Removes, in place, the points of a closed polyline closer than tolerance to the segment between
// their neighbours.
void SimplifyPolyline(dynamic_array<Vector2f>& points, float tolerance);
