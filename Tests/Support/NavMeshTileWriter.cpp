#include "Tests/Support/NavMeshTileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshTileData.h"

namespace
{
bool Walkable(const NavMeshGridTile& g, int i, int j)
{
    if (i < 0 || j < 0 || i >= g.cellsX || j >= g.cellsZ)
        return false;
    return !g.walkable || g.walkable(i, j);
}

struct Item
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int polygon;
};

// Pre-order tree over items[begin, end): a leaf per item, an inner node per split, its index minus
// the element count of its subtree.
void Subdivide(std::vector<Item>& items, int begin, int end, std::vector<dtTileBVNode>& nodes)
{
    const int first = int(nodes.size());
    nodes.push_back({});
    dtTileBVNode& node = nodes.back();
    if (end - begin == 1)
    {
        memcpy(node.bmin, items[size_t(begin)].bmin, sizeof(node.bmin));
        memcpy(node.bmax, items[size_t(begin)].bmax, sizeof(node.bmax));
        node.i = items[size_t(begin)].polygon;
        return;
    }
    uint16_t bmin[3] = {0xFFFF, 0xFFFF, 0xFFFF}, bmax[3] = {0, 0, 0};
    for (int k = begin; k < end; ++k)
        for (int a = 0; a < 3; ++a)
        {
            bmin[a] = std::min(bmin[a], items[size_t(k)].bmin[a]);
            bmax[a] = std::max(bmax[a], items[size_t(k)].bmax[a]);
        }
    memcpy(nodes[size_t(first)].bmin, bmin, sizeof(bmin));
    memcpy(nodes[size_t(first)].bmax, bmax, sizeof(bmax));
    const int axis = (bmax[0] - bmin[0]) >= (bmax[2] - bmin[2]) ? 0 : 2;
    std::sort(items.begin() + begin, items.begin() + end,
              [axis](const Item& a, const Item& b)
              { return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis]; });
    const int middle = begin + (end - begin) / 2;
    Subdivide(items, begin, middle, nodes);
    Subdivide(items, middle, end, nodes);
    nodes[size_t(first)].i = -(int(nodes.size()) - first);
}

template<typename T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}
} // namespace

int NavMeshGridPolygon(const NavMeshGridTile& g, int i, int j)
{
    if (!Walkable(g, i, j))
        return -1;
    int index = 0;
    for (int jj = 0; jj < g.cellsZ; ++jj)
        for (int ii = 0; ii < g.cellsX; ++ii)
        {
            if (ii == i && jj == j)
                return index;
            if (Walkable(g, ii, jj))
                ++index;
        }
    return -1;
}

