#pragma once
// Vertex normals from positions and triangles: each triangle adds its unnormalised face normal (so
// larger triangles weigh more) to its three vertices; the sums are normalised, a zero sum stays zero.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

// Positions and normals are strided (bytes between elements); triangles are index triples, each
// index below vertexCount (triangles naming another vertex are skipped).
void CalculateNormals(const uint8_t* positions, uint32_t positionStride, const uint32_t* triangles,
                      uint32_t vertexCount, uint32_t triangleCount, uint8_t* normals, uint32_t normalStride);

class Matrix4x4f;

// The area of the index triples after every position is transformed in place by matrix (as points);
// triples naming a position past the array count nothing.
float CalculateSurfaceArea(const Matrix4x4f& matrix, const dynamic_array<uint32_t>& indices,
                           dynamic_array<Vector3f>& positions);
