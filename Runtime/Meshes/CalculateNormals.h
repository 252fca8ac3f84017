#pragma once
// Vertex normals from positions and triangles: each triangle adds its unnormalised face normal (so
// larger triangles weigh more) to its three vertices; the sums are normalised, a zero sum stays zero.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

// Positions and normals are strided (bytes between elements); triangles are index triples, each
// index below vertexCount (triangles naming another vertex are skipped).
void CalculateNormals(const uint8_t* positions, uint32_t positionStride, const uint32_t* triangles,
                      uint32_t vertexCount, uint32_t triangleCount, uint8_t* normals, uint32_t normalStride);
