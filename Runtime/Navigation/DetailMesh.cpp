/*
 * Prepares the detail triangles of one navmesh tile for carving and answers height, outline and
 * clipping queries on them. ReadDetailMeshSource lays pointers over the tile block, and
 * BuildDetailMesh makes a copy shifted by a centre, with a box tree for polygons that have many
 * triangles. The height pick, the hull builder and the clipper share one path: QueryDetailBVTree
 * sends batches of candidate triangles to a callback, which does the exact test. Positions and
 * boxes passed in must therefore be relative to that same centre; ClipDetailMeshes adds it back to
 * its results.
 */
#include "Runtime/Navigation/DetailMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Navigation/CarveHulls.h"
#include "Runtime/Navigation/NavMeshCommon.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"

namespace
{
const float kDetailPickReach = 0.1f;
const float kDetailHullWeld = 0.01f;
const float kDetailHullSimplify = 0.01f;
const float kDetailPlaneMinLength = 1e-5f;

// The vertical plane through the edge from p to q, with a unit normal along (-dz, 0, dx). From (0,
// 3) to (2, 3) the normal is (0, 0, 1) and d is -3, so a point at z 5 is at distance 2. An edge of
// almost no length gives a plane that is 0 everywhere.
DynamicMesh::Plane EdgePlane(float px, float pz, float qx, float qz)
{
    DynamicMesh::Plane plane;
    const float dx = qx - px, dz = qz - pz;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length <= kDetailPlaneMinLength)
    {
        plane.normal = Vector3f(0.0f, 0.0f, 0.0f);
        plane.d = 0.0f;
        return plane;
    }
    plane.normal = Vector3f(-dz / length, 0.0f, dx / length);
    plane.d = -(plane.normal.x * px + plane.normal.z * pz);
    return plane;
}

// tri counts over the whole tile, but the stored corner index counts from the polygon's own
// vertBase. Triangles take four values each; k runs from 0 to 2 and the fourth is not used here.
const Vector3f& TriangleVertex(const DetailMesh& mesh, const DetailMeshPoly& poly, int tri, int k)
{
    return mesh.verts[poly.vertBase + mesh.tris[size_t(tri) * 4 + size_t(k)]];
}

// The triangle clipped to the inside of every plane, in a or b (the one returned); empty when a
// plane has it wholly outside.
dynamic_array<Vector3f>* ClipTriangle(const Vector3f* corners, const DynamicMesh::Plane* planes, int planeCount,
                                      dynamic_array<Vector3f>& a, dynamic_array<Vector3f>& b)
{
    a.clear();
    for (int k = 0; k < 3; ++k)
        a.push_back(corners[k]);
    dynamic_array<Vector3f>* in = &a;
    dynamic_array<Vector3f>* out = &b;
    for (int i = 0; i < planeCount; ++i)
    {
        // The two arrays take turns as input and output. Result 0 means a cut: the kept part is in
        // out and becomes the input for the next plane. 1 ends with nothing left, and with another
        // result the piece goes on unchanged.
        const int side = SplitPolyByPlane(*out, *in, planes[i]);
        if (side == 1)
        {
            in->clear();
            return in;
        }
        if (side == 0)
        {
            std::swap(in, out);
            if (in->empty())
                return in;
        }
    }
    return in;
}

template<int Axis>
struct DetailNodeSorter
{
    bool operator()(const DetailMeshBVNode& a, const DetailMeshBVNode& b) const
    {
        return (a.bmin[Axis] + a.bmax[Axis]) * 0.5f < (b.bmin[Axis] + b.bmax[Axis]) * 0.5f;
    }
};
typedef DetailNodeSorter<0> DetailNodeXSorter;
typedef DetailNodeSorter<1> DetailNodeYSorter;
typedef DetailNodeSorter<2> DetailNodeZSorter;

bool BoxesOverlap(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
           aMax.z >= bMin.z;
}
} // namespace

