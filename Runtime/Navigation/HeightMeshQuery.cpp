/*
 * Finds the surface height under a position by searching a narrow square column around it, in
 * triangle meshes and terrain heightmaps registered per layer. SetPositionHeight lifts the query
 * point, asks both sources for their highest surface strictly below it, and writes back the nearer
 * one. The mesh search walks the flat tree that BuildBVTree lays out, and clips the triangles it
 * reaches to the column. Registration keeps pointers only, so the registered vectors must outlive
 * their entry.
 */
#include "Runtime/Navigation/HeightMeshQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// A box meets the column [x - t, x + t] x [low, high] x [z - t, z + t]; touching counts.
bool OverlapsColumn(const Vector3f& min, const Vector3f& max, const Vector3f& q, float t, float low)
{
    // The mesh search passes its best height so far as low, so boxes wholly beneath a surface
    // already found drop out. It starts at minus infinity, which rejects nothing from below.
    return min.x <= q.x + t && max.x >= q.x - t && min.y <= q.y && max.y >= low && min.z <= q.z + t && max.z >= q.z - t;
}

// Tests triangle k of the mesh against the column, raising best; out-of-range indices are skipped.
void TestTriangle(const HeightMeshData& mesh, size_t k, const Vector3f& q, float t, float& best)
{
    const size_t vertexCount = mesh.m_Vertices.size();
    const int32_t* tri = &mesh.m_Indices[3 * k];
    for (int c = 0; c < 3; ++c)
        if (tri[c] < 0 || size_t(tri[c]) >= vertexCount)
            return;
    float h = 0.0f;
    // Both comparisons are strict: with q.y = 2 and best = 0.5, h = 1.5 is taken but h = 2 is not.
    // As h is the triangle's highest point in the column, a triangle rising to q.y there is
    // dropped whole.
    if (ClosestHeightPointTriangle(q, t, mesh.m_Vertices[size_t(tri[0])], mesh.m_Vertices[size_t(tri[1])],
                                   mesh.m_Vertices[size_t(tri[2])], h) &&
        best < h && h < q.y)
        best = h;
}

// The bounds of one triangle and its place in the source index list; sorting moves these items and
// leaves the indices alone.
struct BuildItem
{
    Vector3f min;
    Vector3f max;
    int triangle;
};

// Orders build items by their box centre along one axis.
template<int Axis>
struct NodeSorter
{
    bool operator()(const BuildItem& a, const BuildItem& b) const
    {
        // The sum is twice the centre, which orders the same without halving: [1, 2] gives 3 and
        // sorts before [0, 4], which gives 4.
        return a.min[Axis] + a.max[Axis] < b.min[Axis] + b.max[Axis];
    }
};
using NodeXSorter = NodeSorter<0>;
using NodeYSorter = NodeSorter<1>;
using NodeZSorter = NodeSorter<2>;

// Writes the node for items [begin, end) and then its subtrees, parent first, so a subtree is one
// contiguous run of nodes. The range must not be empty, since items[begin] is read at once.
void Subdivide(std::vector<BuildItem>& items, size_t begin, size_t end, const std::vector<int>& source,
               std::vector<int>& indices, std::vector<HeightMeshBVNode>& nodes, int leafSize)
{
    // An index and not a reference, because the recursive calls grow the vector and may move its
    // storage.
    const size_t self = nodes.size();
    nodes.emplace_back();
    Vector3f lo = items[begin].min;
    Vector3f hi = items[begin].max;
    for (size_t k = begin + 1; k < end; ++k)
    {
        lo = Vector3f(std::min(lo.x, items[k].min.x), std::min(lo.y, items[k].min.y), std::min(lo.z, items[k].min.z));
        hi = Vector3f(std::max(hi.x, items[k].max.x), std::max(hi.y, items[k].max.y), std::max(hi.z, items[k].max.z));
    }
    nodes[self].min = lo;
    nodes[self].max = hi;
    const size_t count = end - begin;
    // A leaf size below 1 counts as 1, so a split range has at least two items and neither half is
    // empty.
    if (count > size_t(std::max(leafSize, 1)))
    {
        const Vector3f extent = hi - lo;
        int axis = extent.y > extent.x ? 1 : 0;
        if (extent.z > (axis == 1 ? extent.y : extent.x))
            axis = 2;
        const auto first = items.begin() + std::ptrdiff_t(begin), last = items.begin() + std::ptrdiff_t(end);
        if (axis == 0)
            std::sort(first, last, NodeXSorter());
        else if (axis == 1)
            std::sort(first, last, NodeYSorter());
        else
            std::sort(first, last, NodeZSorter());
        // Splitting by count and not by position keeps the depth logarithmic even when all centres
        // coincide; 5 items become 2 and 3.
        const size_t middle = begin + count / 2;
        Subdivide(items, begin, middle, source, indices, nodes, leafSize);
        Subdivide(items, middle, end, source, indices, nodes, leafSize);
        // An inner node stores its number of descendants, negated. With two leaves beneath node 0
        // the size is 3 and i is -2. It is never 0, so i >= 0 marks a leaf, including the one
        // starting at triangle 0.
        nodes[self].i = -int32_t(nodes.size() - self - 1);
        nodes[self].n = 0;
        return;
    }
    nodes[self].i = int32_t(indices.size() / 3);
    nodes[self].n = int32_t(count);
    for (size_t k = begin; k < end; ++k)
        for (int c = 0; c < 3; ++c)
            indices.push_back(source[size_t(items[k].triangle) * 3 + size_t(c)]);
}
} // namespace

