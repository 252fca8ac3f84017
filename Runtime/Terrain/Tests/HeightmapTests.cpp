// The heightmap: resolutions, sample encoding, per-patch errors and ranges, interpolation, and a
// stored form whose counts are checked before the grid is sized from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class HeightmapTest : public TerrainFixture
{
};

TEST_F(HeightmapTest, AdjustedSizesFollowTheRequestWithAtLeastOneLevel)
{
    const int cases[][2] = {{0, 33},    {17, 33},   {33, 33},    {50, 33},    {51, 65},
                            {512, 513}, {513, 513}, {600, 1025}, {4097, 4097}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], Heightmap::GetAdjustedSize(c[0])) << c[0];
}

TEST_F(HeightmapTest, WrittenHeightsAreClampedAndReadBack)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(33);
    const float written[4] = {1.0F, -0.5F, 2.0F, 0.5F};
    heightmap.SetHeights(3, 5, 4, 1, written, false);
    float read[4] = {};
    heightmap.GetHeights(3, 5, 4, 1, read);
    EXPECT_FLOAT_EQ(1.0F, read[0]);
    EXPECT_FLOAT_EQ(0.0F, read[1]);
    EXPECT_FLOAT_EQ(1.0F, read[2]);
    EXPECT_EQ(16383, heightmap.GetHeights()[size_t(6) * 33 + 5]);
}

// A bilinear surface has no error at any level; a bump has one on the coarse levels only, and the
// range and box of a flat patch stay 0.0001 high.
TEST_F(HeightmapTest, PatchErrorsAndRanges)
{
    TerrainData& plane = MakeTerrainData(3, Vector3f(128, 50, 128), [](float u, float) { return 0.2F + 0.3F * u; });
    const Heightmap& p = plane.GetHeightmap();
    for (int level = 0; level <= 3; ++level)
        EXPECT_NEAR(0.0F, p.GetMaximumHeightError(0, 0, level), 50.0F / 32766.0F) << level;
    TerrainData& flat = MakeTerrainData(2, Vector3f(64, 10, 64), [](float, float) { return 0.0F; });
    EXPECT_FLOAT_EQ(0.0001F, flat.GetHeightmap().CalculateBounds(1, 2, 0).m_Extent.y);
    TerrainData& bump = MakeTerrainData(
        2, Vector3f(64, 10, 64),
        [](float u, float v) { return std::fabs(u - 0.4F) < 0.02F && std::fabs(v - 0.4F) < 0.02F ? 1.0F : 0.0F; });
    const Heightmap& b = bump.GetHeightmap();
    EXPECT_FLOAT_EQ(0.0F, b.GetMaximumHeightError(1, 1, 0));
    EXPECT_NEAR(10.0F, b.GetMaximumHeightError(0, 0, 2), 0.01F);
    const AABB root = b.CalculateBounds(0, 0, 2);
    EXPECT_NEAR(5.0F, root.m_Center.y, 0.01F);
    EXPECT_NEAR(5.0F, root.m_Extent.y, 0.01F);
}

TEST_F(HeightmapTest, DelayedEditsLeaveErrorsOutOfDateUntilRecomputed)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(65);
    const float one = 0.5F;
    heightmap.SetHeights(5, 5, 1, 1, &one, true);
    dynamic_array<int> invalid(kMemTempAlloc);
    for (int i = 0; i < heightmap.GetPatchCount(); ++i)
        if (heightmap.GetPrecomputedErrors()[size_t(i)] == std::numeric_limits<float>::infinity())
            invalid.push_back(i);
    // The patch holding (5, 5) and its ancestors: (0, 0) at every level.
    EXPECT_EQ((std::vector<int>{0, 16, 20}), std::vector<int>(invalid.begin(), invalid.end()));
    dynamic_array<int> recomputed(kMemTempAlloc);
    heightmap.RecomputeInvalidPatches(recomputed);
    EXPECT_EQ(std::vector<int>(invalid.begin(), invalid.end()), std::vector<int>(recomputed.begin(), recomputed.end()));
    EXPECT_GT(heightmap.GetMaximumHeightError(0, 0, 1), 0.0F);
    EXPECT_LT(heightmap.GetMaximumHeightError(0, 0, 1), std::numeric_limits<float>::infinity());
}

