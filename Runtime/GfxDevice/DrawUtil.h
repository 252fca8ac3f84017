#pragma once
// The thin layer between the render loops and the device: procedural draws without vertex input,
// clearing (by the device, or by drawing a quad where the device cannot clear part of a target), a
// textured quad over the unit square and building a render-target setup. Acts on the calling
// thread's device.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"

struct ShaderPassContext;

namespace DrawUtil
{
// Instance counts above 1 need instancing support (else an error and nothing is drawn).
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProcedural(GfxPrimitiveType topology, GfxBuffer& indexBuffer, int indexCount, int instanceCount,
                    int baseVertex);
// Needs instancing and compute support and a real arguments buffer (else an error).
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset);
void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer& indexBuffer, ComputeBufferID argsBuffer,
                            uint32_t argsOffset);
} // namespace DrawUtil

// The screen-clear shader's passes, one per combination of the colour, depth and stencil clear
// bits, as the shader layer provides them: the pass count of its active sub-shader (0 without a
// shader) and the application of one pass, answering its channel assignment.
struct ScreenClearShaderHooks
{
    int (*passCount)() = nullptr;
    const ChannelAssigns* (*applyPass)(int pass, ShaderPassContext& context) = nullptr;
};
void SetScreenClearShaderHooks(const ScreenClearShaderHooks& hooks);

// Draws a quad of the clear colour with pass clearFlags & 7 of the screen-clear shader over the
// whole target; nothing without a shader of exactly 8 passes. Depth and stencil are the pass's.
void ClearByDrawingQuad(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
                        ShaderPassContext& context);

namespace GraphicsHelper
{
// Clears with the device, or by a quad where the device cannot clear a viewport smaller than its
// target or the driver needs every clear drawn.
void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderPassContext& context);
// A white quad over the unit square carrying the rectangle's texture coordinates (flipped
// vertically with flipV); callers set an orthographic projection over the unit square.
void DrawQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipV, const RectT<float>& uv);
// Binds the surfaces; their load and store actions apply to this binding only and are reset.
void SetRenderTargets(GfxDevice& device, int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                      int mipLevel, int face, int depthSlice, uint32_t flags);
} // namespace GraphicsHelper
