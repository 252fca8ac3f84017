/*
 * Builds and cleans a polygon mesh whose corners are shared through a spatial hash, so that
 * polygons meeting at a position use the same vertex index. Adjacency rests on that sharing: two
 * polygons become neighbours when they run the same index pair in opposite directions. Polygons
 * and their data values sit in parallel arrays, and the welder holds one chain link for each
 * vertex it pushes. Vertices and polygons go in first, then FindNeighbors cleans and connects
 * them; cleanup renumbers vertices without refreshing the hash, so welding belongs before it.
 */
#include "Runtime/Navigation/DynamicMesh.h"

#include <cmath>

namespace
{
float DistanceSqr(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

template<int Buckets>
VertexWelder<Buckets>::VertexWelder(dynamic_array<Vector3f>& vertices, float tolerance)
    : m_Tolerance(tolerance), m_CellSize(10.0f * tolerance), m_Vertices(&vertices), m_Next(kMemTempAlloc), m_Used{}
{
    // Bucket and AddUnique reduce the hash with a mask of Buckets - 1, which reaches all buckets
    // only for a power of two.
    static_assert((Buckets & (Buckets - 1)) == 0, "bucket count is a power of two");
    m_Next.assign_external(m_InlineNext, 0, kInlineVertices);
}

template<int Buckets>
int VertexWelder<Buckets>::Cell(float v) const
{
    // With tolerance 0 this divides by zero; the infinity or NaN ends up in an edge cell below.
    float q = v / m_CellSize;
    // The conversion to int truncates towards zero, so negative quotients are shifted down first:
    // 0.25 gives cell 0 and -0.25 becomes about -1.25, cell -1. Without the shift both would fall
    // in cell 0.
    q = q >= 0.0f ? q : q - 0.99999994f;
    // Stored tiles are not trusted: a NaN or a far-off coordinate lands in an edge cell rather than
    // reaching the integer conversion.
    if (!(q > -1073741824.0f))
        return -1073741824;
    // Clamping at 2^30 also leaves room for the lo + 1 in AddUnique, which would otherwise risk
    // overflowing an int.
    if (!(q < 1073741824.0f))
        return 1073741824;
    return int(q);
}

template<int Buckets>
uint32_t VertexWelder<Buckets>::Bucket(int qx, int qy, int qz) const
{
    return (HashX(qx) + HashY(qy) + HashZ(qz)) & uint32_t(Buckets - 1);
}

template<int Buckets>
int VertexWelder<Buckets>::Push(const Vector3f& p)
{
    // Indices are the link between m_Vertices and m_Next, so both must keep the same length; when
    // the link cannot be stored, the vertex is taken back too.
    if (m_Vertices->size() >= size_t(kMaxVertices) || !m_Vertices->push_back(p))
        return -1;
    if (!m_Next.push_back(-1))
    {
        m_Vertices->pop_back();
        return -1;
    }
    const int index = int(m_Vertices->size()) - 1;
    const uint32_t b = Bucket(Cell(p.x), Cell(p.y), Cell(p.z));
    // The old head has to be read before the bucket is overwritten. Head gives -1 for a bucket
    // without its bit, which ends the chain.
    m_Next[size_t(index)] = Head(b);
    m_Buckets[b] = index;
    m_Used[b >> 6] |= uint64_t(1) << (b & 63);
    return index;
}

template<int Buckets>
int VertexWelder<Buckets>::AddUnique(const Vector3f& p, bool& exact)
{
    const float t = m_Tolerance;
    // Cells that can hold a vertex within the tolerance. With tolerance 0.01 the cells are 0.1
    // wide: x = 0.095 spans 0.085 to 0.105, so cells 0 and 1 are searched, while x = 0.05 needs
    // only cell 0.
    int lo[3] = {Cell(p.x - t), Cell(p.y - t), Cell(p.z - t)};
    int hi[3] = {Cell(p.x + t), Cell(p.y + t), Cell(p.z + t)};
    // The span of 2 x tolerance meets at most two cells of 10 x tolerance per axis.
    for (int a = 0; a < 3; ++a)
        if (hi[a] < lo[a] || hi[a] > lo[a] + 1)
            hi[a] = lo[a] + 1;
    const float limit = t * t;
    // Starting at the limit and comparing with < makes the tolerance strict. At tolerance 0
    // nothing can match, so each call adds a vertex.
    float bestDistance = limit;
    int best = -1;
    const dynamic_array<Vector3f>& vertices = *m_Vertices;
    // The hash is a sum of one term an axis, so each axis' terms are worked out once.
    const uint32_t hx[2] = {HashX(lo[0]), HashX(lo[0] + 1)};
    const uint32_t hy[2] = {HashY(lo[1]), HashY(lo[1] + 1)};
    for (int z = lo[2]; z <= hi[2]; ++z)
    {
        const uint32_t hz = HashZ(z);
        for (int y = lo[1]; y <= hi[1]; ++y)
            for (int x = lo[0]; x <= hi[0]; ++x)
                for (int i = Head((hx[x - lo[0]] + hy[y - lo[1]] + hz) & uint32_t(Buckets - 1)); i != -1;
                     i = m_Next[size_t(i)])
                {
                    // Different cells can share a bucket, so a chain may hold far-off vertices;
                    // the distance decides, not the cell.
                    const float d = DistanceSqr(vertices[size_t(i)], p);
                    if (d < bestDistance)
                    {
                        bestDistance = d;
                        best = i;
                    }
                }
    }
    if (best != -1)
    {
        exact = bestDistance == 0.0f;
        return best;
    }
    const int pushed = Push(p);
    // The squared limit is tested because a lookup of the same p finds distance 0 only if 0 <
    // limit holds.
    exact = pushed >= 0 && limit > 0.0f;
    return pushed;
}

// The member functions are defined in this source file, so another bucket count needs its own
// instantiation here to link.
template class VertexWelder<2048>;
template class VertexWelder<64>;

DynamicMesh::DynamicMesh(float tolerance)
    : m_Polygons(kMemTempAlloc), m_Vertices(kMemTempAlloc), m_Data(kMemTempAlloc), m_Welder(m_Vertices, tolerance),
      m_Epsilon(tolerance)
{
    // The arrays begin in blocks inside this object and the welder holds the address of
    // m_Vertices, which is why a copied or moved mesh would point into the old one.
    m_Polygons.assign_external(reinterpret_cast<Poly*>(m_InlinePolygons), 0, kInlinePolygons);
    m_Vertices.assign_external(reinterpret_cast<Vector3f*>(m_InlineVertices), 0, kInlineVertices);
    m_Data.assign_external(m_InlineData, 0, kInlinePolygons);
}

bool DynamicMesh::Reserve(int vertexCount, int polygonCount)
{
    return m_Polygons.reserve(size_t(polygonCount > 0 ? polygonCount : 0)) &&
           m_Data.reserve(size_t(polygonCount > 0 ? polygonCount : 0)) &&
           m_Vertices.reserve(size_t(vertexCount > 0 ? vertexCount : 0)) && m_Welder.Reserve(vertexCount);
}

int DynamicMesh::AddVertex(const Vector3f& position)
{
    return m_Welder.Push(position);
}

bool DynamicMesh::Append(const Poly& poly, int data)
{
    // The limit of 65535 keeps the largest index at 65534, so index + 1 fits a 16-bit neighbour
    // slot and 0xFFFF stays free to mean none.
    if (m_Polygons.size() >= size_t(kMaxPolygons) || !m_Polygons.push_back(poly))
        return false;
    if (!m_Data.push_back(data))
    {
        m_Polygons.pop_back();
        return false;
    }
    return true;
}

bool DynamicMesh::AddPolygon(const uint16_t* vertexIds, int data, int count)
{
    if (vertexIds == nullptr || count < 0 || count > kMaxVertsPerPoly)
        return false;
    Poly poly = {};
    for (int k = 0; k < count; ++k)
    {
        if (vertexIds[k] >= m_Vertices.size())
            return false;
        poly.m_VertexIDs[k] = vertexIds[k];
    }
    poly.m_VertexCount = uint8_t(count);
    return Append(poly, data);
}

bool DynamicMesh::CreatePolygon(Poly& out, const Vector3f* positions, int count, unsigned status)
{
    out = Poly{};
    if (positions == nullptr || count < 0 || count > kMaxVertsPerPoly)
        return false;
    for (int k = 0; k < count; ++k)
    {
        // Two corners closer than the tolerance can get the same index; RemoveDegenerateEdges
        // later drops the repeat. On failure, vertices already added stay in the mesh unused.
        const int index = m_Welder.AddUnique(positions[k]);
        if (index < 0)
            return false;
        out.m_VertexIDs[k] = uint16_t(index);
    }
    out.m_VertexCount = uint8_t(count);
    out.m_Status = uint8_t(status & 0xFF);
    return true;
}

bool DynamicMesh::AddPolygon(const Vector3f* positions, int count, int data, unsigned status)
{
    Poly poly;
    return CreatePolygon(poly, positions, count, status) && Append(poly, data);
}

void DynamicMesh::FromPoly(dynamic_array<Vector3f>& out, const Poly& poly) const
{
    out.clear();
    // Without memory the result is empty rather than partly filled.
    if (!out.reserve(poly.m_VertexCount))
        return;
    for (int k = 0; k < poly.m_VertexCount; ++k)
        out.push_back(m_Vertices[poly.m_VertexIDs[k]]);
}

void DynamicMesh::RemovePolygonUnordered(int index)
{
    // The last polygon moves into the freed slot, so a loop must look at the same index again.
    // Neighbour links are not adjusted, so removal belongs before ConnectPolygons. The mesh must
    // not be empty.
    const size_t last = m_Polygons.size() - 1;
    m_Polygons[size_t(index)] = m_Polygons[last];
    m_Data[size_t(index)] = m_Data[last];
    m_Polygons.pop_back();
    m_Data.pop_back();
}

// Only indices change: the vertex stays stored, and a polygon that used both ends now holds a
// repeated index until RemoveDegenerateEdges runs.
void DynamicMesh::CollapseEdge(int from, int to)
{
    for (size_t i = 0; i < m_Polygons.size(); ++i)
    {
        Poly& poly = m_Polygons[i];
        for (int k = 0; k < poly.m_VertexCount; ++k)
            if (poly.m_VertexIDs[k] == from)
                poly.m_VertexIDs[k] = uint16_t(to);
    }
}

void DynamicMesh::CollapsePolygonUnordered(int index)
{
    const Poly& poly = m_Polygons[size_t(index)];
    int n = poly.m_VertexCount;
    // Local copies, because CollapseEdge also rewrites the polygon being removed.
    uint16_t ids[kMaxVertsPerPoly];
    float lengths[kMaxVertsPerPoly];
    for (int k = 0; k < n; ++k)
    {
        ids[k] = poly.m_VertexIDs[k];
        lengths[k] = DistanceSqr(m_Vertices[poly.m_VertexIDs[k]], m_Vertices[poly.m_VertexIDs[(k + 1) % n]]);
    }
    // Short edges of a vanishing polygon are welded shut in every polygon using them, so that its
    // neighbours do not keep a sliver gap.
    while (n > 2)
    {
        // Welds the shortest edge first and stops at two corners. With tolerance 0.01, a triangle
        // 1, 2, 3 whose edge 1 -> 2 is 0.001 long has vertex 1 replaced by 2 throughout the mesh;
        // one weld leaves two corners, so the loop ends. A thin polygon without a short edge is
        // removed with no weld.
        int g = 0;
        for (int k = 1; k < n; ++k)
            if (lengths[k] < lengths[g])
                g = k;
        if (lengths[g] > m_Epsilon * m_Epsilon)
            break;
        const int a = ids[g], b = ids[(g + 1) % n];
        if (a != b)
            CollapseEdge(a, b);
        for (int k = g; k + 1 < n; ++k)
        {
            ids[k] = ids[k + 1];
            lengths[k] = lengths[k + 1];
        }
        --n;
    }
    RemovePolygonUnordered(index);
}

void DynamicMesh::RemoveDegeneratePolygons()
{
    const float scale = 0.01f * m_Epsilon;
    for (size_t j = 0; j < m_Polygons.size();)
    {
        const Poly& poly = m_Polygons[j];
        const int n = poly.m_VertexCount;
        bool keep = n > 2;
        if (keep)
        {
            const Vector3f& p0 = m_Vertices[poly.m_VertexIDs[0]];
            float area = 0.0f, reach = 0.0f;
            for (int k = 1; k < n; ++k)
            {
                const Vector3f& pk = m_Vertices[poly.m_VertexIDs[k]];
                if (k + 1 < n)
                    area += DynamicMeshArea2(p0, pk, m_Vertices[poly.m_VertexIDs[k + 1]]);
                const float d = DistanceSqr(pk, p0);
                reach = d > reach ? d : reach;
            }
            // Compares twice the area over the distance to the farthest corner with 1% of the
            // tolerance, squared to avoid a root. At tolerance 0.01 and reach 2 twice the area
            // must exceed 0.0002. Reversed winding gives a negative area and NaN fails the
            // comparison, so both are dropped.
            keep = area > 0.0f && area * area > scale * scale * reach;
        }
        if (keep)
            ++j;
        else
            CollapsePolygonUnordered(int(j));
    }
}

void DynamicMesh::RemoveDegenerateEdges()
{
    for (size_t i = 0; i < m_Polygons.size();)
    {
        Poly& poly = m_Polygons[i];
        for (int m = 0; m < poly.m_VertexCount && poly.m_VertexCount > 0;)
        {
            const int next = (m + 1) % poly.m_VertexCount;
            if (poly.m_VertexIDs[next] != poly.m_VertexIDs[m] || poly.m_VertexCount == 1)
            {
                ++m;
                continue;
            }
            // At the last corner next is 0, so the first entry goes instead: 5, 7, 9, 5 becomes 7,
            // 9, 5. The index m stays put, since the following corner may repeat as well.
            for (int k = next; k + 1 < poly.m_VertexCount; ++k)
                poly.m_VertexIDs[k] = poly.m_VertexIDs[k + 1];
            --poly.m_VertexCount;
        }
        if (poly.m_VertexCount < 3)
            RemovePolygonUnordered(int(i));
        else
            ++i;
    }
}

void DynamicMesh::RemoveUnusedVertices()
{
    dynamic_array<int> remap(m_Vertices.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> used(kMemTempAlloc);
    // The full reserve up front means the pushes below need no more memory; returning here leaves
    // the old numbering intact and usable.
    if (remap.size() != m_Vertices.size() || !used.reserve(m_Vertices.size()))
        return;
    for (size_t i = 0; i < m_Polygons.size(); ++i)
    {
        Poly& poly = m_Polygons[i];
        for (int k = 0; k < poly.m_VertexCount; ++k)
        {
            int& to = remap[poly.m_VertexIDs[k]];
            if (to == -1)
            {
                to = int(used.size());
                used.push_back(m_Vertices[poly.m_VertexIDs[k]]);
            }
            poly.m_VertexIDs[k] = uint16_t(to);
        }
    }
    m_Vertices = std::move(used);
}

bool DynamicMesh::BuildEdgeConnections(dynamic_array<Edge>& edges) const
{
    const uint16_t kEnd = 0xFFFF;
    edges.clear();
    const size_t most = m_Polygons.size() * kMaxVertsPerPoly;
    // Edges and their list links are 16-bit indices.
    if (most > 0xFFFF || !edges.reserve(most))
        return false;
    dynamic_array<uint16_t> first(m_Vertices.size(), kEnd, kMemTempAlloc);
    dynamic_array<uint16_t> next(most, kEnd, kMemTempAlloc);
    if (first.size() != m_Vertices.size() || next.size() != most)
        return false;
    // The first pass enters edges running from smaller to larger index, chained by their smaller
    // vertex. The slot is p, where the edge starts, to match m_Neighbors.
    for (size_t j = 0; j < m_Polygons.size(); ++j)
    {
        const Poly& poly = m_Polygons[j];
        for (int k = 0, p = poly.m_VertexCount - 1; k < poly.m_VertexCount; p = k++)
        {
            const uint16_t a = poly.m_VertexIDs[p], b = poly.m_VertexIDs[k];
            if (a >= b)
                continue;
            const uint16_t e = uint16_t(edges.size());
            edges.push_back(Edge{{a, b}, {uint16_t(j), kEnd}, {uint16_t(p), kEnd}});
            next[e] = first[a];
            first[a] = e;
        }
    }
    // The second pass looks up the opposite runs, which needs the first one finished because a
    // partner may come later in the array. An edge run only from larger to smaller gets no entry,
    // and one with equal ends is skipped by both passes.
    for (size_t j = 0; j < m_Polygons.size(); ++j)
    {
        const Poly& poly = m_Polygons[j];
        for (int k = 0, p = poly.m_VertexCount - 1; k < poly.m_VertexCount; p = k++)
        {
            const uint16_t a = poly.m_VertexIDs[p], b = poly.m_VertexIDs[k];
            if (b >= a)
                continue;
            for (uint16_t e = first[b]; e != kEnd; e = next[e])
                if (edges[e].m_Vertex[1] == a)
                {
                    edges[e].m_Polygon[1] = uint16_t(j);
                    edges[e].m_PolygonEdge[1] = uint16_t(p);
                    break;
                }
        }
    }
    return true;
}

bool DynamicMesh::ConnectPolygons()
{
    dynamic_array<Edge> edges(kMemTempAlloc);
    if (!BuildEdgeConnections(edges))
        return false;
    for (size_t e = 0; e < edges.size(); ++e)
    {
        const Edge& edge = edges[e];
        // Border edges are not written, so their slots keep the 0 the polygon was created with.
        if (edge.m_Polygon[1] == 0xFFFF)
            continue;
        m_Polygons[edge.m_Polygon[0]].m_Neighbors[edge.m_PolygonEdge[0]] = uint16_t(edge.m_Polygon[1] + 1);
        m_Polygons[edge.m_Polygon[1]].m_Neighbors[edge.m_PolygonEdge[1]] = uint16_t(edge.m_Polygon[0] + 1);
    }
    return true;
}

bool DynamicMesh::FindNeighbors()
{
    // The order matters: collapsing polygons creates repeated indices, removing those can drop
    // further polygons, and only then is it known which vertices are still used. Connecting comes
    // last because the earlier steps move polygons and shift corner slots.
    RemoveDegeneratePolygons();
    RemoveDegenerateEdges();
    RemoveUnusedVertices();
    return ConnectPolygons();
}
