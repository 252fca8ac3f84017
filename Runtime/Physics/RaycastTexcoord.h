#pragma once
// The texture coordinate under a raycast hit. Main thread.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

class Collider;

// For a mesh collider: the channel's coordinate (channel 1 falls back to the first set when the
// mesh has no second) of the hit triangle of its shared mesh, interpolated at the barycentric
// coordinate; for a terrain collider: the hit's place across the terrain (x and z over its size).
// (0, 0) for null, another collider, a mesh without coordinates or a face outside the mesh.
Vector2f CalculateRaycastTexcoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                                  int faceIndex, int channel);