TEST_F(HeightmapTest, InterpolatedHeightsMeetTheSamples)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 100, 32), Hills);
    const Heightmap& h = data.GetHeightmap();
    EXPECT_FLOAT_EQ(h.GetHeight(7, 11), h.GetInterpolatedHeight(7.0F / 32.0F, 11.0F / 32.0F));
    EXPECT_FLOAT_EQ(h.GetHeight(32, 32), h.GetInterpolatedHeight(1.0F, 1.0F));
    // Halfway along a cell's diagonal: the mean of its two ends, whichever triangle is taken.
    EXPECT_NEAR((h.GetHeight(3, 4) + h.GetHeight(4, 5)) * 0.5F, h.GetInterpolatedHeight(3.5F / 32.0F, 4.5F / 32.0F),
                0.001F);
}

// Just outside the terrain the border cell was extrapolated (18 m below a sloping border), and far
// outside the place was cut to an int past its range, which read the other border. Outside, the
// height and the normal are those of the nearest border place.
TEST_F(HeightmapTest, PlacesOutsideTheTerrainReadTheNearestBorder)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 100, 32), [](float u, float v) { return 0.2F + 0.6F * u * v; });
    const Heightmap& h = data.GetHeightmap();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float u, v, borderU, borderV;
    } cases[] = {
        {-0.02F, 0.7F, 0.0F, 0.7F}, {0.7F, -0.02F, 0.7F, 0.0F}, {1.02F, 0.3F, 1.0F, 0.3F}, {0.3F, 1.3F, 0.3F, 1.0F},
        {-0.3F, -0.3F, 0.0F, 0.0F}, {1e10F, 0.5F, 1.0F, 0.5F},  {0.5F, 3e9F, 0.5F, 1.0F},  {-1e10F, 1e10F, 0.0F, 1.0F},
        {inf, 0.25F, 1.0F, 0.25F},  {0.25F, -inf, 0.25F, 0.0F}, {nan, 0.6F, 0.0F, 0.6F},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        EXPECT_EQ(h.GetInterpolatedHeight(c.borderU, c.borderV), h.GetInterpolatedHeight(c.u, c.v));
        EXPECT_EQ(h.GetInterpolatedNormal(c.borderU, c.borderV), h.GetInterpolatedNormal(c.u, c.v));
    }
    // The border itself, at a corner and along an edge, is the samples'.
    EXPECT_FLOAT_EQ(h.GetHeight(32, 0), h.GetInterpolatedHeight(1.0F, 0.0F));
    EXPECT_FLOAT_EQ(h.GetHeight(0, 16), h.GetInterpolatedHeight(0.0F, 0.5F));
}

// A script's place far outside the terrain, or not a number, was cut to an integer past every
// cell (its neighbours counted from it overflowed): it reads a normal of the border.
TEST_F(HeightmapTest, NormalsAtPlacesFarOutsideOrNotANumberAreNormalsOfTheBorder)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 100, 32), Hills);
    const Heightmap& h = data.GetHeightmap();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(h.GetInterpolatedNormal(0.0F, 0.5F), h.GetInterpolatedNormal(nan, 0.5F));
    EXPECT_EQ(h.GetInterpolatedNormal(0.5F, 0.0F), h.GetInterpolatedNormal(0.5F, nan));
    for (const float side : {1.0F, -1.0F})
    {
        for (const float far : {1e30F, inf, 2e9F})
        {
            const Vector3f n = h.GetInterpolatedNormal(side * far, side * far);
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << side * far;
            EXPECT_EQ(h.GetInterpolatedNormal(side * 1e30F, side * 1e30F), n) << side * far;
        }
    }
    EXPECT_TRUE(std::isfinite(h.GetSteepness(nan, inf)));
}

// The stored form, written field by field as a data folder holds it.
std::vector<uint8_t> StoredHeightmap(int levels, size_t heightCount, size_t errorCount, int width)
{
    std::vector<uint8_t> bytes;
    auto u32 = [&](uint32_t v) { TransferTest::AppendInt32(bytes, int32_t(v)); };
    auto f32 = [&](float v)
    {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        u32(bits);
    };
    u32(uint32_t(heightCount));
    for (size_t i = 0; i < heightCount; ++i)
    {
        bytes.push_back(uint8_t(i));
        bytes.push_back(0);
    }
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    u32(uint32_t(errorCount));
    for (size_t i = 0; i < errorCount; ++i)
        f32(0.0F);
    u32(uint32_t(errorCount * 2));
    for (size_t i = 0; i < errorCount * 2; ++i)
        f32(0.0F);
    u32(uint32_t(width));
    u32(uint32_t(width));
    f32(1.0F);
    u32(uint32_t(levels));
    f32(1.0F);
    f32(1.0F);
    f32(1.0F);
    return bytes;
}

