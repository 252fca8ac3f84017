/*
 * Builds the index patterns that let a terrain patch meet coarser neighbours without cracks, and
 * caches them as strips. BuildTriangleList lays thin triangles along the coarse edges and around
 * their corners, then fills the rest with plain quads. GetOptimizedIndexStrip turns that list into
 * a 16-bit strip on the first request for a mask and hands out the shared copy afterwards. The
 * cache has no lock; a static registration object ties its set-up and release to the runtime's
 * own.
 */
#include "Runtime/Terrain/TerrainIndexGenerator.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Meshes/TriStripper.h"

namespace
{
struct CachedStrip
{
    uint16_t* indices = nullptr;
    unsigned int count = 0;
};
// One slot for each of the 16 edge masks; null indices mean the strip has not been built yet.
CachedStrip s_Strips[16];

uint32_t V(int x, int z)
{
    // Both coordinates run from 0 to 16, so the highest number is V(16, 16) = 17 * 16 + 16 = 288.
    return uint32_t(17 * x + z);
}

void Tri(dynamic_array<uint32_t>& out, uint32_t a, uint32_t b, uint32_t c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

void AddQuad(dynamic_array<uint32_t>& out, int a, int b)
{
    // Both triangles share the diagonal from (a, b) to (a + 1, b + 1) and have the same winding.
    Tri(out, V(a, b), V(a, b + 1), V(a + 1, b + 1));
    Tri(out, V(a, b), V(a + 1, b + 1), V(a + 1, b));
}

// The six fans of a coarse edge (side 0 -X, 1 +X, 2 +Z, 3 -Z).
void AddSliverTriangles(dynamic_array<uint32_t>& out, int side)
{
    for (int k = 0; k < 6; ++k)
    {
        // The steps cover 2 to 14 along the edge; the two units at each end belong to
        // AddSliverCorner. For k = 0 on side 0, the edge vertices are (0, 2) and (0, 4), both
        // joined to (1, 3). Vertex (0, 3) is left out, as the coarser neighbour has no vertex
        // there.
        const int a = 2 + 2 * k, m = 3 + 2 * k, b = 4 + 2 * k;
        switch (side)
        {
        case 0:
            Tri(out, V(1, a), V(0, a), V(1, m));
            Tri(out, V(0, a), V(0, b), V(1, m));
            Tri(out, V(0, b), V(1, b), V(1, m));
            break;
        case 1:
            Tri(out, V(15, a), V(15, m), V(16, a));
            Tri(out, V(16, a), V(15, m), V(16, b));
            Tri(out, V(16, b), V(15, m), V(15, b));
            break;
        case 2:
            Tri(out, V(a, 16), V(m, 15), V(a, 15));
            Tri(out, V(m, 15), V(a, 16), V(b, 16));
            Tri(out, V(b, 16), V(b, 15), V(m, 15));
            break;
        default:
            Tri(out, V(a, 0), V(a, 1), V(m, 1));
            Tri(out, V(m, 1), V(b, 0), V(a, 0));
            Tri(out, V(b, 0), V(m, 1), V(b, 1));
            break;
        }
    }
}

// A corner where at least one of its two edges is coarse.
void AddSliverCorner(dynamic_array<uint32_t>& out, int corner, bool xCoarse, bool zCoarse)
{
    const int xe = (corner == 1 || corner == 3) ? 16 : 0;
    const int ze = (corner == 0 || corner == 1) ? 16 : 0;
    const int dx = xe == 0 ? 1 : -1;
    const int dz = ze == 0 ? 1 : -1;
    const int xi = xe + dx, zi = ze + dz, xii = xe + 2 * dx, zii = ze + 2 * dz;
    const uint32_t E = V(xe, ze), I = V(xi, zi), A = V(xe, zi), B = V(xi, ze), A2 = V(xe, zii), B2 = V(xii, ze),
                   IA = V(xi, zii), IB = V(xii, zi);
    // Corners 0 and 3 mirror 1 and 2: their first two vertices swap to keep the winding.
    const bool swap = corner == 0 || corner == 3;
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) { swap ? Tri(out, b, a, c) : Tri(out, a, b, c); };
    if (xCoarse && zCoarse)
    {
        // With both edges coarse, neither A nor B is used, since both are odd vertices. With one
        // coarse edge, only the full edge keeps its odd vertex.
        add(I, A2, IA);
        add(B2, I, IB);
        add(I, E, A2);
        add(I, B2, E);
    }
    else if (xCoarse)
    {
        add(IA, I, A2);
        add(I, E, A2);
        add(E, I, B);
    }
    else
    {
        add(I, E, A);
        add(B2, I, IB);
        add(I, B2, E);
    }
}
} // namespace