// Only the header is copied; the rest points into the block, which must outlive the result and
// hold as many entries as the header counts. The arrays follow one another: with 4 vertices and 2
// polygons, the polygons start 48 bytes after the first vertex and the detail ranges 64 bytes
// later, at 112.
DetailMeshSource ReadDetailMeshSource(const uint8_t* block)
{
    DetailMeshSource s;
    memcpy(&s.header, block, sizeof(s.header));
    const uint8_t* p = block + sizeof(dtTileHeader);
    s.verts = reinterpret_cast<const float*>(p);
    p += 12 * size_t(s.header.vertCount);
    s.polys = reinterpret_cast<const dtPoly*>(p);
    p += 32 * size_t(s.header.polygonCount);
    s.details = reinterpret_cast<const dtDetailMeshRange*>(p);
    p += 12 * size_t(s.header.detailMeshCount);
    s.detailVerts = reinterpret_cast<const float*>(p);
    p += 12 * size_t(s.header.detailVertexCount);
    s.detailTris = reinterpret_cast<const uint16_t*>(p);
    return s;
}

DetailMesh::DetailMesh() : verts(kMemTempAlloc), tris(kMemTempAlloc), polys(kMemTempAlloc), nodes(kMemTempAlloc)
{
}

ClippedDetailMesh::ClippedDetailMesh() : verts(kMemTempAlloc), tris(kMemTempAlloc)
{
}

// Builds the tree over items[begin, end), which must not be empty and is reordered. Nodes are
// written parent first, then the left half, then the right, so a walk needs no stack. Leaves keep
// the item's triangle number, inner nodes a negative count.
void Subdivide(dynamic_array<DetailMeshBVNode>& nodes, DetailMeshBVNode* items, int begin, int end)
{
    DetailMeshBVNode node = items[begin];
    for (int i = begin + 1; i < end; ++i)
        for (int k = 0; k < 3; ++k)
        {
            node.bmin[k] = std::min(node.bmin[k], items[i].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[i].bmax[k]);
        }
    // An index rather than a reference, because the recursion below appends to the array and may
    // move it.
    const size_t self = nodes.size();
    nodes.push_back(node);
    if (end - begin == 1)
        return;
    int axis = 0;
    if (node.bmax[1] - node.bmin[1] > node.bmax[0] - node.bmin[0])
        axis = 1;
    if (node.bmax[2] - node.bmin[2] > node.bmax[axis] - node.bmin[axis])
        axis = 2;
    if (axis == 0)
        std::sort(items + begin, items + end, DetailNodeXSorter());
    else if (axis == 1)
        std::sort(items + begin, items + end, DetailNodeYSorter());
    else
        std::sort(items + begin, items + end, DetailNodeZSorter());
    // With at least two items here, neither half is empty, so the recursion ends.
    const int split = begin + (end - begin) / 2;
    Subdivide(nodes, items, begin, split);
    Subdivide(nodes, items, split, end);
    // Minus the number of nodes below this one. Three triangles split into 1 and 2 make five
    // nodes: the root gets -4 and the inner node at index 2 gets -2. Being relative, the counts
    // hold wherever the polygon's nodes begin in the shared array.
    nodes[self].i = -int32_t(nodes.size() - self - 1);
}

