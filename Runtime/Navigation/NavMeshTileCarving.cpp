#include "Runtime/Navigation/NavMeshTileCarving.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "Runtime/Navigation/CarveHulls.h"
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
} // namespace

void dtCalcCarveOutline(const NavMeshCarveData& obstacle, float radius, std::vector<dtCarveLine>& lines)
{
    lines.clear();
    // Any other shape value (a damaged or scripted one) cuts nothing rather than passing for a box.
    DynamicMesh::Hull hull(kMemTempAlloc);
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    bool built = false;
    if (obstacle.shape == kObstacleShapeBox)
        built = CalculateBoxHull(hull, obstacle, origin, 0.0f, radius);
    else if (obstacle.shape == kObstacleShapeCapsule)
        built = CalculateCapsuleHull(hull, obstacle, origin, 0.0f, radius);
    if (!built)
        return;
    // The side planes come first and are vertical; degenerate ones (zero normal) cut nothing.
    for (size_t i = 0; i < hull.size() && hull[i].normal.y == 0.0f; ++i)
        if (hull[i].normal.x != 0.0f || hull[i].normal.z != 0.0f)
            lines.push_back({hull[i].normal.x, hull[i].normal.z, -hull[i].d});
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
        // Cut polygons are flagged by their area alone, whatever the baked tile stored.
        piece.flags = poly.area < kNavMeshAreaCount ? 1u << poly.area : 0u;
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