// A stored level count sized the grid unchecked: levels outside 0 ... 9 now leave the heightmap
// empty with one error naming the asset; counts that disagree with the levels are rebuilt.
TEST_F(HeightmapTest, StoredLevelsOutsideTheBoundAreRefusedAndWrongCountsRebuilt)
{
    struct Case
    {
        int levels;
        size_t heights;
        size_t errors;
        int width;
        int expectedWidth;
    };
    const Case cases[] = {{-1, 0, 0, 0, 0},         {13, 4, 1, 131073, 0}, {0x40000000, 0, 0, 17, 0},
                          {0, 17 * 17, 1, 999, 17}, {4, 10, 3, 257, 257},  {2, 65 * 65, 21, 65, 65}};
    for (const Case& c : cases)
    {
        TerrainData& data = MakeTerrainData(
            1, Vector3f(1, 1, 1), [](float, float) { return 0.0F; }, "Stored");
        Heightmap& heightmap = data.GetHeightmap();
        ASSERT_TRUE(TransferTest::Read(heightmap, StoredHeightmap(c.levels, c.heights, c.errors, c.width)));
        LogCapture log;
        data.CheckConsistency();
        EXPECT_EQ(c.expectedWidth, heightmap.GetWidth()) << c.levels;
        EXPECT_EQ(size_t(c.expectedWidth) * size_t(c.expectedWidth), heightmap.GetHeights().size()) << c.levels;
        EXPECT_EQ(size_t(heightmap.GetPatchCount() * (c.expectedWidth > 0 ? 1 : 0)),
                  heightmap.GetPrecomputedErrors().size());
        if (c.expectedWidth == 0)
        {
            ASSERT_EQ(1u, log.Count()) << c.levels;
            EXPECT_NE(std::string::npos, log.Text().find("'Stored'")) << log.Text();
        }
        else
            EXPECT_EQ(0u, log.Count()) << log.Text();
    }
}

// A stored scale or thickness that was not finite was kept: sizes, heights and the base map's
// tiling made from it reached integer conversions as NaN. Each is replaced by its default on read,
// with one error naming the asset; finite ones are kept.
TEST_F(HeightmapTest, StoredScaleOrThicknessNotFiniteIsReadAsTheDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float thickness;
        Vector3f scale;
        float expectedThickness;
        Vector3f expectedScale;
    };
    const Case cases[] = {
        {2.0F, Vector3f(nan, 3, 4), 2.0F, Vector3f(1, 1, 1)},     {2.0F, Vector3f(2, -inf, 4), 2.0F, Vector3f(1, 1, 1)},
        {2.0F, Vector3f(2, 3, inf), 2.0F, Vector3f(1, 1, 1)},     {nan, Vector3f(2, 3, 4), 1.0F, Vector3f(2, 3, 4)},
        {-inf, Vector3f(nan, nan, nan), 1.0F, Vector3f(1, 1, 1)}, {0.5F, Vector3f(2, 3, 4), 0.5F, Vector3f(2, 3, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.thickness << " " << c.scale.x << " " << c.scale.y << " " << c.scale.z);
        TerrainData& data = MakeTerrainData(
            1, Vector3f(1, 1, 1), [](float, float) { return 0.0F; }, "Scaled");
        std::vector<uint8_t> bytes = StoredHeightmap(1, 33 * 33, 5, 33);
        const float stored[4] = {c.thickness, c.scale.x, c.scale.y, c.scale.z};
        memcpy(bytes.data() + bytes.size() - 20, &stored[0], 4);
        memcpy(bytes.data() + bytes.size() - 12, &stored[1], 12);
        LogCapture log;
        Heightmap& heightmap = data.GetHeightmap();
        ASSERT_TRUE(TransferTest::Read(heightmap, bytes));
        EXPECT_EQ(c.expectedThickness, heightmap.GetThickness());
        EXPECT_EQ(c.expectedScale, heightmap.GetScale());
        const bool refused = !(c.expectedThickness == c.thickness && c.expectedScale == c.scale);
        ASSERT_EQ(refused ? 1u : 0u, log.Count()) << log.Text();
        if (refused)
        {
            EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
            EXPECT_NE(std::string::npos,
                      log.Text().find("Terrain heightmap with a scale or thickness that is not finite: the defaults "
                                      "are used"));
        }
    }
}

