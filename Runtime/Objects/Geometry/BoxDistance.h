#pragma once
// How far a point lies from an axis-aligned box (centre and non-negative extent). A point on a face
// counts as inside. Pure functions.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

// The point of the box nearest to point and the squared distance between the two; a point inside
// the box (or on its surface) is returned unchanged with distance 0.
void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
float CalculateSqrDistance(const Vector3f& point, const AABB& box);
