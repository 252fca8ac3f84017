#pragma once
// The canvas geometry job's work: every drawn element's vertices transformed into canvas space and
// tinted, and its indices rebased onto its draw, written one after the other into the canvas's
// vertex and index buffers. Callable from any thread; reads only the mesh data it is given.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/UI/UIBatching.h"

namespace UI
{
// The vertex of the canvas buffers and of text layout, 60 bytes, one stream.
struct UIVertex
{
    Vector3f position = Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f normal = Vector3f(0.0F, 0.0F, -1.0F);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0 = Vector2f(0.0F, 0.0F);
    Vector2f uv1 = Vector2f(0.0F, 0.0F);
    Vector4f tangent = Vector4f(1.0F, 0.0F, 0.0F, -1.0F);
};
static_assert(sizeof(UIVertex) == 60, "the canvas vertex is 60 bytes");

// Position, normal, colour, texture coordinates 0 and 1, tangent.
constexpr uint32_t kUIVertexChannelMask = 159;

// Writes the drawn instructions' vertices and indices from the start of both buffers. A drawn
// element whose sub-mesh lies outside its mesh data, or that would pass the end of either buffer,
// is written as default vertices and zero indices (its space was counted when it was batched).
// Returns false when something had to be left out that way.
bool WriteUIGeometry(const TransformGeometryInstruction* instructions, size_t count, UIVertex* vertices,
                     size_t vertexCapacity, uint16_t* indices, size_t indexCapacity, bool linearColorSpace);
} // namespace UI
