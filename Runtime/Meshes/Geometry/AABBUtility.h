#pragma once
// Operations on the two box forms: containment, moving a box into another space and the box
// around a set of points. Pure functions on plain values, safe on any thread; none allocates or
// logs, and degenerate input gives a defined box (see each function).
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class GameObject;
class Matrix4x4f;

// Whether inner lies within outer; touching faces count as contained.
bool IsContainedInAABB(const AABB& inner, const AABB& outer);

// The box enclosing box rotated by rotation and then moved by position.
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
// The box enclosing box under the matrix's affine part (its bottom row is never read). This is the
// per-renderer update path: absolute matrix entries, no corner enumeration.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& result);
// The box enclosing the 8 transformed corners (the affine part of m, as above).
void TransformAABBSlow(const AABB& box, const Matrix4x4f& m, AABB& result);
void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& result);
// The box enclosing box in the local space of position and rotation.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);

// The box around the points transformed by m. No points (or null) gives the unbounded box:
// centre 0, extent +inf.
AABB CalculateAABBFromPositionArray(const Matrix4x4f& m, const Vector3f* points, uint32_t count);

// Bounds of the game object's renderer (its first component deriving from Renderer; children and
// other components are not looked at). A box whose extent is exactly zero on all three axes (-0
// included, NaN not) counts as no bounds: the world and local forms then give AABB::zero and false.
bool CalculateWorldAABB(GameObject& go, AABB& result);
AABB CalculateWorldAABB(GameObject& go);
// The renderer's local box in the game object's local space (the two spaces differ when the
// renderer draws with another matrix than its transform's, as static batches do).
bool CalculateLocalAABB(const GameObject& go, AABB& result);
// The 8 corners of the renderer's bounds in world space, in AABB corner order; without a renderer
// nothing is written. The corners are written also when the result is false (zero extent).
bool CalculateAABBCornerVertices(GameObject& go, Vector3f outVertices[8]);