// A stored level count of 10 to 12 was accepted: a record of a few bytes, its heights missing, had
// the heightmap allocate up to 8.6 GB of zeros. Such counts are refused like any other out of bound,
// and the largest resolution a script can ask for is the bound's, 8193.
TEST_F(HeightmapTest, LevelCountsAboveNineAreRefusedBeforeAnythingIsAllocated)
{
    for (const int levels : {10, 12})
    {
        TerrainData& data = MakeTerrainData(
            1, Vector3f(1, 1, 1), [](float, float) { return 0.0F; }, "Huge");
        Heightmap& heightmap = data.GetHeightmap();
        ASSERT_TRUE(TransferTest::Read(heightmap, StoredHeightmap(levels, 4, 1, 33)));
        LogCapture log;
        data.CheckConsistency();
        EXPECT_EQ(0, heightmap.GetWidth()) << levels;
        EXPECT_EQ(0u, heightmap.GetHeights().size()) << levels;
        EXPECT_EQ(0u, heightmap.GetPrecomputedErrors().size()) << levels;
        ASSERT_EQ(1u, log.Count()) << levels;
        EXPECT_NE(std::string::npos, log.Text().find("'Huge'")) << log.Text();
    }
    EXPECT_EQ(8193, Heightmap::GetAdjustedSize(8193));
    EXPECT_EQ(8193, Heightmap::GetAdjustedSize(1 << 20));
}

// Heights across the border come from the neighbour, so the shared column has one normal.
TEST_F(HeightmapTest, NormalsOfASharedBorderMatchOnBothSides)
{
    TerrainData& west = MakeTerrainData(1, Vector3f(32, 20, 32), [](float u, float v) { return Hills(u, v); });
    TerrainData& east = MakeTerrainData(1, Vector3f(32, 20, 32), [](float u, float v) { return Hills(u + 1.0F, v); });
    TerrainRenderer westRenderer(0, PPtr<TerrainData>(&west), Vector3f(0, 0, 0));
    TerrainRenderer eastRenderer(0, PPtr<TerrainData>(&east), Vector3f(32, 0, 0));
    westRenderer.SetNeighboringRenderers(nullptr, nullptr, &eastRenderer, nullptr);
    eastRenderer.SetNeighboringRenderers(&westRenderer, nullptr, nullptr, nullptr);
    for (int y = 1; y < 32; y += 5)
    {
        const Vector3f a = west.GetHeightmap().CalculateNormalSobelRespectingNeighbors(32, y, &westRenderer);
        const Vector3f b = east.GetHeightmap().CalculateNormalSobelRespectingNeighbors(0, y, &eastRenderer);
        EXPECT_NEAR(a.x, b.x, 1e-5F) << y;
        EXPECT_NEAR(a.y, b.y, 1e-5F) << y;
        EXPECT_NEAR(a.z, b.z, 1e-5F) << y;
    }
    // Without the neighbour the border clamps to its own grid and differs.
    const Vector3f alone = west.GetHeightmap().CalculateNormalSobel(32, 6);
    const Vector3f joined = west.GetHeightmap().CalculateNormalSobelRespectingNeighbors(32, 6, &westRenderer);
    EXPECT_GT(std::fabs(alone.x - joined.x), 1e-4F);
}
// A patch's vertices: positions at every 2^level-th sample, texture coordinates over the terrain,
// and the grid's normals (read directly inside the grid, through the border rule at its edge), the
// same whether the fields lie side by side as in a patch buffer or in arrays of their own.
TEST_F(HeightmapTest, PatchVerticesCarryTheSamplesAndTheirNormals)
{
    TerrainData& data = MakeTerrainData(2, Vector3f(128, 30, 64), Hills);
    const Heightmap& h = data.GetHeightmap();
    for (const int level : {0, 1, 2})
        for (int py = 0; py < (4 >> level); ++py)
            for (int px = 0; px < (4 >> level); ++px)
            {
                struct Vertex
                {
                    Vector3f position, normal;
                    Vector2f uv;
                } vertices[289];
                h.FillPatchVertices(StridedOut<Vector3f>{reinterpret_cast<uint8_t*>(&vertices[0].position), 32},
                                    StridedOut<Vector3f>{reinterpret_cast<uint8_t*>(&vertices[0].normal), 32},
                                    StridedOut<Vector2f>{reinterpret_cast<uint8_t*>(&vertices[0].uv), 32}, px, py,
                                    level, nullptr);
                Vector3f positions[289], normals[289];
                Vector2f uvs[289];
                h.FillPatchVertices(StridedOut<Vector3f>{reinterpret_cast<uint8_t*>(positions), 12},
                                    StridedOut<Vector3f>{reinterpret_cast<uint8_t*>(normals), 12},
                                    StridedOut<Vector2f>{reinterpret_cast<uint8_t*>(uvs), 8}, px, py, level, nullptr);
                const int s = 1 << level;
                for (int i = 0; i <= 16; ++i)
                    for (int j = 0; j <= 16; ++j)
                    {
                        const int k = i * 17 + j;
                        const Vertex& v = vertices[k];
                        const int sx = (16 * px + i) * s, sy = (16 * py + j) * s;
                        const std::string at =
                            std::to_string(level) + " " + std::to_string(sx) + "," + std::to_string(sy);
                        ASSERT_FLOAT_EQ(float(sx) * 2.0F, v.position.x) << at;
                        ASSERT_FLOAT_EQ(h.GetHeight(sx, sy), v.position.y) << at;
                        ASSERT_FLOAT_EQ(float(sy), v.position.z) << at;
                        ASSERT_FLOAT_EQ(float(sx) / 64.0F, v.uv.x) << at;
                        ASSERT_FLOAT_EQ(float(sy) / 64.0F, v.uv.y) << at;
                        const Vector3f n = h.CalculateNormalSobel(sx, sy);
                        ASSERT_NEAR(n.x, v.normal.x, 1e-5F) << at;
                        ASSERT_NEAR(n.y, v.normal.y, 1e-5F) << at;
                        ASSERT_NEAR(n.z, v.normal.z, 1e-5F) << at;
                        ASSERT_EQ(0, memcmp(&v.position, &positions[k], sizeof(Vector3f))) << at;
                        ASSERT_EQ(0, memcmp(&v.normal, &normals[k], sizeof(Vector3f))) << at;
                        ASSERT_EQ(0, memcmp(&v.uv, &uvs[k], sizeof(Vector2f))) << at;
                    }
            }
}

