// The Metal device's simple state setters: viewport and scissor per target, and the raster and
// depth-stencil state they mark for the next draw.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
namespace
{
class SetterTestProgram : public GpuProgram
{
public:
    void ApplyGpuProgram() override {}
};
} // namespace

// The back buffer's viewport and scissor reached Metal unflipped, so a viewport of the engine's
// bottom-left origin drew at the top. On the back buffer they are flipped against its height, on a
// render texture given as they are; the getters answer what was given.
TEST_F(MetalDeviceTest, ViewportAndScissorAreFlippedOnTheBackBufferOnlyAndReadBackAsGiven)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const auto* backBuffer = static_cast<const RenderSurfaceMetal*>(device.GetActiveRenderColorSurface(0).object);
    ASSERT_NE(backBuffer, nullptr);
    ASSERT_TRUE(backBuffer->backBuffer);
    const int height = backBuffer->height;
    ASSERT_GT(height, 100);

    device.SetViewport(RectInt(10, 20, 100, 50));
    device.SetScissorRect(RectInt(5, 6, 30, 40));
    EXPECT_EQ(device.GetViewport(), RectInt(10, 20, 100, 50));
    EXPECT_EQ(device.GetScissorRect(), RectInt(5, 6, 30, 40));
    EXPECT_FALSE(device.IsScissorEnabled());
    EXPECT_TRUE(m_Gpu.Passes().empty()) << "remembered until a pass opens";
    device.PrepareRenderTargetIfNeeded();
    {
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        ASSERT_EQ(pass.viewports.size(), 1u);
        EXPECT_EQ(pass.viewports[0].x, 10.0);
        EXPECT_EQ(pass.viewports[0].y, double(height - 20 - 50));
        EXPECT_EQ(pass.viewports[0].width, 100.0);
        EXPECT_EQ(pass.viewports[0].height, 50.0);
        EXPECT_EQ(pass.viewports[0].znear, 0.0);
        EXPECT_EQ(pass.viewports[0].zfar, 1.0);
        ASSERT_EQ(pass.scissors.size(), 1u);
        EXPECT_EQ(pass.scissors[0].y, height - 6 - 40);
        EXPECT_EQ(pass.scissors[0].height, 40);
    }
    // With the pass open the next rectangle goes to the encoder at once.
    device.SetViewport(RectInt(0, 0, 64, 32));
    EXPECT_EQ(m_Gpu.Passes().back().viewports.back().y, double(height - 32));

    // A render texture at mip 1: as given; disabling the scissor stores the surface's full size.
    RenderSurfaceMetal& target = Surface(256, 128);
    GfxRenderTargetSetup setup = TargetSetup(target);
    setup.mipLevel = 1;
    device.SetRenderTargets(setup);
    EXPECT_EQ(device.GetViewport(), RectInt(0, 0, 128, 64)) << "a new target starts whole";
    device.SetViewport(RectInt(10, 20, 30, 40));
    device.PrepareRenderTargetIfNeeded();
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_FALSE(pass.viewports.empty());
    EXPECT_EQ(pass.viewports.back().y, 20.0);
    EXPECT_EQ(device.GetViewport(), RectInt(10, 20, 30, 40));
    device.SetScissorRect(RectInt(1, 2, 3, 4));
    device.DisableScissor();
    EXPECT_EQ(device.GetScissorRect(), RectInt(0, 0, 256, 128));
    EXPECT_EQ(m_Gpu.Passes().back().scissors.back().y, 0);
    EXPECT_FALSE(device.IsScissorEnabled());
    device.PresentFrame();
}

// Inverting the projection left the depth-stencil state of the old key on the encoder, and setters
// that changed nothing set the raster state again. Unchanged setters mark nothing; the inverted
// projection flips the winding and is part of the depth-stencil key, so both are set again.
TEST_F(MetalDeviceTest, SettersMarkStateOnlyWhenChangedAndTheInvertedProjectionRenewsBoth)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& target = Surface(64, 64);
    RenderSurfaceMetal& depth = Surface(64, 64);
    depth.colorSurface = false;
    device.SetRenderTargets(TargetSetup(target, &depth));
    GfxRasterState raster;
    raster.cullMode = 2;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depthState;
    depthState.depthWrite = 1;
    depthState.depthFunc = 4;
    device.SetDepthState(device.CreateDepthState(depthState));
    SetterTestProgram vertex, fragment;
    GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    device.SetShadersThreadable(programs, nullptr, nullptr);

    auto draw = [&]()
    {
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        return m_Gpu.Passes().back();
    };
    const StandInMetal::Pass first = draw();
    ASSERT_EQ(first.draws.size(), 1u);
    const bool counterClockwise = first.raster.counterClockwise;

    device.SetWireframe(device.GetWireframe());
    device.SetBackfaceMode(false);
    device.SetUserBackfaceMode(device.GetUserBackfaceMode());
    device.SetForceCullMode(device.GetForceCullMode());
    device.SetInvertProjectionMatrix(device.GetInvertProjectionMatrix());
    const StandInMetal::Pass unchanged = draw();
    EXPECT_EQ(unchanged.rasterSets, first.rasterSets);
    EXPECT_EQ(unchanged.depthStencilSets, first.depthStencilSets);

    const int statesBefore = m_Gpu.LiveDepthStencilStates();
    device.SetInvertProjectionMatrix(!device.GetInvertProjectionMatrix());
    const StandInMetal::Pass inverted = draw();
    EXPECT_GT(inverted.rasterSets, first.rasterSets);
    EXPECT_NE(inverted.raster.counterClockwise, counterClockwise);
    EXPECT_EQ(inverted.depthStencilSets, first.depthStencilSets + 1);
    EXPECT_EQ(m_Gpu.LiveDepthStencilStates(), statesBefore + 1) << "another key";
    EXPECT_EQ(m_Gpu.DepthStencilOf(inverted.depthStencil).depthCompare, kCompareGreaterEqual);

    device.SetWireframe(true);
    const StandInMetal::Pass wire = draw();
    EXPECT_TRUE(wire.raster.lines);
    EXPECT_TRUE(device.GetWireframe());
    device.SetInvertProjectionMatrix(false);
    device.PresentFrame();
}
} // namespace metal
