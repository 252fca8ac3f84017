/*
 * Checks the frame statistics by feeding GfxDeviceStats known screen sizes and draws and comparing
 * its totals with hand-computed ones. Draws count only between BeginFrameStats and the end of the
 * client frame, so the counting tests open a frame first.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"

namespace
{
TEST(GfxDeviceStats, ScreenMemoryCountsSamplesOnTheBackBufferAndDepthOnly)
{
    GfxDeviceStats stats;
    // The defaults amount to 64 x 64 pixels of 12 bytes: 4 each for front, back and depth.
    EXPECT_EQ(64 * 64 * 12, stats.GetScreenBytes());
    stats.SetScreenParams(800, 600, 4, -1, -1, -1); // negative values keep what is stored
    EXPECT_EQ(4, stats.GetScreenFrontBPP());
    EXPECT_EQ(4, stats.GetScreenDepthBPP());
    EXPECT_EQ(0, stats.GetScreenAntiAliasing());
    EXPECT_EQ(800 * 600 * 12, stats.GetScreenBytes());
    stats.SetScreenParams(800, 600, -1, -1, -1, 4);
    // With 4 samples a pixel takes 4 x 4 for back, 4 x 4 for depth and 4 for front, 36 bytes.
    EXPECT_EQ(800 * 600 * (4 * 8 + 4), stats.GetScreenBytes());
    // Zero samples count as one: back 2, depth 1 and front 3 give 6 bytes a pixel, 600 in all.
    stats.SetScreenParams(10, 10, 2, 3, 1, 0);
    EXPECT_EQ(10 * 10 * (1 * (2 + 1) + 3), stats.GetScreenBytes());
}

TEST(GfxDeviceStats, DrawsCountPrimitivesByTopologyAndInstances)
{
    struct Case
    {
        int topology;
        uint32_t elements, instances;
        int primitives;
    };
    // A strip of 6 gives 6 - 2 = 4 triangles. 10 quad elements hold two whole quads, hence 4
    // triangles. 7 line elements hold 3 lines, times 2 instances is 6. Topology 9 counts no
    // primitives, and a strip of 1 gives 0, not a negative number.
    const Case cases[] = {
        {kPrimitiveTriangles, 9, 0, 3},     {kPrimitiveTriangleStrip, 6, 1, 4},
        {kPrimitiveQuads, 10, 0, 4},        {kPrimitiveLines, 7, 2, 6},
        {kPrimitiveLineStrip, 5, 3, 12},    {kPrimitivePoints, 5, 0, 5},
        {kPrimitiveTriangles, 9, 4, 12},    {9, 30, 0, 0},
        {kPrimitiveTriangleStrip, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        GfxDeviceStats stats;
        stats.BeginFrameStats();
        stats.AddDrawRange(c.topology, c.elements, 10, c.instances, true);
        stats.AddDrawRange(c.topology, c.elements, 10, c.instances, false); // a second range, same batch
        const GfxDeviceStats::DrawStats& draw = stats.GetDrawStats();
        // Instance counts of 0 and 1 both stand for a single draw.
        const int instances = c.instances > 1 ? int(c.instances) : 1;
        EXPECT_EQ(1, draw.batches) << c.topology;
        EXPECT_EQ(2, draw.calls) << c.topology;
        EXPECT_EQ(2 * c.primitives, draw.triangles) << c.topology << " " << c.elements;
        EXPECT_EQ(draw.triangles, draw.trianglesSecond);
        EXPECT_EQ(2 * 10 * instances, draw.vertices) << c.topology;
    }
}

TEST(GfxDeviceStats, OnlyDrawsInsideAFrameCountAndResetsKeepTheirTimes)
{
    GfxDeviceStats stats;
    stats.AddDrawRange(kPrimitiveTriangles, 3, 3, 0, true);
    stats.AddProceduralDraw(4, 2);
    stats.AddIndirectDraw();
    EXPECT_EQ(0, stats.GetDrawStats().batches);
    stats.BeginFrameStats();
    stats.AddProceduralDraw(4, 2);
    stats.AddIndirectDraw();
    EXPECT_EQ(2, stats.GetDrawStats().batches);
    // The procedural draw adds 4 x 2 = 8 vertices and the indirect one, which passes no count,
    // adds 1.
    EXPECT_EQ(9, stats.GetDrawStats().vertices);
    stats.GetClientStats().shadowCasters = 3;
    stats.EndClientFrameStats();
    // Ignored, as the client frame has ended; calls stays at 2.
    stats.AddIndirectDraw();
    EXPECT_EQ(2, stats.GetDrawStats().calls);

    stats.BeginFrameStats();
    stats.EndRenderFrameStats();
    const float client = stats.GetClientFrameTime();
    const float render = stats.GetRenderFrameTime();
    EXPECT_GE(client, 0.0f);
    // Clears the counts but keeps both times, whereas ResetClientStats below also zeroes the
    // client time.
    stats.ResetFrame();
    EXPECT_EQ(0, stats.GetDrawStats().calls);
    EXPECT_EQ(0, stats.GetClientStats().shadowCasters);
    EXPECT_EQ(client, stats.GetClientFrameTime());
    stats.GetClientStats().shadowCasters = 1;
    stats.ResetClientStats();
    EXPECT_EQ(0, stats.GetClientStats().shadowCasters);
    EXPECT_EQ(0.0f, stats.GetClientFrameTime());
    EXPECT_EQ(render, stats.GetRenderFrameTime());
}
} // namespace
