#include "Runtime/Navigation/NavMeshTileCarving.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshTileData.h"

namespace
{
const float kSideEpsilon = 1e-4f;
const float kMinimumArea = 1e-6f;
const uint16_t kCutEdge = 0xFFFF; // an edge made by a cut or a chord: linked only by matching

struct CarveVertex
{
    float p[3];
    uint16_t edge; // the baked neighbour word of the edge from this vertex to the next, or kCutEdge
};
using CarvePolygon = std::vector<CarveVertex>;

struct CarvePiece
{
    CarvePolygon verts;
    uint32_t flags;
    uint8_t area;
};

float Side(const dtCarveLine& line, const float* p)
{
    return line.nx * p[0] + line.nz * p[2] - line.d;
}

// The same point from either polygon sharing the edge: computed from the endpoints in one order.
void Intersect(const dtCarveLine& line, const float* a, const float* b, float* out)
{
    const bool swap = std::tie(a[0], a[2], a[1]) > std::tie(b[0], b[2], b[1]);
    const float* p = swap ? b : a;
    const float* q = swap ? a : b;
    const float sp = Side(line, p), sq = Side(line, q);
    const float t = sp / (sp - sq);
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] + (q[i] - p[i]) * t;
}

float Area2(const CarvePolygon& poly)
{
    float area = 0.0f;
    for (size_t i = 0; i < poly.size(); ++i)
    {
        const float* a = poly[i].p;
        const float* b = poly[(i + 1) % poly.size()].p;
        area += a[0] * b[2] - b[0] * a[2];
    }
    return area;
}

// Splits the polygon by the line into the part below it and the part above; false (nothing written)
// when it lies on one side.
bool Split(const CarvePolygon& poly, const dtCarveLine& line, CarvePolygon& below, CarvePolygon& above)
{
    bool anyBelow = false, anyAbove = false;
    for (const CarveVertex& v : poly)
    {
        const float s = Side(line, v.p);
        anyBelow |= s < -kSideEpsilon;
        anyAbove |= s > kSideEpsilon;
    }
    if (!anyBelow || !anyAbove)
        return false;
    below.clear();
    above.clear();
    for (size_t i = 0; i < poly.size(); ++i)
    {
        const CarveVertex& a = poly[i];
        const CarveVertex& b = poly[(i + 1) % poly.size()];
        const float sa = Side(line, a.p), sb = Side(line, b.p);
        const bool onLine = std::fabs(sa) <= kSideEpsilon;
        if (sa < -kSideEpsilon || onLine)
            below.push_back(a);
        if (sa > kSideEpsilon || onLine)
            above.push_back(a);
        // On the line, the vertex closes one side's part with a cut edge.
        if (onLine)
        {
            if (sb > kSideEpsilon)
                below.back().edge = kCutEdge;
            else if (sb < -kSideEpsilon)
                above.back().edge = kCutEdge;
        }
        if ((sa < -kSideEpsilon && sb > kSideEpsilon) || (sa > kSideEpsilon && sb < -kSideEpsilon))
        {
            CarveVertex x;
            Intersect(line, a.p, b.p, x.p);
            x.edge = a.edge;
            if (sa < -kSideEpsilon)
            {
                below.push_back({{x.p[0], x.p[1], x.p[2]}, kCutEdge});
                above.push_back(x);
            }
            else
            {
                above.push_back({{x.p[0], x.p[1], x.p[2]}, kCutEdge});
                below.push_back(x);
            }
        }
    }
    return below.size() >= 3 && above.size() >= 3;
}

struct Outline
{
    std::vector<dtCarveLine> lines;
    float minY, maxY;
};

bool InsideOutline(const Outline& outline, const CarvePolygon& poly, const NavMeshCarveSettings& settings)
{
    float centre[3] = {0, 0, 0}, minY = poly[0].p[1], maxY = poly[0].p[1];
    for (const CarveVertex& v : poly)
    {
        for (int i = 0; i < 3; ++i)
            centre[i] += v.p[i] / float(poly.size());
        minY = std::min(minY, v.p[1]);
        maxY = std::max(maxY, v.p[1]);
    }
    if (outline.minY >= maxY + settings.walkableHeight || outline.maxY <= minY - settings.walkableClimb)
        return false;
    for (const dtCarveLine& line : outline.lines)
        if (Side(line, centre) >= 0.0f)
            return false;
    return true;
}

