#pragma once
// Per-vertex tangent frames of an indexed triangle mesh for mesh-building code. Keeps no state;
// safe on any thread.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

// Writes one frame per vertex: the tangent (where u grows), the binormal (where v grows) and the
// normal as given, as the first, second and third basis vectors. Every usable triangle adds a unit
// tangent and binormal to its corners; the frame is not made orthogonal and carries no handedness.
// The caller guarantees the counts, and that every index lies in 0 .. vertexCount - 1.
void CreateTangentSpaceTangents(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals,
                                Matrix3x3f* output, int vertexCount, const int* indices, int triangleCount);
