/*
 * Turns a texture's alpha, or outlines supplied by the caller, into sprite outlines and meshes,
 * and recovers an outline from an existing mesh. GenerateSpriteOutline crops the texture to the
 * sprite, feeds SpriteMeshGenerator in crop pixels, then moves the results around the pivot;
 * outlines leave it in pixels and mesh vertices in world units. GenerateOutlineFromMeshData goes
 * the other way by keeping the edges that belong to a single triangle. The remaining functions
 * supply polygon outlines and box corners.
 */
#include "Runtime/Renderers/SpriteOutline.h"

#include <sparsehash/dense_hash_map>

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Meshes/Geometry/SpriteMeshGenerator.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// A directed edge as first met; equal to its reverse.
struct TriangleEdge
{
    int32_t first = -1;
    int32_t second = -1;
    // Neighbouring triangles with the same winding run along their common edge in opposite
    // directions; treating both as equal lets the edge be counted twice.
    bool operator==(const TriangleEdge& o) const
    {
        return (first == o.first && second == o.second) || (first == o.second && second == o.first);
    }
};

struct TriangleEdgeHash
{
    size_t operator()(const TriangleEdge& e) const
    {
        // Sorting the ends gives an edge and its reverse the same hash, as their equality demands.
        // Edges (1, 2) and (2, 1) both give 65536 + 2 = 65538.
        const int32_t lo = std::min(e.first, e.second);
        const int32_t hi = std::max(e.first, e.second);
        return size_t(int32_t((uint32_t(lo) << 16) | uint32_t(hi)));
    }
};

// The crop rectangle before clipping, and whether it lies outside the texture.
bool CropBounds(int textureWidth, int textureHeight, const Rectf& rect, int& minX, int& minY, int& maxX, int& maxY)
{
    minX = int(std::floor(rect.x));
    minY = int(std::floor(rect.y));
    maxX = int(std::ceil(rect.x + rect.width));
    maxY = int(std::ceil(rect.y + rect.height));
    // One texel beyond the far edges is tolerated for rounding: in a 128 wide texture a right edge
    // of 128.4 rounds up to 129 and passes, while 129.5 gives 130 and fails.
    return minX < 0 || minY < 0 || maxX > textureWidth + 1 || maxY > textureHeight + 1;
}
} // namespace

bool GetSpriteMeshRectPixelBounds(int textureWidth, int textureHeight, const Rectf& rect, int& minX, int& minY,
                                  int& maxX, int& maxY)
{
    const bool outside = CropBounds(textureWidth, textureHeight, rect, minX, minY, maxX, maxY);
    // Cuts off the tolerated extra texel, so when the result is false the bounds stay within the
    // texture's far edges.
    maxX = std::min(maxX, textureWidth);
    maxY = std::min(maxY, textureHeight);
    return outside;
}