std::vector<uint8_t> WriteNavMeshGridTile(const NavMeshGridTile& g)
{
    const int pointsX = g.cellsX + 1;
    auto pointIndex = [&](int i, int j) { return uint16_t(j * pointsX + i); };
    std::vector<float> verts;
    float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
    for (int j = 0; j <= g.cellsZ; ++j)
        for (int i = 0; i <= g.cellsX; ++i)
        {
            const float x = g.originX + float(i) * g.cellSize, z = g.originZ + float(j) * g.cellSize;
            const float y = g.height ? g.height(x, z) : 0.0f;
            const float v[3] = {x, y, z};
            verts.insert(verts.end(), v, v + 3);
            for (int a = 0; a < 3; ++a)
            {
                bmin[a] = std::min(bmin[a], v[a]);
                bmax[a] = std::max(bmax[a], v[a]);
            }
        }
    std::vector<dtPoly> polys;
    for (int j = 0; j < g.cellsZ; ++j)
        for (int i = 0; i < g.cellsX; ++i)
        {
            if (!Walkable(g, i, j))
                continue;
            dtPoly poly = {};
            // Clockwise with x to the right and z up: -x edge, +z edge, +x edge, -z edge.
            poly.verts[0] = pointIndex(i, j);
            poly.verts[1] = pointIndex(i, j + 1);
            poly.verts[2] = pointIndex(i + 1, j + 1);
            poly.verts[3] = pointIndex(i + 1, j);
            const int neighbour[4][2] = {{i - 1, j}, {i, j + 1}, {i + 1, j}, {i, j - 1}};
            const uint16_t borderSide[4] = {4, 2, 0, 6};
            for (int e = 0; e < 4; ++e)
            {
                const int ni = neighbour[e][0], nj = neighbour[e][1];
                if (ni < 0 || nj < 0 || ni >= g.cellsX || nj >= g.cellsZ)
                    poly.neis[e] = uint16_t(kExternalEdge | borderSide[e]);
                else if (Walkable(g, ni, nj))
                    poly.neis[e] = uint16_t(NavMeshGridPolygon(g, ni, nj) + 1);
            }
            const int area = g.area ? g.area(i, j) : 0;
            poly.area = uint8_t(area);
            poly.flags = 1u << area;
            poly.vertCount = 4;
            polys.push_back(poly);
        }

    dtTileHeader header = {};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = g.tileX;
    header.y = g.tileY;
    header.polygonCount = int32_t(polys.size());
    header.vertCount = int32_t(verts.size() / 3);
    // Each polygon's detail vertices: borderDetailPoints inside each of its border edges.
    std::vector<float> detailVerts;
    std::vector<dtDetailMeshRange> ranges;
    for (size_t p = 0; p < polys.size(); ++p)
    {
        dtDetailMeshRange range = {uint32_t(detailVerts.size() / 3), uint32_t(2 * p), 0, 2};
        for (int e = 0; e < 4 && g.borderDetailPoints > 0; ++e)
        {
            if ((polys[p].neis[e] & kExternalEdge) == 0)
                continue;
            const float* a = &verts[polys[p].verts[e] * 3];
            const float* b = &verts[polys[p].verts[(e + 1) % 4] * 3];
            for (int k = 1; k <= g.borderDetailPoints; ++k)
            {
                const float t = float(k) / float(g.borderDetailPoints + 1);
                const float x = a[0] + (b[0] - a[0]) * t, z = a[2] + (b[2] - a[2]) * t;
                const float y = g.borderHeight ? g.borderHeight(x, z) : g.height ? g.height(x, z) : 0.0f;
                detailVerts.insert(detailVerts.end(), {x, y, z});
                ++range.vertCount;
            }
        }
        ranges.push_back(range);
    }
    header.detailMeshCount = header.polygonCount;
    header.detailVertexCount = int32_t(detailVerts.size() / 3);
    header.detailTriangleCount = 2 * header.polygonCount;
    memcpy(header.bmin, bmin, sizeof(bmin));
    memcpy(header.bmax, bmax, sizeof(bmax));
    header.bvQuantFactor = 1.0f / g.cellSize;

    std::vector<dtTileBVNode> nodes;
    if (g.withTree && !polys.empty())
    {
        std::vector<Item> items;
        for (size_t p = 0; p < polys.size(); ++p)
        {
            Item item = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}, int(p)};
            for (int v = 0; v < 4; ++v)
            {
                const float* vert = &verts[polys[p].verts[v] * 3];
                for (int a = 0; a < 3; ++a)
                {
                    const float q = (vert[a] - bmin[a]) * header.bvQuantFactor;
                    const uint16_t lo = uint16_t(std::clamp(std::floor(q), 0.0f, 65535.0f));
                    const uint16_t hi = uint16_t(std::clamp(std::ceil(q), 0.0f, 65535.0f));
                    item.bmin[a] = std::min(item.bmin[a], lo);
                    item.bmax[a] = std::max(item.bmax[a], hi);
                }
            }
            items.push_back(item);
        }
        Subdivide(items, 0, int(items.size()), nodes);
        // The walk stops before the last element: close the array with an empty inner node.
        dtTileBVNode end = {};
        end.i = -1;
        nodes.push_back(end);
    }
    header.bvNodeCount = int32_t(nodes.size());

    std::vector<uint8_t> out;
    Append(out, header);
    for (float f : verts)
        Append(out, f);
    for (const dtPoly& poly : polys)
        Append(out, poly);
    for (const dtDetailMeshRange& range : ranges)
        Append(out, range);
    for (float f : detailVerts)
        Append(out, f);
    for (int p = 0; p < header.polygonCount; ++p)
    {
        const uint16_t tris[8] = {0, 1, 2, 0, 0, 2, 3, 0};
        for (uint16_t w : tris)
            Append(out, w);
    }
    for (const dtTileBVNode& node : nodes)
        Append(out, node);
    return out;
}

NavMeshParams GridTileParams(float tileSize)
{
    NavMeshParams params;
    params.tileSize = tileSize;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.4f;
    params.cellSize = 0.1f;
    return params;
}

HeightMeshData WriteNavMeshGridHeightMesh(const NavMeshGridTile& grid, std::function<float(float x, float z)> height)
{
    if (!height)
        height = grid.height ? grid.height : [](float, float) { return 0.0f; };
    HeightMeshData mesh;
    const int columns = grid.cellsX + 1;
    Vector3f lo(0, 0, 0), hi(0, 0, 0);
    for (int j = 0; j <= grid.cellsZ; ++j)
        for (int i = 0; i <= grid.cellsX; ++i)
        {
            const float x = grid.originX + grid.cellSize * float(i);
            const float z = grid.originZ + grid.cellSize * float(j);
            const Vector3f v(x, height(x, z), z);
            if (mesh.m_Vertices.empty())
                lo = hi = v;
            lo = Vector3f(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = Vector3f(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
            mesh.m_Vertices.push_back(v);
        }
    for (int i = 0; i < grid.cellsX; ++i)
        for (int j = 0; j < grid.cellsZ; ++j)
        {
            const int a = j * columns + i, b = a + 1, c = a + columns, d = c + 1;
            mesh.m_Indices.insert(mesh.m_Indices.end(), {a, c, b, b, c, d});
        }
    mesh.m_Bounds.SetCenterAndExtent((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    BuildBVTree(mesh.m_Vertices, mesh.m_Indices, mesh.m_Nodes, 4);
    return mesh;
}
