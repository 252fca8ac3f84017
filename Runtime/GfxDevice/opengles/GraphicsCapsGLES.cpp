#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

namespace
{
bool IsES(int level)
{
    return level >= 1 && level <= 4;
}
bool IsDesktop(int level)
{
    return level >= 5 && level <= 12;
}
int Min(int a, int b)
{
    return a < b ? a : b;
}
} // namespace

namespace gles
{
int LevelFromVersion(int requested, int major, int minor)
{
    int allowed = 12;
    if (IsES(requested))
    {
        if (major == 2)
            allowed = 1;
        else if (major == 3 && minor == 0)
            allowed = 2;
    }
    else if (major == 4)
        allowed = Min(7 + minor, 12);
    else if (major == 3)
        allowed = minor <= 2 ? 5 : 6;
    return Min(requested, allowed);
}

void ParseVersionString(const char* version, int* esVersionMajor, std::string* driverVersion,
                        std::string* deviceVersion)
{
    const std::string text = version != nullptr ? version : "";
    // At most four pieces: the last keeps the rest of the text, spaces and all.
    std::string pieces[4];
    int count = 0;
    size_t at = 0;
    while (count < 4 && at < text.size())
    {
        if (count == 3)
        {
            pieces[count++] = text.substr(at);
            break;
        }
        const size_t space = text.find(' ', at);
        pieces[count++] = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    *esVersionMajor = 0;
    *driverVersion = "n/a";
    if (count >= 3 && pieces[0] == "OpenGL" && pieces[1] == "ES")
    {
        *esVersionMajor = atoi(pieces[2].c_str());
        if (count == 4)
            *driverVersion = pieces[3];
    }
    *deviceVersion = count > 0 && pieces[0] == "OpenGL" ? text : "OpenGL " + text;
}

void InitCapsGLES(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g, int& level)
{
    const int requested = level;
    int major = 2, minor = 0;
    if (requested != 1)
    {
        major = api.Get(GL_MAJOR_VERSION);
        minor = api.Get(GL_MINOR_VERSION);
    }
    level = LevelFromVersion(requested, major, minor);
    g.deviceLevel = level;
    caps.gles.featureLevel = level;
    caps.gles.majorVersion = major;
    caps.gles.minorVersion = minor;

    g.isClamped = HasARGV("force-clamped");
    // An extension that only counts when the device is not clamped to what its level guarantees.
    auto ext = [&](const char* name) { return !g.isClamped && api.QueryExtension(name); };
    const bool es = IsES(level), desktop = IsDesktop(level), es3 = level >= 2 && level <= 4;
    g.isESLevel = es;
    g.isAboveES2 = level > 1;
    g.isDesktopGL = desktop;
    caps.isDesktopGLLevel = desktop;
    caps.isAboveGLES20 = level > 1;
    caps.isGLES = es;
    // Texture coordinates and clip depth follow GL's conventions at every GL level.
    caps.usesOpenGLTextureCoords = true;

    g.hasSeparateReadDrawFramebuffers = desktop || es3 || ext("GL_NV_framebuffer_blit");
    g.hasCopyBuffer = desktop || es3 || ext("GL_ARB_copy_buffer");
    g.memoryBufferTarget = g.hasCopyBuffer ? 2 : 1;
    g.bindBuffersToOwnTarget = caps.gles.isMaliGpu;
    g.isTegra = caps.gles.isTegraGpu;
    g.isAdreno = caps.gles.isAdrenoGpu;
    g.hasSRGBWriteControl = desktop || ext("GL_EXT_sRGB_write_control") || ext("GL_ARB_framebuffer_sRGB");
    g.hasDebugLabels = api.QueryExtension("GL_EXT_debug_label");
    g.hasNVDepthNonlinear = ext("GL_NV_depth_nonlinear");
    g.hasDepth24 = level != 1 || api.QueryExtension("GL_OES_depth24");
    g.hasPackedDepthStencil = level != 1 || api.QueryExtension("GL_OES_packed_depth_stencil") ||
                              api.QueryExtension("GL_EXT_packed_depth_stencil");
    g.hasTextureStorage = level >= 9 || es3 || ext("GL_ARB_texture_storage") ||
                          (ext("GL_EXT_texture_storage") &&
                           (level > 1 || api.QueryExtension("GL_APPLE_texture_max_level") || g.esVersionMajor > 2));
    const char* renderer = api.GetDriverString(gl::kDriverQueryRenderer);
    const bool oldRadeon = renderer != nullptr && (strstr(renderer, "Radeon HD 2") || strstr(renderer, "Radeon HD 3") ||
                                                   strstr(renderer, "Radeon HD 4"));
    if (oldRadeon)
        g.textureSwizzleMode = 0;
    else if (es3 || level >= 6)
        g.textureSwizzleMode = 2;
    else if (level == 5)
        g.textureSwizzleMode = 1;
    else if (level == 1 && !g.isClamped)
        g.textureSwizzleMode = api.QueryExtension("GL_ARB_texture_swizzle") || api.QueryExtension("GL_EXT_texture_swizzle")
                                   ? 2
                               : api.QueryExtension("GL_APPLE_texture_format_BGRA8888") ||
                                       api.QueryExtension("GL_EXT_texture_format_BGRA8888") ||
                                       api.QueryExtension("GL_IMG_texture_format_BGRA8888")
                                   ? 1
                                   : 0;
    else
        g.textureSwizzleMode = 0;
    const bool nvidia = caps.gles.isNvidiaGpu;
    g.enableSeamlessCubemaps = nvidia ? (desktop && level > 6) : desktop || HasARGV("force-desktop-glcontext");
    g.hasSamplerObjects = level >= 6 || es3 || ext("GL_ARB_sampler_objects");
    g.hasVertexArrayObjects = (level >= 3 && level <= 12) || api.QueryExtension("GL_ARB_vertex_array_object") ||
                              api.QueryExtension("GL_OES_vertex_array_object");
    g.hasDrawIndirect = level >= 7 || level == 3 || level == 4 || ext("GL_ARB_draw_indirect");
    g.hasUniformBuffers = desktop || es3 || ext("GL_ARB_uniform_buffer_object");
    g.maxUniformBufferBindings = g.hasUniformBuffers ? Min(api.Get(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64) : 0;

    caps.hasComputeShaders = level >= 10 || level == 3 || level == 4 ||
                             (ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
                              ext("GL_ARB_shader_storage_buffer_object"));
    if (caps.hasComputeShaders)
    {
        g.maxShaderStorageBufferBindings = Min(api.Get(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = Min(api.Get(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        caps.maxRandomWriteTargets = Min(api.Get(GL_MAX_IMAGE_UNITS), g.maxShaderStorageBufferBindings);
    }
    else
    {
        g.maxShaderStorageBufferBindings = g.maxAtomicCounterBufferBindings = 0;
        caps.maxRandomWriteTargets = 0;
    }
    caps.maxTexImageUnits = Min(api.Get(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    g.maxVertexAttributes = Min(api.Get(GL_MAX_VERTEX_ATTRIBS), 15);
    caps.has2DArrayTexture = level >= 2 && !caps.gles.isVivanteGpu;
    caps.hasCubeArrayTexture = level >= 7 || ext("GL_ARB_texture_cube_map_array");
    const bool instancingExtension = level != 1 || ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") ||
                                     ext("GL_ARB_draw_instanced") || ext("ANGLE_instanced_arrays");
    caps.hasInstancing = instancingExtension && g.hasUniformBuffers && (!desktop || level >= 8);

    const std::string extensions = api.GetExtensionString();
    if (extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
    {
        // One line per extension.
        size_t at = extensions[0] == ' ' ? 1 : 0;
        while (at < extensions.size())
        {
            size_t space = extensions.find(' ', at);
            if (space == std::string::npos)
                space = extensions.size();
            if (space > at)
                printf_console("%s\n", extensions.substr(at, space - at).c_str());
            at = space + 1;
        }
    }
}
} // namespace gles