// Fills the mesh from the tile, with all positions relative to centre. False means that memory ran
// out; the mesh may then be partly filled and is not to be used.
bool BuildDetailMesh(DetailMesh& mesh, const DetailMeshSource& source, const Vector3f& centre)
{
    const dtTileHeader& h = source.header;
    mesh.verts.clear();
    mesh.tris.clear();
    mesh.polys.clear();
    mesh.nodes.clear();
    size_t vertTotal = 0, treeTris = 0;
    for (int p = 0; p < h.polygonCount; ++p)
    {
        vertTotal += size_t(source.polys[p].vertCount) + source.details[p].vertCount;
        if (source.details[p].triCount > kDetailMeshTreeMinTriangles)
            treeTris += source.details[p].triCount;
    }
    // A tree over n triangles has n leaves and n - 1 inner nodes, so twice the triangle count is
    // enough, and the appends below do not have to grow these arrays.
    if (!mesh.verts.reserve(vertTotal) || !mesh.polys.reserve(size_t(h.polygonCount)) ||
        !mesh.tris.assign(source.detailTris, source.detailTris + size_t(h.detailTriangleCount) * 4) ||
        !mesh.nodes.reserve(treeTris * 2))
        return false;
    dynamic_array<DetailMeshBVNode> items(kMemTempAlloc);
    for (int p = 0; p < h.polygonCount; ++p)
    {
        const dtPoly& poly = source.polys[p];
        const dtDetailMeshRange& detail = source.details[p];
        DetailMeshPoly out = {};
        out.vertBase = uint32_t(mesh.verts.size());
        out.vertCount = uint32_t(poly.vertCount) + detail.vertCount;
        out.triBase = detail.triBase;
        out.triCount = detail.triCount;
        // Corners first, then detail vertices, the order the triangle indices assume: for a
        // polygon with 4 corners, index 5 is its second detail vertex.
        for (int v = 0; v < poly.vertCount; ++v)
            mesh.verts.push_back(Vector3f(source.verts + size_t(poly.verts[v]) * 3) - centre);
        for (int v = 0; v < detail.vertCount; ++v)
            mesh.verts.push_back(Vector3f(source.detailVerts + (size_t(detail.vertBase) + size_t(v)) * 3) - centre);
        out.boundsMin = out.boundsMax = mesh.verts[out.vertBase];
        for (uint32_t v = 1; v < out.vertCount; ++v)
        {
            out.boundsMin = Min(out.boundsMin, mesh.verts[out.vertBase + v]);
            out.boundsMax = Max(out.boundsMax, mesh.verts[out.vertBase + v]);
        }
        if (detail.triCount > kDetailMeshTreeMinTriangles)
        {
            items.clear();
            if (!items.reserve(detail.triCount))
                return false;
            for (int t = 0; t < detail.triCount; ++t)
            {
                DetailMeshBVNode item;
                // Numbered within the polygon, since QueryDetailBVTree adds triBase; 0 or more is
                // also what marks a leaf.
                item.i = t;
                for (int k = 0; k < 3; ++k)
                {
                    const Vector3f& c = TriangleVertex(mesh, out, int(detail.triBase) + t, k);
                    for (int a = 0; a < 3; ++a)
                    {
                        const float value = c.GetPtr()[a];
                        item.bmin[a] = k == 0 ? value : std::min(item.bmin[a], value);
                        item.bmax[a] = k == 0 ? value : std::max(item.bmax[a], value);
                    }
                }
                items.push_back(item);
            }
            out.nodeBase = uint32_t(mesh.nodes.size());
            Subdivide(mesh.nodes, items.data(), 0, int(items.size()));
            out.nodeCount = uint32_t(mesh.nodes.size()) - out.nodeBase;
        }
        mesh.polys.push_back(out);
    }
    return true;
}

// Hands the callback the triangles that may meet the box, in batches of at most
// kDetailMeshQueryBatch. Height is ignored, and a polygon without a tree passes on all its
// triangles untested, so the callback has to make the exact test itself.
void QueryDetailBVTree(const DetailMesh& mesh, const DetailMeshPoly& poly, const Vector3f& qmin, const Vector3f& qmax,
                       QueryDetailBVTreeCallback& callback)
{
    int batch[kDetailMeshQueryBatch];
    int count = 0;
    if (poly.nodeCount == 0)
    {
        for (uint32_t t = 0; t < poly.triCount; ++t)
        {
            if (count == kDetailMeshQueryBatch)
            {
                callback.process(mesh, poly, batch, count);
                count = 0;
            }
            batch[count++] = int(poly.triBase + t);
        }
    }
    else
    {
        uint32_t i = 0;
        while (i < poly.nodeCount)
        {
            const DetailMeshBVNode& node = mesh.nodes[poly.nodeBase + i];
            const bool overlap =
                qmin.x <= node.bmax[0] && qmax.x >= node.bmin[0] && qmin.z <= node.bmax[2] && qmax.z >= node.bmin[2];
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
            {
                if (count == kDetailMeshQueryBatch)
                {
                    callback.process(mesh, poly, batch, count);
                    count = 0;
                }
                batch[count++] = int(poly.triBase) + node.i;
            }
            // On overlap the next node is the first child. Otherwise the stored count skips the
            // whole subtree: a root with -4 moves on by 5, past the last of its five nodes.
            if (overlap || leaf)
                ++i;
            else
                i += uint32_t(-node.i) + 1;
        }
    }
    if (count > 0)
        callback.process(mesh, poly, batch, count);
}

namespace
{
// Finds the height at a point from a triangle that covers it, or else from the nearest triangle
// edge. The caller sets position, the fallback height and a largest distance beforehand.
struct PickHeightCallback : QueryDetailBVTreeCallback
{
    Vector3f position;
    float height;
    // Squared and measured on the ground plane; 0 once a triangle covers the point, after which
    // edges no longer count.
    float distance;

