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
// Draws the source rectangle of a sourceWidth x sourceHeight texture into the destination rectangle
// of the current framebuffer; the viewport and scissor are as they were afterwards.
void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDevice& device, int sourceWidth, int sourceHeight,
                     TextureID texture, int sourceX, int sourceY, int width, int height, int destX, int destY,
                     int destWidth, int destHeight);
// The texture-coordinate offset and scale of a source rectangle (the whole texture: 0, 0, 1, 1).
void BlitSourceRectVector(int sourceWidth, int sourceHeight, int x, int y, int width, int height, float out[4]);
} // namespace gles