template<typename T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void AddHullLines(std::vector<float>& points, float radius, std::vector<dtCarveLine>& lines)
{
    // Points as (x, z) pairs; the hull by the monotone chain, counter-clockwise.
    const size_t n = points.size() / 2;
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(points[2 * a], points[2 * a + 1]) < std::tie(points[2 * b], points[2 * b + 1]);
    });
    auto cross = [&](size_t o, size_t a, size_t b) {
        return (points[2 * a] - points[2 * o]) * (points[2 * b + 1] - points[2 * o + 1]) -
               (points[2 * a + 1] - points[2 * o + 1]) * (points[2 * b] - points[2 * o]);
    };
    std::vector<size_t> hull(2 * n);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], order[i]) <= 0.0f)
            --k;
        hull[k++] = order[i];
    }
    for (size_t i = n - 1, t = k + 1; i-- > 0;)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], order[i]) <= 0.0f)
            --k;
        hull[k++] = order[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const size_t a = hull[i], b = hull[(i + 1) % hull.size()];
        const float ex = points[2 * b] - points[2 * a], ez = points[2 * b + 1] - points[2 * a + 1];
        const float length = std::sqrt(ex * ex + ez * ez);
        if (length < 1e-6f)
            continue;
        // Counter-clockwise in (x, z): the outward normal is (ez, -ex).
        const float nx = ez / length, nz = -ex / length;
        lines.push_back({nx, nz, nx * points[2 * a] + nz * points[2 * a + 1] + radius});
    }
}
} // namespace

void dtCalcCarveOutline(const NavMeshCarveData& obstacle, float radius, std::vector<dtCarveLine>& lines)
{
    lines.clear();
    const Vector3f& c = obstacle.position;
    if (obstacle.shape == kObstacleShapeCapsule)
    {
        // An octagon whose sides touch the grown circle.
        const float r = std::max(obstacle.extents.x, obstacle.extents.z) + radius;
        for (int i = 0; i < 8; ++i)
        {
            const float angle = float(i) * 0.78539816f;
            const float nx = std::cos(angle), nz = std::sin(angle);
            lines.push_back({nx, nz, nx * c.x + nz * c.z + r});
        }
        return;
    }
    std::vector<float> points;
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        const Vector3f corner = c + obstacle.xAxis * (sx * obstacle.extents.x) + obstacle.yAxis * (sy * obstacle.extents.y) +
                                obstacle.zAxis * (sz * obstacle.extents.z);
        points.push_back(corner.x);
        points.push_back(corner.z);
    }
    AddHullLines(points, radius, lines);
}

