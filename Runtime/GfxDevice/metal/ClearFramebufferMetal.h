#pragma once
// Clearing inside an open render pass: Metal clears only through a pass's load action, so a clear
// after something was drawn draws a full-screen quad with built-in programs instead, through the
// device's own draw path. Device thread only.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalApi.h"

class GfxDeviceMetal;
class GpuProgramMetal;
struct GpuProgramParameters;

namespace metal
{
// The built-in clear programs, their parameter sets and the channels the quad's immediate-mode
// vertices are read through; empty until the first quad clear, emptied by
// UninitializeClearFramebuffer.
struct ClearFramebufferDrawQuad
{
    GpuProgramMetal* vertexProgram = nullptr;
    GpuProgramMetal* fragmentProgram = nullptr;
    GpuProgramParameters* vertexParams = nullptr;
    GpuProgramParameters* fragmentParams = nullptr;
    ChannelAssigns channels;
};

// The source of the clear programs ("mtlClearVertexShader", "mtlClearFragmentShader").
extern const char* const kClearShaderSource;

// Builds the quad once; whether its vertex program exists.
bool InitializeClearFramebuffer(ClearFramebufferDrawQuad& quad, GfxDeviceMetal& device);
// Draws the quad over the whole target: colour where flags bit 0, the far depth where bit 1,
// stencil 0 where bit 2 (the depth and stencil values given are not used). The device's states,
// programs and matrices are put back afterwards and its encoder state invalidated.
void ClearFramebuffer(ClearFramebufferDrawQuad& quad, GfxDeviceMetal& device, uint32_t flags, const float color[4]);
void UninitializeClearFramebuffer(ClearFramebufferDrawQuad& quad);

struct RenderSurfaceMetal;

// The final copy of an intermediate target into the drawable: a full-screen quad sampling the
// source texture. Its functions and buffers are made once; its pipeline follows the destination's
// pixel format. The shell owns it.
struct BlitFramebufferDrawQuad
{
    FunctionHandle vertexFunction = nullptr;
    FunctionHandle fragmentFunction = nullptr;
    BufferHandle vertices = nullptr;
    BufferHandle indices = nullptr;
    PipelineHandle pipeline = nullptr;
    RenderPipelineDescriptor vertexDescriptor;
    RenderSurfaceMetal* destination = nullptr;
};

// The source of the blit programs ("vprog", "fshader").
extern const char* const kBlitShaderSource;

// Builds the quad once and its pipeline for the destination's pixel format; whether the quad has
// its functions.
bool InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceMetal& device, RenderSurfaceMetal* destination);
// Ends the open pass and draws the source texture over the whole destination in a pass of its own.
void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceMetal& device, TextureID source);
void UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, MetalApi& api);
} // namespace metal