// A patch buffer's bytes for every patch of every level, pinned by hashes taken from the fill as it
// went row by row: a terrain with its eastern neighbour (the border rule on one edge, its own grid
// clamped on the others) and one at a larger scale, at full and at coarser resolution.
TEST_F(HeightmapTest, PatchVertexBytesStayPinned)
{
    TerrainData& west = MakeTerrainData(2, Vector3f(128, 30, 64), Hills);
    TerrainData& east = MakeTerrainData(2, Vector3f(128, 30, 64), [](float u, float v) { return Hills(u + 1.0F, v); });
    TerrainData& steep =
        MakeTerrainData(3, Vector3f(40, 300, 90), [](float u, float v) { return Hills(2.0F * v, 3.0F * u + 0.5F); });
    TerrainRenderer westRenderer(0, PPtr<TerrainData>(&west), Vector3f(0, 0, 0));
    TerrainRenderer eastRenderer(0, PPtr<TerrainData>(&east), Vector3f(128, 0, 0));
    westRenderer.SetNeighboringRenderers(nullptr, nullptr, &eastRenderer, nullptr);
    eastRenderer.SetNeighboringRenderers(&westRenderer, nullptr, nullptr, nullptr);
    const struct
    {
        const TerrainData* data;
        const TerrainRenderer* renderer;
        uint64_t hash;
    } cases[] = {{&west, &westRenderer, 17710833639550817808ull},
                 {&east, &eastRenderer, 6038115971447227521ull},
                 {&steep, nullptr, 6064920189674061529ull}};
    for (const auto& c : cases)
    {
        const Heightmap& h = c.data->GetHeightmap();
        uint64_t hash = 1469598103934665603ull;
        for (int level = 0; level <= h.GetLevels(); ++level)
            for (int py = 0; py < (1 << (h.GetLevels() - level)); ++py)
                for (int px = 0; px < (1 << (h.GetLevels() - level)); ++px)
                {
                    uint8_t block[289 * 32];
                    memset(block, 0xcd, sizeof(block));
                    h.FillPatchVertices(StridedOut<Vector3f>{block, 32}, StridedOut<Vector3f>{block + 12, 32},
                                        StridedOut<Vector2f>{block + 24, 32}, px, py, level, c.renderer);
                    for (const uint8_t byte : block)
                        hash = (hash ^ byte) * 1099511628211ull;
                }
        EXPECT_EQ(c.hash, hash) << (&c - cases);
    }
}
} // namespace

