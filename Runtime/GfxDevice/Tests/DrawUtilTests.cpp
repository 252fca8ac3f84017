/*
 * Checks the draw helpers and the clear path against a null device that logs each call it receives
 * as text and keeps every immediate vertex. The fixture makes that device the global one, installs
 * clear-shader hooks and saves four capability flags, and teardown puts the flags back. The tests
 * switch those global flags to pick a path, call the helper, then compare the log with an exact
 * sequence. An extra, missing or reordered call therefore fails a test, not just a wrong value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Records what reaches the device: clears, immediate vertices, procedural draws.
class RecordingDevice : public NullGfxDevice
{
public:
    void Clear(uint32_t flags, const float color[4], float, uint32_t) override
    {
        // Only the flags and the red component are logged. std::to_string prints a float with six
        // decimals, so red 0.5 is expected as "0.500000".
        calls.push_back("clear " + std::to_string(flags) + " " + std::to_string(color[0]));
    }
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    void SetWireframe(bool wire) override { m_Wire = wire; }
    bool GetWireframe() const override { return m_Wire; }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        // Wireframe is sampled when the primitive begins. A quad drawn with it still on would log
        // "begin 2 channels wire" and miss the exact match.
        calls.push_back("begin " + std::to_string(type) + (channels != nullptr ? " channels" : "") +
                        (m_Wire ? " wire" : ""));
    }
    void ImmediateColor(float r, float, float, float) override { calls.push_back("color " + std::to_string(r)); }
    // The coordinate is latched and copied into each vertex that follows, so a caller has to set
    // it before the vertex it belongs to.
    void ImmediateTexCoordAll(float u, float v, float) override { m_U = u, m_V = v; }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back({x, y, z, m_U, m_V}); }
    void ImmediateEnd() override { calls.push_back("end"); }
    void DrawNullGeometry(GfxPrimitiveType type, int count, int instances) override
    {
        calls.push_back("null " + std::to_string(type) + " " + std::to_string(count) + " " + std::to_string(instances));
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID buffer, uint32_t) override
    {
        calls.push_back("indirect " + std::to_string(buffer));
    }

    struct Vertex
    {
        float x, y, z, u, v;
    };
    std::vector<std::string> calls;
    std::vector<Vertex> vertices;

private:
    RectInt m_Viewport;
    // Starts on, so that a clear by quad has something to turn off and restore.
    bool m_Wire = true;
    float m_U = 0, m_V = 0;
};

ChannelAssigns s_PassChannels;
// Holds the last pass the fixture's hook was asked for, -1 until the first one. SetUp does not
// reset it, so a value can carry over from an earlier test.
int s_AppliedPass = -1;

struct DrawUtilTest : testing::Test
{
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        // The capabilities are global and outlive the test. Only these four flags are saved, so a
        // test that changes another one must also save and restore it.
        m_SavedCaps.hasInstancing = GetGraphicsCaps().hasInstancing;
        m_SavedCaps.hasComputeShaders = GetGraphicsCaps().hasComputeShaders;
        m_SavedCaps.hasNonFullscreenClear = GetGraphicsCaps().hasNonFullscreenClear;
        m_SavedCaps.clearByDrawingQuad = GetGraphicsCaps().clearByDrawingQuad;
        ScreenClearShaderHooks hooks;
        // Eight passes cover the indices 0 to 7 that the low three bits of the clear flags can
        // select.
        hooks.passCount = [] { return 8; };
        hooks.applyPass = [](int pass, ShaderPassContext&) -> const ChannelAssigns*
        {
            s_AppliedPass = pass;
            // A non-null result is what makes the log read "begin 2 channels".
            return &s_PassChannels;
        };
        SetScreenClearShaderHooks(hooks);
        // The back buffer is the active target: 64 x 32.
        m_Device.SetBackBufferSize(64, 32, 4, 4, 0, 1);
    }
    void TearDown() override
    {
        SetScreenClearShaderHooks(ScreenClearShaderHooks());
        GetGraphicsCaps().hasInstancing = m_SavedCaps.hasInstancing;
        GetGraphicsCaps().hasComputeShaders = m_SavedCaps.hasComputeShaders;
        GetGraphicsCaps().hasNonFullscreenClear = m_SavedCaps.hasNonFullscreenClear;
        GetGraphicsCaps().clearByDrawingQuad = m_SavedCaps.clearByDrawingQuad;
        // m_Device is destroyed with the fixture, so the global pointer has to let go of it first.
        SetGfxDevice(nullptr);
    }
    RecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(DrawUtilTest, ProceduralDrawsNeedInstancingOnlyForSeveralInstances)
{
    LogCapture log;
    // With instancing off the single-instance draw still goes through, while the three-instance
    // draw and the indirect draw are refused with a log line, the latter even though compute
    // shaders are on.
    GetGraphicsCaps().hasInstancing = false;
    GetGraphicsCaps().hasComputeShaders = true;
    m_Device.BeginFrameStats();
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 1);
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 3);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
    // With instancing on, the same three-instance draw passes. Buffer 0 is still refused as
    // invalid, and buffer 5 is drawn.
    GetGraphicsCaps().hasInstancing = true;
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 3);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 0, 0);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
    EXPECT_EQ((std::vector<std::string>{"null 0 6 1", "null 0 6 3", "indirect 5"}), m_Device.calls);
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    // A find result of 0 means that the line starts with the message; whatever follows it is left
    // open.
    EXPECT_EQ(0u, lines[0].text.find("Can't do instanced Graphics.DrawProcedural\n"));
    EXPECT_EQ(0u, lines[1].text.find("Can't do indirect Graphics.DrawProcedural\n"));
    EXPECT_EQ(0u, lines[2].text.find("Graphics.DrawProcedural with invalid buffer\n"));
    const GfxDeviceStats::DrawStats& stats = m_Device.GetFrameStats().GetDrawStats();
    EXPECT_EQ(3, stats.batches);
    // 6 x 1 plus 6 x 3, plus 1 for the indirect draw. The three refused calls add neither batches
    // nor vertices.
    EXPECT_EQ(6 + 18 + 1, stats.vertices);
}

TEST_F(DrawUtilTest, ClearsByQuadWhereTheDeviceCannotClearAPartOfTheTarget)
{
    ShaderPassContext context;
    GetGraphicsCaps().hasNonFullscreenClear = false;
    GetGraphicsCaps().clearByDrawingQuad = false;
    // The viewport equals the 64 x 32 target, so this is a full clear and reaches the device even
    // with partial clears unsupported.
    m_Device.SetViewport(RectInt(0, 0, 64, 32));
    GraphicsHelper::Clear(3, ColorRGBAf(0.5f, 0, 0, 1), 1.0f, 0, context);
    ASSERT_EQ(1u, m_Device.calls.size());
    EXPECT_EQ("clear 3 0.500000", m_Device.calls[0]);

    m_Device.calls.clear();
    // Half the target's width makes the clear partial, which this device cannot do, so a quad is
    // drawn instead.
    m_Device.SetViewport(RectInt(0, 0, 32, 32));
    GraphicsHelper::Clear(13, ColorRGBAf(0.25f, 0, 0, 1), 1.0f, 0, context);
    EXPECT_EQ(5, s_AppliedPass); // 13 & 7
    EXPECT_EQ((std::vector<std::string>{"begin 2 channels", "color 0.250000", "end"}), m_Device.calls);
    ASSERT_EQ(4u, m_Device.vertices.size());
    EXPECT_EQ(-100.0f, m_Device.vertices[2].z);
    EXPECT_EQ(1.0f, m_Device.vertices[2].x);
    EXPECT_TRUE(m_Device.GetWireframe()); // turned off for the quad, then back on

    // A device that may clear parts clears a part itself; the driver workaround draws every clear.
    m_Device.calls.clear();
    // The viewport is still 32 x 32 here, so the capability flag alone decides between the
    // device's clear and the quad.
    GetGraphicsCaps().hasNonFullscreenClear = true;
    GraphicsHelper::Clear(1, ColorRGBAf(), 1.0f, 0, context);
    EXPECT_EQ("clear 1 0.000000", m_Device.calls.at(0));
    GetGraphicsCaps().clearByDrawingQuad = true;
    m_Device.calls.clear();
    GraphicsHelper::Clear(1, ColorRGBAf(), 1.0f, 0, context);
    EXPECT_EQ("begin 2 channels", m_Device.calls.at(0));

    // Without a clear shader of 8 passes a clear by quad draws nothing.
    ScreenClearShaderHooks hooks;
    // One pass short of the required eight. The quad workaround is still on, and the empty log
    // shows that there is no fallback to the device's own clear.
    hooks.passCount = [] { return 7; };
    hooks.applyPass = [](int, ShaderPassContext&) -> const ChannelAssigns* { return nullptr; };
    SetScreenClearShaderHooks(hooks);
    m_Device.calls.clear();
    GraphicsHelper::Clear(1, ColorRGBAf(), 1.0f, 0, context);
    EXPECT_TRUE(m_Device.calls.empty());
}

TEST_F(DrawUtilTest, QuadsCarryTheRectangleAndRenderTargetsTakeTheSurfacesActions)
{
    // The rectangle is x 0.25, y 0.5, width 0.5, height 0.25. Vertex 0 gets v = 0.5 + 0.25 = 0.75,
    // vertex 1 keeps v = 0.5, and vertex 2 gets u = 0.25 + 0.5 = 0.75.
    GraphicsHelper::DrawQuad(m_Device, nullptr, true, RectT<float>(0.25f, 0.5f, 0.5f, 0.25f));
    ASSERT_EQ(4u, m_Device.vertices.size());
    EXPECT_EQ(0.75f, m_Device.vertices[0].v); // flipped: the top is y + h
    EXPECT_EQ(0.5f, m_Device.vertices[1].v);
    EXPECT_EQ(0.75f, m_Device.vertices[2].u);
    EXPECT_EQ(0.1f, m_Device.vertices[3].z);

    RenderSurfaceBase color, depth;
    // Non-zero actions, so that their reset by the bind can be seen.
    color.loadAction = 2;
    color.storeAction = 1;
    depth.loadAction = 1;
    RenderSurfaceHandle colors[1] = {RenderSurfaceHandle(&color)};
    GraphicsHelper::SetRenderTargets(m_Device, 1, colors, RenderSurfaceHandle(&depth), 1, 3, 0, 0);
    EXPECT_EQ(&color, m_Device.GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(&depth, m_Device.GetActiveRenderDepthSurface().object);
    EXPECT_EQ(3, m_Device.GetActiveCubeFace());
    EXPECT_EQ(1, m_Device.GetActiveMipLevel());
    // The actions were 2, 1 and 1. Binding uses them up, so one sum of 0 covers all three and a
    // later bind does not inherit them.
    EXPECT_EQ(0, color.loadAction + color.storeAction + depth.loadAction);
}
} // namespace