namespace TerrainIndexGenerator
{
void BuildTriangleList(int edgeMask, dynamic_array<uint32_t>& out)
{
    out.clear();
    // Enough for the largest list, 512 triangles or 1536 indices, so the array does not grow while
    // it is filled.
    out.reserve(1734);
    const int mask = edgeMask & 15;
    const bool coarse[4] = {(mask & 1) == 0, (mask & 2) == 0, (mask & 4) == 0, (mask & 8) == 0};
    for (int side = 0; side < 4; ++side)
        if (coarse[side])
            AddSliverTriangles(out, side);
    // Corner i: its X-side edge and its Z-side edge.
    const int cornerX[4] = {0, 1, 0, 1};
    const int cornerZ[4] = {2, 2, 3, 3};
    for (int corner = 0; corner < 4; ++corner)
    {
        const bool xCoarse = coarse[cornerX[corner]];
        const bool zCoarse = coarse[cornerZ[corner]];
        if (xCoarse || zCoarse)
            AddSliverCorner(out, corner, xCoarse, zCoarse);
    }
    // Each coarse edge takes one row of quads out of the grid. For mask 14 only -X is coarse: 15 *
    // 16 quads give 480 triangles, and 18 edge and 6 corner triangles bring the total to 504.
    const int x0 = coarse[0] ? 1 : 0, x1 = coarse[1] ? 15 : 16, z0 = coarse[3] ? 1 : 0, z1 = coarse[2] ? 15 : 16;
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x)
            AddQuad(out, x, z);
}

const uint16_t* GetOptimizedIndexStrip(int edgeMask, unsigned int& count)
{
    CachedStrip& entry = s_Strips[edgeMask & 15];
    if (entry.indices == nullptr)
    {
        dynamic_array<uint32_t> list(kMemTempAlloc);
        BuildTriangleList(edgeMask, list);
        TempIndices32 strip;
        // A failure leaves the cache slot empty, so the next request for this mask tries again.
        if (!Stripify(list.data(), uint32_t(list.size()), strip) || strip.empty())
        {
            count = 0;
            return nullptr;
        }
        uint16_t* indices =
            static_cast<uint16_t*>(TAVLO_MALLOC_ALIGNED(kMemTerrain, strip.size() * sizeof(uint16_t), 16));
        if (indices == nullptr)
        {
            count = 0;
            return nullptr;
        }
        // Patch vertex numbers end at 288, so they fit in 16 bits.
        for (size_t i = 0; i < strip.size(); ++i)
            indices[i] = uint16_t(strip[i]);
        entry.indices = indices;
        entry.count = unsigned(strip.size());
    }
    count = entry.count;
    return entry.indices;
}

void InitializeCachedStrip()
{
    // Overwrites the slots without freeing them, so it must run while no strip is held.
    for (CachedStrip& entry : s_Strips)
        entry = CachedStrip();
}

void DestroyCachedStrip()
{
    for (CachedStrip& entry : s_Strips)
    {
        if (entry.indices != nullptr)
            TAVLO_FREE(kMemTerrain, entry.indices);
        // The cleared slot makes a later request build the strip anew instead of returning freed
        // memory.
        entry = CachedStrip();
    }
}
} // namespace TerrainIndexGenerator

namespace
{
void InitializeStrips(void*)
{
    TerrainIndexGenerator::InitializeCachedStrip();
}
void DestroyStrips(void*)
{
    TerrainIndexGenerator::DestroyCachedStrip();
}
// Constructing this object during static initialization registers both functions; nothing else in
// this file calls them.
RegisterRuntimeInitializeAndCleanup s_StripCache(&InitializeStrips, &DestroyStrips);
} // namespace
