#include "Runtime/Navigation/NavMeshTileData.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void Swap32At(uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    v = Swap32(v);
    memcpy(p, &v, 4);
}

void Swap16At(uint8_t* p)
{
    const uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
}

uint32_t Read32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
} // namespace

int64_t dtNavMeshDataSize(const dtTileHeader& h)
{
    const int32_t counts[] = {h.vertCount,         h.polygonCount,        h.detailMeshCount,
                              h.detailVertexCount, h.detailTriangleCount, h.bvNodeCount};
    for (int32_t c : counts)
        if (c < 0)
            return -1;
    const int64_t size = int64_t(sizeof(dtTileHeader)) + 12 * int64_t(h.vertCount) + 32 * int64_t(h.polygonCount) +
                         12 * int64_t(h.detailMeshCount) + 12 * int64_t(h.detailVertexCount) +
                         8 * int64_t(h.detailTriangleCount) + 16 * int64_t(h.bvNodeCount);
    return size > 0x7FFFFFFF ? -1 : size;
}

bool dtNavMeshDataIsConsistent(const uint8_t* data, int dataSize)
{
    if (data == nullptr || dataSize < int(sizeof(dtTileHeader)))
        return false;
    dtTileHeader h;
    memcpy(&h, data, sizeof(h));
    if (dtNavMeshDataSize(h) != dataSize || h.polygonCount > kNavMeshMaxPolygons || h.detailMeshCount < h.polygonCount)
        return false;
    // Every tile has neighbours on all sides: its coordinates leave room for theirs.
    if (h.x == INT32_MIN || h.x == INT32_MAX || h.y == INT32_MIN || h.y == INT32_MAX)
        return false;
    // A tree's queries quantize a point of the bounds into 16-bit units: the bounds are finite and
    // ordered, and the scale keeps their span well inside what a 32-bit unsigned value holds (the
    // query scales in single precision).
    if (h.bvNodeCount > 0)
    {
        if (!std::isfinite(h.bvQuantFactor) || h.bvQuantFactor < 0.0f)
            return false;
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(h.bmin[i]) || !std::isfinite(h.bmax[i]) || h.bmin[i] > h.bmax[i] ||
                !(double(h.bvQuantFactor) * (double(h.bmax[i]) - double(h.bmin[i])) + 1.0 < 2147483648.0))
                return false;
    }
    // Vertex positions are finite and far enough from the float limits that the products of their
    // differences (areas, squared distances) stay finite: a path's funnel cannot make progress on
    // corners it cannot order. |v| <= 1e18 (NaN fails) compares as the bits of |v| against those of
    // 1e18, taken over every coordinate at once.
    const auto positionsAreSane = [](const uint8_t* at, int32_t vertexCount)
    {
        const uint32_t kLimitBits = 0x5D5E0B6Bu; // 1e18f
        uint32_t worst[4] = {0, 0, 0, 0};
        const size_t count = 3 * size_t(vertexCount);
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
            {
                uint32_t bits;
                memcpy(&bits, at + 4 * (i + size_t(k)), 4);
                bits &= 0x7FFFFFFFu;
                worst[k] = bits > worst[k] ? bits : worst[k];
            }
        for (; i < count; ++i)
        {
            uint32_t bits;
            memcpy(&bits, at + 4 * i, 4);
            bits &= 0x7FFFFFFFu;
            worst[0] = bits > worst[0] ? bits : worst[0];
        }
        return worst[0] <= kLimitBits && worst[1] <= kLimitBits && worst[2] <= kLimitBits && worst[3] <= kLimitBits;
    };
    const uint8_t* vertices = data + sizeof(dtTileHeader);
    const uint8_t* detailVertices =
        vertices + 12 * size_t(h.vertCount) + 32 * size_t(h.polygonCount) + 12 * size_t(h.detailMeshCount);
    if (!positionsAreSane(vertices, h.vertCount) || !positionsAreSane(detailVertices, h.detailVertexCount))
        return false;
    const uint8_t* p = data + sizeof(dtTileHeader) + 12 * size_t(h.vertCount);
    const dtPoly* polys = reinterpret_cast<const dtPoly*>(p);
    p += 32 * size_t(h.polygonCount);
    const dtDetailMeshRange* details = reinterpret_cast<const dtDetailMeshRange*>(p);
    p += 12 * size_t(h.detailMeshCount) + 12 * size_t(h.detailVertexCount);
    const uint16_t* tris = reinterpret_cast<const uint16_t*>(p);
    p += 8 * size_t(h.detailTriangleCount);
    const dtTileBVNode* nodes = reinterpret_cast<const dtTileBVNode*>(p);
    // Each polygon's rules are gathered into one flag and tested once: the checks below are the
    // same whatever order they run in, and a block that breaks any is refused.
    const uint32_t vertCount = uint32_t(h.vertCount), polyCount = uint32_t(h.polygonCount);
    for (int i = 0; i < h.polygonCount; ++i)
    {
        const dtPoly& poly = polys[i];
        if (poly.vertCount < 3 || poly.vertCount > kNavMeshMaxVertsPerPoly || poly.area >= kNavMeshAreaCount)
            return false;
        bool bad = false;
        for (int v = 0; v < poly.vertCount; ++v)
        {
            const uint32_t n = poly.neis[v];
            // An internal neighbour is another polygon of the tile (a polygon its own neighbour
            // would make removal release one link twice).
            const bool internal = n != 0 && (n & kExternalEdge) == 0;
            bad |= (poly.verts[v] >= vertCount) | (internal & ((n > polyCount) | (n - 1 == uint32_t(i))));
        }
        const dtDetailMeshRange& d = details[i];
        bad |= (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertexCount)) |
               (uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriangleCount));
        if (bad)
            return false;
        const uint32_t corners = uint32_t(poly.vertCount) + d.vertCount;
        uint32_t highest = 0;
        const uint16_t* tri = &tris[size_t(d.triBase) * 4];
        for (int t = 0; t < d.triCount; ++t, tri += 4)
        {
            const uint32_t m = tri[0] > tri[1] ? tri[0] : tri[1];
            highest = m > highest ? m : highest;
            highest = tri[2] > highest ? tri[2] : highest;
        }
        if (d.triCount > 0 && highest >= corners)
            return false;
    }
    bool badNode = false;
    for (int i = 0; i < h.bvNodeCount; ++i)
    {
        const int32_t index = nodes[i].i;
        badNode |= index >= 0 ? index >= h.polygonCount : int64_t(i) - index > h.bvNodeCount;
    }
    if (badNode)
        return false;
    return true;
}

