#pragma once
// Transformed copies of vertices in one tightly packed stream, for batching: positions by a 4x4
// matrix, normals and tangents rotated, further bytes copied, and channels the source lacks but the
// output needs filled with constants. Nothing is normalised. Pure functions, callable from any thread.
#include <cstdint>

#include "Runtime/Core/Containers/StrideIterator.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"

enum GfxTransformVerticesFlags : uint32_t
{
    kNormalsFill = 0x01,     // output (0, 0, 1) through the normal matrix where the source has no normal
    kColorsFill = 0x02,      // output opaque white where the source has no colour
    kTexCoord0Fill = 0x04,   // output (0, 0) where the source has no first texture coordinate
    kTangentsFill = 0x08,    // output the matrix's x axis with w 1 where the source has no tangent
    kNormalizeNormals = 0x10 // transform normals by the inverse transpose of the upper 3x3
};
enum : uint32_t
{
    kFillFlagsMask = 0x0F
};

// Per vertex: position (3 floats), normal (3 floats), fills, floor(extraSize / 4) 32-bit words of
// the extra source, tangent (4 floats). source addresses the first position; normal and tangent lie
// at their byte offsets from it (-1: absent). Tangents use the plain upper 3x3 and keep their w.
void TransformVerticesStridedREF(uint8_t* output, const Matrix4x4f& matrix, int vertexCount, const uint8_t* source,
                                 int normalOffset, int tangentOffset, int sourceStride, const uint8_t* extraSource,
                                 int extraStride, int extraSize, uint32_t flags);

template<bool kHasNormal, bool kHasTangent, bool kHasFillFlags>
void TransformVerticesInnerLoop(uint8_t* output, const Matrix4x4f& matrix, const Matrix3x3f& normalMatrix,
                                int vertexCount, const uint8_t* source, int normalOffset, int tangentOffset,
                                int sourceStride, const uint8_t* extraSource, int extraStride, int extraSize,
                                uint32_t flags);

// Separate channel arrays (null iterators are absent channels), written in channel order; normals
// and tangents use the upper 3x3 divided by the length of its first column, which removes a uniform
// scale. output is left just past the last vertex.
void TransformVerticesStridedSeparatePointersREF(uint8_t*& output, const Matrix4x4f& matrix, int vertexCount,
                                                 StrideIterator<Vector3f> positions, StrideIterator<Vector3f> normals,
                                                 StrideIterator<ColorRGBA32> colors, StrideIterator<Vector2f> uv0,
                                                 StrideIterator<Vector2f> uv1, StrideIterator<Vector4f> tangents);
