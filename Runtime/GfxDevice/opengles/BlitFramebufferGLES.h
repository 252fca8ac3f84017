#pragma once
// Draws a texture into the current framebuffer with a built-in GLSL program and one triangle that
// covers the viewport. Thread of the GL device only.
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

namespace gles
{
enum BlitFramebufferAlphaMode
{
    kBlitAlphaOpaque = 0,
    kBlitAlphaKeep = 1
};
enum BlitFramebufferColorSpaceConversion
{
    kBlitNoConversion = 0,
    kBlitLinearToSRGB = 1
};

struct BlitFramebufferDrawQuad
{
    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int textureLocation = -1;
    int uvOffsetAndScaleLocation = -1;
};

// The linked program of the two texts, 0 (logged) when either stage or the link failed.
uint32_t CreateBlitProgram(const std::string& vertex, const std::string& fragment);
// Builds the record once; false when there is no program to blit with.
bool InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, BlitFramebufferAlphaMode alpha,
                               BlitFramebufferColorSpaceConversion conversion);
void UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad);
// Draws the whole texture over the viewport; nothing without a program.
void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDevice& device, TextureID texture);
} // namespace gles
