/*
 * Copies a texture into the current framebuffer by drawing one oversized triangle with a GLSL
 * program assembled from string templates. InitializeBlitFramebuffer must first fill a
 * BlitFramebufferDrawQuad record with the program, its uniform locations and two buffers; while
 * the record's program is 0, both BlitFramebuffer overloads return without drawing. The rectangle
 * overload turns its source rectangle into a texture-coordinate offset and scale, and its
 * destination rectangle into a temporary viewport. UninitializeBlitFramebuffer resets the record,
 * so it can be initialized again.
 */
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace
{
// GLSL for ES 2.0 has no in/out variables. DECLARE_FRAG_COLOR stays undefined here, so the #ifdef
// in the fragment template drops the output declaration and the shader writes gl_FragColor.
const char* const kES2Defines = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT "
                                "varying\n#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char* const kDefines = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define "
                             "DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define "
                             "SAMPLE_TEXTURE_2D texture\n";
// The two %s take the version line and the defines, in that order, because #version must come
// before any other statement. The attribute packs a clip-space position in xy and a texture
// coordinate in zw.
const char* const kVertexFormat = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 "
                                  "uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = "
                                  "vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + "
                                  "uvOffsetAndScale.xy;\n}\n";
// The four %s are the version line, the defines, an optional helper function and the expression
// written as the output colour. The helper must precede main, which may call it through that
// expression.
const char* const kFragmentFormat = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef "
                                    "DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D "
                                    "tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    "
                                    "FRAG_COLOR = %s;\n}\n";
const char* const kLinearToSRGB = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * "
                                  "1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";
// Indexed by conversion * 2 + alpha, so the order must follow both enums: kBlitLinearToSRGB with
// kBlitAlphaKeep gives 1 * 2 + 1 = 3, the last entry.
const char* const kReadOpDefault[] = {"vec4(c.rgb, 1.0)", "c", "vec4(LinearToSRGB(c.rgb), 1.0)",
                                      "vec4(LinearToSRGB(c.rgb), c.a)"};

// x, y, u, v: one triangle past the viewport's corners, so the viewport is covered whole.
const float kBlitVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
const uint16_t kBlitIndices[3] = {0, 1, 2};

// The first snprintf measures, the second writes into a string of exactly that length; the + 1
// covers the terminator. A formatting error yields an empty string. Surplus arguments are ignored,
// so the vertex template can use just two of the four.
std::string FormatText(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    const int size = std::snprintf(nullptr, 0, format, a, b, c, d);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a, b, c, d);
    return text;
}
} // namespace

namespace gles
{
uint32_t CreateBlitProgram(const std::string& vertex, const std::string& fragment)
{
    uint32_t vs = gGL.CreateShader(gl::kVertexShaderStage, vertex.c_str());
    uint32_t fs = gGL.CreateShader(gl::kFragmentShaderStage, fragment.c_str());
    // CheckShader reports the compiler's messages and deletes a failed shader.
    const bool compiled = gGL.CheckShader(vs) & gGL.CheckShader(fs);
    // The checks are joined with & rather than &&, so both stages are checked and report their
    // messages even when the first one failed.
    if (!compiled)
    {
        gGL.DeleteShader(vs);
        gGL.DeleteShader(fs);
        ErrorString("The framebuffer blit program did not compile; blits are skipped");
        return 0;
    }
    uint32_t program = gGL.CreateGraphicsProgram(vs, 0, 0, 0, fs);
    // An attribute binding takes effect at the next link, so this must precede LinkProgram. Slot 0
    // is the one BlitFramebufferImpl feeds.
    gGL.glBindAttribLocation(program, 0, "vertex");
    gGL.LinkProgram(program);
    gGL.DeleteShader(vs);
    gGL.DeleteShader(fs);
    if (!gGL.CheckProgram(program))
    {
        gGL.DeleteProgram(program);
        ErrorString("The framebuffer blit program did not link; blits are skipped");
        return 0;
    }
    return program;
}

bool InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, BlitFramebufferAlphaMode alpha,
                               BlitFramebufferColorSpaceConversion conversion)
{
    // A record that has a program counts as built, and the alpha and conversion arguments are then
    // ignored. Another mode needs its own record, or an UninitializeBlitFramebuffer first.
    if (quad.program != 0)
        return true;
    const int level = g_GraphicsCapsGLES.deviceLevel;
    const bool es2 = level == kGfxLevelES2;
    const char* version = es2 ? "" : level <= kGfxLevelES31AEP ? "#version 300 es" : "#version 150";
    const char* defines = es2 ? kES2Defines : kDefines;
    const std::string vertex = FormatText(kVertexFormat, version, defines);
    const std::string fragment =
        FormatText(kFragmentFormat, version, defines, conversion == kBlitLinearToSRGB ? kLinearToSRGB : "",
                   kReadOpDefault[int(conversion) * 2 + int(alpha)]);
    // On failure the program stays 0, so blits with this record are skipped and the next call
    // tries to build it again.
    quad.program = CreateBlitProgram(vertex, fragment);
    if (quad.program == 0)
        return false;
    quad.textureLocation = gGL.glGetUniformLocation(quad.program, "tex");
    quad.uvOffsetAndScaleLocation = gGL.glGetUniformLocation(quad.program, "uvOffsetAndScale");
    quad.vertexBuffer = gGL.CreateBuffer(gl::kArrayBuffer, sizeof(kBlitVertices), kBlitVertices, GL_STATIC_DRAW);
    quad.indexBuffer = gGL.CreateBuffer(gl::kElementArrayBuffer, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);
    return true;
}