void HeightMeshQuery::Init(float verticalOffset, float horizontalTolerance)
{
    m_VerticalOffset = verticalOffset;
    // The minimum keeps the column from having zero or negative width; a NaN fails the comparison
    // and gets it too.
    m_HorizontalTolerance = horizontalTolerance > 0.001f ? horizontalTolerance : 0.001f;
}

void HeightMeshQuery::AddHeightData(uint32_t layer, const std::vector<HeightMeshData>* meshes,
                                    const std::vector<HeightmapData>* heightmaps)
{
    // An empty registration returns early and leaves an earlier entry for the layer in place.
    if ((meshes == nullptr || meshes->empty()) && (heightmaps == nullptr || heightmaps->empty()))
        return;
    m_HeightData[layer] = HeightData{meshes, heightmaps};
}

void HeightMeshQuery::RemoveHeightData(uint32_t layer)
{
    m_HeightData.erase(layer);
}

bool HeightMeshQuery::SetPositionHeight(float* position) const
{
    if (m_HeightData.empty())
        return false;
    const Vector3f q(position[0], position[1] + m_VerticalOffset, position[2]);
    float geometry = 0.0f;
    float terrain = 0.0f;
    const bool onGeometry = GetGeometryHeight(q, geometry);
    const bool onTerrain = GetTerrainHeight(q, terrain);
    // Both heights lie below q.y, so the nearer is the higher: at q.y = 6, geometry at 5.5 beats
    // terrain at 5. A tie goes to terrain.
    if (onGeometry && onTerrain)
        position[1] = std::fabs(geometry - q.y) < std::fabs(terrain - q.y) ? geometry : terrain;
    else if (onGeometry)
        position[1] = geometry;
    else if (onTerrain)
        position[1] = terrain;
    else
        return false;
    return true;
}

bool HeightMeshQuery::GetGeometryHeight(const Vector3f& q, float& height) const
{
    const float t = m_HorizontalTolerance;
    // Shared by all layers and meshes, so each hit narrows the search in those that follow.
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& [layer, data] : m_HeightData)
    {
        if (data.meshes == nullptr)
            continue;
        for (const HeightMeshData& mesh : *data.meshes)
        {
            if (!OverlapsColumn(mesh.m_Bounds.GetMin(), mesh.m_Bounds.GetMax(), q, t, best))
                continue;
            const size_t triangles = mesh.m_Indices.size() / 3;
            if (mesh.m_Nodes.empty())
            {
                for (size_t k = 0; k < triangles; ++k)
                    TestTriangle(mesh, k, q, t, best);
                continue;
            }
            const size_t nodeCount = mesh.m_Nodes.size();
            size_t at = 0;
            while (at < nodeCount)
            {
                const HeightMeshBVNode& node = mesh.m_Nodes[at];
                const bool overlaps = OverlapsColumn(node.min, node.max, q, t, best);
                const bool leaf = node.i >= 0;
                if (leaf && overlaps)
                {
                    // A leaf reaching past the triangles tests those that are there.
                    const size_t first = size_t(node.i);
                    const size_t last = node.n > 0 ? std::min(triangles, first + size_t(node.n)) : first;
                    for (size_t k = first; k < last; ++k)
                        TestTriangle(mesh, k, q, t, best);
                }
                // Skipping lands on the node after the subtree: at 0 with i = -2, the walk goes on
                // at 3. Otherwise one step enters the first child or leaves a leaf. Widening
                // before the negation keeps the smallest int32 from overflowing.
                if (!leaf && !overlaps)
                    at += 1 + size_t(-int64_t(node.i)); // past the subtree (or past the end)
                else
                    ++at;
            }
        }
    }
    if (best == -std::numeric_limits<float>::infinity())
    {
        height = q.y;
        return false;
    }
    height = best;
    return true;
}