// The output pointers may be null, and what is not asked for is skipped. Early returns for a
// missing texture or a bad rectangle write nothing; a failed pixel read comes after uvTransform
// has been set.
void GenerateSpriteOutline(PPtr<Texture2D> texture, float pixelsToUnits, const Rectf& rect, const Vector2f& offset,
                           float detail, uint8_t alphaTolerance, bool holeDetection, unsigned extrude,
                           int simplificationMode, bool useGivenOutlines, SpriteOutlines* outlines,
                           dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>* indices, Rectf* outRect,
                           Vector4f* uvTransform)
{
    Texture2D* tex = texture.IsNull() ? nullptr : static_cast<Texture2D*>(texture);
    if (tex == nullptr)
        return;
    const int width = tex->GetDataWidth();
    const int height = tex->GetDataHeight();
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (GetSpriteMeshRectPixelBounds(width, height, rect, minX, minY, maxX, maxY))
        return;
    const int cropW = maxX - minX;
    const int cropH = maxY - minY;
    if (cropW <= 0 || cropH <= 0)
        return;
    // The pivot in crop pixels. For a rectangle at x = 10 with width 20 and a centred pivot, o is
    // 10 and the shift is 20, so crop pixel 0 becomes -10 and maps back to texel 10.
    const float o = (offset.x + float(cropW) * 0.5f) - (rect.x - float(minX));
    const float q = (offset.y + float(cropH) * 0.5f) - (rect.y - float(minY));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsToUnits, rect.x + o, pixelsToUnits, rect.y + q);

    SpriteMeshGenerator generator;
    // An empty list counts as not given, so a caller can set the flag, pass an empty list and have
    // it filled by the trace.
    const bool given = useGivenOutlines && outlines != nullptr && !outlines->empty();
    if (given)
    {
        // Given outlines are centred on zero, while the generator works from the crop's lower-left
        // corner.
        const Vector2f centre(float(cropW) * 0.5f, float(cropH) * 0.5f);
        for (const dynamic_array<Vector2f>& outline : *outlines)
        {
            SpriteMeshGenerator::path path;
            path.vertices.resize(outline.size());
            for (size_t i = 0; i < outline.size(); ++i)
                path.vertices[i].position = Vector2f(outline[i].x + centre.x, outline[i].y + centre.y);
            path.SetSizeUnOptimized(cropW, cropH);
            generator.paths.push_back(std::move(path));
        }
    }
    else
    {
        // The whole level is read once, only to copy the crop rectangle out of it.
        std::vector<ColorRGBA32> crop;
        {
            std::vector<ColorRGBA32> full(size_t(width) * size_t(height));
            if (!tex->GetPixels32(0, full.data(), int(full.size())))
            {
                ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget "
                            "to make the texture readable?");
                return;
            }
            crop.resize(size_t(cropW) * size_t(cropH));
            // Copies row by row because the rows of the crop are not adjacent in the texture: with
            // width 128, minX 10 and minY 4, row 2 starts at 6 * 128 + 10 = 778.
            for (int row = 0; row < cropH; ++row)
                std::copy_n(full.begin() + ptrdiff_t(size_t(minY + row) * size_t(width) + size_t(minX)), cropW,
                            crop.begin() + ptrdiff_t(size_t(row) * size_t(cropW)));
        }
        // Reverses the scale, so detail 0.25 becomes 0.75 and anything from 1 up becomes 0.
        // Negative values pass through unchanged.
        const float level = detail < 0 ? detail : 1.0f - std::min(detail, 1.0f);
        // Keeps extrusion between 1 and 32: 0 becomes 1 and 50 becomes 32.
        const unsigned extrusion = extrude == 0 ? 1u : std::min(extrude, 32u);
        generator.MakeShape(crop.data(), cropW, cropH, level, alphaTolerance, holeDetection, extrusion, 1.0f,
                            simplificationMode);
        if (outlines != nullptr)
        {
            outlines->resize(generator.paths.size());
            for (size_t i = 0; i < generator.paths.size(); ++i)
            {
                const SpriteMeshGenerator::path path = generator.GetOptimizedPath(int(i));
                dynamic_array<Vector2f> points(kMemDynamicArray);
                points.reserve(path.vertices.size());
                for (const SpriteMeshGenerator::vertex& v : path.vertices)
                    points.push_back(Vector2f(v.position.x - o, v.position.y - q));
                (*outlines)[i] = std::move(points);
            }
        }
    }

    if (vertices != nullptr && indices != nullptr)
    {
        dynamic_array<Vector2f> points;
        dynamic_array<uint16_t> triangles;
        // Depends on the caller's flag and not on whether outlines were found, so a polygon sprite
        // without outlines is still decomposed as one.
        generator.Decompose(points, triangles, !useGivenOutlines);
        // Without triangles the caller's arrays keep what they held.
        if (!triangles.empty())
        {
            // The generator winds its triangles the other way round from the sprite's draws.
            std::reverse(triangles.begin(), triangles.end());
            indices->clear_dealloc();
            vertices->clear_dealloc();
            indices->assign(triangles.begin(), triangles.end());
            vertices->resize_uninitialized(points.size());
            for (size_t i = 0; i < points.size(); ++i)
            {
                (*vertices)[i].pos = Vector3f((points[i].x - o) / pixelsToUnits, (points[i].y - q) / pixelsToUnits, 0);
                (*vertices)[i].uv = Vector2f(0, 0);
            }
        }
    }

    if (outRect != nullptr)
    {
        RectT<float> bounds;
        // Bounds stay in crop pixels; when the generator has none, the whole crop stands in for
        // them.
        if (generator.FindBounds(bounds))
            *outRect = bounds;
        else
            *outRect = Rectf(0, 0, float(cropW), float(cropH));
    }
}

