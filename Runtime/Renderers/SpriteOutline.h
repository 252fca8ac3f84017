#pragma once
// Sprite outlines and tight meshes from a sprite's pixels or from outlines the caller gives: prepares
// the sprite mesh generator's input and converts its results into the sprite's coordinates (pixels
// around the pivot, world units for vertices). Free functions on the calling thread; they touch only
// their arguments.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Sprite.h"

class Texture2D;

using SpriteOutlines = std::vector<dynamic_array<Vector2f>>;

// Every output is optional and written only when the texture resolves and the rectangle lies in it
// (one pixel of slack past the right and top edges). Given outlines (useGivenOutlines with at least
// one) are pixels around the centre of the crop rectangle and are never rewritten; otherwise the
// texture's alpha is traced and, when outlines is given, the traced outlines are written into it in
// pixels around the pivot.
void GenerateSpriteOutline(PPtr<Texture2D> texture, float pixelsToUnits, const Rectf& rect, const Vector2f& offset,
                           float detail, uint8_t alphaTolerance, bool holeDetection, unsigned extrude,
                           int simplificationMode, bool useGivenOutlines, SpriteOutlines* outlines,
                           dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>* indices, Rectf* outRect,
                           Vector4f* uvTransform);

// The boundary edges of a triangle list, chained into one outline (several loops follow each other).
void GenerateOutlineFromMeshData(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices,
                                 dynamic_array<Vector2f>& outline);

// A regular polygon of sides (0: a rectangle) centred on the origin, scaled to width x height.
void GeneratePolygonOutlineVerticesOfSize(int sides, dynamic_array<Vector2f>& outline, int width, int height);

// The integer pixel rectangle covering rect, clipped to the texture; true when rect lies outside it.
bool GetSpriteMeshRectPixelBounds(int textureWidth, int textureHeight, const Rectf& rect, int& minX, int& minY,
                                  int& maxX, int& maxY);

// Bottom-left, bottom-right, top-left, top-right of the box's face at its centre depth.
void GetAABBVerticesForSprite(const AABB& box, Vector3f* corners);
