#pragma once
// The triangles of a 17 × 17-vertex terrain patch (vertex (x, z) numbered 17x + z) for each edge
// mask: bit 1 the -X edge, 2 the +X edge, 4 the +Z edge, 8 the -Z edge; a set bit is a full edge, a
// clear one an edge that meets a neighbour one level coarser, so only its even vertices are used and
// thin fans join it to the interior. Every triangle faces +Y. Each mask's pattern is built once as
// one triangle strip and kept for the process. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace TerrainIndexGenerator
{
// The strip of mask & 15 and its length; the pointer stays valid until clean-up.
const uint16_t* GetOptimizedIndexStrip(int edgeMask, unsigned int& count);
// The triangle list of a mask before it is made a strip (512 triangles for 15, 8 fewer per coarse edge).
void BuildTriangleList(int edgeMask, dynamic_array<uint32_t>& out);
void InitializeCachedStrip();
void DestroyCachedStrip();
} // namespace TerrainIndexGenerator