// Counts how many triangles use each edge, keeps those used once, and chains them end to end. The
// quad 0, 1, 2, 2, 1, 3 uses edge 1-2 twice, which leaves 0-1, 1-3, 3-2 and 2-0.
void GenerateOutlineFromMeshData(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices,
                                 dynamic_array<Vector2f>& outline)
{
    google::dense_hash_map<TriangleEdge, uint32_t, TriangleEdgeHash> counts;
    // The map needs a reserved key before the first insertion; indices are never negative, so no
    // real edge can equal it.
    counts.set_empty_key(TriangleEdge{-1, -1});
    // A trailing incomplete triangle is ignored: 8 indices are read as 6.
    const size_t triangleEnd = indices.size() - indices.size() % 3;
    for (size_t t = 0; t < triangleEnd; t += 3)
    {
        const int32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const TriangleEdge edges[3] = {{a, b}, {b, c}, {c, a}};
        for (const TriangleEdge& e : edges)
        {
            auto found = counts.find(e);
            if (found == counts.end())
                counts.insert(std::make_pair(e, 1u));
            else
                ++found->second;
        }
    }
    std::vector<TriangleEdge> boundary;
    for (const auto& entry : counts)
        if (entry.second == 1)
            boundary.push_back(entry.first);
    // Places after each edge one that starts where it ends, which relies on the directions kept
    // from the triangles. When a loop closes and nothing follows, the next edge stays where it is
    // and begins another loop in the same list.
    for (size_t k = 1; k < boundary.size(); ++k)
        for (size_t j = k; j < boundary.size(); ++j)
            if (boundary[j].first == boundary[k - 1].second)
            {
                std::swap(boundary[k], boundary[j]);
                break;
            }
    // Saved before clearing and put back before reserving, so the points are allocated under the
    // label the caller's array came with.
    const MemLabelId label = outline.get_memory_label();
    outline.clear_dealloc();
    outline.set_memory_label(label);
    outline.reserve(boundary.size());
    for (const TriangleEdge& e : boundary)
    {
        // Stored meshes are checked at load, but a caller may hand any arrays.
        if (size_t(e.first) >= vertices.size())
            continue;
        // Only the start of each edge is added, since its end is the start of the next one.
        const Vector3f& p = vertices[size_t(e.first)].pos;
        outline.push_back(Vector2f(p.x, p.y));
    }
}

void GeneratePolygonOutlineVerticesOfSize(int sides, dynamic_array<Vector2f>& outline, int width, int height)
{
    if (sides != 0)
    {
        Polygon2D polygon;
        polygon.GenerateNSidedPolygon(sides, Vector2f(0.5f, 0.5f), Vector2f(0, 0));
        const Polygon2D::TPath& path = polygon.GetPath(0);
        outline.assign(path.begin(), path.end());
    }
    else
    {
        // Zero sides stands for a plain rectangle, built as a unit square around the origin.
        const Vector2f corners[4] = {Vector2f(-0.5f, -0.5f), Vector2f(-0.5f, 0.5f), Vector2f(0.5f, 0.5f),
                                     Vector2f(0.5f, -0.5f)};
        outline.assign(corners, corners + 4);
    }
    // The result is in pixels around the centre, as GenerateSpriteOutline expects of given
    // outlines: size 64 by 32 turns (-0.5, -0.5) into (-32, -16).
    for (Vector2f& p : outline)
        p = Vector2f(p.x * float(width), p.y * float(height));
}

// Writes four corners at the centre's depth, bottom pair first and left before right; the caller
// provides the room. The quad mesh starts with its top pair instead, so its indices do not fit
// this order unchanged.
void GetAABBVerticesForSprite(const AABB& box, Vector3f* corners)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    corners[0] = Vector3f(c.x - e.x, c.y - e.y, c.z);
    corners[1] = Vector3f(c.x + e.x, c.y - e.y, c.z);
    corners[2] = Vector3f(c.x - e.x, c.y + e.y, c.z);
    corners[3] = Vector3f(c.x + e.x, c.y + e.y, c.z);
}