dtStatusCode dtCarveTile(const uint8_t* source, int sourceSize, const NavMeshCarveData* obstacles, int obstacleCount,
                         const NavMeshCarveSettings& settings, uint8_t** data, int* dataSize)
{
    *data = nullptr;
    *dataSize = 0;
    if (source == nullptr || sourceSize < int(sizeof(dtTileHeader)) || !dtNavMeshDataIsConsistent(source, sourceSize))
        return kNavFailure;
    dtTileHeader header;
    memcpy(&header, source, sizeof(header));
    const uint8_t* cursor = source + sizeof(dtTileHeader);
    std::vector<float> verts(size_t(header.vertCount) * 3);
    memcpy(verts.data(), cursor, verts.size() * sizeof(float));
    cursor += verts.size() * sizeof(float);
    std::vector<CarvePiece> pieces(size_t(header.polygonCount));
    for (int p = 0; p < header.polygonCount; ++p)
    {
        dtPoly poly;
        memcpy(&poly, cursor + size_t(p) * sizeof(dtPoly), sizeof(poly));
        CarvePiece& piece = pieces[size_t(p)];
        piece.flags = poly.flags;
        piece.area = poly.area;
        for (int v = 0; v < poly.vertCount; ++v)
        {
            CarveVertex vertex;
            memcpy(vertex.p, &verts[size_t(poly.verts[v]) * 3], sizeof(vertex.p));
            // Edges inside the tile are linked again by matching; border edges keep their side.
            vertex.edge = (poly.neis[v] & kExternalEdge) != 0 ? poly.neis[v] : kCutEdge;
            piece.verts.push_back(vertex);
        }
    }

    std::vector<Outline> outlines;
    for (int o = 0; o < obstacleCount; ++o)
    {
        Outline outline;
        dtCalcCarveOutline(obstacles[o], settings.walkableRadius, outline.lines);
        outline.minY = obstacles[o].boundsMin.y;
        outline.maxY = obstacles[o].boundsMax.y;
        if (!outline.lines.empty())
            outlines.push_back(std::move(outline));
    }
    CarvePolygon below, above;
    for (const Outline& outline : outlines)
        for (const dtCarveLine& line : outline.lines)
        {
            const size_t count = pieces.size();
            for (size_t p = 0; p < count; ++p)
            {
                if (!Split(pieces[p].verts, line, below, above))
                    continue;
                CarvePiece other = {above, pieces[p].flags, pieces[p].area};
                pieces[p].verts = below;
                pieces.push_back(std::move(other));
            }
        }

    std::vector<CarvePiece> kept;
    for (CarvePiece& piece : pieces)
    {
        if (piece.verts.size() < 3 || std::fabs(Area2(piece.verts)) < kMinimumArea)
            continue;
        bool inside = false;
        for (const Outline& outline : outlines)
            inside = inside || InsideOutline(outline, piece.verts, settings);
        if (inside)
            continue;
        // Fans of at most six corners around the first; the chords between them are cut edges.
        const size_t n = piece.verts.size();
        for (size_t first = 1; first + 1 < n; first += kNavMeshMaxVertsPerPoly - 2)
        {
            const size_t last = std::min(first + kNavMeshMaxVertsPerPoly - 2, n - 1);
            CarvePiece part = {{piece.verts[0]}, piece.flags, piece.area};
            if (first != 1)
                part.verts[0].edge = kCutEdge;
            for (size_t v = first; v <= last; ++v)
                part.verts.push_back(piece.verts[v]);
            if (last != n - 1)
                part.verts.back().edge = kCutEdge;
            if (std::fabs(Area2(part.verts)) >= kMinimumArea)
                kept.push_back(std::move(part));
        }
    }
    if (kept.size() > 0x7FFF)
        return kNavFailure;

    std::map<std::tuple<float, float, float>, uint16_t> welded;
    std::vector<float> outVerts;
    std::vector<dtPoly> polys(kept.size());
    for (size_t p = 0; p < kept.size(); ++p)
    {
        dtPoly& poly = polys[p];
        memset(&poly, 0, sizeof(poly));
        poly.flags = kept[p].flags;
        poly.area = kept[p].area;
        poly.vertCount = uint8_t(kept[p].verts.size());
        for (size_t v = 0; v < kept[p].verts.size(); ++v)
        {
            const float* q = kept[p].verts[v].p;
            const auto key = std::make_tuple(q[0], q[1], q[2]);
            auto found = welded.find(key);
            if (found == welded.end())
            {
                if (outVerts.size() / 3 >= 0xFFFF)
                    return kNavFailure;
                found = welded.emplace(key, uint16_t(outVerts.size() / 3)).first;
                outVerts.insert(outVerts.end(), q, q + 3);
            }
            poly.verts[v] = found->second;
        }
    }
    std::map<std::pair<uint16_t, uint16_t>, int> edges;
    for (size_t p = 0; p < polys.size(); ++p)
        for (int v = 0; v < polys[p].vertCount; ++v)
            edges[{polys[p].verts[v], polys[p].verts[(v + 1) % polys[p].vertCount]}] = int(p);
    for (size_t p = 0; p < polys.size(); ++p)
        for (int v = 0; v < polys[p].vertCount; ++v)
        {
            const uint16_t a = polys[p].verts[v], b = polys[p].verts[(v + 1) % polys[p].vertCount];
            const auto other = edges.find({b, a});
            if (other != edges.end())
                polys[p].neis[v] = uint16_t(other->second + 1);
            else if (kept[p].verts[size_t(v)].edge != kCutEdge)
                polys[p].neis[v] = kept[p].verts[size_t(v)].edge;
        }

    int triangles = 0;
    for (const dtPoly& poly : polys)
        triangles += poly.vertCount - 2;
    header.polygonCount = int32_t(polys.size());
    header.vertCount = int32_t(outVerts.size() / 3);
    header.detailMeshCount = header.polygonCount;
    header.detailVertexCount = 0;
    header.detailTriangleCount = triangles;
    header.bvNodeCount = 0;
    std::vector<uint8_t> out;
    Append(out, header);
    for (float f : outVerts)
        Append(out, f);
    for (const dtPoly& poly : polys)
        Append(out, poly);
    uint32_t triBase = 0;
    for (const dtPoly& poly : polys)
    {
        const dtDetailMeshRange range = {0, triBase, 0, uint16_t(poly.vertCount - 2)};
        Append(out, range);
        triBase += uint32_t(poly.vertCount - 2);
    }
    for (const dtPoly& poly : polys)
        for (int t = 1; t + 1 < poly.vertCount; ++t)
        {
            const uint16_t tri[4] = {0, uint16_t(t), uint16_t(t + 1), 0};
            for (uint16_t w : tri)
                Append(out, w);
        }
    if (out.size() > 0x7FFFFFFF || !dtNavMeshDataIsConsistent(out.data(), int(out.size())))
        return kNavFailure;
    *data = static_cast<uint8_t*>(dtAlloc(int(out.size())));
    if (*data == nullptr)
        return kNavFailure | kNavOutOfMemory;
    memcpy(*data, out.data(), out.size());
    *dataSize = int(out.size());
    return kNavSuccess;
}
