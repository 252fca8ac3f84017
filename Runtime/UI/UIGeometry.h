#pragma once
// The canvas geometry job's work: every drawn element's vertices transformed into canvas space and
// tinted, and its indices rebased onto its draw, written one after the other into the canvas's
// vertex and index buffers. Callable from any thread; reads only the mesh data it is given.
#include <cstddef>
#include <cstdint>

#include "Runtime/UI/UIBatching.h"
#include "Runtime/UI/UIVertex.h"

namespace UI
{
// A vertex with nothing read into it: position 0, normal (0, 0, -1), opaque white, texture
// coordinates 0, tangent (1, 0, 0, -1).
UIVertex DefaultUIVertex();

// Position, normal, colour, texture coordinates 0 and 1, tangent.
constexpr uint32_t kUIVertexChannelMask = 159;

// Writes the drawn instructions' vertices and indices from the start of both buffers. A drawn
// element whose sub-mesh lies outside its mesh data, or that would pass the end of either buffer,
// is written as default vertices and zero indices (its space was counted when it was batched).
// Returns false when something had to be left out that way.
bool WriteUIGeometry(const TransformGeometryInstruction* instructions, size_t count, UIVertex* vertices,
                     size_t vertexCapacity, uint16_t* indices, size_t indexCapacity, bool linearColorSpace);
} // namespace UI