    void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) override
    {
        for (int t = 0; t < count; ++t)
        {
            const Vector3f* v[3] = {&TriangleVertex(mesh, poly, tris[t], 0), &TriangleVertex(mesh, poly, tris[t], 1),
                                    &TriangleVertex(mesh, poly, tris[t], 2)};
            float h;
            if (dtClosestHeightPointTriangle(position.GetPtr(), v[0]->GetPtr(), v[1]->GetPtr(), v[2]->GetPtr(), h))
            {
                height = h;
                distance = 0.0f;
                continue;
            }
            if (distance <= 0.0f)
                continue;
            float best = std::numeric_limits<float>::max(), bestHeight = height;
            for (int e = 0; e < 3; ++e)
            {
                const Vector3f& a = *v[e];
                const Vector3f& b = *v[(e + 1) % 3];
                float param;
                const float d = dtDistancePtSegSqr2D(position.GetPtr(), a.GetPtr(), b.GetPtr(), param);
                if (d < best)
                {
                    best = d;
                    // With ends at heights 1 and 3 and param 0.25 the result is 1.5.
                    bestHeight = a.y + (b.y - a.y) * param;
                }
            }
            if (best < distance)
            {
                distance = best;
                height = bestHeight;
            }
        }
    }
};
} // namespace

// Both p and the returned height are relative to the mesh's centre. If the query brings up no
// triangle, the result is p.y itself.
float PickDetailPolyHeight(const DetailMesh& mesh, int poly, const Vector3f& p)
{
    PickHeightCallback pick;
    pick.position = p;
    pick.height = p.y;
    pick.distance = std::numeric_limits<float>::max();
    // Widens the point to a box, so that a point slightly outside the polygon still finds
    // triangles nearby. No height is needed, as the query ignores it.
    const Vector3f reach(kDetailPickReach, 0.0f, kDetailPickReach);
    QueryDetailBVTree(mesh, mesh.polys[size_t(poly)], p - reach, p + reach, pick);
    return pick.height;
}

namespace
{
struct HullClipCallback : QueryDetailBVTreeCallback
{
    HullClipCallback(const DynamicMesh::Hull& hullPlanes, dynamic_array<Vector3f>& points)
        : planes(hullPlanes), welder(points, kDetailHullWeld), a(kMemTempAlloc), b(kMemTempAlloc)
    {
        a.reserve(DynamicMesh::kMaxClipVertices);
        b.reserve(DynamicMesh::kMaxClipVertices);
    }
    const DynamicMesh::Hull& planes;
    VertexWelder<64> welder;
    dynamic_array<Vector3f> a, b;
    // Set when a triangle leaves a piece inside the hull. BuildDetailHulls clears it before each
    // polygon to learn whether that one is really touched.
    bool hit = false;

    void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) override
    {
        for (int t = 0; t < count; ++t)
        {
            const Vector3f corners[3] = {TriangleVertex(mesh, poly, tris[t], 0), TriangleVertex(mesh, poly, tris[t], 1),
                                         TriangleVertex(mesh, poly, tris[t], 2)};
            const dynamic_array<Vector3f>* clipped = ClipTriangle(corners, planes.data(), int(planes.size()), a, b);
            if (clipped->empty())
                continue;
            for (const Vector3f& p : *clipped)
                welder.AddUnique(p);
            hit = true;
        }
    }
};
} // namespace

