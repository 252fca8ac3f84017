// Patch index patterns: every edge mask tiles the patch's 256 cells once, facing up, never touching
// the odd vertices of a coarse edge, and survives the trip through one strip and back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
struct Point
{
    double x, z;
};
Point At(uint32_t index)
{
    return Point{double(index / 17), double(index % 17)};
}
// Twice the signed area in the (x, z) plane, positive when the triangle's normal points to +Y.
double UpArea2(uint32_t a, uint32_t b, uint32_t c)
{
    const Point p = At(a), q = At(b), r = At(c);
    const double ux = q.x - p.x, uz = q.z - p.z, vx = r.x - p.x, vz = r.z - p.z;
    return uz * vx - ux * vz; // y of (q - p) × (r - p)
}
bool Inside(const Point& s, uint32_t a, uint32_t b, uint32_t c)
{
    const Point p = At(a), q = At(b), r = At(c);
    auto edge = [](const Point& u, const Point& v, const Point& w)
    { return (v.z - u.z) * (w.x - u.x) - (v.x - u.x) * (w.z - u.z); };
    const double e0 = edge(p, q, s), e1 = edge(q, r, s), e2 = edge(r, p, s);
    return (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
}

// Checks a triangle list as the pattern of the mask; the text names the first fault.
void ExpectPatchTiling(const std::vector<uint32_t>& triangles, int mask)
{
    ASSERT_EQ(0u, triangles.size() % 3);
    double area2 = 0;
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        const double up = UpArea2(triangles[t], triangles[t + 1], triangles[t + 2]);
        ASSERT_GT(up, 0.0) << "mask " << mask << " triangle " << t / 3 << " does not face +Y";
        area2 += up;
        for (int k = 0; k < 3; ++k)
        {
            const Point p = At(triangles[t + k]);
            const bool onCoarse = ((mask & 1) == 0 && p.x == 0 && int(p.z) % 2 == 1) ||
                                  ((mask & 2) == 0 && p.x == 16 && int(p.z) % 2 == 1) ||
                                  ((mask & 4) == 0 && p.z == 16 && int(p.x) % 2 == 1) ||
                                  ((mask & 8) == 0 && p.z == 0 && int(p.x) % 2 == 1);
            ASSERT_FALSE(onCoarse) << "mask " << mask << " uses odd vertex (" << p.x << ", " << p.z
                                   << ") of a coarse edge";
        }
    }
    // The areas add up to the patch, and points off every edge lie in exactly one triangle: no gap,
    // no overlap.
    EXPECT_DOUBLE_EQ(2.0 * 256.0, area2) << "mask " << mask;
    // Edges run along the axes and the diagonals: sample points with ox != oz and ox + oz != 1 lie
    // on none.
    const double offsetsX[3] = {0.13, 0.47, 0.81};
    const double offsetsZ[3] = {0.29, 0.62, 0.94};
    for (int cx = 0; cx < 16; ++cx)
        for (int cz = 0; cz < 16; ++cz)
            for (double ox : offsetsX)
                for (double oz : offsetsZ)
                {
                    const Point s{cx + ox, cz + oz};
                    int covering = 0;
                    for (size_t t = 0; t < triangles.size(); t += 3)
                        covering += Inside(s, triangles[t], triangles[t + 1], triangles[t + 2]) ? 1 : 0;
                    ASSERT_EQ(1, covering) << "mask " << mask << " point (" << s.x << ", " << s.z << ")";
                }
}

class TerrainIndexGeneratorTest : public RuntimeStartupTest
{
};

TEST_F(TerrainIndexGeneratorTest, EveryMaskTilesThePatchOnceFacingUpWithoutOddCoarseVertices)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        dynamic_array<uint32_t> list(kMemTempAlloc);
        TerrainIndexGenerator::BuildTriangleList(mask, list);
        int coarse = 0;
        for (int bit = 0; bit < 4; ++bit)
            coarse += (mask & (1 << bit)) == 0 ? 1 : 0;
        EXPECT_EQ(size_t(512 - 8 * coarse) * 3, list.size()) << "mask " << mask;
        ExpectPatchTiling(std::vector<uint32_t>(list.begin(), list.end()), mask);
        if (HasFatalFailure())
            return;
    }
}

// The strip handed out, turned back into triangles as the renderer's index buffers are, keeps the
// pattern: same tiling, same facing.
TEST_F(TerrainIndexGeneratorTest, TheStripTurnedBackIntoTrianglesKeepsThePattern)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        unsigned int count = 0;
        const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(mask, count);
        ASSERT_NE(nullptr, strip);
        TempIndices32 triangles;
        Destripify(strip, count, triangles);
        ExpectPatchTiling(std::vector<uint32_t>(triangles.begin(), triangles.end()), mask);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(TerrainIndexGeneratorTest, AMaskIsBuiltOnceAndTakenModuloSixteen)
{
    unsigned int first = 0, again = 0, wrapped = 0;
    const uint16_t* a = TerrainIndexGenerator::GetOptimizedIndexStrip(5, first);
    const uint16_t* b = TerrainIndexGenerator::GetOptimizedIndexStrip(5, again);
    const uint16_t* c = TerrainIndexGenerator::GetOptimizedIndexStrip(21, wrapped);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, wrapped);
}
} // namespace