// GL names are deleted only while GL is loaded, but the record is reset either way, so stale names
// are never drawn with.
void UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad)
{
    if (gGL.IsLoaded())
    {
        gGL.DeleteProgram(quad.program);
        gGL.DeleteBuffer(quad.vertexBuffer);
        gGL.DeleteBuffer(quad.indexBuffer);
    }
    quad = BlitFramebufferDrawQuad();
}

namespace
{
// Expects a built record. The blend, depth, stencil and raster states set here stay in force after
// the return; the callers do not restore them.
void BlitFramebufferImpl(BlitFramebufferDrawQuad& quad, GfxDevice& device, TextureID texture,
                         const float uvOffsetAndScale[4])
{
    const GLESTexture* record = TextureIdMapGLES_Query(texture);
    if (record == nullptr || record->texture == 0)
        return;
    gGL.BindProgram(quad.program, false);
    gGL.EnableVertexArrayAttrib(0, quad.vertexBuffer, gl::kVertexArrayAttribFloat, 4, 0, 0, nullptr);
    gGL.BindElementArrayBuffer(quad.indexBuffer);
    gGL.BindTexture(0, record->texture, 2);
    gGL.glUniform1i(quad.textureLocation, 0);
    gGL.glUniform4fv(quad.uvOffsetAndScaleLocation, 1, uvOffsetAndScale);

    GfxDepthState depth = {0, 0}; // no test, no writes
    GfxStencilState stencil = {0, 0xFF, 0xFF, 0, 8, 0, 0, 0, 8, 0, 0, 0};
    GfxBlendState blend = {};
    for (GfxBlendState::RenderTarget& target : blend.renderTarget)
    {
        target.writeMask = 15;
        target.srcBlend = 1;
        target.srcBlendAlpha = 1;
    }
    GfxRasterState raster = {0, 0, 0.0f};
    device.SetBlendState(device.CreateBlendState(blend));
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(device.CreateStencilState(stencil), 0);
    device.SetRasterState(device.CreateRasterState(raster));
    gGL.DrawElements(kPrimitiveTriangles, nullptr, 3, 0, 1);
    gGL.BindElementArrayBuffer(0);
    // The program and its attribute are the blit's own: the next draw applies its own again.
    if (g_DeviceStateGLES != nullptr)
        g_DeviceStateGLES->currentProgram = 0;
}
} // namespace

void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDevice& device, TextureID texture)
{
    if (quad.program == 0 || !gGL.IsLoaded())
        return;
    // Offset 0 and scale 1 keep the vertex coordinates as they are. They run from 0 to 2 across
    // the triangle, and the visible part, x and y from -1 to 1, covers 0 to 1.
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    BlitFramebufferImpl(quad, device, texture, whole);
}

// A 128x64 rectangle at (64, 32) of a 256x128 texture gives 0.25, 0.25, 0.5, 0.5. A source
// dimension of zero or less is replaced by 1, which avoids a division by zero.
void BlitSourceRectVector(int sourceWidth, int sourceHeight, int x, int y, int width, int height, float out[4])
{
    const float w = sourceWidth > 0 ? float(sourceWidth) : 1.0f;
    const float h = sourceHeight > 0 ? float(sourceHeight) : 1.0f;
    out[0] = float(x) / w;
    out[1] = float(y) / h;
    out[2] = float(width) / w;
    out[3] = float(height) / h;
}

void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDevice& device, int sourceWidth, int sourceHeight,
                     TextureID texture, int sourceX, int sourceY, int width, int height, int destX, int destY,
                     int destWidth, int destHeight)
{
    if (quad.program == 0 || !gGL.IsLoaded())
        return;
    float vector[4];
    BlitSourceRectVector(sourceWidth, sourceHeight, sourceX, sourceY, width, height, vector);
    // Scissor and viewport are read before either is changed, since they are put back after the
    // draw. The scissor is turned off because it could clip the destination rectangle.
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(RectInt(destX, destY, destWidth, destHeight));
    device.DisableScissor();
    BlitFramebufferImpl(quad, device, texture, vector);
    device.SetViewport(viewport);
    // The scissor is already off at this point, so a rectangle is set again only if one was active
    // on entry.
    if (scissor)
        device.SetScissorRect(scissorRect);
}
} // namespace gles
