/*
 * Issues draws and clears on the calling thread's device and keeps no state of its own apart from
 * one set of screen-clear hooks. The procedural draws check the device's capabilities, then draw,
 * then count the draw in the frame statistics, so a refused draw is not counted.
 * GraphicsHelper::Clear chooses between the device's own clear and ClearByDrawingQuad, which draws
 * only once suitable hooks have been set. Quads go through the device's immediate mode, and
 * SetRenderTargets gathers surfaces with their load and store actions into one setup.
 */
#include "Runtime/GfxDevice/DrawUtil.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
ScreenClearShaderHooks s_ClearHooks;
} // namespace

namespace
{
// Counts of 0 and 1 pass on any device, since a single instance is an ordinary draw; from 2
// upwards the capability decides.
bool CanDrawInstances(int instanceCount)
{
    return instanceCount < 2 || GetGraphicsCaps().hasInstancing;
}

// The instance count lies in the arguments buffer and is not known here, so instancing support is
// required even if the buffer turns out to ask for one instance.
bool CanDrawIndirect(ComputeBufferID argsBuffer)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasInstancing || !caps.hasComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return false;
    }
    if (argsBuffer == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return false;
    }
    return true;
}
} // namespace

namespace DrawUtil
{
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!CanDrawInstances(instanceCount))
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    device.GetFrameStats().AddProceduralDraw(uint32_t(vertexCount), uint32_t(instanceCount));
}

void DrawProcedural(GfxPrimitiveType topology, GfxBuffer& indexBuffer, int indexCount, int instanceCount,
                    int baseVertex)
{
    if (!CanDrawInstances(instanceCount))
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawIndexedNullGeometry(topology, &indexBuffer, indexCount, instanceCount, baseVertex);
    device.GetFrameStats().AddProceduralDraw(uint32_t(indexCount), uint32_t(instanceCount));
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    if (!CanDrawIndirect(argsBuffer))
        return;
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, argsBuffer, argsOffset);
    // Counted without vertex or instance numbers, because those are in the arguments buffer and
    // not at hand here.
    device.GetFrameStats().AddIndirectDraw();
}

void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer& indexBuffer, ComputeBufferID argsBuffer,
                            uint32_t argsOffset)
{
    if (!CanDrawIndirect(argsBuffer))
        return;
    GfxDevice& device = GetGfxDevice();
    device.DrawIndexedNullGeometryIndirect(topology, &indexBuffer, argsBuffer, argsOffset);
    device.GetFrameStats().AddIndirectDraw();
}
} // namespace DrawUtil

void SetScreenClearShaderHooks(const ScreenClearShaderHooks& hooks)
{
    s_ClearHooks = hooks;
}

void ClearByDrawingQuad(uint32_t clearFlags, const ColorRGBAf& color, float, uint32_t, ShaderPassContext& context)
{
    // Three clear bits give eight combinations, hence exactly 8 passes: the masked flags index the
    // passes directly, so flags of 5 apply pass 5.
    if (s_ClearHooks.passCount == nullptr || s_ClearHooks.applyPass == nullptr || s_ClearHooks.passCount() != 8)
        return;
    GfxDevice& device = GetGfxDevice();
    // Built before the orthographic matrix is loaded and alive to the end of the function, so that
    // it holds the caller's matrices and not the quad's.
    DeviceMVPMatricesState savedMatrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    const ChannelAssigns* channels = s_ClearHooks.applyPass(int(clearFlags & 7), context);
    // In wireframe the quad would colour only its edges and leave the inside uncleared, so the
    // mode is off for this draw and put back afterwards.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
}

namespace GraphicsHelper
{
void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const RectInt viewport = device.GetViewport();
    const int mip = device.GetActiveMipLevel();
    // Size of the bound mip level, at least 1: a width of 256 at mip 3 gives 32, and 4 at mip 5
    // shifts down to 0 and becomes 1. Outside 0 to 30 the size is left unshifted, because shifting
    // a 32-bit int by a negative or too large amount is undefined.
    const auto level = [mip](int size)
    {
        const int shifted = mip >= 0 && mip < 31 ? size >> mip : size;
        return shifted == 0 ? 1 : shifted;
    };
    const RectInt whole(0, 0, level(device.GetActiveRenderSurfaceWidth()),
                        level(device.GetActiveRenderSurfaceHeight()));
    if ((!caps.hasNonFullscreenClear && viewport != whole) || caps.clearByDrawingQuad)
    {
        ClearByDrawingQuad(clearFlags, color, depth, stencil, context);
        return;
    }
    device.Clear(clearFlags, color.GetPtr(), depth, stencil);
}

void DrawQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipV, const RectT<float>& uv)
{
    float top = uv.y;
    float bottom = uv.y + uv.height;
    // With y 0.25 and height 0.5 the top is 0.25 and the bottom 0.75; flipping exchanges the two
    // and leaves the quad's corners where they are.
    if (flipV)
    {
        const float swap = top;
        top = bottom;
        bottom = swap;
    }
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // A vertex takes the attributes current when it is given, so each texture coordinate must come
    // before its vertex; the colour, set once, serves all four.
    device.ImmediateTexCoordAll(uv.x, top, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(uv.x, bottom, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uv.x + uv.width, bottom, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uv.x + uv.width, top, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void SetRenderTargets(GfxDevice& device, int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                      int mipLevel, int face, int depthSlice, uint32_t flags)
{
    GfxRenderTargetSetup setup;
    // A count outside what a setup holds comes from a faulty caller.
    const int bound = count < 0 ? 0 : (count > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets : count);
    for (int i = 0; i < bound; ++i)
    {
        // Without a colour array the slots are still counted but hold empty handles.
        setup.color[i] = colors != nullptr ? colors[i] : RenderSurfaceHandle();
        if (RenderSurfaceBase* surface = setup.color[i].object)
        {
            setup.colorLoadAction[i] = surface->loadAction;
            setup.colorStoreAction[i] = surface->storeAction;
            // Reset once copied into the setup, so that a later binding does not inherit actions
            // meant for this one.
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }
    setup.depth = depth;
    if (RenderSurfaceBase* surface = depth.object)
    {
        setup.depthLoadAction = surface->loadAction;
        setup.depthStoreAction = surface->storeAction;
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    setup.colorCount = bound;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
} // namespace GraphicsHelper