// Splits the tile polygons near a carving hull into connected groups and gives each a convex
// outline of vertical planes, taken from the clipped detail triangles. Entries are appended to
// out; a group that yields no outline leaves an entry with empty lists. source must belong to the
// same tile, as its links join the groups.
void BuildDetailHulls(std::vector<DynamicMesh::DetailHull>& out, const DynamicMesh::Hull& planes,
                      const Vector3f& boundsMin, const Vector3f& boundsMax, const DetailMesh& mesh,
                      const DetailMeshSource& source)
{
    const int polyCount = int(mesh.polys.size());
    // 0 unmarked, 1 marked, 2 in a group.
    dynamic_array<uint8_t> state(size_t(polyCount), uint8_t(0), kMemTempAlloc);
    for (int p = 0; p < polyCount; ++p)
        if (BoxesOverlap(mesh.polys[size_t(p)].boundsMin, mesh.polys[size_t(p)].boundsMax, boundsMin, boundsMax))
            state[size_t(p)] = 1;
    dynamic_array<int> stack(kMemTempAlloc);
    dynamic_array<Vector3f> points(kMemTempAlloc);
    dynamic_array<float> projected(kMemTempAlloc), convex(kMemTempAlloc);
    dynamic_array<Vector2f> outline(kMemTempAlloc);
    for (int seed = 0; seed < polyCount; ++seed)
    {
        if (state[size_t(seed)] != 1)
            continue;
        out.emplace_back();
        DynamicMesh::DetailHull& hull = out.back();
        hull.planes.set_memory_label(kMemTempAlloc);
        hull.polys.set_memory_label(kMemTempAlloc);
        // Depth first through the links inside the tile.
        stack.clear();
        stack.push_back(seed);
        // Marked when pushed, not when popped, so a polygon reached over two edges goes on the
        // stack once.
        state[size_t(seed)] = 2;
        while (!stack.empty())
        {
            const int p = stack.back();
            stack.pop_back();
            hull.polys.push_back(p);
            const dtPoly& poly = source.polys[p];
            for (int e = poly.vertCount - 1; e >= 0; --e)
            {
                // Links count from 1, with 0 for none: value 3 is polygon 2. Edges flagged
                // kExternalEdge are passed over, which keeps the group inside the tile.
                const uint16_t n = poly.neis[e];
                if (n == 0 || (n & kExternalEdge) != 0 || int(n) > polyCount || state[size_t(n - 1)] != 1)
                    continue;
                state[size_t(n - 1)] = 2;
                stack.push_back(int(n) - 1);
            }
        }

        points.clear();
        HullClipCallback clip(planes, points);
        // k moves on only when the polygon stays. A dropped one is replaced by the last entry,
        // which is then tested in the same place.
        for (size_t k = 0; k < hull.polys.size();)
        {
            clip.hit = false;
            QueryDetailBVTree(mesh, mesh.polys[size_t(hull.polys[k])], boundsMin, boundsMax, clip);
            if (clip.hit)
            {
                ++k;
                continue;
            }
            hull.polys[k] = hull.polys.back();
            hull.polys.pop_back();
        }
        if (points.empty())
        {
            hull.polys.clear();
            continue;
        }
        const int count = int(points.size());
        if (!projected.resize_uninitialized(size_t(count) * 2) || !convex.resize_uninitialized(size_t(count) * 4))
        {
            hull.polys.clear();
            continue;
        }
        for (int i = 0; i < count; ++i)
        {
            projected[size_t(i) * 2] = points[size_t(i)].x;
            projected[size_t(i) * 2 + 1] = points[size_t(i)].z;
        }
        const int hullCount = CalculateConvexHull(convex.data(), projected.data(), count);
        outline.clear();
        for (int i = 0; i < hullCount; ++i)
            outline.push_back(Vector2f(convex[size_t(i) * 2], convex[size_t(i) * 2 + 1]));
        SimplifyPolyline(outline, kDetailHullSimplify);
        if (outline.size() < 3)
        {
            hull.polys.clear();
            continue;
        }
        hull.planes.reserve(outline.size());
        for (size_t i = 0; i < outline.size(); ++i)
        {
            const Vector2f& p = outline[i];
            const Vector2f& q = outline[i + 1 == outline.size() ? 0 : i + 1];
            hull.planes.push_back(EdgePlane(p.x, p.y, q.x, q.y));
        }
    }
}

namespace
{
// Cuts triangles to one carved polygon and fans the pieces into clipped. The welder lasts for the
// whole query, so neighbouring source triangles can share vertices along their common edge.
struct DetailClipCallback : QueryDetailBVTreeCallback
{
    DetailClipCallback(ClippedDetailMesh& target, float tolerance)
        : clipped(target), welder(target.verts, tolerance), a(kMemTempAlloc), b(kMemTempAlloc)
    {
        a.reserve(DynamicMesh::kMaxClipVertices);
        b.reserve(DynamicMesh::kMaxClipVertices);
    }
    ClippedDetailMesh& clipped;
    DynamicMesh::Plane planes[DynamicMesh::kMaxVertsPerPoly];
    int planeCount = 0;
    VertexWelder<64> welder;
    dynamic_array<Vector3f> a, b;

