#pragma once
// Light probe cells for tests, as the bake stores them: an inner cell's matrix is the inverse of
// its corners 0-2 relative to corner 3, so that it maps a point to the first three weights.
#include <cstdint>
#include <initializer_list>

#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Core/Math/Vector3.h"

// An inner cell over the four probes; neighbours default to cell 0 (a lone cell).
LightProbeTetrahedron MakeInnerLightProbeCell(const Vector3f* positions, int32_t a, int32_t b, int32_t c, int32_t d,
                                              std::initializer_list<int32_t> neighbors = {0, 0, 0, 0});