bool dtNavMeshHeaderSwapEndian(uint8_t* data, int dataSize)
{
    if (data == nullptr || dataSize < int(sizeof(dtTileHeader)))
        return false;
    const uint32_t magic = Read32(data), version = Read32(data + 4);
    const bool native = magic == kNavMeshMagic && version == kNavMeshVersion;
    const bool foreign = magic == Swap32(kNavMeshMagic) && version == Swap32(kNavMeshVersion);
    if (!native && !foreign)
        return false;
    for (int i = 0; i < 18; ++i)
        Swap32At(data + 4 * i);
    return true;
}

bool dtNavMeshDataSwapEndian(uint8_t* data, int dataSize)
{
    if (data == nullptr || dataSize < int(sizeof(dtTileHeader)))
        return false;
    dtTileHeader h;
    memcpy(&h, data, sizeof(h));
    if (h.magic != kNavMeshMagic || h.version != int32_t(kNavMeshVersion) || dtNavMeshDataSize(h) != dataSize)
        return false;
    uint8_t* p = data + sizeof(dtTileHeader);
    for (int i = 0; i < h.vertCount * 3; ++i, p += 4)
        Swap32At(p);
    for (int i = 0; i < h.polygonCount; ++i, p += 32)
    {
        for (int w = 0; w < 12; ++w)
            Swap16At(p + 2 * w);
        Swap32At(p + 24);
    }
    for (int i = 0; i < h.detailMeshCount; ++i, p += 12)
    {
        Swap32At(p);
        Swap32At(p + 4);
        Swap16At(p + 8);
        Swap16At(p + 10);
    }
    for (int i = 0; i < h.detailVertexCount * 3; ++i, p += 4)
        Swap32At(p);
    for (int i = 0; i < h.detailTriangleCount * 4; ++i, p += 2)
        Swap16At(p);
    for (int i = 0; i < h.bvNodeCount; ++i, p += 16)
    {
        for (int w = 0; w < 6; ++w)
            Swap16At(p + 2 * w);
        Swap32At(p + 12);
    }
    return true;
}