    void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) override
    {
        for (int t = 0; t < count; ++t)
        {
            const Vector3f corners[3] = {TriangleVertex(mesh, poly, tris[t], 0), TriangleVertex(mesh, poly, tris[t], 1),
                                         TriangleVertex(mesh, poly, tris[t], 2)};
            const dynamic_array<Vector3f>* piece = ClipTriangle(corners, planes, planeCount, a, b);
            if (piece->size() < 2)
                continue;
            const int first = welder.AddUnique((*piece)[0]);
            int previous = welder.AddUnique((*piece)[1]);
            for (size_t k = 2; k < piece->size(); ++k)
            {
                const int current = welder.AddUnique((*piece)[k]);
                // Corners welded together share an index, and such a triangle would have no area.
                // A piece with five corners gives up to three triangles: 0-1-2, 0-2-3 and 0-3-4.
                if (first >= 0 && previous >= 0 && current >= 0 && first != previous && previous != current &&
                    first != current)
                {
                    clipped.tris.push_back(uint32_t(first));
                    clipped.tris.push_back(uint32_t(previous));
                    clipped.tris.push_back(uint32_t(current));
                }
                previous = current;
            }
        }
    }
};
} // namespace

// out runs parallel to the carved polygons: entry j belongs to polygon j, and one that is skipped
// keeps its place without triangles.
void ClipDetailMeshes(std::vector<ClippedDetailMesh>& out, const DynamicMesh& carved, const DetailMesh& mesh,
                      const Vector3f& centre, float weldTolerance)
{
    out.clear();
    out.resize(size_t(carved.PolygonCount()));
    for (int j = 0; j < carved.PolygonCount(); ++j)
    {
        const DynamicMesh::Poly& poly = carved.GetPolygon(j);
        const int sourceIndex = carved.GetData(j);
        if (poly.m_Status != 1 || sourceIndex < 0 || size_t(sourceIndex) >= mesh.polys.size())
            continue;
        // Also a piece with as many corners as its source polygon: a quad cut from a quad lies on
        // the source's triangles, not on a fan over its own corners.
        const DetailMeshPoly& source = mesh.polys[size_t(sourceIndex)];
        ClippedDetailMesh& clipped = out[size_t(j)];
        clipped.built = true;
        clipped.poly = j;
        DetailClipCallback clip(clipped, weldTolerance);
        Vector3f qmin = carved.GetVertex(poly.m_VertexIDs[0]), qmax = qmin;
        for (int v = 0; v < poly.m_VertexCount; ++v)
        {
            const Vector3f& p = carved.GetVertex(poly.m_VertexIDs[v]);
            const Vector3f& q = carved.GetVertex(poly.m_VertexIDs[(v + 1) % poly.m_VertexCount]);
            // Each side of the carved polygon becomes a vertical plane, so the clip acts on x and
            // z while the heights come from the source triangles.
            clip.planes[v] = EdgePlane(p.x, p.z, q.x, q.z);
            qmin = Min(qmin, p);
            qmax = Max(qmax, p);
        }
        clip.planeCount = poly.m_VertexCount;
        const Vector3f widen(2.0f * weldTolerance, 0.0f, 2.0f * weldTolerance);
        QueryDetailBVTree(mesh, source, qmin - widen, qmax + widen, clip);
        // Added last, since the welding, the planes and the query box all work relative to the
        // centre.
        for (Vector3f& v : clipped.verts)
            v += centre;
    }
}

// Bit i tells that the vertex lies within 0.01 of edge i, heights ignored. Corner 0 of a large
// quad lies on edges 0 and 3, which gives 1 + 8 = 9. Edges after the eighth do not fit the mask
// and are left out.
uint8_t GetEdgeFlags(const Vector3f& vertex, const Vector3f* polyVerts, int count)
{
    static const float thrSqr = 0.01f * 0.01f;
    uint8_t mask = 0;
    for (int i = 0; i < count && i < 8; ++i)
    {
        float t;
        const float d =
            dtDistancePtSegSqr2D(vertex.GetPtr(), polyVerts[i].GetPtr(), polyVerts[(i + 1) % count].GetPtr(), t);
        if (d < thrSqr)
            mask |= uint8_t(1u << i);
    }
    return mask;
}