bool HeightMeshQuery::GetTerrainHeight(const Vector3f& q, float& height) const
{
    height = q.y;
    ITerrainManager* terrains = GetITerrainManager();
    if (terrains == nullptr || m_HeightData.empty())
        return false;
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& [layer, data] : m_HeightData)
    {
        if (data.heightmaps == nullptr)
            continue;
        for (const HeightmapData& heightmap : *data.heightmaps)
        {
            // The ID is resolved on each query, and a heightmap whose object is not found is
            // skipped.
            const Object* terrainData = Object::IDToPointer(heightmap.terrainData.GetInstanceID());
            float h = 0.0f;
            if (terrainData != nullptr && terrains->GetInterpolatedHeight(terrainData, heightmap.position, q, h) &&
                best < h && h < q.y)
                best = h;
        }
    }
    if (best == -std::numeric_limits<float>::infinity())
        return false;
    height = best;
    return true;
}

// Keeps the part of a convex polygon where Dot(normal, p) + distance >= 0 and returns its corner
// count. Each input corner can write two, so out needs room for 2 * n and must not overlap in.
int ClipPoly(const Vector3f* in, int n, Vector3f* out, const Vector3f& normal, float distance)
{
    if (n <= 0)
        return 0;
    int m = 0;
    // Starting from the last corner makes the closing edge the first one tested.
    int previous = n - 1;
    float dPrevious = Dot(normal, in[previous]) + distance;
    for (int i = 0; i < n; ++i)
    {
        // A crossing needs strictly opposite signs, so its divisor is never zero: from 3 to -1 the
        // cut lies 3/4 of the way along the edge.
        const float d = Dot(normal, in[i]) + distance;
        // A corner on the plane is kept as it is: no crossing repeats it, so a triangle that only
        // touches the plane in an edge or a corner keeps fewer than three corners.
        if ((dPrevious > 0.0f && d < 0.0f) || (dPrevious < 0.0f && d > 0.0f))
            out[m++] = in[previous] + (in[i] - in[previous]) * (dPrevious / (dPrevious - d));
        if (d >= 0.0f)
            out[m++] = in[i];
        previous = i;
        dPrevious = d;
    }
    return m;
}

bool ClosestHeightPointTriangle(const Vector3f& p, float t, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                float& height)
{
    // A triangle clipped by four planes keeps at most 7 corners; room for twice the input each pass
    // all the same, so that corners a rounding error puts out of line cannot write past the end.
    Vector3f first[48] = {a, b, c};
    Vector3f second[48];
    int n = 3;
    // With p.x = 5 and t = 1 this pass keeps x >= 4 and the next x <= 6; the other two do the same
    // for z. p.y plays no part, and height stays untouched on failure.
    n = ClipPoly(first, n, second, Vector3f(1, 0, 0), -(p.x - t));
    if (n < 3)
        return false;
    n = ClipPoly(second, n, first, Vector3f(-1, 0, 0), p.x + t);
    if (n < 3)
        return false;
    n = ClipPoly(first, n, second, Vector3f(0, 0, 1), -(p.z - t));
    if (n < 3)
        return false;
    n = ClipPoly(second, n, first, Vector3f(0, 0, -1), p.z + t);
    if (n < 3)
        return false;
    // The passes alternate buffers, so after the fourth the result is back in first. The piece is
    // flat, so its highest point is at a corner.
    float highest = first[0].y;
    for (int i = 1; i < n; ++i)
        highest = std::max(highest, first[i].y);
    height = highest;
    return true;
}

// Reorders indices so that each leaf's triangles are adjacent, which invalidates triangle numbers
// held elsewhere. Indices must be in range, as they are used unchecked here; a trailing incomplete
// triple is dropped.
void BuildBVTree(const std::vector<Vector3f>& vertices, std::vector<int>& indices, std::vector<HeightMeshBVNode>& nodes,
                 int leafSize)
{
    nodes.clear();
    const size_t triangles = indices.size() / 3;
    std::vector<BuildItem> items(triangles);
    for (size_t k = 0; k < triangles; ++k)
    {
        const Vector3f& a = vertices[size_t(indices[3 * k])];
        const Vector3f& b = vertices[size_t(indices[3 * k + 1])];
        const Vector3f& c = vertices[size_t(indices[3 * k + 2])];
        items[k].min = Vector3f(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
        items[k].max = Vector3f(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
        items[k].triangle = int(k);
    }
    // Subdivide refills indices while reading the old order, so it needs this copy.
    const std::vector<int> source = indices;
    indices.clear();
    if (triangles > 0)
        Subdivide(items, 0, triangles, source, indices, nodes, leafSize);
}