// Every patch index maps back to its place and its level's side; past the root nothing is written.
TEST_F(HeightmapTest, PatchRegionsInvertPatchIndices)
{
    Heightmap heightmap(nullptr);
    heightmap.SetResolution(129); // 3 levels: 64 + 16 + 4 + 1 patches
    ASSERT_EQ(3, heightmap.GetLevels());
    for (int level = 0; level <= 3; ++level)
    {
        const int n = 1 << (3 - level);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                int rx = -1, ry = -1, count = -1;
                heightmap.GetPatchRegion(heightmap.GetPatchIndex(x, y, level), rx, ry, count);
                EXPECT_EQ(x, rx) << level;
                EXPECT_EQ(y, ry) << level;
                EXPECT_EQ(n, count) << level;
            }
    }
    for (int index : {85, 1000, -1})
    {
        int rx = 7, ry = 8, count = 9;
        heightmap.GetPatchRegion(index, rx, ry, count);
        EXPECT_EQ(7, rx) << index;
        EXPECT_EQ(8, ry) << index;
        EXPECT_EQ(9, count) << index;
    }
}

// Raw samples of a rectangle come out first index major, reads past the grid clamped to it.
TEST_F(HeightmapTest, RawHeightsOfARectangleComeOutRowPerX)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    const Heightmap& h = data.GetHeightmap();
    dynamic_array<int16_t> raw(kMemTempAlloc);
    h.ExtractRawHeightData(raw, 30, 4, 5, 3);
    ASSERT_EQ(15u, raw.size());
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(h.GetHeights()[size_t(std::min(30 + i, 32)) * 33 + size_t(4 + j)], raw[size_t(i) * 3 + j])
                << i << "," << j;
}

// The description of the whole grid: rows along X, the stored samples with the tessellation bit,
// the thickness below the surface and the edge threshold of 4.
TEST_F(HeightmapTest, HeightFieldDescriptionCarriesTheGrid)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    Heightmap& h = data.GetHeightmap();
    h.SetThickness(2.5F);
    physx::PxHeightFieldDesc desc;
    ASSERT_TRUE(h.BuildDesc(desc));
    EXPECT_EQ(33u, desc.nbRows);
    EXPECT_EQ(33u, desc.nbColumns);
    EXPECT_EQ(4u, desc.samples.stride);
    EXPECT_FLOAT_EQ(-2.5F, desc.thickness);
    EXPECT_FLOAT_EQ(4.0F, desc.convexEdgeThreshold);
    EXPECT_EQ(physx::PxHeightFieldFormat::eS16_TM, desc.format);
    EXPECT_TRUE(desc.isValid());
    const auto* samples = static_cast<const physx::PxHeightFieldSample*>(desc.samples.data);
    ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(samples) % 16);
    for (size_t i = 0; i < h.GetHeights().size(); ++i)
    {
        ASSERT_EQ(h.GetHeights()[i], samples[i].height) << i;
        ASSERT_EQ(0x80, samples[i].materialIndex0) << i;
        ASSERT_EQ(0, samples[i].materialIndex1) << i;
    }
    TAVLO_FREE(kMemTempAlloc, const_cast<void*>(desc.samples.data));
}

TEST_F(HeightmapTest, ANewHeightmapHoldsNothing)
{
    // A new heightmap held one sample, one error and one height bound, each the memory label's
    // number, before any grid was made.
    Heightmap heightmap(nullptr);
    EXPECT_TRUE(heightmap.GetHeights().empty());
    EXPECT_TRUE(heightmap.GetPrecomputedErrors().empty());
    EXPECT_TRUE(heightmap.GetMinMaxPatchHeights().empty());
    EXPECT_EQ(0, heightmap.GetWidth());
}
